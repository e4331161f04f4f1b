// What a program writes into the primary surface appears on the screen: every pixel format of
// the upload at the display's own size, and the scaled presentations with their black
// borders. The screen is read back with GDI once the presentation has landed.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include "game_window_support.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace game_window;

// One screen pixel as 0x00RRGGBB.

struct Probe {
    POINT at; // in screen coordinates
    uint32_t expected;
};

// Polls until every probe shows its colour (the timer presents within a few ticks), then
// reports the probes that did not.
std::string probesThatDiffer(const std::vector<Probe> &probes)
{
    std::string failures;
    for (int attempt = 0; attempt < 100; ++attempt) {
        pumpMessages();
        failures.clear();
        for (const Probe &p : probes) {
            uint32_t seen = screenPixel(p.at.x, p.at.y);
            if (seen != p.expected) {
                char line[96];
                snprintf(line, sizeof(line), "(%ld,%ld): expected %06x, seen %06x; ", p.at.x, p.at.y,
                         p.expected, seen);
                failures += line;
            }
        }
        if (failures.empty())
            return failures;
        Sleep(20);
    }
    return failures;
}

struct Format {
    const char *name;
    DWORD bits;
    DWORD flags;
    DWORD red, green, blue, alpha;
    // The four quadrant colours as stored pixels, and as they must appear.
    uint32_t stored[4];
};

// Quadrants: red, green, blue, white (saturated, so that every expansion is exact).
constexpr uint32_t shown[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

const Format formats[] = {
    {"8-bit with palette", 8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0, 0, {1, 2, 3, 4}},
    {"R5G6B5", 16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0, {0xF800, 0x07E0, 0x001F, 0xFFFF}},
    {"X1R5G5B5", 16, DDPF_RGB, 0x7C00, 0x03E0, 0x001F, 0, {0x7C00, 0x03E0, 0x001F, 0x7FFF}},
    {"A4R4G4B4", 16, DDPF_RGB | DDPF_ALPHAPIXELS, 0x0F00, 0x00F0, 0x000F, 0xF000, {0xFF00, 0xF0F0, 0xF00F, 0xFFFF}},
    {"X8R8G8B8", 32, DDPF_RGB, 0xFF0000, 0x00FF00, 0x0000FF, 0, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
};

class Presentation : public testing::Test {
protected:
    void SetUp() override
    {
        window = makeGameWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
        ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    }
    void TearDown() override
    {
        if (palette)
            palette->Release();
        if (primary)
            primary->Release();
        if (directDraw) {
            directDraw->RestoreDisplayMode();
            directDraw->Release();
        }
        DestroyWindow(window);
        pumpMessages();
    }

    void createPrimary(const Format &format)
    {
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = format.flags;
        desc.ddpfPixelFormat.dwRGBBitCount = format.bits;
        desc.ddpfPixelFormat.dwRBitMask = format.red;
        desc.ddpfPixelFormat.dwGBitMask = format.green;
        desc.ddpfPixelFormat.dwBBitMask = format.blue;
        desc.ddpfPixelFormat.dwRGBAlphaBitMask = format.alpha;
        ASSERT_EQ(directDraw->CreateSurface(&desc, &primary, nullptr), DD_OK) << format.name;
        if (format.bits == 8) {
            PALETTEENTRY entries[256] = {};
            for (int q = 0; q < 4; ++q) {
                entries[q + 1].peRed = static_cast<BYTE>(shown[q] >> 16);
                entries[q + 1].peGreen = static_cast<BYTE>(shown[q] >> 8);
                entries[q + 1].peBlue = static_cast<BYTE>(shown[q]);
            }
            ASSERT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
            ASSERT_EQ(primary->SetPalette(palette), DD_OK);
        }
    }

    // Fills the four quadrants of a width x height primary.
    void drawQuadrants(const Format &format, DWORD width, DWORD height)
    {
        DDSURFACEDESC locked = {};
        locked.dwSize = sizeof(locked);
        ASSERT_EQ(primary->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK) << format.name;
        BYTE *pixels = static_cast<BYTE *>(locked.lpSurface);
        const DWORD bytes = format.bits / 8;
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x) {
                int quadrant = (y >= height / 2) * 2 + (x >= width / 2);
                uint32_t value = format.stored[quadrant];
                memcpy(pixels + y * locked.lPitch + x * bytes, &value, bytes);
            }
        ASSERT_EQ(primary->Unlock(locked.lpSurface), DD_OK);
    }

    POINT clientToScreen(LONG x, LONG y)
    {
        POINT p = {x, y};
        ClientToScreen(window, &p);
        return p;
    }

    HWND window = nullptr;
    IDirectDraw *directDraw = nullptr;
    IDirectDrawSurface *primary = nullptr;
    IDirectDrawPalette *palette = nullptr;
};

TEST_F(Presentation, EveryFormatAppearsPixelExactAtTheDisplaysOwnSize)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}, {L"scaling", L"fit"}};
    for (const Format &format : formats) {
        SCOPED_TRACE(format.name);
        ASSERT_EQ(directDraw->SetDisplayMode(640, 480, format.bits), DD_OK);
        createPrimary(format);
        drawQuadrants(format, 640, 480);
        std::vector<Probe> probes;
        // The corners of every quadrant: NoFilter at equal size maps each pixel onto itself.
        const LONG xs[] = {0, 319, 320, 639}, ys[] = {0, 239, 240, 479};
        for (LONG y : ys)
            for (LONG x : xs)
                probes.push_back({clientToScreen(x, y), shown[(y >= 240) * 2 + (x >= 320)]});
        EXPECT_EQ(probesThatDiffer(probes), "");
        if (palette) {
            palette->Release();
            palette = nullptr;
        }
        primary->Release();
        primary = nullptr;
    }
}

TEST_F(Presentation, IntegerScalingReplicatesPixelsInsideBlackBorders)
{
    // 320x240 on the 1024x768 screen: three times, centred, borders of 32 and 24 pixels.
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"desktop"}, {L"scaling", L"integer"}};
    const Format &format = formats[4];
    ASSERT_EQ(directDraw->SetDisplayMode(320, 240, 32), DD_OK);
    createPrimary(format);
    drawQuadrants(format, 320, 240);
    const std::vector<Probe> probes = {
        {clientToScreen(10, 10), 0x000000},         {clientToScreen(31, 400), 0x000000},
        {clientToScreen(32, 24), shown[0]},         {clientToScreen(32 + 479, 24 + 359), shown[0]},
        {clientToScreen(32 + 480, 24), shown[1]},   {clientToScreen(32, 24 + 360), shown[2]},
        {clientToScreen(32 + 959, 24 + 719), shown[3]}, {clientToScreen(32 + 960, 300), 0x000000},
        {clientToScreen(500, 24 + 720), 0x000000},
    };
    EXPECT_EQ(probesThatDiffer(probes), "");
}

TEST_F(Presentation, FitScalingKeepsTheAspectWithBlackBands)
{
    // 640x400 on 1024x768: scaled by 1.6 to 1024x640, bands of 64 rows above and below.
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"desktop"}, {L"scaling", L"fit"}};
    const Format &format = formats[4];
    ASSERT_EQ(directDraw->SetDisplayMode(640, 400, 32), DD_OK);
    createPrimary(format);
    drawQuadrants(format, 640, 400);
    const std::vector<Probe> probes = {
        {clientToScreen(100, 20), 0x000000},  {clientToScreen(900, 60), 0x000000},
        {clientToScreen(100, 120), shown[0]}, {clientToScreen(900, 120), shown[1]},
        {clientToScreen(100, 650), shown[2]}, {clientToScreen(900, 650), shown[3]},
        {clientToScreen(100, 710), 0x000000}, {clientToScreen(900, 760), 0x000000},
    };
    EXPECT_EQ(probesThatDiffer(probes), "");
}

} // namespace

namespace {

// A 640x480 8-bit full-screen flip chain of one back buffer (the cooperative level set), the
// palette of the given entries on its primary, and the back buffer through both interfaces.
void makePalettedFlipChain(IDirectDraw *directDraw, const PALETTEENTRY *entries, IDirectDrawSurface **primary,
                           IDirectDrawPalette **palette, IDirectDrawSurface **back, IDirectDrawSurface7 **back7)
{
    ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 8), DD_OK);
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    ASSERT_EQ(directDraw->CreateSurface(&desc, primary, nullptr), DD_OK);
    ASSERT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, const_cast<PALETTEENTRY *>(entries),
                                        palette, nullptr), DD_OK);
    ASSERT_EQ((*primary)->SetPalette(*palette), DD_OK);
    DDSCAPS caps = {DDSCAPS_BACKBUFFER};
    ASSERT_EQ((*primary)->GetAttachedSurface(&caps, back), DD_OK);
    ASSERT_EQ((*back)->QueryInterface(IID_IDirectDrawSurface7, reinterpret_cast<void **>(back7)), S_OK);
}

// Palette animation on an 8-bit full-screen flip chain reaches the screen, also after the
// game looked at its back buffer through a read-only Lock of IDirectDrawSurface while a frame
// written through IDirectDrawSurface7 waited for its Flip.
TEST_F(Presentation, PaletteChangesShowAfterAReadOnlyLockOfTheBackBuffer)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}, {L"scaling", L"fit"}};
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    PALETTEENTRY entries[256] = {};
    entries[1] = {0xFF, 0, 0, 0};
    IDirectDrawSurface *back = nullptr;
    IDirectDrawSurface7 *back7 = nullptr;
    makePalettedFlipChain(directDraw, entries, &primary, &palette, &back, &back7);
    if (HasFatalFailure())
        return;

    for (int frame = 0; frame < 3; ++frame) {
        if (frame > 0)
            ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof(locked);
        ASSERT_EQ(back7->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = 0; y < locked.dwHeight; ++y)
            memset(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch, 1, locked.dwWidth);
        ASSERT_EQ(back7->Unlock(nullptr), DD_OK);
    }
    EXPECT_EQ(probesThatDiffer({{clientToScreen(100, 100), 0xFF0000}}), "");

    DDSURFACEDESC looked = {};
    looked.dwSize = sizeof(looked);
    ASSERT_EQ(back->Lock(nullptr, &looked, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    ASSERT_EQ(back->Unlock(looked.lpSurface), DD_OK);
    PALETTEENTRY green = {0, 0xFF, 0, 0};
    ASSERT_EQ(palette->SetEntries(0, 1, 1, &green), DD_OK);
    Sleep(300);
    for (int flip = 0; flip < 3; ++flip) {
        ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        SCOPED_TRACE(flip);
        EXPECT_EQ(probesThatDiffer({{clientToScreen(100, 100), 0x00FF00}}), "");
    }
    back7->Release();
    back->Release();
}

} // namespace

namespace {

// Palette animation on an 8-bit flip chain as games drive it: frames written through either
// interface version or by blits, the back buffer looked at through a read-only Lock before or
// after them, the entries changed (or a new palette set) with nothing written before the Flips
// that must show them: an unchanged frame is shown again through the new entries, by both
// buffers in turn.
enum class FrameWrite { none, lock1, lock7, blt };
struct PaletteVariant {
    const char *name;
    const wchar_t *presentation;
    FrameWrite frames;
    bool readOnlyBefore, readOnlyAfter;
    // The entries change while the last frame's upload waits for its Flip.
    bool changeWhilePostponed;
    // Frames written after the entries changed (the same indices again).
    int framesAfter;
    // How many times the entries change, with a Flip between.
    int changes;
    // The change is a new palette set on the primary instead of new entries.
    bool newPalette = false;
    // Another primary surface made and released after the chain (the library's table of
    // surfaces then lists the back buffer before the front buffer).
    bool passingPrimary = false;
};

const PaletteVariant paletteVariants[] = {
    {"v1 frames, read-only after", L"windowed", FrameWrite::lock1, false, true, false, 0, 1},
    {"read-only before frames", L"application", FrameWrite::lock1, true, false, false, 0, 1},
    {"v7 frame postponed, read-only", L"application", FrameWrite::lock7, false, true, true, 0, 1},
    {"three changes, blt frames", L"application", FrameWrite::blt, false, true, false, 2, 3},
    {"new palette", L"application", FrameWrite::lock1, false, false, false, 0, 2, true},
    {"new palette, v7 frames", L"application", FrameWrite::lock7, false, true, false, 0, 2, true},
    {"after a passing primary", L"application", FrameWrite::lock1, false, true, false, 0, 2, false, true},
};

class PaletteAnimation : public testing::TestWithParam<PaletteVariant> {};

void writeFrame(FrameWrite how, IDirectDrawSurface *back, IDirectDrawSurface7 *back7, BYTE index)
{
    if (how == FrameWrite::lock1) {
        DDSURFACEDESC locked = {};
        locked.dwSize = sizeof(locked);
        ASSERT_EQ(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = 0; y < locked.dwHeight; ++y)
            memset(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch, index, locked.dwWidth);
        ASSERT_EQ(back->Unlock(locked.lpSurface), DD_OK);
    } else if (how == FrameWrite::lock7) {
        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof(locked);
        ASSERT_EQ(back7->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = 0; y < locked.dwHeight; ++y)
            memset(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch, index, locked.dwWidth);
        ASSERT_EQ(back7->Unlock(nullptr), DD_OK);
    } else if (how == FrameWrite::blt) {
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = index;
        ASSERT_EQ(back->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }
}

TEST_P(PaletteAnimation, ChangedEntriesReachTheScreen)
{
    const PaletteVariant &v = GetParam();
    SettingsFile file{{L"presentation", v.presentation}, {L"display", L"application"}, {L"scaling", L"fit"}};
    HWND window = makeGameWindow();
    IDirectDraw *directDraw = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    PALETTEENTRY entries[256] = {};
    entries[1] = {0xFF, 0, 0, 0};
    IDirectDrawSurface *primary = nullptr, *back = nullptr;
    IDirectDrawSurface7 *back7 = nullptr;
    IDirectDrawPalette *palette = nullptr;
    makePalettedFlipChain(directDraw, entries, &primary, &palette, &back, &back7);
    if (HasFatalFailure())
        return;
    if (v.passingPrimary) {
        DDSURFACEDESC single = {};
        single.dwSize = sizeof(single);
        single.dwFlags = DDSD_CAPS;
        single.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface *passing = nullptr;
        if (directDraw->CreateSurface(&single, &passing, nullptr) == DD_OK)
            passing->Release();
    }
    auto readOnly = [&] {
        DDSURFACEDESC looked = {};
        looked.dwSize = sizeof(looked);
        ASSERT_EQ(back->Lock(nullptr, &looked, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        ASSERT_EQ(back->Unlock(looked.lpSurface), DD_OK);
    };
    POINT at = {100, 100};
    ClientToScreen(window, &at);
    auto screenShows = [&](uint32_t colour) {
        std::string failures;
        for (int attempt = 0; attempt < 50; ++attempt) {
            pumpMessages();
            const uint32_t seen = screenPixel(at.x, at.y);
            if (seen == colour)
                return std::string();
            char line[64];
            snprintf(line, sizeof(line), "expected %06x, seen %06x", colour, seen);
            failures = line;
            Sleep(20);
        }
        return failures;
    };

    if (v.readOnlyBefore)
        readOnly();
    const int frames = v.frames == FrameWrite::none ? 0 : 3;
    for (int frame = 0; frame < frames; ++frame) {
        writeFrame(v.frames, back, back7, 1);
        if (!(v.changeWhilePostponed && frame == frames - 1)) {
            ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        }
    }
    if (v.frames == FrameWrite::none) {
        // Both buffers show index 1 through the primary's own Lock.
        for (int buffer = 0; buffer < 2; ++buffer) {
            DDSURFACEDESC locked = {};
            locked.dwSize = sizeof(locked);
            ASSERT_EQ(primary->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
            for (DWORD y = 0; y < locked.dwHeight; ++y)
                memset(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch, 1, locked.dwWidth);
            ASSERT_EQ(primary->Unlock(locked.lpSurface), DD_OK);
            ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        }
    }
    if (!v.changeWhilePostponed) {
        EXPECT_EQ(screenShows(0xFF0000), "") << "before";
    }
    if (v.readOnlyAfter)
        readOnly();
    const uint32_t colours[] = {0x00FF00, 0x0000FF, 0xFFFF00};
    for (int change = 0; change < v.changes; ++change) {
        PALETTEENTRY next = {BYTE(colours[change] >> 16), BYTE(colours[change] >> 8), BYTE(colours[change]), 0};
        if (v.newPalette) {
            entries[1] = next;
            palette->Release();
            palette = nullptr;
            ASSERT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
            ASSERT_EQ(primary->SetPalette(palette), DD_OK);
        } else {
            ASSERT_EQ(palette->SetEntries(0, 1, 1, &next), DD_OK);
        }
        SCOPED_TRACE(change);
        if (!v.changeWhilePostponed) {
            EXPECT_EQ(screenShows(colours[change]), "") << "after the change, before a Flip";
        }
        Sleep(300);
        for (int flip = 0; flip < 3; ++flip) {
            if (flip < v.framesAfter)
                writeFrame(v.frames, back, back7, 1);
            ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
            SCOPED_TRACE(flip);
            EXPECT_EQ(screenShows(colours[change]), "");
            Sleep(50);
            EXPECT_EQ(screenShows(colours[change]), "") << "a while after";
        }
    }
    back7->Release();
    back->Release();
    palette->Release();
    primary->Release();
    directDraw->RestoreDisplayMode();
    directDraw->Release();
    DestroyWindow(window);
    pumpMessages();
}

INSTANTIATE_TEST_SUITE_P(Variants, PaletteAnimation, testing::ValuesIn(paletteVariants),
                         [](const testing::TestParamInfo<PaletteVariant> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
