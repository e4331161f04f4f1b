/*
 * Runs the blit, fill and DIB helpers on small surfaces in ordinary memory and compares what they
 * leave behind with expectations worked out separately. Most pixels are filled from their row and
 * column, so a wrong pixel shows where it was read from. The BlitSurface values handed to the
 * helpers are views of vectors owned by the test, which must outlive the call. Clipping is checked
 * first, by tables and by sweeps against a model, then the copies, the fills, padded rows and the
 * write-back from a DIB.
 */
#include "core/blit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// A surface of packed rows whose pixel values are given by a function of row and column.
template <typename Pixel>
struct TestSurface {
    // Pixels start at zero, so a destination made this way shows as zero wherever a copy did not
    // write.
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
        // The view points into pixels and gives no pitch, which means packed rows. It is valid as
        // long as this object lives and the vector is not resized.
        return {reinterpret_cast<std::uint8_t *>(pixels.data()), width, height, sizeof(Pixel)};
    }
    std::uint32_t width, height;
    std::vector<Pixel> pixels;
};

// The tests start from the defaults and switch on only the effects they are about.
BlitEffects noEffects() { return {}; }

TEST(BlitRectangles, ClampedToTheSurfaceOrRefused)
{
    struct Case {
        const char *name;
        BlitRect given;
        bool valid;
        BlitRect clamped;
    };
    // Right and bottom are exclusive: 640 and 480 are allowed as ends, while a rectangle whose top
    // is 480 has no row on the surface and is refused.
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
        // After a refusal the rectangle is not looked at here; the table gives no expectation for
        // it.
        if (!c.valid)
            continue;
        EXPECT_EQ(rect.left, c.clamped.left) << c.name;
        EXPECT_EQ(rect.top, c.clamped.top) << c.name;
        EXPECT_EQ(rect.right, c.clamped.right) << c.name;
        EXPECT_EQ(rect.bottom, c.clamped.bottom) << c.name;
    }
}

bool sameRect(const BlitRect &a, const BlitRect &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string describe(const BlitRect &r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

TEST(BlitRectangles, ClippedToBothSurfacesWithTheSameShareCut)
{
    // Each rectangle comes with the size of its own surface, because a cut on either side has to
    // be carried over to the other.
    struct Case {
        const char *name;
        BlitRect source;
        std::uint32_t sourceWidth, sourceHeight;
        BlitRect destination;
        std::uint32_t destinationWidth, destinationHeight;
        bool mirrorLeftRight, mirrorUpDown;
        bool valid;
        BlitRect clippedSource, clippedDestination;
    };
    // A rectangle from lowest to highest is 4294967295 wide, more than 32 signed bits hold, so the
    // clipping has to compute widths in something larger.
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    // Cuts carry over in proportion and round outwards. Magnified from 5 to 13, the visible 3 of 8
    // columns show one and a half source pixels, so two are kept. Where both reach out, the source
    // allows offsets 2 to 8 and the destination 1 to 5; the common 2 to 5 gives source 0 to 3 and
    // destination 1 to 4. With a source of the whole range, zero lies just past the middle, which
    // selects column 4, but mirrored it lies just before it, which selects row 3.
    const Case cases[] = {
        {"inside both: unchanged", {1, 2, 5, 6}, 10, 10, {3, 3, 7, 7}, 10, 10, false, false, true, {1, 2, 5, 6},
         {3, 3, 7, 7}},
        {"a 4-pixel sprite at x 6 of 8 keeps its first two pixels", {0, 0, 4, 1}, 4, 1, {6, 0, 10, 1}, 8, 1, false,
         false, true, {0, 0, 2, 1}, {6, 0, 8, 1}},
        {"off the left and the top", {0, 0, 10, 10}, 10, 10, {-3, -2, 7, 8}, 20, 20, false, false, true,
         {3, 2, 10, 10}, {0, 0, 7, 8}},
        {"cut on both sides", {0, 0, 16, 1}, 16, 1, {-4, 0, 12, 1}, 8, 1, false, false, true, {4, 0, 12, 1},
         {0, 0, 8, 1}},
        {"mirrored left to right: the source loses its left side", {0, 0, 4, 1}, 4, 1, {6, 0, 10, 1}, 8, 1, true,
         false, true, {2, 0, 4, 1}, {6, 0, 8, 1}},
        {"mirrored up and down: the source loses its top", {0, 0, 1, 4}, 1, 4, {0, 6, 1, 10}, 1, 8, false, true, true,
         {0, 2, 1, 4}, {0, 6, 1, 8}},
        {"magnified twice: half the cut off the source", {0, 0, 4, 1}, 4, 1, {4, 0, 12, 1}, 8, 1, false, false, true,
         {0, 0, 2, 1}, {4, 0, 8, 1}},
        {"magnified: a source pixel partly shown stays", {0, 0, 4, 1}, 4, 1, {5, 0, 13, 1}, 8, 1, false, false, true,
         {0, 0, 2, 1}, {5, 0, 8, 1}},
        {"shrunk by half: twice the cut off the source", {0, 0, 8, 1}, 8, 1, {-1, 0, 3, 1}, 8, 1, false, false, true,
         {2, 0, 8, 1}, {0, 0, 3, 1}},
        {"a source above and left of its surface moves the destination", {-10, -10, 20, 20}, 64, 48, {0, 0, 30, 30},
         64, 48, false, false, true, {0, 0, 20, 20}, {10, 10, 30, 30}},
        {"a source outside, mirrored: the destination loses its right side", {-2, 0, 4, 1}, 4, 1, {0, 0, 6, 1}, 8, 1,
         true, false, true, {0, 0, 4, 1}, {0, 0, 4, 1}},
        {"both rectangles reach out", {-2, 0, 6, 1}, 6, 1, {-1, 0, 7, 1}, 4, 1, false, false, true, {0, 0, 3, 1},
         {1, 0, 4, 1}},
        {"the whole coordinate range: the surface sees the middle of the source", {0, 0, 4, 1}, 4, 1,
         {lowest, 0, highest, 1}, 8, 1, false, false, true, {2, 0, 3, 1}, {0, 0, 8, 1}},
        {"a source of the whole coordinate range", {lowest, lowest, highest, highest}, 4, 2, {0, 0, 8, 8}, 8, 8,
         false, true, true, {0, 0, 4, 2}, {4, 3, 5, 4}},
        {"destination entirely left", {0, 0, 20, 10}, 64, 48, {-30, 0, -10, 10}, 64, 48, false, false, false, {}, {}},
        {"destination below", {0, 0, 20, 10}, 64, 48, {0, 48, 20, 58}, 64, 48, false, false, false, {}, {}},
        {"source entirely right", {64, 0, 80, 10}, 64, 48, {0, 0, 16, 10}, 64, 48, false, false, false, {}, {}},
        {"the only shown part of the destination reads outside the source", {0, 0, 4, 1}, 2, 1, {-2, 0, 2, 1}, 8, 1,
         false, false, false, {}, {}},
        {"empty destination", {0, 0, 20, 10}, 64, 48, {5, 5, 5, 15}, 64, 48, false, false, false, {}, {}},
        {"inverted source", {20, 0, 10, 10}, 64, 48, {0, 0, 10, 10}, 64, 48, false, false, false, {}, {}},
        {"a surface without pixels", {0, 0, 1, 1}, 0, 0, {0, 0, 1, 1}, 4, 4, false, false, false, {}, {}},
    };
    for (const Case &c : cases) {
        // clipBlitRects works on its arguments in place, so each case passes copies and keeps the
        // given rectangles for comparison.
        BlitRect source = c.source, destination = c.destination;
        ASSERT_EQ(clipBlitRects(source, c.sourceWidth, c.sourceHeight, destination, c.destinationWidth,
                                c.destinationHeight, c.mirrorLeftRight, c.mirrorUpDown),
                  c.valid)
            << c.name;
        if (!c.valid) {
            EXPECT_TRUE(sameRect(source, c.source) && sameRect(destination, c.destination))
                << c.name << ": refused rectangles are left as they came";
            continue;
        }
        EXPECT_TRUE(sameRect(source, c.clippedSource)) << c.name << ": source " << describe(source);
        EXPECT_TRUE(sameRect(destination, c.clippedDestination)) << c.name << ": destination " << describe(destination);
    }
}

// Every placement of an unstretched row, plain and mirrored, against a model that asks of
// each destination pixel whether it and the source pixel it shows are both inside.
TEST(BlitRectangles, UnstretchedClippingMapsPixelForPixel)
{
    const std::int32_t sourceWidth = 5, destinationWidth = 7;
    // The ranges take both rectangles from wholly outside on one side to wholly outside on the
    // other, 4788 placements in all.
    for (bool mirrored : {false, true})
        for (std::int32_t sourceLeft = -7; sourceLeft <= 6; ++sourceLeft)
            for (std::int32_t length = 1; length <= 9; ++length)
                for (std::int32_t destinationLeft = -10; destinationLeft <= 8; ++destinationLeft) {
                    // Gives the source column that destination column x shows before any clipping.
                    // For a row of 4 from source 0 placed at 6, column 6 shows 0, or 3 when
                    // mirrored.
                    auto shownFrom = [&](std::int32_t x) {
                        const std::int32_t offset = x - destinationLeft;
                        return mirrored ? sourceLeft + length - 1 - offset : sourceLeft + offset;
                    };
                    // These starting values leave first above end when no pixel is visible, so
                    // first < end tells whether the clip must succeed.
                    std::int32_t first = destinationWidth, end = 0;
                    for (std::int32_t x = destinationLeft; x < destinationLeft + length; ++x) {
                        const std::int32_t from = shownFrom(x);
                        if (x >= 0 && x < destinationWidth && from >= 0 && from < sourceWidth) {
                            first = x < first ? x : first;
                            // Visible columns are contiguous, because both limits cut an unbroken
                            // run, so the last one seen fixes the end.
                            end = x + 1;
                        }
                    }
                    BlitRect source = {sourceLeft, 0, sourceLeft + length, 1};
                    BlitRect destination = {destinationLeft, 0, destinationLeft + length, 1};
                    const bool valid = clipBlitRects(source, sourceWidth, 1, destination, destinationWidth, 1,
                                                     mirrored, false);
                    const std::string name = std::string(mirrored ? "mirrored, " : "") + "source at " +
                                             std::to_string(sourceLeft) + ", destination at " +
                                             std::to_string(destinationLeft) + ", length " + std::to_string(length);
                    ASSERT_EQ(valid, first < end) << name;
                    if (!valid)
                        continue;
                    ASSERT_EQ(destination.left, first) << name;
                    ASSERT_EQ(destination.right, end) << name;
                    ASSERT_EQ(source.right - source.left, end - first) << name;
                    // Equal lengths alone would not notice a cut taken from the wrong side.
                    // Reading through the clipped rectangles, from the right end when mirrored,
                    // must find the same source column as before clipping.
                    for (std::int32_t x = first; x < end; ++x) {
                        const std::int32_t offset = x - first;
                        const std::int32_t read = mirrored ? source.right - 1 - offset : source.left + offset;
                        ASSERT_EQ(read, shownFrom(x)) << name << ", column " << x;
                    }
                }
}

// Stretched copies cannot keep their scale exactly; what must hold is that the clipped
// rectangles lie inside their surfaces, are not empty, and lie inside what was given.
TEST(BlitRectangles, StretchedClippingStaysInsideAndNonEmpty)
{
    // The lengths run from twelve source pixels squeezed into one to one spread over fourteen, so
    // both directions of rounding are exercised.
    const std::uint32_t sourceWidth = 6, destinationWidth = 9;
    for (bool mirrored : {false, true})
        for (std::int32_t sourceLeft = -8; sourceLeft <= 7; ++sourceLeft)
            for (std::int32_t sourceLength = 1; sourceLength <= 12; ++sourceLength)
                for (std::int32_t destinationLeft = -12; destinationLeft <= 10; ++destinationLeft)
                    for (std::int32_t destinationLength = 1; destinationLength <= 14; ++destinationLength) {
                        const BlitRect givenSource = {sourceLeft, 0, sourceLeft + sourceLength, 1};
                        const BlitRect givenDestination = {destinationLeft, 0, destinationLeft + destinationLength, 1};
                        BlitRect source = givenSource, destination = givenDestination;
                        // Refusals are passed over here; the unstretched sweep above compares them
                        // with its model.
                        if (!clipBlitRects(source, sourceWidth, 1, destination, destinationWidth, 1, mirrored, false))
                            continue;
                        const std::string name = describe(givenSource) + " onto " + describe(givenDestination);
                        ASSERT_TRUE(source.left >= 0 && source.left < source.right &&
                                    source.right <= std::int32_t(sourceWidth))
                            << name << ": source " << describe(source);
                        ASSERT_TRUE(destination.left >= 0 && destination.left < destination.right &&
                                    destination.right <= std::int32_t(destinationWidth))
                            << name << ": destination " << describe(destination);
                        // Rounding outwards must not widen a rectangle beyond the one that was
                        // given.
                        ASSERT_TRUE(source.left >= givenSource.left && source.right <= givenSource.right &&
                                    destination.left >= givenDestination.left &&
                                    destination.right <= givenDestination.right)
                            << name;
                    }
}

TEST(BlitSteps, SixteenSixteenWithOneExtra)
{
    // The step is the source length in 16.16 fixed point divided by the destination length, plus
    // one. 640 to 320 is 2.0, or 131072, plus one; 1 to 257 is 65536 / 257, cut to 255, plus one.
    EXPECT_EQ(blitStep(640, 320), 131073u);
    EXPECT_EQ(blitStep(100, 100), 65537u);
    EXPECT_EQ(blitStep(1, 257), 256u);
    // A source wider than 65535 pixels does not wrap.
    EXPECT_EQ(blitStep(70000, 1), (std::uint64_t(70000) << 16) + 1);
}

TEST(BlitCopies, ShrinkingSixHundredFortyToThreeHundredTwentyReadsEverySecondColumn)
{
    // The column takes the low ten bits, enough for 639, and the row's low six bits sit above it.
    // A wrong column therefore always changes the value.
    TestSurface<std::uint16_t> source(640, 480, [](std::uint32_t y, std::uint32_t x) { return (y & 0x3F) << 10 | x; });
    TestSurface<std::uint16_t> destination(320, 240);
    ASSERT_TRUE(copyBlitPixels(source.blit(), {0, 0, 640, 480}, destination.blit(), {0, 0, 320, 240}, noEffects()));
    for (std::uint32_t y = 0; y < 240; ++y)
        for (std::uint32_t x = 0; x < 320; ++x)
            ASSERT_EQ(destination.at(y, x), source.at(2 * y, 2 * x)) << "row " << y << " column " << x;
    // The last destination column reads 638, not 639: doubling the column never reaches the final
    // source column.
    EXPECT_EQ(destination.at(0, 319), 638);
}

TEST(BlitCopies, MagnifyingNeverReadsPastTheSourceRectangle)
{
    // Column 5 of the source row is the whole source rectangle; its neighbours differ.
    TestSurface<std::uint8_t> source(8, 8, [](std::uint32_t y, std::uint32_t x) { return x == 5 && y == 2 ? 0xAA : 0x11; });
    // Larger than the 257 by 257 target, so that pixels outside it can be checked as well.
    TestSurface<std::uint8_t> destination(300, 300);
    // 257 is the length at which the extra one in the step matters. The step is 256, and 256 times
    // the last column, 256, is 65536, a whole source pixel. The copy has to hold that column back
    // inside its one-pixel source, or it would fetch a neighbour with the value 0x11.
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
    // The constant in the top byte shows that all four bytes of a pixel are copied, not just the
    // low ones that hold row and column.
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
        // In a row of five, mirrored column 0 shows source column 4; in three rows, mirrored row 0
        // shows row 2. Unmirrored directions keep their index.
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
    // A key is an on switch with a lowest and a highest value, both included. A source pixel
    // within its key is left out and the destination keeps its pixel, while a destination key
    // permits writing only where the old pixel lies within it.
    BlitEffects sourceKey = noEffects();
    sourceKey.sourceKey = {true, 0, 0};
    BlitEffects sourceRange = noEffects();
    sourceRange.sourceKey = {true, 1, 2};
    BlitEffects overrideKey = noEffects();
    // The ordinary source key stays off here, so the override has to filter source pixels by
    // itself: the value 3 is left out.
    overrideKey.overrideKey = {true, 3, 3};
    BlitEffects destinationKey = noEffects();
    destinationKey.destinationKey = {true, 7, 7};
    BlitEffects both = noEffects();
    // Both conditions must allow a write. The destination key 9 admits the odd columns, whose
    // source pixels are 1 and 3, so the key on 0 removes nothing more and the even columns keep 7.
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
        // A new destination for each case, since destination keys look at what is already there
        // and a previous copy would have changed it.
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
    // The key has the top byte 0x77 and the pixel 0xFF; their equal low 24 bits are enough to
    // match. In the same way the destination 0x55000000 matches a key of 0.
    effects.sourceKey = {true, 0x77123456, 0x77123456};
    effects.destinationKey = {true, 0, 0};
    ASSERT_TRUE(copyBlitPixels(source.blit(), {0, 0, 2, 1}, destination.blit(), {0, 0, 2, 1}, effects));
    EXPECT_EQ(destination.at(0, 0), 0x00ABCDEFu) << "written whole over a destination whose low bits match";
    EXPECT_EQ(destination.at(0, 1), 0x55000000u) << "the source key matched in the low 24 bits";
}

// 24-bit pixels as bytes blue, green, red, rows packed three bytes a pixel.
struct Surface24 {
    // The spare byte is set to 0xEE together with the rest, and the loop overwrites only real
    // pixels, so it keeps that value until something writes too far.
    Surface24(std::uint32_t w, std::uint32_t h, std::uint32_t (*fill)(std::uint32_t, std::uint32_t))
        : width(w), height(h), bytes(std::size_t(w) * h * 3 + 1, 0xEE)
    {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                set(y, x, fill(y, x));
    }
    // The result has a zero top byte, as set() drops whatever is above 24 bits, so values can be
    // compared directly.
    std::uint32_t get(std::uint32_t y, std::uint32_t x) const
    {
        const std::uint8_t *at = &bytes[(std::size_t(y) * width + x) * 3];
        return at[0] | at[1] << 8 | std::uint32_t(at[2]) << 16;
    }
    void set(std::uint32_t y, std::uint32_t x, std::uint32_t value)
    {
        std::uint8_t *at = &bytes[(std::size_t(y) * width + x) * 3];
        at[0] = std::uint8_t(value);
        at[1] = std::uint8_t(value >> 8);
        at[2] = std::uint8_t(value >> 16);
    }
    BlitSurface blit() { return {bytes.data(), width, height, 3}; }
    std::uint32_t width, height;
    // One spare byte after the last pixel shows a write that runs past it.
    std::vector<std::uint8_t> bytes;
};

TEST(BlitCopies, TwentyFourBitPixelsKeyedMirroredAndStretched)
{
    // Distinct 24-bit values with all three bytes in use.
    auto sourceValue = [](std::uint32_t y, std::uint32_t x) -> std::uint32_t { return 0x102030u * (y * 4 + x + 1); };
    // Row and column change only the low byte, which keeps every value above 0x810180. A pixel
    // that was kept can thus not be mistaken for one copied from the source.
    auto destinationValue = [](std::uint32_t y, std::uint32_t x) -> std::uint32_t { return 0xA0B0C0u ^ (y << 4 | x); };
    BlitEffects keyed = noEffects();
    // The range spans exactly the second and third pixels of row 0, as the source values rise
    // steadily.
    keyed.sourceKey = {true, sourceValue(0, 1), sourceValue(0, 2)};
    BlitEffects keyedHighByte = noEffects();
    // 24-bit pixels have no top byte, so the 0xFF in the key must be ignored for it to match.
    keyedHighByte.overrideKey = {true, 0xFF000000u | sourceValue(1, 0), 0xFF000000u | sourceValue(1, 0)};
    BlitEffects destinationKeyed = noEffects();
    destinationKeyed.destinationKey = {true, destinationValue(1, 1), destinationValue(1, 1)};
    BlitEffects mirrored = noEffects();
    mirrored.mirrorLeftRight = mirrored.mirrorUpDown = true;
    // Each case brings its own model of the copy. shows is a plain function pointer, so its
    // lambdas can capture nothing and repeat the numbers of `to` themselves.
    struct Case {
        const char *name;
        BlitRect to;
        BlitEffects effects;
        // The source pixel a destination pixel inside `to` shows, or none (kept).
        bool (*shows)(std::uint32_t y, std::uint32_t x, std::uint32_t &sy, std::uint32_t &sx);
    };
    const Case cases[] = {
        {"source key range", {1, 1, 5, 3}, keyed,
         [](std::uint32_t y, std::uint32_t x, std::uint32_t &sy, std::uint32_t &sx) {
             // `to` starts at (1, 1), so one is taken off each position to reach the source pixel.
             sy = y - 1, sx = x - 1;
             return !(sy == 0 && (sx == 1 || sx == 2));
         }},
        {"a key compares the colour's 24 bits", {1, 1, 5, 3}, keyedHighByte,
         [](std::uint32_t y, std::uint32_t x, std::uint32_t &sy, std::uint32_t &sx) {
             sy = y - 1, sx = x - 1;
             return !(sy == 1 && sx == 0);
         }},
        {"destination key", {0, 0, 4, 2}, destinationKeyed,
         [](std::uint32_t y, std::uint32_t x, std::uint32_t &sy, std::uint32_t &sx) {
             sy = y, sx = x;
             // The destination value of this one pixel is the key, and the values are all
             // distinct, so nothing else may be written.
             return y == 1 && x == 1;
         }},
        {"mirrored both ways", {1, 1, 5, 3}, mirrored,
         [](std::uint32_t y, std::uint32_t x, std::uint32_t &sy, std::uint32_t &sx) {
             // Source rows are 0 and 1 and columns 0 to 3: the first target pixel, at (1, 1),
             // shows row 1, column 3.
             sy = 1 - (y - 1), sx = 3 - (x - 1);
             return true;
         }},
        {"magnified twice", {0, 0, 8, 4}, noEffects(),
         [](std::uint32_t y, std::uint32_t x, std::uint32_t &sy, std::uint32_t &sx) {
             sy = y / 2, sx = x / 2;
             return true;
         }},
    };
    for (const Case &c : cases) {
        Surface24 source(4, 2, sourceValue);
        // At 9 by 5 the surface is larger than each target, which leaves a border that must keep
        // its old values.
        Surface24 destination(9, 5, destinationValue);
        ASSERT_TRUE(copyBlitPixels(source.blit(), {0, 0, 4, 2}, destination.blit(), c.to, c.effects)) << c.name;
        for (std::uint32_t y = 0; y < destination.height; ++y)
            for (std::uint32_t x = 0; x < destination.width; ++x) {
                // Starts as the untouched value and is replaced only for a pixel inside the target
                // that the case says is shown.
                std::uint32_t want = destinationValue(y, x), sy = 0, sx = 0;
                const bool inside = std::int32_t(x) >= c.to.left && std::int32_t(x) < c.to.right &&
                                    std::int32_t(y) >= c.to.top && std::int32_t(y) < c.to.bottom;
                if (inside && c.shows(y, x, sy, sx))
                    want = sourceValue(sy, sx);
                EXPECT_EQ(destination.get(y, x), want) << c.name << ", row " << y << " column " << x;
            }
        EXPECT_EQ(destination.bytes.back(), 0xEE) << c.name << ": nothing written past the last pixel";
    }
}

TEST(BlitCopies, TwentyFourBitRowsAndClippedSprite)
{
    // The clipped rectangles of a sprite that hangs over the right edge, then the copy: the
    // visible part unscaled, and not one byte beyond the surface.
    Surface24 sprite(4, 1, [](std::uint32_t, std::uint32_t x) -> std::uint32_t { return 0x111111u * (x + 1); });
    Surface24 screen(8, 1, [](std::uint32_t, std::uint32_t) -> std::uint32_t { return 0; });
    BlitRect from = {0, 0, 4, 1}, to = {6, 0, 10, 1};
    // Two of the four columns hang over the edge: from becomes columns 0 to 2 and to becomes 6 to
    // 8. Equal widths are what copyBlitRows gets here, so no scaling enters.
    ASSERT_TRUE(clipBlitRects(from, 4, 1, to, 8, 1, false, false));
    ASSERT_TRUE(copyBlitRows(sprite.blit(), from, screen.blit(), to));
    const std::uint32_t expected[8] = {0, 0, 0, 0, 0, 0, 0x111111, 0x222222};
    for (std::uint32_t x = 0; x < 8; ++x)
        EXPECT_EQ(screen.get(0, x), expected[x]) << "column " << x;
    EXPECT_EQ(screen.bytes.back(), 0xEE);
}

TEST(BlitCopies, DifferentPixelSizesCopyNothing)
{
    TestSurface<std::uint8_t> source(4, 4, [](std::uint32_t, std::uint32_t) { return 1; });
    TestSurface<std::uint16_t> destination(4, 4);
    // One-byte pixels against two-byte ones: both kinds of copy must refuse and leave the zeros as
    // they were.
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
    // The directions differ on purpose. Moving down, a row-by-row copy has to begin with the last
    // row, and moving up with the first; in the single-row case only the order within the row
    // matters, where a run from left to right would read pixels it has already replaced.
    const Case cases[] = {
        {"down and right", {0, 0, 100, 100}, {10, 10, 110, 110}},
        {"up and left", {10, 10, 110, 110}, {0, 0, 100, 100}},
        {"down and left", {10, 0, 110, 100}, {0, 10, 100, 110}},
        {"right in one row band", {0, 5, 100, 6}, {3, 5, 103, 6}},
    };
    // 131 exceeds the largest column, 119, so each pixel has its own value. The largest is 15708,
    // which fits 16 bits and stays clear of the 0xFFFF used as a key below.
    auto value = [](std::uint32_t y, std::uint32_t x) { return y * 131 + x; };
    for (const Case &c : cases) {
        TestSurface<std::uint16_t> expected(120, 120, value);
        // The model reads from this separate copy, so its result does not depend on the order in
        // which pixels are visited.
        const TestSurface<std::uint16_t> temporary = expected;
        for (std::int32_t y = 0; y < c.to.bottom - c.to.top; ++y)
            for (std::int32_t x = 0; x < c.to.right - c.to.left; ++x)
                expected.at(c.to.top + y, c.to.left + x) =
                    temporary.pixels[std::size_t(c.from.top + y) * 120 + c.from.left + x];

        TestSurface<std::uint16_t> rows(120, 120, value);
        // Two views of the same memory are passed, which is how the copy can notice the overlap.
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
        // The colour's lowest byte comes first in memory. A two-byte pixel takes 0x11 and 0x22, a
        // three-byte one also 0x33, and the bytes that do not fit are dropped.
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

// Rows a pitch apart (a game's own buffer): fills and both kinds of copy land in the rows and
// never touch the bytes between them.
TEST(BlitPitch, FillsAndCopiesKeepToPaddedRows)
{
    for (std::uint32_t bytes : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes per pixel");
        constexpr std::uint32_t width = 7, height = 5;
        // Five spare bytes never line up with the pixel sizes 2, 3 or 4. With two bytes per pixel,
        // rows of 14 bytes stand 19 apart, so a helper that assumes packed rows drifts at once.
        const std::size_t pitch = width * bytes + 5;
        std::vector<std::uint8_t> padded(pitch * height, 0xEE);
        const BlitSurface screen{padded.data(), width, height, bytes, pitch};
        fillBlitRect(screen, {1, 1, 6, 4}, 0x44332211);

        // A packed source of numbered pixels copied into the bottom right, whole rows and keyed.
        std::vector<std::uint8_t> packed(std::size_t(3) * 2 * bytes);
        // The numbers run from 0x50 to at most 0x67, apart from both the fill bytes and the 0xEE
        // marker.
        for (std::size_t i = 0; i < packed.size(); ++i)
            packed[i] = std::uint8_t(0x50 + i);
        const BlitSurface sprite{packed.data(), 3, 2, bytes};
        ASSERT_TRUE(copyBlitRows(sprite, {0, 0, 3, 2}, screen, {4, 3, 7, 5}));
        BlitEffects keyed = noEffects();
        // No source pixel has all its bytes at 0xFF, so the key filters nothing; it is there to
        // bring the keyed copy into play.
        keyed.sourceKey = {true, 0xFFFFFFFF, 0xFFFFFFFF};
        ASSERT_TRUE(copyBlitPixels(sprite, {0, 0, 1, 1}, screen, {0, 0, 1, 1}, keyed));

        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x)
                for (std::uint32_t b = 0; b < bytes; ++b) {
                    std::uint8_t expected = 0xEE;
                    // The sprite was copied after the fill and covers it at columns 4 and 5 of row
                    // 3, so its area has to be tested first.
                    if (x >= 4 && y >= 3)
                        expected = packed[((y - 3) * 3 + (x - 4)) * bytes + b];
                    else if (x == 0 && y == 0)
                        expected = packed[b];
                    else if (x >= 1 && x < 6 && y >= 1 && y < 4)
                        expected = std::uint8_t(0x11 * (b + 1));
                    ASSERT_EQ(padded[y * pitch + x * bytes + b], expected) << "row " << y << " column " << x;
                }
            // The gap after the last row is part of the memory too and is checked like the others.
            for (std::size_t gap = width * bytes; gap < pitch; ++gap)
                ASSERT_EQ(padded[y * pitch + gap], 0xEE) << "between rows " << y << " and " << y + 1;
        }

        // Read back out of the padded rows into packed ones.
        std::vector<std::uint8_t> out(std::size_t(width) * height * bytes);
        const BlitSurface copy{out.data(), width, height, bytes};
        ASSERT_TRUE(copyBlitRows(screen, {0, 0, int(width), int(height)}, copy, {0, 0, int(width), int(height)}));
        // Only the pixel bytes are compared, since the packed copy has no gaps to match those of
        // the source.
        for (std::uint32_t y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp(&out[y * width * bytes], &padded[y * pitch], width * bytes), 0) << "row " << y;
    }
}

TEST(DibCopies, RowsArePaddedToWholeWords)
{
    std::size_t bytes = 0;
    ASSERT_TRUE(dibRowBytes(3, 16, bytes));
    // Three 16-bit pixels take 6 bytes and are rounded up to the next multiple of four. 2560 in
    // the last check is already one and stays.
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
    // Three two-byte pixels are 6 bytes, padded to 8.
    const std::size_t pitch = 8;
    std::vector<std::uint16_t> surface(width * height);
    for (std::size_t i = 0; i < surface.size(); ++i)
        surface[i] = std::uint16_t(0x100 + i);
    // 0xCC marks the padding, which the copy into the DIB must leave alone.
    std::vector<std::uint8_t> dib(pitch * height, 0xCC);
    copyRowsIntoDib(reinterpret_cast<const std::uint8_t *>(surface.data()), width * 2, height, dib.data(), pitch);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint16_t first;
        std::memcpy(&first, dib.data() + y * pitch, 2);
        EXPECT_EQ(first, 0x100 + y * width) << "row " << y << " starts at its own pitch";
        EXPECT_EQ(dib[y * pitch + 6], 0xCC) << "padding untouched";
    }
    // Taken before any drawing. The later comparison against it tells what was drawn since,
    // without looking at the surface.
    const std::vector<std::uint8_t> snapshot = dib;

    // GDI draws two pixels (one of them in a colour equal to another pixel of the surface)
    // and scribbles over padding; meanwhile something else changes the surface itself.
    const std::uint16_t drawn[2] = {0x506C, 0x0100};
    std::memcpy(dib.data() + 1 * pitch + 2 * 2, &drawn[0], 2);
    std::memcpy(dib.data() + 3 * pitch + 0 * 2, &drawn[1], 2);
    // Byte 23 is the last padding byte of row 2; a comparison of whole rows would wrongly see a
    // change there.
    dib[2 * pitch + 7] = 0x00;
    // The DIB still holds the old value at this place, equal to the snapshot, so the new one must
    // survive the write-back.
    surface[0] = 0xBEEF;

    // The return value counts the pixels written: the two drawn ones, with neither the padding nor
    // the surface's own change.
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
        // Five three-byte pixels make 15 bytes, padded to 16, so surface and DIB offsets part
        // company from row 1 on.
        ASSERT_TRUE(dibRowBytes(width, bytes * 8, pitch));
        std::vector<std::uint8_t> surface(width * height * bytes, 0x10);
        std::vector<std::uint8_t> dib(pitch * height);
        copyRowsIntoDib(surface.data(), width * bytes, height, dib.data(), pitch);
        const std::vector<std::uint8_t> snapshot = dib;
        // One changed byte is enough to write its pixel, whatever the pixel size, and the other
        // bytes of that pixel carry the same values as before.
        dib[pitch + 4 * bytes] = 0x99; // the last pixel's first byte in row 1
        EXPECT_EQ(copyChangedDibPixels(dib.data(), snapshot.data(), pitch, surface.data(), width * bytes, width,
                                       height, bytes),
                  1u)
            << bytes;
        // The changed pixel is the tenth in the packed surface. With three bytes it starts at byte
        // 27 there, but at byte 28 in the DIB.
        for (std::size_t i = 0; i < surface.size(); ++i)
            EXPECT_EQ(surface[i], i == (width + 4) * bytes ? 0x99 : 0x10) << bytes << " bytes, byte " << i;
    }
}

} // namespace
