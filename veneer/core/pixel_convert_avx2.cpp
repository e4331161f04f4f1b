// The row loops for AVX2: sixteen 16-bit pixels or eight 32-bit ones to a register. Each gives
// exactly the portable loop's bytes (pixel_convert.cpp); what is left of a row after the last
// whole register goes to the SSE2 loop, which hands its own rest to the portable one.
//
// AVX2 unpacks within each 128-bit half. Sixteen 16-bit pixels are therefore loaded with
// their quarters in the order 0 2 | 1 3, so that the low unpack of both halves gives pixels
// 0-7 in order and the high unpack pixels 8-15.
#include "core/pixel_convert_rows.h"

#ifdef VENEER_X86_ROWS
#include <immintrin.h>

#include <cstring>

#define AVX2_ROW __attribute__((target("avx2")))
#define AVX2_STEP static inline __attribute__((target("avx2"), always_inline))

namespace {

AVX2_STEP __m256i load(const std::uint8_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

AVX2_STEP void store(std::uint8_t *p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

AVX2_STEP __m256i lanes16(int value) { return _mm256_set1_epi16(static_cast<short>(value)); }

AVX2_STEP __m256i load16Pixels(const std::uint8_t *p)
{
    return _mm256_permute4x64_epi64(load(p), 0xD8);
}

AVX2_STEP void storeJoined(std::uint8_t *dst, __m256i blueGreen, __m256i redAlpha)
{
    store(dst, _mm256_unpacklo_epi16(blueGreen, redAlpha));
    store(dst + 32, _mm256_unpackhi_epi16(blueGreen, redAlpha));
}

// The portable loops' high multiply (see pixel_convert.cpp), sixteen lanes at a time.
AVX2_STEP __m256i blue5(__m256i s)
{
    return _mm256_mulhi_epu16(_mm256_slli_epi16(s, 11), lanes16(264));
}

AVX2_STEP __m256i widenedBlueGreen565(__m256i s)
{
    const __m256i g = _mm256_mulhi_epu16(_mm256_and_si256(s, lanes16(0x07E0)), lanes16(8320));
    return _mm256_or_si256(blue5(s), _mm256_slli_epi16(g, 8));
}

AVX2_STEP __m256i widenedRed565(__m256i s)
{
    return _mm256_mulhi_epu16(_mm256_and_si256(s, lanes16(0xF800)), lanes16(264));
}

AVX2_STEP __m256i widenedBlueGreen555(__m256i s)
{
    const __m256i g = _mm256_mulhi_epu16(_mm256_and_si256(s, lanes16(0x03E0)), lanes16(16896));
    return _mm256_or_si256(blue5(s), _mm256_slli_epi16(g, 8));
}

AVX2_STEP __m256i widenedRed555(__m256i s)
{
    return _mm256_mulhi_epu16(_mm256_and_si256(s, lanes16(0x7C00)), lanes16(528));
}

// The staged colour where it still reduces to the game's R5G6B5 pixel, the widened one
// elsewhere; opaque either way. (This loop is bound by its operations, not by memory: the
// blend saves one in five.)
AVX2_STEP __m256i keepOrWiden(__m256i staged, __m256i widened)
{
    staged = _mm256_or_si256(staged, _mm256_set1_epi32(static_cast<int>(0xFF000000u)));
    const __m256i fits = _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_xor_si256(staged, widened), _mm256_set1_epi32(0x00F8FCF8)),
        _mm256_setzero_si256());
    return _mm256_blendv_epi8(widened, staged, fits);
}

AVX2_ROW void rowR5G6B5(const std::uint8_t *src, std::uint8_t *dst, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i s = load16Pixels(src + 2 * i);
        const __m256i blueGreen = widenedBlueGreen565(s);
        const __m256i redAlpha = _mm256_or_si256(widenedRed565(s), lanes16(0xFF00));
        std::uint8_t *d = dst + 4 * i;
        store(d, keepOrWiden(load(d), _mm256_unpacklo_epi16(blueGreen, redAlpha)));
        store(d + 32, keepOrWiden(load(d + 32), _mm256_unpackhi_epi16(blueGreen, redAlpha)));
    }
    pixel_rows::sse2Rows.r5g6b5(src + 2 * i, dst + 4 * i, count - i);
}

AVX2_ROW void rowX1R5G5B5(const std::uint8_t *src, std::uint8_t *dst, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i s = load16Pixels(src + 2 * i);
        storeJoined(dst + 4 * i, widenedBlueGreen555(s),
                    _mm256_or_si256(widenedRed555(s), lanes16(0xFF00)));
    }
    pixel_rows::sse2Rows.x1r5g5b5(src + 2 * i, dst + 4 * i, count - i);
}

AVX2_ROW void rowA1R5G5B5(const std::uint8_t *src, std::uint8_t *dst, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i s = load16Pixels(src + 2 * i);
        const __m256i alpha = _mm256_and_si256(_mm256_srai_epi16(s, 15), lanes16(0xFF00));
        storeJoined(dst + 4 * i, widenedBlueGreen555(s),
                    _mm256_or_si256(widenedRed555(s), alpha));
    }
    pixel_rows::sse2Rows.a1r5g5b5(src + 2 * i, dst + 4 * i, count - i);
}

// Nibbles interleaved bytewise, then n x 17 as n | n << 4 (see the SSE2 loop).
AVX2_ROW void rowA4R4G4B4(const std::uint8_t *src, std::uint8_t *dst, std::size_t count)
{
    const __m256i nibbles = lanes16(0x0F0F);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i s = load16Pixels(src + 2 * i);
        const __m256i blueRed = _mm256_and_si256(s, nibbles);
        const __m256i greenAlpha = _mm256_and_si256(_mm256_srli_epi16(s, 4), nibbles);
        const __m256i first = _mm256_unpacklo_epi8(blueRed, greenAlpha);
        const __m256i second = _mm256_unpackhi_epi8(blueRed, greenAlpha);
        store(dst + 4 * i, _mm256_or_si256(first, _mm256_slli_epi16(first, 4)));
        store(dst + 4 * i + 32, _mm256_or_si256(second, _mm256_slli_epi16(second, 4)));
    }
    pixel_rows::sse2Rows.a4r4g4b4(src + 2 * i, dst + 4 * i, count - i);
}

AVX2_ROW void rowOpaque32(const std::uint8_t *src, std::uint8_t *dst, std::size_t count)
{
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const std::uint8_t *s = src + 4 * i;
        std::uint8_t *d = dst + 4 * i;
        const __m256i a = load(s), b = load(s + 32), c = load(s + 64), e = load(s + 96);
        store(d, _mm256_or_si256(a, opaque));
        store(d + 32, _mm256_or_si256(b, opaque));
        store(d + 64, _mm256_or_si256(c, opaque));
        store(d + 96, _mm256_or_si256(e, opaque));
    }
    for (; i + 8 <= count; i += 8)
        store(dst + 4 * i, _mm256_or_si256(load(src + 4 * i), opaque));
    pixel_rows::sse2Rows.opaque32(src + 4 * i, dst + 4 * i, count - i);
}

// Eight table reads inserted into one register and stored at once; the indices come four
// to a 32-bit load. The gather instruction measured slower than these single reads.
AVX2_STEP __m128i fourEntries(const std::uint32_t *table, const std::uint8_t *src)
{
    std::uint32_t indices;
    std::memcpy(&indices, src, sizeof indices);
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(table[indices & 0xFF]));
    v = _mm_insert_epi32(v, static_cast<int>(table[(indices >> 8) & 0xFF]), 1);
    v = _mm_insert_epi32(v, static_cast<int>(table[(indices >> 16) & 0xFF]), 2);
    return _mm_insert_epi32(v, static_cast<int>(table[indices >> 24]), 3);
}

AVX2_ROW void rowPalette8(const std::uint32_t *table, const std::uint8_t *src,
                          std::uint8_t *dst, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i first = _mm256_castsi128_si256(fourEntries(table, src + i));
        store(dst + 4 * i, _mm256_inserti128_si256(first, fourEntries(table, src + i + 4), 1));
    }
    pixel_rows::sse2Rows.palette8(table, src + i, dst + 4 * i, count - i);
}

} // namespace

const pixel_rows::RowFunctions pixel_rows::avx2Rows{rowPalette8, rowR5G6B5, rowX1R5G5B5,
                                                    rowA1R5G5B5, rowA4R4G4B4, rowOpaque32};

#endif
