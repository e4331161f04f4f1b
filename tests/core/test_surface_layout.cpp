// Surface memory layout, mip chain length and the pixel-format table.
#include <gtest/gtest.h>

#include "core/surface_layout.h"

namespace {

TEST(SurfaceLayout, OnlyTheFiveDxtCodesAreBlockCompressed)
{
    // Failures print the code in hex, which shows its four character bytes.
    for (std::uint32_t code : {fourCCDxt1, fourCCDxt2, fourCCDxt3, fourCCDxt4, fourCCDxt5})
        EXPECT_TRUE(isBlockCompressedFourCC(code)) << std::hex << code;
    // YUY2 lies numerically between DXT1 and DXT5; so do countless other codes.
    for (std::uint32_t code : {makeFourCC('Y', 'U', 'Y', '2'), makeFourCC('U', 'Y', 'V', 'Y'),
                               makeFourCC('D', 'X', 'T', '6'), makeFourCC('E', 'X', 'T', '3'),
                               fourCCDxt1 + 1, fourCCDxt5 - 1, 0u})
        EXPECT_FALSE(isBlockCompressedFourCC(code)) << std::hex << code;
}

// Inputs first, then expected sizes. In each row one of pitch and linearSize is zero: uncompressed
// surfaces give a pitch, DXT surfaces a linear size.
struct LayoutCase {
    const char *name;
    std::uint32_t width, height, bitCount, fourCC;
    std::uint32_t pitch, linearSize, pixelBytes;
};

TEST(SurfaceLayout, SizesOfUncompressedAndBlockCompressedSurfaces)
{
    // Rows are not padded: ten 24-bit pixels take 30 bytes. DXT1 counts 8 bytes per block in
    // linearSize but 16 in pixelBytes, so 6x6 is 2x2 blocks, 32 and 64 bytes. The 5x9 DXT2 image
    // is 2x3 blocks of 16, 96 bytes.
    const LayoutCase cases[] = {
        {"640x480 16-bit", 640, 480, 16, 0, 1280, 0, 614400},
        {"640x480 8-bit", 640, 480, 8, 0, 640, 0, 307200},
        {"3x5 32-bit", 3, 5, 32, 0, 12, 0, 60},
        {"24-bit rows", 10, 2, 24, 0, 30, 0, 60},
        {"256x256 DXT1", 256, 256, 0, fourCCDxt1, 0, 32768, 65536},
        {"256x256 DXT5", 256, 256, 0, fourCCDxt5, 0, 65536, 65536},
        // Whole 4x4 blocks, however small the image.
        {"1x1 DXT1", 1, 1, 0, fourCCDxt1, 0, 8, 16},
        {"1x1 DXT3", 1, 1, 0, fourCCDxt3, 0, 16, 16},
        {"6x6 DXT1", 6, 6, 0, fourCCDxt1, 0, 32, 64},
        {"5x9 DXT2", 5, 9, 0, fourCCDxt2, 0, 96, 96},
        {"DXT ignores the bit count", 8, 8, 3, fourCCDxt1, 0, 32, 64},
    };
    for (const LayoutCase &c : cases) {
        auto layout = surfaceLayout(c.width, c.height, c.bitCount, c.fourCC);
        // Must stop here on failure, since the lines below dereference the result.
        ASSERT_TRUE(layout) << c.name;
        EXPECT_EQ(layout->pitch, c.pitch) << c.name;
        EXPECT_EQ(layout->linearSize, c.linearSize) << c.name;
        EXPECT_EQ(layout->pixelBytes, c.pixelBytes) << c.name;
        EXPECT_EQ(layout->allocationBytes, c.pixelBytes + 1) << c.name;
        // The staging image takes four bytes per pixel plus 128 in every format; 640x480 gives
        // 1,228,928 at 8 and at 16 bits alike.
        EXPECT_EQ(layout->imageBytes, c.width * c.height * 4 + 128) << c.name;
    }
}

TEST(SurfaceLayout, RefusesFewerThanEightBitsPerPixel)
{
    // Seven is the last refused depth and eight the first accepted one, which pins the limit from
    // both sides.
    for (std::uint32_t bits : {0u, 1u, 2u, 4u, 7u})
        EXPECT_FALSE(surfaceLayout(64, 64, bits, 0)) << bits;
    EXPECT_TRUE(surfaceLayout(64, 64, 8, 0));
}

TEST(SurfaceLayout, RefusesSizesThatDoNotFitIn32Bits)
{
    // Each row is named after the sum that leaves 32 bits. 0x40000000 pixels of 4 bytes make 2^32;
    // 0xFFFFFFFF bytes fit until the spare byte is added; 0x3FFFFFE0 x 4 is 0xFFFFFF80, and the
    // 128 more reach 2^32 exactly.
    const struct {
        const char *name;
        std::uint32_t width, height, bitCount, fourCC;
    } cases[] = {
        {"pitch", 0x40000000, 1, 32, 0},
        {"rows", 0x10000, 0x10000, 8, 0},
        {"spare byte", 0xFFFFFFFF, 1, 8, 0},
        {"staging image", 0x10000, 0x8000, 8, 0},
        {"image header", 0x3FFFFFE0, 1, 8, 0},
        {"blocks", 0xFFFFFFFF, 0xFFFFFFFF, 0, fourCCDxt1},
        {"block bytes", 0x20000, 0x20000, 0, fourCCDxt5},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(surfaceLayout(c.width, c.height, c.bitCount, c.fourCC)) << c.name;
    // The largest square 32-bit surface whose staging image still fits.
    EXPECT_TRUE(surfaceLayout(0x7FFF, 0x7FFF, 32, 0));
}

TEST(SurfaceLayout, FullMipChainLength)
{
    // The longer side decides: 640 halves through 320, 160, 80, 40, 20, 10, 5 and 2 to 1, ten
    // levels. An empty size still counts one level.
    const struct {
        std::uint32_t width, height, levels;
    } cases[] = {
        {1, 1, 1}, {2, 1, 2}, {64, 64, 7}, {8, 1, 4}, {1, 8, 4}, {256, 16, 9},
        {640, 480, 10}, {0, 0, 1}, {0xFFFFFFFF, 1, 32},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fullMipChainLength(c.width, c.height), c.levels) << c.width << "x" << c.height;
}

TEST(SurfaceLayout, PixelFormatTable)
{
    // Bit count, flags and masks must match together. The 24-bit row has the flags and masks of
    // x888 and is still unknown, while 8-bit rows give P8 whatever their masks.
    const struct {
        const char *name;
        std::uint32_t bitCount, flags, red, green, blue, alpha, format;
    } cases[] = {
        {"8-bit, whatever else", 8, 0x60, 0, 0, 0, 0, formatP8},
        {"8-bit RGB", 8, 0x40, 0xE0, 0x18, 0x07, 0, formatP8},
        {"565", 16, 0x40, 0xF800, 0x07E0, 0x001F, 0, formatR5G6B5},
        {"555", 16, 0x40, 0x7C00, 0x03E0, 0x001F, 0, formatX1R5G5B5},
        {"1555", 16, 0x41, 0x7C00, 0x03E0, 0x001F, 0x8000, formatA1R5G5B5},
        {"4444", 16, 0x41, 0x0F00, 0x00F0, 0x000F, 0xF000, formatA4R4G4B4},
        {"8888", 32, 0x41, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, formatA8R8G8B8},
        {"x888", 32, 0x40, 0xFF0000, 0xFF00, 0xFF, 0, formatRgb32NoAlpha},
        // The flags are compared whole, not as bits.
        {"555 with the alpha flag but no alpha mask", 16, 0x41, 0x7C00, 0x03E0, 0x001F, 0, formatUnknown},
        {"565 with an extra flag", 16, 0x440, 0xF800, 0x07E0, 0x001F, 0, formatUnknown},
        {"BGR masks", 32, 0x40, 0xFF, 0xFF00, 0xFF0000, 0, formatUnknown},
        {"24-bit", 24, 0x40, 0xFF0000, 0xFF00, 0xFF, 0, formatUnknown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatForPixelFormat(c.bitCount, c.flags, c.red, c.green, c.blue, c.alpha), c.format)
            << c.name;
}

} // namespace
