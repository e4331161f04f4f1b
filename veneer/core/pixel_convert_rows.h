#pragma once
// The row loops behind convertPixels, one table for each instruction set. pixel_convert.cpp
// holds the portable loops (the reference every other set must match pixel for pixel, and
// what a processor without SSE2 runs) and chooses a table; pixel_convert_sse2.cpp and
// pixel_convert_avx2.cpp hold the vector loops, written with intrinsics so that their speed
// does not hang on the optimisation level or on what the vectoriser makes of a loop.
#include <cstddef>
#include <cstdint>

namespace pixel_rows {

using RowFunction = void (*)(const std::uint8_t *source, std::uint8_t *destination,
                             std::size_t count);
// table: the A8R8G8B8 value of every index.
using PaletteRowFunction = void (*)(const std::uint32_t *table, const std::uint8_t *source,
                                    std::uint8_t *destination, std::size_t count);

struct RowFunctions {
    PaletteRowFunction palette8;
    RowFunction r5g6b5;    // reads destination as well: keeps a staged colour that still fits
    RowFunction x1r5g5b5;
    RowFunction a1r5g5b5;
    RowFunction a4r4g4b4;
    RowFunction opaque32;  // blue, green, red of a 32-bit pixel, made opaque
};

extern const RowFunctions portableRows;
#if defined(__i386__) || defined(__x86_64__)
#define VENEER_X86_ROWS 1
extern const RowFunctions sse2Rows;
extern const RowFunctions avx2Rows;
#endif

} // namespace pixel_rows
