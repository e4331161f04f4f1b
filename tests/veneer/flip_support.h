#pragma once
// What the Flip and device-loss tests share: a game window with a settings file beside the
// program, flip chains, pixels written through Lock and Unlock, and the screen read back
// through GDI.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <cstdio>
#include <string>

namespace flip_support {

inline std::wstring iniPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\vantune.ini";
}

// The settings file beside the program for one test, removed afterwards.
struct SettingsFile {
    explicit SettingsFile(const wchar_t *presentation)
    {
        WritePrivateProfileStringW(L"vantune", L"presentation", presentation, iniPath().c_str());
        WritePrivateProfileStringW(L"vantune", L"display", L"application", iniPath().c_str());
        WritePrivateProfileStringW(L"vantune", L"scaling", L"fit", iniPath().c_str());
        WritePrivateProfileStringW(L"vantune", L"antialiasing", L"disabled", iniPath().c_str());
    }
    ~SettingsFile()
    {
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, iniPath().c_str());
        DeleteFileW(iniPath().c_str());
    }
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;
};

inline LRESULT CALLBACK gameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

inline HWND makeGameWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = gameProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"FlipTestGame";
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        RegisterClassW(&windowClass);
        registered = true;
    }
    return CreateWindowW(L"FlipTestGame", L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

inline void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// Colours as 0x00RRGGBB, the layout of the 32-bit surfaces the tests use.
struct NamedColour {
    const char *name;
    DWORD rgb;
};
constexpr NamedColour red = {"red", 0x00FF0000};
constexpr NamedColour green = {"green", 0x0000FF00};
constexpr NamedColour blue = {"blue", 0x000000FF};
constexpr NamedColour yellow = {"yellow", 0x00FFFF00};
constexpr NamedColour black = {"black", 0x00000000};

inline std::string describeColour(DWORD rgb)
{
    char text[16];
    snprintf(text, sizeof text, "0x%06lX", static_cast<unsigned long>(rgb & 0xFFFFFF));
    return text;
}

inline bool closeColours(DWORD a, DWORD b, int tolerance = 3)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int x = int((a >> shift) & 0xFF), y = int((b >> shift) & 0xFF);
        if (x - y > tolerance || y - x > tolerance)
            return false;
    }
    return true;
}

// One pixel of the screen at a point of the window's client area, through a BitBlt from the
// screen's device context (what Present put there; GetFrontBufferData gives black on Wine).
inline DWORD screenPixel(HWND window, int x, int y)
{
    POINT at = {x, y};
    ClientToScreen(window, &at);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, 1, 1, screen, at.x, at.y, SRCCOPY);
    GdiFlush();
    DWORD pixel = bits ? *static_cast<DWORD *>(bits) & 0xFFFFFF : 0xFFFFFFFF;
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixel;
}

// Polls the screen until the pixel shows the colour (a Present lands a little later), at
// most about two seconds. Returns the last colour seen.
inline DWORD waitForScreenColour(HWND window, int x, int y, DWORD expected)
{
    DWORD seen = 0;
    for (int i = 0; i < 100; ++i) {
        pumpMessages();
        seen = screenPixel(window, x, y);
        if (closeColours(seen, expected))
            break;
        Sleep(20);
    }
    return seen;
}

#define EXPECT_SCREEN_COLOUR(window, x, y, colour)                                                      \
    do {                                                                                               \
        DWORD seen_ = flip_support::waitForScreenColour(window, x, y, (colour).rgb);                   \
        EXPECT_TRUE(flip_support::closeColours(seen_, (colour).rgb))                                   \
            << "screen at (" << (x) << ", " << (y) << "): expected " << (colour).name << " "            \
            << flip_support::describeColour((colour).rgb) << ", saw " << flip_support::describeColour(seen_); \
    } while (0)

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
