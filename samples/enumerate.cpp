// Asks DirectDraw what it offers, as a game does at start-up, and prints it.
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>
#include <cstdio>

namespace {

// DirectDraw passes a null GUID for the primary display driver, which is what the adapter text is
// chosen by. Returning TRUE asks for the next driver.
BOOL WINAPI printDriver(GUID *guid, LPSTR description, LPSTR name, LPVOID, HMONITOR monitor)
{
    printf("driver: \"%s\" (%s), %s adapter, monitor %p\n", description, name,
           guid ? "secondary" : "primary", static_cast<void *>(monitor));
    return TRUE;
}

HRESULT WINAPI printMode(LPDDSURFACEDESC2 desc, LPVOID count)
{
    printf("  mode %lux%lu, %lu bits, %lu Hz\n", desc->dwWidth, desc->dwHeight,
           desc->ddpfPixelFormat.dwRGBBitCount, desc->dwRefreshRate);
    // The context pointer is the modes counter in main, handed through EnumDisplayModes, so the
    // type cast to here must match that variable.
    ++*static_cast<int *>(count);
    return DDENUMRET_OK;
}

// E_NOTIMPL gets its own text so that a call the library does not provide can be told apart in the
// output from one that went wrong.
const char *describe(HRESULT result)
{
    switch (result) {
    case DD_OK: return "DD_OK";
    case E_NOTIMPL: return "not provided yet";
    default: return "failed";
    }
}

} // namespace

int main()
{
    char library[MAX_PATH] = "";
    GetModuleFileNameA(GetModuleHandleA("ddraw.dll"), library, MAX_PATH);
    printf("ddraw.dll: %s\n", library);

    HRESULT result = DirectDrawEnumerateExA(printDriver, nullptr, 0);
    printf("DirectDrawEnumerateExA: 0x%08lx\n", static_cast<unsigned long>(result));

    IDirectDraw7 *directDraw = nullptr;
    result = DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&directDraw), IID_IDirectDraw7, nullptr);
    printf("DirectDrawCreateEx(IID_IDirectDraw7): 0x%08lx\n", static_cast<unsigned long>(result));
    if (FAILED(result))
        return 1;

    int modes = 0;
    result = directDraw->EnumDisplayModes(0, nullptr, &modes, printMode);
    printf("EnumDisplayModes: %s, %d modes\n", describe(result), modes);

    DDCAPS caps = {};
    // DirectDraw tells from dwSize which layout of the structure the caller has, so it must be set
    // before GetCaps.
    caps.dwSize = sizeof(caps);
    result = directDraw->GetCaps(&caps, nullptr);
    if (result == DD_OK)
        printf("video memory: %lu bytes, %lu free\n", caps.dwVidMemTotal, caps.dwVidMemFree);
    else
        printf("GetCaps: %s\n", describe(result));

    IDirect3D7 *direct3D = nullptr;
    result = directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3D));
    printf("QueryInterface(IID_IDirect3D7): %s\n", describe(result));
    // The pointer stays null when the interface was not given. Releasing it first keeps its
    // reference out of the count printed below.
    if (direct3D)
        direct3D->Release();

    printf("Release: %lu references left\n", directDraw->Release());
    return 0;
}
