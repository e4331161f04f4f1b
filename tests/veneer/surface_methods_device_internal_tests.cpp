// Surface methods that meet the device or the library's own links: Load uploading into the
// texture the device samples, IsLost on a lost device, and SetPalette on a chain that leads
// back into itself, which no application call can build.
#include <cstring>

#include "device_method_hook.h"
#include "device_state_test_device.h"
#include "directdraw/palette.h"
#include "directdraw/surface.h"

namespace {

// Runs surface methods against a live Direct3D 9 device and checks the drawn pixels, the shared
// deviceLost flag and the palette pointers. The fixture creates surfaces under the API lock, keeps
// them in made and releases them before the device goes. Load is judged by drawing the target's
// texture over the back buffer and reading pixels there, SetPalette by the pointers it leaves
// along links that the test sets by hand. This function answers in place of the device's
// TestCooperativeLevel while a MethodHook lives, so IsLost meets a lost device although the real
// one works.
HRESULT STDMETHODCALLTYPE deviceLostAnswer(d9::IDirect3DDevice9 *)
{
    return D3DERR_DEVICELOST;
}

class SurfaceMethodsWithDevice : public testdevice::Direct3D9TestDevice {
protected:
    void SetUp() override
    {
        // What DllMain would have done: the library refuses to start without the write watch.
        ASSERT_TRUE(lookUpWriteWatchOnce());
        Direct3D9TestDevice::SetUp();
    }
    void TearDown() override
    {
        // Surfaces go first, because they can hold objects of the device that the base class takes
        // down afterwards.
        for (SurfaceObject *surface : made)
            static_cast<IDirectDrawSurface *>(surface)->Release();
        made.clear();
        // The IsLost test ends with the flag at 1, so it is cleared here to keep one test from
        // affecting the next.
        InterlockedExchange(&deviceRecord.deviceLost, 0);
        Direct3D9TestDevice::TearDown();
    }

    // Makes a 32-bit surface with alpha in the top byte. The result can be null after a recorded
    // failure, so callers check it. The fixture keeps the reference, and a test must not release
    // the surface itself.
    SurfaceObject *makeSurface(DWORD caps, DWORD width, DWORD height)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = caps;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
        desc.ddpfPixelFormat.dwRGBBitCount = 32;
        desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
        desc.ddpfPixelFormat.dwBBitMask = 0xFF;
        desc.ddpfPixelFormat.dwRGBAlphaBitMask = 0xFF000000;
        SurfaceObject *surface = nullptr;
        // create runs with the API lock held. The lock is given up before the checks, which do not
        // need it.
        ApiLockGuard lock;
        HRESULT created = SurfaceObject::create(nullptr, nullptr, desc, width, height, 32, &surface);
        lock.unlock();
        EXPECT_EQ(created, DD_OK);
        if (surface)
            made.push_back(surface);
        return surface;
    }

    // The texture drawn over the whole back buffer, point sampled.
    void drawTexture(d9::IDirect3DTexture9 *texture)
    {
        // The order must match the FVF set below: position with rhw, then one pair of texture
        // coordinates, 24 bytes in total. With rhw given, positions are screen pixels and no
        // transform is applied.
        struct Vertex {
            float x, y, z, rhw, u, v;
        };
        const float w = float(width), h = float(height);
        // Strip order: top left, top right, bottom left, bottom right make two triangles. u and v
        // run from 0 to 1, so the texture covers the area exactly once.
        const Vertex quad[4] = {{0, 0, 0, 1, 0, 0}, {w, 0, 0, 1, 1, 0}, {0, h, 0, 1, 0, 1}, {w, h, 0, 1, 1, 1}};
        d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
        // Without shaders, the fixed pipeline and the states below decide the colour. They are set
        // on every call, so earlier drawing on the same device does not change the result.
        device->SetPixelShader(nullptr);
        device->SetVertexShader(nullptr);
        device->SetRenderState(d9::D3DRS_CULLMODE, d9::D3DCULL_NONE);
        device->SetRenderState(d9::D3DRS_ZENABLE, FALSE);
        device->SetRenderState(d9::D3DRS_LIGHTING, FALSE);
        device->SetRenderState(d9::D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetTexture(0, texture);
        // Passes the texture's colour on unchanged. Disabling stage 1 ends the chain there, so a
        // pixel shows its texel.
        device->SetTextureStageState(0, d9::D3DTSS_COLOROP, d9::D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, d9::D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, d9::D3DTSS_COLOROP, d9::D3DTOP_DISABLE);
        // Point sampling does not mix neighbouring texels, so the edge between the red and the
        // blue half stays sharp.
        device->SetSamplerState(0, d9::D3DSAMP_MINFILTER, d9::D3DTEXF_POINT);
        device->SetSamplerState(0, d9::D3DSAMP_MAGFILTER, d9::D3DTEXF_POINT);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        device->BeginScene();
        device->DrawPrimitiveUP(d9::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        device->EndScene();
    }

    // Holds one reference to each surface, given back in TearDown.
    std::vector<SurfaceObject *> made;
};

TEST_F(SurfaceMethodsWithDevice, LoadedPixelsReachTheTextureTheDeviceSamples)
{
    SurfaceObject *source = makeSurface(DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 8, 8);
    SurfaceObject *target = makeSurface(DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 8, 8);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(target->texture, nullptr);
    // Left half red, right half blue.
    DWORD *pixels = reinterpret_cast<DWORD *>(source->pixelMemory);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            pixels[y * 8 + x] = x < 4 ? 0xFFFF0000 : 0xFF0000FF;

    // Green is neither the black expected first nor a colour of the source, so a quad that was not
    // drawn would show as green.
    clear(0xFF00FF00);
    drawTexture(target->texture);
    EXPECT_EQ(pixelAt(8, 32), 0x000000u) << "the target starts black";

    IDirect3DTexture2 *into = target;
    ASSERT_EQ(into->Load(static_cast<IDirect3DTexture2 *>(source)), DD_OK);
    EXPECT_EQ(target->isLocked, 0) << "Load's Unlock closed the lock it opened";
    clear(0xFF00FF00);
    drawTexture(target->texture);
    // Two points on each side of the middle, at different heights. Texels 0 to 3 of 8 are red, so
    // the left half of the screen must be red and the right half blue.
    const struct {
        UINT x, y;
        DWORD expected;
    } probes[] = {{8, 8, 0xFF0000}, {24, 56, 0xFF0000}, {40, 8, 0x0000FF}, {60, 60, 0x0000FF}};
    for (const auto &probe : probes) {
        DWORD seen = pixelAt(probe.x, probe.y);
        EXPECT_TRUE(testdevice::closeColors(seen, probe.expected))
            << "at " << probe.x << "," << probe.y << ": expected " << testdevice::colorText(probe.expected)
            << ", got " << testdevice::colorText(seen);
    }
    // The target was made with the system memory flag. After Load that flag must be gone and the
    // video memory flag set in its place.
    EXPECT_EQ(target->surfaceDesc.ddsCaps.dwCaps & (DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY),
              DWORD(DDSCAPS_VIDEOMEMORY));
}

TEST_F(SurfaceMethodsWithDevice, IsLostFollowsTheDevice)
{
    SurfaceObject *surface = makeSurface(DDSCAPS_OFFSCREENPLAIN, 4, 4);
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface7 *seventh = surface;
    EXPECT_EQ(seventh->IsLost(), DD_OK);
    EXPECT_EQ(deviceRecord.deviceLost, 0);
    {
        // The hook is confined to this block. Leaving it gives the device its own method back,
        // which the next IsLost relies on.
        MethodHook lost(deviceRecord.direct3DDevice9, deviceTestCooperativeLevelIndex,
                        reinterpret_cast<void *>(&deviceLostAnswer), deviceMethodCount);
        EXPECT_EQ(seventh->IsLost(), DDERR_SURFACELOST);
        EXPECT_EQ(deviceRecord.deviceLost, 1) << "Flip and the presentation now treat the device as lost";
        EXPECT_EQ(static_cast<IDirectDrawSurface *>(surface)->IsLost(), DDERR_SURFACELOST);
    }
    // A usable device again: IsLost says so, but only RestoreAllSurfaces clears the flag.
    EXPECT_EQ(seventh->IsLost(), DD_OK);
    EXPECT_EQ(deviceRecord.deviceLost, 1);
}

TEST_F(SurfaceMethodsWithDevice, SetPaletteEndsWhereAChainClosesOnItself)
{
    PALETTEENTRY table[256] = {};
    PaletteObject *palette = PaletteObject::create(DDPCAPS_8BIT, table);
    ASSERT_NE(palette, nullptr);
    SurfaceObject *a = makeSurface(DDSCAPS_OFFSCREENPLAIN, 4, 4);
    SurfaceObject *b = makeSurface(DDSCAPS_OFFSCREENPLAIN, 4, 4);
    SurfaceObject *c = makeSurface(DDSCAPS_OFFSCREENPLAIN, 4, 4);
    ASSERT_TRUE(a && b && c);

    // In the third shape a leads to b, b to c and c back to b, so the walk never meets a again. A
    // walk that stopped only on returning to its start would pass the first two shapes and run
    // forever on this one.
    const struct {
        const char *name;
        SurfaceObject *aNext, *bNext, *cNext;
    } cases[] = {
        {"a surface that is its own back buffer", a, nullptr, nullptr},
        {"two surfaces behind each other", b, a, nullptr},
        {"a chain whose last surface leads back to the second", b, c, b},
    };
    for (const auto &shape : cases) {
        SCOPED_TRACE(shape.name);
        a->backBuffer = shape.aNext;
        b->backBuffer = shape.bNext;
        c->backBuffer = shape.cNext;
        // Cleared directly, so that a pointer found afterwards was set by the SetPalette call for
        // this shape.
        a->palette = b->palette = c->palette = nullptr;
        ASSERT_EQ(static_cast<IDirectDrawSurface *>(a)->SetPalette(palette), DD_OK);
        EXPECT_EQ(a->palette, palette);
        // b and c are checked where the shape links them into the chain; in the first shape
        // neither is reached.
        if (shape.aNext == b) {
            EXPECT_EQ(b->palette, palette);
        }
        if (shape.bNext == c) {
            EXPECT_EQ(c->palette, palette);
        }
        // Taking the palette away follows the same closed chain, so this call has to come to an
        // end as well.
        ASSERT_EQ(static_cast<IDirectDrawSurface *>(a)->SetPalette(nullptr), DD_OK);
        EXPECT_EQ(a->palette, nullptr);
        EXPECT_EQ(b->palette, nullptr);
    }
    // The links were never references: undone before the surfaces go.
    a->backBuffer = b->backBuffer = c->backBuffer = nullptr;
    palette->Release();
}

} // namespace
