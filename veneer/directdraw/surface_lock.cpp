// Lock and Unlock of surfaces and the write-watch upload.
#include "directdraw/surface.h"

HRESULT STDMETHODCALLTYPE SurfaceObject::Lock(LPRECT lpDestRect, LPDDSURFACEDESC lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Unlock(LPVOID lpSurfaceData)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Lock(LPRECT lpDestRect, LPDDSURFACEDESC2 lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Unlock(LPRECT lpSurfaceData)
{
    return E_NOTIMPL;
}
