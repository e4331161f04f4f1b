// What a version-7 device does with input Direct3D 9 would refuse or that would reach past
// the game's memory, with a texture it draws into, and with state blocks, seen in the pixels
// of the render target.
#include "device7_support.h"

#include <cstring>

namespace {

using namespace device7_support;

using Device7BadInput = DeviceFixture;

// Each call names more than the memory behind it, or something Direct3D 9 has no meaning
// for: it is refused before anything is read, and nothing is drawn.
TEST_F(Device7BadInput, RefusedCallsLeaveTheTargetAlone)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(black), 1.0f, 0), DD_OK);

    const DWORD c = argb(red);
    ScreenVertex three[3];
    topLeftTriangle(three, 0, 0, float(width), float(height), 0.5f, c);
    WORD indices[3] = {0, 1, 2};
    // 32-byte vertices: a count of 0x08000001 overflows 32 bits to 32 bytes.
    struct WideVertex {
        float x, y, z, rhw;
        DWORD diffuse, specular;
        float u, v;
    } one[1] = {{0, 0, 0.5f, 1, c, 0, 0, 0}};
    const DWORD wideFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
    D3DDRAWPRIMITIVESTRIDEDDATA strided = {};
    strided.position.lpvData = three;
    strided.position.dwStride = sizeof(ScreenVertex);

    D3DLIGHT7 light = {};
    light.dcvDiffuse.r = 1.0f;
    light.dvDirection.z = 1.0f;
    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    D3DVIEWPORT7 tooWide = {0, 0, width + 1, height, 0.0f, 1.0f};
    D3DVIEWPORT7 pastTheBottom = {10, height - 10, 20, 20, 0.0f, 1.0f};

    struct Case {
        const char *name;
        HRESULT (*call)(IDirect3DDevice7 *, void *);
    };
    struct Arguments {
        ScreenVertex *three;
        WORD *indices;
        WideVertex *one;
        DWORD wideFormat;
        D3DDRAWPRIMITIVESTRIDEDDATA *strided;
        D3DLIGHT7 *light;
        D3DMATRIX *identity;
        D3DVIEWPORT7 *tooWide, *pastTheBottom;
    } a = {three, indices, one, wideFormat, &strided, &light, &identity, &tooWide, &pastTheBottom};
#define ARGS static_cast<Arguments *>(p)
    const Case cases[] = {
        {"indexed draw of 3 indices with a count of 0x7FFFFFFF",
         [](IDirect3DDevice7 *d, void *p) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, ARGS->three, 3, ARGS->indices, 0x7FFFFFFF, 0); }},
        {"indexed point list of 65,536 indices",
         [](IDirect3DDevice7 *d, void *p) { return d->DrawIndexedPrimitive(D3DPT_POINTLIST, screenVertexFormat, ARGS->three, 3, ARGS->indices, 65536, 0); }},
        {"0x08000001 vertices of 32 bytes",
         [](IDirect3DDevice7 *d, void *p) { return d->DrawPrimitive(D3DPT_TRIANGLELIST, ARGS->wideFormat, ARGS->one, 0x08000001, 0); }},
        {"65,536 vertices",
         [](IDirect3DDevice7 *d, void *p) { return d->DrawPrimitive(D3DPT_POINTLIST, screenVertexFormat, ARGS->three, 65536, 0); }},
        {"65,536 indexed vertices",
         [](IDirect3DDevice7 *d, void *p) { return d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, ARGS->three, 65536, ARGS->indices, 3, 0); }},
        {"65,536 strided vertices",
         [](IDirect3DDevice7 *d, void *p) { return d->DrawPrimitiveStrided(D3DPT_TRIANGLELIST, D3DFVF_XYZ, ARGS->strided, 65536, 0); }},
        {"primitive type 0",
         [](IDirect3DDevice7 *d, void *p) { return d->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(0), screenVertexFormat, ARGS->three, 3, 0); }},
        {"primitive type 7",
         [](IDirect3DDevice7 *d, void *p) { return d->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(7), screenVertexFormat, ARGS->three, 3, 0); }},
        {"indexed primitive type 9",
         [](IDirect3DDevice7 *d, void *p) { return d->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(9), screenVertexFormat, ARGS->three, 3, ARGS->indices, 3, 0); }},
        {"light type 0",
         [](IDirect3DDevice7 *d, void *p) { ARGS->light->dltType = static_cast<D3DLIGHTTYPE>(0); return d->SetLight(0, ARGS->light); }},
        {"light type 4",
         [](IDirect3DDevice7 *d, void *p) { ARGS->light->dltType = static_cast<D3DLIGHTTYPE>(4); return d->SetLight(1, ARGS->light); }},
        {"transform 0",
         [](IDirect3DDevice7 *d, void *p) { return d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(0), ARGS->identity); }},
        {"transform 7",
         [](IDirect3DDevice7 *d, void *p) { return d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(7), ARGS->identity); }},
        {"transform 15",
         [](IDirect3DDevice7 *d, void *p) { return d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(15), ARGS->identity); }},
        {"viewport wider than the target",
         [](IDirect3DDevice7 *d, void *p) { return d->SetViewport(ARGS->tooWide); }},
        {"viewport past the bottom of the target",
         [](IDirect3DDevice7 *d, void *p) { return d->SetViewport(ARGS->pastTheBottom); }},
    };
#undef ARGS
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.call(device, &a), DDERR_INVALIDPARAMS);
    }
    // A refused viewport is neither kept nor set.
    D3DVIEWPORT7 kept = {};
    ASSERT_EQ(device->GetViewport(&kept), DD_OK);
    EXPECT_NE(kept.dwWidth, tooWide.dwWidth);
    // A refused light is not kept either.
    D3DLIGHT7 stored = {};
    ASSERT_EQ(device->GetLight(1, &stored), DD_OK);
    EXPECT_EQ(stored.dltType, 0);

    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 5, 5, black);
    EXPECT_PIXEL_COLOUR(pixels, 100, 50, black);

    // The same device still draws what is within the limits.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, three, 3, indices, 3, 0), DD_OK);
    pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 5, 5, red);
}

using Device7TextureTarget = DeviceFixture;

// A texture made for drawing into takes a clear and a triangle, and then shows them when a
// square is drawn with it.
TEST_F(Device7TextureTarget, DrawIntoATextureThenDrawWithIt)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);

    IDirectDrawSurface7 *texture = createRgbTexture(64, 64, DDSCAPS_3DDEVICE);
    ASSERT_NE(texture, nullptr);

    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(black), 1.0f, 0), DD_OK);

    // Into the texture: blue everywhere, a yellow triangle over its top-left half.
    ASSERT_EQ(device->SetRenderTarget(texture, 0), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
    ScreenVertex corner[3];
    topLeftTriangle(corner, 0, 0, 64, 64, 0.5f, argb(yellow));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, corner, 3, 0), DD_OK);

    // Back into the surface: a square (100, 100)-(164, 164) with the texture, texel for pixel.
    ASSERT_EQ(device->SetRenderTarget(surface, 0), DD_OK);
    ASSERT_EQ(device->SetTexture(0, texture), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT), DD_OK);
    struct TexturedVertex {
        float x, y, z, rhw;
        DWORD colour;
        float u, v;
    };
    const DWORD white = 0xFFFFFFFF;
    TexturedVertex square[4] = {{100, 100, 0.5f, 1, white, 0, 0}, {164, 100, 0.5f, 1, white, 1, 0},
                                {100, 164, 0.5f, 1, white, 0, 1}, {164, 164, 0.5f, 1, white, 1, 1}};
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, square, 4, 0),
              DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 5, 5, black);       // the clear of the texture stayed in it
    EXPECT_PIXEL_COLOUR(pixels, 110, 110, yellow);  // the texture's top-left
    EXPECT_PIXEL_COLOUR(pixels, 155, 155, blue);    // the texture's bottom-right
}

// A texture Direct3D 9 cannot draw into (a compressed one) is refused as the target, and
// drawing goes on into the target before it.
TEST_F(Device7TextureTarget, ATextureDirect3D9CannotDrawIntoIsRefused)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    IDirectDrawSurface7 *compressed = createSurface(withFormat(
        sizedDescriptor(DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE, 64, 64), fourCCFormat(fourCC('D', 'X', 'T', '1'))));
    ASSERT_NE(compressed, nullptr);

    EXPECT_EQ(device->SetRenderTarget(compressed, 0), DDERR_INVALIDSURFACETYPE);
    IDirectDrawSurface7 *answer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&answer), DD_OK);
    EXPECT_EQ(answer, surface);
    if (answer)
        answer->Release();
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(green), 1.0f, 0), DD_OK);
    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 5, 5, green);
}

using Device7StateBlocks = DeviceFixture;

class StateBlockDrawing : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        surface = createRenderTarget();
        device = createDevice(surface);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    }
    // A triangle wound the way the default culling keeps, in green; what the pixel inside
    // it shows.
    DWORD drawnColour()
    {
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(black), 1.0f, 0), DD_OK);
        ScreenVertex triangle[3];
        topLeftTriangle(triangle, 0, 0, 100, 100, 0.5f, argb(green));
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, triangle, 3, 0), DD_OK);
        return rgbAt(lockedPixels(surface), 10, 10);
    }
    // Recorded blocks: one that culls the triangle, one that draws the texture factor blue.
    DWORD recordCullingClockwise()
    {
        EXPECT_EQ(device->BeginStateBlock(), DD_OK);
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW), DD_OK);
        DWORD handle = 0;
        EXPECT_EQ(device->EndStateBlock(&handle), DD_OK);
        EXPECT_NE(handle, 0u);
        return handle;
    }
    DWORD recordBlueFactor()
    {
        EXPECT_EQ(device->BeginStateBlock(), DD_OK);
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, argb(blue)), DD_OK);
        EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), DD_OK);
        EXPECT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR), DD_OK);
        DWORD handle = 0;
        EXPECT_EQ(device->EndStateBlock(&handle), DD_OK);
        EXPECT_NE(handle, 0u);
        return handle;
    }
    IDirectDrawSurface7 *surface = nullptr;
    IDirect3DDevice7 *device = nullptr;
};

// Between BeginStateBlock and EndStateBlock nothing is applied, and the same value set
// afterwards reaches the device.
TEST_F(StateBlockDrawing, RecordingAppliesNothingAndTheSameValueLaterTakesEffect)
{
    ASSERT_EQ(device->BeginStateBlock(), DD_OK);
    EXPECT_EQ(device->BeginStateBlock(), D3DERR_INBEGINSTATEBLOCK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW), DD_OK);
    DWORD cullCw = 0;
    ASSERT_EQ(device->EndStateBlock(&cullCw), DD_OK);
    ASSERT_NE(cullCw, 0u);
    EXPECT_EQ(device->EndStateBlock(&cullCw), D3DERR_INVALIDSTATEBLOCK) << "no recording to end";
    EXPECT_TRUE(closeColours(drawnColour(), green.rgb)) << "the recorded culling was applied";
    DWORD value = 0;
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_CULLMODE, &value), DD_OK);
    EXPECT_EQ(value, DWORD(D3DCULL_CCW));

    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW), DD_OK);
    EXPECT_TRUE(closeColours(drawnColour(), black.rgb)) << "the culling set after the recording was skipped";
}

// Apply brings the shadow along: a value set after Apply that equals the one before it is
// not skipped, and the block's stage operations reach the generated shader.
TEST_F(StateBlockDrawing, ApplyKeepsTheShadowAndTheShaderInStep)
{
    const DWORD cullCw = recordCullingClockwise();
    const DWORD factorColour = recordBlueFactor();
    EXPECT_NE(factorColour, cullCw);

    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    ASSERT_EQ(device->ApplyStateBlock(cullCw), DD_OK);
    EXPECT_TRUE(closeColours(drawnColour(), black.rgb)) << "the block's culling was not applied";
    DWORD value = 0;
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_CULLMODE, &value), DD_OK);
    EXPECT_EQ(value, DWORD(D3DCULL_CW));
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    EXPECT_TRUE(closeColours(drawnColour(), green.rgb)) << "culling off after Apply was skipped";

    ASSERT_EQ(device->ApplyStateBlock(factorColour), DD_OK);
    EXPECT_TRUE(closeColours(drawnColour(), blue.rgb)) << "the block's stage operation is not drawn";
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), DD_OK);
    EXPECT_TRUE(closeColours(drawnColour(), green.rgb)) << "the diffuse colour is not drawn again";

    // A block of everything captured now puts all of it back.
    DWORD everything = 0;
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &everything), DD_OK);
    ASSERT_EQ(device->ApplyStateBlock(factorColour), DD_OK);
    ASSERT_EQ(device->ApplyStateBlock(cullCw), DD_OK);
    ASSERT_EQ(device->ApplyStateBlock(everything), DD_OK);
    EXPECT_TRUE(closeColours(drawnColour(), green.rgb)) << "the captured state did not come back";
}

// A block the game holds across a display-mode change still applies, on the new Direct3D 9
// device.
TEST_F(StateBlockDrawing, ABlockOutlivesADisplayModeChange)
{
    const DWORD factorColour = recordBlueFactor();
    ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    pumpMessages();
    EXPECT_TRUE(closeColours(drawnColour(), green.rgb)) << "the block was applied by the mode change";
    ASSERT_EQ(device->ApplyStateBlock(factorColour), DD_OK);
    EXPECT_TRUE(closeColours(drawnColour(), blue.rgb)) << "the block did not reach the new device";
    EXPECT_EQ(device->DeleteStateBlock(factorColour), DD_OK);
}

// Handles are small numbers of their own, never given out twice, and refused once deleted.
TEST_F(Device7StateBlocks, HandlesAreNeverReused)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    DWORD first = 0, second = 0;
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_PIXELSTATE, &first), DD_OK);
    ASSERT_EQ(device->DeleteStateBlock(first), DD_OK);
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_VERTEXSTATE, &second), DD_OK);
    EXPECT_NE(first, second);
    EXPECT_EQ(device->ApplyStateBlock(first), D3DERR_INVALIDSTATEBLOCK);
    EXPECT_EQ(device->ApplyStateBlock(second), DD_OK);
    EXPECT_EQ(device->CreateStateBlock(static_cast<D3DSTATEBLOCKTYPE>(4), &first), DDERR_INVALIDPARAMS);
    // A handle is not the address of anything.
    EXPECT_LT(second, 0x10000u);
    // Another device's handle names nothing here.
    IDirect3DDevice7 *other = createDevice(surface);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->ApplyStateBlock(second), D3DERR_INVALIDSTATEBLOCK);
}

} // namespace
