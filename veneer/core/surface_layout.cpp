/*
 * Works out surface sizes in bytes, mip chain lengths and format numbers from plain integers. Size
 * arithmetic goes through two checked helpers that yield an empty optional once a result no longer
 * fits 32 bits; surfaceLayout passes that on, so a caller gets a complete layout or none. The
 * public functions keep no state and can be called in any order.
 */
#include "core/surface_layout.h"

#include <array>

namespace {

std::optional<std::uint32_t> multiplied(std::uint32_t a, std::uint32_t b)
{
    // Widening one operand first keeps the full product, so the range test sees the true value.
    std::uint64_t product = std::uint64_t(a) * b;
    if (product > UINT32_MAX)
        return std::nullopt;
    return std::uint32_t(product);
}

std::optional<std::uint32_t> added(std::uint32_t a, std::uint32_t b)
{
    // Tests the room left above b, since a + b itself would wrap.
    if (a > UINT32_MAX - b)
        return std::nullopt;
    return a + b;
}

constexpr std::uint32_t blocksFor(std::uint32_t pixels)
{
    // Rounds up without adding 3 first, which could wrap: 5 pixels give 1 + 1 = 2 blocks, 0 give
    // 0.
    return pixels / 4 + (pixels % 4 != 0);
}

constexpr std::uint32_t ddpfRgb = 0x40;
constexpr std::uint32_t ddpfRgbAlpha = 0x41;

struct PixelFormatEntry {
    std::uint32_t bitCount;
    std::uint32_t flags;
    std::uint32_t red, green, blue, alpha;
    std::uint32_t format;
};

constexpr std::array<PixelFormatEntry, 6> pixelFormats = {{
    {16, ddpfRgb, 0xF800, 0x07E0, 0x001F, 0, formatR5G6B5},
    {16, ddpfRgb, 0x7C00, 0x03E0, 0x001F, 0, formatX1R5G5B5},
    {16, ddpfRgbAlpha, 0x7C00, 0x03E0, 0x001F, 0x8000, formatA1R5G5B5},
    {16, ddpfRgbAlpha, 0x0F00, 0x00F0, 0x000F, 0xF000, formatA4R4G4B4},
    {32, ddpfRgbAlpha, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, formatA8R8G8B8},
    {32, ddpfRgb, 0x00FF0000, 0x0000FF00, 0x000000FF, 0, formatRgb32NoAlpha},
}};

} // namespace

std::optional<SurfaceLayout> surfaceLayout(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t bitCount, std::uint32_t fourCC)
{
    // Each branch below sets only one of linearSize and pitch; the other keeps its value from
    // here.
    SurfaceLayout layout = {};
    if (isBlockCompressedFourCC(fourCC)) {
        std::uint32_t blockBytes = fourCC == fourCCDxt1 ? 8 : 16;
        std::uint32_t blocksWide = blocksFor(width), blocksHigh = blocksFor(height);
        auto blocks = multiplied(blocksWide, blocksHigh);
        // An empty product stays empty down the chain, so one test at the end suffices. A 5x5 DXT1
        // surface has 2 * 2 blocks: linearSize 32, pixelBytes 64.
        auto linearSize = blocks ? multiplied(*blocks, blockBytes) : std::nullopt;
        // Sixteen bytes per block: one byte per pixel of the padded image.
        auto pixelBytes = blocks ? multiplied(*blocks, 16) : std::nullopt;
        if (!linearSize || !pixelBytes)
            return std::nullopt;
        layout.linearSize = *linearSize;
        layout.pixelBytes = *pixelBytes;
    } else {
        if (bitCount < minBitsPerPixel)
            return std::nullopt;
        auto pitch = multiplied(bitCount / 8, width);
        auto pixelBytes = pitch ? multiplied(*pitch, height) : std::nullopt;
        if (!pixelBytes)
            return std::nullopt;
        layout.pitch = *pitch;
        layout.pixelBytes = *pixelBytes;
    }
    auto allocationBytes = added(layout.pixelBytes, 1);
    // Counts four bytes per unpadded pixel whatever the format, so this can reject a surface whose
    // own pixelBytes fit: 32768x32768 block-compressed needs 2^30, but 2^30 * 4 overflows.
    auto pixels = multiplied(width, height);
    auto imageData = pixels ? multiplied(*pixels, 4) : std::nullopt;
    auto imageBytes = imageData ? added(*imageData, 128) : std::nullopt;
    if (!allocationBytes || !imageBytes)
        return std::nullopt;
    layout.allocationBytes = *allocationBytes;
    layout.imageBytes = *imageBytes;
    return layout;
}

std::uint32_t fullMipChainLength(std::uint32_t width, std::uint32_t height)
{
    std::uint32_t largest = width > height ? width : height;
    std::uint32_t levels = 1;
    // Halves the larger side, rounding down: 5, 2, 1 makes three levels. Sizes 0 and 1 both give
    // one.
    while (largest > 1) {
        largest /= 2;
        levels++;
    }
    return levels;
}

std::uint32_t formatForPixelFormat(std::uint32_t bitCount, std::uint32_t flags,
                                   std::uint32_t redMask, std::uint32_t greenMask,
                                   std::uint32_t blueMask, std::uint32_t alphaMask)
{
    // Flags and masks are ignored at 8 bits.
    if (bitCount == 8)
        return formatP8;
    for (const PixelFormatEntry &entry : pixelFormats) {
        // Flags must match exactly too, so an extra flag bit gives formatUnknown.
        if (entry.bitCount == bitCount && entry.flags == flags && entry.red == redMask &&
            entry.green == greenMask && entry.blue == blueMask && entry.alpha == alphaMask)
            return entry.format;
    }
    return formatUnknown;
}
