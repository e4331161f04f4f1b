// The other DirectDraw methods of the object.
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

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC lpDDSurfaceDesc, LPVOID lpContext, LPDDENUMMODESCALLBACK lpEnumModesCallback)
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

HRESULT STDMETHODCALLTYPE DirectDrawObject::WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetAvailableVidMem(LPDDSCAPS lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSurfaceDesc, LPVOID lpContext, LPDDENUMMODESCALLBACK2 lpEnumModesCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetDisplayMode(LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetAvailableVidMem(LPDDSCAPS2 lpDDCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetDeviceIdentifier(LPDDDEVICEIDENTIFIER pDDDI, DWORD dwFlags)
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
