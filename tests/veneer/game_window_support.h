#pragma once
// What the screen tests share: a settings file beside the test program, a game window, the
// message pump of the game's thread and the screen read back through GDI.
#include <windows.h>

#include <cstdint>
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
inline HWND makeGameWindow(int x = 5, int y = 5)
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

} // namespace game_window
