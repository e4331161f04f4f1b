// Paths of the device lifecycle seen from outside, as a game drives them: a repeated mode
// change that keeps the device, SetCooperativeLevel setting the desktop's mode when a game
// goes from windowed to full screen, the cursor clip that follows the window on activation
// and moves, and the redraw of every top-level window after an activation while a version-1
// mode is set.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include "game_window_support.h"

#include <string>

namespace {

using namespace game_window;

std::string describeRect(const RECT &r)
{
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

bool sameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

RECT windowRect(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

RECT clientRectOnScreen(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    POINT topLeft = {client.left, client.top}, bottomRight = {client.right, client.bottom};
    ClientToScreen(window, &topLeft);
    ClientToScreen(window, &bottomRight);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

RECT wholeScreen()
{
    return {0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

RECT currentClip()
{
    RECT r = {};
    GetClipCursor(&r);
    return r;
}

// The desktop confines the cursor and sends activations only to a foreground window.
bool bringToForeground(HWND window)
{
    for (int i = 0; i < 50; ++i) {
        SetForegroundWindow(window);
        SetActiveWindow(window);
        pumpMessages();
        if (GetForegroundWindow() == window)
            return true;
        Sleep(20);
    }
    return false;
}

// Test programs without the display lock release clippers beside this one, and a clipper's
// last Release frees the cursor clip: the message that should clip is sent again a few
// times before its clip is judged.
RECT clipAfter(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const RECT &expected)
{
    RECT seen = {};
    for (int attempt = 0; attempt < 5; ++attempt) {
        ClipCursor(nullptr);
        SendMessageW(window, message, wParam, lParam);
        seen = currentClip();
        if (sameRect(seen, expected))
            break;
        Sleep(30);
    }
    return seen;
}

class LifecyclePaths : public testing::Test {
protected:
    void SetUp() override
    {
        window = makeGameWindow(40, 30);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd7), IID_IDirectDraw7, nullptr), DD_OK);
        DEVMODEW mode = {};
        mode.dmSize = sizeof(mode);
        ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode));
        screenWidth = mode.dmPelsWidth;
        screenHeight = mode.dmPelsHeight;
    }
    void TearDown() override
    {
        if (dd7) {
            dd7->RestoreDisplayMode();
            dd7->Release();
        }
        ClipCursor(nullptr);
        DestroyWindow(window);
        pumpMessages();
    }

    // The application mode as the version-1 interface reports it.
    DDSURFACEDESC applicationMode()
    {
        IDirectDraw *first = nullptr;
        DDSURFACEDESC mode = {};
        mode.dwSize = sizeof(mode);
        EXPECT_EQ(dd7->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&first)), S_OK);
        if (first) {
            EXPECT_EQ(first->GetDisplayMode(&mode), DD_OK);
            first->Release();
        }
        return mode;
    }

    IDirectDrawSurface7 *createPrimary()
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface7 *primary = nullptr;
        EXPECT_EQ(dd7->CreateSurface(&desc, &primary, nullptr), DD_OK);
        return primary;
    }

    HWND window = nullptr;
    IDirectDraw7 *dd7 = nullptr;
    DWORD screenWidth = 0, screenHeight = 0;
};

// A device-creating SetDisplayMode places the window again; one that finds the same mode
// and a usable device does not, but it records the new depth.
TEST_F(LifecyclePaths, RepeatingTheModeKeepsTheDeviceAndRecordsTheNewDepth)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    ASSERT_EQ(dd7->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    ASSERT_EQ(dd7->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    pumpMessages();
    const RECT placed = windowRect(window);
    // The game moves its window: only a new device would put it back in the centre.
    ASSERT_TRUE(SetWindowPos(window, nullptr, placed.left + 17, placed.top + 11, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    const RECT moved = windowRect(window);

    ASSERT_EQ(dd7->SetDisplayMode(640, 480, 32, 0, 0), DD_OK);
    pumpMessages();
    EXPECT_TRUE(sameRect(windowRect(window), moved))
        << "same mode: the window stays where the game put it, " << describeRect(moved) << ", not "
        << describeRect(windowRect(window));
    DDSURFACEDESC mode = applicationMode();
    EXPECT_EQ(mode.dwWidth, 640u);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 32u) << "the new depth is recorded all the same";

    // Another refresh rate is another mode through this interface: a new device, placed again.
    ASSERT_EQ(dd7->SetDisplayMode(640, 480, 32, 60, 0), DD_OK);
    pumpMessages();
    EXPECT_TRUE(sameRect(windowRect(window), placed))
        << "a new device places the window at " << describeRect(placed) << ", saw " << describeRect(windowRect(window));
}

// The same mode asked for while the full-screen device is lost: the fast path must not be
// taken, the device is made again and the game's surfaces are usable at once.
TEST_F(LifecyclePaths, TheSameModeOnALostDeviceMakesTheDeviceAgain)
{
    SettingsFile file{{L"presentation", L"fullscreen"}, {L"display", L"application"}};
    ASSERT_EQ(dd7->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    ASSERT_EQ(dd7->SetDisplayMode(screenWidth, screenHeight, 32, 0, 0), DD_OK);
    IDirectDrawSurface7 *primary = createPrimary();
    ASSERT_NE(primary, nullptr);

    SendMessageW(window, WM_ACTIVATEAPP, FALSE, 0);
    pumpMessages();
    SendMessageW(window, WM_ACTIVATEAPP, TRUE, 0);
    ShowWindow(window, SW_RESTORE);
    pumpMessages();
    ASSERT_EQ(primary->IsLost(), DDERR_SURFACELOST);

    ASSERT_EQ(dd7->SetDisplayMode(screenWidth, screenHeight, 32, 0, 0), DD_OK);
    EXPECT_EQ(primary->IsLost(), DD_OK) << "the device was made again for the same mode";
    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof(locked);
    ASSERT_EQ(primary->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    for (DWORD y = 0; y < locked.dwHeight; ++y) {
        DWORD *row = reinterpret_cast<DWORD *>(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch);
        for (DWORD x = 0; x < locked.dwWidth; ++x)
            row[x] = green.rgb;
    }
    ASSERT_EQ(primary->Unlock(nullptr), DD_OK);
    EXPECT_SCREEN_COLOUR(window, int(screenWidth / 2), int(screenHeight / 2), green);
    primary->Release();
}

// A game at the windowed level that asks for the full-screen level while the screen runs at
// its desktop size gets the desktop's mode set by SetCooperativeLevel itself; the first level
// an object is given never sets a mode.
TEST_F(LifecyclePaths, GoingFullScreenAtTheDesktopsSizeSetsTheDesktopsMode)
{
    SettingsFile file{{L"presentation", L"fullscreen"}, {L"display", L"application"}};
    const RECT before = windowRect(window);
    const LONG styleBefore = GetWindowLongW(window, GWL_STYLE);
    ASSERT_EQ(dd7->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    pumpMessages();
    EXPECT_TRUE(sameRect(windowRect(window), before)) << "the first level sets no mode";
    EXPECT_EQ(GetWindowLongW(window, GWL_STYLE), styleBefore);

    ASSERT_EQ(dd7->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    pumpMessages();
    EXPECT_TRUE(sameRect(windowRect(window), before)) << "a windowed level sets no mode";

    ASSERT_EQ(dd7->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
    pumpMessages();
    const RECT screen = {0, 0, LONG(screenWidth), LONG(screenHeight)};
    EXPECT_TRUE(sameRect(windowRect(window), screen))
        << "a full-screen popup of the desktop's size, saw " << describeRect(windowRect(window));
    EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_POPUP);
    DDSURFACEDESC mode = applicationMode();
    EXPECT_EQ(mode.dwWidth, screenWidth);
    EXPECT_EQ(mode.dwHeight, screenHeight);

    // The device is there: a primary surface of the desktop's size reaches the screen.
    IDirectDrawSurface7 *primary = createPrimary();
    ASSERT_NE(primary, nullptr);
    DDSURFACEDESC2 locked = {};
    locked.dwSize = sizeof(locked);
    ASSERT_EQ(primary->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(locked.dwWidth, screenWidth);
    EXPECT_EQ(locked.dwHeight, screenHeight);
    const DWORD bytes = locked.ddpfPixelFormat.dwRGBBitCount / 8;
    for (DWORD y = 0; y < locked.dwHeight; ++y)
        memset(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch, 0xFF, locked.dwWidth * bytes);
    ASSERT_EQ(primary->Unlock(nullptr), DD_OK);
    // Twice: the first Present of a new device may not reach the screen.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(primary->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        static_cast<volatile BYTE *>(locked.lpSurface)[0] = 0xFF;
        ASSERT_EQ(primary->Unlock(nullptr), DD_OK);
        waitForScreenColour(window, int(screenWidth) - 2, int(screenHeight) - 2, white.rgb);
    }
    EXPECT_SCREEN_COLOUR(window, int(screenWidth) - 2, int(screenHeight) - 2, white);
    primary->Release();
}

// While the game's window is in the foreground, WM_ACTIVATE and WM_MOVE confine the cursor to
// its client area (to the game's screen when the client area starts at the screen's origin);
// in the background they free it.
TEST_F(LifecyclePaths, ActivationAndMovesClipTheCursorToTheGamesScreen)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    ASSERT_EQ(dd7->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    ASSERT_EQ(dd7->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    ASSERT_TRUE(bringToForeground(window));
    RECT client = clientRectOnScreen(window);
    ASSERT_FALSE(client.left == 0 && client.top == 0) << "a centred captioned window";
    ClipCursor(&client);
    ASSERT_TRUE(sameRect(currentClip(), client)) << "this display does not confine the cursor";

    RECT seen = clipAfter(window, WM_ACTIVATE, WA_ACTIVE, 0, client);
    EXPECT_TRUE(sameRect(seen, client)) << "WM_ACTIVATE: expected " << describeRect(client) << ", saw "
                                        << describeRect(seen);

    // The game moves its window; the move's own WM_MOVE clips, and so does a WM_MOVE sent later.
    ClipCursor(nullptr);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 23, 19, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    pumpMessages();
    client = clientRectOnScreen(window);
    seen = currentClip();
    EXPECT_TRUE(sameRect(seen, client)) << "after the move: expected " << describeRect(client) << ", saw "
                                        << describeRect(seen);
    seen = clipAfter(window, WM_MOVE, 0, MAKELPARAM(client.left, client.top), client);
    EXPECT_TRUE(sameRect(seen, client)) << "WM_MOVE: expected " << describeRect(client) << ", saw "
                                        << describeRect(seen);

    // Another window in the foreground: the game's activation message frees the cursor.
    HWND other = makeGameWindow(600, 500);
    ASSERT_TRUE(bringToForeground(other));
    ClipCursor(&client);
    SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(other));
    seen = currentClip();
    EXPECT_TRUE(sameRect(seen, wholeScreen())) << "in the background: the whole screen, saw " << describeRect(seen);
    DestroyWindow(other);
    pumpMessages();
}

TEST_F(LifecyclePaths, AClientAreaAtTheScreensOriginClipsToTheGamesScreen)
{
    // "application" presentation of the application's own size leaves the game's window as
    // the game made it: a popup at the origin, larger than the game's screen.
    SettingsFile file{{L"presentation", L"application"}, {L"display", L"application"}};
    SetWindowLongW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_FRAMECHANGED));
    ASSERT_EQ(dd7->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    ASSERT_EQ(dd7->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    ASSERT_TRUE(bringToForeground(window));
    const RECT client = clientRectOnScreen(window);
    ASSERT_TRUE(sameRect(client, RECT{0, 0, 800, 600})) << describeRect(client);

    const RECT gameScreen = {0, 0, 640, 480};
    RECT seen = clipAfter(window, WM_ACTIVATE, WA_ACTIVE, 0, gameScreen);
    EXPECT_TRUE(sameRect(seen, gameScreen)) << "expected the game's screen " << describeRect(gameScreen)
                                            << ", saw " << describeRect(seen);
}

// A window that counts the paints it is asked for.
int paintsSeen = 0;
LRESULT CALLBACK witnessProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        ++paintsSeen;
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND makeWitnessWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = witnessProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VeneerTestWitness";
    RegisterClassW(&windowClass);
    HWND witness = CreateWindowW(L"VeneerTestWitness", L"witness", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 400, 200,
                                 150, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    UpdateWindow(witness);
    pumpMessages();
    return witness;
}

// How many paints the witness gets after the game's window receives one message.
int paintsAfter(HWND window, HWND witness, UINT message, WPARAM wParam)
{
    UpdateWindow(witness);
    pumpMessages();
    paintsSeen = 0;
    SendMessageW(window, message, wParam, 0);
    for (int i = 0; i < 5; ++i) {
        pumpMessages();
        Sleep(10);
    }
    return paintsSeen;
}

// IDirectDraw::SetDisplayMode hooks the thread's activations: after the game's window
// handles WM_ACTIVATE every top-level window is redrawn. IDirectDraw2's form installs no
// hook, and RestoreDisplayMode removes it.
TEST_F(LifecyclePaths, AnActivationRedrawsEveryTopLevelWindowWhileAVersionOneModeIsSet)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    HWND witness = makeWitnessWindow();
    ASSERT_NE(witness, nullptr);
    IDirectDraw *first = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
    ASSERT_EQ(first->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    EXPECT_EQ(paintsAfter(window, witness, WM_ACTIVATE, WA_ACTIVE), 0) << "no mode set yet";

    ASSERT_EQ(first->SetDisplayMode(640, 480, 16), DD_OK);
    pumpMessages();
    EXPECT_GE(paintsAfter(window, witness, WM_ACTIVATE, WA_ACTIVE), 1) << "WM_ACTIVATE redraws the other window";
    EXPECT_EQ(paintsAfter(window, witness, WM_SETFOCUS, 0), 0) << "only WM_ACTIVATE does";

    ASSERT_EQ(first->RestoreDisplayMode(), DD_OK);
    EXPECT_EQ(paintsAfter(window, witness, WM_ACTIVATE, WA_ACTIVE), 0) << "RestoreDisplayMode removes the hook";

    IDirectDraw2 *second = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&second)), S_OK);
    ASSERT_EQ(second->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    EXPECT_EQ(paintsAfter(window, witness, WM_ACTIVATE, WA_ACTIVE), 0) << "IDirectDraw2's form installs no hook";
    ASSERT_EQ(second->RestoreDisplayMode(), DD_OK);
    second->Release();
    first->Release();
    DestroyWindow(witness);
}

} // namespace
