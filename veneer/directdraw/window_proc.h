#pragma once
#include <windows.h>

class DirectDrawObject;

// Message with which a display-mode operation called on another thread is handed to the
// game window's thread. wParam: the operation; lParam: the DirectDrawObject.
constexpr UINT handOverMessage = 0x500;
enum HandOverOperation : WPARAM {
    handOverSetDisplayMode = 1,
    handOverRestoreDisplayMode = 2,
    handOverRestoreAllSurfaces = 3,
};

// The procedure installed on the game window: it keeps the cursor in the game's screen while
// the window is in front, and carries out handed-over operations.
LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Installs gameWindowProc on gameWindow unless it is installed already. Under apiLock.
void installGameWindowProc();

// Hands operation to the game window's thread and waits for it (at most timeoutMs). The
// caller holds no lock. Returns the operation's own result, or DD_OK when the window thread
// did not answer in time.
HRESULT handOverToWindowThread(DirectDrawObject *object, HandOverOperation operation, DWORD timeoutMs);

// Puts the window's own procedure back, unless another one was installed over ours since.
void removeGameWindowProc();

// The serialiser of hand-overs lives from load to unload.
void initialiseHandOver();
void deleteHandOver();

// True when gameWindow is a window owned by another thread than the caller's.
bool offGameWindowThread();
