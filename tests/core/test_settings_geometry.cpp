/*
 * Checks how the texts of a settings file, the game's mode and the desktop mode become a display
 * mode, scales and offsets. textsOf sorts a FileValues into the texts per key, and load hands them
 * with the adapter's modes to loadSettingsFrom, which fills the Settings record that the tests
 * read. The later tests take parts of that path alone: matching a text to a list entry, building
 * the sorted mode list, formatting, parsing and comparing mode strings, and forming the path of
 * the settings file.
 */
#include "core/settings_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Makes UTF-16 text printable in failure messages. A code unit from 0x80 up becomes '?', so two
// texts that differ only there would compare equal; the texts compared through it here are plain
// ASCII.
std::string narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// A game that asked for 640 x 480 at 60 Hz on a 1920 x 1080 desktop.
Settings gameAt640x480()
{
    Settings settings{};
    settings.appWidth = 640;
    settings.appHeight = 480;
    settings.appBitsPerPixel = 16;
    settings.appRefreshRate = 60;
    settings.desktopWidth = 1920;
    settings.desktopHeight = 1080;
    // A rate of 0 passes through when the desktop mode is chosen: the Desktop case expects
    // displayRefreshRate 0.
    settings.desktopRefreshRate = 0;
    return settings;
}

// What the adapter reports, in its own order, one mode failing to enumerate.
std::vector<std::optional<DisplayMode>> adapterModes()
{
    // The modes are out of order and the empty entry sits in the middle, so a list built without
    // sorting fails the mode list test.
    return {DisplayMode{1920, 1080, 60}, DisplayMode{1024, 768, 60}, DisplayMode{800, 600, 75},
            std::nullopt,                DisplayMode{1280, 1024, 60}, DisplayMode{640, 480, 60},
            DisplayMode{800, 600, 60},   DisplayMode{1920, 1080, 50}};
}

// Values of the settings file as a test writes them. A field left at the empty string selects its
// key's default, so a test names just the keys it is about.
struct FileValues {
    const char16_t *display = u"";
    const char16_t *presentation = u"";
    const char16_t *aspect = u"";
    const char16_t *scaling = u"";
    const char16_t *vsync = u"";
    const char16_t *gamma = u"";
    const char16_t *anisotropic = u"";
    const char16_t *antialiasing = u"";
};

SettingsTexts textsOf(const FileValues &v)
{
    SettingsTexts texts;
    texts[displayKey] = v.display;
    texts[presentationKey] = v.presentation;
    texts[aspectKey] = v.aspect;
    texts[scalingKey] = v.scaling;
    texts[vsyncKey] = v.vsync;
    texts[gammaKey] = v.gamma;
    texts[anisotropicKey] = v.anisotropic;
    texts[antialiasingKey] = v.antialiasing;
    return texts;
}

// Runs one load and returns the filled record. The settings come in by value, so the caller's own
// record changes only if it assigns the result. The test that loads twice into one record calls
// loadSettingsFrom itself for the second load.
Settings load(const FileValues &values, std::uint32_t attempt = settingsAttemptFirst,
              Settings settings = gameAt640x480(), bool cooperativeWindowed = false)
{
    loadSettingsFrom(settings, attempt, cooperativeWindowed, adapterModes(), textsOf(values));
    return settings;
}

// One row: the file values and the attempt go in, the rest is expected. Rows are filled by
// position, so a new member must go into the same place in every row. The fit and the integer
// group are both checked whichever scaling is chosen, since a load sets both.
struct GeometryCase {
    const char *name;
    FileValues values;
    std::uint32_t attempt;
    std::uint32_t displayWidth, displayHeight, displayRefreshRate;
    float fitScaleX, fitScaleY;
    std::int32_t fitOffsetX, fitOffsetY;
    float integerScaleX, integerScaleY;
    std::int32_t integerOffsetX, integerOffsetY;
};

// The rows run as the suite WorkedCases/SettingsGeometry. The prefix keeps them apart from the
// plain TESTs below that share the name SettingsGeometry: GoogleTest does not allow two fixture
// classes in one suite.
class SettingsGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(SettingsGeometry, DerivesDisplayModeScalesAndOffsets)
{
    const GeometryCase &c = GetParam();
    const Settings s = load(c.values, c.attempt);
    EXPECT_EQ(s.displayWidth, c.displayWidth);
    EXPECT_EQ(s.displayHeight, c.displayHeight);
    EXPECT_EQ(s.displayRefreshRate, c.displayRefreshRate);
    // Some quotients have no exact float, such as 1024 / 480 = 2.1333..., so the scales are
    // compared with a tolerance of a few last-place units.
    EXPECT_FLOAT_EQ(s.fitScaleX, c.fitScaleX);
    EXPECT_FLOAT_EQ(s.fitScaleY, c.fitScaleY);
    EXPECT_EQ(s.fitOffsetX, c.fitOffsetX);
    EXPECT_EQ(s.fitOffsetY, c.fitOffsetY);
    EXPECT_FLOAT_EQ(s.integerScaleX, c.integerScaleX);
    EXPECT_FLOAT_EQ(s.integerScaleY, c.integerScaleY);
    EXPECT_EQ(s.integerOffsetX, c.integerOffsetX);
    EXPECT_EQ(s.integerOffsetY, c.integerOffsetY);
}

FileValues display(const char16_t *mode, const char16_t *aspect = u"enabled",
                   const char16_t *scaling = u"fit")
{
    FileValues v;
    v.display = mode;
    v.aspect = aspect;
    v.scaling = scaling;
    return v;
}

// A 640 x 480 game on 1920 x 1080 has the quotients 3 and 2.25. Fit with the aspect kept uses the
// smaller for both axes and centres the picture: (1920 - 640 * 2.25) / 2 = 240. Integer scaling
// rounds the smaller down to 2, with offsets (1920 - 1280) / 2 = 320 and (1080 - 960) / 2 = 60,
// and leaves the fit scales at 1. Attempt 3 doubles the display mode and scales by exactly 2, even
// where 4 would fit. Case names become test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    WorkedCases, SettingsGeometry,
    testing::Values(
        GeometryCase{"NoFile", FileValues{}, 0, 640, 480, 60, 1, 1, 0, 0, 1, 1, 0, 0},
        GeometryCase{"FullHdFitKeepsAspect", display(u"1920x1080@60"), 0, 1920, 1080, 60,
                     2.25f, 2.25f, 240, 0, 3, 2.25f, 0, 0},
        GeometryCase{"FullHdFitStretched", display(u"1920x1080@60", u"disabled"), 0, 1920, 1080,
                     60, 3, 2.25f, 0, 0, 3, 2.25f, 0, 0},
        GeometryCase{"FullHdInteger", display(u"1920x1080@60", u"enabled", u"integer"), 0, 1920,
                     1080, 60, 1, 1, 0, 0, 2, 2, 320, 60},
        GeometryCase{"IntegerIgnoresAspect", display(u"1920x1080@60", u"disabled", u"integer"),
                     0, 1920, 1080, 60, 1, 1, 0, 0, 2, 2, 320, 60},
        GeometryCase{"TallerDisplayGetsBandsTopAndBottom", display(u"1280x1024@60"), 0, 1280,
                     1024, 60, 2, 2, 0, 32, 2, 2.1333333f, 0, 0},
        GeometryCase{"SameAspectNoBands", display(u"1024x768@60"), 0, 1024, 768, 60, 1.6f, 1.6f,
                     0, 0, 1.6f, 1.6f, 0, 0},
        GeometryCase{"Desktop", display(u"desktop"), 0, 1920, 1080, 0, 2.25f, 2.25f, 240, 0, 3,
                     2.25f, 0, 0},
        GeometryCase{"AttemptDefaultRefresh", display(u"1920x1080@60"), 1, 1920, 1080, 0, 2.25f,
                     2.25f, 240, 0, 3, 2.25f, 0, 0},
        GeometryCase{"AttemptDoubledDisplay", display(u"640x480@60"), 3, 1280, 960, 60, 2, 2, 0,
                     0, 2, 2, 0, 0},
        GeometryCase{"AttemptDoubledDisplayInteger", display(u"640x480@60", u"enabled", u"integer"),
                     3, 1280, 960, 60, 1, 1, 0, 0, 2, 2, 0, 0},
        GeometryCase{"AttemptDoubledDisplayScalesByExactlyTwo",
                     display(u"1920x1080@60", u"enabled", u"integer"), 3, 3840, 2160, 60, 1, 1, 0,
                     0, 2, 2, 1280, 600},
        GeometryCase{"AttemptDesktop", display(u"1280x1024@60"), 4, 1920, 1080, 0, 2.25f, 2.25f,
                     240, 0, 3, 2.25f, 0, 0}),
    [](const testing::TestParamInfo<GeometryCase> &info) { return info.param.name; });

TEST(SettingsGeometry, IntegerScalingBelowOneKeepsFitScalesAndNoOffsets)
{
    // A first reading with a large display leaves offsets behind; the next reading with a
    // display smaller than the game must not carry them over.
    Settings settings = load(display(u"1920x1080@60", u"enabled", u"integer"));
    // If the first load left no offset behind, the zero checks below would prove nothing, so the
    // test stops here.
    ASSERT_EQ(settings.integerOffsetX, 320);
    settings.appWidth = 1024;
    settings.appHeight = 768;
    loadSettingsFrom(settings, 0, false, adapterModes(),
                     textsOf(display(u"800x600@60", u"enabled", u"integer")));
    // 800 / 1024 and 600 / 768 are both 0.78125, so the picture fills the display and the fit
    // offsets are 0 as well.
    EXPECT_FLOAT_EQ(settings.fitScaleX, 800.0f / 1024.0f);
    EXPECT_FLOAT_EQ(settings.fitScaleY, 600.0f / 768.0f);
    EXPECT_FLOAT_EQ(settings.integerScaleX, settings.fitScaleX);
    EXPECT_FLOAT_EQ(settings.integerScaleY, settings.fitScaleY);
    EXPECT_EQ(settings.integerOffsetX, 0);
    EXPECT_EQ(settings.integerOffsetY, 0);
    EXPECT_EQ(settings.fitOffsetX, 0);
    EXPECT_EQ(settings.fitOffsetY, 0);
}

// Here 1920 / 2000 = 0.96 while 1080 / 480 = 2.25. The smaller quotient decides: below one no
// whole scale fits, so both integer scales stay plain quotients without offsets, although the
// height alone has room for 2.
TEST(SettingsGeometry, IntegerScalingWithOneAxisBelowOneChangesNothing)
{
    Settings settings = gameAt640x480();
    settings.appWidth = 2000;
    settings = load(display(u"1920x1080@60", u"enabled", u"integer"), 0, settings);
    EXPECT_FLOAT_EQ(settings.integerScaleX, 1920.0f / 2000.0f);
    EXPECT_FLOAT_EQ(settings.integerScaleY, 2.25f);
    EXPECT_EQ(settings.integerOffsetX, 0);
    EXPECT_EQ(settings.integerOffsetY, 0);
    EXPECT_FLOAT_EQ(settings.fitScaleX, 1920.0f / 2000.0f);
}

// Dividing by a zero size gives an infinite scale, and zero times infinity is not a number;
// converting either to an integer is undefined in C++. The test therefore asks for no particular
// offset, just for one between 0 and the display size.
TEST(SettingsGeometry, ApplicationModeOfZeroSizeGivesDefinedOffsets)
{
    for (const auto &[width, height] : {std::pair{0u, 480u}, {640u, 0u}, {0u, 0u}}) {
        for (const char16_t *scaling : {u"fit", u"integer"}) {
            Settings settings = gameAt640x480();
            settings.appWidth = width;
            settings.appHeight = height;
            settings = load(display(u"1920x1080@60", u"enabled", scaling), 0, settings);
            SCOPED_TRACE(testing::Message() << width << "x" << height << " " << narrow(scaling));
            for (std::int32_t offset : {settings.fitOffsetX, settings.integerOffsetX})
                EXPECT_TRUE(offset >= 0 && offset <= 1920) << offset;
            for (std::int32_t offset : {settings.fitOffsetY, settings.integerOffsetY})
                EXPECT_TRUE(offset >= 0 && offset <= 1080) << offset;
        }
    }
}

TEST(SettingsGeometry, AttemptDoubledDisplayTakesPresentationFromCooperativeLevel)
{
    FileValues values;
    values.presentation = u"application";
    EXPECT_EQ(load(values, 3, gameAt640x480(), true).presentationSetting,
              PresentationSetting::windowed);
    EXPECT_EQ(load(values, 3, gameAt640x480(), false).presentationSetting,
              PresentationSetting::fullscreen);
    // Other attempts keep what the file says.
    EXPECT_EQ(load(values, 1, gameAt640x480(), true).presentationSetting,
              PresentationSetting::application);
}

// Attempt 4 puts 1920 x 1080 into the display fields. That differs from the game's mode, so a
// write that strayed into the application's fields would show.
TEST(SettingsGeometry, ApplicationAndDesktopModesAreOnlyRead)
{
    const Settings before = gameAt640x480();
    const Settings after = load(display(u"1920x1080@60"), 4, before);
    EXPECT_EQ(after.appWidth, before.appWidth);
    EXPECT_EQ(after.appHeight, before.appHeight);
    EXPECT_EQ(after.appBitsPerPixel, before.appBitsPerPixel);
    EXPECT_EQ(after.appRefreshRate, before.appRefreshRate);
    EXPECT_EQ(after.desktopWidth, before.desktopWidth);
    EXPECT_EQ(after.desktopHeight, before.desktopHeight);
    EXPECT_EQ(after.desktopRefreshRate, before.desktopRefreshRate);
}

// Every entry of every list, and texts that are near misses of one.
struct ChoiceCase {
    SettingsKeyIndex key;
    const char16_t *text;
    // Position in the key's own list of values; for displayKey, in the mode list built below.
    std::uint32_t index;
};

TEST(SettingsChoices, ValueTextsSelectTheirEntryAndAnythingElseTheDefault)
{
    // Matching is exact, so a different case or an extra space falls back to the default. That is
    // entry 0, except for gamma, where it is entry 5, the value 1.0. A display text needs its @
    // rate and must name a mode the adapter reported.
    const ChoiceCase cases[] = {
        {presentationKey, u"application", 0}, {presentationKey, u"fullscreen", 1},
        {presentationKey, u"windowed", 2},    {presentationKey, u"Fullscreen", 0},
        {presentationKey, u"windowed ", 0},   {presentationKey, u"", 0},
        {aspectKey, u"enabled", 0},           {aspectKey, u"disabled", 1},
        {aspectKey, u"off", 0},               {scalingKey, u"fit", 0},
        {scalingKey, u"integer", 1},          {scalingKey, u" integer", 0},
        {vsyncKey, u"application", 0},        {vsyncKey, u"enabled", 1},
        {vsyncKey, u"disabled", 2},           {vsyncKey, u"on", 0},
        {gammaKey, u"0.5", 0},                {gammaKey, u"1.0", 5},
        {gammaKey, u"1.5", 10},               {gammaKey, u"1.05", 5},
        {gammaKey, u"1", 5},                  {gammaKey, u"", 5},
        {anisotropicKey, u"application", 0},  {anisotropicKey, u"enabled", 1},
        {anisotropicKey, u"disabled", 2},     {anisotropicKey, u"ENABLED", 0},
        {antialiasingKey, u"application", 0}, {antialiasingKey, u"msaa_2x", 1},
        {antialiasingKey, u"msaa_4x", 2},     {antialiasingKey, u"msaa_8x", 3},
        {antialiasingKey, u"disabled", 4},    {antialiasingKey, u"msaa_16x", 0},
        {displayKey, u"application", 0},      {displayKey, u"desktop", 1},
        {displayKey, u"640x480@60", 3},       {displayKey, u"1920x1080@60", 9},
        {displayKey, u"1920x1080", 0},        {displayKey, u"1600x1200@60", 0},
    };
    const std::vector<DisplayModeEntry> modes = buildDisplayModeList(gameAt640x480(), adapterModes());
    for (const ChoiceCase &c : cases) {
        SettingsTexts texts;
        texts[c.key] = c.text;
        const SettingsChoices choices = chooseSettings(texts, modes);
        EXPECT_EQ(choices.index[c.key], c.index)
            << "key " << narrow(settingsKeys[c.key].name) << " text \"" << narrow(c.text) << "\"";
    }
}

TEST(SettingsChoices, DefaultTextsOfAMissingKeySelectTheDefaults)
{
    SettingsTexts texts;
    for (std::size_t k = 0; k < settingsKeyCount; ++k)
        texts[k] = settingsKeys[k].defaultText;
    Settings settings = gameAt640x480();
    loadSettingsFrom(settings, 0, false, adapterModes(), texts);
    EXPECT_EQ(settings.displayWidth, 640u);
    EXPECT_EQ(settings.displayHeight, 480u);
    EXPECT_EQ(settings.presentationSetting, PresentationSetting::application);
    EXPECT_EQ(settings.aspectSetting, AspectSetting::enabled);
    EXPECT_EQ(settings.scalingSetting, ScalingSetting::fit);
    EXPECT_EQ(settings.vsyncSetting, VsyncSetting::application);
    EXPECT_EQ(settings.gammaSetting, 1.0f);
    EXPECT_EQ(settings.anisotropicSetting, AnisotropicSetting::application);
    EXPECT_EQ(settings.antialiasingSetting, AntialiasingSetting::application);
}

// Every text set here differs from its key's default, so a field that is not filled from its text
// shows up.
TEST(SettingsChoices, ChosenValuesLandInTheRecord)
{
    FileValues values;
    values.presentation = u"windowed";
    values.aspect = u"disabled";
    values.scaling = u"integer";
    values.vsync = u"disabled";
    values.gamma = u"0.7";
    values.anisotropic = u"enabled";
    values.antialiasing = u"msaa_8x";
    const Settings s = load(values);
    EXPECT_EQ(s.presentationSetting, PresentationSetting::windowed);
    EXPECT_EQ(s.aspectSetting, AspectSetting::disabled);
    EXPECT_EQ(s.scalingSetting, ScalingSetting::integer);
    EXPECT_EQ(s.vsyncSetting, VsyncSetting::disabled);
    EXPECT_EQ(s.gammaSetting, 0.7f);
    EXPECT_EQ(s.anisotropicSetting, AnisotropicSetting::enabled);
    EXPECT_EQ(s.antialiasingSetting, AntialiasingSetting::msaa8x);
}

// The floats are compared exactly. Entry i has to be (5 + i) / 10 rounded once; a sum built up by
// adding 0.1f repeatedly can miss it by a last bit.
TEST(SettingsChoices, GammaEntriesAreTheNearestFloats)
{
    const float expected[] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f};
    for (std::uint32_t i = 0; i < 11; ++i)
        EXPECT_EQ(gammaValueForIndex(i), expected[i]) << i;
}

// The mode that failed to enumerate keeps a place, with an empty text and all zeros. It sorts
// before the real modes, which therefore start at index 3. Sorting is by number: 800x600 precedes
// 1024x768, which character order would reverse.
TEST(DisplayModeList, StartsWithApplicationAndDesktopThenSortedModes)
{
    const std::vector<DisplayModeEntry> modes = buildDisplayModeList(gameAt640x480(), adapterModes());
    const char16_t *texts[] = {u"application", u"desktop",      u"",           u"640x480@60",
                               u"800x600@60",  u"800x600@75",   u"1024x768@60", u"1280x1024@60",
                               u"1920x1080@50", u"1920x1080@60"};
    const DisplayMode expected[] = {{640, 480, 60},   {1920, 1080, 0},  {0, 0, 0},
                                    {640, 480, 60},   {800, 600, 60},   {800, 600, 75},
                                    {1024, 768, 60},  {1280, 1024, 60}, {1920, 1080, 50},
                                    {1920, 1080, 60}};
    // The loop uses the list's index on both tables, so a list of another length must end the test
    // first.
    ASSERT_EQ(modes.size(), std::size(texts));
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(narrow(modes[i].text), narrow(texts[i])) << "entry " << i;
        EXPECT_TRUE(modes[i].mode == expected[i]) << "entry " << i;
    }
}

TEST(DisplayModeList, WithoutTheAdapterHoldsOnlyTheFirstTwo)
{
    const std::vector<DisplayModeEntry> modes = buildDisplayModeList(gameAt640x480(), {});
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(narrow(modes[0].text), "application");
    EXPECT_EQ(narrow(modes[1].text), "desktop");
    // A mode text then matches nothing and the display follows the application.
    Settings settings = gameAt640x480();
    loadSettingsFrom(settings, 0, false, {}, textsOf(display(u"1920x1080@60")));
    EXPECT_EQ(settings.displayWidth, 640u);
}

// A part that cannot be read counts as 0: "garbage" equals "0x0@0", and a missing rate equals @0.
// A negative number sorts high instead of low: -1x480@60 comes after 640x480@60, just as -1
// wrapped to 32 unsigned bits, 4294967295, is above 640.
TEST(DisplayModeList, CompareModeStringsOrdersWidthThenHeightThenRefresh)
{
    struct {
        const char16_t *a, *b;
        int result;
    } cases[] = {
        {u"800x600@75", u"1024x768@60", -1}, {u"1024x768@60", u"800x600@75", 1},
        {u"800x600@60", u"800x600@75", -1},  {u"800x480@60", u"800x600@60", -1},
        {u"640x480@60", u"640x480@60", 0},   {u"", u"640x480@60", -1},
        {u"", u"", 0},                       {u"garbage", u"0x0@0", 0},
        {u"640x480", u"640x480@0", 0},       {u"-1x480@60", u"640x480@60", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compareModeStrings(c.a, c.b), c.result)
            << narrow(c.a) << " vs " << narrow(c.b);
}

// 4294967295 is the largest 32-bit value and 2147483648 the first one beyond a signed 32-bit
// integer, so going through int would not bring them back.
TEST(DisplayModeList, ModeStringsRoundTrip)
{
    for (DisplayMode mode : {DisplayMode{1024, 768, 60}, DisplayMode{0, 0, 0},
                             DisplayMode{4294967295u, 2147483648u, 7}}) {
        const std::u16string text = formatModeString(mode);
        EXPECT_TRUE(parseModeString(text) == mode) << narrow(text);
    }
    EXPECT_EQ(narrow(formatModeString({1024, 768, 60})), "1024x768@60");
}

TEST(SettingsPath, FolderOfTheExecutableWithTheFileName)
{
    struct {
        const char16_t *module;
        const char16_t *path;
    } cases[] = {
        {u"C:\\Games\\Varkath\\DX\\Varkath.exe", u"C:\\Games\\Varkath\\DX\\vantune.ini"},
        {u"\"C:\\Games\\Varkath\\DX\\Varkath.exe\"", u"C:\\Games\\Varkath\\DX\\vantune.ini"},
        {u"C:/Games/Varkath.exe", u"C:/Games\\vantune.ini"},
        {u"Varkath.exe", u"Varkath.exe\\vantune.ini"},
        {u"\\Varkath.exe", u"\\Varkath.exe\\vantune.ini"},
        {u"\"Varkath.exe", u"\"Varkath.exe\\vantune.ini"},
        {u"", u"\\vantune.ini"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(narrow(settingsPathFromModulePath(c.module)), narrow(c.path)) << narrow(c.module);
}

} // namespace
