#pragma once
// Facts about Direct3D 7 flexible vertex formats: the size of one vertex and the primitives a
// draw makes.
//
// Pure computation: no Windows or Direct3D header.
#include <cstdint>

// D3DFVF_* bits of Direct3D 7.
namespace Fvf {
constexpr uint32_t PositionMask = 0x00E;
constexpr uint32_t Xyz = 0x002;
constexpr uint32_t XyzRhw = 0x004;
constexpr uint32_t XyzB1 = 0x006;
constexpr uint32_t XyzB2 = 0x008;
constexpr uint32_t XyzB3 = 0x00A;
constexpr uint32_t XyzB4 = 0x00C;
constexpr uint32_t XyzB5 = 0x00E;
constexpr uint32_t Normal = 0x010;
constexpr uint32_t Reserved1 = 0x020;
constexpr uint32_t Diffuse = 0x040;
constexpr uint32_t Specular = 0x080;
constexpr uint32_t TexCountMask = 0xF00;
constexpr unsigned TexCountShift = 8;
// D3DFVF_TEXCOORDSIZEn: two bits per set from bit 16 on.
constexpr unsigned TexCoordSizeShift = 16;
constexpr uint32_t TexFormat2 = 0; // two floats, the value when no size bit is set
constexpr uint32_t TexFormat3 = 1;
constexpr uint32_t TexFormat4 = 2;
constexpr uint32_t TexFormat1 = 3;
// Direct3D 7 draws at most eight texture-coordinate sets.
constexpr unsigned MaxTexCoordSets = 8;
} // namespace Fvf

// Moves pre-transformed coordinates (the draws of every version, and the presentation's quad)
// onto Direct3D 9's pixel centres: half a hundredth short of half a pixel.
constexpr float pixelCentreShift = 0.49f;

// D3DPRIMITIVETYPE values.
namespace PrimitiveType {
constexpr uint32_t PointList = 1;
constexpr uint32_t LineList = 2;
constexpr uint32_t LineStrip = 3;
constexpr uint32_t TriangleList = 4;
constexpr uint32_t TriangleStrip = 5;
constexpr uint32_t TriangleFan = 6;
} // namespace PrimitiveType

// Number of texture-coordinate sets the format declares (0-15; see fvfIsDrawable).
unsigned texCoordSetCount(uint32_t fvf);
// Bytes of texture-coordinate set `set` (4, 8, 12 or 16), from its size bits.
unsigned texCoordSetSize(uint32_t fvf, unsigned set);

// Vertex size in bytes: the position (by the position field), normal, the reserved dword,
// diffuse, specular and every texture-coordinate set at its declared size.
unsigned strideFromFvf(uint32_t fvf);

// Primitives drawn from `count` vertices (or indices, for an indexed draw). A count below
// the type's minimum (2 for a line strip, 3 for a triangle strip or fan) gives 0; an unknown
// type gives `count`.
unsigned primitiveCountFor(uint32_t primitiveType, unsigned count);

// The most vertices and primitives one draw of Direct3D 7 may name (D3DMAXNUMVERTICES,
// D3DMAXNUMPRIMITIVES).
constexpr unsigned maxDrawVertices = 65535;
constexpr unsigned maxDrawPrimitives = 65535;

// One of the six primitive types.
bool primitiveTypeKnown(uint32_t primitiveType);

// A draw's counts within Direct3D 7's limits, judged before any of its memory is read: the
// vertex count, and the primitives its vertices (or, when indexed, its indices) make.
bool drawCountsWithinLimits(uint32_t primitiveType, unsigned vertexCount, unsigned indexCount,
                            bool indexed);

// A format the batch can carry: no more texture-coordinate sets than Direct3D 7 has.
bool fvfIsDrawable(uint32_t fvf);
