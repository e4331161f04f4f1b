#include "core/vertex_processing.h"

#include <gtest/gtest.h>

#include <cmath>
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

// ---- The vertex processing of execute buffers ----------------------------------------

namespace {

TEST(ViewportForms, ScalesAndClipVolumesConvertBothWays)
{
    struct Case {
        const char *name;
        uint32_t width, height;
        ViewportScales scales;
        ViewportClipVolume clip;
    };
    const Case cases[] = {
        {"scales of half the size", 640, 480, {320, 240, 1, 1}, {-1, 1, 2, 2}},
        {"square pixels on a wide viewport", 640, 480, {240, 240, 640.0f / 480, 1}, {-640.0f / 480, 1, 1280.0f / 480, 2}},
        {"scales of the whole size", 200, 100, {200, 100, 0.5f, 0.5f}, {-0.5f, 0.5f, 1, 1}},
    };
    for (const Case &c : cases) {
        const ViewportClipVolume clip = clipVolumeFromScales(c.width, c.height, c.scales);
        EXPECT_FLOAT_EQ(clip.x, c.clip.x) << c.name;
        EXPECT_FLOAT_EQ(clip.y, c.clip.y) << c.name;
        EXPECT_FLOAT_EQ(clip.width, c.clip.width) << c.name;
        EXPECT_FLOAT_EQ(clip.height, c.clip.height) << c.name;
        const ViewportScales back = scalesFromClipVolume(c.width, c.height, clip);
        EXPECT_FLOAT_EQ(back.scaleX, c.scales.scaleX) << c.name;
        EXPECT_FLOAT_EQ(back.scaleY, c.scales.scaleY) << c.name;
        EXPECT_FLOAT_EQ(back.maxX, c.scales.maxX) << c.name;
        EXPECT_FLOAT_EQ(back.maxY, c.scales.maxY) << c.name;
    }
    // Scales of 0, negative or not finite, and a volume of no size, stand for the usual one.
    for (float bad : {0.0f, -5.0f, INFINITY, NAN}) {
        const ViewportClipVolume clip = clipVolumeFromScales(640, 480, {bad, bad, 1, 1});
        EXPECT_EQ(clip.width, 2.0f);
        EXPECT_EQ(clip.height, 2.0f);
        const ViewportScales scales = scalesFromClipVolume(640, 480, {0, 0, bad == -5.0f ? 0.0f : bad, 0});
        EXPECT_EQ(scales.scaleX, 320.0f);
        EXPECT_EQ(scales.scaleY, 240.0f);
    }
}

TEST(ViewportForms, TheClipVolumeMapsOntoTheRectangle)
{
    // The volume's top-left corner lands on the rectangle's, its far corner on the far one.
    const ViewportMapping m = viewportMapping({10, 20, 200, 100, 0.0f, 1.0f}, {-0.5f, 2.0f, 1.0f, 4.0f});
    EXPECT_FLOAT_EQ(m.offsetX + -0.5f * m.scaleX, 10.0f);
    EXPECT_FLOAT_EQ(m.offsetY - 2.0f * m.scaleY, 20.0f);
    EXPECT_FLOAT_EQ(m.offsetX + 0.5f * m.scaleX, 210.0f);
    EXPECT_FLOAT_EQ(m.offsetY - -2.0f * m.scaleY, 120.0f);
    const ViewportMapping usual = viewportMapping({0, 0, 640, 480, 0.0f, 1.0f}, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(usual.offsetX, 320.0f);
    EXPECT_FLOAT_EQ(usual.scaleY, 240.0f);
}

SceneLight directional(float x, float y, float z, float red, float green, float blue)
{
    SceneLight light = {};
    light.type = SceneLightType::Directional;
    light.direction[0] = x;
    light.direction[1] = y;
    light.direction[2] = z;
    light.colour[0] = red;
    light.colour[1] = green;
    light.colour[2] = blue;
    return light;
}

TEST(SceneLighting, MaterialLightsAndAmbientAddUpAsDirect3DLightsThem)
{
    const SceneMaterial white = {{1, 1, 1, 0.5f}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    const float origin[3] = {0, 0, 0}, up[3] = {0, 0, -1}, noAmbient[3] = {0, 0, 0};
    const SceneLight facing = directional(0, 0, 1, 1, 0.5f, 0);
    // Straight on: the light's colour, the material's diffuse alpha.
    EXPECT_EQ(lightSceneVertex(origin, up, &facing, 1, white, noAmbient), 0x80FF8000u);
    // At 60 degrees: half of it.
    const SceneLight slanted = directional(0, -0.8660254f, 0.5f, 1, 1, 1);
    EXPECT_EQ(lightSceneVertex(origin, up, &slanted, 1, white, noAmbient) & 0xFFFFFF, 0x808080u);
    // From behind: nothing but the ambient light times the material's ambient colour, and
    // the emissive colour.
    const SceneLight behind = directional(0, 0, -1, 1, 1, 1);
    const SceneMaterial glowing = {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0.25f, 0}};
    const float grey[3] = {0.4f, 0.4f, 0.4f};
    EXPECT_EQ(lightSceneVertex(origin, up, &behind, 1, glowing, grey), 0xFF333373u);
    // Two lights add up, clamped.
    const SceneLight both[2] = {facing, facing};
    EXPECT_EQ(lightSceneVertex(origin, up, both, 2, white, noAmbient) & 0xFFFFFF, 0xFFFF00u);
}

TEST(SceneLighting, PointAndSpotLightsFallOffWithDistanceRangeAndCone)
{
    const SceneMaterial white = {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const float origin[3] = {0, 0, 0}, toward[3] = {0, 0, 1}, none[3] = {0, 0, 0};
    SceneLight point = {};
    point.type = SceneLightType::Point;
    point.colour[0] = point.colour[1] = point.colour[2] = 1;
    point.position[2] = 2;
    point.range = 10;
    point.attenuation[0] = 0;
    point.attenuation[1] = 1; // 1 / d
    EXPECT_EQ(lightSceneVertex(origin, toward, &point, 1, white, none), 0xFF808080u);
    point.range = 1.5f; // out of reach
    EXPECT_EQ(lightSceneVertex(origin, toward, &point, 1, white, none), 0xFF000000u);

    SceneLight spot = point;
    spot.type = SceneLightType::Spot;
    spot.range = 10;
    spot.attenuation[0] = 1;
    spot.attenuation[1] = 0;
    spot.direction[2] = -1; // from (0, 0, 2) straight down on the origin
    spot.theta = 0.2f;
    spot.phi = 0.4f;
    spot.falloff = 1;
    EXPECT_EQ(lightSceneVertex(origin, toward, &spot, 1, white, none), 0xFFFFFFFFu);
    const float aside[3] = {2, 0, 0}; // 45 degrees off the axis: outside the cone
    EXPECT_EQ(lightSceneVertex(aside, toward, &spot, 1, white, none), 0xFF000000u);
}

struct LitVertex {
    float x, y, z;
    uint32_t reserved, colour, specular;
    float tu, tv;
};
struct TlRecord {
    float sx, sy, sz, rhw;
    uint32_t colour, specular;
    float tu, tv;
};
static_assert(sizeof(LitVertex) == 32 && sizeof(TlRecord) == 32, "layouts");

SceneProcessing plainSetup()
{
    SceneProcessing setup = {};
    setup.world = identity();
    setup.combined = identity();
    setup.mapping = viewportMapping({0, 0, 640, 480, 0.0f, 1.0f}, {-1, 1, 2, 2});
    return setup;
}

TEST(SceneProcessing, LitVerticesLandWhereTheMatricesAndTheViewportPutThemWithTheirColours)
{
    SceneProcessing setup = plainSetup();
    // Scaled by 2 in W: (0.5, 0.5, 0.5) becomes (0.25, 0.25, 0.25) projected.
    setup.combined.m[3][3] = 2;
    const LitVertex in[3] = {{0.5f, 0.5f, 0.5f, 0, 0xFF112233, 0xFF000000, 0.25f, 0.75f},
                             {4, 0, 0.5f, 0, 0xFF445566, 0, 0, 0}, // far off the right edge
                             {0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0}};
    TlRecord out[3] = {};
    uint8_t places[3] = {};
    ClipPosition clip[3] = {};
    setup.extents = true;
    ScreenExtent extent = {1e9f, -1e9f, 1e9f, -1e9f};
    processSceneVertices(setup, SceneRecord::LitVertex, reinterpret_cast<const uint8_t *>(in),
                         reinterpret_cast<uint8_t *>(out), places, clip, 3, extent);
    EXPECT_FLOAT_EQ(out[0].sx, 400.0f);
    EXPECT_FLOAT_EQ(out[0].sy, 180.0f);
    EXPECT_FLOAT_EQ(out[0].sz, 0.25f);
    EXPECT_FLOAT_EQ(out[0].rhw, 0.5f);
    EXPECT_EQ(out[0].colour, 0xFF112233u);
    EXPECT_EQ(out[0].specular, 0xFF000000u);
    EXPECT_EQ(out[0].tv, 0.75f);
    EXPECT_FLOAT_EQ(out[1].sx, 960.0f) << "a vertex outside the volume is mapped all the same";
    EXPECT_EQ(places[1], VertexPlace::InFront);
    EXPECT_FLOAT_EQ(clip[0].w, 2.0f);
    EXPECT_FLOAT_EQ(clip[1].x, 4.0f);
    EXPECT_FLOAT_EQ(extent.maxX, 960.0f);
    EXPECT_FLOAT_EQ(extent.minY, 180.0f);
}

TEST(SceneProcessing, PlacesBeforeTheNearPlaneAndBehindTheEyeNoColourAndCopies)
{
    SceneProcessing setup = plainSetup();
    setup.combined.m[2][3] = 1; // W = z + 0.5: z from -0.5 lies short of the near plane only
    setup.combined.m[3][3] = 0.5f;
    const LitVertex in[3] = {{0, 0, 1, 0, 0xFF00FF00, 0, 0, 0},
                             {0, 0, -0.25f, 0, 0xFF00FF00, 0, 0, 0},
                             {0, 0, -1, 0, 0xFF00FF00, 0, 0, 0}};
    TlRecord out[3] = {};
    out[0].colour = out[1].colour = 0x12345678;
    uint8_t places[3] = {};
    ClipPosition clip[3] = {};
    ScreenExtent extent = {};
    setup.keepColours = true;
    processSceneVertices(setup, SceneRecord::LitVertex, reinterpret_cast<const uint8_t *>(in),
                         reinterpret_cast<uint8_t *>(out), places, clip, 3, extent);
    EXPECT_EQ(places[0], VertexPlace::InFront);
    EXPECT_EQ(places[1], VertexPlace::BeforeNear) << "W above 0 but z below";
    EXPECT_FLOAT_EQ(out[1].rhw, 4.0f) << "mapped all the same";
    EXPECT_EQ(places[2], VertexPlace::BehindEye) << "W below 0 has no place on the screen";
    EXPECT_FLOAT_EQ(clip[2].z, -1.0f);
    EXPECT_FLOAT_EQ(clip[2].w, -0.5f);
    EXPECT_EQ(out[2].rhw, 0.0f);
    EXPECT_EQ(out[0].colour, 0x12345678u) << "NOCOLOR keeps the slot's colour";
    EXPECT_FLOAT_EQ(out[0].sx, 320.0f);

    const LitVertex huge = {3e38f, 0, 1, 0, 0, 0, 0, 0};
    setup.combined.m[0][0] = 10;
    processSceneVertices(setup, SceneRecord::LitVertex, reinterpret_cast<const uint8_t *>(&huge),
                         reinterpret_cast<uint8_t *>(out), places, clip, 1, extent);
    EXPECT_EQ(places[0], VertexPlace::None) << "a position that overflows has no place";

    const TlRecord transformed = {1, 2, 3, 4, 5, 6, 7, 8};
    TlRecord copied = {};
    processSceneVertices(setup, SceneRecord::TransformedVertex, reinterpret_cast<const uint8_t *>(&transformed),
                         reinterpret_cast<uint8_t *>(&copied), places, clip, 1, extent);
    EXPECT_EQ(std::memcmp(&copied, &transformed, sizeof copied), 0);
    EXPECT_EQ(places[0], VertexPlace::Given);
}

TEST(SceneProcessing, UnlitVerticesGoThroughTheWorldMatrixForTheirLighting)
{
    SceneProcessing setup = plainSetup();
    // The world turns a quarter about z and doubles: the normal (1, 0, 0)
    // then faces (0, 1, 0), of unit length again for the lighting.
    Matrix4 world = {};
    world.m[0][1] = 2;
    world.m[1][0] = -2;
    world.m[2][2] = 2;
    world.m[3][3] = 1;
    setup.world = world;
    const SceneMaterial white = {{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const SceneLight light = directional(0, -1, 0, 1, 1, 1);
    setup.material = &white;
    setup.lights = &light;
    setup.lightCount = 1;
    const SourceVertex in = {0, 0, 0.5f, 1, 0, 0, 0, 0};
    TlRecord out = {};
    uint8_t place = 0;
    ClipPosition clip = {};
    ScreenExtent extent = {};
    processSceneVertices(setup, SceneRecord::Vertex, reinterpret_cast<const uint8_t *>(&in),
                         reinterpret_cast<uint8_t *>(&out), &place, &clip, 1, extent);
    EXPECT_EQ(out.colour, 0xFFFFFFFFu);
    EXPECT_EQ(out.specular, 0xFF000000u);
    // Without a material the vertex is not lit.
    setup.material = nullptr;
    processSceneVertices(setup, SceneRecord::Vertex, reinterpret_cast<const uint8_t *>(&in),
                         reinterpret_cast<uint8_t *>(&out), &place, &clip, 1, extent);
    EXPECT_EQ(out.colour, 0xFFFFFFFFu);
    const SceneLight away = directional(0, 1, 0, 1, 1, 1);
    setup.material = &white;
    setup.lights = &away;
    processSceneVertices(setup, SceneRecord::Vertex, reinterpret_cast<const uint8_t *>(&in),
                         reinterpret_cast<uint8_t *>(&out), &place, &clip, 1, extent);
    EXPECT_EQ(out.colour, 0xFF000000u);
}

} // namespace
