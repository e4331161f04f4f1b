// Soak: a full-screen game that loses its device again and again (another application takes
// the screen: WM_ACTIVATEAPP) and restores it, with an 8-bit primary surface and its
// palette, textures of three depths and an off-screen surface in use. After every restore
// each surface holds its pixels and the primary shows them on screen; at the end everything
// is released and the video memory counter, the GDI objects handed out and the committed
// memory show no leak. VENEER_SOAK_CYCLES sets the count (default 50).
#include "leak_soak_support.h"

#include <iterator>

namespace {

using namespace game_window;

// Palette indices of the primary surface and what they show.
constexpr BYTE topIndex = 1, bottomIndex = 2, markIndexA = 3, markIndexB = 4;

BYTE patternByte(DWORD seed, DWORD x, DWORD y)
{
    return BYTE(seed * 31 + x * 3 + y * 5);
}

// A surface with a known pattern: written once, read back after every restore.
struct Patterned {
    const char *name;
    IDirectDrawSurface7 *surface;
    DWORD seed;

    void write() const
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK) << name;
        const DWORD rowBytes = desc.dwWidth * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
        for (DWORD y = 0; y < desc.dwHeight; ++y)
            for (DWORD x = 0; x < rowBytes; ++x)
                static_cast<BYTE *>(desc.lpSurface)[y * desc.lPitch + x] = patternByte(seed, x, y);
        ASSERT_EQ(surface->Unlock(nullptr), DD_OK) << name;
    }
    // How many bytes differ from the pattern (the first one is named).
    void expectIntact(int cycle) const
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK) << name;
        const DWORD rowBytes = desc.dwWidth * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
        DWORD wrong = 0, firstX = 0, firstY = 0;
        for (DWORD y = 0; y < desc.dwHeight; ++y)
            for (DWORD x = 0; x < rowBytes; ++x)
                if (static_cast<BYTE *>(desc.lpSurface)[y * desc.lPitch + x] != patternByte(seed, x, y) &&
                    wrong++ == 0) {
                    firstX = x;
                    firstY = y;
                }
        surface->Unlock(nullptr);
        EXPECT_EQ(wrong, 0u) << name << " after restore " << cycle << ": first wrong byte at row " << firstY
                             << ", byte " << firstX;
    }
};

class SoakDeviceLoss : public leak_soak::SoakFixture {
protected:
    void SetUp() override
    {
        SoakFixture::SetUp();
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
        // Plain Xvfb offers only its own size for a full-screen device.
        width = mode.dmPelsWidth;
        height = mode.dmPelsHeight;
    }

    void loseAndComeBack()
    {
        SendMessageW(window, WM_ACTIVATEAPP, FALSE, 0);
        pumpMessages();
        SendMessageW(window, WM_ACTIVATEAPP, TRUE, 0);
        ShowWindow(window, SW_RESTORE);
        pumpMessages();
    }

    // Rows [top, bottom) of the 8-bit primary in one palette index.
    void fillPrimaryRows(IDirectDrawSurface7 *primary, DWORD top, DWORD bottom, BYTE index)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = top; y < bottom; ++y)
            memset(static_cast<BYTE *>(desc.lpSurface) + y * desc.lPitch, index, desc.dwWidth);
        ASSERT_EQ(primary->Unlock(nullptr), DD_OK);
    }

    DWORD width = 0, height = 0;
};

TEST_F(SoakDeviceLoss, EveryRestoreBringsBackEverySurfaceAndNothingLeaks)
{
    SettingsFile file{{L"presentation", L"fullscreen"}, {L"display", L"application"}, {L"scaling", L"fit"}};
    const int cycles = leak_soak::MemoryTrend::warmUpCycles + leak_soak::cycleCount();
    const DWORD videoMemoryAtStart = leak_soak::freeVideoMemory(observer);

    IDirectDraw7 *dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(width, height, 8, 0, 0), DD_OK);

    leak_soak::SessionSurfaces surfaces{dd, {}};
    DDSURFACEDESC2 primaryDesc = {};
    primaryDesc.dwSize = sizeof(primaryDesc);
    primaryDesc.dwFlags = DDSD_CAPS;
    primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7 *primary = surfaces.create(primaryDesc);
    ASSERT_NE(primary, nullptr);
    PALETTEENTRY entries[256] = {};
    entries[topIndex] = {0xFF, 0, 0, 0};
    entries[bottomIndex] = {0, 0, 0xFF, 0};
    entries[markIndexA] = {0, 0xFF, 0, 0};
    entries[markIndexB] = {0xFF, 0xFF, 0, 0};
    IDirectDrawPalette *palette = nullptr;
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
    ASSERT_EQ(primary->SetPalette(palette), DD_OK);

    const Patterned patterned[] = {
        {"8-bit texture", surfaces.create(leak_soak::surfaceDescriptor(DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, 32, 32, 8)), 1},
        {"16-bit texture", surfaces.create(leak_soak::surfaceDescriptor(DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, 64, 64, 16)), 2},
        {"32-bit texture", surfaces.create(leak_soak::surfaceDescriptor(DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, 128, 128, 32)), 3},
        {"16-bit off-screen", surfaces.create(leak_soak::surfaceDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 50, 50, 16)), 4},
    };
    for (const Patterned &p : patterned) {
        ASSERT_NE(p.surface, nullptr) << p.name;
        p.write();
    }
    ASSERT_EQ(patterned[0].surface->SetPalette(palette), DD_OK);
    fillPrimaryRows(primary, 0, height / 2, topIndex);
    fillPrimaryRows(primary, height / 2, height, bottomIndex);
    // The first frames of a new device may not reach the screen.
    for (int i = 0; i < 3; ++i)
        if (closeColours(waitForScreenColour(window, int(width / 2), int(height / 4), red.rgb), red.rgb) && i > 0)
            break;

    leak_soak::MemoryTrend memory;
    leak_soak::HandedOutHandles handles;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        loseAndComeBack();
        ASSERT_EQ(primary->IsLost(), DDERR_SURFACELOST) << "the device was lost";
        ASSERT_EQ(dd->RestoreAllSurfaces(), DD_OK);
        ASSERT_EQ(primary->IsLost(), DD_OK) << "RestoreAllSurfaces brought the device back";
        for (const Patterned &p : patterned) {
            EXPECT_EQ(p.surface->IsLost(), DD_OK) << p.name;
            p.expectIntact(cycle);
        }
        // One changed row is all the game writes: the rest of the screen comes from the
        // upload of the whole surface after the reset.
        const bool odd = cycle % 2 != 0;
        fillPrimaryRows(primary, 0, 1, odd ? markIndexB : markIndexA);
        const NamedColour &mark = odd ? yellow : green;
        EXPECT_SCREEN_COLOUR(window, int(width / 2), 0, mark);
        EXPECT_SCREEN_COLOUR(window, int(width / 2), int(height / 4), red);
        EXPECT_SCREEN_COLOUR(window, int(width / 2), int(height * 3 / 4), blue);
        // GDI on the restored primary.
        HDC dc = nullptr;
        ASSERT_EQ(primary->GetDC(&dc), DD_OK);
        handles.noteDC(dc);
        ASSERT_EQ(primary->ReleaseDC(dc), DD_OK);
        if (HasFailure())
            break;
        memory.afterCycle(cycle);
        if (cycle + 1 == cycles)
            memory.expectNoGrowth(cycles);
    }

    surfaces.releaseAll();
    EXPECT_EQ(palette->Release(), 0u);
    EXPECT_EQ(dd->Release(), 0u);
    pumpMessages();
    EXPECT_EQ(leak_soak::freeVideoMemory(observer), videoMemoryAtStart);
    handles.expectAllGone(cycles);
}

} // namespace
