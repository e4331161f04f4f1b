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
    // A windowed device at the normal level, made on this thread, the window's.
    void makeWindowedDevice(DWORD width, DWORD height)
    {
        ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        ASSERT_EQ(directDraw->SetDisplayMode(width, height, 32, 0, 0), DD_OK);
        pumpMessages();
    }
    // The client area's size and the mode GetDisplayMode of the first interface reports.
    void expectMode(LONG width, LONG height)
    {
        RECT client = {};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right - client.left, width);
        EXPECT_EQ(client.bottom - client.top, height);
        IDirectDraw *first = nullptr;
        DDSURFACEDESC mode = {};
        mode.dwSize = sizeof(mode);
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&first)), DD_OK);
        EXPECT_EQ(first->GetDisplayMode(&mode), DD_OK);
        first->Release();
        EXPECT_EQ(mode.dwWidth, DWORD(width));
        EXPECT_EQ(mode.dwHeight, DWORD(height));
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

// Runs call on a second thread while this one, the window's, pumps its messages as a game's
// loop does. The call's result.
template <typename Call>
HRESULT onAnotherThreadWhilePumping(Call call)
{
    HRESULT result = E_FAIL;
    std::atomic<bool> done{false};
    std::thread other([&] { result = call(); done = true; });
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pumpMessages();
    }
    other.join();
    pumpMessages();
    return result;
}

// A device already made: the other thread's request is the mode the window thread makes,
// through either form of SetDisplayMode.
TEST_F(DisplayMode, AnotherThreadsRequestReplacesTheDevice)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    makeWindowedDevice(640, 480);
    EXPECT_EQ(onAnotherThreadWhilePumping([&] { return directDraw->SetDisplayMode(800, 600, 16, 0, 0); }), DD_OK);
    expectMode(800, 600);

    IDirectDraw *first = nullptr;
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&first)), DD_OK);
    EXPECT_EQ(onAnotherThreadWhilePumping([&] { return first->SetDisplayMode(640, 480, 8); }), DD_OK);
    expectMode(640, 480);
    DDSURFACEDESC mode = {};
    mode.dwSize = sizeof(mode);
    EXPECT_EQ(first->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 8u);
    EXPECT_EQ(mode.dwRefreshRate, 60u) << "the first interface's form asks for 60 Hz";
    first->Release();
}

struct ModeFromCallback {
    IDirectDraw7 *directDraw;
    int calls = 0;
    HRESULT result = E_FAIL;
};

HRESULT WINAPI setModeFromCallback(LPDDSURFACEDESC2, LPVOID context)
{
    auto *c = static_cast<ModeFromCallback *>(context);
    if (c->calls++ == 0)
        c->result = c->directDraw->SetDisplayMode(800, 600, 32, 0, 0);
    return DDENUMRET_CANCEL;
}

// The enumeration holds the library's lock while its callback runs; the hand-over must not
// leave the window thread locked out.
TEST_F(DisplayMode, AModeSetFromAnEnumerationCallbackOnAnotherThreadIsMade)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    makeWindowedDevice(640, 480);
    ModeFromCallback context{directDraw};
    EXPECT_EQ(onAnotherThreadWhilePumping(
                  [&] { return directDraw->EnumDisplayModes(0, nullptr, &context, setModeFromCallback); }),
              DD_OK);
    EXPECT_EQ(context.calls, 1);
    EXPECT_EQ(context.result, DD_OK);
    // Also shows that the enumerating thread gave back the lock it took again.
    expectMode(800, 600);
}

// A window thread that does not pump its messages never takes the request up: the caller is
// told, and the request is withdrawn rather than carried out whenever the thread pumps again.
TEST_F(DisplayMode, ARequestTheWindowThreadNeverTookUpFails)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    makeWindowedDevice(640, 480);
    HRESULT result = DD_OK;
    std::thread other([&] { result = directDraw->SetDisplayMode(800, 600, 32, 0, 0); });
    other.join(); // this, the window's thread, pumps nothing meanwhile
    EXPECT_TRUE(FAILED(result)) << std::hex << result;
    for (int i = 0; i < 10; ++i) {
        pumpMessages();
        Sleep(10);
    }
    expectMode(640, 480);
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
