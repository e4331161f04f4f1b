#pragma once
#include "directdraw/directdraw.h"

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

// The mode a handed-over SetDisplayMode asks for, in the form the game called: the window
// thread makes exactly this mode, not the one recorded by an earlier call.
struct DisplayModeRequest {
    DirectDrawForm form;
    DWORD width, height, bitsPerPixel, refreshRate;
};

// Hands operation to the game window's thread and waits for it. The caller may hold apiLock
// at any depth (a game's enumeration callback runs inside it): the lock is left fully for
// the hand-over, so that the window thread can take it, and taken back to the same depth.
// Returns the operation's own result. A window thread that has not taken the operation up
// within timeoutMs never will (the operation is withdrawn) and the answer is notCarriedOut;
// one that has begun it is waited for, so that the answer is what it did.
HRESULT handOverToWindowThread(DirectDrawObject *object, HandOverOperation operation, DWORD timeoutMs,
                               HRESULT notCarriedOut, const DisplayModeRequest *request = nullptr);

// Puts the window's own procedure back, unless another one was installed over ours since.
void removeGameWindowProc();

// The serialiser of hand-overs lives from load to unload.
void initialiseHandOver();
void deleteHandOver();

// True when gameWindow is a window owned by another thread than the caller's.
bool offGameWindowThread();
