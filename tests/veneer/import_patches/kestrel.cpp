// Stands in for the game's support library: it moves the keyboard focus through its own
// import of user32's SetFocus.
#include <windows.h>

extern "C" __declspec(dllexport) HWND kestrelSetFocus(HWND window)
{
    return SetFocus(window);
}
