// The last Release of a clipper gives the cursor the whole screen again.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

namespace {

bool sameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The desktop confines the cursor only for a process whose window is in the foreground.
HWND showForegroundWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "clipper_cursor_test";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "clipper", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    MSG msg;
    for (int i = 0; i < 20; i++) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (GetForegroundWindow() == window)
            break;
        Sleep(20);
    }
    return window;
}

// The cursor clip is one for the whole screen, and other test programs running beside this
// one release clippers too (which frees it): the sequence is tried again when the clip was
// taken away from outside before the last Release.
TEST(ClipperCursor, LastReleaseFreesTheCursorClip)
{
    HWND window = showForegroundWindow();
    RECT screen = {0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const RECT confined = {10, 10, 200, 100};
    bool undisturbed = false;
    for (int attempt = 0; attempt < 20 && !undisturbed; ++attempt) {
        IDirectDrawClipper *clipper = nullptr;
        ASSERT_EQ(DirectDrawCreateClipper(0, &clipper, nullptr), DD_OK);
        clipper->AddRef();
        ASSERT_TRUE(ClipCursor(&confined));
        RECT now = {};
        ASSERT_TRUE(GetClipCursor(&now));
        ASSERT_TRUE(sameRect(now, confined)) << "the display does not confine the cursor";

        // Only the last reference frees it.
        EXPECT_EQ(clipper->Release(), 1u);
        ASSERT_TRUE(GetClipCursor(&now));
        undisturbed = sameRect(now, confined);
        EXPECT_EQ(clipper->Release(), 0u);
        ASSERT_TRUE(GetClipCursor(&now));
        EXPECT_TRUE(sameRect(now, screen)) << now.left << "," << now.top << "-" << now.right << "," << now.bottom;
        if (!undisturbed)
            Sleep(50);
    }
    EXPECT_TRUE(undisturbed) << "a Release that was not the last freed the cursor clip";
    ClipCursor(nullptr);
    DestroyWindow(window);
}

} // namespace
