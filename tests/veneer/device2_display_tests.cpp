// The version-2 device as a game uses it: made through IDirect3D2::CreateDevice, drawing
// the three fixed vertex types exactly as a version-7 device draws the same scene, its
// texture formats, its texture handle after a new Direct3D 9 device, and its capability
// record. Pixels are read back through Lock.
#include "device3_support.h"

#include <cstring>

namespace {

using namespace device3_support;

struct LitVertex { // D3DLVERTEX
    float x, y, z;
    DWORD reserved, colour, specular;
    float tu, tv;
};
struct TransformedVertex { // D3DTLVERTEX
    float sx, sy, sz, rhw;
    DWORD colour, specular;
    float tu, tv;
};

class Device2 : public ObjectDeviceFixture {
protected:
    IDirect3DDevice2 *createDevice2(IDirectDrawSurface7 *target)
    {
        IDirectDrawSurface *surface = target ? interfaceOf<IDirectDrawSurface>(target, IID_IDirectDrawSurface) : nullptr;
        IDirect3DDevice2 *device = nullptr;
        EXPECT_EQ(direct3D2->CreateDevice(IID_IDirect3DHALDevice, surface, &device), DD_OK);
        return keep(device);
    }
    // A viewport whose background is blue, current on the device.
    IDirect3DViewport3 *blueViewport(IDirect3DDevice2 *device)
    {
        IDirect3DViewport3 *viewport = currentViewport(device);
        IDirect3DMaterial3 *background = createMaterial(materialRecord({{0}, {0}, {1}, {1}}));
        D3DMATERIALHANDLE handle = 0;
        EXPECT_EQ(background->GetHandle(nullptr, &handle), DD_OK);
        EXPECT_EQ(viewport->SetBackground(handle), DD_OK);
        return viewport;
    }
};

// Each vertex type against the same vertices drawn by a version-7 device with the vertex
// format that type stands for: D3DVERTEX lit (by an emissive material), D3DLVERTEX with its
// own colours, D3DTLVERTEX on the screen as given.
TEST_F(Device2, EachVertexTypeDrawsAsVersion7DrawsTheSameScene)
{
    const LitVertex lit[3] = {{-1, 1, 0.5f, 0, argb(green), 0, 0, 0},
                              {1, 1, 0.5f, 0, argb(green), 0, 0, 0},
                              {-1, -1, 0.5f, 0, argb(green), 0, 0, 0}};
    const TransformedVertex transformed[3] = {{10, 10, 0.5f, 1, argb(red), 0, 0, 0},
                                              {250, 30, 0.5f, 1, argb(red), 0, 0, 0},
                                              {40, 200, 0.5f, 1, argb(red), 0, 0, 0}};
    ModelVertex model[3];
    topLeftModelTriangle(model);
    const D3DCOLORVALUE yellowEmissive = {{1}, {1}, {0}, {1}};
    struct Case {
        const char *name;
        D3DVERTEXTYPE type;
        DWORD fvf;
        const void *vertices;
        NamedColour inside;
        DWORD insideX, insideY;
    } cases[] = {
        {"D3DVERTEX", D3DVT_VERTEX, modelVertexFormat, model, yellow, 40, 40},
        {"D3DLVERTEX", D3DVT_LVERTEX, D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, lit, green, 40, 40},
        {"D3DTLVERTEX", D3DVT_TLVERTEX, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, transformed, red, 12, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7 *target2 = createRenderTarget();
        IDirectDrawSurface7 *target7 = createRenderTarget();
        ASSERT_TRUE(target2 && target7);

        IDirect3DDevice2 *device2 = createDevice2(target2);
        ASSERT_NE(device2, nullptr);
        IDirect3DViewport3 *viewport = blueViewport(device2);
        identityTransforms(device2);
        ASSERT_EQ(device2->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
        IDirect3DMaterial3 *material = createMaterial(materialRecord({{0}, {0}, {0}, {1}}, yellowEmissive));
        D3DMATERIALHANDLE handle = 0;
        ASSERT_EQ(material->GetHandle(nullptr, &handle), DD_OK);
        ASSERT_EQ(device2->SetLightState(D3DLIGHTSTATE_MATERIAL, handle), DD_OK);
        D3DRECT all = {0, 0, LONG(width), LONG(height)};
        ASSERT_EQ(viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
        ASSERT_EQ(device2->BeginScene(), DD_OK);
        ASSERT_EQ(device2->DrawPrimitive(D3DPT_TRIANGLELIST, c.type, const_cast<void *>(c.vertices), 3, 0), DD_OK);
        ASSERT_EQ(device2->EndScene(), DD_OK);
        const SurfacePixels drawn2 = lockedPixels(target2);

        IDirect3DDevice7 *device7 = createDevice(target7);
        ASSERT_NE(device7, nullptr);
        D3DMATRIX m = identityMatrix();
        for (D3DTRANSFORMSTATETYPE type : {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION})
            ASSERT_EQ(device7->SetTransform(type, &m), DD_OK);
        ASSERT_EQ(device7->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
        // Version 7's SetMaterial turns lighting on by itself: only the lit scene sets one.
        if (c.type == D3DVT_VERTEX) {
            D3DMATERIAL7 material7 = {};
            material7.emissive = yellowEmissive;
            ASSERT_EQ(device7->SetMaterial(&material7), DD_OK);
        }
        ASSERT_EQ(device7->SetRenderState(D3DRENDERSTATE_LIGHTING, c.type != D3DVT_VERTEX), DD_OK);
        ASSERT_EQ(device7->SetRenderState(D3DRENDERSTATE_LIGHTING, c.type == D3DVT_VERTEX), DD_OK);
        ASSERT_EQ(device7->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
        ASSERT_EQ(device7->BeginScene(), DD_OK);
        ASSERT_EQ(device7->DrawPrimitive(D3DPT_TRIANGLELIST, c.fvf, const_cast<void *>(c.vertices), 3, 0), DD_OK);
        ASSERT_EQ(device7->EndScene(), DD_OK);
        const SurfacePixels drawn7 = lockedPixels(target7);

        EXPECT_PIXEL_COLOUR(drawn2, c.insideX, c.insideY, c.inside);
        EXPECT_PIXEL_COLOUR(drawn2, 300, 220, blue);
        ASSERT_EQ(drawn2.data.size(), drawn7.data.size());
        size_t differing = 0;
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x)
                differing += rgbAt(drawn2, x, y) != rgbAt(drawn7, x, y);
        EXPECT_EQ(differing, 0u) << "pixels that differ from the version-7 scene, which shows "
                                 << describeColour(rgbAt(drawn7, c.insideX, c.insideY)) << " inside and "
                                 << describeColour(rgbAt(drawn7, 300, 220)) << " outside";

        for (IDirect3DDevice7 *made : devices)
            made->Release();
        devices.clear();
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            (*it)->Release();
        objects.clear();
    }
}

TEST_F(Device2, EnumTextureFormatsOffersSixAndStopsWhenTold)
{
    IDirect3DDevice2 *device = createDevice2(createRenderTarget());
    ASSERT_NE(device, nullptr);
    struct Seen {
        std::vector<DDSURFACEDESC> formats;
        size_t stopAfter;
    };
    struct Callback {
        static HRESULT CALLBACK record(DDSURFACEDESC *desc, void *context)
        {
            Seen *seen = static_cast<Seen *>(context);
            seen->formats.push_back(*desc);
            return seen->formats.size() == seen->stopAfter ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
        }
    };
    const LPD3DENUMTEXTUREFORMATSCALLBACK callback = Callback::record;
    Seen all = {{}, 100};
    ASSERT_EQ(device->EnumTextureFormats(callback, &all), DD_OK);
    ASSERT_EQ(all.formats.size(), 6u);
    const DWORD bits[6] = {16, 16, 16, 16, 32, 32};
    const DWORD alpha[6] = {0, 0, 0x8000, 0xF000, 0, 0xFF000000};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("format " + std::to_string(i + 1));
        EXPECT_EQ(all.formats[i].dwSize, sizeof(DDSURFACEDESC));
        EXPECT_EQ(all.formats[i].dwFlags, DWORD(DDSD_CAPS | DDSD_PIXELFORMAT));
        EXPECT_EQ(all.formats[i].ddsCaps.dwCaps, DWORD(DDSCAPS_TEXTURE));
        EXPECT_EQ(all.formats[i].ddpfPixelFormat.dwRGBBitCount, bits[i]);
        EXPECT_EQ(all.formats[i].ddpfPixelFormat.dwRGBAlphaBitMask, alpha[i]);
    }
    Seen two = {{}, 2};
    ASSERT_EQ(device->EnumTextureFormats(callback, &two), DD_OK);
    EXPECT_EQ(two.formats.size(), 2u);
    EXPECT_EQ(device->EnumTextureFormats(nullptr, nullptr), E_INVALIDARG);
}

// A texture bound through D3DRENDERSTATE_TEXTUREHANDLE is bound again on a new Direct3D 9
// device, so that the same handle set again (which the setter skips as unchanged) still
// draws the texture rather than white.
TEST_F(Device2, TheTextureHandleSurvivesANewDirect3D9Device)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    IDirect3DDevice2 *device = createDevice2(target);
    ASSERT_NE(device, nullptr);
    IDirect3DViewport3 *viewport = blueViewport(device);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);

    IDirectDrawSurface7 *texture7 = solidTexture(green.rgb);
    ASSERT_NE(texture7, nullptr);
    IDirect3DTexture2 *texture = interfaceOf<IDirect3DTexture2>(texture7, IID_IDirect3DTexture2);
    D3DTEXTUREHANDLE handle = 0;
    ASSERT_EQ(texture->GetHandle(device, &handle), DD_OK);
    keep(texture); // the version-2 handle holds a reference of its own

    const TransformedVertex vertices[3] = {{0, 0, 0.5f, 1, argb(white), 0, 0, 0},
                                           {200, 0, 0.5f, 1, argb(white), 0, 1, 0},
                                           {0, 200, 0.5f, 1, argb(white), 0, 0, 1}};
    auto drawTextured = [&]() {
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle), DD_OK);
        D3DRECT all = {0, 0, LONG(width), LONG(height)};
        ASSERT_EQ(viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, const_cast<TransformedVertex *>(vertices), 3, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
    };
    drawTextured();
    EXPECT_PIXEL_COLOUR(lockedPixels(target), 30, 30, green);

    ASSERT_EQ(directDraw->SetDisplayMode(400, 300, 32, 0, 0), DD_OK);
    pumpMessages();
    drawTextured();
    EXPECT_PIXEL_COLOUR(lockedPixels(target), 30, 30, green);
}

TEST_F(Device2, CapsInterfacesAndStatesOfItsOwnVersion)
{
    IDirectDrawSurface7 *back = createBackBuffer();
    ASSERT_NE(back, nullptr);
    IDirect3DDevice2 *device = createDevice2(back);
    ASSERT_NE(device, nullptr);
    DWORD value = 0;
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATE_SPECULARENABLE, &value), DD_OK);
    EXPECT_EQ(value, DWORD(TRUE)) << "made on a surface of a chain";

    BYTE hardware[300];
    memset(hardware, 0xCD, sizeof hardware);
    const DWORD size = 252;
    memcpy(hardware, &size, 4);
    ASSERT_EQ(device->GetCaps(reinterpret_cast<D3DDEVICEDESC *>(hardware), nullptr), DD_OK);
    const D3DDEVICEDESC *desc = reinterpret_cast<const D3DDEVICEDESC *>(hardware);
    EXPECT_EQ(desc->dwSize, 204u);
    EXPECT_EQ(desc->dwDeviceZBufferBitDepth, DWORD(DDBD_16));
    EXPECT_EQ(desc->dwMaxTextureWidth, 256u);
    EXPECT_EQ(hardware[204], 0xCD) << "nothing past its own layout";

    IDirectDrawSurface *target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&target), DD_OK);
    IDirectDrawSurface3 *surface3 = interfaceOf<IDirectDrawSurface3>(back, IID_IDirectDrawSurface3);
    EXPECT_EQ(static_cast<void *>(target), static_cast<void *>(surface3));
    target->Release();

    void *answer = reinterpret_cast<void *>(1);
    EXPECT_EQ(device->QueryInterface(IID_IDirect3DDevice3, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    // Each ask for the version-1 interface makes a device of its own, drawing into the same
    // target; this device's count is left alone.
    IDirect3DDevice *first = nullptr, *second = nullptr;
    ASSERT_EQ(device->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void **>(&first)), DD_OK);
    ASSERT_EQ(device->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void **>(&second)), DD_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(static_cast<void *>(first), static_cast<void *>(second));
    EXPECT_NE(static_cast<void *>(first), static_cast<void *>(device));
    D3DDEVICEDESC version1 = {}, software = {};
    version1.dwSize = software.dwSize = sizeof version1;
    EXPECT_EQ(first->GetCaps(&version1, &software), DD_OK);
    EXPECT_EQ(version1.dwSize, 172u);
    version1.dwSize = 100;
    EXPECT_EQ(first->GetCaps(&version1, nullptr), DDERR_INVALIDPARAMS) << "below the DirectX 3 layout";
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<D3DVERTEXTYPE>(4), &value, 0, 0), DDERR_INVALIDPARAMS)
        << "a vertex type without a format";

    D3DCLIPSTATUS status = {D3DCLIPSTATUS_EXTENTS2, 0, 1, 2, 3, 4, 0, 1}, back2 = {};
    EXPECT_EQ(device->SetClipStatus(&status), DD_OK);
    EXPECT_EQ(device->GetClipStatus(&back2), DD_OK);
    EXPECT_EQ(memcmp(&status, &back2, sizeof status), 0);
    // Version 7's TEXTUREFACTOR is past this version's states: stored only.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0x12345678), DD_OK);
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, &value), DD_OK);
    EXPECT_EQ(value, 0x12345678u);
}

} // namespace

namespace {

// A version-2 program sets its viewport through SetViewport2 and reads it back through
// GetViewport to size its Clear: both forms are one viewport.
TEST_F(Device2, OneViewportAnswersInBothFormsAndClearsWhatGetViewportSays)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    ASSERT_NE(target, nullptr);
    IDirect3DDevice2 *device = createDevice2(target);
    ASSERT_NE(device, nullptr);
    IDirect3DViewport3 *viewport = blueViewport(device);
    ASSERT_NE(viewport, nullptr);
    D3DVIEWPORT2 set2 = {sizeof set2, 40, 30, 200, 100, -1, 1, 2, 2, 0, 1};
    ASSERT_EQ(viewport->SetViewport2(&set2), DD_OK);

    D3DVIEWPORT read = {};
    read.dwSize = sizeof read;
    ASSERT_EQ(viewport->GetViewport(&read), DD_OK);
    EXPECT_EQ(read.dwX, 40u);
    EXPECT_EQ(read.dwY, 30u);
    EXPECT_EQ(read.dwWidth, 200u);
    EXPECT_EQ(read.dwHeight, 100u);
    EXPECT_FLOAT_EQ(read.dvScaleX, 100.0f);
    EXPECT_FLOAT_EQ(read.dvScaleY, 50.0f);
    EXPECT_FLOAT_EQ(read.dvMaxX, 1.0f);
    EXPECT_FLOAT_EQ(read.dvMaxZ, 1.0f);
    D3DRECT rect = {{LONG(read.dwX)}, {LONG(read.dwY)}, {LONG(read.dwX + read.dwWidth)}, {LONG(read.dwY + read.dwHeight)}};
    ASSERT_EQ(viewport->Clear(1, &rect, D3DCLEAR_TARGET), DD_OK);
    const SurfacePixels pixels = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(pixels, 45, 35, blue);
    EXPECT_PIXEL_COLOUR(pixels, 235, 125, blue);

    // The other way round: a D3DVIEWPORT whose scales keep the pixels square.
    D3DVIEWPORT set1 = {sizeof set1, 8, 16, 160, 80, 40, 40, 2, 1, 0, 1};
    ASSERT_EQ(viewport->SetViewport(&set1), DD_OK);
    D3DVIEWPORT2 read2 = {};
    read2.dwSize = sizeof read2;
    ASSERT_EQ(viewport->GetViewport2(&read2), DD_OK);
    EXPECT_EQ(read2.dwX, 8u);
    EXPECT_EQ(read2.dwY, 16u);
    EXPECT_EQ(read2.dwWidth, 160u);
    EXPECT_EQ(read2.dwHeight, 80u);
    EXPECT_FLOAT_EQ(read2.dvClipX, -2.0f);
    EXPECT_FLOAT_EQ(read2.dvClipY, 1.0f);
    EXPECT_FLOAT_EQ(read2.dvClipWidth, 4.0f);
    EXPECT_FLOAT_EQ(read2.dvClipHeight, 2.0f);
    read.dwSize = sizeof read;
    ASSERT_EQ(viewport->GetViewport(&read), DD_OK);
    EXPECT_FLOAT_EQ(read.dvScaleX, 40.0f) << "the scales come back as they were set";
    EXPECT_FLOAT_EQ(read.dvMaxX, 2.0f);
}

} // namespace
