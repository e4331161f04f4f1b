// On the screen, through the library as a game uses it: Unlock converts only the pages
// that differ from what was last converted, and the rest of the picture stays as it was shown;
// a write through a pointer kept from an earlier Lock of the primary is shown at the next
// Unlock.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring iniPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\vantune.ini";
}

// A windowed presentation at the application's own size: every pixel maps onto one screen
// pixel.
struct WindowedSettings {
    WindowedSettings()
    {
        WritePrivateProfileStringW(L"vantune", L"presentation", L"windowed", iniPath().c_str());
        WritePrivateProfileStringW(L"vantune", L"display", L"application", iniPath().c_str());
    }
    ~WindowedSettings()
    {
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, iniPath().c_str());
        DeleteFileW(iniPath().c_str());
    }
};

void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

uint32_t screenPixel(POINT at)
{
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

constexpr uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
constexpr BYTE redIndex = 1, greenIndex = 2, blueIndex = 3;
constexpr LONG width = 640, height = 480;

class LockOnScreen : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"LockBandTestGame";
        RegisterClassW(&windowClass);
        // Already of the mode's client size, so that nothing depends on the resize.
        RECT frame = {0, 0, width, height};
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
        window = CreateWindowW(L"LockBandTestGame", L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
        ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        ASSERT_EQ(directDraw->SetDisplayMode(width, height, 8), DD_OK);

        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        ASSERT_EQ(directDraw->CreateSurface(&desc, &primary, nullptr), DD_OK);
        ASSERT_EQ(primary->QueryInterface(IID_IDirectDrawSurface7, reinterpret_cast<void **>(&primary7)), S_OK);
        PALETTEENTRY entries[256] = {};
        entries[redIndex] = {0xFF, 0, 0, 0};
        entries[greenIndex] = {0, 0xFF, 0, 0};
        entries[blueIndex] = {0, 0, 0xFF, 0};
        ASSERT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
        ASSERT_EQ(primary->SetPalette(palette), DD_OK);
    }

    void TearDown() override
    {
        if (primary7)
            primary7->Release();
        if (primary)
            primary->Release();
        if (palette)
            palette->Release();
        if (directDraw) {
            directDraw->RestoreDisplayMode();
            directDraw->Release();
        }
        DestroyWindow(window);
        pumpMessages();
    }

    POINT onScreen(size_t pixel)
    {
        POINT p = {LONG(pixel % width), LONG(pixel / width)};
        ClientToScreen(window, &p);
        return p;
    }

    // Waits until the screen shows colour at the pixel (the timer presents within a few
    // ticks); the last colour seen otherwise.
    uint32_t awaitColor(size_t pixel, uint32_t color)
    {
        uint32_t seen = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            pumpMessages();
            seen = screenPixel(onScreen(pixel));
            if (seen == color)
                break;
            Sleep(20);
        }
        return seen;
    }

    // A frame of one colour through IDirectDrawSurface7, shown before the test goes on.
    BYTE *showFrame(BYTE index)
    {
        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof(locked);
        EXPECT_EQ(primary7->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        BYTE *pixels = static_cast<BYTE *>(locked.lpSurface);
        memset(pixels, index, size_t(width) * height);
        EXPECT_EQ(primary7->Unlock(nullptr), DD_OK);
        EXPECT_EQ(awaitColor(size_t(width) * height - 1, red), red);
        return pixels;
    }

    // Read by SetDisplayMode, so made with the fixture.
    WindowedSettings settingsFile;
    HWND window = nullptr;
    IDirectDraw *directDraw = nullptr;
    IDirectDrawSurface *primary = nullptr;
    IDirectDrawSurface7 *primary7 = nullptr;
    IDirectDrawPalette *palette = nullptr;
};

constexpr size_t writtenPixel = 5000;             // row 7: its page holds rows 6 to 12
constexpr size_t keptPointerPixel = 400 * 640 + 10;  // far below that page

TEST_F(LockOnScreen, PixelsWrittenBeforeTheLockAreShownWithTheLockedOnes)
{
    BYTE *pixels = showFrame(redIndex);
    ASSERT_NE(pixels, nullptr);

    // Written before the Lock, through the pointer of an earlier one: the screen's pixels are
    // compared with what was shown, so nothing the game wrote is forgotten.
    pixels[keptPointerPixel] = greenIndex;
    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof(locked);
    ASSERT_EQ(primary7->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    static_cast<BYTE *>(locked.lpSurface)[writtenPixel] = blueIndex;
    ASSERT_EQ(primary7->Unlock(nullptr), DD_OK);

    EXPECT_EQ(awaitColor(writtenPixel, blue), blue);
    EXPECT_EQ(screenPixel(onScreen(keptPointerPixel)), green);
    EXPECT_EQ(screenPixel(onScreen(writtenPixel - 1)), red);
    EXPECT_EQ(screenPixel(onScreen(0)), red);
    EXPECT_EQ(screenPixel(onScreen(size_t(width) * height - 1)), red);
}

TEST_F(LockOnScreen, TheFirstVersionShowsWritesThroughAKeptPointer)
{
    BYTE *pixels = showFrame(redIndex);
    ASSERT_NE(pixels, nullptr);

    // Written between two Locks through IDirectDrawSurface.
    DDSURFACEDESC locked = {};
    locked.dwSize = sizeof(locked);
    ASSERT_EQ(primary->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    ASSERT_EQ(primary->Unlock(locked.lpSurface), DD_OK);
    pixels[keptPointerPixel] = greenIndex;
    ASSERT_EQ(primary->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    static_cast<BYTE *>(locked.lpSurface)[writtenPixel] = blueIndex;
    ASSERT_EQ(primary->Unlock(locked.lpSurface), DD_OK);

    EXPECT_EQ(awaitColor(writtenPixel, blue), blue);
    EXPECT_EQ(awaitColor(keptPointerPixel, green), green);
    EXPECT_EQ(screenPixel(onScreen(0)), red);
}

} // namespace
