// Cooperative level, display mode and the device lifecycle through the built ddraw.dll: the
// window's placement, the window procedure, the hand-over from another thread, repeated
// mode changes, and a full-screen device at the screen's own size.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include "game_window_support.h"

#include <atomic>
#include <string>
#include <thread>

namespace {

using namespace game_window;

class DisplayMode : public testing::Test {
protected:
    void SetUp() override
    {
        window = makeGameWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&directDraw), IID_IDirectDraw7, nullptr), DD_OK);
    }
    void TearDown() override
    {
        if (directDraw)
            directDraw->Release();
        DestroyWindow(window);
        pumpMessages();
    }
    HWND window = nullptr;
    IDirectDraw7 *directDraw = nullptr;
};

TEST_F(DisplayMode, WindowedModeGivesACentredCaptionedWindowOfTheDisplaySize)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    WNDPROC gameProcedure = reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC));
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    pumpMessages();

    LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_POPUP);
    EXPECT_FALSE(style & WS_THICKFRAME) << "the window cannot be resized";
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
    RECT frame, work;
    GetWindowRect(window, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_EQ(frame.left, (work.right - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (work.bottom - (frame.bottom - frame.top)) / 2);
    MENUITEMINFOW close = {};
    close.cbSize = sizeof(close);
    close.fMask = MIIM_STATE;
    GetMenuItemInfoW(GetSystemMenu(window, FALSE), SC_CLOSE, FALSE, &close);
    EXPECT_TRUE(close.fState & MFS_DISABLED) << "Close of the system menu is disabled";

    EXPECT_NE(reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC)), gameProcedure);
    ASSERT_EQ(directDraw->RestoreDisplayMode(), DD_OK);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC)), gameProcedure)
        << "RestoreDisplayMode puts the window's own procedure back";
}

TEST_F(DisplayMode, SetDisplayModeFromAnotherThreadRunsOnTheWindowsThread)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    HRESULT result = E_FAIL;
    DWORD placedOn = 0;
    std::atomic<bool> done{false};
    std::thread other([&] { result = directDraw->SetDisplayMode(640, 480, 32, 0, 0); done = true; });
    // The window's thread keeps pumping, as a game's message loop does.
    placedOn = GetCurrentThreadId();
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pumpMessages();
    }
    other.join();
    EXPECT_EQ(result, DD_OK);
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 640) << "the mode was set (on thread " << placedOn << ")";
    EXPECT_EQ(client.bottom, 480);

    // RestoreDisplayMode from the other thread is handed over too.
    WNDPROC installed = reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC));
    done = false;
    std::thread restore([&] { result = directDraw->RestoreDisplayMode(); done = true; });
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pumpMessages();
    }
    restore.join();
    EXPECT_EQ(result, DD_OK);
    EXPECT_NE(reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC)), installed);
}

TEST_F(DisplayMode, AStrayHandOverMessageChangesNothing)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    WNDPROC installed = reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC));
    IDirectDraw *first = nullptr;
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&first)), DD_OK);
    // "Restore the display mode" without a hand-over in progress: ignored.
    SendMessageW(window, 0x500, 2, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongW(window, GWLP_WNDPROC)), installed);
    first->Release();
    EXPECT_EQ(directDraw->RestoreDisplayMode(), DD_OK);
}

TEST_F(DisplayMode, RepeatedModeChangesLeakNothing)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    // One cycle first, so that what the system loads once is there before counting.
    ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    ASSERT_EQ(directDraw->RestoreDisplayMode(), DD_OK);
    pumpMessages();
    DWORD handlesBefore = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesBefore);
    DWORD gdiBefore = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(directDraw->SetDisplayMode(i % 2 ? 640 : 800, i % 2 ? 480 : 600, 16, 0, 0), DD_OK) << i;
        ASSERT_EQ(directDraw->RestoreDisplayMode(), DD_OK) << i;
        pumpMessages();
    }
    DWORD handlesAfter = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handlesAfter);
    EXPECT_LE(handlesAfter, handlesBefore + 4);
    EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), gdiBefore + 4);
}

TEST_F(DisplayMode, FullScreenAtTheScreensOwnSize)
{
    SettingsFile file{{L"presentation", L"fullscreen"}, {L"display", L"application"}};
    DEVMODEW screen = {};
    screen.dmSize = sizeof(screen);
    ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &screen));
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(directDraw->SetDisplayMode(screen.dmPelsWidth, screen.dmPelsHeight, 16, 0, 0), DD_OK);
    pumpMessages();
    LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.right, static_cast<LONG>(screen.dmPelsWidth));
    EXPECT_EQ(frame.bottom, static_cast<LONG>(screen.dmPelsHeight));
    EXPECT_EQ(directDraw->RestoreDisplayMode(), DD_OK);
}

TEST_F(DisplayMode, SetCooperativeLevelRefusesNoFlags)
{
    EXPECT_EQ(directDraw->SetCooperativeLevel(window, 0), E_INVALIDARG);
}

} // namespace
