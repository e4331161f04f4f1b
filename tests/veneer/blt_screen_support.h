#pragma once
// What the Blt and device-context tests on the screen share: a game window with a settings
// file beside the program, a display mode in a window, surfaces, and the screen read back
// through GDI.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include "game_window_support.h"

#include <cstdio>
#include <string>
#include <vector>

namespace screen_support {

using namespace game_window;

// The settings file beside the program for one test: the emulated screen at its own size in a
// window, unfiltered.
struct SettingsFile : game_window::SettingsFile {
    SettingsFile()
        : game_window::SettingsFile{{L"presentation", L"windowed"}, {L"display", L"application"},
                                    {L"scaling", L"fit"}, {L"antialiasing", L"disabled"}}
    {
    }
};

// The pixels of a surface as Lock hands them out, copied (rows packed).
struct SurfacePixels {
    DWORD width = 0, height = 0, bytes = 0;
    std::vector<BYTE> data;
    DWORD at(DWORD x, DWORD y) const
    {
        DWORD value = 0;
        memcpy(&value, &data[(size_t(y) * width + x) * bytes], bytes);
        return value;
    }
};

inline SurfacePixels lockedPixels(IDirectDrawSurface7 *surface)
{
    SurfacePixels pixels;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    if (!desc.lpSurface)
        return pixels;
    pixels.width = desc.dwWidth;
    pixels.height = desc.dwHeight;
    pixels.bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
    const BYTE *bits = static_cast<const BYTE *>(desc.lpSurface);
    for (DWORD y = 0; y < desc.dwHeight; ++y)
        pixels.data.insert(pixels.data.end(), bits + y * desc.lPitch, bits + y * desc.lPitch + desc.dwWidth * pixels.bytes);
    EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
    return pixels;
}

// The memory of a surface as its descriptor names it, for writes that no Lock announces.
inline BYTE *memoryOf(IDirectDrawSurface7 *surface)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    return static_cast<BYTE *>(desc.lpSurface);
}

inline RECT clientOnScreen(HWND window, RECT client)
{
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    ClientToScreen(window, &corners[0]);
    ClientToScreen(window, &corners[1]);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// A game window, a DirectDraw object in a window at DDSCL_NORMAL and a display mode; surfaces
// made by the test are released before the mode is restored.
class ScreenFixture : public testing::Test {
protected:
    void startDevice(DWORD width, DWORD height, DWORD bits)
    {
        window = makeGameWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&directDraw), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        ASSERT_EQ(directDraw->SetDisplayMode(width, height, bits, 0, 0), DD_OK);
        pumpMessages();
    }
    void TearDown() override
    {
        for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it)
            (*it)->Release();
        surfaces.clear();
        for (IDirectDrawPalette *palette : palettes)
            palette->Release();
        palettes.clear();
        if (directDraw) {
            directDraw->RestoreDisplayMode();
            directDraw->Release();
        }
        if (window)
            DestroyWindow(window);
        pumpMessages();
    }

    IDirectDrawSurface7 *createSurface(DDSURFACEDESC2 desc)
    {
        IDirectDrawSurface7 *surface = nullptr;
        EXPECT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
        if (surface)
            surfaces.push_back(surface);
        return surface;
    }
    IDirectDrawSurface7 *createPrimary()
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        return createSurface(desc);
    }
    IDirectDrawSurface7 *createFlipChain()
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        desc.dwBackBufferCount = 1;
        return createSurface(desc);
    }
    // A system-memory surface of the display's depth (the application mode's format).
    IDirectDrawSurface7 *createOffscreen(DWORD width, DWORD height)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        desc.dwWidth = width;
        desc.dwHeight = height;
        return createSurface(desc);
    }
    IDirectDrawPalette *createPalette(const PALETTEENTRY (&entries)[256])
    {
        IDirectDrawPalette *palette = nullptr;
        EXPECT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, const_cast<PALETTEENTRY *>(entries),
                                            &palette, nullptr),
                  DD_OK);
        if (palette)
            palettes.push_back(palette);
        return palette;
    }
    // A colour fill of a rectangle of the window's client area (the primary's rectangles are
    // screen coordinates in a window).
    void fillClientRect(IDirectDrawSurface7 *primary, RECT client, DWORD color)
    {
        RECT onScreen = clientOnScreen(window, client);
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = color;
        ASSERT_EQ(primary->Blt(&onScreen, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }

    SettingsFile settingsFile;
    HWND window = nullptr;
    IDirectDraw7 *directDraw = nullptr;
    std::vector<IDirectDrawSurface7 *> surfaces;
    std::vector<IDirectDrawPalette *> palettes;
};

} // namespace screen_support
