#include "directdraw/process_state.h"

HINSTANCE dllInstance;
HANDLE modeChangeEvent;
GetWriteWatchFunction getWriteWatchProc;
ResetWriteWatchFunction resetWriteWatchProc;
LONG freeVideoMemory = videoMemoryTotal;
volatile LONG presentPending;
volatile LONG deviceLost;
HWND gameWindow;
LONG cooperativeWindowed;
LONG windowSubclassed;
WNDPROC originalWindowProc;
d9::IDirect3D9 *direct3D9;
d9::IDirect3DDevice9 *direct3DDevice9;
d9::D3DPRESENT_PARAMETERS presentParameters;
DirectDrawObject *deviceOwner;
LONG useReferenceDevice;
LONG pixelShader20Available;
LONG clipTransformedVertices;
LONG depthTextureFormat;
d9::IDirect3DSurface9 *depthReadbackTarget;
d9::IDirect3DSurface9 *depthReadbackCopy;
d9::IDirect3DTexture9 *whiteTexture;
d9::ID3DXEffect *presentEffect;
UINT presentTimerId;
HHOOK activateHook;
GammaRamp desktopGammaRamp;

bool lookUpWriteWatch()
{
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    if (!kernel)
        return false;
    getWriteWatchProc = reinterpret_cast<GetWriteWatchFunction>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "GetWriteWatch")));
    resetWriteWatchProc = reinterpret_cast<ResetWriteWatchFunction>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "ResetWriteWatch")));
    bool found = getWriteWatchProc && resetWriteWatchProc;
    // kernel32 stays mapped for the life of the process; the pointers stay valid after the
    // library count drops back.
    FreeLibrary(kernel);
    return found;
}

bool lookUpWriteWatchOnce()
{
    if (getWriteWatchProc && resetWriteWatchProc)
        return true;
    return lookUpWriteWatch();
}
