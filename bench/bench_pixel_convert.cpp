// Speed of Unlock's pixel conversion against memcpy, native, with Google Benchmark. The
// summary after the usual table gives each conversion's share of memcpy's throughput and its
// goal; bench_pixel_convert_harness prints the same summary for the shipped 32-bit build.
#include "bench_pixel_convert_cases.h"

#include <benchmark/benchmark.h>

#include <limits>

using namespace pixel_bench;

namespace {

void Memcpy(benchmark::State &state)
{
    // AlignedBuffer writes its bytes when it is built, so first-touch page costs fall before the
    // timed loop.
    AlignedBuffer source(stagingBytes);
    AlignedBuffer staging(stagingBytes);
    for (auto _ : state) {
        std::memcpy(staging.data, source.data, stagingBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * stagingBytes);
}

void ConvertRows(benchmark::State &state, const FrameCase &c)
{
    FrameBuffers frame(c);
    for (auto _ : state)
        frame.convertFrame();
    // Counts output bytes, 640 * 480 * 4 = 1,228,800 per frame, even where the source is smaller,
    // so the rate compares directly with Memcpy's.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * stagingBytes);
}

void UnlockPages(benchmark::State &state, bool everyPage)
{
    UnlockFrame frame(everyPage);
    for (auto _ : state)
        frame.unlock();
}

// Prints the usual table, then the summary from the fastest run of each name.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // The bare name without argument or repetition suffixes; printSummary looks it up in
            // goals, so it must match the registered name exactly.
            const std::string name = run.run_name.function_name;
            // The adjusted time is per iteration in the run's own unit, and the multiplier is
            // units per second: 250 us / 1e6 = 0.00025 s.
            const double seconds = run.GetAdjustedRealTime() /
                                   benchmark::GetTimeUnitMultiplier(run.time_unit);
            // emplace leaves an existing entry alone, so repetitions of one name reach the min
            // below.
            auto [it, fresh] = fastest.emplace(name, seconds);
            if (!fresh)
                it->second = std::min(it->second, seconds);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        printSummary(fastest, "Native (this machine's compiler and processor):");
    }

private:
    std::map<std::string, double> fastest;
};

} // namespace

int main(int argc, char **argv)
{
    const std::vector<FrameCase> cases = frameCases();
    // Runs before any timing, so a kernel with wrong output ends the program with 1 instead of
    // yielding a figure.
    if (!everyCaseMatchesPortable(cases))
        return 1;

    benchmark::RegisterBenchmark("Memcpy", Memcpy)->Unit(benchmark::kMicrosecond);
    for (const FrameCase &c : cases)
        benchmark::RegisterBenchmark(c.name.c_str(), ConvertRows, c)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("UnlockEveryPageChanged", UnlockPages, true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("UnlockNoPageChanged", UnlockPages, false)
        ->Unit(benchmark::kMicrosecond);

    // Initialize takes the flags it knows out of argv; what is left counts as unrecognized below.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
