// Surface creation and lookup methods of the DirectDraw object.
#include "directdraw/directdraw.h"

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateSurface(LPDDSURFACEDESC lpDDSurfaceDesc, LPDIRECTDRAWSURFACE *lplpDDSurface, IUnknown *pUnkOuter)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::DuplicateSurface(LPDIRECTDRAWSURFACE lpDDSurface, LPDIRECTDRAWSURFACE *lplpDupDDSurface)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumSurfaces(DWORD dwFlags, LPDDSURFACEDESC lpDDSD, LPVOID lpContext, LPDDENUMSURFACESCALLBACK lpEnumSurfacesCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetGDISurface(LPDIRECTDRAWSURFACE *lplpGDIDDSurface)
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

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumSurfaces(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSD, LPVOID lpContext, LPDDENUMSURFACESCALLBACK2 lpEnumSurfacesCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetGDISurface(LPDIRECTDRAWSURFACE4 *lplpGDIDDSurface)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetSurfaceFromDC(HDC hdc, LPDIRECTDRAWSURFACE4 *pSurf)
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
