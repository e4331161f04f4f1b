#pragma once
// The way back from the staging copy: Lock's read-back of what the device drew into a 16-bit
// surface. Each channel keeps the top bits its mask has room for, which undoes the widening
// of the 16-bit conversions exactly (their low bits only repeat the top ones).
#include <cstddef>
#include <cstdint>

struct PackedPixelMasks {
    std::uint32_t redMask;
    std::uint32_t greenMask;
    std::uint32_t blueMask;
    std::uint32_t alphaMask;
};

// Reduces count staging pixels (4 bytes each: blue, green, red, alpha) to 16-bit pixels of
// the given masks, written little-endian to destination. Bits of no mask stay 0.
void reduceStagingPixels16(const PackedPixelMasks &masks, const std::uint8_t *staging,
                           std::uint8_t *destination, std::size_t count);
