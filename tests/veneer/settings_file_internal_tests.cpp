// loadSettings reading a vantune.ini beside the running executable through the profile
// functions: every key, values that are no entry, a missing file or section, the adapter's
// modes as display choices, and the attempts of device creation.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/platform.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"

namespace {

// Cuts the module path at its last separator, so the directory comes without a trailing one and
// the appended name brings its own: C:\t\a.exe becomes C:\t, then C:\t\vantune.ini.
std::wstring settingsFilePath()
{
    wchar_t module[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path = module;
    path.resize(path.find_last_of(L"\\/"));
    return path + L"\\vantune.ini";
}

// Keeps the tests independent although loadSettings works on process-wide state: settings,
// deviceRecord and gameWindowRecord are shared by every test in the process, and so is the one
// file on disk. Two processes started from the same directory would overwrite each other's file.
class SettingsFile : public testing::Test {
protected:
    void SetUp() override
    {
        path = settingsFilePath();
        // A run that was broken off leaves its file behind, and NoFileGivesEveryDefault needs it
        // gone.
        DeleteFileW(path.c_str());
        settings = Settings{};
        // The application and desktop modes are inputs to loadSettings, so they must be set before
        // each call. Both are 4:3, which gives the same factor on both axes: 1024 / 640 = 768 /
        // 480 = 1.6.
        settings.appWidth = 640;
        settings.appHeight = 480;
        settings.appBitsPerPixel = 16;
        settings.desktopWidth = 1024;
        settings.desktopHeight = 768;
        resetGameWindowRecord();
    }
    void TearDown() override
    {
        DeleteFileW(path.c_str());
        // AnAdapterModeIsADisplayChoice releases the interface itself and clears the pointer; the
        // check keeps it from being released twice.
        if (deviceRecord.direct3D9) {
            deviceRecord.direct3D9->Release();
            deviceRecord.direct3D9 = nullptr;
        }
    }

    // Replaces the whole file. Binary mode leaves the line ends as the test wrote them, so both
    // \r\n and \n reach the profile functions.
    void write(const std::string &text)
    {
        FILE *file = _wfopen(path.c_str(), L"wb");
        ASSERT_NE(file, nullptr);
        fwrite(text.data(), 1, text.size(), file);
        fclose(file);
    }

    // One adapter mode as the "display" key names it.
    std::string firstAdapterMode(d9::D3DDISPLAYMODE &mode)
    {
        // The record owns this reference, and TearDown releases it. It has to stay there while
        // loadSettings runs, since the adapter's modes are looked up through it.
        deviceRecord.direct3D9 = d9::Direct3DCreate9(31);
        EXPECT_NE(deviceRecord.direct3D9, nullptr);
        // ASSERT macros cannot be used in a function that returns a value, so failure is reported
        // as an empty string, which the caller must test before using mode.
        if (!deviceRecord.direct3D9 || deviceRecord.direct3D9->GetAdapterModeCount(0, d9::D3DFMT_X8R8G8B8) == 0)
            return {};
        deviceRecord.direct3D9->EnumAdapterModes(0, d9::D3DFMT_X8R8G8B8, 0, &mode);
        char text[64];
        snprintf(text, sizeof(text), "%ux%u@%u", mode.Width, mode.Height, mode.RefreshRate);
        return text;
    }

    // Holds only for the 640x480 application mode from SetUp: the display defaults to that same
    // size, so the factors are exactly 1 and no offset remains.
    void expectDefaultsFor640x480()
    {
        EXPECT_EQ(settings.displayWidth, 640u);
        EXPECT_EQ(settings.displayHeight, 480u);
        EXPECT_EQ(settings.displayRefreshRate, 0u);
        EXPECT_EQ(settings.fitScaleX, 1.0f);
        EXPECT_EQ(settings.fitScaleY, 1.0f);
        EXPECT_EQ(settings.fitOffsetX, 0);
        EXPECT_EQ(settings.fitOffsetY, 0);
        EXPECT_EQ(settings.presentationSetting, PresentationSetting::application);
        EXPECT_EQ(settings.aspectSetting, AspectSetting::enabled);
        EXPECT_EQ(settings.scalingSetting, ScalingSetting::fit);
        EXPECT_EQ(settings.vsyncSetting, VsyncSetting::application);
        EXPECT_EQ(settings.gammaSetting, 1.0f);
        EXPECT_EQ(settings.anisotropicSetting, AnisotropicSetting::application);
        EXPECT_EQ(settings.antialiasingSetting, AntialiasingSetting::application);
    }

    std::wstring path;
};

TEST_F(SettingsFile, NoFileGivesEveryDefault)
{
    loadSettings(settingsAttemptFirst);
    expectDefaultsFor640x480();
    // The application and desktop modes are read, never written.
    EXPECT_EQ(settings.appWidth, 640u);
    EXPECT_EQ(settings.desktopWidth, 1024u);
}

TEST_F(SettingsFile, EveryKeyIsRead)
{
    write("[vantune]\r\n"
          "display=desktop\r\n"
          "presentation=windowed\r\n"
          "aspect=disabled\r\n"
          "scaling=fit\r\n"
          "vsync=disabled\r\n"
          "gamma=1.3\r\n"
          "anisotropic=enabled\r\n"
          "antialiasing=msaa_4x\r\n");
    loadSettings(settingsAttemptFirst);
    EXPECT_EQ(settings.displayWidth, 1024u);
    EXPECT_EQ(settings.displayHeight, 768u);
    EXPECT_EQ(settings.displayRefreshRate, 0u);
    EXPECT_EQ(settings.presentationSetting, PresentationSetting::windowed);
    EXPECT_EQ(settings.aspectSetting, AspectSetting::disabled);
    EXPECT_EQ(settings.scalingSetting, ScalingSetting::fit);
    EXPECT_EQ(settings.vsyncSetting, VsyncSetting::disabled);
    EXPECT_EQ(settings.gammaSetting, 1.3f);
    EXPECT_EQ(settings.anisotropicSetting, AnisotropicSetting::enabled);
    EXPECT_EQ(settings.antialiasingSetting, AntialiasingSetting::msaa4x);
    // Stretched to the whole desktop, aspect not kept.
    EXPECT_EQ(settings.fitScaleX, 1.6f);
    EXPECT_EQ(settings.fitScaleY, 1.6f);
    EXPECT_EQ(settings.fitOffsetX, 0);
}

TEST_F(SettingsFile, IntegerScalingOnTheDesktop)
{
    write("[vantune]\ndisplay=desktop\nscaling=integer\n");
    loadSettings(settingsAttemptFirst);
    EXPECT_EQ(settings.integerScaleX, 1.0f);
    EXPECT_EQ(settings.integerScaleY, 1.0f);
    // The factor 1.6 is cut down to 1, and the space left over is halved to centre the picture:
    // (1024 - 640) / 2 = 192 and (768 - 480) / 2 = 144.
    EXPECT_EQ(settings.integerOffsetX, 192);
    EXPECT_EQ(settings.integerOffsetY, 144);
    // Integer scaling also sets the fit factors, which would otherwise be 1.6 here.
    EXPECT_EQ(settings.fitScaleX, 1.0f);
    EXPECT_EQ(settings.fitScaleY, 1.0f);
}

TEST_F(SettingsFile, ValuesThatAreNoEntryGiveTheDefault)
{
    // Near misses: a match that ignored case would give a width of 1024 for Desktop and turn the
    // aspect off for DISABLED. 1.05 is a valid number but no gamma entry, and the last value is
    // 600 characters long.
    write("[vantune]\n"
          "display=Desktop\n"
          "presentation=Fullscreen\n"
          // (blanks around a value would not do: the profile functions trim them)
          "aspect=DISABLED\n"
          "scaling=\n"
          "vsync=on\n"
          "gamma=1.05\n"
          "anisotropic=16x\n"
          "antialiasing=" + std::string(600, 'x') + "\n");
    loadSettings(settingsAttemptFirst);
    expectDefaultsFor640x480();
}

TEST_F(SettingsFile, OtherSectionsAreNotRead)
{
    // vantune2 begins with the right name, so a gamma of 0.5 would reveal a match on the prefix
    // alone.
    write("[other]\ndisplay=desktop\npresentation=windowed\n[vantune2]\ngamma=0.5\n");
    loadSettings(settingsAttemptFirst);
    expectDefaultsFor640x480();
}

TEST_F(SettingsFile, AnAdapterModeIsADisplayChoice)
{
    d9::D3DDISPLAYMODE mode = {};
    std::string text = firstAdapterMode(mode);
    ASSERT_FALSE(text.empty());
    // With the aspect not kept, each axis has its own factor, so the checks below hold for
    // whatever shape the adapter's first mode has: 1280x1024 would give 2 and about 2.13.
    write("[vantune]\ndisplay=" + text + "\naspect=disabled\n");
    loadSettings(settingsAttemptFirst);
    EXPECT_EQ(settings.displayWidth, mode.Width) << text;
    EXPECT_EQ(settings.displayHeight, mode.Height) << text;
    EXPECT_EQ(settings.displayRefreshRate, mode.RefreshRate) << text;
    EXPECT_EQ(settings.fitScaleX, float(double(float(mode.Width)) / 640.0)) << text;
    EXPECT_EQ(settings.fitScaleY, float(double(float(mode.Height)) / 480.0)) << text;

    // The refresh-rate fallback keeps the mode and lets the device choose the rate.
    loadSettings(settingsAttemptDefaultRefresh);
    EXPECT_EQ(settings.displayWidth, mode.Width);
    EXPECT_EQ(settings.displayRefreshRate, 0u);

    // Without IDirect3D9 there is no list of adapter modes to choose from.
    deviceRecord.direct3D9->Release();
    // Cleared so that TearDown does not release it again. The file still names the mode, yet the
    // display falls back to the application's 640x480.
    deviceRecord.direct3D9 = nullptr;
    loadSettings(settingsAttemptFirst);
    EXPECT_EQ(settings.displayWidth, 640u);
    EXPECT_EQ(settings.displayHeight, 480u);
}

TEST_F(SettingsFile, FallbackAttempts)
{
    write("[vantune]\ndisplay=application\nscaling=integer\npresentation=fullscreen\n");
    gameWindowRecord.cooperativeWindowed = true;
    // The attempt overrides display=application: 640x480 doubled is 1280x960, which integer
    // scaling fills exactly at factor 2.
    loadSettings(settingsAttemptDoubledDisplay);
    EXPECT_EQ(settings.displayWidth, 1280u);
    EXPECT_EQ(settings.displayHeight, 960u);
    EXPECT_EQ(settings.integerScaleX, 2.0f);
    EXPECT_EQ(settings.integerScaleY, 2.0f);
    EXPECT_EQ(settings.integerOffsetX, 0);
    EXPECT_EQ(settings.integerOffsetY, 0);
    // Checks only the range, not which presentation this attempt selects.
    EXPECT_LE(static_cast<DWORD>(settings.presentationSetting), 2u);

    loadSettings(settingsAttemptDesktop);
    EXPECT_EQ(settings.displayWidth, 1024u);
    EXPECT_EQ(settings.displayHeight, 768u);
    EXPECT_EQ(settings.displayRefreshRate, 0u);
    // The file's value applies again, although cooperativeWindowed is still set.
    EXPECT_EQ(settings.presentationSetting, PresentationSetting::fullscreen);

    // Each attempt reads the whole file again: a changed file takes effect.
    write("[vantune]\npresentation=windowed\n");
    loadSettings(settingsAttemptFirst);
    EXPECT_EQ(settings.displayWidth, 640u);
    EXPECT_EQ(settings.presentationSetting, PresentationSetting::windowed);
    // The new file has no scaling key, so the integer setting from the earlier loads must not
    // linger.
    EXPECT_EQ(settings.scalingSetting, ScalingSetting::fit);
}

} // namespace
