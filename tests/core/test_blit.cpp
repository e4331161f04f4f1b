#include "core/blit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A surface of packed rows whose pixel values are given by a function of row and column.
template <typename Pixel>
struct TestSurface {
    TestSurface(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t(w) * h) {}
    template <typename Fill>
    TestSurface(std::uint32_t w, std::uint32_t h, Fill fill) : TestSurface(w, h)
    {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                at(y, x) = Pixel(fill(y, x));
    }
    Pixel &at(std::uint32_t row, std::uint32_t column) { return pixels[std::size_t(row) * width + column]; }
    BlitSurface blit()
    {
        return {reinterpret_cast<std::uint8_t *>(pixels.data()), width, height, sizeof(Pixel)};
    }
    std::uint32_t width, height;
    std::vector<Pixel> pixels;
};

BlitEffects noEffects() { return {}; }

TEST(BlitRectangles, ClampedToTheSurfaceOrRefused)
{
    struct Case {
        const char *name;
        BlitRect given;
        bool valid;
        BlitRect clamped;
    };
    const Case cases[] = {
        {"inside", {1, 2, 30, 40}, true, {1, 2, 30, 40}},
        {"above and left", {-10, -10, 20, 20}, true, {0, 0, 20, 20}},
        {"beyond right and bottom", {600, 400, 700, 500}, true, {600, 400, 640, 480}},
        {"whole and more", {-5, -5, 1000, 1000}, true, {0, 0, 640, 480}},
        {"entirely left", {-30, 0, -10, 10}, false, {}},
        {"entirely right", {650, 0, 700, 10}, false, {}},
        {"entirely below", {0, 480, 10, 490}, false, {}},
        {"empty", {5, 5, 5, 10}, false, {}},
        {"inverted", {20, 5, 10, 10}, false, {}},
    };
    for (const Case &c : cases) {
        BlitRect rect = c.given;
        EXPECT_EQ(clampBlitRect(rect, 640, 480), c.valid) << c.name;
        if (!c.valid)
            continue;
        EXPECT_EQ(rect.left, c.clamped.left) << c.name;
        EXPECT_EQ(rect.top, c.clamped.top) << c.name;
        EXPECT_EQ(rect.right, c.clamped.right) << c.name;
        EXPECT_EQ(rect.bottom, c.clamped.bottom) << c.name;
    }
}

TEST(BlitSteps, SixteenSixteenWithOneExtra)
{
    EXPECT_EQ(blitStep(640, 320), 131073u);
    EXPECT_EQ(blitStep(100, 100), 65537u);
    EXPECT_EQ(blitStep(1, 257), 256u);
    // A source wider than 65535 pixels does not wrap.
    EXPECT_EQ(blitStep(70000, 1), (std::uint64_t(70000) << 16) + 1);
}

TEST(BlitCopies, ShrinkingSixHundredFortyToThreeHundredTwentyReadsEverySecondColumn)
{
    TestSurface<std::uint16_t> source(640, 480, [](std::uint32_t y, std::uint32_t x) { return (y & 0x3F) << 10 | x; });
    TestSurface<std::uint16_t> destination(320, 240);
    ASSERT_TRUE(copyBlitPixels(source.blit(), {0, 0, 640, 480}, destination.blit(), {0, 0, 320, 240}, noEffects()));
    for (std::uint32_t y = 0; y < 240; ++y)
        for (std::uint32_t x = 0; x < 320; ++x)
            ASSERT_EQ(destination.at(y, x), source.at(2 * y, 2 * x)) << "row " << y << " column " << x;
    EXPECT_EQ(destination.at(0, 319), 638);
}

TEST(BlitCopies, MagnifyingNeverReadsPastTheSourceRectangle)
{
    // Column 5 of the source row is the whole source rectangle; its neighbours differ.
    TestSurface<std::uint8_t> source(8, 8, [](std::uint32_t y, std::uint32_t x) { return x == 5 && y == 2 ? 0xAA : 0x11; });
    TestSurface<std::uint8_t> destination(300, 300);
    ASSERT_TRUE(copyBlitPixels(source.blit(), {5, 2, 6, 3}, destination.blit(), {0, 0, 257, 257}, noEffects()));
    for (std::uint32_t y = 0; y < 257; ++y)
        for (std::uint32_t x = 0; x < 257; ++x)
            ASSERT_EQ(destination.at(y, x), 0xAA) << "row " << y << " column " << x;
    EXPECT_EQ(destination.at(0, 257), 0) << "nothing beyond the destination rectangle";

    // Mirrored as well.
    BlitEffects mirror = noEffects();
    mirror.mirrorLeftRight = mirror.mirrorUpDown = true;
    TestSurface<std::uint8_t> mirrored(300, 300);
    ASSERT_TRUE(copyBlitPixels(source.blit(), {5, 2, 6, 3}, mirrored.blit(), {0, 0, 257, 257}, mirror));
    for (std::uint32_t y = 0; y < 257; ++y)
        for (std::uint32_t x = 0; x < 257; ++x)
            ASSERT_EQ(mirrored.at(y, x), 0xAA) << "mirrored, row " << y << " column " << x;
}

TEST(BlitCopies, MirroringInEachDirection)
{
    auto value = [](std::uint32_t y, std::uint32_t x) { return 0x01000000u * 7 | y << 8 | x; };
    TestSurface<std::uint32_t> source(5, 3, value);
    struct Case {
        const char *name;
        bool leftRight, upDown;
    };
    for (const Case &c : {Case{"left to right", true, false}, Case{"up and down", false, true},
                          Case{"both", true, true}}) {
        TestSurface<std::uint32_t> destination(5, 3);
        BlitEffects effects = noEffects();
        effects.mirrorLeftRight = c.leftRight;
        effects.mirrorUpDown = c.upDown;
        ASSERT_TRUE(copyBlitPixels(source.blit(), {0, 0, 5, 3}, destination.blit(), {0, 0, 5, 3}, effects));
        for (std::uint32_t y = 0; y < 3; ++y)
            for (std::uint32_t x = 0; x < 5; ++x)
                EXPECT_EQ(destination.at(y, x), value(c.upDown ? 2 - y : y, c.leftRight ? 4 - x : x))
                    << c.name << ", row " << y << " column " << x;
    }
}

TEST(BlitCopies, ColourKeys)
{
    // Source pixels 0..3 by column, destination 7 in even columns and 9 in odd ones.
    TestSurface<std::uint16_t> source(8, 2, [](std::uint32_t, std::uint32_t x) { return x % 4; });
    auto before = [](std::uint32_t, std::uint32_t x) { return x % 2 ? 9 : 7; };
    struct Case {
        const char *name;
        BlitEffects effects;
        std::uint16_t expected[8];
    };
    BlitEffects sourceKey = noEffects();
    sourceKey.sourceKey = {true, 0, 0};
    BlitEffects sourceRange = noEffects();
    sourceRange.sourceKey = {true, 1, 2};
    BlitEffects overrideKey = noEffects();
    overrideKey.overrideKey = {true, 3, 3};
    BlitEffects destinationKey = noEffects();
    destinationKey.destinationKey = {true, 7, 7};
    BlitEffects both = noEffects();
    both.sourceKey = {true, 0, 0};
    both.destinationKey = {true, 9, 9};
    const Case cases[] = {
        {"source key 0", sourceKey, {7, 1, 2, 3, 7, 1, 2, 3}},
        {"source key 1..2", sourceRange, {0, 9, 7, 3, 0, 9, 7, 3}},
        {"override key 3", overrideKey, {0, 1, 2, 9, 0, 1, 2, 9}},
        {"destination key 7", destinationKey, {0, 9, 2, 9, 0, 9, 2, 9}},
        {"source key 0 and destination key 9", both, {7, 1, 7, 3, 7, 1, 7, 3}},
    };
    for (const Case &c : cases) {
        TestSurface<std::uint16_t> destination(8, 2, before);
        ASSERT_TRUE(copyBlitPixels(source.blit(), {0, 0, 8, 2}, destination.blit(), {0, 0, 8, 2}, c.effects));
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 8; ++x)
                EXPECT_EQ(destination.at(y, x), c.expected[x]) << c.name << ", row " << y << " column " << x;
    }
}

TEST(BlitCopies, ThirtyTwoBitKeysCompareTheLowTwentyFourBits)
{
    TestSurface<std::uint32_t> source(2, 1, [](std::uint32_t, std::uint32_t x) { return x ? 0xFF123456u : 0x00ABCDEFu; });
    TestSurface<std::uint32_t> destination(2, 1, [](std::uint32_t, std::uint32_t) { return 0x55000000u; });
    BlitEffects effects = noEffects();
    effects.sourceKey = {true, 0x77123456, 0x77123456};
    effects.destinationKey = {true, 0, 0};
    ASSERT_TRUE(copyBlitPixels(source.blit(), {0, 0, 2, 1}, destination.blit(), {0, 0, 2, 1}, effects));
    EXPECT_EQ(destination.at(0, 0), 0x00ABCDEFu) << "written whole over a destination whose low bits match";
    EXPECT_EQ(destination.at(0, 1), 0x55000000u) << "the source key matched in the low 24 bits";
}

TEST(BlitCopies, DifferentPixelSizesCopyNothing)
{
    TestSurface<std::uint8_t> source(4, 4, [](std::uint32_t, std::uint32_t) { return 1; });
    TestSurface<std::uint16_t> destination(4, 4);
    EXPECT_FALSE(copyBlitRows(source.blit(), {0, 0, 4, 4}, destination.blit(), {0, 0, 4, 4}));
    EXPECT_FALSE(copyBlitPixels(source.blit(), {0, 0, 4, 4}, destination.blit(), {0, 0, 4, 4}, noEffects()));
    for (std::uint16_t pixel : destination.pixels)
        EXPECT_EQ(pixel, 0);
}

TEST(BlitCopies, OverlappingCopiesWithinOneSurfaceMatchACopyThroughATemporary)
{
    struct Case {
        const char *name;
        BlitRect from, to;
    };
    const Case cases[] = {
        {"down and right", {0, 0, 100, 100}, {10, 10, 110, 110}},
        {"up and left", {10, 10, 110, 110}, {0, 0, 100, 100}},
        {"down and left", {10, 0, 110, 100}, {0, 10, 100, 110}},
        {"right in one row band", {0, 5, 100, 6}, {3, 5, 103, 6}},
    };
    auto value = [](std::uint32_t y, std::uint32_t x) { return y * 131 + x; };
    for (const Case &c : cases) {
        TestSurface<std::uint16_t> expected(120, 120, value);
        const TestSurface<std::uint16_t> temporary = expected;
        for (std::int32_t y = 0; y < c.to.bottom - c.to.top; ++y)
            for (std::int32_t x = 0; x < c.to.right - c.to.left; ++x)
                expected.at(c.to.top + y, c.to.left + x) =
                    temporary.pixels[std::size_t(c.from.top + y) * 120 + c.from.left + x];

        TestSurface<std::uint16_t> rows(120, 120, value);
        ASSERT_TRUE(copyBlitRows(rows.blit(), c.from, rows.blit(), c.to));
        EXPECT_EQ(rows.pixels, expected.pixels) << c.name << ", whole rows";

        // The per-pixel path (a key that matches nothing) keeps the same order.
        TestSurface<std::uint16_t> pixels(120, 120, value);
        BlitEffects keyed = noEffects();
        keyed.sourceKey = {true, 0xFFFF, 0xFFFF};
        ASSERT_TRUE(copyBlitPixels(pixels.blit(), c.from, pixels.blit(), c.to, keyed));
        EXPECT_EQ(pixels.pixels, expected.pixels) << c.name << ", pixel by pixel";
    }
}

TEST(BlitFills, SubRectangleOfEveryPixelSize)
{
    for (std::uint32_t bytes : {1u, 2u, 3u, 4u}) {
        std::vector<std::uint8_t> memory(10 * 6 * bytes, 0xEE);
        const BlitSurface surface{memory.data(), 10, 6, bytes};
        fillBlitRect(surface, {2, 1, 7, 4}, 0x44332211);
        const std::uint8_t color[4] = {0x11, 0x22, 0x33, 0x44};
        for (std::uint32_t y = 0; y < 6; ++y)
            for (std::uint32_t x = 0; x < 10; ++x) {
                const bool inside = x >= 2 && x < 7 && y >= 1 && y < 4;
                for (std::uint32_t b = 0; b < bytes; ++b)
                    ASSERT_EQ(memory[(y * 10 + x) * bytes + b], inside ? color[b] : 0xEE)
                        << bytes << " bytes per pixel, row " << y << " column " << x << " byte " << b;
            }
    }
}

TEST(DibCopies, RowsArePaddedToWholeWords)
{
    std::size_t bytes = 0;
    ASSERT_TRUE(dibRowBytes(3, 16, bytes));
    EXPECT_EQ(bytes, 8u);
    ASSERT_TRUE(dibRowBytes(5, 8, bytes));
    EXPECT_EQ(bytes, 8u);
    ASSERT_TRUE(dibRowBytes(3, 24, bytes));
    EXPECT_EQ(bytes, 12u);
    ASSERT_TRUE(dibRowBytes(640, 32, bytes));
    EXPECT_EQ(bytes, 2560u);
}

TEST(DibCopies, OnlyWhatChangedSinceTheSnapshotIsWrittenBack)
{
    // A 16-bit surface of odd width: each DIB row has two bytes of padding.
    const std::uint32_t width = 3, height = 4;
    const std::size_t pitch = 8;
    std::vector<std::uint16_t> surface(width * height);
    for (std::size_t i = 0; i < surface.size(); ++i)
        surface[i] = std::uint16_t(0x100 + i);
    std::vector<std::uint8_t> dib(pitch * height, 0xCC);
    copyRowsIntoDib(reinterpret_cast<const std::uint8_t *>(surface.data()), width * 2, height, dib.data(), pitch);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint16_t first;
        std::memcpy(&first, dib.data() + y * pitch, 2);
        EXPECT_EQ(first, 0x100 + y * width) << "row " << y << " starts at its own pitch";
        EXPECT_EQ(dib[y * pitch + 6], 0xCC) << "padding untouched";
    }
    const std::vector<std::uint8_t> snapshot = dib;

    // GDI draws two pixels (one of them in a colour equal to another pixel of the surface)
    // and scribbles over padding; meanwhile something else changes the surface itself.
    const std::uint16_t drawn[2] = {0x506C, 0x0100};
    std::memcpy(dib.data() + 1 * pitch + 2 * 2, &drawn[0], 2);
    std::memcpy(dib.data() + 3 * pitch + 0 * 2, &drawn[1], 2);
    dib[2 * pitch + 7] = 0x00;
    surface[0] = 0xBEEF;

    EXPECT_EQ(copyChangedDibPixels(dib.data(), snapshot.data(), pitch,
                                   reinterpret_cast<std::uint8_t *>(surface.data()), width * 2,
                                   width, height, 2),
              2u);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint16_t expected = std::uint16_t(0x100 + y * width + x);
            if (y == 0 && x == 0)
                expected = 0xBEEF;
            if (y == 1 && x == 2)
                expected = 0x506C;
            if (y == 3 && x == 0)
                expected = 0x0100;
            EXPECT_EQ(surface[y * width + x], expected) << "row " << y << " column " << x;
        }
}

TEST(DibCopies, EveryPixelSize)
{
    for (std::uint32_t bytes : {1u, 2u, 3u, 4u}) {
        const std::uint32_t width = 5, height = 2;
        std::size_t pitch = 0;
        ASSERT_TRUE(dibRowBytes(width, bytes * 8, pitch));
        std::vector<std::uint8_t> surface(width * height * bytes, 0x10);
        std::vector<std::uint8_t> dib(pitch * height);
        copyRowsIntoDib(surface.data(), width * bytes, height, dib.data(), pitch);
        const std::vector<std::uint8_t> snapshot = dib;
        dib[pitch + 4 * bytes] = 0x99; // the last pixel's first byte in row 1
        EXPECT_EQ(copyChangedDibPixels(dib.data(), snapshot.data(), pitch, surface.data(), width * bytes, width,
                                       height, bytes),
                  1u)
            << bytes;
        for (std::size_t i = 0; i < surface.size(); ++i)
            EXPECT_EQ(surface[i], i == (width + 4) * bytes ? 0x99 : 0x10) << bytes << " bytes, byte " << i;
    }
}

} // namespace
