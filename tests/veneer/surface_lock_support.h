/*
 * Each test gets a DirectDraw object and a windowed Direct3D 9 device, and the surfaces and
 * palettes it makes are tracked until TearDown. A test typically fills a surface between lock4 and
 * unlock4, draws with clearOnGpu, locks again, and compares the locked pixels, staging and
 * gpuPixels with expected colours. The process-wide settings and deviceRecord are shared with the
 * code under test, so TearDown puts back what it knows of before the next test runs.
 */
#pragma once
// What the Lock and Unlock tests on a device of their own share: the device, surfaces made
// straight from descriptors, the Lock and Unlock of both descriptor forms, and reading the
// staging copy and the render target back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "surface_descriptors.h"
#include "test_device_support.h"
#include "common/api_lock.h"
#include "common/platform.h"
#include "directdraw/directdraw.h"
#include "directdraw/palette.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

namespace locktest {

class LockEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        initialiseApiLock();
        // A fatal failure in an environment's SetUp makes googletest skip the tests, so none runs
        // without this lookup.
        ASSERT_TRUE(lookUpWriteWatchOnce());
    }
};

inline const DDPIXELFORMAT formatP8 = rgbFormat(8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0, 0);
inline const DDPIXELFORMAT formatR5G6B5 = rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0);
// Red starts one bit lower than in R5G6B5: 0x7C00 is full red here, but red 15 and green 32 there.
inline const DDPIXELFORMAT formatX1R5G5B5 = rgbFormat(16, DDPF_RGB, 0x7C00, 0x03E0, 0x001F, 0);
inline const DDPIXELFORMAT formatA8R8G8B8 =
    rgbFormat(32, DDPF_RGB | DDPF_ALPHAPIXELS, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);

// Comparing texts rather than numbers makes a failed EXPECT_EQ print both colours in hex.
inline std::string argbText(DWORD color)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(color));
    return text;
}

// Within tolerance in each of the four channels.
inline bool closeArgb(DWORD a, DWORD b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        // Signed, so that neither difference wraps: 0x10 against 0x12 gives -2 and 2, which passes
        // with tolerance 2 and fails with 1.
        int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (ca - cb > tolerance || cb - ca > tolerance)
            return false;
    }
    return true;
}

// Pixels of a surface, row after row, as 0xAARRGGBB.
struct Picture {
    DWORD width = 0, height = 0;
    std::vector<DWORD> pixels;
    // An empty picture makes vector::at throw, which fails the test. Only the final index is
    // checked, though: with width 32, at(32, 0) reads pixel (0, 1).
    DWORD at(DWORD x, DWORD y) const { return pixels.at(size_t(y) * width + x); }
    DWORD at(DWORD index) const { return pixels.at(index); }
};

inline Picture readLocked(const d9::D3DLOCKED_RECT &locked, DWORD width, DWORD height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t(width) * height);
    // Pitch counts bytes and may exceed width * 4, so rows are copied one by one and the padding
    // is dropped. The source must have four bytes per pixel.
    for (DWORD y = 0; y < height; ++y)
        memcpy(&picture.pixels[size_t(y) * width],
               static_cast<const BYTE *>(locked.pBits) + SSIZE_T(y) * locked.Pitch, width * 4);
    return picture;
}

class LockFixture : public testing::Test {
protected:
    void SetUp() override
    {
        owner = DirectDrawObject::create();
        ASSERT_NE(owner, nullptr);
        createDevice();
    }

    void TearDown() override
    {
        // Surfaces go before the palettes, because a test may have set a surface's palette field,
        // and before the device and owner they were made with.
        for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it)
            (*it)->Release();
        surfaces.clear();
        for (PaletteObject *palette : palettes)
            palette->Release();
        palettes.clear();
        // A test may have chosen another setting, which would otherwise carry over into the next
        // one.
        settings.antialiasingSetting = AntialiasingSetting::application;
        InterlockedExchange(&deviceRecord.presentPending, 0);
        destroyDevice();
        static_cast<IDirectDraw *>(owner)->Release();
    }

    void createDevice()
    {
        createWindowedTestDevice("VeneerLockTests", 160, 120, &window);
        // An ASSERT inside the helper returns only from the helper, so its failure has to be
        // checked here before the device is used.
        if (HasFatalFailure())
            return;
        // GetRenderTarget adds a reference, which destroyDevice must give back before the device
        // goes.
        ASSERT_EQ(deviceRecord.direct3DDevice9->GetRenderTarget(0, &deviceBackBuffer), D3D_OK);
    }

    void destroyDevice()
    {
        if (deviceBackBuffer)
            deviceBackBuffer->Release();
        deviceBackBuffer = nullptr;
        destroyWindowedTestDevice(&window);
    }

    // Released by TearDown, in the reverse order of making.
    SurfaceObject *make(const DDSURFACEDESC2 &desc, DWORD bits = 16)
    {
        SurfaceObject *surface = nullptr;
        EXPECT_EQ(SurfaceObject::create(owner, nullptr, desc, 64, 48, bits, &surface), DD_OK);
        // On failure the test gets null and nothing is tracked. Otherwise the fixture owns the
        // creation reference, so a test must not release it.
        if (surface)
            surfaces.push_back(surface);
        return surface;
    }

    PaletteObject *makePalette(const PALETTEENTRY (&entries)[256])
    {
        PaletteObject *palette = PaletteObject::create(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries);
        EXPECT_NE(palette, nullptr);
        if (palette)
            palettes.push_back(palette);
        return palette;
    }

    static BYTE *lock4(SurfaceObject *surface)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        EXPECT_EQ(static_cast<IDirectDrawSurface7 *>(surface)->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        // The pitch is not returned, so a caller indexing y * width + x relies on rows without
        // padding.
        return static_cast<BYTE *>(desc.lpSurface);
    }
    static void unlock4(SurfaceObject *surface)
    {
        EXPECT_EQ(static_cast<IDirectDrawSurface7 *>(surface)->Unlock(nullptr), DD_OK);
    }
    static BYTE *lock1(SurfaceObject *surface)
    {
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        EXPECT_EQ(static_cast<IDirectDrawSurface *>(surface)->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        return static_cast<BYTE *>(desc.lpSurface);
    }
    static void unlock1(SurfaceObject *surface, void *pointer = nullptr)
    {
        // This version's Unlock takes the pointer that Lock returned, or null for a whole-surface
        // lock, where the later one takes a rectangle.
        EXPECT_EQ(static_cast<IDirectDrawSurface *>(surface)->Unlock(pointer), DD_OK);
    }

    // The 32-bit staging copy: the system-memory surface, or the level of the system-memory
    // texture.
    static Picture staging(d9::IDirect3DSurface9 *copy)
    {
        d9::D3DSURFACE_DESC desc = {};
        copy->GetDesc(&desc);
        d9::D3DLOCKED_RECT locked;
        Picture picture;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            picture = readLocked(locked, desc.Width, desc.Height);
            copy->UnlockRect();
        }
        return picture;
    }
    static Picture staging(d9::IDirect3DTexture9 *texture, UINT level)
    {
        d9::D3DSURFACE_DESC desc = {};
        texture->GetLevelDesc(level, &desc);
        d9::D3DLOCKED_RECT locked;
        Picture picture;
        // A read-only lock adds no dirty region to the texture, so inspecting it does not alter
        // what a later UpdateTexture copies.
        if (SUCCEEDED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY))) {
            picture = readLocked(locked, desc.Width, desc.Height);
            texture->UnlockRect(level);
        }
        return picture;
    }
    static Picture staging(SurfaceObject *surface)
    {
        if (surface->sysmemTexture)
            return staging(surface->sysmemTexture, 0);
        return staging(surface->sysmemSurface);
    }

    // What the render target holds now, exactly.
    static Picture gpuPixels(SurfaceObject *surface)
    {
        d9::D3DSURFACE_DESC desc = {};
        surface->renderTarget->GetDesc(&desc);
        d9::IDirect3DSurface9 *copy = nullptr;
        Picture picture;
        // GetRenderTargetData needs a system-memory surface of the target's size and format, and a
        // target that is not multisampled. If either call fails, the picture stays empty.
        if (SUCCEEDED(deviceRecord.direct3DDevice9->CreateOffscreenPlainSurface(desc.Width, desc.Height, d9::D3DFMT_A8R8G8B8,
                                                                   d9::D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(deviceRecord.direct3DDevice9->GetRenderTargetData(surface->renderTarget, copy)))
            picture = staging(copy);
        if (copy)
            copy->Release();
        return picture;
    }

    // A draw of the device code into the surface: a clear of a rectangle of its render
    // target, recorded as the draws record it.
    void clearOnGpu(SurfaceObject *surface, const RECT &rect, DWORD color)
    {
        // Setting target 0 also resets the viewport to the whole target, so the Clear is not
        // clipped by an earlier one.
        ASSERT_EQ(deviceRecord.direct3DDevice9->SetRenderTarget(0, surface->renderTarget), D3D_OK);
        // Right and bottom are exclusive: {8, 4, 24, 12} clears 16 by 8 pixels.
        const d9::D3DRECT area = {rect.left, rect.top, rect.right, rect.bottom};
        ASSERT_EQ(deviceRecord.direct3DDevice9->Clear(1, &area, D3DCLEAR_TARGET, color, 1.0f, 0), D3D_OK);
        deviceRecord.direct3DDevice9->SetRenderTarget(0, deviceBackBuffer);
        // Lock reads the drawn pixels back only when this is set, and clears it afterwards.
        surface->gpuWritten = 1;
    }

    DirectDrawObject *owner = nullptr;
    HWND window = nullptr;
    d9::IDirect3DSurface9 *deviceBackBuffer = nullptr;
    std::vector<SurfaceObject *> surfaces;
    std::vector<PaletteObject *> palettes;
};

// The index counts pixels, not bytes: index 10 is byte 20 here and byte 40 in put32.
inline void put16(BYTE *pixels, size_t index, WORD value) { memcpy(pixels + 2 * index, &value, 2); }
inline void put32(BYTE *pixels, size_t index, DWORD value) { memcpy(pixels + 4 * index, &value, 4); }
inline WORD get16(const BYTE *pixels, size_t index)
{
    WORD value;
    memcpy(&value, pixels + 2 * index, 2);
    return value;
}
inline DWORD get32(const BYTE *pixels, size_t index)
{
    DWORD value;
    memcpy(&value, pixels + 4 * index, 4);
    return value;
}

} // namespace locktest
