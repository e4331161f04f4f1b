#pragma once
// What the pixel-conversion benchmark measures and the summary it ends with, shared by its two
// front ends: Google Benchmark for the native run, and a small harness of its own for the
// shipped 32-bit build under Wine (Google Benchmark is not built for that target). Both time
// one 640 x 480 frame, row by row as the staging band is laid out, against one memcpy of the
// same output bytes (the 32-bit staging frame).
#include "core/pixel_convert.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace pixel_bench {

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

// Keeps the compiler from dropping or merging the stores of a timed frame.
inline void escape(const void *p) { asm volatile("" : : "g"(p) : "memory"); }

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

inline const char *nameOf(RowInstructions instructions)
{
    switch (instructions) {
    case RowInstructions::avx2:
        return "avx2";
    case RowInstructions::sse2:
        return "sse2";
    case RowInstructions::portable:
        break;
    }
    return "portable";
}

inline RowInstructions bestInstructions() { return selectPixelConversion(formatR5G6B5).instructions; }

// One frame's conversion. Unsuffixed cases use the processor's best row loops; .sse2 and
// .portable are the builds older processors get.
struct FrameCase {
    std::string name;
    SurfacePixelFormat format;
    RowInstructions instructions;
};

inline std::vector<FrameCase> frameCases()
{
    const struct {
        const char *name;
        SurfacePixelFormat format;
    } formats[] = {
        {"Palette8", formatP8},       {"R5G6B5", formatR5G6B5},
        {"X1R5G5B5", formatX1R5G5B5}, {"A4R4G4B4", formatA4R4G4B4},
        {"A8R8G8B8", formatA8R8G8B8}, {"Rgb32NoAlpha", formatRgb32},
        {"X4R4G4B4ByMasks", formatX4R4G4B4},
    };
    const RowInstructions best = bestInstructions();
    std::vector<FrameCase> cases;
    for (const auto &f : formats)
        cases.push_back({f.name, f.format, best});
    for (RowInstructions other : {RowInstructions::sse2, RowInstructions::portable}) {
        if (!rowInstructionsAvailable(other) || other == best)
            continue;
        // The copy and the conversion by masks have no kernels per instruction set.
        for (const auto &f : formats)
            if (f.format.d3dFormat != 0 && f.format.d3dFormat != d3dFormatA8R8G8B8)
                cases.push_back({std::string(f.name) + "." + nameOf(other), f.format, other});
    }
    return cases;
}

inline PixelConversion conversionFor(const SurfacePixelFormat &format, RowInstructions instructions)
{
    PixelConversion conversion = selectPixelConversion(format);
    conversion.instructions = instructions;
    std::vector<std::uint8_t> palette(1024);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<std::uint8_t>(i * 31);
    setPalette(conversion, palette.data());
    return conversion;
}

// The buffers of one frame case: the game's frame and the staging frame it converts into.
struct FrameBuffers {
    explicit FrameBuffers(const FrameCase &c)
        : conversion(conversionFor(c.format, c.instructions)),
          bytesPerPixel(c.format.rgbBitCount / 8), source(framePixels * bytesPerPixel),
          staging(stagingBytes)
    {
    }
    void convertFrame()
    {
        for (std::uint32_t row = 0; row < frameHeight; ++row)
            convertPixels(conversion, source.data + row * frameWidth * bytesPerPixel,
                          staging.data + row * frameWidth * 4, frameWidth);
        escape(staging.data);
    }
    PixelConversion conversion;
    std::size_t bytesPerPixel;
    AlignedBuffer source;
    AlignedBuffer staging;
};

// A timed kernel must be the right one: the frame converted by it and by the portable loops,
// into staging copies that start out alike, must agree in every byte. Names the first
// difference and answers false.
inline bool matchesPortable(const FrameCase &c)
{
    FrameBuffers timed(c);
    FrameCase portableCase = c;
    portableCase.instructions = RowInstructions::portable;
    FrameBuffers reference(portableCase);
    timed.convertFrame();
    reference.convertFrame();
    const auto mismatch = std::mismatch(timed.staging.data, timed.staging.data + stagingBytes,
                                        reference.staging.data);
    if (mismatch.first == timed.staging.data + stagingBytes)
        return true;
    std::printf("%s differs from the portable loops at staging byte %zu: %02x, expected %02x\n",
                c.name.c_str(), std::size_t(mismatch.first - timed.staging.data),
                unsigned(*mismatch.first), unsigned(*mismatch.second));
    return false;
}

// Every case is checked, so that one run names every wrong kernel.
inline bool everyCaseMatchesPortable(const std::vector<FrameCase> &cases)
{
    bool allMatch = true;
    for (const FrameCase &c : cases)
        allMatch &= matchesPortable(c);
    return allMatch;
}

// The whole pure side of an Unlock of an 8-bit frame: the band from the page list, then the
// conversion of the listed pages. "None" is an Unlock after a Lock without writes.
struct UnlockFrame {
    explicit UnlockFrame(bool everyPage)
        : memory(framePixels + 1), staging(stagingBytes),
          conversion(conversionFor(formatP8, bestInstructions()))
    {
        if (everyPage)
            for (std::size_t offset = 0; offset < framePixels; offset += pageSize)
                pages.push_back(memory.data + offset);
    }
    void unlock()
    {
        const SurfaceGeometry geometry{frameWidth, frameHeight, 1};
        const RowBand band =
            changedRowBand(geometry, memory.data, pages.data(), pages.size(), pageSize);
        if (!pages.empty() && !band.empty())
            convertChangedPages(conversion, geometry, memory.data, pages.data(), pages.size(),
                                pageSize, band, staging.data + band.firstRow * frameWidth * 4,
                                frameWidth * 4);
        escape(&band);
        escape(staging.data);
    }
    AlignedBuffer memory;
    AlignedBuffer staging;
    PixelConversion conversion;
    std::vector<const void *> pages;
};

struct Goal {
    const char *name;
    const char *baseline;
    double share;  // of the baseline's throughput; 0: reported without a goal
};

const Goal goals[] = {
    {"Palette8", "Memcpy", 0.30},         {"R5G6B5", "Memcpy", 0.60},
    {"X1R5G5B5", "Memcpy", 0.60},         {"A4R4G4B4", "Memcpy", 0.60},
    {"A8R8G8B8", "Memcpy", 0.90},         {"Rgb32NoAlpha", "Memcpy", 0.90},
    {"X4R4G4B4ByMasks", "Memcpy", 0.0},   {"UnlockNoPageChanged", "UnlockEveryPageChanged", 0.0},
    {"Palette8.sse2", "Memcpy", 0.0},     {"R5G6B5.sse2", "Memcpy", 0.0},
    {"X1R5G5B5.sse2", "Memcpy", 0.0},     {"A4R4G4B4.sse2", "Memcpy", 0.0},
    {"Rgb32NoAlpha.sse2", "Memcpy", 0.0}, {"Palette8.portable", "Memcpy", 0.0},
    {"R5G6B5.portable", "Memcpy", 0.0},   {"X1R5G5B5.portable", "Memcpy", 0.0},
    {"A4R4G4B4.portable", "Memcpy", 0.0}, {"Rgb32NoAlpha.portable", "Memcpy", 0.0},
};

// fastest: the best seconds per frame of each case by name.
inline void printSummary(const std::map<std::string, double> &fastest, const char *heading)
{
    std::printf("\n%s\n%-24s %12s %10s %8s\n", heading, "case", "time/frame", "share", "goal");
    for (const Goal &goal : goals) {
        const auto own = fastest.find(goal.name);
        const auto base = fastest.find(goal.baseline);
        if (own == fastest.end() || base == fastest.end())
            continue;
        // Throughput share for conversions; for the Unlock pair, the cost share.
        const bool costShare = goal.share == 0.0 && std::string(goal.baseline) != "Memcpy";
        const double share = costShare ? own->second / base->second : base->second / own->second;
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
                "Unlock pair, the cost of an Unlock without changes against a fully changed "
                "frame. Unsuffixed cases use the processor's best row loops (%s); .sse2 and "
                ".portable are the builds older processors get.)\n",
                stagingBytes, nameOf(bestInstructions()));
}

} // namespace pixel_bench
