#pragma once
// How a surface's pixels lie in memory, and which Direct3D 9 format stands for its pixel
// format: plain integers in, plain integers out. Every size is computed with overflow checks,
// because all of them come from numbers the game passes.
#include <cstdint>
#include <optional>

constexpr std::uint32_t makeFourCC(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

constexpr std::uint32_t fourCCDxt1 = makeFourCC('D', 'X', 'T', '1');
constexpr std::uint32_t fourCCDxt2 = makeFourCC('D', 'X', 'T', '2');
constexpr std::uint32_t fourCCDxt3 = makeFourCC('D', 'X', 'T', '3');
constexpr std::uint32_t fourCCDxt4 = makeFourCC('D', 'X', 'T', '4');
constexpr std::uint32_t fourCCDxt5 = makeFourCC('D', 'X', 'T', '5');

// Only the five block-compressed codes are served; every other FourCC (YUY2, UYVY, ...) is not.
constexpr bool isBlockCompressedFourCC(std::uint32_t fourCC)
{
    return fourCC == fourCCDxt1 || fourCC == fourCCDxt2 || fourCC == fourCCDxt3 ||
           fourCC == fourCCDxt4 || fourCC == fourCCDxt5;
}

// A flip chain may have at most this many back buffers.
constexpr std::uint32_t maxBackBufferCount = 16;

// Surfaces of fewer bits per pixel are not served: their rows would not be whole bytes.
constexpr std::uint32_t minBitsPerPixel = 8;

struct SurfaceLayout {
    // Bytes from one row to the next (uncompressed surfaces; 0 for block-compressed ones).
    std::uint32_t pitch;
    // Bytes of the compressed image, 4x4 blocks of 8 (DXT1) or 16 bytes (block-compressed
    // surfaces; 0 for uncompressed ones).
    std::uint32_t linearSize;
    // Bytes the pixels take: rows of pitch bytes, or one byte per pixel of the image padded
    // to whole blocks (more than any DXT format needs). Video memory is charged this much.
    std::uint32_t pixelBytes;
    // The block the surface reserves: pixelBytes and one spare byte.
    std::uint32_t allocationBytes;
    // The in-memory DDS image of its Direct3D 9 objects: 128 header bytes and 4 bytes per
    // pixel.
    std::uint32_t imageBytes;
};

// The layout of a width x height surface of bitCount bits per pixel, or of the given
// block-compressed FourCC (bitCount is then not used). Nothing when a size does not fit in
// 32 bits or an uncompressed surface has fewer than minBitsPerPixel bits.
std::optional<SurfaceLayout> surfaceLayout(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t bitCount, std::uint32_t fourCC);

// The number of levels of a full mip chain from width x height down to 1 x 1.
std::uint32_t fullMipChainLength(std::uint32_t width, std::uint32_t height);

// Direct3D 9 format codes a surface can stand for.
enum : std::uint32_t {
    formatUnknown = 0,
    formatRgb32NoAlpha = 20, // the value of D3DFMT_R8G8B8, used here for 32-bit RGB
    formatA8R8G8B8 = 21,
    formatR5G6B5 = 23,
    formatX1R5G5B5 = 24,
    formatA1R5G5B5 = 25,
    formatA4R4G4B4 = 26,
    formatP8 = 41,
    formatD24S8 = 75,
    formatD16 = 80,
};

// The format of an uncompressed pixel format, by bit count, DDPF_ flags (compared whole) and
// the red, green, blue and alpha masks; formatUnknown when no entry matches.
std::uint32_t formatForPixelFormat(std::uint32_t bitCount, std::uint32_t flags,
                                   std::uint32_t redMask, std::uint32_t greenMask,
                                   std::uint32_t blueMask, std::uint32_t alphaMask);
