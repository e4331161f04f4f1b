#pragma once
// The software blitter's pixel loops, on surfaces whose rows lie packed (width x bytes per
// pixel apart) or a given pitch apart: rectangles clamped to a surface or clipped to two,
// colour fills, copies of equal size by whole rows, and copies with 16.16 stepping, mirroring
// and colour keys pixel by pixel. Also the copies between a surface and the DIB section of its device context,
// whose rows are padded.
//
// The Windows side (Blt, with apiLock held):
//     clipBlitRects(sourceRect, srcWidth, srcHeight, destinationRect, dstWidth, dstHeight, ...);
//     BlitSurface source{pixelMemory, dwWidth, dwHeight, dwRGBBitCount / 8}, destination{...};
//     copyBlitRows(source, sourceRect, destination, destinationRect);          // plain
//     copyBlitPixels(source, sourceRect, destination, destinationRect, effects); // per pixel
// The caller guarantees that height rows of width x bytesPerPixel bytes, each the pitch after
// the one before, lie at each surface's pixels.
#include <cstddef>
#include <cstdint>

// Right and bottom are exclusive.
struct BlitRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

struct BlitSurface {
    std::uint8_t *pixels;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bytesPerPixel;
    // Bytes from the start of one row to the next; 0 for packed rows.
    std::size_t pitch = 0;
};

inline std::size_t rowPitchOf(const BlitSurface &surface)
{
    return surface.pitch ? surface.pitch : std::size_t(surface.width) * surface.bytesPerPixel;
}

// Negative left and top become 0, a right or bottom beyond the surface becomes its width or
// height. False when the rectangle is then empty or still reaches outside the surface.
bool clampBlitRect(BlitRect &rect, std::uint32_t width, std::uint32_t height);

// The part of a copy that lies inside both surfaces, rectangles cut in place. Each axis on
// its own: the destination rectangle is cut to its surface and the source loses the same
// share of its length (so the visible part keeps its scale and is not squeezed into what
// remains); then a source reaching outside its surface cuts the destination the same way.
// A pixel of either rectangle is cut only when all of it maps outside, so the shares round
// down: a copy of equal size maps pixel for pixel, and neither rectangle can become empty
// while any of the other shows. A mirrored axis cuts the opposite side of the other
// rectangle, since the source's last column (or row) lands on the destination's first.
// False when either rectangle is empty or inverted, or when no part of the copy lies inside
// both surfaces; the rectangles are then left as they came.
bool clipBlitRects(BlitRect &sourceRect, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                   BlitRect &destinationRect, std::uint32_t destinationWidth,
                   std::uint32_t destinationHeight, bool mirrorLeftRight, bool mirrorUpDown);

// The 16.16 step through the source for one destination pixel: source x 65536 / destination
// + 1. Stepping always stays on the source's last pixel at most (copyBlitPixels clamps), so
// the extra 1/65536 never reaches past it.
std::uint64_t blitStep(std::uint32_t sourceSize, std::uint32_t destinationSize);

// Fills the rectangle with the low bytesPerPixel bytes of color (1, 2, 3 or 4 bytes per
// pixel, little-endian). The rectangle must lie inside the surface.
void fillBlitRect(const BlitSurface &surface, const BlitRect &rect, std::uint32_t color);

// Equal-sized rectangles of surfaces with the same bytes per pixel: every destination row
// receives its source row with one memory move, in an order that reads each row before an
// overlapping copy within one surface overwrites it. False (nothing copied) when the sizes
// or the pixel sizes differ.
bool copyBlitRows(const BlitSurface &source, const BlitRect &sourceRect,
                  const BlitSurface &destination, const BlitRect &destinationRect);

// An inclusive range of pixel values, compared as unsigned numbers.
struct BlitKey {
    bool active;
    std::uint32_t low;
    std::uint32_t high;
};

struct BlitEffects {
    bool mirrorLeftRight;
    bool mirrorUpDown;
    // Source pixels inside either range are not written.
    BlitKey sourceKey;
    BlitKey overrideKey;
    // Only destination pixels inside this range are written over.
    BlitKey destinationKey;
};

// The per-pixel copy: destination pixel (i, j) takes source pixel ((i x stepY) >> 16,
// (j x stepX) >> 16), held on the source's last row and column, mirrored when asked, unless
// a key refuses it. Rows run top to bottom when the source lies below the destination, else
// bottom to top; columns likewise left to right or right to left, so that an equal-sized
// overlapping copy within one surface reads each pixel before it is overwritten. For 3- and
// 4-byte pixels only the low 24 bits of pixels and keys are compared (the colour; a 4-byte
// pixel's top byte is not part of it). Both surfaces must have 1, 2, 3 or 4 bytes per pixel,
// the same for both; else nothing is copied and the result is false.
bool copyBlitPixels(const BlitSurface &source, const BlitRect &sourceRect,
                    const BlitSurface &destination, const BlitRect &destinationRect,
                    const BlitEffects &effects);

// The bytes from one row of a DIB section to the next: bitCount bits per pixel, padded to
// whole 32-bit words. False when it does not fit in size_t.
bool dibRowBytes(std::uint32_t width, std::uint32_t bitCount, std::size_t &bytes);

// Copies rows of rowBytes packed bytes into the padded rows of a DIB section.
void copyRowsIntoDib(const std::uint8_t *pixels, std::size_t rowBytes, std::uint32_t rows,
                     std::uint8_t *dib, std::size_t dibPitch);

// Writes into the surface exactly the pixels that differ between the DIB and the snapshot
// taken of it when it was filled, that is what GDI drew since; every other pixel of the
// surface is left untouched (not even written with its own value, so that the page comparison
// finds only the pages GDI reached). width pixels of bytesPerPixel bytes per row. Returns
// the number of pixels written.
std::size_t copyChangedDibPixels(const std::uint8_t *dib, const std::uint8_t *snapshot,
                                 std::size_t dibPitch, std::uint8_t *pixels,
                                 std::size_t pixelPitch, std::uint32_t width,
                                 std::uint32_t rows, std::uint32_t bytesPerPixel);
