// The pixel-conversion benchmark as it ships: built in the Windows tree with the library's
// own flags and run under Wine (scripts/bench), it times the same cases as the native
// Google Benchmark program and prints the same summary.
//   bench_pixel_convert_harness [--repetitions=N]
// Each case runs in batches of at least 20 ms; the fastest batch of N (default 15) counts.
#include "bench_pixel_convert_cases.h"

#include <chrono>
#include <cstdlib>
#include <functional>

using namespace pixel_bench;

namespace {

struct Timing {
    double fastest;  // seconds per frame
    double median;
};

Timing timeFrames(const std::function<void()> &frame, int repetitions)
{
    using Clock = std::chrono::steady_clock;
    auto secondsOf = [&](std::size_t frames) {
        const Clock::time_point start = Clock::now();
        for (std::size_t i = 0; i < frames; ++i)
            frame();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Warm caches and the processor's clock, then size a batch to at least 20 ms.
    std::size_t frames = 1;
    while (secondsOf(frames) < 0.02 && frames < (std::size_t(1) << 30))
        frames *= 2;
    std::vector<double> perFrame;
    for (int r = 0; r < repetitions; ++r)
        perFrame.push_back(secondsOf(frames) / double(frames));
    std::sort(perFrame.begin(), perFrame.end());
    return {perFrame.front(), perFrame[perFrame.size() / 2]};
}

} // namespace

int main(int argc, char **argv)
{
    int repetitions = 15;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::string prefix = "--repetitions=";
        if (argument.compare(0, prefix.size(), prefix) == 0 &&
            std::atoi(argument.c_str() + prefix.size()) > 0) {
            repetitions = std::atoi(argument.c_str() + prefix.size());
        } else {
            std::printf("usage: %s [--repetitions=N]\n", argv[0]);
            return 2;
        }
    }

    const std::vector<FrameCase> cases = frameCases();
    if (!everyCaseMatchesPortable(cases))
        return 1;

    std::map<std::string, double> fastest;
    std::printf("%-24s %14s %14s\n", "case", "fastest", "median");
    auto report = [&](const std::string &name, const Timing &timing) {
        fastest[name] = timing.fastest;
        std::printf("%-24s %11.1f us %11.1f us\n", name.c_str(), timing.fastest * 1e6,
                    timing.median * 1e6);
        std::fflush(stdout);
    };

    {
        AlignedBuffer source(stagingBytes);
        AlignedBuffer staging(stagingBytes);
        report("Memcpy", timeFrames([&] {
                   std::memcpy(staging.data, source.data, stagingBytes);
                   escape(staging.data);
               }, repetitions));
    }
    for (const FrameCase &c : cases) {
        FrameBuffers frame(c);
        report(c.name, timeFrames([&] { frame.convertFrame(); }, repetitions));
    }
    for (bool everyPage : {true, false}) {
        UnlockFrame frame(everyPage);
        report(everyPage ? "UnlockEveryPageChanged" : "UnlockNoPageChanged",
               timeFrames([&] { frame.unlock(); }, repetitions));
    }

#if defined(_WIN32)
    const char *heading = "Shipped build (32-bit Windows, the library's flags):";
#else
    const char *heading = "Harness build:";
#endif
    printSummary(fastest, heading);
    return 0;
}
