// The library patches kestrel's SetFocus import while it is loaded and puts it back when it
// is freed. The program loads ddraw.dll itself, after kestrel.dll (an import of this program).
#include <gtest/gtest.h>
#include <windows.h>

#include "loaded_module.h"

extern "C" HWND kestrelSetFocus(HWND window);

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

} // namespace
