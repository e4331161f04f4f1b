// DirectDraw and Direct3D methods of the object that are not served yet.
#include "directdraw/directdraw.h"

HRESULT STDMETHODCALLTYPE DirectDrawObject::Compact()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateClipper(DWORD dwFlags, LPDIRECTDRAWCLIPPER *lplpDDClipper, IUnknown *pUnkOuter)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreatePalette(DWORD dwFlags, LPPALETTEENTRY lpColorTable, LPDIRECTDRAWPALETTE *lplpDDPalette, IUnknown *pUnkOuter)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateSurface(LPDDSURFACEDESC lpDDSurfaceDesc, LPDIRECTDRAWSURFACE *lplpDDSurface, IUnknown *pUnkOuter)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::DuplicateSurface(LPDIRECTDRAWSURFACE lpDDSurface, LPDIRECTDRAWSURFACE *lplpDupDDSurface)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC lpDDSurfaceDesc, LPVOID lpContext, LPDDENUMMODESCALLBACK lpEnumModesCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumSurfaces(DWORD dwFlags, LPDDSURFACEDESC lpDDSD, LPVOID lpContext, LPDDENUMSURFACESCALLBACK lpEnumSurfacesCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::FlipToGDISurface()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetCaps(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetDisplayMode(LPDDSURFACEDESC lpDDSurfaceDesc)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetFourCCCodes(LPDWORD lpNumCodes, LPDWORD lpCodes)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetGDISurface(LPDIRECTDRAWSURFACE *lplpGDIDDSurface)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetMonitorFrequency(LPDWORD lpdwFrequency)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetScanLine(LPDWORD lpdwScanLine)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetVerticalBlankStatus(WINBOOL *lpbIsInVB)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::Initialize(GUID *lpGUID)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::RestoreDisplayMode()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::SetCooperativeLevel(HWND hWnd, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP, DWORD dwRefreshRate, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetAvailableVidMem(LPDDSCAPS lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc, LPDIRECTDRAWSURFACE4 *lplpDDSurface, IUnknown *pUnkOuter)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::DuplicateSurface(LPDIRECTDRAWSURFACE4 lpDDSurface, LPDIRECTDRAWSURFACE4 *lplpDupDDSurface)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSurfaceDesc, LPVOID lpContext, LPDDENUMMODESCALLBACK2 lpEnumModesCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumSurfaces(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSD, LPVOID lpContext, LPDDENUMSURFACESCALLBACK2 lpEnumSurfacesCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetDisplayMode(LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetGDISurface(LPDIRECTDRAWSURFACE4 *lplpGDIDDSurface)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetAvailableVidMem(LPDDSCAPS2 lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetSurfaceFromDC(HDC hdc, LPDIRECTDRAWSURFACE4 *pSurf)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::RestoreAllSurfaces()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::TestCooperativeLevel()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetDeviceIdentifier(LPDDDEVICEIDENTIFIER pDDDI, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc, LPDIRECTDRAWSURFACE7 *lplpDDSurface, IUnknown *pUnkOuter)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::DuplicateSurface(LPDIRECTDRAWSURFACE7 lpDDSurface, LPDIRECTDRAWSURFACE7 *lplpDupDDSurface)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumSurfaces(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSD, LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpEnumSurfacesCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetGDISurface(LPDIRECTDRAWSURFACE7 *lplpGDIDDSurface)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetSurfaceFromDC(HDC hdc, LPDIRECTDRAWSURFACE7 *pSurf)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2 pDDDI, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::StartModeTest(LPSIZE pModes, DWORD dwNumModes, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EvaluateMode(DWORD dwFlags, DWORD *pTimeout)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::Initialize(REFIID riid)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDevices(LPD3DENUMDEVICESCALLBACK cb, void *ctx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateLight(struct IDirect3DLight **light, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateMaterial(struct IDirect3DMaterial **material, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateViewport(struct IDirect3DViewport **viewport, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::FindDevice(D3DFINDDEVICESEARCH *search, D3DFINDDEVICERESULT *result)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateMaterial(struct IDirect3DMaterial2 **material, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateViewport(struct IDirect3DViewport2 **viewport, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateDevice(REFCLSID rclsid, IDirectDrawSurface *surface, struct IDirect3DDevice2 **device)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateMaterial(struct IDirect3DMaterial3 **material, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateViewport(struct IDirect3DViewport3 **viewport, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateDevice(REFCLSID rclsid, IDirectDrawSurface4 *surface, struct IDirect3DDevice3 **device, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer **buffer, DWORD flags, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumZBufferFormats(REFCLSID device_iid, LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EvictManagedTextures()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, void *ctx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateDevice(REFCLSID rclsid, IDirectDrawSurface7 *surface, struct IDirect3DDevice7 **device)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer7 **buffer, DWORD flags)
{
    return E_NOTIMPL;
}
