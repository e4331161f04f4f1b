/*
 * Turns the text values of the ini file into the display mode, scales, offsets and choices of a
 * Settings record, by computation alone, without reading a file or asking the device.
 * loadSettingsFrom runs the whole path: it builds the list of display modes, matches each text
 * against its list of entries to get an index, and derives the record from those indices. The
 * application and desktop modes must already be in the record, since the list and the scales start
 * from them. A further attempt can run on the same record, because those inputs stay untouched and
 * the results are written anew.
 */
#include "core/settings_geometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The position of a text in these lists is the value of its enumerator: deriveSettings casts the
// index straight to the enum. "windowed" is at 2 because PresentationSetting::windowed is 2, so a
// list and its enum must change together.
constexpr std::u16string_view presentationEntries[] = {u"application", u"fullscreen",
                                                       u"windowed"};
constexpr std::u16string_view aspectEntries[] = {u"enabled", u"disabled"};
constexpr std::u16string_view scalingEntries[] = {u"fit", u"integer"};
constexpr std::u16string_view vsyncEntries[] = {u"application", u"enabled", u"disabled"};
constexpr std::u16string_view gammaEntries[] = {u"0.5", u"0.6", u"0.7", u"0.8", u"0.9", u"1.0",
                                                u"1.1", u"1.2", u"1.3", u"1.4", u"1.5"};
constexpr float gammaValues[] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f,
                                 1.1f, 1.2f, 1.3f, 1.4f, 1.5f};
// Position of "1.0" in both gamma lists; inserting an entry before it means moving this index too.
constexpr std::uint32_t gammaDefaultIndex = 5;
constexpr std::u16string_view anisotropicEntries[] = {u"application", u"enabled", u"disabled"};
constexpr std::u16string_view antialiasingEntries[] = {u"application", u"msaa_2x", u"msaa_4x",
                                                       u"msaa_8x", u"disabled"};

// An index found among the texts is used to read the values, so both lists must have the same
// length and order; the length is what can be checked here.
static_assert(std::size(gammaEntries) == std::size(gammaValues));

// The derivation truncates doubles into offsets and scales. A game may ask for a mode of
// width or height 0, which turns the quotients into infinities and NaN; converting those
// to an integer is undefined, so they saturate (NaN becomes 0) instead.
std::int32_t truncateToInt32(double value)
{
    // NaN is the one value unequal to itself. It has to be caught first, as it fails both range
    // tests below and would reach the cast.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// sscanf's %d: leading white space, an optional sign, at least one digit. The value wraps
// to 32 bits, which is how a negative text reads back into an unsigned field.
bool readNumber(std::u16string_view text, std::size_t &pos, std::uint32_t &value)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
        negative = text[pos++] == u'-';
    std::size_t digits = 0;
    std::uint32_t result = 0;
    while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
        // Unsigned arithmetic makes the wrap well defined: 4294967297 reads as 1.
        result = result * 10u + static_cast<std::uint32_t>(text[pos] - u'0');
        ++pos;
        ++digits;
    }
    if (digits == 0)
        return false;
    // Written on success alone, so a failed read leaves the caller's value as it was, though pos
    // may have moved past spaces and a sign. "-1" gives 4294967295.
    value = negative ? 0u - result : result;
    return true;
}

void appendNumber(std::u16string &out, std::int32_t number)
{
    // Negating in unsigned arithmetic also covers the lowest value: -2147483648 has the magnitude
    // 2147483648, which does not fit a signed 32-bit integer.
    std::uint32_t magnitude = static_cast<std::uint32_t>(number);
    if (number < 0) {
        out += u'-';
        magnitude = 0u - magnitude;
    }
    // Ten digits hold the largest magnitude, 2147483648. The loop body runs before its test, so 0
    // still yields one digit.
    char16_t digits[10];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    while (count > 0)
        out += digits[--count];
}

// Takes the entry count from the array type, so that it cannot drift from the list.
template <std::size_t N>
std::uint32_t chooseFrom(std::u16string_view text, const std::u16string_view (&entries)[N],
                         std::uint32_t defaultIndex)
{
    return chooseEntry(text, entries, N, defaultIndex);
}

// Returns a reference into the list or to the fallback itself, so both must outlive its use; a
// temporary as fallback would dangle.
const DisplayMode &entryMode(const std::vector<DisplayModeEntry> &modes, std::size_t index,
                             const DisplayMode &fallback)
{
    return index < modes.size() ? modes[index].mode : fallback;
}

} // namespace

std::u16string settingsPathFromModulePath(std::u16string_view modulePath)
{
    std::u16string path(modulePath);
    // Dropping the opening quote is enough when a folder is present: the closing one goes with the
    // file name. "C:\Games\a.exe" in quotes becomes C:\Games\vantune.ini.
    if (!path.empty() && path.front() == u'"' && path.back() == u'"')
        path.erase(0, 1);
    // The separator at index 0 is never taken: a root-only path keeps its whole text.
    for (std::size_t i = path.size(); i-- > 1;) {
        if (path[i] == u'\\' || path[i] == u'/') {
            // Cuts the separator as well, since the appended name brings its own.
            path.resize(i);
            break;
        }
    }
    path += u"\\vantune.ini";
    return path;
}

std::u16string formatModeString(const DisplayMode &mode)
{
    std::u16string text;
    // The signed cast prints a value above 2147483647 as negative; readNumber wraps it back, so
    // 4294967295 goes out as "-1" and returns unchanged.
    appendNumber(text, static_cast<std::int32_t>(mode.width));
    text += u'x';
    appendNumber(text, static_cast<std::int32_t>(mode.height));
    text += u'@';
    appendNumber(text, static_cast<std::int32_t>(mode.refreshRate));
    return text;
}

DisplayMode parseModeString(std::u16string_view text)
{
    // Starting from zeros lets each early return hand back what was read so far: "640x480" gives
    // 640, 480 and 0, while "application" gives three zeros.
    DisplayMode mode{0, 0, 0};
    std::size_t pos = 0;
    if (!readNumber(text, pos, mode.width))
        return mode;
    if (pos >= text.size() || text[pos++] != u'x')
        return mode;
    if (!readNumber(text, pos, mode.height))
        return mode;
    if (pos >= text.size() || text[pos++] != u'@')
        return mode;
    // A failed read needs no test, because refreshRate is then still 0. Text after the number is
    // ignored.
    readNumber(text, pos, mode.refreshRate);
    return mode;
}

// Compares numbers, not characters: as text "1024x768@60" would sort before "640x480@60".
int compareModeStrings(std::u16string_view a, std::u16string_view b)
{
    const DisplayMode ma = parseModeString(a);
    const DisplayMode mb = parseModeString(b);
    auto order = [](std::uint32_t x, std::uint32_t y) { return x < y ? -1 : (x > y ? 1 : 0); };
    if (int c = order(ma.width, mb.width))
        return c;
    if (int c = order(ma.height, mb.height))
        return c;
    return order(ma.refreshRate, mb.refreshRate);
}

std::vector<DisplayModeEntry> buildDisplayModeList(
    const Settings &settings, const std::vector<std::optional<DisplayMode>> &adapterModes)
{
    std::vector<DisplayModeEntry> list;
    list.reserve(adapterModes.size() + 2);
    // These two places are fixed: index 0 is the default of the display key, and deriveSettings
    // takes the desktop mode from index 1.
    list.push_back({u"application", {settings.appWidth, settings.appHeight, settings.appRefreshRate}});
    list.push_back({u"desktop",
                    {settings.desktopWidth, settings.desktopHeight, settings.desktopRefreshRate}});
    for (const std::optional<DisplayMode> &mode : adapterModes)
        list.push_back({mode ? formatModeString(*mode) : std::u16string(), {0, 0, 0}});
    // Sorting starts after the two fixed entries. An empty text parses as 0x0@0 and so comes ahead
    // of the real modes; duplicates are kept.
    std::stable_sort(list.begin() + 2, list.end(),
                     [](const DisplayModeEntry &a, const DisplayModeEntry &b) {
                         return compareModeStrings(a.text, b.text) < 0;
                     });
    // The modes are filled in from the sorted texts, which formatModeString and readNumber carry
    // through without loss.
    for (auto it = list.begin() + 2; it != list.end(); ++it)
        it->mode = parseModeString(it->text);
    return list;
}

std::uint32_t chooseEntry(std::u16string_view text, const std::u16string_view *entries,
                          std::size_t entryCount, std::uint32_t defaultIndex)
{
    // Needed beyond being a shortcut: an unreported mode has an empty text in the display list,
    // and an empty value would otherwise match it and select a 0x0 mode.
    if (text.empty())
        return defaultIndex;
    for (std::size_t i = 0; i < entryCount; ++i)
        if (entries[i] == text)
            return static_cast<std::uint32_t>(i);
    return defaultIndex;
}

SettingsChoices chooseSettings(const SettingsTexts &texts,
                               const std::vector<DisplayModeEntry> &displayModes)
{
    SettingsChoices choices{};
    // Views into the strings of displayModes, valid because the list is not changed during the
    // call.
    std::vector<std::u16string_view> displayTexts;
    displayTexts.reserve(displayModes.size());
    for (const DisplayModeEntry &entry : displayModes)
        displayTexts.push_back(entry.text);
    choices.index[displayKey] =
        chooseEntry(texts[displayKey], displayTexts.data(), displayTexts.size(), 0);
    choices.index[presentationKey] = chooseFrom(texts[presentationKey], presentationEntries, 0);
    choices.index[aspectKey] = chooseFrom(texts[aspectKey], aspectEntries, 0);
    choices.index[scalingKey] = chooseFrom(texts[scalingKey], scalingEntries, 0);
    choices.index[vsyncKey] = chooseFrom(texts[vsyncKey], vsyncEntries, 0);
    choices.index[gammaKey] = chooseFrom(texts[gammaKey], gammaEntries, gammaDefaultIndex);
    choices.index[anisotropicKey] = chooseFrom(texts[anisotropicKey], anisotropicEntries, 0);
    choices.index[antialiasingKey] = chooseFrom(texts[antialiasingKey], antialiasingEntries, 0);
    return choices;
}

float gammaValueForIndex(std::uint32_t index)
{
    return index < std::size(gammaValues) ? gammaValues[index] : gammaValues[gammaDefaultIndex];
}

void deriveSettings(Settings &settings, const SettingsChoices &choices,
                    const std::vector<DisplayModeEntry> &displayModes, std::uint32_t attempt,
                    bool cooperativeWindowed)
{
    const DisplayMode applicationMode{settings.appWidth, settings.appHeight,
                                      settings.appRefreshRate};
    const DisplayMode desktopMode{settings.desktopWidth, settings.desktopHeight,
                                  settings.desktopRefreshRate};
    // May refer to the local applicationMode if the index lies outside the list, as desktop may
    // refer to desktopMode.
    const DisplayMode &chosen =
        entryMode(displayModes, choices.index[displayKey], applicationMode);
    const DisplayMode &desktop = entryMode(displayModes, 1, desktopMode);

    settings.displayWidth = chosen.width;
    settings.displayHeight = chosen.height;
    if (attempt == settingsAttemptDoubledDisplay) {
        settings.displayWidth *= 2;
        settings.displayHeight *= 2;
    } else if (attempt == settingsAttemptDesktop) {
        settings.displayWidth = desktop.width;
        settings.displayHeight = desktop.height;
    }

    // The sizes pass through float first; quotients and products are then taken in double.
    const double dW = static_cast<float>(settings.displayWidth);
    const double dH = static_cast<float>(settings.displayHeight);
    const double aW = static_cast<float>(settings.appWidth);
    const double aH = static_cast<float>(settings.appHeight);

    settings.fitScaleX = static_cast<float>(dW / aW);
    settings.fitOffsetX = 0;
    settings.fitOffsetY = 0;
    // Copied while fitScaleX is still the plain stretch; the aspect correction below changes the
    // fit scales and must not reach the integer ones.
    settings.integerScaleX = settings.fitScaleX;
    settings.presentationSetting =
        static_cast<PresentationSetting>(choices.index[presentationKey]);
    settings.fitScaleY = static_cast<float>(dH / aH);
    settings.scalingSetting = static_cast<ScalingSetting>(choices.index[scalingKey]);
    settings.integerScaleY = settings.fitScaleY;
    settings.aspectSetting = static_cast<AspectSetting>(choices.index[aspectKey]);
    if (attempt == settingsAttemptDoubledDisplay) {
        settings.integerScaleX = 2.0f;
        settings.integerScaleY = 2.0f;
    }
    settings.integerOffsetX = 0;
    settings.integerOffsetY = 0;
    if (attempt == settingsAttemptDoubledDisplay) {
        // The cooperative level decides where this last windowed/full-screen try is placed.
        settings.presentationSetting = cooperativeWindowed ? PresentationSetting::windowed
                                                           : PresentationSetting::fullscreen;
    }

    if (settings.scalingSetting == ScalingSetting::fit) {
        if (settings.aspectSetting == AspectSetting::enabled) {
            // The tighter axis sets the scale and the other is centred. When 0/0 makes an aspect
            // NaN, neither comparison holds and the plain stretch stays.
            const double displayAspect = dW / dH;
            const double applicationAspect = aW / aH;
            if (displayAspect > applicationAspect) {
                settings.fitScaleX = settings.fitScaleY;
                // 640x480 on 1920x1080: the vertical scale 2.25 serves both axes, the picture is
                // 1440 wide and the offset is (1920 - 1440) / 2 = 240.
                settings.fitOffsetX = truncateToInt32((dW - aW * settings.fitScaleY) * 0.5);
            } else if (displayAspect < applicationAspect) {
                settings.fitScaleY = settings.fitScaleX;
                // 640x480 on 1280x1024: scale 2 gives a height of 960 and an offset of 32.
                settings.fitOffsetY = truncateToInt32((dH - aH * settings.fitScaleX) * 0.5);
            }
        }
    } else if (settings.scalingSetting == ScalingSetting::integer) {
        // If the display is smaller than the application on either axis, no whole scale fits, and
        // the stretch scales with zero offsets remain.
        if (settings.fitScaleX >= 1.0f && settings.fitScaleY >= 1.0f) {
            const double scale =
                truncateToInt32(std::min(settings.integerScaleX, settings.integerScaleY));
            // 640x480 on 1920x1080: the smaller of 3 and 2.25 is cut to 2, which leaves offsets of
            // 320 and 60.
            settings.integerScaleX = static_cast<float>(scale);
            settings.integerScaleY = static_cast<float>(scale);
            settings.integerOffsetX = truncateToInt32((dW - aW * scale) * 0.5);
            settings.integerOffsetY = truncateToInt32((dH - aH * scale) * 0.5);
            settings.fitScaleX = 1.0f;
            settings.fitScaleY = 1.0f;
        }
    }

    // The doubled attempt keeps the refresh rate of the chosen mode; just the default-refresh and
    // desktop attempts replace it.
    settings.displayRefreshRate = chosen.refreshRate;
    if (attempt == settingsAttemptDefaultRefresh)
        settings.displayRefreshRate = 0;
    else if (attempt == settingsAttemptDesktop)
        settings.displayRefreshRate = desktop.refreshRate;

    settings.vsyncSetting = static_cast<VsyncSetting>(choices.index[vsyncKey]);
    settings.gammaSetting = gammaValueForIndex(choices.index[gammaKey]);
    settings.anisotropicSetting = static_cast<AnisotropicSetting>(choices.index[anisotropicKey]);
    settings.antialiasingSetting =
        static_cast<AntialiasingSetting>(choices.index[antialiasingKey]);
}

void loadSettingsFrom(Settings &settings, std::uint32_t attempt, bool cooperativeWindowed,
                      const std::vector<std::optional<DisplayMode>> &adapterModes,
                      const SettingsTexts &texts)
{
    // The list has to exist before the choices, since the display index is a position in this very
    // list and deriveSettings looks it up there again.
    const std::vector<DisplayModeEntry> displayModes = buildDisplayModeList(settings, adapterModes);
    deriveSettings(settings, chooseSettings(texts, displayModes), displayModes, attempt,
                   cooperativeWindowed);
}
