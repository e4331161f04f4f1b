#pragma once
// What the screen tests share: a settings file beside the test program, a game window, the
// message pump of the game's thread and the screen read back through GDI.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

namespace game_window {

inline std::wstring iniPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\vantune.ini";
}

// vantune.ini beside the program for one test ([vantune] key=value lines), removed after it.
class SettingsFile {
public:
    SettingsFile(std::initializer_list<std::pair<const wchar_t *, const wchar_t *>> values)
    {
        for (const auto &value : values)
            WritePrivateProfileStringW(L"vantune", value.first, value.second, iniPath().c_str());
    }
    ~SettingsFile()
    {
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, iniPath().c_str());
        DeleteFileW(iniPath().c_str());
    }
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;
};

// A visible top-level window, 300x200 at (x, y), as a game creates before DirectDraw.
inline HWND makeGameWindow(int x = 0, int y = 0)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VeneerTestGame";
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        RegisterClassW(&windowClass);
        registered = true;
    }
    return CreateWindowW(L"VeneerTestGame", L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 300, 200, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

inline void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// One pixel of the screen as 0x00RRGGBB.
inline uint32_t screenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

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

} // namespace game_window

// Expects the screen at a point of the window's client area to show a NamedColour, waiting
// for the presentation to land.
#define EXPECT_SCREEN_COLOUR(window, x, y, colour)                                                          \
    do {                                                                                                   \
        DWORD seen_ = game_window::waitForScreenColour(window, x, y, (colour).rgb);                     \
        EXPECT_TRUE(game_window::closeColours(seen_, (colour).rgb))                                     \
            << "screen at (" << (x) << ", " << (y) << "): expected " << (colour).name << " "                \
            << game_window::describeColour((colour).rgb) << ", saw " << game_window::describeColour(seen_); \
    } while (0)
