// The last Release of the DirectDraw object that made the device puts the screen back: the
// full-screen mode it set goes, the game's window gets its own procedure and a free cursor,
// and the application mode becomes the screen's. The last Release of any other DirectDraw
// object leaves the device alone. Runs in a Wine virtual desktop, which offers the modes.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include "game_window_support.h"

namespace {

using namespace game_window;

DEVMODEW screenMode()
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof(mode);
    EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode;
}

// The screen's mode changes a little after the device that set it goes.
bool waitForScreenSize(DWORD width, DWORD height)
{
    for (int i = 0; i < 100; ++i) {
        DEVMODEW mode = screenMode();
        if (mode.dmPelsWidth == width && mode.dmPelsHeight == height)
            return true;
        pumpMessages();
        Sleep(20);
    }
    return false;
}

class OwnerRelease : public testing::Test {
protected:
    void SetUp() override
    {
        desktop = screenMode();
        window = makeGameWindow();
        ASSERT_NE(window, nullptr);
        gameProcedure = reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC));
    }
    void TearDown() override
    {
        DestroyWindow(window);
        pumpMessages();
        // The next program must find the desktop's own mode whatever happened here.
        DEVMODEW mode = screenMode();
        if (mode.dmPelsWidth != desktop.dmPelsWidth || mode.dmPelsHeight != desktop.dmPelsHeight)
            ChangeDisplaySettingsW(nullptr, 0);
    }
    HWND window = nullptr;
    WNDPROC gameProcedure = nullptr;
    DEVMODEW desktop = {};
};

TEST_F(OwnerRelease, TheDeviceOwnersLastReleaseRestoresTheScreen)
{
    SettingsFile file{{L"presentation", L"application"}, {L"display", L"application"}};
    ASSERT_GT(desktop.dmPelsWidth, 640u) << "the virtual desktop is larger than the game's mode";
    // A DirectDraw object that makes no device (one a game keeps for enumeration, say).
    IDirectDraw *bystander = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &bystander, nullptr), DD_OK);
    IDirectDraw7 *owner = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&owner), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(owner->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(owner->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    pumpMessages();
    ASSERT_TRUE(waitForScreenSize(640, 480)) << "the full-screen device set the game's mode";
    ASSERT_NE(reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC)), gameProcedure);

    // Its last Release changes nothing.
    EXPECT_EQ(bystander->Release(), 0u);
    pumpMessages();
    EXPECT_EQ(screenMode().dmPelsWidth, 640u) << "another object's Release keeps the device";
    EXPECT_NE(reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC)), gameProcedure);

    // A reference held through another interface keeps the owner alive.
    IDirectDraw *ownerFirst = nullptr;
    ASSERT_EQ(owner->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&ownerFirst)), S_OK);
    owner->Release();
    pumpMessages();
    EXPECT_EQ(screenMode().dmPelsWidth, 640u) << "the owner is not released yet";

    EXPECT_EQ(ownerFirst->Release(), 0u);
    pumpMessages();
    EXPECT_TRUE(waitForScreenSize(desktop.dmPelsWidth, desktop.dmPelsHeight))
        << "the desktop's mode is back, saw " << screenMode().dmPelsWidth << "x" << screenMode().dmPelsHeight;
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC)), gameProcedure)
        << "the game's own window procedure is back";
    RECT clip = {};
    GetClipCursor(&clip);
    EXPECT_EQ(clip.left, 0);
    EXPECT_EQ(clip.top, 0);
    EXPECT_EQ(clip.right, GetSystemMetrics(SM_CXVIRTUALSCREEN)) << "the cursor is free";
    EXPECT_EQ(clip.bottom, GetSystemMetrics(SM_CYVIRTUALSCREEN));

    // The application mode is now the screen's, at 16 bits.
    IDirectDraw *next = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &next, nullptr), DD_OK);
    DDSURFACEDESC mode = {};
    mode.dwSize = sizeof(mode);
    ASSERT_EQ(next->GetDisplayMode(&mode), DD_OK);
    DEVMODEW now = screenMode();
    EXPECT_EQ(mode.dwWidth, now.dmPelsWidth);
    EXPECT_EQ(mode.dwHeight, now.dmPelsHeight);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
    EXPECT_EQ(mode.dwRefreshRate, now.dmDisplayFrequency);
    next->Release();
}

// A DirectDraw object created while another one's mode is set forgets the game window, but
// the owner's last Release must still take the library's window procedure off the window it
// was put on: after FreeLibrary that procedure would be unmapped code.
TEST_F(OwnerRelease, AnObjectMadeWhileTheModeIsSetDoesNotStrandTheWindowProcedure)
{
    SettingsFile file{{L"presentation", L"application"}, {L"display", L"application"}};
    IDirectDraw7 *owner = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&owner), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(owner->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(owner->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    pumpMessages();
    IDirectDraw *later = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &later, nullptr), DD_OK);
    later->Release();

    EXPECT_EQ(owner->Release(), 0u);
    pumpMessages();
    EXPECT_TRUE(waitForScreenSize(desktop.dmPelsWidth, desktop.dmPelsHeight));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC)), gameProcedure)
        << "the game's own window procedure is back";
}

} // namespace
