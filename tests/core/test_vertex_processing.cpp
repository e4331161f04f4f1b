/*
 * Checks the software vertex path from its small parts up to a whole run. Buffer arithmetic,
 * matrix product, projection, lighting and fog are each tested alone with numbers that can be
 * followed by hand. The last test then sends raw source vertices through processVertices and reads
 * the same kinds of results back from the destination layout. The helpers supply an identity
 * matrix, a 640x480 viewport and a point light without distance falloff, so the expected values
 * stay simple.
 */
#include "core/vertex_processing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

Matrix4 identity()
{
    Matrix4 m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1;
    return m;
}

struct SourceVertex {
    float x, y, z, nx, ny, nz, tu, tv;
};
struct DestinationVertex {
    float sx, sy, sz, rhw;
    uint32_t diffuse, specular;
    float tu, tv;
};
// The last test passes these structs as raw bytes with sizeof as stride, so padding or an added
// field would shift what is read and written.
static_assert(sizeof(SourceVertex) == 32 && sizeof(DestinationVertex) == 32, "layouts");

constexpr ScreenViewport screen640 = {0, 0, 640, 480, 0.0f, 1.0f};

// The light sits on the z axis. Only the constant attenuation is set, so within its range of 10
// the distance does not dim it.
ProcessingLight pointLight(float z, float red, float green, float blue)
{
    ProcessingLight light = {};
    light.point = true;
    light.position[2] = z;
    light.range = 10;
    light.attenuation[0] = 1;
    light.colour[0] = red;
    light.colour[1] = green;
    light.colour[2] = blue;
    return light;
}

TEST(VertexBufferArithmetic, SizesAndRanges)
{
    uint32_t bytes = 0;
    EXPECT_TRUE(vertexBufferBytes(1000, 32, bytes));
    EXPECT_EQ(bytes, 32000u);
    EXPECT_FALSE(vertexBufferBytes(0x10000000u, 32, bytes)) << "product past 32 bits";
    EXPECT_TRUE(vertexBufferBytes(0, 32, bytes));
    EXPECT_EQ(bytes, 0u);

    // An empty range may start right at the end (10 of 10) but not beyond it. In the wrapping row,
    // 2 + 0xFFFFFFFF is 1 in 32 bits, which a plain sum would take as inside.
    EXPECT_TRUE(vertexRangeInside(0, 10, 10));
    EXPECT_TRUE(vertexRangeInside(10, 0, 10));
    EXPECT_FALSE(vertexRangeInside(5, 6, 10));
    EXPECT_FALSE(vertexRangeInside(11, 0, 10));
    EXPECT_FALSE(vertexRangeInside(2, 0xFFFFFFFFu, 10)) << "a count that wraps around";
}

TEST(VertexBufferArithmetic, MatrixProductIsRowByColumn)
{
    Matrix4 scale = identity(), move = identity();
    scale.m[0][0] = 2;
    move.m[3][0] = 5;
    // A point is scaled first, then moved: (1 x 2) + 5.
    const float p[3] = {1, 0, 0};
    // The other order would give (1 + 5) x 2 = 12. The null viewport leaves the projected
    // coordinates unscaled.
    ScreenPoint moved = transformToScreen(multiplyMatrices(scale, move), p, nullptr);
    EXPECT_FLOAT_EQ(moved.sx, 7);
    EXPECT_FLOAT_EQ(moved.rhw, 1);
}

struct ScreenCase {
    const char *name;
    float x, y, z;
    float sx, sy, sz, rhw;
};

TEST(VertexProcessing, IdentityTransformsMapOntoTheViewport)
{
    // Clip space -1 to 1 spans the viewport with y turned over: x 0.5 gives 320 + 160 = 480, y 0.5
    // gives 240 - 120 = 120.
    const ScreenCase cases[] = {
        {"centre", 0, 0, 0.5f, 320, 240, 0.5f, 1},
        {"upper right quarter", 0.5f, 0.5f, 0.5f, 480, 120, 0.5f, 1},
        {"lower left corner", -1, -1, 0, 0, 480, 0, 1},
    };
    for (const ScreenCase &c : cases) {
        const float p[3] = {c.x, c.y, c.z};
        ScreenPoint s = transformToScreen(identity(), p, &screen640);
        EXPECT_FLOAT_EQ(s.sx, c.sx) << c.name;
        EXPECT_FLOAT_EQ(s.sy, c.sy) << c.name;
        EXPECT_FLOAT_EQ(s.sz, c.sz) << c.name;
        EXPECT_FLOAT_EQ(s.rhw, c.rhw) << c.name;
    }
}

TEST(VertexProcessing, PointsOutsideTheClipVolumeKeepTheirProjection)
{
    Matrix4 m = identity();
    m.m[3][3] = 2; // W = 2
    // With W = 2, x = 3 lies outside. The point is divided by W and its y negated, but the
    // viewport is not applied although one is passed: 3 / 2 = 1.5, not a pixel position.
    const float outside[3] = {3, 1, 1};
    ScreenPoint s = transformToScreen(m, outside, &screen640);
    EXPECT_FLOAT_EQ(s.sx, 1.5f);
    EXPECT_FLOAT_EQ(s.sy, -0.5f);
    EXPECT_FLOAT_EQ(s.sz, 0.5f);
    EXPECT_FLOAT_EQ(s.rhw, 2);

    const float inside[3] = {1, 1, 1};
    ScreenPoint noViewport = transformToScreen(m, inside, nullptr);
    EXPECT_FLOAT_EQ(noViewport.sx, 0.5f);
    EXPECT_FLOAT_EQ(noViewport.sy, -0.5f);
}

TEST(VertexProcessing, PointLightsAddPerChannelAndClamp)
{
    const float origin[3] = {0, 0, 0};
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    ProcessingLight lights[2] = {pointLight(5, 1, 0.5f, 0), pointLight(5, 1, 0.5f, 0)};
    // Half green is 127.5, cut to 127 (0x7F). With two lights green is 0xFE, not 0xFF, since each
    // light's share is cut to a whole number before the sum; red passes 255 and is clamped.
    EXPECT_EQ(lightVertex(origin, up, lights, 1), 0xFFFF7F00u);
    EXPECT_EQ(lightVertex(origin, down, lights, 1), 0xFF000000u);
    EXPECT_EQ(lightVertex(origin, up, lights, 2), 0xFFFFFE00u);

    ProcessingLight directional = pointLight(5, 1, 1, 1);
    // A light that is not a point light adds nothing, which leaves opaque black.
    directional.point = false;
    EXPECT_EQ(lightVertex(origin, up, &directional, 1), 0xFF000000u);
    // A light standing on the vertex gives nothing rather than a division by zero.
    ProcessingLight onVertex = pointLight(0, 1, 1, 1);
    EXPECT_EQ(lightVertex(origin, up, &onVertex, 1), 0xFF000000u);
}

TEST(VertexProcessing, FogGoesIntoTheSpecularAlpha)
{
    // Linear fog is (end - z) / (end - start), so 0.5 gives 127 after cutting 127.5. Equal start
    // and end give no fog instead of a division by zero.
    struct FogCase {
        const char *name;
        FogParameters fog;
        float z;
        uint32_t specular;
    } cases[] = {
        {"none", {FogMode::None, 0, 1, 1}, 0.5f, 0xFF000000u},
        {"linear halfway", {FogMode::Linear, 0, 1, 0}, 0.5f, 127u << 24},
        {"linear past the end", {FogMode::Linear, 0, 1, 0}, 2, 0},
        {"linear with start equal to end", {FogMode::Linear, 1, 1, 0}, 0.5f, 0xFF000000u},
        {"exp at zero depth", {FogMode::Exp, 0, 1, 1}, 0, 255u << 24},
        {"exp2", {FogMode::Exp2, 0, 1, 1}, 1, uint32_t(255 / 2.7182818f) << 24},
    };
    for (const FogCase &c : cases)
        EXPECT_EQ(fogSpecular(c.fog, c.z), c.specular) << c.name;
}

TEST(VertexProcessing, ProcessesARangeIntoTheScreenLayout)
{
    std::vector<SourceVertex> source = {{0, 0, 0.5f, 0, 0, 1, 0.25f, 0.75f},
                                        {0.5f, 0.5f, 0.5f, 0, 0, 1, 1, 0}};
    std::vector<DestinationVertex> destination(2);
    ProcessingLight light = pointLight(5, 1, 0.5f, 0);

    ProcessingSetup setup = {};
    setup.combined = identity();
    setup.viewport = &screen640;
    setup.extents = true;
    // Starts inside out, so the first vertex replaces both the minimum and the maximum.
    ScreenExtent extent = {1000, -1000, 1000, -1000};
    processVertices(setup, reinterpret_cast<const uint8_t *>(source.data()), sizeof(SourceVertex),
                    reinterpret_cast<uint8_t *>(destination.data()), sizeof(DestinationVertex), 2,
                    extent);
    EXPECT_FLOAT_EQ(destination[0].sx, 320);
    EXPECT_FLOAT_EQ(destination[1].sy, 120);
    EXPECT_EQ(destination[0].diffuse, 0xFF000000u) << "unlit";
    EXPECT_EQ(destination[0].specular, 0xFF000000u) << "unlit";
    EXPECT_FLOAT_EQ(destination[0].tu, 0.25f);
    EXPECT_FLOAT_EQ(destination[0].tv, 0.75f);
    EXPECT_FLOAT_EQ(extent.minX, 320);
    EXPECT_FLOAT_EQ(extent.maxX, 480);
    EXPECT_FLOAT_EQ(extent.minY, 120);
    EXPECT_FLOAT_EQ(extent.maxY, 240);

    // The second run lights and fogs the first vertex only. The setup holds a pointer to the
    // light, which must outlive the call.
    setup.light = true;
    setup.lights = &light;
    setup.lightCount = 1;
    setup.fog = {FogMode::Linear, 0, 1, 0};
    processVertices(setup, reinterpret_cast<const uint8_t *>(source.data()), sizeof(SourceVertex),
                    reinterpret_cast<uint8_t *>(destination.data()), sizeof(DestinationVertex), 1,
                    extent);
    EXPECT_EQ(destination[0].diffuse, 0xFFFF7F00u);
    EXPECT_EQ(destination[0].specular, 127u << 24);
}

} // namespace
