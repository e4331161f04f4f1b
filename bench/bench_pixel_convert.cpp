// Unlock's conversion of a whole 640 x 480 frame, row by row as the staging band is laid
// out, against one memcpy of the same output bytes (the 32-bit staging frame). The summary
// after the usual table gives each conversion's share of memcpy's throughput and its goal.
#include "core/pixel_convert.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t frameWidth = 640;
constexpr std::uint32_t frameHeight = 480;
constexpr std::size_t framePixels = std::size_t(frameWidth) * frameHeight;
constexpr std::size_t stagingBytes = framePixels * 4;
constexpr std::uint32_t pageSize = 4096;

constexpr SurfacePixelFormat formatP8{d3dFormatP8, 8, 0xE0, 0x18, 0x07, 0};
constexpr SurfacePixelFormat formatR5G6B5{d3dFormatR5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0};
constexpr SurfacePixelFormat formatX1R5G5B5{d3dFormatX1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0};
constexpr SurfacePixelFormat formatA4R4G4B4{d3dFormatA4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
constexpr SurfacePixelFormat formatA8R8G8B8{d3dFormatA8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
constexpr SurfacePixelFormat formatRgb32{d3dFormatRgb32NoAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0};
constexpr SurfacePixelFormat formatX4R4G4B4{0, 16, 0x0F00, 0x00F0, 0x000F, 0};

// Page-aligned like VirtualAlloc's memory, filled with a busy picture.
struct AlignedBuffer {
    explicit AlignedBuffer(std::size_t bytes)
        : storage(bytes + pageSize),
          data(storage.data() + (pageSize - reinterpret_cast<std::uintptr_t>(storage.data()) % pageSize) % pageSize)
    {
        for (std::size_t i = 0; i < bytes; ++i)
            data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    }
    std::vector<std::uint8_t> storage;
    std::uint8_t *data;
};

PixelConversion conversionFor(const SurfacePixelFormat &format)
{
    PixelConversion conversion = selectPixelConversion(format);
    std::vector<std::uint8_t> palette(1024);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<std::uint8_t>(i * 31);
    setPalette(conversion, palette.data());
    return conversion;
}

void Memcpy(benchmark::State &state)
{
    AlignedBuffer source(stagingBytes);
    AlignedBuffer staging(stagingBytes);
    for (auto _ : state) {
        std::memcpy(staging.data, source.data, stagingBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * stagingBytes);
}

// instructions: the processor's best when none is named.
void ConvertRows(benchmark::State &state, SurfacePixelFormat format, int instructions)
{
    const std::size_t bpp = format.rgbBitCount / 8;
    AlignedBuffer source(framePixels * bpp);
    AlignedBuffer staging(stagingBytes);
    PixelConversion conversion = conversionFor(format);
    if (instructions >= 0)
        conversion.instructions = static_cast<RowInstructions>(instructions);
    for (auto _ : state) {
        for (std::uint32_t row = 0; row < frameHeight; ++row)
            convertPixels(conversion, source.data + row * frameWidth * bpp,
                          staging.data + row * frameWidth * 4, frameWidth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * stagingBytes);
}

// The whole pure side of an Unlock of an 8-bit frame: the band from the page list, then the
// conversion of the listed pages. "None" is an Unlock after a Lock without writes.
void UnlockPages(benchmark::State &state, bool everyPage)
{
    const SurfaceGeometry geometry{frameWidth, frameHeight, 1};
    AlignedBuffer memory(framePixels + 1);
    AlignedBuffer staging(stagingBytes);
    std::vector<const void *> pages;
    if (everyPage)
        for (std::size_t offset = 0; offset < framePixels; offset += pageSize)
            pages.push_back(memory.data + offset);
    const PixelConversion conversion = conversionFor(formatP8);
    for (auto _ : state) {
        const RowBand band =
            changedRowBand(geometry, memory.data, pages.data(), pages.size(), pageSize);
        if (!pages.empty() && !band.empty())
            convertChangedPages(conversion, geometry, memory.data, pages.data(), pages.size(),
                                pageSize, band, staging.data + band.firstRow * frameWidth * 4,
                                frameWidth * 4);
        benchmark::DoNotOptimize(band);
        benchmark::ClobberMemory();
    }
}

struct Goal {
    const char *name;
    const char *baseline;
    double share;  // of the baseline's throughput
};

const Goal goals[] = {
    {"Palette8", "Memcpy", 0.50},      {"R5G6B5", "Memcpy", 0.60},
    {"X1R5G5B5", "Memcpy", 0.60},      {"A4R4G4B4", "Memcpy", 0.60},
    {"A8R8G8B8", "Memcpy", 0.90},      {"Rgb32NoAlpha", "Memcpy", 0.90},
    {"X4R4G4B4ByMasks", "Memcpy", 0.0}, {"UnlockNoPageChanged", "UnlockEveryPageChanged", 0.0},
    {"R5G6B5.sse2", "Memcpy", 0.0},    {"X1R5G5B5.sse2", "Memcpy", 0.0},
    {"A4R4G4B4.sse2", "Memcpy", 0.0},  {"Rgb32NoAlpha.sse2", "Memcpy", 0.0},
    {"R5G6B5.portable", "Memcpy", 0.0}, {"X1R5G5B5.portable", "Memcpy", 0.0},
    {"A4R4G4B4.portable", "Memcpy", 0.0}, {"Rgb32NoAlpha.portable", "Memcpy", 0.0},
};

// Prints the usual table, then each case's share of its baseline from the fastest run of
// each name.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(const char *best) : instructionsName(best) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            const double seconds = run.GetAdjustedRealTime() /
                                   benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto [it, fresh] = fastest.emplace(name, seconds);
            if (!fresh)
                it->second = std::min(it->second, seconds);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %12s %10s %8s\n", "case", "time/frame", "share", "goal");
        for (const Goal &goal : goals) {
            const auto own = fastest.find(goal.name);
            const auto base = fastest.find(goal.baseline);
            if (own == fastest.end() || base == fastest.end())
                continue;
            // Throughput share for conversions; for the Unlock pair, the cost share.
            const bool costShare = goal.share == 0.0 && std::string(goal.baseline) != "Memcpy";
            const double share = costShare ? own->second / base->second
                                           : base->second / own->second;
            char goalText[32] = "-";
            if (goal.share > 0.0)
                std::snprintf(goalText, sizeof goalText, ">= %.0f %%", goal.share * 100.0);
            else if (costShare)
                std::snprintf(goalText, sizeof goalText, "< 1 %%");
            const bool met = goal.share > 0.0 ? share >= goal.share : (!costShare || share < 0.01);
            std::printf("%-24s %9.1f us %8.2f %% %8s %s\n", goal.name, own->second * 1e6,
                        share * 100.0, goalText,
                        goal.share > 0.0 || costShare ? (met ? "met" : "MISSED") : "");
        }
        std::printf("(share: throughput against Memcpy over the same %zu output bytes; for the "
                    "Unlock pair, the cost of an Unlock without changes against a fully "
                    "changed frame. Unsuffixed cases use the processor's best row loops (%s); "
                    ".sse2 and .portable are the builds older processors get.)\n",
                    stagingBytes, instructionsName);
    }

private:
    const char *instructionsName;
    std::map<std::string, double> fastest;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("Memcpy", Memcpy)->Unit(benchmark::kMicrosecond);
    const struct {
        const char *name;
        SurfacePixelFormat format;
    } formats[] = {
        {"Palette8", formatP8},       {"R5G6B5", formatR5G6B5},
        {"X1R5G5B5", formatX1R5G5B5}, {"A4R4G4B4", formatA4R4G4B4},
        {"A8R8G8B8", formatA8R8G8B8}, {"Rgb32NoAlpha", formatRgb32},
        {"X4R4G4B4ByMasks", formatX4R4G4B4},
    };
    for (const auto &f : formats)
        benchmark::RegisterBenchmark(f.name, ConvertRows, f.format, -1)
            ->Unit(benchmark::kMicrosecond);
    // The same loops as built for older processors (SSE2 only) and for none at all.
    const struct {
        const char *suffix;
        RowInstructions instructions;
    } others[] = {{".sse2", RowInstructions::sse2}, {".portable", RowInstructions::portable}};
    for (const auto &other : others) {
        if (!rowInstructionsAvailable(other.instructions) ||
            other.instructions == selectPixelConversion(formatR5G6B5).instructions)
            continue;
        for (const auto &f : formats) {
            if (f.format.rgbBitCount == 8 || f.format.d3dFormat == 0 ||
                f.format.d3dFormat == d3dFormatA8R8G8B8)
                continue;
            benchmark::RegisterBenchmark((std::string(f.name) + other.suffix).c_str(), ConvertRows,
                                         f.format, static_cast<int>(other.instructions))
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("UnlockEveryPageChanged", UnlockPages, true)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("UnlockNoPageChanged", UnlockPages, false)
        ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const char *best = "portable";
    switch (selectPixelConversion(formatR5G6B5).instructions) {
    case RowInstructions::avx2:
        best = "avx2";
        break;
    case RowInstructions::sse2:
        best = "sse2";
        break;
    case RowInstructions::portable:
        break;
    }
    SummaryReporter reporter(best);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
