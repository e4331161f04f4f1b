/*
 * Exercises the conversion of game surfaces of 4 to 64 bits a pixel, and of block-compressed ones,
 * into the staging layout. The pixel tests pick a conversion from a format, set a palette or force
 * an instruction set where that matters, convert, and compare with literal pixels, with formulas
 * written out separately, or with the portable row loop. The page tests follow the path of an
 * update: changed page addresses give a band of rows, the staging buffer is sized for that band,
 * and the pages are then converted into it. Staging is filled with known bytes beforehand, since
 * R5G6B5 results depend on its old contents and stray writes must show. The tests share constants
 * and helpers but no mutable state, so their order does not matter.
 */
#include "core/pixel_convert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#ifdef _WIN32
#include <malloc.h>
#endif
#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Staging pixels by name: bytes blue, green, red, alpha.
struct Bgra {
    std::uint8_t b, g, r, a;
    friend bool operator==(const Bgra &x, const Bgra &y)
    {
        return x.b == y.b && x.g == y.g && x.r == y.r && x.a == y.a;
    }
};

// Formats a pixel for failure messages, in hexadecimal so that channels can be compared with the
// masks and literals in the tables.
std::string show(const Bgra &c)
{
    std::ostringstream out;
    // The casts to int matter because a stream would print a uint8_t as a character. setw applies
    // to one output only, so it is repeated before every channel, while hex and the fill character
    // stay in force.
    out << std::hex << std::setfill('0') << "B " << std::setw(2) << int(c.b) << " G "
        << std::setw(2) << int(c.g) << " R " << std::setw(2) << int(c.r) << " A "
        << std::setw(2) << int(c.a);
    return out.str();
}

// Reads byte by byte, so the pointer needs no alignment; rows in these tests may start at odd
// addresses.
Bgra stagingAt(const std::uint8_t *p) { return {p[0], p[1], p[2], p[3]}; }

// The initialisers give the format number, the bits per pixel, then the red, green, blue and alpha
// masks. An alpha mask of 0 means the format carries no alpha, and such pixels are expected to
// come out with alpha 0xFF.
constexpr SurfacePixelFormat formatP8{d3dFormatP8, 8, 0xE0, 0x18, 0x07, 0};
constexpr SurfacePixelFormat formatR5G6B5{d3dFormatR5G6B5, 16, 0xF800, 0x07E0, 0x001F, 0};
constexpr SurfacePixelFormat formatX1R5G5B5{d3dFormatX1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0};
constexpr SurfacePixelFormat formatA1R5G5B5{d3dFormatA1R5G5B5, 16, 0x7C00, 0x03E0, 0x001F, 0x8000};
constexpr SurfacePixelFormat formatA4R4G4B4{d3dFormatA4R4G4B4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000};
constexpr SurfacePixelFormat formatA8R8G8B8{d3dFormatA8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
constexpr SurfacePixelFormat formatRgb32{d3dFormatRgb32NoAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0};
// Layouts outside the conversion table, which surface creation maps to format 0.
constexpr SurfacePixelFormat format555WithAlphaFlag{0, 16, 0x7C00, 0x03E0, 0x001F, 0};
// Like A4R4G4B4 but without an alpha mask, so the top four bits must be ignored: 0xF123 becomes
// red 0x11, green 0x22, blue 0x33 and alpha 0xFF.
constexpr SurfacePixelFormat formatX4R4G4B4{0, 16, 0x0F00, 0x00F0, 0x000F, 0};
// Red sits in the low bits here, which catches a mask path that assumes red is the highest
// channel.
constexpr SurfacePixelFormat formatB5G6R5{0, 16, 0x001F, 0x07E0, 0xF800, 0};
// Channels of 8, 3, 3 and 2 bits in one pixel. In 0x80E3 the alpha bits are 0x80 and stay 0x80,
// red is 7 of 7 and blue 3 of 3, so both widen to 0xFF, and green is 0.
constexpr SurfacePixelFormat formatA8R3G3B2{0, 16, 0xE0, 0x1C, 0x03, 0xFF00};
constexpr SurfacePixelFormat formatRgb24{0, 24, 0xFF0000, 0xFF00, 0xFF, 0};

// A palette whose entry i is red i, green 255 - i, blue i ^ 0x55, with flags that must
// not show.
std::vector<std::uint8_t> testPalette()
{
    // 256 entries of four bytes, in the order red, green, blue, flags, whereas staging is blue
    // first. For every i the three colours differ from one another, so a conversion that swaps two
    // channels fails at whichever index it is tried.
    std::vector<std::uint8_t> entries(1024);
    for (int i = 0; i < 256; ++i) {
        entries[4 * i + 0] = static_cast<std::uint8_t>(i);
        entries[4 * i + 1] = static_cast<std::uint8_t>(255 - i);
        entries[4 * i + 2] = static_cast<std::uint8_t>(i ^ 0x55);
        entries[4 * i + 3] = 0x04;
    }
    return entries;
}

// One row of the single-pixel table. The staging pixel is an input as well as an output, because
// R5G6B5 looks at what is already there before it writes.
struct PixelCase {
    const char *name;
    SurfacePixelFormat format;
    std::uint32_t source;  // little-endian pixel value
    Bgra stagingBefore;
    Bgra expected;
};

class PixelConversionTable : public testing::TestWithParam<PixelCase> {};

TEST_P(PixelConversionTable, ConvertsOnePixel)
{
    const PixelCase &c = GetParam();
    PixelConversion conversion = selectPixelConversion(c.format);
    const std::vector<std::uint8_t> palette = testPalette();
    setPalette(conversion, palette.data());
    // Four bytes are supplied whatever the format's size, and the conversion must use just its
    // own. The Rgb24 case puts 0xAA in the fourth byte, which must not turn up as alpha.
    std::uint8_t source[4];
    std::memcpy(source, &c.source, sizeof source);
    std::uint8_t staging[4] = {c.stagingBefore.b, c.stagingBefore.g, c.stagingBefore.r,
                               c.stagingBefore.a};
    convertPixels(conversion, source, staging, 1);
    EXPECT_EQ(stagingAt(staging), c.expected)
        << c.name << ": got " << show(stagingAt(staging)) << ", expected " << show(c.expected);
}

// Old staging contents for cases where they should not matter. No expected pixel in the table
// equals this one, so a conversion that writes nothing fails.
constexpr Bgra cleared{0x11, 0x22, 0x33, 0x44};

// The two R5G6B5 cases with GPU colours show the keep rule. 0xFC21 is red 31, green 33, blue 1,
// and staging 0C 84 FF reduces to the same values (0x0C >> 3 is 1, 0x84 >> 2 is 33), so the colour
// stays and alpha becomes 0xFF. 0xFC22 has blue 2, which no longer matches, so the whole pixel is
// widened: blue 0x10, green 0x86. The case names become part of the test names, so they must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Formats, PixelConversionTable,
    testing::Values(
        PixelCase{"P8Index0", formatP8, 0x00, cleared, {0x55, 0xFF, 0x00, 0xFF}},
        PixelCase{"P8Index200", formatP8, 0xC8, cleared, {0xC8 ^ 0x55, 55, 200, 0xFF}},
        PixelCase{"R5G6B5KeepsGpuColour", formatR5G6B5, 0xFC21, {0x0C, 0x84, 0xFF, 0x00},
                  {0x0C, 0x84, 0xFF, 0xFF}},
        PixelCase{"R5G6B5WidensNewValue", formatR5G6B5, 0xFC22, {0x0C, 0x84, 0xFF, 0x00},
                  {0x10, 0x86, 0xFF, 0xFF}},
        PixelCase{"R5G6B5White", formatR5G6B5, 0xFFFF, cleared, {0xFF, 0xFF, 0xFF, 0xFF}},
        PixelCase{"R5G6B5Black", formatR5G6B5, 0x0000, cleared, {0x00, 0x00, 0x00, 0xFF}},
        PixelCase{"X1R5G5B5IgnoresTopBit", formatX1R5G5B5, 0x8000 | (31 << 10), cleared,
                  {0x00, 0x00, 0xFF, 0xFF}},
        PixelCase{"X1R5G5B5Green", formatX1R5G5B5, 16 << 5, cleared, {0x00, 0x84, 0x00, 0xFF}},
        PixelCase{"A1R5G5B5AlphaOnly", formatA1R5G5B5, 0x8000, cleared, {0, 0, 0, 0xFF}},
        PixelCase{"A1R5G5B5Transparent", formatA1R5G5B5, 0x7FFF, cleared,
                  {0xFF, 0xFF, 0xFF, 0x00}},
        PixelCase{"A4R4G4B4", formatA4R4G4B4, 0xF00F, cleared, {0xFF, 0x00, 0x00, 0xFF}},
        PixelCase{"A4R4G4B4Mid", formatA4R4G4B4, 0x1234, cleared, {0x44, 0x33, 0x22, 0x11}},
        PixelCase{"A8R8G8B8Copied", formatA8R8G8B8, 0x80402010, cleared,
                  {0x10, 0x20, 0x40, 0x80}},
        PixelCase{"Rgb32MadeOpaque", formatRgb32, 0x00402010, cleared, {0x10, 0x20, 0x40, 0xFF}},
        PixelCase{"Rgb24", formatRgb24, 0xAA402010, cleared, {0x10, 0x20, 0x40, 0xFF}},
        PixelCase{"Unknown555ConvertedAs16Bit", format555WithAlphaFlag, 0x7FFF, cleared,
                  {0xFF, 0xFF, 0xFF, 0xFF}},
        PixelCase{"X4R4G4B4ByMasks", formatX4R4G4B4, 0xF123, cleared, {0x33, 0x22, 0x11, 0xFF}},
        PixelCase{"B5G6R5ByMasks", formatB5G6R5, 0x001F, cleared, {0x00, 0x00, 0xFF, 0xFF}},
        PixelCase{"A8R3G3B2ByMasks", formatA8R3G3B2, 0x80E3, cleared,
                  {0xFF, 0x00, 0xFF, 0x80}}),
    [](const testing::TestParamInfo<PixelCase> &info) { return info.param.name; });

// The conversion table's formulas written out once more, for every 16-bit value.
Bgra reference16(std::uint32_t d3dFormat, std::uint32_t s)
{
    // Narrows explicitly, because braced initialisation of Bgra from a 32-bit value would be a
    // narrowing conversion and would not compile.
    auto u8 = [](std::uint32_t v) { return static_cast<std::uint8_t>(v); };
    switch (d3dFormat) {
    case d3dFormatR5G6B5:
        // A channel is widened by shifting it to the top of the byte and repeating its own highest
        // bits below, so that 0 stays 0 and the maximum becomes 255. Green 33 of 63 gives 33 << 2
        // | 33 >> 4, which is 0x84 | 2 = 0x86.
        return {u8((s & 0x1F) << 3 | ((s >> 2) & 7)), u8(((s >> 5) & 0x3F) << 2 | ((s >> 9) & 3)),
                u8(((s >> 11) & 0x1F) << 3 | ((s >> 13) & 7)), 255};
    case d3dFormatX1R5G5B5:
    case d3dFormatA1R5G5B5:
        // The two 1555 formats differ in alpha alone: with A1R5G5B5 a clear top bit gives 0 and a
        // set one 255, while X1R5G5B5 ignores the bit and gives 255.
        return {u8((s & 0x1F) << 3 | ((s >> 2) & 7)), u8(((s >> 5) & 0x1F) << 3 | ((s >> 7) & 7)),
                u8(((s >> 10) & 0x1F) << 3 | ((s >> 12) & 7)),
                u8(d3dFormat == d3dFormatA1R5G5B5 && !(s & 0x8000) ? 0 : 255)};
    default:
        // Any format number not named above is treated as A4R4G4B4, so callers must pass one of
        // the four 16-bit table formats. Multiplying by 17 repeats the nibble: 3 becomes 0x33 and
        // 15 becomes 0xFF.
        return {u8((s & 0xF) * 17), u8(((s >> 4) & 0xF) * 17), u8(((s >> 8) & 0xF) * 17),
                u8((s >> 12) * 17)};
    }
}

// Every instruction set the row loops are built for that this processor runs.
std::vector<RowInstructions> runnableInstructions()
{
    // The result depends on the machine running the tests. Asking for availability first keeps a
    // test from executing instructions the processor lacks.
    std::vector<RowInstructions> all;
    for (RowInstructions instructions :
         {RowInstructions::portable, RowInstructions::sse2, RowInstructions::avx2})
        if (rowInstructionsAvailable(instructions))
            all.push_back(instructions);
    return all;
}

const char *nameOf(RowInstructions instructions)
{
    switch (instructions) {
    case RowInstructions::portable:
        return "portable";
    case RowInstructions::sse2:
        return "sse2";
    case RowInstructions::avx2:
        return "avx2";
    }
    return "?";
}

// Converts all 65,536 values in one call for each instruction set, so the vector loops see every
// possible 16-bit pixel, and compares the results with reference16.
TEST(PixelConversion, EverySixteenBitValueMatchesTheTable)
{
    for (RowInstructions instructions : runnableInstructions())
    for (SurfacePixelFormat format : {formatR5G6B5, formatX1R5G5B5, formatA1R5G5B5, formatA4R4G4B4}) {
        // The value s is stored at pixel s, low byte first, so the pixel index of a failure is
        // also the value that failed.
        std::vector<std::uint8_t> source(65536 * 2);
        for (std::uint32_t s = 0; s < 65536; ++s) {
            source[2 * s] = static_cast<std::uint8_t>(s);
            source[2 * s + 1] = static_cast<std::uint8_t>(s >> 8);
        }
        // A staging copy of zeros keeps no colour except where a value reduces to zero.
        std::vector<std::uint8_t> staging(65536 * 4, 0);
        // With staging all zero, the sole R5G6B5 value that matches the old pixel is 0, and
        // widening it gives zero too. The keep rule therefore cannot disturb the comparison with
        // reference16.
        PixelConversion conversion = selectPixelConversion(format);
        // Selection fills in the instruction set as well, so the override has to come after it.
        conversion.instructions = instructions;
        convertPixels(conversion, source.data(), staging.data(), 65536);
        for (std::uint32_t s = 0; s < 65536; ++s) {
            const Bgra expected = reference16(format.d3dFormat, s);
            ASSERT_EQ(stagingAt(&staging[4 * s]), expected)
                << nameOf(instructions) << " format " << format.d3dFormat << " value " << s << ": got "
                << show(stagingAt(&staging[4 * s])) << ", expected " << show(expected);
        }
    }
}

TEST(PixelConversion, MasksOfTableFormatsGiveTheTableResult)
{
    // The same layouts reached through their masks (as a format outside the table would be)
    // must agree with the table, so that the mask path widens channels the same way.
    for (SurfacePixelFormat format : {formatR5G6B5, formatX1R5G5B5, formatA1R5G5B5, formatA4R4G4B4}) {
        SurfacePixelFormat byMasks = format;
        // Format 0 takes the number out of the decision and leaves the masks. The assertion on the
        // kind below makes sure the mask path is really what gets tested, not the table path
        // again.
        byMasks.d3dFormat = 0;
        const PixelConversion conversion = selectPixelConversion(byMasks);
        ASSERT_EQ(conversion.kind, PixelConversionKind::masked);
        for (std::uint32_t s = 0; s < 65536; ++s) {
            const std::uint8_t source[2] = {static_cast<std::uint8_t>(s),
                                            static_cast<std::uint8_t>(s >> 8)};
            std::uint8_t staging[4] = {};
            convertPixels(conversion, source, staging, 1);
            ASSERT_EQ(stagingAt(staging), reference16(format.d3dFormat, s))
                << "masks of format " << format.d3dFormat << " value " << s;
        }
    }
}

// Selection needs both the format number and the pixel size to agree before it takes a table
// conversion. Otherwise the size decides: the 12- and 16-bit rows fall back to masks, the 24-, 32-
// and 64-bit ones to opaque RGB, and 4 bits gives no conversion.
TEST(PixelConversion, SelectionFollowsFormatAndPixelSize)
{
    struct {
        SurfacePixelFormat format;
        PixelConversionKind kind;
    } cases[] = {
        {formatP8, PixelConversionKind::palette8},
        {formatR5G6B5, PixelConversionKind::r5g6b5},
        {formatX1R5G5B5, PixelConversionKind::x1r5g5b5},
        {formatA1R5G5B5, PixelConversionKind::a1r5g5b5},
        {formatA4R4G4B4, PixelConversionKind::a4r4g4b4},
        {formatA8R8G8B8, PixelConversionKind::copy32},
        {formatRgb32, PixelConversionKind::opaqueRgb},
        {formatRgb24, PixelConversionKind::opaqueRgb},
        {formatX4R4G4B4, PixelConversionKind::masked},
        // Unlock marks an unknown format 20; a 16-bit surface so marked stays 16-bit.
        {{d3dFormatRgb32NoAlpha, 16, 0x0F00, 0x00F0, 0x000F, 0}, PixelConversionKind::masked},
        // A format value that does not fit the pixel size is not trusted.
        {{d3dFormatA8R8G8B8, 16, 0xF800, 0x07E0, 0x001F, 0}, PixelConversionKind::masked},
        {{d3dFormatR5G6B5, 32, 0xFF0000, 0xFF00, 0xFF, 0}, PixelConversionKind::opaqueRgb},
        {{0, 12, 0xF00, 0xF0, 0xF, 0}, PixelConversionKind::masked},
        {{0, 64, 0, 0, 0, 0}, PixelConversionKind::opaqueRgb},
        {{0, 4, 0, 0, 0, 0}, PixelConversionKind::none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(selectPixelConversion(c.format).kind, c.kind)
            << "format " << c.format.d3dFormat << " bits " << c.format.rgbBitCount;
}

TEST(PixelConversion, RowsOfEveryLengthConvertEveryPixelAndNothingMore)
{
    // Lengths around the unrolled and vectorised steps; the staging guard word after the
    // row must survive.
    const std::vector<std::uint8_t> palette = testPalette();
    for (RowInstructions instructions : runnableInstructions())
    for (SurfacePixelFormat format : {formatP8, formatR5G6B5, formatX1R5G5B5, formatA1R5G5B5,
                                      formatA4R4G4B4, formatA8R8G8B8, formatRgb32, formatRgb24,
                                      formatX4R4G4B4}) {
        PixelConversion conversion = selectPixelConversion(format);
        conversion.instructions = instructions;
        // The yardstick is the same conversion run one pixel at a time with the portable loop, so
        // a row must give the same result however it is split into vector steps and a remainder.
        PixelConversion onePixel = conversion;
        onePixel.instructions = RowInstructions::portable;
        setPalette(conversion, palette.data());
        setPalette(onePixel, palette.data());
        const std::size_t bpp = format.rgbBitCount / 8;
        // Length 0 is included: the row then consists of the guard word alone, which must stay
        // untouched.
        for (std::size_t length = 0; length <= 70; ++length) {
            std::vector<std::uint8_t> source(length * bpp);
            for (std::size_t i = 0; i < source.size(); ++i)
                source[i] = static_cast<std::uint8_t>(i * 37 + 11);
            // Four bytes more than the row needs, filled with 0xEE, form the guard pixel checked
            // after each conversion.
            std::vector<std::uint8_t> row(length * 4 + 4, 0xEE);
            convertPixels(conversion, source.data(), row.data(), length);
            for (std::size_t i = 0; i < length; ++i) {
                // The single pixel must start from the same 0xEE bytes as the row. With R5G6B5 a
                // different old value could make one side keep its colour and the other widen it.
                std::uint8_t one[4] = {0xEE, 0xEE, 0xEE, 0xEE};
                convertPixels(onePixel, source.data() + i * bpp, one, 1);
                ASSERT_EQ(stagingAt(&row[4 * i]), stagingAt(one))
                    << nameOf(instructions) << " format " << format.d3dFormat << " bits " << format.rgbBitCount
                    << " length " << length << " pixel " << i;
            }
            ASSERT_EQ(stagingAt(&row[4 * length]), (Bgra{0xEE, 0xEE, 0xEE, 0xEE}))
                << nameOf(instructions) << " format " << format.d3dFormat << " length " << length << " wrote past the row";
        }
    }
}

// Every vector row loop against the portable one, over rows whose lengths fall on, around and
// between the register widths and whose ends lie at every alignment. The source ends exactly
// where the row does, so that AddressSanitizer sees any read past it; the staging bytes before
// and after the row must survive. R5G6B5 starts from a staging row in which every other pixel
// still reduces to the game's pixel (a GPU colour to keep) and the rest do not.
TEST(PixelConversion, EveryRowLoopMatchesThePortableOne)
{
    // Offsets are in bytes and need not be multiples of a pixel, so the loops have to cope with
    // unaligned 16- and 32-bit accesses on both sides.
    struct RowCase {
        std::size_t length;
        std::size_t sourceOffset;       // bytes past an aligned start
        std::size_t destinationOffset;
    };
    const RowCase rows[] = {
        {1, 0, 0},   {3, 1, 4},    {4, 3, 0},    {7, 0, 2},    {8, 0, 0},    {9, 3, 1},
        {15, 2, 12}, {16, 0, 0},   {17, 1, 3},   {24, 0, 16},  {31, 0, 8},   {32, 2, 0},
        {33, 0, 5},  {47, 1, 0},   {63, 3, 12},  {64, 0, 0},   {65, 1, 1},   {127, 0, 4},
        {129, 2, 7}, {640, 0, 0},  {641, 1, 2},  {1000, 3, 3}, {1024, 0, 28}, {4099, 1, 9},
    };
    const SurfacePixelFormat formats[] = {formatP8,       formatR5G6B5,   formatX1R5G5B5,
                                          formatA1R5G5B5, formatA4R4G4B4, formatRgb32};
    const std::vector<std::uint8_t> palette = testPalette();
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The arithmetic
    // is unsigned and wraps by definition; the top byte is used because the low bits of such a
    // generator repeat after short periods.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(seed >> 24);
    };
    // Longer than a 32-byte AVX2 register, so a full register stored just before or just after the
    // row still lands in bytes that are compared.
    constexpr std::size_t guard = 40;
    constexpr std::uint8_t guardByte = 0xEE;
    for (RowInstructions instructions : runnableInstructions()) {
        // The portable loop is the reference here, so comparing it with itself would prove
        // nothing.
        if (instructions == RowInstructions::portable)
            continue;
        for (const SurfacePixelFormat &format : formats) {
            PixelConversion vector = selectPixelConversion(format);
            vector.instructions = instructions;
            setPalette(vector, palette.data());
            // Copied after the palette is set, so the two conversions differ in their instruction
            // set alone.
            PixelConversion portable = vector;
            portable.instructions = RowInstructions::portable;
            const std::size_t bpp = format.rgbBitCount / 8;
            for (const RowCase &row : rows) {
                SCOPED_TRACE(testing::Message()
                             << nameOf(instructions) << " format " << format.d3dFormat
                             << " length " << row.length << " source offset "
                             << row.sourceOffset << " staging offset " << row.destinationOffset);
                std::vector<std::uint8_t> source(row.sourceOffset + row.length * bpp);
                for (std::uint8_t &byte : source)
                    byte = next();
                const std::uint8_t *pixels = source.data() + row.sourceOffset;
                std::vector<std::uint8_t> staging(guard + row.destinationOffset + row.length * 4 + guard,
                                                  guardByte);
                std::uint8_t *rowStart = staging.data() + guard + row.destinationOffset;
                for (std::size_t i = 0; i < row.length; ++i) {
                    std::uint8_t *pixel = rowStart + 4 * i;
                    for (int b = 0; b < 4; ++b)
                        pixel[b] = next();
                    if (format.d3dFormat == d3dFormatR5G6B5 && i % 2 == 0) {
                        // The widened colour with other low bits and alpha: still the same
                        // 565 pixel.
                        const Bgra widened = reference16(d3dFormatR5G6B5,
                                                         pixels[2 * i] | pixels[2 * i + 1] << 8);
                        // The XOR touches just the bits that reduction to 565 drops: three for
                        // blue and red, two for green. A widened blue of 0x08 with low bits 4
                        // becomes 0x0C, and both give 1 when shifted right by 3. Alpha keeps its
                        // random value, since it takes no part in the match.
                        pixel[0] = static_cast<std::uint8_t>(widened.b ^ (pixel[0] & 7));
                        pixel[1] = static_cast<std::uint8_t>(widened.g ^ (pixel[1] & 3));
                        pixel[2] = static_cast<std::uint8_t>(widened.r ^ (pixel[2] & 7));
                    }
                }
                // The copy must be taken before either conversion runs, because both have to start
                // from the same old staging pixels.
                std::vector<std::uint8_t> expected = staging;
                convertPixels(vector, pixels, rowStart, row.length);
                convertPixels(portable, pixels,
                              expected.data() + guard + row.destinationOffset, row.length);
                // Compares the whole buffer rather than the row alone, so writes into the guards
                // or the offset bytes fail too. The message counts from the start of the row; a
                // negative byte number lies before it.
                for (std::size_t i = 0; i < staging.size(); ++i)
                    ASSERT_EQ(staging[i], expected[i])
                        << "staging byte " << std::ptrdiff_t(i) - std::ptrdiff_t(guard + row.destinationOffset)
                        << " of the row (pixel "
                        << (std::ptrdiff_t(i) - std::ptrdiff_t(guard + row.destinationOffset)) / 4 << ")";
            }
        }
    }
}

// A null palette is valid input for setPalette and must give black with alpha 0xFF for whatever
// index the pixel holds.
TEST(PixelConversion, WithoutPaletteEightBitPixelsAreOpaqueBlack)
{
    PixelConversion conversion = selectPixelConversion(formatP8);
    setPalette(conversion, nullptr);
    const std::uint8_t source[5] = {0, 1, 100, 254, 255};
    std::uint8_t staging[20];
    convertPixels(conversion, source, staging, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stagingAt(staging + 4 * i), (Bgra{0, 0, 0, 0xFF})) << i;
}

// The indices run backwards, so pixel 0 holds index 255. A conversion that used a pixel's position
// instead of its value would fail.
TEST(PixelConversion, EveryPaletteIndexLooksUpItsEntry)
{
    PixelConversion conversion = selectPixelConversion(formatP8);
    const std::vector<std::uint8_t> palette = testPalette();
    setPalette(conversion, palette.data());
    std::uint8_t source[256];
    for (int i = 0; i < 256; ++i)
        source[i] = static_cast<std::uint8_t>(255 - i);
    std::uint8_t staging[1024];
    convertPixels(conversion, source, staging, 256);
    for (int i = 0; i < 256; ++i) {
        const int index = 255 - i;
        const Bgra expected{static_cast<std::uint8_t>(index ^ 0x55),
                            static_cast<std::uint8_t>(255 - index),
                            static_cast<std::uint8_t>(index), 0xFF};
        ASSERT_EQ(stagingAt(staging + 4 * i), expected) << "index " << index;
    }
}

// Page-aligned pixel memory of exactly the surface's size plus the one spare byte, so that
// AddressSanitizer sees any read past it.
struct PixelMemory {
    // The byte count must already include the spare byte; the constructor adds nothing.
    explicit PixelMemory(std::size_t bytes) : size(bytes)
    {
#ifdef _WIN32
        // Memory from _aligned_malloc has to be released with _aligned_free, and posix_memalign
        // memory with free, so the destructor needs the same platform switch.
        void *p = _aligned_malloc(bytes, 4096);
#else
        void *p = nullptr;
        // posix_memalign reports failure through its return value and need not leave the pointer
        // null, so it is reset here for the common check below.
        if (posix_memalign(&p, 4096, bytes) != 0)
            p = nullptr;
#endif
        if (!p)
            std::abort();
        data = static_cast<std::uint8_t *>(p);
        // The pattern repeats every 256 bytes, as 7 is odd, so neighbouring pixels differ and a
        // conversion reading from the wrong column is noticed.
        for (std::size_t i = 0; i < bytes; ++i)
            data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    ~PixelMemory()
    {
#ifdef _WIN32
        _aligned_free(data);
#else
        std::free(data);
#endif
    }
    // The destructor frees the block, so a copy would lead to the same memory being freed twice.
    PixelMemory(const PixelMemory &) = delete;
    PixelMemory &operator=(const PixelMemory &) = delete;
    // Does arithmetic only and checks no bound, so the caller must pick an index whose page starts
    // inside the allocation.
    const void *page(std::size_t index) const { return data + index * 4096; }
    std::uint8_t *data;
    std::size_t size;
};

// Page 1 covers bytes 4,096 to 8,191. With 640 bytes a row these fall in rows 6 to 12, and endRow
// is one past the last, hence 13.
TEST(ChangedRowBand, OneByteOfAnEightBitSurface)
{
    const SurfaceGeometry geometry{640, 480, 1};
    PixelMemory memory(640 * 480 + 1);
    const void *pages[] = {memory.page(1)};  // the page of byte 5,000
    const RowBand band = changedRowBand(geometry, memory.data, pages, 1, 4096);
    EXPECT_EQ(band.firstRow, 6u);
    EXPECT_EQ(band.endRow, 13u);
}

// The band runs from the first touched row to the last, covering rows between separate pages too:
// pages 0 and 149 give the whole surface. For 3-byte pixels a row has 300 bytes, so page 2 (bytes
// 8,192 to 12,287) gives rows 27 to 40. The 16-bit surface fills 150 pages exactly, so page 150
// holds the spare byte alone and the band is empty, while a page far outside falls back to all
// rows.
TEST(ChangedRowBand, Cases)
{
    struct {
        const char *name;
        SurfaceGeometry geometry;
        std::vector<std::size_t> pages;
        std::uint32_t firstRow, endRow;
    } cases[] = {
        {"first page", {640, 480, 1}, {0}, 0, 7},
        {"first and last page, 16-bit", {640, 480, 2}, {0, 149}, 0, 480},
        {"a run in the middle, 32-bit", {640, 480, 4}, {100, 101, 102}, 160, 165},
        {"pages listed out of order", {640, 480, 4}, {102, 100}, 160, 165},
        {"the page that holds only the spare byte", {640, 480, 2}, {150}, 480, 480},
        {"a page past the surface", {640, 480, 2}, {400}, 0, 480},
        {"3-byte pixels", {100, 100, 3}, {2}, 27, 41},
        {"no page", {640, 480, 1}, {}, 0, 0},
    };
    for (const auto &c : cases) {
        std::vector<const void *> pages;
        // A made-up address with no memory behind it. It will do as long as changedRowBand
        // calculates with addresses and never reads pixels.
        const auto *base = reinterpret_cast<const std::uint8_t *>(std::uintptr_t(0x10000000));
        for (std::size_t page : c.pages)
            pages.push_back(base + page * 4096);
        const RowBand band = changedRowBand(c.geometry, base, pages.data(), pages.size(), 4096);
        EXPECT_EQ(band.firstRow, c.firstRow) << c.name;
        EXPECT_EQ(band.endRow, c.endRow) << c.name;
    }
}

TEST(ChangedRowBand, AddressesNearTheTopOfA32BitSpaceDoNotWrap)
{
    // On the 32-bit target the last page plus the page size would wrap to 0.
    const std::uintptr_t top = std::uintptr_t(0xFFFFF000u);
    // The surface is 1,024 x 64 bytes, exactly 16 pages, so it ends where the listed page starts.
    // That page holds no pixel, and the band must come out empty at row 64.
    const auto *base = reinterpret_cast<const void *>(top - 16 * 4096);
    const void *pages[] = {reinterpret_cast<const void *>(top)};
    const RowBand band = changedRowBand({1024, 64, 1}, base, pages, 1, 4096);
    EXPECT_EQ(band.firstRow, 64u);
    EXPECT_EQ(band.endRow, 64u);
}

// Converts the listed pages of a surface into a staging band of exactly its rows, with
// pitch padding, and checks every staging pixel: converted where a changed page has a byte of
// it, the fill value elsewhere.
void checkPages(const char *name, SurfacePixelFormat format, std::uint32_t width,
                std::uint32_t height, std::vector<std::size_t> pageIndices, std::int32_t pitch)
{
    SCOPED_TRACE(name);
    const SurfaceGeometry geometry{width, height, format.rgbBitCount / 8};
    std::size_t bytes = 0;
    // A failed ASSERT returns from this helper alone, so the caller goes on with its next case;
    // the trace above tells which case failed.
    ASSERT_TRUE(pixelBytes(geometry, bytes));
    PixelMemory memory(bytes + 1);
    std::vector<const void *> pages;
    for (std::size_t index : pageIndices)
        pages.push_back(memory.page(index));
    const RowBand band = changedRowBand(geometry, memory.data, pages.data(), pages.size(), 4096);
    ASSERT_FALSE(band.empty());
    const std::size_t bandRows = band.endRow - band.firstRow;
    // Sized to the band, not the surface, so staging row 0 is surface row band.firstRow.
    // Forgetting that offset in the conversion would write past the end.
    std::vector<std::uint8_t> staging(bandRows * pitch, 0xEE);
    PixelConversion conversion = selectPixelConversion(format);
    const std::vector<std::uint8_t> palette = testPalette();
    setPalette(conversion, palette.data());
    const std::size_t converted = convertChangedPages(conversion, geometry, memory.data,
                                                      pages.data(), pages.size(), 4096, band,
                                                      staging.data(), pitch);
    std::size_t expectedCount = 0;
    for (std::size_t row = band.firstRow; row < band.endRow; ++row) {
        for (std::size_t column = 0; column < width; ++column) {
            const std::size_t pixel = row * width + column;
            const std::size_t firstByte = pixel * geometry.bytesPerPixel;
            const std::size_t lastByte = firstByte + geometry.bytesPerPixel - 1;
            bool changed = false;
            // A pixel counts as changed if any of its bytes lies in a listed page. With 3-byte
            // pixels, pixel 1,365 occupies bytes 4,095 to 4,097 and so belongs to pages 0 and 1
            // alike.
            for (std::size_t index : pageIndices)
                changed |= firstByte < (index + 1) * 4096 && lastByte >= index * 4096;
            std::uint8_t expected[4] = {0xEE, 0xEE, 0xEE, 0xEE};
            if (changed) {
                // Starts from the same 0xEE bytes as the staging band, so the R5G6B5 keep rule
                // acts alike on both sides.
                convertPixels(conversion, memory.data + firstByte, expected, 1);
                ++expectedCount;
            }
            const std::uint8_t *got = &staging[(row - band.firstRow) * pitch + column * 4];
            ASSERT_EQ(stagingAt(got), stagingAt(expected)) << "row " << row << " column " << column;
        }
        for (std::size_t padding = width * 4; padding < std::size_t(pitch); ++padding)
            ASSERT_EQ(staging[(row - band.firstRow) * pitch + padding], 0xEE) << "row padding";
    }
    // The returned count is in pixels, and one that straddles two listed pages is counted once.
    EXPECT_EQ(converted, expectedCount);
}

TEST(ConvertChangedPages, OnlyPixelsOfChangedPagesChange)
{
    checkPages("one page, 8-bit", formatP8, 640, 480, {1}, 640 * 4);
    checkPages("pitch wider than a row", formatP8, 640, 480, {1}, 640 * 4 + 64);
    checkPages("two runs, 16-bit", formatR5G6B5, 640, 480, {3, 4, 5, 20, 21}, 640 * 4);
    // The surface has 40,000 bytes and page 9 starts at 36,864, so 3,136 bytes or 784 pixels
    // remain in it; the rest of the page must not be converted.
    checkPages("last page of a surface that ends mid-page", formatA8R8G8B8, 100, 100, {9}, 400);
    // 640 x 480 pixels of two bytes are 614,400 bytes, which is 150 full pages.
    checkPages("every page", formatX1R5G5B5, 640, 480, [] {
        std::vector<std::size_t> all;
        for (std::size_t i = 0; i < 150; ++i)
            all.push_back(i);
        return all;
    }(), 640 * 4);
    checkPages("3-byte pixels straddling a page edge", formatRgb24, 100, 100, {1}, 400);
    checkPages("3-byte pixels of two pages", formatRgb24, 100, 100, {0, 2}, 400);
    checkPages("the spare byte's page with the last one", formatR5G6B5, 640, 480, {149, 150}, 2560);
}

// A pitch one byte short of the 2,560-byte row, or a negative one, must return 0 before anything
// is written; the loop at the end checks that staging is unchanged after all three refusals.
TEST(ConvertChangedPages, RefusesAPitchShorterThanARow)
{
    const SurfaceGeometry geometry{640, 480, 1};
    PixelMemory memory(640 * 480 + 1);
    const void *pages[] = {memory.page(0)};
    const RowBand band = changedRowBand(geometry, memory.data, pages, 1, 4096);
    std::vector<std::uint8_t> staging((band.endRow - band.firstRow) * 640 * 4, 0xEE);
    const PixelConversion conversion = selectPixelConversion(formatP8);
    EXPECT_EQ(convertChangedPages(conversion, geometry, memory.data, pages, 1, 4096, band,
                                  staging.data(), 640 * 4 - 1),
              0u);
    EXPECT_EQ(convertChangedPages(conversion, geometry, memory.data, pages, 1, 4096, band,
                                  staging.data(), -2560),
              0u);
    // A band that reaches below the surface is not the one this surface's pages give.
    EXPECT_EQ(convertChangedPages(conversion, geometry, memory.data, pages, 1, 4096, {0, 481},
                                  staging.data(), 2560),
              0u);
    for (std::uint8_t byte : staging)
        ASSERT_EQ(byte, 0xEE);
}

TEST(ConvertChangedPages, PagesOutsideTheBandAreLeftAlone)
{
    // A caller's band narrower than its pages: the staging outside it must not be written.
    const SurfaceGeometry geometry{640, 480, 1};
    PixelMemory memory(640 * 480 + 1);
    const void *pages[] = {memory.page(0), memory.page(10)};
    // Six rows, 64 to 69. Page 0 lies wholly above them, and page 10 begins exactly at row 64 but
    // runs 256 pixels into row 70, so the conversion has to clip at both ends.
    const RowBand band{64, 70};
    std::vector<std::uint8_t> staging(6 * 2560, 0xEE);
    const PixelConversion conversion = selectPixelConversion(formatP8);
    const std::size_t converted = convertChangedPages(conversion, geometry, memory.data, pages,
                                                      2, 4096, band, staging.data(), 2560);
    // Page 10 is pixels 40,960-45,055: rows 64 to 70 hold 40,960-44,799.
    EXPECT_EQ(converted, 6u * 640u);
}

TEST(PixelBytes, ChecksTheProductForOverflow)
{
    std::size_t bytes = 0;
    EXPECT_TRUE(pixelBytes({640, 480, 2}, bytes));
    EXPECT_EQ(bytes, 614400u);
    // The product is close to 2 to the power 66, too large even for a 64-bit size.
    EXPECT_FALSE(pixelBytes({0xFFFFFFFFu, 0xFFFFFFFFu, 4}, bytes));
    // 65,536 x 65,536 is 2 to the power 32, which overflows a 32-bit size but fits a 64-bit one,
    // so this can be checked on 32-bit builds alone.
    if (sizeof(std::size_t) == 4) {
        EXPECT_FALSE(pixelBytes({65536, 65536, 1}, bytes));
    }
}

// Sizes count 4 x 4 blocks, rounded up in both directions, with 8 bytes a block for DXT1 and 16
// for DXT3 and DXT5. A 6 x 6 DXT1 surface takes 2 x 2 blocks, or 32 bytes. The largest case has 2
// to the power 30 blocks a side, which at 16 bytes makes 2 to the power 64, just too much for a
// 64-bit size.
TEST(CompressedSurface, SizesByWholeBlocks)
{
    // The digit is the last character of the code and sits in the highest byte, so adding 2 there
    // turns DXT1 into DXT3.
    const std::uint32_t dxt3 = fourCCDxt1 + (2u << 24);
    struct {
        std::uint32_t fourCC, width, height;
        bool known;
        std::size_t bytes;
    } cases[] = {
        {fourCCDxt1, 256, 256, true, 32768},
        {dxt3, 256, 256, true, 65536},
        {fourCCDxt5, 64, 32, true, 2048},
        {fourCCDxt1, 6, 6, true, 32},
        {fourCCDxt1, 1, 1, true, 8},
        {fourCCDxt1, 0, 16, true, 0},
        {0x32595559 /* YUY2 */, 256, 256, false, 0},
        {fourCCDxt1 - (1u << 24) /* DXT0 */, 256, 256, false, 0},
        {fourCCDxt5 + (1u << 24) /* DXT6 */, 256, 256, false, 0},
        {fourCCDxt1 | 0xFF, 256, 256, false, 0},
        {fourCCDxt5, 0xFFFFFFFFu, 0xFFFFFFFFu, sizeof(std::size_t) > 8, 0},
    };
    for (const auto &c : cases) {
        std::size_t bytes = 12345;
        EXPECT_EQ(compressedSurfaceBytes(c.fourCC, c.width, c.height, bytes), c.known)
            << std::hex << c.fourCC << std::dec << " " << c.width << "x" << c.height;
        // The size is compared for accepted surfaces only; after a refusal nothing is asserted
        // about the output value.
        if (c.known) {
            EXPECT_EQ(bytes, c.bytes) << std::hex << c.fourCC;
        }
    }
}

TEST(CompressedSurface, CopiesEveryRowOfBlocksAtThePitch)
{
    // 16 x 8 DXT1: two rows of four 8-byte blocks.
    std::vector<std::uint8_t> source(64);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<std::uint8_t>(i + 1);
    std::vector<std::uint8_t> tight(64, 0);
    ASSERT_TRUE(copyCompressedSurface(fourCCDxt1, 16, 8, source.data(), tight.data(), 32));
    EXPECT_EQ(tight, source);

    // The pitch of 40 leaves 8 bytes after each 32-byte row of blocks. They must keep their 0xEE,
    // while the source is read without gaps.
    std::vector<std::uint8_t> padded(2 * 40, 0xEE);
    ASSERT_TRUE(copyCompressedSurface(fourCCDxt1, 16, 8, source.data(), padded.data(), 40));
    for (std::size_t row = 0; row < 2; ++row) {
        for (std::size_t i = 0; i < 32; ++i)
            EXPECT_EQ(padded[row * 40 + i], source[row * 32 + i]);
        for (std::size_t i = 32; i < 40; ++i)
            EXPECT_EQ(padded[row * 40 + i], 0xEE);
    }
    // A pitch of 31 is one byte less than a row of blocks and is refused. The next call has a
    // sufficient pitch, so its refusal comes from the unknown code.
    EXPECT_FALSE(copyCompressedSurface(fourCCDxt1, 16, 8, source.data(), padded.data(), 31));
    EXPECT_FALSE(copyCompressedSurface(0x32595559, 16, 8, source.data(), padded.data(), 40));
}

} // namespace
