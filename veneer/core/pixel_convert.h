#pragma once
// Unlock's side of the page comparison: which rows of the staging copy the changed pages touch,
// and the conversion of the game's pixels into that copy (A8R8G8B8, bytes blue, green, red,
// alpha). This runs on every Unlock of every surface, so the row loops come in SSE2 and AVX2
// builds written with intrinsics (their speed does not hang on the optimisation level),
// beside the portable loops they must match, and the palette becomes a table once per Unlock.
//
// The Windows side (Unlock, with apiLock held):
//     PixelConversion conversion = selectPixelConversion({d3dFormat, dwRGBBitCount, masks});
//     setPalette(conversion, palette ? bytes of its 256 PALETTEENTRY : nullptr);
//     SurfaceGeometry geometry{dwWidth, dwHeight, dwRGBBitCount / 8};
//     pixelBytes(geometry, compared);                // the length to compare
//     count = findChangedPages(pixelMemory, convertedCopy, compared, pageSize, stale,
//                              changedPageAddresses, capacity);
//     RowBand band = changedRowBand(geometry, pixelMemory, changedPageAddresses, count, pageSize);
//     LockRect over (0, band.firstRow) - (dwWidth, band.endRow), then
//     convertChangedPages(conversion, geometry, pixelMemory, changedPageAddresses, count,
//                         pageSize, band, locked.pBits, locked.Pitch);
// Compressed surfaces skip the comparison: copyCompressedSurface into the whole locked level.
#include <array>
#include <cstddef>
#include <cstdint>

// The D3DFORMAT values a surface's pixel format maps to.
constexpr std::uint32_t d3dFormatRgb32NoAlpha = 20;  // D3DFMT_R8G8B8's value, used for 32-bit RGB
constexpr std::uint32_t d3dFormatA8R8G8B8 = 21;
constexpr std::uint32_t d3dFormatR5G6B5 = 23;
constexpr std::uint32_t d3dFormatX1R5G5B5 = 24;
constexpr std::uint32_t d3dFormatA1R5G5B5 = 25;
constexpr std::uint32_t d3dFormatA4R4G4B4 = 26;
constexpr std::uint32_t d3dFormatP8 = 41;

constexpr std::uint32_t fourCCDxt1 = 0x31545844;  // "DXT1"; DXT2 to DXT5 follow in the top byte
constexpr std::uint32_t fourCCDxt5 = 0x35545844;

struct SurfacePixelFormat {
    std::uint32_t d3dFormat;
    std::uint32_t rgbBitCount;
    std::uint32_t redMask;
    std::uint32_t greenMask;
    std::uint32_t blueMask;
    std::uint32_t alphaMask;
};

enum class PixelConversionKind : std::uint8_t {
    none,         // no whole byte per pixel: nothing can be converted
    palette8,     // through the surface's palette, opaque
    r5g6b5,       // keeps the staging colour where it already reduces to the same pixel
    x1r5g5b5,
    a1r5g5b5,
    a4r4g4b4,
    copy32,       // A8R8G8B8 as it is
    opaqueRgb,    // blue, green, red in the first three bytes of the pixel; opaque
    masked,       // 8- or 16-bit pixels of another layout, by their own masks
};

struct MaskedChannel {
    std::uint32_t mask;
    std::uint8_t shift;  // of the mask's lowest bit
    std::uint8_t bits;   // from the lowest to the highest bit of the mask
};

// The instruction sets the palette, 16- and 32-bit row loops are built for. The best one the
// processor offers is taken; the others stay reachable so that each can be tested.
enum class RowInstructions : std::uint8_t { portable, sse2, avx2 };
bool rowInstructionsAvailable(RowInstructions instructions);

struct PixelConversion {
    PixelConversionKind kind;
    RowInstructions instructions;
    std::uint32_t bytesPerPixel;
    // palette8: the A8R8G8B8 value of every index.
    std::array<std::uint32_t, 256> palette;
    // masked: blue, green, red, alpha.
    std::array<MaskedChannel, 4> channels;
};

// The conversion for a surface's format. The formats of the conversion table are taken by
// d3dFormat when the bit count fits them; any other 8- or 16-bit layout goes by its masks,
// any other wider one keeps its first three bytes as blue, green and red.
PixelConversion selectPixelConversion(const SurfacePixelFormat &format);

// entries: the palette's 256 PALETTEENTRY values (red, green, blue, flags), or nullptr for a
// surface without a palette, whose pixels then show black.
void setPalette(PixelConversion &conversion, const std::uint8_t *entries);

// Converts count pixels from source into destination (4 bytes per pixel). Only r5g6b5
// reads destination as well.
void convertPixels(const PixelConversion &conversion, const std::uint8_t *source,
                   std::uint8_t *destination, std::size_t count);

struct SurfaceGeometry {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bytesPerPixel;  // dwRGBBitCount / 8
};

// width x height x bytesPerPixel: the pixel bytes the game owns, the length of the comparison
// and of every whole-surface copy. False when it does not fit in size_t.
bool pixelBytes(const SurfaceGeometry &geometry, std::size_t &bytes);

// Staging rows [firstRow, endRow).
struct RowBand {
    std::uint32_t firstRow;
    std::uint32_t endRow;
    bool empty() const { return endRow <= firstRow; }
};

// The rows from the first to the last changed page, one row more at the end (unless that
// is the last row). No page gives an empty band.
RowBand changedRowBand(const SurfaceGeometry &geometry, const void *pixelMemory,
                       const void *const *pages, std::size_t pageCount, std::uint32_t pageSize);

// Converts every pixel with a byte in one of the changed pages into the staging band whose
// first row lies at bandBits, pitch bytes apart. Pixels outside the surface or the band are
// not touched. Returns the number of pixels converted (0 as well when the pitch is too small
// for a row).
std::size_t convertChangedPages(const PixelConversion &conversion,
                                const SurfaceGeometry &geometry, const void *pixelMemory,
                                const void *const *pages, std::size_t pageCount,
                                std::uint32_t pageSize, const RowBand &band, void *bandBits,
                                std::int32_t pitch);

// The bytes of a DXT1 to DXT5 surface, by whole 4x4 blocks (8 bytes each for DXT1, 16 for
// the others). False for other FourCCs and when the size does not fit in size_t.
bool compressedSurfaceBytes(std::uint32_t fourCC, std::uint32_t width, std::uint32_t height,
                            std::size_t &bytes);

// Copies a whole compressed surface into its locked level, one row of blocks per pitch.
// False (nothing copied) for other FourCCs or a pitch shorter than a row of blocks.
bool copyCompressedSurface(std::uint32_t fourCC, std::uint32_t width, std::uint32_t height,
                           const std::uint8_t *source, std::uint8_t *destination,
                           std::int32_t pitch);
