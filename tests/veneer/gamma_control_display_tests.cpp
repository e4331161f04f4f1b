// IDirectDrawGammaControl through the built ddraw.dll: the ramp a surface keeps, before any
// device and with the device of a windowed display mode. (What the device receives is
// tested on a device of its own, gamma_device_internal_tests.cpp: under Xvfb a device's ramp
// can be neither read back nor seen.)
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include "game_window_support.h"

#include <cstring>
#include <string>

namespace {

using namespace game_window;

DDGAMMARAMP identityRamp()
{
    DDGAMMARAMP ramp;
    for (int i = 0; i < 256; i++)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(257 * i);
    return ramp;
}

// A ramp a game might fade through: each colour on a curve of its own.
DDGAMMARAMP fadeRamp()
{
    DDGAMMARAMP ramp;
    for (int i = 0; i < 256; i++) {
        ramp.red[i] = WORD(i * 100);
        ramp.green[i] = WORD(i * 50);
        ramp.blue[i] = WORD(65535 - i * 257);
    }
    return ramp;
}

class GammaControl : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&directDraw), IID_IDirectDraw7, nullptr), DD_OK);
    }
    void TearDown() override
    {
        if (gamma)
            gamma->Release();
        if (surface)
            surface->Release();
        if (directDraw)
            directDraw->Release();
        if (window)
            DestroyWindow(window);
        pumpMessages();
    }
    void makePrimary()
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        ASSERT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
        ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawGammaControl, reinterpret_cast<void **>(&gamma)), S_OK);
    }
    void expectKept(const DDGAMMARAMP &expected)
    {
        DDGAMMARAMP seen;
        memset(&seen, 0xAB, sizeof(seen));
        ASSERT_EQ(gamma->GetGammaRamp(0, &seen), DD_OK);
        EXPECT_EQ(memcmp(&seen, &expected, sizeof(seen)), 0);
    }

    IDirectDraw7 *directDraw = nullptr;
    IDirectDrawSurface7 *surface = nullptr;
    IDirectDrawGammaControl *gamma = nullptr;
    HWND window = nullptr;
};

TEST_F(GammaControl, ASurfaceKeepsTheGamesRampWithoutADevice)
{
    makePrimary();
    expectKept(identityRamp());
    const DDGAMMARAMP fade = fadeRamp();
    DDGAMMARAMP given = fade;
    ASSERT_EQ(gamma->SetGammaRamp(0, &given), DD_OK);
    expectKept(fade);
    EXPECT_EQ(gamma->SetGammaRamp(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(gamma->GetGammaRamp(0, nullptr), E_INVALIDARG);
    expectKept(fade);

    // Each surface has a ramp of its own.
    IDirectDrawSurface7 *other = nullptr;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = desc.dwHeight = 4;
    ASSERT_EQ(directDraw->CreateSurface(&desc, &other, nullptr), DD_OK);
    IDirectDrawGammaControl *otherGamma = nullptr;
    ASSERT_EQ(other->QueryInterface(IID_IDirectDrawGammaControl, reinterpret_cast<void **>(&otherGamma)), S_OK);
    DDGAMMARAMP seen;
    ASSERT_EQ(otherGamma->GetGammaRamp(0, &seen), DD_OK);
    const DDGAMMARAMP identity = identityRamp();
    EXPECT_EQ(memcmp(&seen, &identity, sizeof(seen)), 0);
    otherGamma->Release();
    other->Release();
}

TEST_F(GammaControl, TheGammaControlKeepsItsSurfaceAlive)
{
    makePrimary();
    DDGAMMARAMP fade = fadeRamp();
    ASSERT_EQ(gamma->SetGammaRamp(0, &fade), DD_OK);
    surface->Release();
    surface = nullptr;
    expectKept(fade);
    IDirectDrawSurface7 *back = nullptr;
    ASSERT_EQ(gamma->QueryInterface(IID_IDirectDrawSurface7, reinterpret_cast<void **>(&back)), S_OK);
    back->Release();
}

TEST_F(GammaControl, WithTheDeviceOfAWindowedMode)
{
    for (const wchar_t *setting : {L"0.5", L"1.5"}) {
        SCOPED_TRACE(std::string(setting, setting + wcslen(setting)));
        SettingsFile file{{L"presentation", L"windowed"}, {L"gamma", setting}};
        window = makeGameWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
        pumpMessages();
        makePrimary();
        const DDGAMMARAMP ramps[] = {identityRamp(), fadeRamp()};
        for (const DDGAMMARAMP &ramp : ramps) {
            DDGAMMARAMP given = ramp;
            EXPECT_EQ(gamma->SetGammaRamp(0, &given), DD_OK);
            expectKept(ramp);
        }
        // A ramp of all zeros, a fade to black: the device gets the lowest desktop entry.
        DDGAMMARAMP black = {};
        EXPECT_EQ(gamma->SetGammaRamp(0, &black), DD_OK);
        expectKept(black);
        // Still answered once the device is gone.
        ASSERT_EQ(directDraw->RestoreDisplayMode(), DD_OK);
        DDGAMMARAMP after = fadeRamp();
        EXPECT_EQ(gamma->SetGammaRamp(0, &after), DD_OK);
        expectKept(after);
        gamma->Release();
        gamma = nullptr;
        surface->Release();
        surface = nullptr;
        DestroyWindow(window);
        window = nullptr;
        pumpMessages();
    }
}

} // namespace
