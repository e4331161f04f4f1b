#pragma once
#include "common/platform.h"
#include "core/gamma_ramp.h"

class DirectDrawObject;
class SurfaceObject;

using GetWriteWatchFunction = UINT(WINAPI *)(DWORD, PVOID, SIZE_T, PVOID *, ULONG_PTR *, ULONG *);
using ResetWriteWatchFunction = UINT(WINAPI *)(LPVOID, SIZE_T);

constexpr DWORD videoMemoryTotal = 0x10000000;

// Which depth format the device can read back as a texture.
enum class DepthTextureFormat : LONG { none = 0, df16 = 1, df24 = 2, intz = 3 };

// The process-wide state of the DirectDraw side, in three records, each read and written
// through its name (deviceRecord.direct3DDevice9) so that a reader sees whose state it is.
// Each starts as its reset() leaves it, and the tests that build the state by hand start
// from that reset.

// What the library's entry points record: the module, the mode-change signal of the game
// window's thread, and the write-watch functions.
struct LibraryRecord {
    HINSTANCE dllInstance;
    HANDLE modeChangeEvent;
    GetWriteWatchFunction getWriteWatchProc;
    ResetWriteWatchFunction resetWriteWatchProc;
};

// The game window and how the library holds on to it.
struct GameWindowRecord {
    HWND gameWindow;
    bool cooperativeWindowed;
    bool windowSubclassed;
    // The window that carries the library's procedure: a DirectDraw object made later forgets
    // gameWindow, but the procedure must still come off the window it was put on.
    HWND subclassedWindow;
    WNDPROC originalWindowProc;
    HHOOK activateHook;
};

// The one Direct3D 9 device of the process and what hangs on it. SetDisplayMode creates
// them and RestoreDisplayMode releases them; reset() forgets them without releasing.
struct DeviceRecord {
    d9::IDirect3D9 *direct3D9;
    d9::IDirect3DDevice9 *direct3DDevice9;
    d9::D3DPRESENT_PARAMETERS presentParameters;
    DirectDrawObject *deviceOwner;
    bool useReferenceDevice;
    bool pixelShader20Available;
    bool clipTransformedVertices;
    DepthTextureFormat depthTextureFormat;
    d9::IDirect3DSurface9 *depthReadbackTarget;
    d9::IDirect3DSurface9 *depthReadbackCopy;
    d9::IDirect3DTexture9 *whiteTexture;
    d9::ID3DXEffect *presentEffect;
    UINT presentTimerId;
    GammaRamp desktopGammaRamp;
    // Changed only by interlocked exchange: the presentation timer reads them without the lock.
    volatile LONG presentPending;
    volatile LONG deviceLost;
    // What the video-memory surfaces have left of videoMemoryTotal.
    LONG freeVideoMemory;
};

extern LibraryRecord libraryRecord;
extern GameWindowRecord gameWindowRecord;
extern DeviceRecord deviceRecord;
void resetLibraryRecord();
void resetGameWindowRecord();
void resetDeviceRecord();

// Loads the write-watch functions once; false when the system lacks them.
bool lookUpWriteWatchOnce();
// Looks them up again (the class factory's entry does so on every call).
bool lookUpWriteWatch();
