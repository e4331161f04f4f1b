// The row loops for SSE2: eight 16-bit pixels or four 32-bit ones to a register. Each gives
// exactly the portable loop's bytes (pixel_convert.cpp), which also converts the last few
// pixels of a row.
#include "core/pixel_convert_rows.h"

#ifdef VENEER_X86_ROWS
#include <emmintrin.h>

#define SSE2_ROW __attribute__((target("sse2")))
#define SSE2_STEP static inline __attribute__((target("sse2"), always_inline))

namespace {

SSE2_STEP __m128i load(const std::uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

SSE2_STEP void store(std::uint8_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

SSE2_STEP __m128i lanes16(int value) { return _mm_set1_epi16(static_cast<short>(value)); }

// Eight pixels whose blue-green and red-alpha halves lie in 16-bit lanes become eight
// staging pixels (32 bytes).
SSE2_STEP void storeJoined(std::uint8_t *dst, __m128i blueGreen, __m128i redAlpha)
{
    store(dst, _mm_unpacklo_epi16(blueGreen, redAlpha));
    store(dst + 16, _mm_unpackhi_epi16(blueGreen, redAlpha));
}

// The portable loops' high multiply, eight lanes at a time: a channel at the top of its
// lane comes out widened to 8 bits at the bottom.
SSE2_STEP __m128i blue5(__m128i s) { return _mm_mulhi_epu16(_mm_slli_epi16(s, 11), lanes16(264)); }

SSE2_STEP __m128i widenedBlueGreen565(__m128i s)
{
    const __m128i g = _mm_mulhi_epu16(_mm_and_si128(s, lanes16(0x07E0)), lanes16(8320));
    return _mm_or_si128(blue5(s), _mm_slli_epi16(g, 8));
}

SSE2_STEP __m128i widenedRed565(__m128i s)
{
    return _mm_mulhi_epu16(_mm_and_si128(s, lanes16(0xF800)), lanes16(264));
}

SSE2_STEP __m128i widenedBlueGreen555(__m128i s)
{
    const __m128i g = _mm_mulhi_epu16(_mm_and_si128(s, lanes16(0x03E0)), lanes16(16896));
    return _mm_or_si128(blue5(s), _mm_slli_epi16(g, 8));
}

SSE2_STEP __m128i widenedRed555(__m128i s)
{
    return _mm_mulhi_epu16(_mm_and_si128(s, lanes16(0x7C00)), lanes16(528));
}

// Four staging pixels of R5G6B5: the staged colour where it still reduces to the game's
// pixel, the widened one elsewhere; opaque either way.
SSE2_STEP __m128i keepOrWiden(__m128i staged, __m128i widened)
{
    staged = _mm_or_si128(staged, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    const __m128i differs = _mm_xor_si128(staged, widened);
    const __m128i fits = _mm_cmpeq_epi32(_mm_and_si128(differs, _mm_set1_epi32(0x00F8FCF8)),
                                         _mm_setzero_si128());
    return _mm_xor_si128(widened, _mm_and_si128(differs, fits));
}

SSE2_ROW void rowR5G6B5(const std::uint8_t *src, std::uint8_t *dst, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i s = load(src + 2 * i);
        const __m128i blueGreen = widenedBlueGreen565(s);
        const __m128i redAlpha = _mm_or_si128(widenedRed565(s), lanes16(0xFF00));
        std::uint8_t *d = dst + 4 * i;
        store(d, keepOrWiden(load(d), _mm_unpacklo_epi16(blueGreen, redAlpha)));
        store(d + 16, keepOrWiden(load(d + 16), _mm_unpackhi_epi16(blueGreen, redAlpha)));
    }
    pixel_rows::portableRows.r5g6b5(src + 2 * i, dst + 4 * i, count - i);
}

SSE2_ROW void rowX1R5G5B5(const std::uint8_t *src, std::uint8_t *dst, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i s = load(src + 2 * i);
        storeJoined(dst + 4 * i, widenedBlueGreen555(s),
                    _mm_or_si128(widenedRed555(s), lanes16(0xFF00)));
    }
    pixel_rows::portableRows.x1r5g5b5(src + 2 * i, dst + 4 * i, count - i);
}

SSE2_ROW void rowA1R5G5B5(const std::uint8_t *src, std::uint8_t *dst, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i s = load(src + 2 * i);
        // Bit 15 spread over the whole alpha byte.
        const __m128i alpha = _mm_and_si128(_mm_srai_epi16(s, 15), lanes16(0xFF00));
        storeJoined(dst + 4 * i, widenedBlueGreen555(s), _mm_or_si128(widenedRed555(s), alpha));
    }
    pixel_rows::portableRows.a1r5g5b5(src + 2 * i, dst + 4 * i, count - i);
}

// Every nibble is a channel: the low nibbles of both bytes are blue and red, the high ones
// green and alpha. Interleaved bytewise they are already in staging order; n x 17 is then
// n | n << 4 in every byte at once.
SSE2_ROW void rowA4R4G4B4(const std::uint8_t *src, std::uint8_t *dst, std::size_t count)
{
    const __m128i nibbles = lanes16(0x0F0F);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i s = load(src + 2 * i);
        const __m128i blueRed = _mm_and_si128(s, nibbles);
        const __m128i greenAlpha = _mm_and_si128(_mm_srli_epi16(s, 4), nibbles);
        const __m128i first = _mm_unpacklo_epi8(blueRed, greenAlpha);
        const __m128i second = _mm_unpackhi_epi8(blueRed, greenAlpha);
        store(dst + 4 * i, _mm_or_si128(first, _mm_slli_epi16(first, 4)));
        store(dst + 4 * i + 16, _mm_or_si128(second, _mm_slli_epi16(second, 4)));
    }
    pixel_rows::portableRows.a4r4g4b4(src + 2 * i, dst + 4 * i, count - i);
}

SSE2_ROW void rowOpaque32(const std::uint8_t *src, std::uint8_t *dst, std::size_t count)
{
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const std::uint8_t *s = src + 4 * i;
        std::uint8_t *d = dst + 4 * i;
        const __m128i a = load(s), b = load(s + 16), c = load(s + 32), e = load(s + 48);
        store(d, _mm_or_si128(a, opaque));
        store(d + 16, _mm_or_si128(b, opaque));
        store(d + 32, _mm_or_si128(c, opaque));
        store(d + 48, _mm_or_si128(e, opaque));
    }
    for (; i + 4 <= count; i += 4)
        store(dst + 4 * i, _mm_or_si128(load(src + 4 * i), opaque));
    pixel_rows::portableRows.opaque32(src + 4 * i, dst + 4 * i, count - i);
}

// Four table reads joined in one register and stored at once: SSE2 has no gather, and one
// 16-byte store in place of four 4-byte ones relieves the store port. (Byte loads of the
// indices measured faster than one 32-bit load taken apart by shifts.)
SSE2_STEP __m128i entry(const std::uint32_t *table, std::uint8_t index)
{
    return _mm_cvtsi32_si128(static_cast<int>(table[index]));
}

SSE2_ROW void rowPalette8(const std::uint32_t *table, const std::uint8_t *src,
                          std::uint8_t *dst, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i first = _mm_unpacklo_epi32(entry(table, src[i]), entry(table, src[i + 1]));
        const __m128i second =
            _mm_unpacklo_epi32(entry(table, src[i + 2]), entry(table, src[i + 3]));
        store(dst + 4 * i, _mm_unpacklo_epi64(first, second));
    }
    pixel_rows::portableRows.palette8(table, src + i, dst + 4 * i, count - i);
}

} // namespace

const pixel_rows::RowFunctions pixel_rows::sse2Rows{rowPalette8, rowR5G6B5, rowX1R5G5B5,
                                                    rowA1R5G5B5, rowA4R4G4B4, rowOpaque32};

#endif
