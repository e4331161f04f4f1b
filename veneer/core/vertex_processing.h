#pragma once
// The software transformation and lighting of ProcessVertices, and the size and range
// arithmetic of vertex buffers.
//
// Pure computation: no Windows or Direct3D header. Matrices are row-major and points are row
// vectors (p x M), as Direct3D's are.
#include <cstddef>
#include <cstdint>

struct Matrix4 {
    float m[4][4];
};

// a x b.
Matrix4 multiplyMatrices(const Matrix4 &a, const Matrix4 &b);

// Bytes of `vertexCount` vertices of `stride` bytes; false when the product does not fit in
// 32 bits.
bool vertexBufferBytes(uint32_t vertexCount, uint32_t stride, uint32_t &bytes);

// Vertices first .. first + count - 1 all lie among `total` vertices (no wrap-around).
bool vertexRangeInside(uint32_t first, uint32_t count, uint32_t total);

// The screen rectangle and depth range vertices are mapped into.
struct ScreenViewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

// A light that ProcessVertices lights with; only point lights give light.
struct ProcessingLight {
    bool point;
    float position[3];
    float range;
    float attenuation[3]; // constant, linear, quadratic
    float colour[3];      // red, green, blue
};

// D3DFOG_* modes.
namespace FogMode {
constexpr uint32_t None = 0;
constexpr uint32_t Exp = 1;
constexpr uint32_t Exp2 = 2;
constexpr uint32_t Linear = 3;
} // namespace FogMode

struct FogParameters {
    uint32_t mode;
    float start, end, density;
};

constexpr uint32_t opaqueBlack = 0xFF000000u;

// Transforms the untransformed point by `combined` (world x view x projection). A point
// inside the clip volume is mapped onto `viewport` when there is one; any other keeps its
// projected coordinates (X/W, -Y/W, Z/W) with W as its rhw.
struct ScreenPoint {
    float sx, sy, sz, rhw;
};
ScreenPoint transformToScreen(const Matrix4 &combined, const float position[3],
                              const ScreenViewport *viewport);

// The diffuse colour that the lights give a vertex at `position` with `normal`, both in the
// vertex's own space, as 0xFFRRGGBB.
uint32_t lightVertex(const float position[3], const float normal[3], const ProcessingLight *lights,
                     unsigned lightCount);

// The specular colour carrying fog in its alpha for depth `z`; opaque black for no fog.
uint32_t fogSpecular(const FogParameters &fog, float z);

// What one ProcessVertices call works with besides the vertices.
struct ProcessingSetup {
    Matrix4 combined;
    const ScreenViewport *viewport; // nullptr: no screen mapping
    bool light;                     // light and fog the vertices
    const ProcessingLight *lights;
    unsigned lightCount;
    FogParameters fog;
    bool extents; // widen `extent` to take in every vertex written
};

struct ScreenExtent {
    float minX, maxX, minY, maxY;
};

// Reads `count` vertices of the XYZ|NORMAL|TEX1 layout (x y z, normal, tu tv at the front of
// each) from `source` and writes them transformed into the XYZRHW|DIFFUSE|SPECULAR|TEX1
// layout at the front of each vertex of `destination`. Both ranges must lie inside their
// buffers.
void processVertices(const ProcessingSetup &setup, const uint8_t *source, uint32_t sourceStride,
                     uint8_t *destination, uint32_t destinationStride, uint32_t count,
                     ScreenExtent &extent);
