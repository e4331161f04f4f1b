#pragma once
#include <windows.h>

// The activation hook that IDirectDraw::SetDisplayMode installs on its thread: after a
// window of the thread is activated, every top-level window is redrawn.
LRESULT CALLBACK activateHookProc(int code, WPARAM wParam, LPARAM lParam);

// Import patches of the game's executable (SetWindowLongA, SetCursorPos) and of its support
// library kestrel (SetFocus). Odd operations patch, even ones undo:
//   1/2 SetWindowLongA of the executable, 3/4 SetFocus of kestrel.dll, 5/6 SetCursorPos of the
//   executable.
void patchImports(int operation);

// The replacements the patches put in place.
LONG WINAPI hookSetWindowLongA(HWND window, int index, LONG value);
HWND WINAPI hookSetFocus(HWND window);
BOOL WINAPI hookSetCursorPos(int x, int y);

