// The library patches kestrel's SetFocus import while it is loaded and puts it back when it
// is freed. The program loads ddraw.dll itself, after kestrel.dll (an import of this program).
#include <gtest/gtest.h>
#include <windows.h>

#include <ddraw.h>

#include "loaded_module.h"

extern "C" HWND kestrelSetFocus(HWND window);

// This program's own import-address slots. The compiler takes them for constants and may
// keep a value read before FreeLibrary, so the test reads them explicitly.
extern "C" void *importOfSetCursorPos asm("__imp__SetCursorPos@8");
extern "C" void *importOfSetWindowLongA asm("__imp__SetWindowLongA@12");

void *currentImport(void *const &slot)
{
    return *static_cast<void *const volatile *>(&slot);
}

namespace {

HWND makeWindow(const wchar_t *title)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ImportPatchTest";
        RegisterClassW(&windowClass);
        registered = true;
    }
    return CreateWindowW(L"ImportPatchTest", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100,
                         nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

TEST(ImportPatches, KestrelSetFocusChangesNothingWhileTheLibraryIsLoaded)
{
    HWND first = makeWindow(L"first");
    HWND second = makeWindow(L"second");
    ASSERT_TRUE(first && second);
    SetForegroundWindow(first);
    SetFocus(first); // this program's own import is never patched
    pumpMessages();
    ASSERT_EQ(GetFocus(), first);

    HMODULE library = LoadLibraryW(L"ddraw.dll");
    ASSERT_NE(library, nullptr);
    std::string why;
    ASSERT_TRUE(loadedDdrawIsVeneer(&why)) << why;

    EXPECT_EQ(kestrelSetFocus(second), first) << "the patched call answers the window with the focus";
    pumpMessages();
    EXPECT_EQ(GetFocus(), first) << "kestrel moved the focus through the patch";

    ASSERT_TRUE(FreeLibrary(library));
    ASSERT_EQ(GetModuleHandleW(L"ddraw.dll"), nullptr);
    kestrelSetFocus(second);
    pumpMessages();
    EXPECT_EQ(GetFocus(), second) << "after the library was freed kestrel's import is the real SetFocus";

    DestroyWindow(first);
    DestroyWindow(second);
}

using DirectDrawCreateFunction = HRESULT(WINAPI *)(GUID *, IDirectDraw **, IUnknown *);

// This program's own imports of SetWindowLongA and SetCursorPos are patched while the library
// is loaded: the game window's style stays, and cursor positions are taken in its client area.
TEST(ImportPatches, TheGameWindowKeepsItsStyleAndTheCursorFollowsItsClientArea)
{
    HWND game = makeWindow(L"game");
    HWND other = makeWindow(L"other");
    ASSERT_TRUE(game && other);
    SetWindowPos(game, nullptr, 100, 50, 400, 300, SWP_NOZORDER);
    pumpMessages();

    void *const cursorBefore = currentImport(importOfSetCursorPos);
    void *const styleBefore = currentImport(importOfSetWindowLongA);
    HMODULE library = LoadLibraryW(L"ddraw.dll");
    ASSERT_NE(library, nullptr);
    std::string why;
    ASSERT_TRUE(loadedDdrawIsVeneer(&why)) << why;
    EXPECT_NE(currentImport(importOfSetCursorPos), cursorBefore);
    EXPECT_NE(currentImport(importOfSetWindowLongA), styleBefore);
    auto create = reinterpret_cast<DirectDrawCreateFunction>(
        reinterpret_cast<void *>(GetProcAddress(library, "DirectDrawCreate")));
    IDirectDraw *directDraw = nullptr;
    ASSERT_EQ(create(nullptr, &directDraw, nullptr), DD_OK);
    ASSERT_EQ(directDraw->SetCooperativeLevel(game, DDSCL_NORMAL), DD_OK);

    const LONG gameStyle = GetWindowLongA(game, GWL_STYLE);
    EXPECT_EQ(SetWindowLongA(game, GWL_STYLE, WS_POPUP | WS_VISIBLE), gameStyle)
        << "the call answers the current style";
    EXPECT_EQ(GetWindowLongA(game, GWL_STYLE), gameStyle) << "the game window's style changed";
    const LONG otherStyle = GetWindowLongA(other, GWL_STYLE);
    SetWindowLongA(other, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    EXPECT_NE(GetWindowLongA(other, GWL_STYLE), otherStyle) << "another window's style must change";
    // Other indices of the game window go through.
    SetWindowLongA(game, GWL_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongA(game, GWL_USERDATA), 1234);

    POINT origin = {0, 0};
    ClientToScreen(game, &origin);
    ASSERT_TRUE(SetCursorPos(20, 30));
    POINT cursor = {};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, origin.x + 20);
    EXPECT_EQ(cursor.y, origin.y + 30);

    directDraw->Release();
    ASSERT_TRUE(FreeLibrary(library));
    ASSERT_EQ(GetModuleHandleW(L"ddraw.dll"), nullptr);
    EXPECT_EQ(currentImport(importOfSetCursorPos), cursorBefore) << "SetCursorPos was not put back";
    EXPECT_EQ(currentImport(importOfSetWindowLongA), styleBefore) << "SetWindowLongA was not put back";

    DestroyWindow(game);
    DestroyWindow(other);
}

} // namespace
