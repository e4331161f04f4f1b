/*
 * Turns the bits of a Direct3D 7 vertex format into a vertex size and a list of Direct3D 9
 * declaration elements, and checks a draw's counts against the limits. strideFromFvf and
 * buildVertexDeclaration walk the parts of a vertex in the same order, sharing the position table
 * and texCoordSetSize. A change to the order or size of a part therefore has to be made in both,
 * or the offsets and the stride drift apart. No state is kept between calls.
 */
#include "core/vertex_format.h"

namespace {

// Bytes of the position field: none, XYZ, XYZRHW, then XYZ with one to five blend weights.
constexpr unsigned positionSize[8] = {0, 12, 16, 16, 20, 24, 28, 32};

// The position field is bits 1 to 3, so the shift gives an index from 0 to 7 and cannot leave the
// table: XyzB2 (0x008) gives index 4, 20 bytes.
unsigned positionBytes(uint32_t fvf) { return positionSize[(fvf & Fvf::PositionMask) >> 1]; }

constexpr uint8_t floatTypeFor(unsigned floats) {
    return floats == 1 ? DeclType::Float1
         : floats == 2 ? DeclType::Float2
         : floats == 3 ? DeclType::Float3
                       : DeclType::Float4;
}

} // namespace

unsigned texCoordSetCount(uint32_t fvf) { return (fvf & Fvf::TexCountMask) >> Fvf::TexCountShift; }

// The early answer also guards the shift: for set 8 it would be 16 + 8 * 2 = 32, which is
// undefined for a 32-bit value.
unsigned texCoordSetSize(uint32_t fvf, unsigned set) {
    // Sets past the eighth have no size bits of their own.
    if (set >= Fvf::MaxTexCoordSets) return 8;
    // Set 1 has its bits at 18 and 19, so a format with 0x00040000 set reads 1 here, TexFormat3,
    // and the set takes 12 bytes.
    switch ((fvf >> (Fvf::TexCoordSizeShift + set * 2)) & 3u) {
    case Fvf::TexFormat1: return 4;
    case Fvf::TexFormat3: return 12;
    case Fvf::TexFormat4: return 16;
    default: return 8;
    }
}

// XYZ, normal and one set of default size (0x112) give 12 + 12 + 8 = 32 bytes.
unsigned strideFromFvf(uint32_t fvf) {
    unsigned stride = positionBytes(fvf);
    if (fvf & Fvf::Normal) stride += 12;
    if (fvf & Fvf::Reserved1) stride += 4;
    if (fvf & Fvf::Diffuse) stride += 4;
    if (fvf & Fvf::Specular) stride += 4;
    const unsigned sets = texCoordSetCount(fvf);
    for (unsigned set = 0; set < sets; ++set) stride += texCoordSetSize(fvf, set);
    return stride;
}

// Vertices left over after the last whole primitive are dropped: 7 in a triangle list make 2.
// Strips and fans test the count first because the unsigned subtraction would wrap.
unsigned primitiveCountFor(uint32_t primitiveType, unsigned count) {
    switch (primitiveType) {
    case PrimitiveType::PointList: return count;
    case PrimitiveType::LineList: return count / 2;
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
    // Only an indexed draw can fail here, since without indices the primitives never outnumber the
    // vertices. A triangle list passes with up to 196607 indices.
    return primitiveCountFor(primitiveType, indexed ? indexCount : vertexCount) <= maxDrawPrimitives;
}

bool fvfIsDrawable(uint32_t fvf) { return texCoordSetCount(fvf) <= Fvf::MaxTexCoordSets; }

bool buildVertexDeclaration(uint32_t fvf, VertexDeclarationLayout &layout) {
    layout = VertexDeclarationLayout{};
    // The count field can declare 15 sets but the element array has room for eight, so this
    // refusal is what keeps the appends below inside the array.
    if (!fvfIsDrawable(fvf)) return false;

    unsigned offset = 0;
    // Each element starts where the previous one ended, so the calls must follow the order of the
    // parts in memory.
    auto add = [&](uint8_t type, uint8_t usage, uint8_t usageIndex, unsigned size) {
        layout.elements[layout.count++] = {0, static_cast<uint16_t>(offset), type,
                                           declMethodDefault, usage, usageIndex};
        offset += size;
    };

    const uint32_t position = fvf & Fvf::PositionMask;
    if (position == Fvf::XyzRhw) {
        add(DeclType::Float4, DeclUsage::PositionT, 0, 16);
    } else if (position != 0) {
        add(DeclType::Float3, DeclUsage::Position, 0, 12);
        // XYZB1 to XYZB5 carry one to five blend weights after the position; a fifth weight
        // does not fit one element and gets a second.
        const unsigned weights = (positionBytes(fvf) - 12) / 4;
        // For XYZB5 the weights are (32 - 12) / 4 = 5: a Float4 at offset 12, then a Float1 at 28,
        // and the next part begins at 32.
        if (weights > 0) add(floatTypeFor(weights > 4 ? 4 : weights), DeclUsage::BlendWeight, 0,
                             (weights > 4 ? 4 : weights) * 4);
        if (weights > 4) add(DeclType::Float1, DeclUsage::BlendWeight, 1, 4);
    }
    if (fvf & Fvf::Normal) add(DeclType::Float3, DeclUsage::Normal, 0, 12);
    // The reserved dword has no element, but the parts after it lie behind it.
    if (fvf & Fvf::Reserved1) offset += 4;
    if (fvf & Fvf::Diffuse) add(DeclType::Color, DeclUsage::Color, 0, 4);
    if (fvf & Fvf::Specular) add(DeclType::Color, DeclUsage::Color, 1, 4);
    const unsigned sets = texCoordSetCount(fvf);
    for (unsigned set = 0; set < sets; ++set) {
        const unsigned size = texCoordSetSize(fvf, set);
        add(floatTypeFor(size / 4), DeclUsage::TexCoord, static_cast<uint8_t>(set), size);
    }
    layout.elements[layout.count++] = vertexElementEnd;
    return true;
}
