// The client-window minimising, called directly on windows of this program: it shows what an
// end-to-end run cannot see from outside, such as a command posted to no window at all, which
// would land in the launcher's own message queue.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher.h"

namespace {

int minimiseCount = 0;

LRESULT CALLBACK countingWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MINIMIZE) {
        ++minimiseCount;
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

class ClientWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        static ATOM registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = countingWindowProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"LauncherInternalClient";
            return RegisterClassW(&wc);
        }();
        (void)registered;
        minimiseCount = 0;
        drain();
    }

    void TearDown() override
    {
        for (HWND hwnd : windows) {
            DestroyWindow(hwnd);
        }
    }

    HWND create(const std::wstring &title)
    {
        HWND hwnd = CreateWindowExW(0, L"LauncherInternalClient", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                    100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        windows.push_back(hwnd);
        return hwnd;
    }

    // Messages posted to the thread itself, with no window.
    int threadSysCommands()
    {
        int n = 0;
        MSG msg;
        while (PeekMessageW(&msg, reinterpret_cast<HWND>(-1), WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE)) {
            ++n;
        }
        return n;
    }

    void drain()
    {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
        }
    }

    std::vector<HWND> windows;
};

TEST_F(ClientWindowTest, AMatchWithoutAWindowOfThatTitlePostsNothing)
{
    HWND hwnd = create(L"Before Norvane Beacon Zeta");
    EXPECT_TRUE(minimizeBeaconWindow(hwnd));
    EXPECT_EQ(threadSysCommands(), 0);
    drain();
    EXPECT_EQ(minimiseCount, 0);
}

struct TitleCase {
    const wchar_t *title;
    int minimised;
};

TEST_F(ClientWindowTest, TheWindowWhoseWholeTitleMatchesIsMinimisedItself)
{
    const TitleCase cases[] = {
        {L"Norvane Beacon", 1},
        {L"Norvane Beacon Online", 1},
        {L"norvane beacon", 0},
        {L"NORVANE BEACON", 0},
        {L"Norvane Beaco", 0},
        {L"", 0},
    };
    for (const TitleCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "title of " << wcslen(c.title) << " characters");
        minimiseCount = 0;
        HWND hwnd = create(c.title);
        EXPECT_TRUE(minimizeBeaconWindow(hwnd));
        drain();
        EXPECT_EQ(minimiseCount, c.minimised);
        EXPECT_EQ(threadSysCommands(), 0);
        DestroyWindow(hwnd);
        windows.pop_back();
    }
}

TEST_F(ClientWindowTest, ATitleIsReadUpTo254Characters)
{
    // 240 + 14 = 254: the name just fits and the window is its own match.
    HWND fits = create(std::wstring(240, L'y') + L"Norvane Beacon");
    HWND exact = create(L"Norvane Beacon");
    // 241 + 14 = 255: the last letter is cut off, and nothing matches.
    HWND cut = create(std::wstring(241, L'y') + L"Norvane Beacon");

    minimiseCount = 0;
    EXPECT_TRUE(minimizeBeaconWindow(cut));
    drain();
    EXPECT_EQ(minimiseCount, 0);

    // The match is the name alone: the target is the window titled exactly so.
    EXPECT_TRUE(minimizeBeaconWindow(fits));
    drain();
    EXPECT_EQ(minimiseCount, 1);
    (void)exact;
}

} // namespace
