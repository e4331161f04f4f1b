/*
 * Turns surface pixels into 32-bit staging words with blue in the lowest byte and alpha in the
 * highest. selectPixelConversion settles the kind, channel layout and instruction set once; a
 * palette is filled in afterwards through setPalette. For an update, changedRowBand reduces the
 * changed pages to a band of rows, and convertChangedPages walks the same pages and hands pieces
 * of rows to convertPixels, which picks the loop. Block-compressed surfaces take a separate path
 * that sizes and copies them without decoding.
 */
#include "core/pixel_convert.h"
#include "core/pixel_convert_rows.h"

#include <algorithm>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "staging pixels are written as little-endian 32-bit words");

namespace {

constexpr std::uint32_t opaque = 0xFF000000u;

// memcpy reads the pixel at any alignment and keeps clear of the aliasing rules.
inline std::uint16_t load16(const std::uint8_t *p)
{
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline std::uint32_t load32(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store32(std::uint8_t *p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }

// The portable row loops: the reference that the vector loops of pixel_convert_sse2.cpp and
// pixel_convert_avx2.cpp match pixel for pixel, their tails, and what a processor without
// SSE2 runs.
void rowPalette8(const std::uint32_t *__restrict table, const std::uint8_t *__restrict src,
                 std::uint8_t *__restrict dst, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        store32(dst + 4 * i, table[src[i]]);
}

// A channel held at the top of 16 bits, multiplied by a constant and cut to the high half,
// comes out with its top bits repeated below it: v5 x 8.25 = v5 << 3 | v5 >> 2,
// v6 x 4.0625 = v6 << 2 | v6 >> 4. The vector loops do the same in 16-bit lanes.
inline std::uint16_t multiplyHigh(std::uint16_t a, std::uint16_t b)
{
    return static_cast<std::uint16_t>((std::uint32_t(a) * std::uint32_t(b)) >> 16);
}

inline std::uint16_t blueGreen(std::uint16_t blue, std::uint16_t green)
{
    return static_cast<std::uint16_t>(blue | static_cast<std::uint16_t>(green << 8));
}

inline std::uint32_t joinHalves(std::uint16_t blueGreen, std::uint16_t redAlpha)
{
    return std::uint32_t(blueGreen) | (std::uint32_t(redAlpha) << 16);
}

// Each field is shifted or masked so that its multiplier gives the factor wanted: blue sits at v x
// 2048, and 2048 x 264 / 65536 = 8.25; green sits at v x 32, and 32 x 8320 / 65536 = 4.0625. Blue
// 16 therefore becomes 132, which is 128 | 4.
inline std::uint32_t widen565(std::uint16_t s)
{
    const std::uint16_t b = multiplyHigh(static_cast<std::uint16_t>(s << 11), 264);
    const std::uint16_t g = multiplyHigh(static_cast<std::uint16_t>(s & 0x07E0u), 8320);
    const std::uint16_t r = multiplyHigh(static_cast<std::uint16_t>(s & 0xF800u), 264);
    return joinHalves(blueGreen(b, g), static_cast<std::uint16_t>(r | 0xFF00u));
}

// Green and red sit lower here than in 565, so their multipliers differ, but the factor is still
// 8.25: 32 x 16896 / 65536 for green and 1024 x 528 / 65536 for red. The caller passes alpha
// already in the high byte, 0xFF00 or 0.
inline std::uint32_t widen555(std::uint16_t s, std::uint16_t alpha)
{
    const std::uint16_t b = multiplyHigh(static_cast<std::uint16_t>(s << 11), 264);
    const std::uint16_t g = multiplyHigh(static_cast<std::uint16_t>(s & 0x03E0u), 16896);
    const std::uint16_t r = multiplyHigh(static_cast<std::uint16_t>(s & 0x7C00u), 528);
    return joinHalves(blueGreen(b, g), static_cast<std::uint16_t>(r | alpha));
}

// A staging pixel whose top 5, 6 and 5 bits already are the game's pixel (it reduces to
// the same 565 value) carries the GPU's full-precision colour from the last read-back, which
// widening would lose; it only becomes opaque.
void rowR5G6B5(const std::uint8_t *__restrict src, std::uint8_t *__restrict dst,
               std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t widened = widen565(load16(src + 2 * i));
        const std::uint32_t staged = load32(dst + 4 * i) | opaque;
        // The mask looks at the top 5, 6 and 5 bits of red, green and blue. A staged blue of 0x85
        // against a widened 0x84 differs only below them and stays 0x85; 0x8C differs inside them
        // and is replaced. This makes dst an input too, so it must hold the earlier staging pixels
        // when the loop starts.
        store32(dst + 4 * i, ((staged ^ widened) & 0x00F8FCF8u) == 0 ? staged : widened);
    }
}

void rowX1R5G5B5(const std::uint8_t *__restrict src, std::uint8_t *__restrict dst,
                 std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        store32(dst + 4 * i, widen555(load16(src + 2 * i), 0xFF00));
}

void rowA1R5G5B5(const std::uint8_t *__restrict src, std::uint8_t *__restrict dst,
                 std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t s = load16(src + 2 * i);
        // Bit 15 spread over the whole alpha byte.
        const auto alpha = static_cast<std::uint16_t>((static_cast<std::int16_t>(s) >> 15) & 0xFF00);
        store32(dst + 4 * i, widen555(s, alpha));
    }
}

void rowA4R4G4B4(const std::uint8_t *__restrict src, std::uint8_t *__restrict dst,
                 std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t s = load16(src + 2 * i);
        // One nibble to each byte, then n x 17 for all of them at once.
        const auto low = static_cast<std::uint16_t>(((s & 0x0Fu) | ((s & 0xF0u) << 4)) * 17u);
        const auto high = static_cast<std::uint16_t>((((s >> 8) & 0x0Fu) | ((s >> 4) & 0x0F00u)) * 17u);
        // For 0xA5C3, low is 0x0C03 x 17 = 0xCC33 and high is 0x0A05 x 17 = 0xAA55, joined as
        // 0xAA55CC33. No carry crosses between bytes, since 15 x 17 is 255.
        store32(dst + 4 * i, joinHalves(low, high));
    }
}

void rowOpaque32(const std::uint8_t *__restrict src, std::uint8_t *__restrict dst,
                 std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        store32(dst + 4 * i, load32(src + 4 * i) | opaque);
}

// Does not ask whether the processor can run the set; the conversion must carry one that
// rowInstructionsAvailable accepted, as bestRowInstructions ensures. In a build without the x86
// rows, their names fall through to the portable table.
const pixel_rows::RowFunctions &rowFunctions(RowInstructions instructions)
{
    switch (instructions) {
#ifdef VENEER_X86_ROWS
    case RowInstructions::sse2:
        return pixel_rows::sse2Rows;
    case RowInstructions::avx2:
        return pixel_rows::avx2Rows;
#endif
    default:
        return pixel_rows::portableRows;
    }
}

RowInstructions bestRowInstructions()
{
    // The widest set is tried first, and the answer is kept in a static, so the processor is
    // queried only on the first call.
    static const RowInstructions best = [] {
        for (RowInstructions candidate : {RowInstructions::avx2, RowInstructions::sse2})
            if (rowInstructionsAvailable(candidate))
                return candidate;
        return RowInstructions::portable;
    }();
    return best;
}

// 24-bit and wider pixels: only the first three bytes are read, so the last pixel never
// reaches past the surface.
void convertOpaqueRgb(const std::uint8_t *__restrict src, std::uint8_t *__restrict dst,
                      std::size_t count, std::uint32_t bytesPerPixel)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *p = src + i * bytesPerPixel;
        store32(dst + 4 * i, opaque | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0]);
    }
}

// A channel of any width to 8 bits: narrower ones repeat their top bits (5 bits b4..b0
// become b4..b0 b4 b3 b2), wider ones keep their top 8.
inline std::uint32_t widenChannel(std::uint32_t value, std::uint32_t bits)
{
    // At exactly 8 bits the shift is 0 and the value passes unchanged.
    if (bits >= 8)
        return value >> (bits - 8);
    std::uint32_t x = value << (8 - bits);
    // The filled part doubles with each pass: 3 bits 101 start as 10100000, become 10110100 after
    // a shift by 3 and 10110110 after a shift by 6. The width must not be 0, because doubling 0
    // would never end the loop; convertMasked skips such channels.
    for (std::uint32_t filled = bits; filled < 8; filled *= 2)
        x |= x >> filled;
    return x & 0xFF;
}

MaskedChannel channelOf(std::uint32_t mask)
{
    // The bit-scan builtins below are undefined for 0, so an absent channel leaves here with a
    // width of 0, the sign that convertMasked tests.
    if (mask == 0)
        return {0, 0, 0};
    const auto low = static_cast<std::uint8_t>(__builtin_ctz(mask));
    const auto high = static_cast<std::uint8_t>(31 - __builtin_clz(mask));
    // The width runs from the lowest to the highest set bit: 0x07E0 has low 5 and high 10, so 6
    // bits.
    return {mask, low, static_cast<std::uint8_t>(high - low + 1)};
}

// Handles only 1-byte and 2-byte pixels, the sizes for which selectPixelConversion chooses this
// kind. Channels come in the order blue, green, red, alpha, so channel c lands at bit 8 x c.
void convertMasked(const PixelConversion &conversion, const std::uint8_t *src,
                   std::uint8_t *dst, std::size_t count)
{
    const MaskedChannel *channels = conversion.channels.data();
    const bool hasAlpha = channels[3].bits != 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t s = conversion.bytesPerPixel == 1 ? src[i] : load16(src + 2 * i);
        // Without an alpha mask the alpha byte starts full and the loop stops before channel 3;
        // with one it starts empty and the loop fills it.
        std::uint32_t out = hasAlpha ? 0 : opaque;
        for (int c = 0; c < (hasAlpha ? 4 : 3); ++c) {
            const MaskedChannel &channel = channels[c];
            if (channel.bits != 0)
                out |= widenChannel((s & channel.mask) >> channel.shift, channel.bits) << (8 * c);
        }
        store32(dst + 4 * i, out);
    }
}

// Answers true when the product fits. The callers chain it with &&, so an overflowed product never
// feeds the next multiplication.
bool multiplyChecked(std::size_t a, std::size_t b, std::size_t &product)
{
    return !__builtin_mul_overflow(a, b, &product);
}

} // namespace

const pixel_rows::RowFunctions pixel_rows::portableRows{rowPalette8, rowR5G6B5, rowX1R5G5B5,
                                                        rowA1R5G5B5, rowA4R4G4B4, rowOpaque32};

bool rowInstructionsAvailable(RowInstructions instructions)
{
    switch (instructions) {
    case RowInstructions::portable:
        return true;
#ifdef VENEER_X86_ROWS
    case RowInstructions::sse2:
        // Makes the processor data ready even when this runs during static initialisation.
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2");
    case RowInstructions::avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#endif
    // A set that was not built in counts as unavailable, whatever the processor offers.
    default:
        return false;
    }
}

PixelConversion selectPixelConversion(const SurfacePixelFormat &format)
{
    PixelConversion conversion{};
    conversion.instructions = bestRowInstructions();
    // Whole bytes only: a bit count below 8 gives 0, which selects the kind none.
    conversion.bytesPerPixel = format.rgbBitCount / 8;
    // Every entry starts as opaque black, so palette pixels have a defined colour before a palette
    // arrives.
    setPalette(conversion, nullptr);
    const std::uint32_t bpp = conversion.bytesPerPixel;
    // Format and pixel size must both agree. A format number that contradicts the bit count falls
    // through to the choices by size below.
    auto is = [&](std::uint32_t d3dFormat, std::uint32_t size) {
        return format.d3dFormat == d3dFormat && bpp == size;
    };
    // The order matters: the named formats come before the tests by size. What is left converts
    // through its masks at 1 or 2 bytes; at 3 bytes or more the masks are ignored and the pixel is
    // taken as blue, green, red from its first byte. Of the 4-byte pixels, only A8R8G8B8 keeps its
    // alpha.
    if (bpp == 0)
        conversion.kind = PixelConversionKind::none;
    else if (is(d3dFormatP8, 1))
        conversion.kind = PixelConversionKind::palette8;
    else if (is(d3dFormatR5G6B5, 2))
        conversion.kind = PixelConversionKind::r5g6b5;
    else if (is(d3dFormatX1R5G5B5, 2))
        conversion.kind = PixelConversionKind::x1r5g5b5;
    else if (is(d3dFormatA1R5G5B5, 2))
        conversion.kind = PixelConversionKind::a1r5g5b5;
    else if (is(d3dFormatA4R4G4B4, 2))
        conversion.kind = PixelConversionKind::a4r4g4b4;
    else if (is(d3dFormatA8R8G8B8, 4))
        conversion.kind = PixelConversionKind::copy32;
    else if (bpp <= 2)
        conversion.kind = PixelConversionKind::masked;
    else
        conversion.kind = PixelConversionKind::opaqueRgb;
    // Blue, green, red, alpha: convertMasked derives each output position from this order.
    conversion.channels = {channelOf(format.blueMask), channelOf(format.greenMask),
                           channelOf(format.redMask), channelOf(format.alphaMask)};
    return conversion;
}

// Entries are 4 bytes, red first, and the fourth is ignored: bytes 0x10, 0x20, 0x30 give
// 0xFF102030. A null pointer gives 256 opaque blacks.
void setPalette(PixelConversion &conversion, const std::uint8_t *entries)
{
    for (std::size_t i = 0; i < 256; ++i) {
        if (!entries) {
            conversion.palette[i] = opaque;
            continue;
        }
        const std::uint8_t *entry = entries + 4 * i;
        conversion.palette[i] = opaque | (std::uint32_t(entry[0]) << 16) |
                                (std::uint32_t(entry[1]) << 8) | entry[2];
    }
}

void convertPixels(const PixelConversion &conversion, const std::uint8_t *source,
                   std::uint8_t *destination, std::size_t count)
{
    if (count == 0)
        return;
    switch (conversion.kind) {
    case PixelConversionKind::none:
        return;
    case PixelConversionKind::palette8:
        return rowFunctions(conversion.instructions)
            .palette8(conversion.palette.data(), source, destination, count);
    case PixelConversionKind::r5g6b5:
        return rowFunctions(conversion.instructions).r5g6b5(source, destination, count);
    case PixelConversionKind::x1r5g5b5:
        return rowFunctions(conversion.instructions).x1r5g5b5(source, destination, count);
    case PixelConversionKind::a1r5g5b5:
        return rowFunctions(conversion.instructions).a1r5g5b5(source, destination, count);
    case PixelConversionKind::a4r4g4b4:
        return rowFunctions(conversion.instructions).a4r4g4b4(source, destination, count);
    case PixelConversionKind::copy32:
        // The formats match bit for bit, so alpha is carried over rather than forced to opaque.
        std::memcpy(destination, source, 4 * count);
        return;
    case PixelConversionKind::opaqueRgb:
        // Only 4-byte pixels may use the word loop; loading a word from a 3-byte pixel would read
        // one byte past the last one.
        if (conversion.bytesPerPixel == 4)
            return rowFunctions(conversion.instructions).opaque32(source, destination, count);
        return convertOpaqueRgb(source, destination, count, conversion.bytesPerPixel);
    case PixelConversionKind::masked:
        return convertMasked(conversion, source, destination, count);
    }
}

// False means that the size does not fit in size_t: on a 32-bit target, 65536 x 65536 already
// overflows at the first multiplication.
bool pixelBytes(const SurfaceGeometry &geometry, std::size_t &bytes)
{
    std::size_t pixels = 0;
    return multiplyChecked(geometry.width, geometry.height, pixels) &&
           multiplyChecked(pixels, geometry.bytesPerPixel, bytes);
}

// Gives a half-open range of rows. For 640 x 480 at 2 bytes per pixel and one 4096-byte page
// starting 4096 bytes in, the pixels are 2048 to 4096, the row quotients 3 and 6, and the band
// rows 3 up to but not including 7.
RowBand changedRowBand(const SurfaceGeometry &geometry, const void *pixelMemory,
                       const void *const *pages, std::size_t pageCount, std::uint32_t pageSize)
{
    const std::uint64_t width = geometry.width;
    const std::uint64_t height = geometry.height;
    const std::uint64_t bpp = geometry.bytesPerPixel;
    if (pageCount == 0 || width == 0 || height == 0 || bpp == 0 || pageSize == 0)
        return {0, 0};
    // The comparison lists pages in ascending order; the lowest and the highest are taken
    // anyway, so that no listed page can fall outside the band.
    std::uintptr_t lowest = reinterpret_cast<std::uintptr_t>(pages[0]);
    std::uintptr_t highest = lowest;
    for (std::size_t i = 1; i < pageCount; ++i) {
        const auto page = reinterpret_cast<std::uintptr_t>(pages[i]);
        lowest = std::min(lowest, page);
        highest = std::max(highest, page);
    }
    // 64-bit offsets: on the 32-bit target an address near the top plus a page would wrap.
    const std::uint64_t base = reinterpret_cast<std::uintptr_t>(pixelMemory);
    // The pixels need not start on a page boundary, so the first page can begin before them; such
    // an offset is held at 0 instead of wrapping.
    const std::uint64_t firstOffset = lowest > base ? lowest - base : 0;
    const std::uint64_t pageEnd = std::uint64_t(highest) + pageSize;
    const std::uint64_t endOffset = pageEnd > base ? pageEnd - base : 0;
    const std::uint64_t firstPixel = firstOffset / bpp;
    const std::uint64_t endPixel = endOffset / bpp;
    const std::uint64_t pixelCount = width * height;
    std::uint64_t firstRow = firstPixel / width;
    std::uint64_t endRow = endPixel / width;
    // A range that starts past the last pixel also ends past it, so this and the next test
    // together give the whole surface.
    if (firstPixel > pixelCount)
        firstRow = 0;
    if (endPixel > pixelCount)
        endRow = height;
    // The division rounds down, so the row holding the end is added. When the end falls exactly on
    // a row boundary, the band gets one row more than the pages touch, but never goes past height.
    if (endRow < height)
        ++endRow;
    return {static_cast<std::uint32_t>(firstRow), static_cast<std::uint32_t>(endRow)};
}

// bandBits points at the first row of the band, not of the surface, and pitch is the distance
// between staging rows. Pixels outside the band are skipped even when their page is listed.
// Returns the number of pixels converted, 0 when the arguments are refused.
std::size_t convertChangedPages(const PixelConversion &conversion,
                                const SurfaceGeometry &geometry, const void *pixelMemory,
                                const void *const *pages, std::size_t pageCount,
                                std::uint32_t pageSize, const RowBand &band, void *bandBits,
                                std::int32_t pitch)
{
    const std::uint64_t width = geometry.width;
    const std::uint64_t bpp = geometry.bytesPerPixel;
    // The staging row must hold width x 4 bytes, or the end of one row would be written over the
    // start of the next.
    if (conversion.kind == PixelConversionKind::none || width == 0 || bpp == 0 ||
        pageSize == 0 || band.empty() || band.endRow > geometry.height || pitch < 0 ||
        std::uint64_t(pitch) < width * 4)
        return 0;
    const std::uint64_t base = reinterpret_cast<std::uintptr_t>(pixelMemory);
    const std::uint64_t surfacePixels = width * geometry.height;
    const std::uint64_t bandFirstPixel = band.firstRow * width;
    const std::uint64_t bandEndPixel = std::min<std::uint64_t>(band.endRow * width, surfacePixels);
    const auto *source = static_cast<const std::uint8_t *>(pixelMemory);
    auto *staging = static_cast<std::uint8_t *>(bandBits);
    std::size_t converted = 0;

    for (std::size_t i = 0; i < pageCount;) {
        // One run of consecutive pages converts as one range, so that a fully changed frame
        // costs a handful of long rows rather than a split at every page.
        const std::uint64_t runStart = reinterpret_cast<std::uintptr_t>(pages[i]);
        std::uint64_t runEnd = runStart + pageSize;
        // Only a page that starts exactly where the run ends joins it: with 4096-byte pages,
        // 0x1000, 0x2000 and 0x4000 make two runs. Pages out of order still convert, in shorter
        // runs. The leading ++i moves past the first page, so the outer loop always advances.
        for (++i; i < pageCount && reinterpret_cast<std::uintptr_t>(pages[i]) == runEnd; ++i)
            runEnd += pageSize;
        // A run that ends before the pixels has nothing to convert, and runEnd - base would wrap
        // below.
        if (runEnd <= base)
            continue;
        const std::uint64_t startByte = runStart > base ? runStart - base : 0;
        const std::uint64_t endByte = runEnd - base;
        // Every pixel with a byte in the run, also one that straddles its edge.
        std::uint64_t pixel = std::max(startByte / bpp, bandFirstPixel);
        // The end rounds up where the start rounds down: at 3 bytes per pixel, bytes 4096 to 8192
        // cover pixels 1365 to 2731, both edge pixels included. The band then limits both ends.
        const std::uint64_t endPixel = std::min((endByte + bpp - 1) / bpp, bandEndPixel);
        // Works one row at a time, because source rows follow each other without gaps while
        // staging rows are pitch bytes apart. Only the first and last pieces of a run can be
        // shorter than a row.
        while (pixel < endPixel) {
            const std::uint64_t row = pixel / width;
            const std::uint64_t column = pixel % width;
            const std::uint64_t rowEnd = std::min((row + 1) * width, endPixel);
            const std::size_t count = static_cast<std::size_t>(rowEnd - pixel);
            convertPixels(conversion, source + pixel * bpp,
                          staging + (row - band.firstRow) * std::uint64_t(pitch) + column * 4,
                          count);
            converted += count;
            pixel = rowEnd;
        }
    }
    return converted;
}

bool compressedSurfaceBytes(std::uint32_t fourCC, std::uint32_t width, std::uint32_t height,
                            std::size_t &bytes)
{
    // The range comparisons bound the code's top byte, the digit, and the mask comparison demands
    // that the three letters below it match. Without the second test, unrelated codes between the
    // two limits would pass.
    if (fourCC < fourCCDxt1 || fourCC > fourCCDxt5 || (fourCC & 0x00FFFFFF) != (fourCCDxt1 & 0x00FFFFFF))
        return false;
    const std::size_t blockBytes = fourCC == fourCCDxt1 ? 8 : 16;
    // Rounds up to whole 4 x 4 blocks without adding 3 first, which could wrap near the top of the
    // range. A 10 x 10 DXT1 surface has 3 x 3 blocks of 8 bytes, 72 in all.
    const std::size_t blocksAcross = width / 4 + (width % 4 != 0);
    const std::size_t blocksDown = height / 4 + (height % 4 != 0);
    std::size_t blocks = 0;
    return multiplyChecked(blocksAcross, blocksDown, blocks) &&
           multiplyChecked(blocks, blockBytes, bytes);
}

// Here pitch is the distance between rows of blocks, each covering four rows of pixels. The source
// is packed without gaps.
bool copyCompressedSurface(std::uint32_t fourCC, std::uint32_t width, std::uint32_t height,
                           const std::uint8_t *source, std::uint8_t *destination,
                           std::int32_t pitch)
{
    std::size_t total = 0;
    if (!compressedSurfaceBytes(fourCC, width, height, total) || pitch < 0)
        return false;
    const std::size_t blockRows = height / 4 + (height % 4 != 0);
    // total is a whole multiple of blockRows, so the division is exact; the test avoids dividing
    // by 0 at height 0.
    const std::size_t rowBytes = blockRows ? total / blockRows : 0;
    // An empty surface succeeds with nothing copied, whatever the pitch.
    if (rowBytes == 0)
        return true;
    if (std::size_t(pitch) < rowBytes)
        return false;
    if (std::size_t(pitch) == rowBytes) {
        std::memcpy(destination, source, total);
        return true;
    }
    // Copies only the block bytes, leaving the padding after each destination row untouched.
    for (std::size_t row = 0; row < blockRows; ++row)
        std::memcpy(destination + row * std::size_t(pitch), source + row * rowBytes, rowBytes);
    return true;
}
