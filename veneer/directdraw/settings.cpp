/*
 * Gathers what the settings derivation works from (the ini file's path, the text of each key, the
 * adapter's modes and the window's cooperative mode) and hands it to loadSettingsFrom, which
 * receives the global settings record. The other two functions write the application's mode
 * straight into that record, at 16 bits per pixel.
 */
#include "directdraw/settings.h"

#include <optional>
#include <vector>

#include "common/platform.h"
#include "directdraw/process_state.h"

Settings settings;

namespace {

const wchar_t *wide(const char16_t *text)
{
    return reinterpret_cast<const wchar_t *>(text);
}

std::vector<std::optional<DisplayMode>> adapterModes()
{
    std::vector<std::optional<DisplayMode>> modes;
    if (!deviceRecord.direct3D9)
        return modes;
    UINT count = deviceRecord.direct3D9->GetAdapterModeCount(0, d9::D3DFMT_X8R8G8B8);
    modes.reserve(count);
    for (UINT i = 0; i < count; ++i) {
        d9::D3DDISPLAYMODE mode = {};
        // A mode that cannot be read keeps its place as an empty entry, so an index into the
        // vector stays the adapter's mode number.
        if (SUCCEEDED(deviceRecord.direct3D9->EnumAdapterModes(0, d9::D3DFMT_X8R8G8B8, i, &mode)))
            modes.push_back(DisplayMode{mode.Width, mode.Height, mode.RefreshRate});
        else
            modes.push_back(std::nullopt);
    }
    return modes;
}

} // namespace

void loadSettings(DWORD attempt)
{
    wchar_t module[MAX_PATH] = L"";
    DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    // GetModuleFileNameW returns the buffer size when it cuts the path short: a truncated path is
    // dropped whole and handled like a failed call, as an empty one.
    if (length >= MAX_PATH)
        length = 0;
    std::u16string path = settingsPathFromModulePath(
        std::u16string_view(reinterpret_cast<const char16_t *>(module), length));

    SettingsTexts texts;
    for (std::size_t k = 0; k < settingsKeyCount; ++k) {
        wchar_t value[settingsValueCapacity] = L"";
        DWORD read = GetPrivateProfileStringW(wide(settingsSection), wide(settingsKeys[k].name),
                                              wide(settingsKeys[k].defaultText), value,
                                              settingsValueCapacity, wide(path.c_str()));
        if (read >= settingsValueCapacity)
            read = settingsValueCapacity - 1;
        texts[k].assign(reinterpret_cast<const char16_t *>(value), read);
    }
    loadSettingsFrom(settings, attempt, gameWindowRecord.cooperativeWindowed != 0, adapterModes(), texts);
}

void takeDesktopModeAtLoad()
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    // On failure the settings keep what they held.
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) != 1)
        return;
    settings.appWidth = settings.desktopWidth = mode.dmPelsWidth;
    settings.appHeight = settings.desktopHeight = mode.dmPelsHeight;
    settings.appBitsPerPixel = 16;
    settings.appRefreshRate = 0;
    settings.desktopRefreshRate = 0;
}

void applyScreenModeToSettings(DWORD width, DWORD height, DWORD refreshRate)
{
    settings.appWidth = width;
    settings.appHeight = height;
    settings.appBitsPerPixel = 16;
    settings.appRefreshRate = refreshRate;
}
