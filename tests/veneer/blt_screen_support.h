#pragma once
// What the Blt and device-context tests on the screen share: a game window with a settings
// file beside the program, a display mode in a window, surfaces, and the screen read back
// through GDI.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <cstdio>
#include <string>
#include <vector>

namespace screen_support {

inline std::wstring iniPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\vantune.ini";
}

// The settings file beside the program for one test, removed afterwards: the emulated screen
// at its own size in a window, unfiltered.
struct SettingsFile {
    SettingsFile()
    {
        WritePrivateProfileStringW(L"vantune", L"presentation", L"windowed", iniPath().c_str());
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

inline HWND makeGameWindow()
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"BltTestGame";
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        RegisterClassW(&windowClass);
        registered = true;
    }
    return CreateWindowW(L"BltTestGame", L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

inline void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// Colours as 0x00RRGGBB.
struct NamedColour {
    const char *name;
    DWORD rgb;
};
constexpr NamedColour red = {"red", 0x00FF0000};
constexpr NamedColour green = {"green", 0x0000FF00};
constexpr NamedColour blue = {"blue", 0x000000FF};
constexpr NamedColour yellow = {"yellow", 0x00FFFF00};
constexpr NamedColour white = {"white", 0x00FFFFFF};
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
// screen's device context.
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

// Polls the screen until the pixel shows the colour (the presentation lands a little later),
// at most about two seconds. Returns the last colour seen.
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

#define EXPECT_SCREEN_COLOUR(window, x, y, colour)                                                          \
    do {                                                                                                   \
        DWORD seen_ = screen_support::waitForScreenColour(window, x, y, (colour).rgb);                     \
        EXPECT_TRUE(screen_support::closeColours(seen_, (colour).rgb))                                     \
            << "screen at (" << (x) << ", " << (y) << "): expected " << (colour).name << " "                \
            << screen_support::describeColour((colour).rgb) << ", saw " << screen_support::describeColour(seen_); \
    } while (0)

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
