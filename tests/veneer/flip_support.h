#pragma once
// What the Flip and device-loss tests share: a game window with a settings file beside the
// program, flip chains, pixels written through Lock and Unlock, and the screen read back
// through GDI.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include "game_window_support.h"

#include <cstdio>
#include <string>

namespace flip_support {

using namespace game_window;

// The settings file beside the program for one test, removed afterwards.
struct SettingsFile : game_window::SettingsFile {
    explicit SettingsFile(const wchar_t *presentation)
        : game_window::SettingsFile{{L"presentation", presentation}, {L"display", L"application"},
                                    {L"scaling", L"fit"}, {L"antialiasing", L"disabled"}}
    {
    }
};

// Any interface version of a surface, reached from its IDirectDrawSurface7 by QueryInterface.
// The reference is the caller's.
template <typename Interface>
Interface *surfaceAs(IDirectDrawSurface7 *surface, REFIID iid)
{
    Interface *answer = nullptr;
    EXPECT_EQ(surface->QueryInterface(iid, reinterpret_cast<void **>(&answer)), S_OK);
    return answer;
}

inline IDirectDrawSurface7 *attachedBackBuffer(IDirectDrawSurface7 *surface)
{
    DDSCAPS2 caps = {};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface7 *back = nullptr;
    EXPECT_EQ(surface->GetAttachedSurface(&caps, &back), DD_OK);
    return back;
}

inline void *memoryOf(IDirectDrawSurface7 *surface)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    return desc.lpSurface;
}

// Fills a 32-bit surface with one colour through the Lock and Unlock of one interface
// version (DDSURFACEDESC for versions 1 to 3, DDSURFACEDESC2 for 4 and 7).
template <typename Interface, typename Descriptor>
void fillThrough(Interface *surface, DWORD rgb)
{
    Descriptor desc = {};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    ASSERT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 32u);
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        DWORD *row = reinterpret_cast<DWORD *>(static_cast<BYTE *>(desc.lpSurface) + y * desc.lPitch);
        for (DWORD x = 0; x < desc.dwWidth; ++x)
            row[x] = rgb;
    }
    ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
}

// The first pixel of a 32-bit surface as Lock hands it out.
inline DWORD firstPixelOf(IDirectDrawSurface7 *surface)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    DWORD pixel = desc.lpSurface ? *static_cast<DWORD *>(desc.lpSurface) & 0xFFFFFF : 0xFFFFFFFF;
    EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
    return pixel;
}

inline DDSURFACEDESC2 flipChainDescriptor(DWORD backBufferCount)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    desc.dwBackBufferCount = backBufferCount;
    return desc;
}

// A game window, an IDirectDraw7 on it and a device at the given presentation.
class GameFixture : public testing::Test {
protected:
    void startDevice(const wchar_t *presentation, DWORD cooperativeFlags, DWORD width, DWORD height)
    {
        settingsFile = new SettingsFile(presentation);
        window = makeGameWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd7), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(dd7->SetCooperativeLevel(window, cooperativeFlags), DD_OK);
        ASSERT_EQ(dd7->SetDisplayMode(width, height, 32, 0, 0), DD_OK);
        pumpMessages();
        showFirstFrame();
    }
    // Under Wine the first Present of a new device does not reach the screen: one frame of
    // the primary surface is presented and awaited before a test looks.
    void showFirstFrame()
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface7 *primary = createSurface(desc);
        ASSERT_NE(primary, nullptr);
        for (int i = 0; i < 3; ++i) {
            fillThrough<IDirectDrawSurface7, DDSURFACEDESC2>(primary, black.rgb);
            if (closeColours(waitForScreenColour(window, 1, 1, black.rgb), black.rgb) && i > 0)
                break;
        }
        primary->Release();
    }
    IDirectDrawSurface7 *createSurface(DDSURFACEDESC2 desc)
    {
        IDirectDrawSurface7 *surface = nullptr;
        EXPECT_EQ(dd7->CreateSurface(&desc, &surface, nullptr), DD_OK);
        return surface;
    }
    void TearDown() override
    {
        if (dd7) {
            dd7->RestoreDisplayMode();
            dd7->Release();
        }
        if (window)
            DestroyWindow(window);
        pumpMessages();
        delete settingsFile;
    }

    SettingsFile *settingsFile = nullptr;
    HWND window = nullptr;
    IDirectDraw7 *dd7 = nullptr;
};

} // namespace flip_support
