#include "core/vertex_format.h"

#include <gtest/gtest.h>

namespace {

// Does no range check, so the tests can also build words with 9 to 15 sets.
constexpr uint32_t tex(unsigned sets) { return sets << Fvf::TexCountShift; }
// Each set has a two-bit size field, set 0 in the lowest. The result is meant to be ORed into a
// word whose field is still zero; a field left at zero means two floats.
constexpr uint32_t texSize(unsigned set, uint32_t format) {
    return format << (Fvf::TexCoordSizeShift + set * 2);
}

struct StrideCase {
    const char *name;
    uint32_t fvf;
    unsigned stride;
};

TEST(StrideFromFvf, Table) {
    // The stride is the sum of the parts. XYZ (12) + diffuse (4) + one two-float set (8) is 24;
    // XYZB5 adds five weights to the position, 12 + 20 = 32, and a normal makes it 44; sizes 1 and
    // 3 give 12 + 4 + 12 = 28.
    const StrideCase cases[] = {
        {"XYZ|DIFFUSE|TEX1", Fvf::Xyz | Fvf::Diffuse | tex(1), 24},
        {"XYZRHW|DIFFUSE|SPECULAR|TEX1", 0x1C4, 32},
        {"XYZ|NORMAL|TEX2", Fvf::Xyz | Fvf::Normal | tex(2), 40},
        {"XYZB1|TEX1", Fvf::XyzB1 | tex(1), 24},
        {"XYZB3", Fvf::XyzB3, 24},
        {"XYZB5|NORMAL", Fvf::XyzB5 | Fvf::Normal, 44},
        {"nothing", 0, 0},
        {"XYZ", Fvf::Xyz, 12},
        {"XYZRHW", Fvf::XyzRhw, 16},
        {"XYZB2", Fvf::XyzB2, 20},
        {"XYZB4", Fvf::XyzB4, 28},
        {"XYZB5", Fvf::XyzB5, 32},
        {"XYZ|RESERVED1", Fvf::Xyz | Fvf::Reserved1, 16},
        {"XYZ|SPECULAR", Fvf::Xyz | Fvf::Specular, 16},
        {"XYZ|TEX8", Fvf::Xyz | tex(8), 12 + 64},
        // The size bits give each set its own float count.
        {"XYZ|TEX1 size 3", Fvf::Xyz | tex(1) | texSize(0, Fvf::TexFormat3), 24},
        {"XYZ|TEX1 size 4", Fvf::Xyz | tex(1) | texSize(0, Fvf::TexFormat4), 28},
        {"XYZ|TEX1 size 1", Fvf::Xyz | tex(1) | texSize(0, Fvf::TexFormat1), 16},
        {"XYZ|TEX2 sizes 1,3",
         Fvf::Xyz | tex(2) | texSize(0, Fvf::TexFormat1) | texSize(1, Fvf::TexFormat3), 28},
        {"XYZRHW|DIFFUSE|TEX3 set 2 size 4",
         Fvf::XyzRhw | Fvf::Diffuse | tex(3) | texSize(2, Fvf::TexFormat4), 16 + 4 + 8 + 8 + 16},
        {"XYZ|TEX8 set 7 size 1", Fvf::Xyz | tex(8) | texSize(7, Fvf::TexFormat1), 12 + 56 + 4},
        // Size bits of sets the format does not declare change nothing.
        {"XYZ|TEX1 size bits of set 1", Fvf::Xyz | tex(1) | texSize(1, Fvf::TexFormat4), 20},
    };
    for (const StrideCase &c : cases) EXPECT_EQ(strideFromFvf(c.fvf), c.stride) << c.name;
}

struct CountCase {
    // A plain integer, so the table can also hold codes that name no primitive type.
    uint32_t type;
    unsigned count;
    unsigned primitives;
};

TEST(PrimitiveCountFor, Table) {
    // Lists drop an incomplete tail (7 vertices make 2 triangles). Strips and fans lose the first
    // one or two vertices, and counts too short for one primitive give 0 instead of wrapping below
    // zero. Unknown types 0 and 9 return the count unchanged.
    const CountCase cases[] = {
        {PrimitiveType::PointList, 0, 0},     {PrimitiveType::PointList, 5, 5},
        {PrimitiveType::LineList, 0, 0},      {PrimitiveType::LineList, 1, 0},
        {PrimitiveType::LineList, 5, 2},      {PrimitiveType::LineStrip, 0, 0},
        {PrimitiveType::LineStrip, 1, 0},     {PrimitiveType::LineStrip, 2, 1},
        {PrimitiveType::LineStrip, 9, 8},     {PrimitiveType::TriangleList, 2, 0},
        {PrimitiveType::TriangleList, 3, 1},  {PrimitiveType::TriangleList, 7, 2},
        {PrimitiveType::TriangleList, 6, 2},  {PrimitiveType::TriangleStrip, 0, 0},
        {PrimitiveType::TriangleStrip, 1, 0}, {PrimitiveType::TriangleStrip, 2, 0},
        {PrimitiveType::TriangleStrip, 3, 1}, {PrimitiveType::TriangleStrip, 10, 8},
        {PrimitiveType::TriangleFan, 0, 0},   {PrimitiveType::TriangleFan, 2, 0},
        {PrimitiveType::TriangleFan, 3, 1},   {PrimitiveType::TriangleFan, 6, 4},
        {0, 7, 7},                            {9, 4, 4},
    };
    for (const CountCase &c : cases)
        EXPECT_EQ(primitiveCountFor(c.type, c.count), c.primitives)
            << "type " << c.type << " count " << c.count;
}

// The limits hold at 65,535 vertices and primitives; the primitives of an indexed draw
// come from its indices, so a triangle list may name three times as many.
TEST(DrawCountsWithinLimits, Table) {
    struct Case {
        uint32_t type;
        unsigned vertices, indices;
        bool indexed, allowed;
    };
    // Rows sit on both sides of the limit. 3 x 65535 indices make 65,535 triangles and pass, and
    // three more are refused; a line strip of 65,536 indices has 65,535 lines and passes. Vertices
    // are limited separately: 65,536 points are refused even with 3 indices.
    const Case cases[] = {
        {PrimitiveType::PointList, 65535, 0, false, true},
        {PrimitiveType::PointList, 65536, 0, false, false},
        {PrimitiveType::TriangleList, 65536, 0, false, false},
        {PrimitiveType::TriangleStrip, 65537, 0, false, false},
        {PrimitiveType::TriangleList, 3, 3 * 65535, true, true},
        {PrimitiveType::TriangleList, 3, 3 * 65535 + 3, true, false},
        {PrimitiveType::TriangleList, 3, 0x7FFFFFFF, true, false},
        {PrimitiveType::LineStrip, 3, 65536, true, true},
        {PrimitiveType::LineStrip, 3, 65537, true, false},
        {PrimitiveType::PointList, 65536, 3, true, false},
        {PrimitiveType::TriangleList, 0x08000001, 0, false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(drawCountsWithinLimits(c.type, c.vertices, c.indices, c.indexed), c.allowed)
            << "type " << c.type << " vertices " << c.vertices << " indices " << c.indices;
    // Goes one below and two above the known codes 1 to 6.
    for (uint32_t type = 0; type <= 8; ++type)
        EXPECT_EQ(primitiveTypeKnown(type), type >= 1 && type <= 6) << type;
}

} // namespace
