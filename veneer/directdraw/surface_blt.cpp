// Blt, BltFast and BltBatch of surfaces.
#include "directdraw/surface.h"

HRESULT STDMETHODCALLTYPE SurfaceObject::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::BltBatch(LPDDBLTBATCH lpDDBltBatch, DWORD dwCount, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE2 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE2 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE3 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE3 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE4 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE4 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans)
{
    return E_NOTIMPL;
}
