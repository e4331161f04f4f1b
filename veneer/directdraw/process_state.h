#pragma once
#include "common/platform.h"
#include "core/gamma_ramp.h"

class DirectDrawObject;
class SurfaceObject;

// Process-wide records of the library's entry points.
extern HINSTANCE dllInstance;
extern HANDLE modeChangeEvent;

using GetWriteWatchFunction = UINT(WINAPI *)(DWORD, PVOID, SIZE_T, PVOID *, ULONG_PTR *, ULONG *);
using ResetWriteWatchFunction = UINT(WINAPI *)(LPVOID, SIZE_T);
extern GetWriteWatchFunction getWriteWatchProc;
extern ResetWriteWatchFunction resetWriteWatchProc;

constexpr DWORD videoMemoryTotal = 0x10000000;
extern LONG freeVideoMemory;

// Changed only by interlocked exchange: the presentation timer reads them without the lock.
extern volatile LONG presentPending;
extern volatile LONG deviceLost;

// The device side: the one Direct3D 9 device of the process and what hangs on it. All start
// at 0 / NULL; SetDisplayMode creates them and RestoreDisplayMode releases them.
extern HWND gameWindow;
extern LONG cooperativeWindowed;
extern LONG windowSubclassed;
extern WNDPROC originalWindowProc;
extern d9::IDirect3D9 *direct3D9;
extern d9::IDirect3DDevice9 *direct3DDevice9;
extern d9::D3DPRESENT_PARAMETERS presentParameters;
extern DirectDrawObject *deviceOwner;
extern LONG useReferenceDevice;
extern LONG pixelShader20Available;
extern LONG clipTransformedVertices;
// Depth format readable as a texture: 0 none, 1 DF16, 2 DF24, 3 INTZ.
extern LONG depthTextureFormat;
extern d9::IDirect3DSurface9 *depthReadbackTarget;
extern d9::IDirect3DSurface9 *depthReadbackCopy;
extern d9::IDirect3DTexture9 *whiteTexture;
extern d9::ID3DXEffect *presentEffect;
extern UINT presentTimerId;
extern HHOOK activateHook;
extern GammaRamp desktopGammaRamp;

// Loads the write-watch functions once; false when the system lacks them.
bool lookUpWriteWatchOnce();
// Looks them up again (the class factory's entry does so on every call).
bool lookUpWriteWatch();
