/*
 * Turns the bit fields of a vertex format into byte sizes, and the counts of a draw into
 * primitives checked against the limits. The stride adds the position size from a table, the
 * fixed-size fields and the size of each declared texture-coordinate set. The functions share no
 * state, so they can be called in whatever order suits.
 */
#include "core/vertex_format.h"

namespace {

// Bytes of the position field: none, XYZ, XYZRHW, then XYZ with one to five blend weights.
constexpr unsigned positionSize[8] = {0, 12, 16, 16, 20, 24, 28, 32};

// The mask leaves bits 1 to 3, so the shifted index stays within 0 to 7: XyzB1 (6) gives index 3,
// 16 bytes.
unsigned positionBytes(uint32_t fvf) { return positionSize[(fvf & Fvf::PositionMask) >> 1]; }

} // namespace

unsigned texCoordSetCount(uint32_t fvf) { return (fvf & Fvf::TexCountMask) >> Fvf::TexCountShift; }

unsigned texCoordSetSize(uint32_t fvf, unsigned set) {
    // Sets past the eighth have no size bits of their own.
    if (set >= Fvf::MaxTexCoordSets) return 8;
    switch ((fvf >> (Fvf::TexCoordSizeShift + set * 2)) & 3u) {
    case Fvf::TexFormat1: return 4;
    case Fvf::TexFormat3: return 12;
    case Fvf::TexFormat4: return 16;
    default: return 8;
    }
}

unsigned strideFromFvf(uint32_t fvf) {
    unsigned stride = positionBytes(fvf);
    if (fvf & Fvf::Normal) stride += 12;
    if (fvf & Fvf::Reserved1) stride += 4;
    if (fvf & Fvf::Diffuse) stride += 4;
    if (fvf & Fvf::Specular) stride += 4;
    const unsigned sets = texCoordSetCount(fvf);
    // For 0x112 this gives 12 (XYZ) + 12 (normal) + 8 (one set of two floats) = 32.
    for (unsigned set = 0; set < sets; ++set) stride += texCoordSetSize(fvf, set);
    return stride;
}

unsigned primitiveCountFor(uint32_t primitiveType, unsigned count) {
    switch (primitiveType) {
    case PrimitiveType::PointList: return count;
    case PrimitiveType::LineList: return count / 2;
    // Counts are unsigned: without the test, 0 - 1 would wrap to a huge primitive count.
    case PrimitiveType::LineStrip: return count < 2 ? 0 : count - 1;
    case PrimitiveType::TriangleList: return count / 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan: return count < 3 ? 0 : count - 2;
    default: return count;
    }
}

bool primitiveTypeKnown(uint32_t primitiveType) {
    return primitiveType >= PrimitiveType::PointList && primitiveType <= PrimitiveType::TriangleFan;
}

bool drawCountsWithinLimits(uint32_t primitiveType, unsigned vertexCount, unsigned indexCount,
                            bool indexed) {
    if (vertexCount > maxDrawVertices) return false;
    // An unknown type yields the count itself, so the limit still bounds it.
    return primitiveCountFor(primitiveType, indexed ? indexCount : vertexCount) <= maxDrawPrimitives;
}

bool fvfIsDrawable(uint32_t fvf) { return texCoordSetCount(fvf) <= Fvf::MaxTexCoordSets; }
