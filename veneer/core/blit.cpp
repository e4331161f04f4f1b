/*
 * Fills, copies, stretches and mirrors rectangles of pixels in memory, and carries drawing done on
 * a DIB back into a pixel buffer. Rectangles are first cut to their surfaces by the clamping or
 * clipping functions, because the fill and copy functions compute addresses without a bounds
 * check. The row copy takes only unscaled rectangles of equal pixel size and answers false
 * otherwise; the pixel copy adds scaling, mirroring and colour keys, one pixel at a time. Both
 * choose their direction from the two rectangles' positions, so that a copy within one surface can
 * overlap itself. No state is kept between calls.
 */
#include "core/blit.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Row and column must already lie inside the surface: both are cast to an unsigned size before the
// multiplication, and nothing here tests them.
std::uint8_t *pixelAt(const BlitSurface &surface, std::int32_t row, std::int32_t column)
{
    return surface.pixels + std::size_t(row) * rowPitchOf(surface) +
           std::size_t(column) * surface.bytesPerPixel;
}

// The rectangle must be ordered. An inverted one wraps instead of turning negative: left 10 and
// right 8 give 4294967294, which passes the callers' tests for zero.
std::uint32_t widthOf(const BlitRect &rect) { return std::uint32_t(rect.right - rect.left); }
std::uint32_t heightOf(const BlitRect &rect) { return std::uint32_t(rect.bottom - rect.top); }

// A key whose bounds are cut to the bits that are compared.
struct MaskedKey {
    bool active;
    std::uint32_t low;
    std::uint32_t high;
    // Both bounds are inclusive, and an inactive key holds no value at all. The value must have
    // been cut with the same mask as the bounds.
    bool holds(std::uint32_t value) const { return active && value >= low && value <= high; }
};

// Pixels are masked before they are compared, so the bounds must be too. With mask 0x00FFFFFF a
// low bound of 0xFF00FF00 becomes 0x0000FF00; left whole, it would lie above every masked pixel
// and the key would never match.
MaskedKey masked(const BlitKey &key, std::uint32_t mask)
{
    return {key.active, key.low & mask, key.high & mask};
}

template <typename Pixel>
Pixel load(const std::uint8_t *at)
{
    Pixel value;
    // Copied bytewise because a pixel's address need not be aligned for its type, as in a row that
    // starts at an odd address.
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Pixels of 1 to 4 bytes as numbers, little-endian as the surfaces store them.
template <std::uint32_t Bytes>
std::uint32_t loadPixel(const std::uint8_t *at)
{
    // No integer type has three bytes, and loading four would read past the last pixel of a row.
    // The bytes 0x11, 0x22, 0x33 give 0x332211.
    if constexpr (Bytes == 3) {
        return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16;
    } else {
        using Pixel = std::conditional_t<Bytes == 1, std::uint8_t,
                                         std::conditional_t<Bytes == 2, std::uint16_t, std::uint32_t>>;
        return load<Pixel>(at);
    }
}

template <std::uint32_t Bytes>
void storePixel(std::uint8_t *at, std::uint32_t value)
{
    // Writes exactly three bytes, so the first byte of the next pixel stays as it was; bits 24 to
    // 31 of the value are dropped.
    if constexpr (Bytes == 3) {
        at[0] = std::uint8_t(value);
        at[1] = std::uint8_t(value >> 8);
        at[2] = std::uint8_t(value >> 16);
    } else {
        using Pixel = std::conditional_t<Bytes == 1, std::uint8_t,
                                         std::conditional_t<Bytes == 2, std::uint16_t, std::uint32_t>>;
        const Pixel pixel = Pixel(value);
        std::memcpy(at, &pixel, sizeof pixel);
    }
}

// Nearest-pixel scaling: walks the destination and finds the source pixel for each position in
// 16.16 fixed point. Bytes must equal the pixel size of both surfaces, and neither rectangle may
// be empty.
template <std::uint32_t Bytes>
void stepPixels(const BlitSurface &source, const BlitRect &sourceRect,
                const BlitSurface &destination, const BlitRect &destinationRect,
                const BlitEffects &effects, std::uint32_t compareMask)
{
    const std::uint32_t sourceWidth = widthOf(sourceRect), sourceHeight = heightOf(sourceRect);
    const std::uint32_t width = widthOf(destinationRect), height = heightOf(destinationRect);
    const std::uint64_t stepX = blitStep(sourceWidth, width);
    const std::uint64_t stepY = blitStep(sourceHeight, height);
    // In an unscaled, unmirrored copy within one surface, each source pixel must be read before it
    // is overwritten. A source below its destination is therefore walked from the top, otherwise
    // from the bottom; when both tops are equal, the column direction does the same job.
    const bool downwards = sourceRect.top > destinationRect.top;
    const bool rightwards = sourceRect.left > destinationRect.left;
    const MaskedKey sourceKey = masked(effects.sourceKey, compareMask);
    const MaskedKey overrideKey = masked(effects.overrideKey, compareMask);
    const MaskedKey destinationKey = masked(effects.destinationKey, compareMask);
    // An empty source would wrap these to 0xFFFFFFFF and disable the limits below; copyBlitPixels
    // returns before that can happen.
    const std::uint32_t lastColumn = sourceWidth - 1, lastRow = sourceHeight - 1;

    for (std::uint32_t n = 0; n < height; ++n) {
        const std::uint32_t i = downwards ? n : height - 1 - n;
        const std::uint64_t steppedRow = (std::uint64_t(i) * stepY) >> 16;
        // The extra 1 in the step can carry a long stretch past the end. One source row over 70000
        // gives a step of 1, and row 69999 shifts down to 1, which is cut back to 0.
        std::uint32_t sy = steppedRow > lastRow ? lastRow : std::uint32_t(steppedRow);
        // Mirrored after the limit is applied, so the subtraction cannot go below zero.
        if (effects.mirrorUpDown)
            sy = lastRow - sy;
        const std::uint8_t *sourceRow = pixelAt(source, sourceRect.top + std::int32_t(sy), sourceRect.left);
        std::uint8_t *destinationRow = pixelAt(destination, destinationRect.top + std::int32_t(i),
                                               destinationRect.left);
        // Columns are tracked by a running sum instead of a product per pixel; a leftward walk
        // starts at the product for the last column.
        std::uint64_t column = rightwards ? 0 : std::uint64_t(width - 1) * stepX;
        for (std::uint32_t m = 0; m < width; ++m) {
            const std::uint32_t j = rightwards ? m : width - 1 - m;
            const std::uint64_t steppedColumn = column >> 16;
            // Advanced before the key tests, since their continue would skip it and shift the
            // source column of the pixels that follow. After the last leftward pixel the sum wraps
            // below zero, but it is not read again.
            column = rightwards ? column + stepX : column - stepX;
            std::uint32_t sx = steppedColumn > lastColumn ? lastColumn : std::uint32_t(steppedColumn);
            if (effects.mirrorLeftRight)
                sx = lastColumn - sx;
            const std::uint32_t pixel = loadPixel<Bytes>(sourceRow + std::size_t(sx) * Bytes);
            const std::uint32_t compared = pixel & compareMask;
            // A source pixel inside either key is transparent: the destination keeps what it has.
            if (sourceKey.holds(compared) || overrideKey.holds(compared))
                continue;
            std::uint8_t *target = destinationRow + std::size_t(j) * Bytes;
            // Works the other way round from the source keys: a pixel is written only where the
            // destination's present value lies inside the key. Without an active key the
            // destination is not read.
            if (destinationKey.active && !destinationKey.holds(loadPixel<Bytes>(target) & compareMask))
                continue;
            // Stores the whole pixel, not the masked value, so the top byte of a four-byte pixel
            // is copied although it is not compared.
            storePixel<Bytes>(target, pixel);
        }
    }
}

// One axis of a copy, [first, end) of each rectangle.
struct AxisSpan {
    // Wider than the rectangles' coordinates, so that negating or subtracting any 32-bit
    // coordinate cannot overflow.
    std::int64_t first;
    std::int64_t end;
    std::uint64_t length() const { return std::uint64_t(end - first); }
};

// Cuts `cut` to [0, limit) and takes the same shares, rounded down, off the other span: off
// the same sides, or the opposite ones when the axis is mirrored. False when nothing of `cut`
// lies inside. Both spans are non-empty and stay so: the shares together are less than the
// other span's length because the cuts together are less than this one's.
bool cutToLimit(AxisSpan &cut, std::uint32_t limit, AxisSpan &other, bool mirrored)
{
    // For example, cut [-2, 6) with limit 5 and other [0, 4): the lengths are 8 and 4, the cuts 2
    // and 1, the shares 2*4/8 = 1 and 1*4/8 = 0. Cut becomes [0, 5) and other [1, 4), or [0, 3)
    // when mirrored.
    const std::uint64_t length = cut.length(), otherLength = other.length();
    const std::uint64_t low = cut.first < 0 ? std::uint64_t(-cut.first) : 0;
    const std::uint64_t high = cut.end > std::int64_t(limit) ? std::uint64_t(cut.end - std::int64_t(limit)) : 0;
    // Also catches a span wholly outside: [10, 14) with limit 8 has a high cut of 6 against a
    // length of 4.
    if (low + high >= length)
        return false;
    // Lengths and cuts are below 2^32, so the products fit.
    const std::int64_t lowShare = std::int64_t(low * otherLength / length);
    const std::int64_t highShare = std::int64_t(high * otherLength / length);
    cut.first += std::int64_t(low);
    cut.end -= std::int64_t(high);
    other.first += mirrored ? highShare : lowShare;
    other.end -= mirrored ? lowShare : highShare;
    return true;
}

bool clipAxis(AxisSpan &source, std::uint32_t sourceSize, AxisSpan &destination,
              std::uint32_t destinationSize, bool mirrored)
{
    // Keeps the length that cutToLimit divides by above zero, and keeps inverted spans from
    // wrapping to huge lengths.
    if (source.first >= source.end || destination.first >= destination.end)
        return false;
    // The destination is cut first, then what remains of the source. The second cut can only
    // shrink the destination further, so it stays inside its limit and needs no third pass.
    return cutToLimit(destination, destinationSize, source, mirrored) &&
           cutToLimit(source, sourceSize, destination, mirrored);
}

// Compares the DIB with the snapshot, not with the pixels it writes to, and returns how many
// pixels it wrote. A pixel redrawn in its old colour counts as unchanged.
template <typename Pixel>
std::size_t copyChangedPixelsOfRow(const std::uint8_t *dib, const std::uint8_t *snapshot,
                                   std::uint8_t *pixels, std::uint32_t width)
{
    std::size_t written = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
        const Pixel drawn = load<Pixel>(dib + std::size_t(x) * sizeof(Pixel));
        if (drawn == load<Pixel>(snapshot + std::size_t(x) * sizeof(Pixel)))
            continue;
        std::memcpy(pixels + std::size_t(x) * sizeof(Pixel), &drawn, sizeof drawn);
        ++written;
    }
    return written;
}

// The same comparison for pixel sizes without an integer type of their own, such as three bytes.
std::size_t copyChangedBytesOfRow(const std::uint8_t *dib, const std::uint8_t *snapshot,
                                  std::uint8_t *pixels, std::uint32_t width,
                                  std::uint32_t bytesPerPixel)
{
    std::size_t written = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::size_t at = std::size_t(x) * bytesPerPixel;
        if (std::memcmp(dib + at, snapshot + at, bytesPerPixel) == 0)
            continue;
        std::memcpy(pixels + at, dib + at, bytesPerPixel);
        ++written;
    }
    return written;
}

} // namespace

// Cuts one rectangle without adjusting a partner, so it does not preserve a scale. False means
// nothing is left, and the rectangle has then still been changed: columns -9 to -3 end as 0 to -3.
bool clampBlitRect(BlitRect &rect, std::uint32_t width, std::uint32_t height)
{
    if (rect.left < 0)
        rect.left = 0;
    if (rect.top < 0)
        rect.top = 0;
    // Compared in 64 bits because the width may exceed the signed range; it is cast back only when
    // smaller than a coordinate, so it fits.
    if (std::int64_t(rect.right) > std::int64_t(width))
        rect.right = std::int32_t(width);
    if (std::int64_t(rect.bottom) > std::int64_t(height))
        rect.bottom = std::int32_t(height);
    return rect.left < rect.right && rect.top < rect.bottom && rect.right > 0 && rect.bottom > 0;
}

// Cuts both rectangles together so that the scale between them is kept up to rounding. Works on
// copies of the coordinates: on false both rectangles are as the caller gave them.
bool clipBlitRects(BlitRect &sourceRect, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                   BlitRect &destinationRect, std::uint32_t destinationWidth,
                   std::uint32_t destinationHeight, bool mirrorLeftRight, bool mirrorUpDown)
{
    AxisSpan sourceColumns{sourceRect.left, sourceRect.right};
    AxisSpan sourceRows{sourceRect.top, sourceRect.bottom};
    AxisSpan destinationColumns{destinationRect.left, destinationRect.right};
    AxisSpan destinationRows{destinationRect.top, destinationRect.bottom};
    if (!clipAxis(sourceColumns, sourceWidth, destinationColumns, destinationWidth, mirrorLeftRight) ||
        !clipAxis(sourceRows, sourceHeight, destinationRows, destinationHeight, mirrorUpDown))
        return false;
    // Each span now lies inside its rectangle as given, so it fits the coordinates again.
    sourceRect = {std::int32_t(sourceColumns.first), std::int32_t(sourceRows.first),
                  std::int32_t(sourceColumns.end), std::int32_t(sourceRows.end)};
    destinationRect = {std::int32_t(destinationColumns.first), std::int32_t(destinationRows.first),
                       std::int32_t(destinationColumns.end), std::int32_t(destinationRows.end)};
    return true;
}

std::uint64_t blitStep(std::uint32_t sourceSize, std::uint32_t destinationSize)
{
    if (destinationSize == 0)
        return 0;
    // The division rounds down, and without the added 1 a position could fall just short of a
    // source pixel. For 2 pixels over 6 the quotient is 21845, and position 3 gives 65535, still
    // pixel 0; with 21846 it gives 65538, pixel 1.
    return (std::uint64_t(sourceSize) << 16) / destinationSize + 1;
}

void fillBlitRect(const BlitSurface &surface, const BlitRect &rect, std::uint32_t color)
{
    const std::uint32_t width = widthOf(rect), height = heightOf(rect);
    const std::uint32_t bytes = surface.bytesPerPixel;
    // The pattern below holds four bytes, so larger pixels are refused; nothing is written and no
    // failure is reported.
    if (width == 0 || height == 0 || bytes == 0 || bytes > 4)
        return;
    std::uint8_t *firstRow = pixelAt(surface, rect.top, rect.left);
    const std::size_t rowBytes = std::size_t(width) * bytes;
    const std::size_t pitch = rowPitchOf(surface);
    if (bytes == 1) {
        for (std::uint32_t y = 0; y < height; ++y)
            std::memset(firstRow + std::size_t(y) * pitch, int(color & 0xFF), rowBytes);
        return;
    }
    std::uint8_t pattern[4];
    // The low bytes of the colour come first in memory, so shorter pixels take its low part:
    // 0x00112233 at three bytes writes 0x33, 0x22, 0x11.
    std::memcpy(pattern, &color, sizeof pattern);
    for (std::uint32_t x = 0; x < width; ++x)
        std::memcpy(firstRow + std::size_t(x) * bytes, pattern, bytes);
    // The finished first row serves as the source for the others. The pitch must be at least
    // rowBytes, or the copied ranges would overlap.
    for (std::uint32_t y = 1; y < height; ++y)
        std::memcpy(firstRow + y * pitch, firstRow, rowBytes);
}

// False means that nothing was copied, because the pixel sizes or dimensions differ. Keys and
// mirroring are not considered here; they need copyBlitPixels.
bool copyBlitRows(const BlitSurface &source, const BlitRect &sourceRect,
                  const BlitSurface &destination, const BlitRect &destinationRect)
{
    const std::uint32_t width = widthOf(destinationRect), height = heightOf(destinationRect);
    if (source.bytesPerPixel != destination.bytesPerPixel || widthOf(sourceRect) != width ||
        heightOf(sourceRect) != height)
        return false;
    const std::size_t rowBytes = std::size_t(width) * destination.bytesPerPixel;
    const bool downwards = sourceRect.top > destinationRect.top;
    for (std::uint32_t n = 0; n < height; ++n) {
        // With source top 0 and destination top 1 the rows go 2, 1, 0, so row 1 is read before row
        // 0 lands on it. Overlap within a single row is left to memmove.
        const std::uint32_t i = downwards ? n : height - 1 - n;
        std::memmove(pixelAt(destination, destinationRect.top + std::int32_t(i), destinationRect.left),
                     pixelAt(source, sourceRect.top + std::int32_t(i), sourceRect.left), rowBytes);
    }
    return true;
}

bool copyBlitPixels(const BlitSurface &source, const BlitRect &sourceRect,
                    const BlitSurface &destination, const BlitRect &destinationRect,
                    const BlitEffects &effects)
{
    if (source.bytesPerPixel != destination.bytesPerPixel)
        return false;
    // An empty rectangle counts as a completed copy, and must not reach stepPixels, which
    // subtracts 1 from the source sizes.
    if (widthOf(sourceRect) == 0 || heightOf(sourceRect) == 0 || widthOf(destinationRect) == 0 ||
        heightOf(destinationRect) == 0)
        return true;
    // Turns the pixel size into a template argument, so the inner loop does not test it for each
    // pixel.
    switch (destination.bytesPerPixel) {
    case 1:
        stepPixels<1>(source, sourceRect, destination, destinationRect, effects, 0xFFFFFFFF);
        return true;
    case 2:
        stepPixels<2>(source, sourceRect, destination, destinationRect, effects, 0xFFFFFFFF);
        return true;
    case 3:
        stepPixels<3>(source, sourceRect, destination, destinationRect, effects, 0x00FFFFFF);
        return true;
    case 4:
        // The top byte takes no part in key comparisons: 0xFF00FF00 matches a key of 0x0000FF00.
        stepPixels<4>(source, sourceRect, destination, destinationRect, effects, 0x00FFFFFF);
        return true;
    default:
        return false;
    }
}

bool dibRowBytes(std::uint32_t width, std::uint32_t bitCount, std::size_t &bytes)
{
    // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, so 4 words or 16
    // bytes. The product is taken in 64 bits to keep large widths from overflowing.
    const std::uint64_t words = (std::uint64_t(width) * bitCount + 31) / 32;
    const std::uint64_t total = words * 4;
    // Can only happen where size_t has 32 bits, for instance 0x40000000 pixels of 32 bits. The
    // output is then left untouched.
    if (total > std::numeric_limits<std::size_t>::max())
        return false;
    bytes = std::size_t(total);
    return true;
}

// The source rows lie back to back, with rowBytes as both their distance and the amount copied;
// dibPitch must be at least as large.
void copyRowsIntoDib(const std::uint8_t *pixels, std::size_t rowBytes, std::uint32_t rows,
                     std::uint8_t *dib, std::size_t dibPitch)
{
    for (std::uint32_t y = 0; y < rows; ++y)
        std::memcpy(dib + std::size_t(y) * dibPitch, pixels + std::size_t(y) * rowBytes, rowBytes);
}

// The DIB and its snapshot share one pitch, while the destination has its own. Destination pixels
// whose DIB value did not change are not touched, even if they differ from the DIB. The result
// counts pixels, so 0 means that nothing was drawn.
std::size_t copyChangedDibPixels(const std::uint8_t *dib, const std::uint8_t *snapshot,
                                 std::size_t dibPitch, std::uint8_t *pixels,
                                 std::size_t pixelPitch, std::uint32_t width,
                                 std::uint32_t rows, std::uint32_t bytesPerPixel)
{
    // Covers only the pixels, so differences in the padding at a row's end are ignored.
    const std::size_t rowBytes = std::size_t(width) * bytesPerPixel;
    std::size_t written = 0;
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint8_t *drawnRow = dib + std::size_t(y) * dibPitch;
        const std::uint8_t *keptRow = snapshot + std::size_t(y) * dibPitch;
        // Most rows are untouched: one comparison passes over them.
        if (std::memcmp(drawnRow, keptRow, rowBytes) == 0)
            continue;
        std::uint8_t *row = pixels + std::size_t(y) * pixelPitch;
        switch (bytesPerPixel) {
        case 1:
            written += copyChangedPixelsOfRow<std::uint8_t>(drawnRow, keptRow, row, width);
            break;
        case 2:
            written += copyChangedPixelsOfRow<std::uint16_t>(drawnRow, keptRow, row, width);
            break;
        case 4:
            written += copyChangedPixelsOfRow<std::uint32_t>(drawnRow, keptRow, row, width);
            break;
        default:
            written += copyChangedBytesOfRow(drawnRow, keptRow, row, width, bytesPerPixel);
            break;
        }
    }
    return written;
}
