#pragma once
// The settings record and everything loadSettings derives from vantune.ini, as plain
// computation. The Windows side (loadSettings in veneer/directdraw) only gathers the inputs:
//
//     wchar_t module[MAX_PATH];  GetModuleFileNameW(NULL, module, MAX_PATH);
//     std::u16string path = settingsPathFromModulePath(asU16(module));
//     std::vector<std::optional<DisplayMode>> adapterModes;   // empty without direct3D9
//     for each i < GetAdapterModeCount(0, D3DFMT_X8R8G8B8):
//         EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m) succeeded
//             ? adapterModes.push_back(DisplayMode{m.Width, m.Height, m.RefreshRate})
//             : adapterModes.push_back(std::nullopt);
//     SettingsTexts texts;
//     for each k < settingsKeyCount:
//         wchar_t value[settingsValueCapacity];
//         DWORD n = GetPrivateProfileStringW(settingsSection, settingsKeys[k].name,
//                                            settingsKeys[k].defaultText, value,
//                                            settingsValueCapacity, path);
//         texts[k].assign(asU16(value), n);
//     loadSettingsFrom(settings, attempt, cooperativeWindowed, adapterModes, texts);
//
// wchar_t is 16 bits on Windows, so the char16_t texts here pass to and from the wide
// profile functions with a reinterpret_cast and no conversion.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class PresentationSetting : std::uint32_t { application = 0, fullscreen = 1, windowed = 2 };
enum class AspectSetting : std::uint32_t { enabled = 0, disabled = 1 };
enum class ScalingSetting : std::uint32_t { fit = 0, integer = 1 };
enum class VsyncSetting : std::uint32_t { application = 0, enabled = 1, disabled = 2 };
enum class AnisotropicSetting : std::uint32_t { application = 0, enabled = 1, disabled = 2 };
enum class AntialiasingSetting : std::uint32_t {
    application = 0, msaa2x = 1, msaa4x = 2, msaa8x = 3, disabled = 4
};

// One of the three multisampling choices: the device's back buffer multisamples, and the
// surfaces go through resolve targets.
constexpr bool multisamplingChosen(AntialiasingSetting setting)
{
    return setting == AntialiasingSetting::msaa2x || setting == AntialiasingSetting::msaa4x ||
           setting == AntialiasingSetting::msaa8x;
}

// The process-wide record `settings`. Trivially constructible so that the one global
// instance starts all zero at load without a constructor; value-initialise local copies.
struct Settings {
    // Application mode: what the game asked for.
    std::uint32_t appWidth;
    std::uint32_t appHeight;
    std::uint32_t appBitsPerPixel;
    std::uint32_t appRefreshRate;
    // Desktop mode when the library was loaded (refresh always 0).
    std::uint32_t desktopWidth;
    std::uint32_t desktopHeight;
    std::uint32_t desktopRefreshRate;
    // Display mode: the back buffer and the window; refresh 0 lets the device choose.
    std::uint32_t displayWidth;
    std::uint32_t displayHeight;
    std::uint32_t displayRefreshRate;
    float fitScaleX;
    float fitScaleY;
    std::int32_t fitOffsetX;
    std::int32_t fitOffsetY;
    float integerScaleX;
    float integerScaleY;
    std::int32_t integerOffsetX;
    std::int32_t integerOffsetY;
    PresentationSetting presentationSetting;
    AspectSetting aspectSetting;
    ScalingSetting scalingSetting;
    VsyncSetting vsyncSetting;
    float gammaSetting;
    AnisotropicSetting anisotropicSetting;
    AntialiasingSetting antialiasingSetting;
};

struct DisplayMode {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t refreshRate;
    friend bool operator==(const DisplayMode &a, const DisplayMode &b)
    {
        return a.width == b.width && a.height == b.height && a.refreshRate == b.refreshRate;
    }
};

// One choice of the "display" key: its text and the mode it stands for.
struct DisplayModeEntry {
    std::u16string text;
    DisplayMode mode;
};

// The file and its section, as the wide profile functions take them.
constexpr char16_t settingsSection[] = u"vantune";
// GetPrivateProfileStringW's buffer, in characters; a longer value is cut and matches nothing.
constexpr std::uint32_t settingsValueCapacity = 510;

// The keys in the order they are read.
enum SettingsKeyIndex : std::size_t {
    displayKey, presentationKey, aspectKey, scalingKey, vsyncKey, gammaKey, anisotropicKey,
    antialiasingKey, settingsKeyCount
};
struct SettingsKey {
    const char16_t *name;
    // Handed to the profile function, so that a missing key reads as its default entry.
    const char16_t *defaultText;
};
inline constexpr std::array<SettingsKey, settingsKeyCount> settingsKeys = {{
    {u"display", u"application"},
    {u"presentation", u"application"},
    {u"aspect", u"enabled"},
    {u"scaling", u"fit"},
    {u"vsync", u"application"},
    {u"gamma", u"1.0"},
    {u"anisotropic", u"application"},
    {u"antialiasing", u"application"},
}};

// The value text read for each key, indexed by SettingsKeyIndex. An empty text (nothing
// read) selects the key's default.
using SettingsTexts = std::array<std::u16string, settingsKeyCount>;

// The entry index chosen for each key ("display" indexes the display-mode list, "gamma"
// the gamma list).
struct SettingsChoices {
    std::array<std::uint32_t, settingsKeyCount> index;
};

// Folder of the game executable followed by "\vantune.ini".
std::u16string settingsPathFromModulePath(std::u16string_view modulePath);

// "%dx%d@%d" of width, height and refresh, and its reading back (a number that cannot be
// read is 0, and so is everything after it).
std::u16string formatModeString(const DisplayMode &mode);
DisplayMode parseModeString(std::u16string_view text);
// -1, 0 or 1 by width, then height, then refresh, ascending.
int compareModeStrings(std::u16string_view a, std::u16string_view b);

// "application", "desktop", then the adapter's modes in ascending order. A mode the
// adapter failed to report (nullopt) is an empty entry that no value selects.
std::vector<DisplayModeEntry> buildDisplayModeList(
    const Settings &settings, const std::vector<std::optional<DisplayMode>> &adapterModes);

// The first entry equal to the text (case-sensitive, whole text), else the default.
std::uint32_t chooseEntry(std::u16string_view text, const std::u16string_view *entries,
                          std::size_t entryCount, std::uint32_t defaultIndex);
SettingsChoices chooseSettings(const SettingsTexts &texts,
                               const std::vector<DisplayModeEntry> &displayModes);

// The gamma list's value for an index of the "gamma" key (1.0 for an index out of range).
float gammaValueForIndex(std::uint32_t index);

// The fallback attempts of device creation that loadSettings is called with.
constexpr std::uint32_t settingsAttemptFirst = 0;
constexpr std::uint32_t settingsAttemptDefaultRefresh = 1;
constexpr std::uint32_t settingsAttemptDoubledDisplay = 3;
constexpr std::uint32_t settingsAttemptDesktop = 4;

// Sets every field loadSettings writes (display mode, scales, offsets, the eight choices)
// from the choices; the application and desktop modes are read, never written.
void deriveSettings(Settings &settings, const SettingsChoices &choices,
                    const std::vector<DisplayModeEntry> &displayModes, std::uint32_t attempt,
                    bool cooperativeWindowed);

// The whole of loadSettings after the inputs are gathered (see the top of this file).
void loadSettingsFrom(Settings &settings, std::uint32_t attempt, bool cooperativeWindowed,
                      const std::vector<std::optional<DisplayMode>> &adapterModes,
                      const SettingsTexts &texts);
