// Texture binding and the colour-key constants on a Direct3D 9 device of the test's own:
// keys of every pixel format decoded as the texels they stand for, the bounds following
// stage 0's texture, texture handles, and the key test in the pixels drawn.
#include <gtest/gtest.h>

#include <cstdint>

#include "surface_descriptors.h"
#include "device_state_test_device.h"
#include "direct3d/device7.h"
#include "direct3d/texture_stage.h"
#include "directdraw/palette.h"
#include "directdraw/surface.h"

using testdevice::closeColors;
using testdevice::colorText;

namespace {

// The masks run red, green, blue, alpha. 565 gives green six bits where 555 gives it five, so the
// same key bits stand for different colours in the two formats. Only 4444 and 8888 carry an alpha
// mask, and the version 3 MODULATE test at the end relies on that difference between format565 and
// format8888.
const DDPIXELFORMAT format565 = rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0);
const DDPIXELFORMAT format555 = rgbFormat(16, DDPF_RGB, 0x7C00, 0x03E0, 0x001F, 0);
const DDPIXELFORMAT format4444 = rgbFormat(16, DDPF_RGB | DDPF_ALPHAPIXELS, 0x0F00, 0x00F0, 0x000F, 0xF000);
const DDPIXELFORMAT format8888 = rgbFormat(32, DDPF_RGB | DDPF_ALPHAPIXELS, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
// A palettised format has no masks: its pixels are indices, so a key on it has a colour only once
// a palette is attached.
const DDPIXELFORMAT formatPalette8 = rgbFormat(8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0, 0);

class ColorKeyTest : public testdevice::Device7TestDevice {
protected:
    void TearDown() override
    {
        // The device goes first, while the surfaces it may still have bound are alive, then the
        // surfaces, and last the base fixture with the Direct3D 9 device beneath them. The null
        // check covers a set-up that failed before it made a device.
        if (device)
            device->Release();
        device = nullptr;
        for (SurfaceObject *surface : surfaces)
            static_cast<IDirectDrawSurface *>(surface)->Release();
        surfaces.clear();
        Device7TestDevice::TearDown();
    }

    // Creates a texture surface of the fixture's width and height and hands its ownership to the
    // surfaces list, so tests must not release the result. The key travels in the descriptor and
    // counts only when keyed sets DDSD_CKSRCBLT. On failure the EXPECT is recorded and null comes
    // back, so a test that goes on to use the pointer should assert it first.
    SurfaceObject *texture(const DDPIXELFORMAT &format, bool keyed, DWORD low = 0, DWORD high = 0)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT |
                       (keyed ? DDSD_CKSRCBLT : 0);
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.ddpfPixelFormat = format;
        desc.ddckCKSrcBlt.dwColorSpaceLowValue = low;
        desc.ddckCKSrcBlt.dwColorSpaceHighValue = high;
        SurfaceObject *surface = nullptr;
        // Creation runs under the API lock, which is held until the function returns and is free
        // again before the test calls the device.
        ApiLockGuard lock;
        EXPECT_EQ(SurfaceObject::create(nullptr, nullptr, desc, width, height, 16, &surface), DD_OK);
        if (surface)
            surfaces.push_back(surface);
        return surface;
    }

    struct Bounds {
        float lower[4];
        float upper[4];
    };
    // Reads the constants back from Direct3D 9 itself, c4 for the lower bound and c5 for the
    // upper, so the tests see what a pixel shader would see and not a copy kept by the device
    // code.
    Bounds bounds()
    {
        Bounds b = {};
        deviceRecord.direct3DDevice9->GetPixelShaderConstantF(4, b.lower, 1);
        deviceRecord.direct3DDevice9->GetPixelShaderConstantF(5, b.upper, 1);
        return b;
    }

    // Compares both registers in units of 0 to 255. The fourth component must be 255 in both, with
    // or without a key, so callers pass only the three colours.
    void expectBounds(const char *what, float red, float green, float blue, float redHigh,
                      float greenHigh, float blueHigh)
    {
        const Bounds b = bounds();
        const float lower[4] = {red, green, blue, 255.0f};
        const float upper[4] = {redHigh, greenHigh, blueHigh, 255.0f};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(b.lower[i], lower[i]) << what << ", c4[" << i << "]";
            EXPECT_FLOAT_EQ(b.upper[i], upper[i]) << what << ", c5[" << i << "]";
        }
    }

    // Without a key the lower bound is 255 and the upper 0 in each colour. No value can be at
    // least 255 and at most 0 together, so the range is empty and matches no texel, not even pure
    // white or black.
    void expectNoKey(const char *what) { expectBounds(what, 255, 255, 255, 0, 0, 0); }

    std::vector<SurfaceObject *> surfaces;
};

// Each key channel is widened to the 8 bits of a texel, and the upper bound gets another 0.5. In
// the 565 range, 0x0841 holds red 1, green 2 and blue 1: 1 * 255 / 31 and 2 * 255 / 63 both round
// to 8, hence the lower bound 8, 8, 8. In 4444 the digit 8 becomes 8 * 17 = 136, giving 136 to
// 136.5.
TEST_F(ColorKeyTest, KeysAreDecodedAsTheTexelsTheirPixelsBecome)
{
    struct Case {
        const char *name;
        const DDPIXELFORMAT *format;
        DWORD low, high;
        float red, green, blue, redHigh, greenHigh, blueHigh;
    } cases[] = {
        {"565 magenta", &format565, 0xF81F, 0xF81F, 255, 0, 255, 255.5f, 0.5f, 255.5f},
        {"565 range", &format565, 0x0841, 0xFFFF, 8, 8, 8, 255.5f, 255.5f, 255.5f},
        {"555 magenta", &format555, 0x7C1F, 0x7C1F, 255, 0, 255, 255.5f, 0.5f, 255.5f},
        {"555 green", &format555, 0x03E0, 0x03E0, 0, 255, 0, 0.5f, 255.5f, 0.5f},
        {"4444 magenta", &format4444, 0x0F0F, 0x0F0F, 255, 0, 255, 255.5f, 0.5f, 255.5f},
        {"4444 grey", &format4444, 0x0888, 0x0888, 136, 136, 136, 136.5f, 136.5f, 136.5f},
        {"32-bit magenta", &format8888, 0x00FF00FF, 0x00FF00FF, 255, 0, 255, 255.5f, 0.5f, 255.5f},
    };
    // The surfaces pile up until TearDown, so each bind replaces a different live texture. The
    // bounds are read straight after SetTexture, with no draw between, which requires the bind
    // itself to load them.
    for (const Case &c : cases) {
        SurfaceObject *keyed = texture(*c.format, true, c.low, c.high);
        ASSERT_NE(keyed, nullptr) << c.name;
        ASSERT_EQ(device->SetTexture(0, keyed->surface7Proxy), DD_OK) << c.name;
        expectBounds(c.name, c.red, c.green, c.blue, c.redHigh, c.greenHigh, c.blueHigh);
    }
}

// The key's low and high values are palette indices here. Low 5 is looked up as 10, 20, 30 and
// high 6 as 40, 50, 60, to which the usual 0.5 is added. Bounds taken from the raw indices would
// be 5 and 6.5 and match the wrong texels.
TEST_F(ColorKeyTest, PalettisedKeysGoThroughThePalette)
{
    PALETTEENTRY entries[256] = {};
    entries[5] = {10, 20, 30, 0};
    entries[6] = {40, 50, 60, 0};
    PaletteObject *palette = nullptr;
    {
        ApiLockGuard lock;
        palette = PaletteObject::create(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries);
    }
    ASSERT_NE(palette, nullptr);
    SurfaceObject *keyed = texture(formatPalette8, true, 5, 6);
    ASSERT_NE(keyed, nullptr);
    // The palette has to be in place before SetTexture, because the bounds are worked out during
    // that call.
    keyed->palette = palette;
    ASSERT_EQ(device->SetTexture(0, keyed->surface7Proxy), DD_OK);
    expectBounds("index 5 to 6", 10, 20, 30, 40.5f, 50.5f, 60.5f);
    palette->Release();
}

// There is one pair of bounds for the whole pipeline, and stage 0 decides it. The steps alternate
// so that each wrong update would show: a plain texture on stage 1 must not clear the key, a keyed
// one there must not load it, and stage 0 must drop the key both for a plain texture and for none.
TEST_F(ColorKeyTest, TheBoundsFollowTheTextureOfStageZeroOnly)
{
    SurfaceObject *keyed = texture(format565, true, 0xF81F, 0xF81F);
    SurfaceObject *plain = texture(format565, false);
    ASSERT_EQ(device->SetTexture(0, keyed->surface7Proxy), DD_OK);
    expectBounds("keyed texture on stage 0", 255, 0, 255, 255.5f, 0.5f, 255.5f);
    ASSERT_EQ(device->SetTexture(1, plain->surface7Proxy), DD_OK);
    expectBounds("plain texture on stage 1", 255, 0, 255, 255.5f, 0.5f, 255.5f);
    ASSERT_EQ(device->SetTexture(0, plain->surface7Proxy), DD_OK);
    expectNoKey("plain texture on stage 0");
    ASSERT_EQ(device->SetTexture(1, keyed->surface7Proxy), DD_OK);
    expectNoKey("keyed texture on stage 1");
    // The key is loaded again first, so that the empty range below can only come from unbinding
    // the texture and is not left over from the plain one.
    ASSERT_EQ(device->SetTexture(0, keyed->surface7Proxy), DD_OK);
    ASSERT_EQ(device->SetTexture(0, nullptr), DD_OK);
    expectNoKey("no texture on stage 0");
}

TEST_F(ColorKeyTest, SetTextureBindsTheSurfacesTextureAndFlushesOnlyOnAChange)
{
    SurfaceObject *plain = texture(format565, false);
    ASSERT_NE(plain->texture, nullptr);
    // Each vertex is x, y, z, rhw and a diffuse colour. The fifth float is 0, whose bits are also
    // the DWORD 0, so a float array fits the vertex format.
    const float vertices[3][5] = {{0, 0, 0.5f, 1, 0}, {1, 0, 0.5f, 1, 0}, {0, 1, 0.5f, 1, 0}};
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                                    const_cast<float *>(&vertices[0][0]), 3, 0),
              DD_OK);
    ASSERT_EQ(device->SetTexture(2, plain->surface7Proxy), DD_OK);
    // The waiting triangle was queued under the old texture, so it has to be drawn before the
    // binding changes. Otherwise it would pick up the new one.
    EXPECT_EQ(drawBatch.vertexCount, 0u) << "a new texture flushes";
    EXPECT_TRUE(device->textureBound);
    d9::IDirect3DBaseTexture9 *bound = nullptr;
    deviceRecord.direct3DDevice9->GetTexture(2, &bound);
    EXPECT_EQ(bound, static_cast<d9::IDirect3DBaseTexture9 *>(plain->texture));
    // Direct3D 9's GetTexture adds a reference, which has to be given back or the texture outlives
    // the test.
    if (bound)
        bound->Release();
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                                    const_cast<float *>(&vertices[0][0]), 3, 0),
              DD_OK);
    ASSERT_EQ(device->SetTexture(2, plain->surface7Proxy), DD_OK);
    EXPECT_EQ(drawBatch.vertexCount, 3u) << "the same texture again does not flush";

    IDirectDrawSurface7 *answered = nullptr;
    ASSERT_EQ(device->GetTexture(2, &answered), DD_OK);
    EXPECT_EQ(answered, static_cast<IDirectDrawSurface7 *>(plain->surface7Proxy));
    // The device's own GetTexture hands out a reference in the same way.
    if (answered)
        answered->Release();
}

TEST_F(ColorKeyTest, TextureHandlesBindTheirSurfaceAndLoadItsKey)
{
    SurfaceObject *keyed = texture(format565, true, 0xF81F, 0xF81F);
    // A handle is the surface's address held in a DWORD, which is lossless only where pointers
    // have 32 bits.
    const DWORD handle = DWORD(reinterpret_cast<uintptr_t>(keyed));
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle), DD_OK);
    expectBounds("keyed handle", 255, 0, 255, 255.5f, 0.5f, 255.5f);
    DWORD stored = 0;
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, &stored), DD_OK);
    EXPECT_EQ(stored, handle);
    EXPECT_TRUE(device->textureBound);
}

// The blend is set once, with no texture, and must be worked out anew when a handle arrives later.
// The alpha operation moves from SELECTARG2 to SELECTARG1 although TEXTUREMAPBLEND is not set
// again, and reading the blend back still gives MODULATE.
TEST_F(ColorKeyTest, ModulateTakesItsAlphaFromTheTextureOnlyWhenOneIsBound)
{
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE), DD_OK);
    DWORD alphaOp = 0;
    ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_ALPHAOP, &alphaOp), DD_OK);
    EXPECT_EQ(alphaOp, DWORD(D3DTOP_SELECTARG2)) << "diffuse alpha without a texture";

    SurfaceObject *plain = texture(format565, false);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE,
                                     DWORD(reinterpret_cast<uintptr_t>(plain))),
              DD_OK);
    ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_ALPHAOP, &alphaOp), DD_OK);
    EXPECT_EQ(alphaOp, DWORD(D3DTOP_SELECTARG1)) << "texture alpha with one";
    DWORD blend = 0;
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, &blend), DD_OK);
    EXPECT_EQ(blend, DWORD(D3DTBLEND_MODULATE));
}

// A texture whose left half is pure magenta and right half (254, 0, 255), keyed on magenta,
// over a green background: only the right half is drawn.
TEST_F(ColorKeyTest, KeyedTexelsAreDiscardedAndTheirNeighboursDrawn)
{
    // The texels are written into the Direct3D 9 texture directly, since a 565 surface cannot hold
    // red 254: its five bits jump from 247 to 255. The neighbour lies one step below the lower
    // bound of 255, so it shows that the key test is exact.
    SurfaceObject *keyed = texture(format565, true, 0xF81F, 0xF81F);
    ASSERT_NE(keyed->texture, nullptr);
    d9::IDirect3DTexture9 *source = nullptr;
    // UpdateTexture copies only from system memory to a texture of the default pool, and both need
    // the same format, so this staging texture must match the one behind the surface.
    ASSERT_EQ(deviceRecord.direct3DDevice9->CreateTexture(width, height, 1, 0, d9::D3DFMT_A8R8G8B8,
                                             d9::D3DPOOL_SYSTEMMEM, &source, nullptr),
              D3D_OK);
    d9::D3DLOCKED_RECT locked;
    ASSERT_EQ(source->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            reinterpret_cast<DWORD *>(static_cast<BYTE *>(locked.pBits) + y * locked.Pitch)[x] =
                x < width / 2 ? 0x00FF00FF : 0x00FE00FF; // alpha plays no part
    source->UnlockRect(0);
    ASSERT_EQ(deviceRecord.direct3DDevice9->UpdateTexture(source, keyed->texture), D3D_OK);
    source->Release();

    ASSERT_EQ(device->SetTexture(0, keyed->surface7Proxy), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, TRUE), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE), DD_OK);
    clear(0xFF00FF00);
    // The members must follow the order that the vertex format flags imply: position with rhw,
    // diffuse, then one pair of texture coordinates.
    struct TexturedVertex {
        float x, y, z, rhw;
        DWORD diffuse;
        float u, v;
    };
    const float w = float(width), h = float(height);
    // White diffuse leaves a modulated texel at its own colour, so the pixels can be compared with
    // the texels written above.
    TexturedVertex quad[6] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {w, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                              {0, h, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {0, h, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                              {w, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0}, {w, h, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1,
                                    quad, 6, 0),
              DD_OK);
    {
        // DrawPrimitive only queues the six vertices. Without this flush the pixels read below
        // would still show the cleared background.
        ApiLockGuard lock;
        flushBatch();
    }
    // The samples lie in the middle of each half, well away from the edge between the two colours.
    const DWORD left = pixelAt(width / 4, height / 2);
    const DWORD right = pixelAt(3 * width / 4, height / 2);
    EXPECT_TRUE(closeColors(left, 0x00FF00, 0)) << "keyed texel: expected the background, got " << colorText(left);
    EXPECT_TRUE(closeColors(right, 0xFE00FF, 1)) << "neighbour of the key: got " << colorText(right);
}

} // namespace

// Version 3's MODULATE takes the texture's alpha only from a texture that has an alpha
// channel; version 7's whenever a texture is bound.
TEST_F(ColorKeyTest, ModulateOfVersion3FollowsTheTexturesAlphaChannel)
{
    SurfaceObject *opaque = texture(format565, false);
    SurfaceObject *withAlpha = texture(format8888, false);
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(withAlpha, nullptr);
    struct Case {
        const char *name;
        const DeviceProfile &profile;
        SurfaceObject *texture;
        DWORD alphaOp;
    };
    const Case cases[] = {
        {"version 3, 565", device3Profile, opaque, D3DTOP_SELECTARG2},
        {"version 3, 8888", device3Profile, withAlpha, D3DTOP_SELECTARG1},
        {"version 3, none", device3Profile, nullptr, D3DTOP_SELECTARG2},
        {"version 7, 565", device7Profile, opaque, D3DTOP_SELECTARG1},
        {"version 7, 8888", device7Profile, withAlpha, D3DTOP_SELECTARG1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ApiLockGuard lock;
        int front = 0;
        // The core is built straight from a profile, so one test can cover both versions. The
        // address of front merely stands in for the interface pointer the core is known by.
        DeviceCore core(c.profile, &front);
        // Stage states are shared by all cores, so the texture and blend of the case before are
        // undone first. MODULATE is then set with no texture, and the result depends on the handle
        // that follows.
        ASSERT_EQ(core.applyRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0), DD_OK);
        ASSERT_EQ(core.applyRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE), DD_OK);
        ASSERT_EQ(core.applyRenderState(D3DRENDERSTATE_TEXTUREHANDLE,
                                        DWORD(reinterpret_cast<uintptr_t>(c.texture))),
                  DD_OK);
        DWORD alphaOp = 0;
        ASSERT_EQ(DeviceCore::readTextureStageState(0, D3DTSS_ALPHAOP, &alphaOp), DD_OK);
        EXPECT_EQ(alphaOp, c.alphaOp);
        EXPECT_EQ(core.textureBound, c.texture != nullptr);
    }
}
