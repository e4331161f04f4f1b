/*
 * Checks the step that packs 32-bit staging pixels, stored as blue, green, red and alpha bytes,
 * into 16-bit pixels laid out by channel masks. One test widens all 65536 values with
 * convertPixels and packs them again with reduceStagingPixels16, so the two have to agree on byte
 * order and on which bits survive. The others call the packing step alone, with results worked out
 * by hand and with marker bytes behind the output.
 */
#include "core/pixel_reduce.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/pixel_convert.h"

namespace {

struct ReduceCase {
    const char *name;
    SurfacePixelFormat format;
};

constexpr ReduceCase roundTripCases[] = {
    {"R5G6B5", {d3dFormatR5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0}},
    {"X1R5G5B5", {d3dFormatX1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0}},
    {"A1R5G5B5", {d3dFormatA1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}},
    {"A4R4G4B4", {d3dFormatA4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000}},
    {"X4R4G4B4 (by its masks)", {0, 16, 0x0F00, 0x00F0, 0x000F, 0}},
    {"B5G6R5 (by its masks)", {0, 16, 0x001F, 0x07E0, 0xF800, 0}},
    {"A2R4G5B5 (by its masks)", {0, 16, 0x3C00, 0x03E0, 0x001F, 0xC000}},
};

// Every 16-bit value widened by Unlock's conversion comes back unchanged in the bits the
// masks cover.
TEST(PixelReduce, UndoesTheWideningOfEveryValue)
{
    for (const ReduceCase &c : roundTripCases) {
        SCOPED_TRACE(c.name);
        const SurfacePixelFormat &f = c.format;
        // Bits outside the masks are lost on the way. With X1R5G5B5 the value 0xFFFF is expected
        // back as 0x7FFF.
        const std::uint32_t covered = f.redMask | f.greenMask | f.blueMask | f.alphaMask;
        std::vector<std::uint8_t> source(2 * 65536), staging(4 * 65536, 0), back(2 * 65536);
        for (std::uint32_t s = 0; s < 65536; ++s) {
            // Low byte first, the order in which the packed result is read back below.
            source[2 * s] = std::uint8_t(s);
            source[2 * s + 1] = std::uint8_t(s >> 8);
        }
        const PixelConversion conversion = selectPixelConversion(f);
        convertPixels(conversion, source.data(), staging.data(), 65536);
        reduceStagingPixels16({f.redMask, f.greenMask, f.blueMask, f.alphaMask}, staging.data(),
                              back.data(), 65536);
        int failures = 0;
        // Stops after five mismatches, so that one wrong mask does not print thousands of
        // failures.
        for (std::uint32_t s = 0; s < 65536 && failures < 5; ++s) {
            const std::uint32_t got = back[2 * s] | std::uint32_t(back[2 * s + 1]) << 8;
            if (got != (s & covered)) {
                ADD_FAILURE() << "value 0x" << std::hex << s << " came back as 0x" << got;
                ++failures;
            }
        }
    }
}

TEST(PixelReduce, KeepsTheTopBitsOfEachChannel)
{
    struct Case {
        const char *name;
        PackedPixelMasks masks;
        std::uint8_t staging[4];  // blue, green, red, alpha
        std::uint16_t expected;
    };
    // A channel keeps as many top bits as its mask is wide. In the second row B gives 0x0C >> 3 =
    // 1, G 0x84 >> 2 = 33 and R 0xFF >> 3 = 31, packed as 31 << 11 | 33 << 5 | 1 = 0xFC21.
    const Case cases[] = {
        {"565 white", {0xF800, 0x07E0, 0x001F, 0}, {0xFF, 0xFF, 0xFF, 0x00}, 0xFFFF},
        {"565 of (B 0x0C, G 0x84, R 0xFF)", {0xF800, 0x07E0, 0x001F, 0}, {0x0C, 0x84, 0xFF, 0xFF}, 0xFC21},
        {"565 low bits dropped", {0xF800, 0x07E0, 0x001F, 0}, {0x07, 0x03, 0x07, 0xFF}, 0x0000},
        {"555 pure red", {0x7C00, 0x03E0, 0x001F, 0}, {0x00, 0x00, 0xFF, 0xFF}, 0x7C00},
        {"1555 alpha from its top bit", {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x00, 0x00, 0x00, 0x80}, 0x8000},
        {"1555 alpha below half", {0x7C00, 0x03E0, 0x001F, 0x8000}, {0x00, 0x00, 0x00, 0x7F}, 0x0000},
        {"4444", {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x10, 0x20, 0x30, 0x40}, 0x4321},
        {"no masks", {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, 0x0000},
    };
    for (const Case &c : cases) {
        // The 0xAA filler makes a skipped write visible even where the expected value is 0.
        std::uint8_t out[2] = {0xAA, 0xAA};
        reduceStagingPixels16(c.masks, c.staging, out, 1);
        const std::uint16_t got = std::uint16_t(out[0] | out[1] << 8);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(PixelReduce, WritesExactlyCountPixels)
{
    // Two pixels fill out[0] to out[3]. The bytes 5 and 6 behind them are markers that must
    // survive, also when the count is 0.
    const std::uint8_t staging[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t out[6] = {1, 2, 3, 4, 5, 6};
    reduceStagingPixels16({0xF800, 0x07E0, 0x001F, 0}, staging, out, 2);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[3], 0xFF);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(out[5], 6);
    reduceStagingPixels16({0xF800, 0x07E0, 0x001F, 0}, staging, out, 0);
    EXPECT_EQ(out[4], 5);
}

} // namespace
