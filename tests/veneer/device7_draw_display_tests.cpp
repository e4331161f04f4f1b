// A version-7 device made by IDirect3D7::CreateDevice on a 3D-capable surface clears and draws
// into it, and Lock of the surface reads back what the device drew.
#include "device7_support.h"

namespace {

using namespace device7_support;

// One parameter of the Device7Draw tests: backBuffer picks the kind of surface that target()
// makes, and name becomes the last part of the test's name.
struct TargetCase {
    const char *name;
    bool backBuffer;
};

// Each TEST_P below runs once for every entry of targets, so the same clears and draws are checked
// on both kinds of render target.
class Device7Draw : public DeviceFixture, public testing::WithParamInterface<TargetCase> {
protected:
    // The back buffer of a windowed flip chain or an off-screen surface.
    IDirectDrawSurface7 *target()
    {
        if (!GetParam().backBuffer)
            return createRenderTarget();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        // No size or pixel format is given, because a primary surface takes both from the display
        // mode.
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        // DDSCAPS_FLIP and DDSCAPS_COMPLEX go with the back buffer count, and DDSCAPS_3DDEVICE
        // lets a device render into the chain.
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        desc.dwBackBufferCount = 1;
        IDirectDrawSurface7 *primary = createSurface(desc);
        if (!primary)
            return nullptr;
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        IDirectDrawSurface7 *back = nullptr;
        EXPECT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
        // GetAttachedSurface hands out a counted reference, so the back buffer is recorded in the
        // fixture's list like the other surfaces. A failed call leaves back null and adds nothing.
        if (back)
            surfaces.push_back(back);
        return back;
    }
};

TEST_P(Device7Draw, ClearsAndDrawsAPretransformedTriangle)
{
    IDirectDrawSurface7 *surface = target();
    ASSERT_NE(surface, nullptr);
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);

    // No Z buffer is attached in this test, so depth testing is off and the triangle's z of 0.5
    // decides nothing.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    // A count of 0 with no rectangles clears the whole viewport. Only the colour is cleared, so
    // the depth 1.0 and the stencil 0 go unused.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
    ScreenVertex triangle[3];
    // The right angle is at (0, 0) and both legs are 200 long, so a pixel is inside when x + y is
    // below 200.
    topLeftTriangle(triangle, 0, 0, 200, 200, 0.5f, argb(red));
    ASSERT_EQ(device->BeginScene(), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, triangle, 3, 0), DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    ASSERT_EQ(pixels.width, width);
    EXPECT_PIXEL_COLOUR(pixels, 10, 10, red);
    // 90 + 90 = 180 is just inside the long edge, while (150, 150) below adds up to 300: within
    // the triangle's bounding square but outside the triangle. A filled square would fail there.
    EXPECT_PIXEL_COLOUR(pixels, 90, 90, red);
    EXPECT_PIXEL_COLOUR(pixels, 150, 150, blue);
    // The last two points lie to the right of the triangle and below it, where the clear must
    // still show.
    EXPECT_PIXEL_COLOUR(pixels, 300, 20, blue);
    EXPECT_PIXEL_COLOUR(pixels, 20, 230, blue);
}

TEST_P(Device7Draw, ClearOfRectanglesLeavesTheRest)
{
    IDirectDrawSurface7 *surface = target();
    ASSERT_NE(surface, nullptr);
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(green), 1.0f, 0), DD_OK);
    // The right and bottom edges of a D3DRECT are exclusive: the first rectangle covers 10 to 49
    // both ways, the second covers columns 100 to 119 and rows 100 to 139.
    D3DRECT rects[2] = {{10, 10, 50, 50}, {100, 100, 120, 140}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, argb(yellow), 1.0f, 0), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 10, 10, yellow);
    // (49, 49) is the last pixel of the first rectangle and (50, 50) the first one past it, so an
    // edge that is off by one fails one of the two checks.
    EXPECT_PIXEL_COLOUR(pixels, 49, 49, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 50, 50, green);
    // The second rectangle is taller than it is wide, so swapped sides would show here: row 139 is
    // its last and row 140 is already outside.
    EXPECT_PIXEL_COLOUR(pixels, 110, 139, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 110, 140, green);
    EXPECT_PIXEL_COLOUR(pixels, 0, 0, green);
}

const TargetCase targets[] = {{"offscreen", false}, {"backbuffer", true}};
// The generator puts the entry's name in place of an index, as in
// Targets/Device7Draw.ClearOfRectanglesLeavesTheRest/offscreen. Names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Targets, Device7Draw, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<TargetCase> &info) { return std::string(info.param.name); });

using Device7Depth = DeviceFixture;

// With a Z buffer attached before the device is made, a triangle behind one drawn earlier stays
// hidden, and a clear of the Z buffer lets it through again.
TEST_F(Device7Depth, AttachedZBufferHidesWhatLiesBehind)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    ASSERT_NE(surface, nullptr);
    // The Z buffer has to be attached before createDevice, since a device takes up the depth
    // surface that its target has at creation.
    ASSERT_NE(attachZBuffer(surface), nullptr);
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);

    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE), DD_OK);
    // Without Z writes the front triangle would leave no depth behind, and the later green one
    // would cover it.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE), DD_OK);
    // Depth starts at 1.0, the far end, so whatever is drawn first passes the test.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, argb(black), 1.0f, 0), DD_OK);
    ScreenVertex front[3], behind[3];
    topLeftTriangle(front, 0, 0, 200, 200, 0.2f, argb(red));
    // The farther triangle is the larger one, so part of it sticks out past the red one and proves
    // that it was drawn at all.
    topLeftTriangle(behind, 0, 0, 300, 230, 0.8f, argb(green));
    ASSERT_EQ(device->BeginScene(), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, front, 3, 0), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, behind, 3, 0), DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 20, 20, red);
    // (180, 60) is outside the red triangle, as 180 + 60 = 240 exceeds 200, but inside the green
    // one, as 180/300 + 60/230 is about 0.86 and so below 1.
    EXPECT_PIXEL_COLOUR(pixels, 180, 60, green);
    EXPECT_PIXEL_COLOUR(pixels, 310, 230, black);

    // Only depth is reset here and the red pixels stay. Without this clear the stored 0.2 would
    // reject the 0.8 of the next draw again.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, behind, 3, 0), DD_OK);
    pixels = lockedPixels(surface);
    // The same pixel was red above, so green here can come only from the draw after the depth
    // clear.
    EXPECT_PIXEL_COLOUR(pixels, 20, 20, green);
}

} // namespace

namespace {

using namespace device7_support;

// The members must stay in the order and size that D3DFVF_XYZ | D3DFVF_DIFFUSE describes: three
// floats, then the packed colour, 16 bytes in all.
struct ClipVertex {
    float x, y, z;
    DWORD colour;
};

using Device7Lighting = DeviceFixture;

// Setting a material turns Direct3D 9's lighting on, so that an unlit scene goes dark, while
// the LIGHTING state the game reads back keeps its value.
TEST_F(Device7Lighting, MaterialTurnsLightingOnButKeepsTheReadBackState)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), DD_OK);
    D3DMATRIX identity = {};
    // With all three transforms set to identity, the vertex positions are clip-space positions:
    // (-1, 1) is the top left corner of the viewport and (1, -1) the bottom right.
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    for (D3DTRANSFORMSTATETYPE type : {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION})
        ASSERT_EQ(device->SetTransform(type, &identity), DD_OK);

    // The top-left half of the target, in clip space.
    const DWORD colour = argb(red);
    // Top left, top right, bottom left runs clockwise on the screen, so the default culling of
    // counter-clockwise triangles keeps it.
    ClipVertex triangle[3] = {{-1, 1, 0.5f, colour}, {1, 1, 0.5f, colour}, {-1, -1, 0.5f, colour}};
    const DWORD format = D3DFVF_XYZ | D3DFVF_DIFFUSE;

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
    // This first draw is the control: before any material is set, the vertex colour must arrive
    // unchanged.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, format, triangle, 3, 0), DD_OK);
    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 20, 20, red);
    EXPECT_PIXEL_COLOUR(pixels, 300, 220, blue);

    // The zeroed material emits nothing and the test sets up no light, so a lit triangle comes out
    // black whatever its vertex colour.
    D3DMATERIAL7 material = {};
    ASSERT_EQ(device->SetMaterial(&material), DD_OK);
    // Clearing to blue again makes sure that a black pixel comes from the second draw and not from
    // the background or the earlier red triangle.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, format, triangle, 3, 0), DD_OK);
    pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 20, 20, black);
    // 7 is neither TRUE nor FALSE, so a GetRenderState that succeeded without writing an answer
    // would be caught.
    DWORD lighting = 7;
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_LIGHTING, &lighting), DD_OK);
    EXPECT_EQ(lighting, 0u);
}

TEST_F(Device7Lighting, WorldMatricesAreReadBackPerNumber)
{
    IDirect3DDevice7 *device = createDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    D3DMATRIX matrices[4] = {};
    const D3DTRANSFORMSTATETYPE worlds[4] = {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_WORLD1,
                                             D3DTRANSFORMSTATE_WORLD2, D3DTRANSFORMSTATE_WORLD3};
    for (int i = 0; i < 4; ++i) {
        // The four matrices differ only in _11, which runs from 2 to 5, so a matrix answered for
        // the wrong number is noticed.
        matrices[i]._11 = float(i + 2);
        matrices[i]._44 = 1.0f;
        ASSERT_EQ(device->SetTransform(worlds[i], &matrices[i]), DD_OK);
    }
    // Reading starts only after all four are set. Reading each one straight after setting it would
    // miss a later matrix overwriting an earlier one.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        D3DMATRIX read = {};
        ASSERT_EQ(device->GetTransform(worlds[i], &read), DD_OK);
        EXPECT_EQ(memcmp(&read, &matrices[i], sizeof read), 0);
    }
    D3DMATRIX read = {};
    // The last texture transform, D3DTRANSFORMSTATE_TEXTURE7, is 23, so 24 is the first number
    // past the known ones. Both calls must refuse it.
    EXPECT_EQ(device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(24), &read), E_INVALIDARG);
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(24), &read), E_INVALIDARG);
    EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, nullptr), E_INVALIDARG);
}

} // namespace

namespace {

using namespace device7_support;

using Device7Primitives = DeviceFixture;

// Every way of drawing the same square (20, 20)-(100, 100) fills it and nothing beside it.
TEST_F(Device7Primitives, EachPrimitiveKindFillsTheSquare)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    // The cases list their corners in different orders, so culling is off and winding cannot hide
    // a triangle.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    const DWORD c = argb(green);
    // The corners go clockwise around the square from the top left. In this order they already
    // form a fan around corner 0.
    const ScreenVertex corners[4] = {{20, 20, 0.5f, 1, c}, {100, 20, 0.5f, 1, c}, {100, 100, 0.5f, 1, c},
                                     {20, 100, 0.5f, 1, c}};
    // Two triangles that share the diagonal from corner 0 to corner 2, written out without
    // indices.
    const ScreenVertex list[6] = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3]};
    // A strip builds each triangle from the last three vertices, so the last two corners are
    // swapped: 0, 1, 3 and then 1, 3, 2. In the fan's order the triangles would be 0, 1, 2 and 1,
    // 2, 3, which leave the left side empty.
    const ScreenVertex strip[4] = {corners[0], corners[1], corners[3], corners[2]};
    // The indices pick the same two triangles from the four corners as the plain list spells out
    // with six vertices.
    WORD quadIndices[6] = {0, 1, 2, 0, 2, 3};

    // One way of drawing. Null indices choose DrawPrimitive, and indexCount then goes unused.
    struct Case {
        const char *name;
        D3DPRIMITIVETYPE type;
        const ScreenVertex *vertices;
        DWORD vertexCount;
        WORD *indices;
        DWORD indexCount;
    };
    const Case cases[] = {
        {"triangle list", D3DPT_TRIANGLELIST, list, 6, nullptr, 0},
        {"triangle strip", D3DPT_TRIANGLESTRIP, strip, 4, nullptr, 0},
        {"triangle fan", D3DPT_TRIANGLEFAN, corners, 4, nullptr, 0},
        {"indexed list", D3DPT_TRIANGLELIST, corners, 4, quadIndices, 6},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts from black, so the square left by the case before cannot pass for this
        // one's.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(black), 1.0f, 0), DD_OK);
        ASSERT_EQ(device->BeginScene(), DD_OK);
        // The draw calls take a plain void pointer, hence the cast. The vertices are only input to
        // them.
        void *vertices = const_cast<ScreenVertex *>(k.vertices);
        if (k.indices)
            ASSERT_EQ(device->DrawIndexedPrimitive(k.type, screenVertexFormat, vertices, k.vertexCount, k.indices,
                                                   k.indexCount, 0),
                      DD_OK);
        else
            ASSERT_EQ(device->DrawPrimitive(k.type, screenVertexFormat, vertices, k.vertexCount, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
        SurfacePixels pixels = lockedPixels(surface);
        // Four points just inside the corners and one at the centre: a missing half of the square
        // leaves at least one of them black.
        EXPECT_PIXEL_COLOUR(pixels, 21, 21, green);
        EXPECT_PIXEL_COLOUR(pixels, 98, 22, green);
        EXPECT_PIXEL_COLOUR(pixels, 22, 98, green);
        EXPECT_PIXEL_COLOUR(pixels, 98, 98, green);
        EXPECT_PIXEL_COLOUR(pixels, 60, 60, green);
        // Two pixels left of the square and two below its last row, to catch a shape that spills
        // over.
        EXPECT_PIXEL_COLOUR(pixels, 18, 60, black);
        EXPECT_PIXEL_COLOUR(pixels, 60, 102, black);
    }
}

} // namespace

namespace {

using namespace device7_support;

using Device7ClipExtents = DeviceFixture;

// A viewport set from clip extents applies to the draws after it, not to those batched before.
TEST_F(Device7ClipExtents, DrawsBeforeTheExtentsKeepTheirViewport)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    for (D3DTRANSFORMSTATETYPE type : {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION})
        ASSERT_EQ(device->SetTransform(type, &identity), DD_OK);
    D3DVIEWPORT7 whole = {0, 0, width, height, 0.0f, 1.0f};
    // The starting viewport is set explicitly, so the quad drawn under it has to reach every edge
    // of the target.
    ASSERT_EQ(device->SetViewport(&whole), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(black), 1.0f, 0), DD_OK);

    // The whole viewport, in clip space.
    struct ClipVertex {
        float x, y, z;
        DWORD colour;
    };
    const DWORD c = argb(green);
    ClipVertex quad[4] = {{-1, 1, 0.5f, c}, {1, 1, 0.5f, c}, {-1, -1, 0.5f, c}, {1, -1, 0.5f, c}};
    ASSERT_EQ(device->BeginScene(), DD_OK);
    // The quad is drawn before the extents are set and within the same scene, so it may still be
    // waiting in a batch when SetClipStatus is called.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZ | D3DFVF_DIFFUSE, quad, 4, 0), DD_OK);
    // The extents describe columns 10 to 110 and rows 20 to 120, a far smaller area than the whole
    // target. minz stays 0 from the initializer.
    D3DCLIPSTATUS status = {};
    status.dwFlags = D3DCLIPSTATUS_EXTENTS2;
    status.minx = 10.0f;
    status.miny = 20.0f;
    status.maxx = 110.0f;
    status.maxy = 120.0f;
    status.maxz = 1.0f;
    ASSERT_EQ(device->SetClipStatus(&status), DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 50, 50, green);
    // (50, 50) lies inside the extents and would be green either way. This point and (2, 2) lie
    // outside them and would stay black if the new viewport were applied to the earlier quad.
    EXPECT_PIXEL_COLOUR(pixels, 300, 220, green);
    EXPECT_PIXEL_COLOUR(pixels, 2, 2, green);
}

} // namespace

namespace {

using namespace device7_support;

using Device7Texture = DeviceFixture;

// A texture the game filled through Lock is drawn by a device made through CreateDevice, and
// GetTexture answers it.
TEST_F(Device7Texture, TexturedSquareShowsTheGamesTexels)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);

    IDirectDrawSurface7 *texture = createRgbTexture(8, 8);
    ASSERT_NE(texture, nullptr);
    DDSURFACEDESC2 locked = {};
    // Lock refuses a descriptor whose dwSize is not set.
    locked.dwSize = sizeof(locked);
    ASSERT_EQ(texture->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    // Left half yellow, right half blue.
    for (DWORD y = 0; y < 8; ++y) {
        // Rows are lPitch bytes apart, which may be more than the 32 bytes that eight texels fill,
        // so each row's start is worked out from the pitch.
        DWORD *row = reinterpret_cast<DWORD *>(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch);
        for (DWORD x = 0; x < 8; ++x)
            row[x] = x < 4 ? yellow.rgb : blue.rgb;
    }
    ASSERT_EQ(texture->Unlock(nullptr), DD_OK);

    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    ASSERT_EQ(device->SetTexture(0, texture), DD_OK);
    // The first argument alone is passed on, and the next call makes it the texture, so the vertex
    // colour has no part in the result.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), DD_OK);
    // Point filtering takes one texel for each pixel. Linear filtering would mix yellow and blue
    // around the middle.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT), DD_OK);
    IDirectDrawSurface7 *bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), DD_OK);
    EXPECT_EQ(bound, texture);
    // GetTexture adds a reference to the surface it answers, and the test has to give it back.
    if (bound)
        bound->Release();

    // The layout has to match D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1: position with rhw,
    // colour, then one pair of texture coordinates.
    struct TexturedVertex {
        float x, y, z, rhw;
        DWORD colour;
        float u, v;
    };
    const DWORD white = 0xFFFFFFFF;
    // Eight texels over 160 pixels make 20 pixels for each texel, so the change from yellow to
    // blue falls at x = 80.
    TexturedVertex square[4] = {{0, 0, 0.5f, 1, white, 0, 0},
                                {160, 0, 0.5f, 1, white, 1, 0},
                                {0, 160, 0.5f, 1, white, 0, 1},
                                {160, 160, 0.5f, 1, white, 1, 1}};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(black), 1.0f, 0), DD_OK);
    ASSERT_EQ(device->BeginScene(), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, square, 4, 0),
              DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    // Column 20 falls into texel 1 of the yellow half and column 140 into texel 7 of the blue
    // half. Column 200 is past the square.
    EXPECT_PIXEL_COLOUR(pixels, 20, 80, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 140, 80, blue);
    EXPECT_PIXEL_COLOUR(pixels, 200, 80, black);
}

} // namespace

namespace {

// Pixels the game wrote are kept whatever the device does next: writes into the front buffer
// just before a Flip, into the second of two back buffers, and through a pointer an earlier
// Lock handed out (no Lock announces those), also when the device draws into the surface
// before the next Lock.
class Device7KeepsGameWrites : public DeviceFixture {
protected:
    // Both colours leave the unused top byte at zero, the form in which expectBlock compares them.
    // Calls to the device add 0xFF000000 as alpha.
    static constexpr DWORD blockColour = 0x00C08040, clearColour = 0x00102030;
    // Right and bottom are exclusive, so the block is 100 x 10 pixels, 1000 in all. The device's
    // drawing must stay clear of it.
    static constexpr RECT block = {20, 30, 120, 40};

    // Returns the front buffer of a new chain. The back buffers are reached from it through
    // backBufferOf.
    IDirectDrawSurface7 *flipChain(DWORD backBuffers)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        desc.dwBackBufferCount = backBuffers;
        return createSurface(desc);
    }
    // Called on the front buffer this gives the first back buffer. Called on a back buffer it
    // gives the next one in the chain.
    IDirectDrawSurface7 *backBufferOf(IDirectDrawSurface7 *surface)
    {
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        IDirectDrawSurface7 *back = nullptr;
        EXPECT_EQ(surface->GetAttachedSurface(&caps, &back), DD_OK);
        if (back)
            surfaces.push_back(back);
        return back;
    }
    // Takes a bare address and pitch and calls nothing on the surface, so it works inside a Lock
    // as well as through a pointer kept after the Unlock. The memory must hold 32-bit pixels.
    static void writeBlock(void *memory, LONG pitch, DWORD colour = blockColour)
    {
        for (LONG y = block.top; y < block.bottom; ++y)
            for (LONG x = block.left; x < block.right; ++x)
                reinterpret_cast<DWORD *>(static_cast<BYTE *>(memory) + y * pitch)[x] = colour;
    }
    // Descriptor has to be the structure that the Interface's own Lock takes. It cannot be deduced
    // from the argument, so callers name both types.
    template <typename Interface, typename Descriptor>
    static void lockAndWriteBlock(Interface *surface, DWORD colour = blockColour)
    {
        Descriptor desc = {};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        writeBlock(desc.lpSurface, desc.lPitch, colour);
        ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
    }
    static void fillBlockThroughGdi(IDirectDrawSurface7 *surface)
    {
        HDC dc = nullptr;
        ASSERT_EQ(surface->GetDC(&dc), DD_OK);
        // RGB takes red first and GDI converts to the surface's format, so on X8R8G8B8 this writes
        // the same value as blockColour.
        HBRUSH brush = CreateSolidBrush(RGB(0xC0, 0x80, 0x40));
        // FillRect leaves out the right and bottom edges, so it covers exactly the pixels that
        // writeBlock does.
        FillRect(dc, &block, brush);
        DeleteObject(brush);
        ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);
    }
    // The device clears an 8 x 8 square away from the block.
    static void clearElsewhere(IDirect3DDevice7 *device)
    {
        // The square covers columns 200 to 207 and rows 150 to 157, so it holds the pixel (204,
        // 154) that expectBlock looks at.
        D3DRECT square = {200, 150, 208, 158};
        ASSERT_EQ(device->Clear(1, &square, D3DCLEAR_TARGET, 0xFF000000 | clearColour, 1.0f, 0), DD_OK);
    }
    static void drawElsewhere(IDirect3DDevice7 *device)
    {
        ScreenVertex triangle[3];
        // Legs of 16 pixels put (204, 154) inside: it is 4 across and 4 down from the corner, and
        // 4 + 4 is below 16. expectBlock can therefore check a draw and a clear in the same way.
        topLeftTriangle(triangle, 200, 150, 216, 166, 0.5f, 0xFF000000 | clearColour);
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, triangle, 3, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
    }
    static void expectBlock(const SurfacePixels &pixels, const char *what)
    {
        // The size is checked first because the loops and the last check read pixels up to (204,
        // 154).
        ASSERT_GE(pixels.width, 208u) << what;
        ASSERT_GE(pixels.height, 158u) << what;
        // Lost pixels are counted and reported once, where an expectation for each would give up
        // to 1000 messages.
        int lost = 0;
        for (LONG y = block.top; y < block.bottom; ++y)
            for (LONG x = block.left; x < block.right; ++x)
                lost += rgbAt(pixels, x, y) != blockColour;
        EXPECT_EQ(lost, 0) << what << ": pixels of the block lost, e.g. (20, 30) is " << std::hex
                           << rgbAt(pixels, 20, 30);
        // The device's own pixels are required too. Otherwise keeping the block by throwing the
        // drawing away would pass.
        EXPECT_EQ(rgbAt(pixels, 204, 154), clearColour) << what << ": the device's square";
    }
};

TEST_F(Device7KeepsGameWrites, FrontBufferWritesSurviveAFlipAtOnce)
{
    // The cases vary one thing at a time: how the front buffer is written, and whether the device
    // clears or draws afterwards.
    const struct {
        const char *name;
        bool throughGdi;
        bool draw;
    } cases[] = {{"Lock, Clear", false, false}, {"GetDC, Clear", true, false}, {"Lock, DrawPrimitive", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7 *front = flipChain(1);
        ASSERT_NE(front, nullptr);
        IDirectDrawSurface7 *back = backBufferOf(front);
        ASSERT_NE(back, nullptr);
        IDirect3DDevice7 *device = createDevice(back);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), DD_OK);
        // The device's first frame is shown before the game writes anything, so the writes meet a
        // chain that has already been flipped.
        ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        ASSERT_EQ(device->SetRenderTarget(back, 0), DD_OK);

        if (c.throughGdi)
            fillBlockThroughGdi(front);
        else
            lockAndWriteBlock<IDirectDrawSurface7, DDSURFACEDESC2>(front);
        // A Flip exchanges the memory behind the surface objects, so what was written through
        // front is now found through back, which is also the device's target.
        ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        if (c.draw)
            drawElsewhere(device);
        else
            clearElsewhere(device);
        expectBlock(lockedPixels(back), "the new back buffer");
        // With a single back buffer, another Flip brings the same pixels back to front, now with
        // the device's square among them.
        ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        expectBlock(lockedPixels(front), "the front buffer after one more Flip");
    }
}

TEST_F(Device7KeepsGameWrites, SecondBackBufferWritesSurviveTheFlipAndTheDevice)
{
    IDirectDrawSurface7 *front = flipChain(2);
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *first = backBufferOf(front);
    ASSERT_NE(first, nullptr);
    // The second back buffer is attached to the first, not to the front buffer directly.
    IDirectDrawSurface7 *second = backBufferOf(first);
    ASSERT_NE(second, nullptr);
    IDirect3DDevice7 *device = createDevice(first);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), DD_OK);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    ASSERT_EQ(device->SetRenderTarget(first, 0), DD_OK);

    lockAndWriteBlock<IDirectDrawSurface7, DDSURFACEDESC2>(second);
    Sleep(50);
    // Memory moves up the chain by one place: what was in second is now in first, and what was in
    // first is shown.
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // The device still renders into first, so its clear lands in the very buffer that has just
    // received the game's block.
    clearElsewhere(device);
    expectBlock(lockedPixels(first), "the first back buffer after the Flip");
}

// Lock, keep the pointer, Unlock, write through it, and the device draws before the next Lock:
// on an off-screen 3D surface, on a back buffer locked through IDirectDrawSurface and on a
// texture the device renders into, with the device's clear after the write or before it, read
// back by Lock or by a Blt from the surface. The texture's Blt reads what the device drew, and
// its read-back keeps the texels written through the pointer over the drawing.
TEST_F(Device7KeepsGameWrites, WritesThroughAKeptPointerSurviveTheDevice)
{
    enum class Kind { offscreen, backBuffer, texture };
    // clearFirst puts the device's clear before the write through the pointer instead of after it.
    // readByBlt reads the result from a copy instead of locking the target.
    const struct {
        const char *name;
        Kind kind;
        bool clearFirst;
        bool readByBlt;
    } cases[] = {
        {"off-screen, write then Clear", Kind::offscreen, false, false},
        {"off-screen, Clear then write", Kind::offscreen, true, false},
        {"off-screen, write then Clear, read by Blt", Kind::offscreen, false, true},
        {"back buffer, write then Clear", Kind::backBuffer, false, false},
        {"back buffer, Clear then write", Kind::backBuffer, true, false},
        {"render-target texture, write then Clear", Kind::texture, false, false},
        {"render-target texture, write then Clear, read by Blt", Kind::texture, false, true},
        {"render-target texture, Clear then write", Kind::texture, true, false},
        {"render-target texture, Clear then write, read by Blt", Kind::texture, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7 *target = c.kind == Kind::backBuffer ? backBufferOf(flipChain(1))
                                      : c.kind == Kind::texture  ? createRgbTexture(256, 256, DDSCAPS_3DDEVICE)
                                                                 : createRenderTarget();
        ASSERT_NE(target, nullptr);
        // For the texture case the device is made on an ordinary render target, and
        // SetRenderTarget then turns it to the texture. In the other cases it is made on the
        // target itself.
        IDirect3DDevice7 *device = createDevice(c.kind == Kind::texture ? createRenderTarget() : target);
        ASSERT_NE(device, nullptr);
        if (c.kind == Kind::texture) {
            ASSERT_EQ(device->SetRenderTarget(target, 0), DD_OK);
            // The device was made on another surface, so the viewport is set to cover the
            // texture's own 256 x 256 pixels.
            D3DVIEWPORT7 whole = {0, 0, 256, 256, 0.0f, 1.0f};
            ASSERT_EQ(device->SetViewport(&whole), DD_OK);
        }
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), DD_OK);

        // The first surface interface is used here, and its Lock takes the older DDSURFACEDESC.
        IDirectDrawSurface *target1 = nullptr;
        ASSERT_EQ(target->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&target1)), S_OK);
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        // This Lock serves only to obtain the address and pitch in desc. Nothing is written before
        // the Unlock.
        ASSERT_EQ(target1->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        ASSERT_EQ(target1->Unlock(nullptr), DD_OK);
        // This gives back only the reference from QueryInterface. The surface itself lives on
        // through target, and desc is still used below.
        target1->Release();
        if (c.clearFirst)
            clearElsewhere(device);
        // The write comes after the Unlock, so no call tells the surface that its memory has
        // changed.
        writeBlock(desc.lpSurface, desc.lPitch);
        if (!c.clearFirst)
            clearElsewhere(device);

        if (!c.readByBlt) {
            expectBlock(lockedPixels(target), "Lock");
            continue;
        }
        IDirectDrawSurface7 *copy = createRenderTarget();
        ASSERT_NE(copy, nullptr);
        // Source and destination use the same rectangle, so nothing is stretched and the block
        // keeps its coordinates. At 256 x 240 it takes in both the block and the device's square.
        RECT part = {0, 0, 256, 240};
        ASSERT_EQ(copy->Blt(&part, target, &part, DDBLT_WAIT, nullptr), DD_OK);
        // The copy is a fresh surface, so all that is found in it came across with the Blt.
        expectBlock(lockedPixels(copy), "the Blt's copy");
    }
}

using namespace device7_support;

// Draws a texture as the only source of colour, so that a pixel of the target tells which texel
// the device really sampled. Tests change texels and call drawn() after each change.
class Device7KeptPointer : public DeviceFixture {
protected:
    struct TexturedVertex {
        float x, y, z, rhw;
        DWORD colour;
        float u, v;
    };

    void SetUp() override
    {
        DeviceFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be asked for before its objects are used.
        if (HasFatalFailure())
            return;
        target = createRenderTarget();
        ASSERT_NE(target, nullptr);
        device = createDevice(target);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), DD_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), DD_OK);
        // With point filtering a pixel shows exactly one texel, so an outdated texel cannot hide
        // in a blend.
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT), DD_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT), DD_OK);
    }

    // The texture drawn over (0, 0)-(size, size) of a black target, which is then read back.
    SurfacePixels drawn(IDirectDrawSurface7 *texture, float size = 160)
    {
        const DWORD white = 0xFFFFFFFF;
        // The coordinates run from 0 to 1 whatever the size, so size sets how many pixels a texel
        // gets: 64 texels over 160 pixels give 2.5 each.
        TexturedVertex square[4] = {{0, 0, 0.5f, 1, white, 0, 0},
                                    {size, 0, 0.5f, 1, white, 1, 0},
                                    {0, size, 0.5f, 1, white, 0, 1},
                                    {size, size, 0.5f, 1, white, 1, 1}};
        // These are EXPECT and not ASSERT because the function returns a value, and a fatal
        // assertion can only be used in a function returning void.
        EXPECT_EQ(device->SetTexture(0, texture), DD_OK);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(black), 1.0f, 0), DD_OK);
        EXPECT_EQ(device->BeginScene(), DD_OK);
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, square, 4, 0),
                  DD_OK);
        EXPECT_EQ(device->EndScene(), DD_OK);
        // The texture is unbound again, so the device holds no reference to it between draws and
        // each call binds it anew.
        EXPECT_EQ(device->SetTexture(0, nullptr), DD_OK);
        return lockedPixels(target);
    }

    // Both are set by SetUp. Test bodies can use them unchecked, because googletest skips the body
    // after a fatal failure in SetUp.
    IDirectDrawSurface7 *target = nullptr;
    IDirect3DDevice7 *device = nullptr;
};

// Fills rows fromRow to size - 1 of a square 32-bit level. It uses only the address and pitch in
// the descriptor, so it also serves for writes after the Unlock.
void fillTexels(const DDSURFACEDESC2 &locked, DWORD size, DWORD colour, DWORD fromRow = 0)
{
    for (DWORD y = fromRow; y < size; ++y) {
        DWORD *row = reinterpret_cast<DWORD *>(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch);
        for (DWORD x = 0; x < size; ++x)
            row[x] = colour;
    }
}

// A game keeps the pointer a Lock handed out and writes through it after the Unlock: the next
// Lock and Unlock, with or without writes of their own, take those texels in, and a texel the
// later Lock writes goes with them.
TEST_F(Device7KeptPointer, TexelsWrittenAfterTheUnlockReachTheDeviceAtTheNextUnlock)
{
    constexpr DWORD size = 64;
    const struct {
        const char *name;
        DWORD extraCaps;
        DWORD mipLevels;
    } cases[] = {
        {"texture", 0, 0},
        {"top level of a mip-mapped texture", DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDSURFACEDESC2 desc = withFormat(sizedDescriptor(DDSCAPS_TEXTURE | c.extraCaps, size, size),
                                         rgbFormat(32, DDPF_RGB, 0xFF0000, 0x00FF00, 0x0000FF, 0));
        // Zero levels leaves the descriptor without a mip-map count, which makes a plain texture.
        if (c.mipLevels) {
            desc.dwFlags |= DDSD_MIPMAPCOUNT;
            desc.dwMipMapCount = c.mipLevels;
        }
        IDirectDrawSurface7 *texture = createSurface(desc);
        ASSERT_NE(texture, nullptr);
        // This descriptor is kept for the whole case, because its address and pitch are the game's
        // kept pointer.
        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof(locked);
        ASSERT_EQ(texture->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        fillTexels(locked, size, yellow.rgb);
        ASSERT_EQ(texture->Unlock(nullptr), DD_OK);
        // Drawing now makes the device take in the yellow texels. Without it the blue ones could
        // arrive with a first upload and prove nothing about later changes.
        SurfacePixels first = drawn(texture);
        EXPECT_PIXEL_COLOUR(first, 80, 80, yellow);

        // Through the kept pointer, no Lock around it.
        fillTexels(locked, size, blue.rgb);
        DDSURFACEDESC2 again = {};
        again.dwSize = sizeof(again);
        ASSERT_EQ(texture->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DD_OK);
        // The test depends on both Locks giving the same address. Otherwise the texels above would
        // have gone into memory that the surface no longer uses.
        ASSERT_EQ(again.lpSurface, locked.lpSurface);
        // Nothing was written between this Lock and Unlock, so the blue texels can reach the
        // device only if the pair takes in earlier writes.
        ASSERT_EQ(texture->Unlock(nullptr), DD_OK);
        SurfacePixels kept = drawn(texture);
        // At 2.5 pixels per texel these points sample texels 0, 32 and 63 along the diagonal, so
        // the first, middle and last rows are all checked.
        EXPECT_PIXEL_COLOUR(kept, 1, 1, blue);
        EXPECT_PIXEL_COLOUR(kept, 80, 80, blue);
        EXPECT_PIXEL_COLOUR(kept, 158, 158, blue);

        // Kept-pointer texels again, then a Lock that writes one texel of its own.
        fillTexels(locked, size, green.rgb);
        ASSERT_EQ(texture->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DD_OK);
        *static_cast<DWORD *>(again.lpSurface) = red.rgb;
        ASSERT_EQ(texture->Unlock(nullptr), DD_OK);
        SurfacePixels oneTexel = drawn(texture);
        // The single red texel covers about the first two pixels each way, so (1, 1) shows it. The
        // other two points must show the green written through the kept pointer.
        EXPECT_PIXEL_COLOUR(oneTexel, 1, 1, red);
        EXPECT_PIXEL_COLOUR(oneTexel, 80, 80, green);
        EXPECT_PIXEL_COLOUR(oneTexel, 158, 158, green);
    }
}

// A lower mip level's changed rows reach the level the device samples, and only they change:
// its upload is marked in the top level's rows that stand for them.
TEST_F(Device7KeptPointer, ChangedRowsOfALowerMipLevelReachTheDevice)
{
    constexpr DWORD size = 256;
    DDSURFACEDESC2 desc = withFormat(sizedDescriptor(DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, size, size),
                                     rgbFormat(32, DDPF_RGB, 0xFF0000, 0x00FF00, 0x0000FF, 0));
    desc.dwFlags |= DDSD_MIPMAPCOUNT;
    // Three levels: 256, 128 and 64 texels wide. The test fills the first two, and its draws are
    // sized to sample only those.
    desc.dwMipMapCount = 3;
    IDirectDrawSurface7 *top = createSurface(desc);
    ASSERT_NE(top, nullptr);
    DDSCAPS2 caps = {};
    // These caps lead from a level to the next smaller one, here from the top to level 1.
    caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
    IDirectDrawSurface7 *level1 = nullptr;
    ASSERT_EQ(top->GetAttachedSurface(&caps, &level1), DD_OK);
    surfaces.push_back(level1);
    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof(locked);
    ASSERT_EQ(top->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    fillTexels(locked, size, yellow.rgb);
    ASSERT_EQ(top->Unlock(nullptr), DD_OK);
    // The same descriptor is reused, so from here on locked holds the address and pitch of level 1
    // and no longer those of the top.
    ASSERT_EQ(level1->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    fillTexels(locked, size / 2, green.rgb);
    ASSERT_EQ(level1->Unlock(nullptr), DD_OK);
    // Without a mip filter only the top level would be sampled. Point picks the single nearest
    // level, so yellow means level 0 and green or red means level 1.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT), DD_OK);
    // 96 pixels over 256 texels sample level 1, 200 pixels level 0.
    SurfacePixels before = drawn(top, 96);
    // At 96 pixels for 128 rows, pixel row 30 shows row 40 of level 1 and pixel row 90 shows row
    // 120. The points thus lie on either side of row 96, where the change below begins.
    EXPECT_PIXEL_COLOUR(before, 48, 30, green);
    EXPECT_PIXEL_COLOUR(before, 48, 90, green);

    // The last quarter of level 1's rows: the pages of its last 32 rows.
    ASSERT_EQ(level1->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    // Rows 96 to 127 become red and the rows before them are not touched.
    fillTexels(locked, size / 2, red.rgb, 96);
    ASSERT_EQ(level1->Unlock(nullptr), DD_OK);
    SurfacePixels after = drawn(top, 96);
    EXPECT_PIXEL_COLOUR(after, 48, 30, green);
    EXPECT_PIXEL_COLOUR(after, 48, 90, red);
    // The changed rows correspond to rows 192 to 255 of the top level. At 200 pixels, row 190
    // samples about row 243 there, which must still be yellow: an upload for level 1 may not alter
    // the level above.
    SurfacePixels topLevel = drawn(top, 200);
    EXPECT_PIXEL_COLOUR(topLevel, 100, 100, yellow);
    EXPECT_PIXEL_COLOUR(topLevel, 100, 190, yellow);
}

} // namespace
