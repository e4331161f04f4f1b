// The other surface methods: colour keys, palette and clipper, loss and restoration, the
// DirectDraw interface, private data, uniqueness, priority, overlays and the texture interfaces.
#include "directdraw/surface.h"

HRESULT STDMETHODCALLTYPE SurfaceObject::AddOverlayDirtyRect(LPRECT lpRect)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::EnumOverlayZOrders(DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK lpfnCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetBltStatus(DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetClipper(LPDIRECTDRAWCLIPPER *lplpDDClipper)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetFlipStatus(DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetOverlayPosition(LPLONG lplX, LPLONG lplY)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetPalette(LPDIRECTDRAWPALETTE *lplpDDPalette)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Initialize(LPDIRECTDRAW lpDD, LPDDSURFACEDESC lpDDSurfaceDesc)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::IsLost()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Restore()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::SetOverlayPosition(LONG lX, LONG lY)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::SetPalette(LPDIRECTDRAWPALETTE lpDDPalette)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlayDisplay(DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE lpDDSReference)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE2 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE2 lpDDSReference)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetDDInterface(LPVOID *lplpDD)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::PageLock(DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::PageUnlock(DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE3 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE3 lpDDSReference)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::SetSurfaceDesc(LPDDSURFACEDESC lpDDSD, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::EnumOverlayZOrders(DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK2 lpfnCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Initialize(LPDIRECTDRAW lpDD, LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE4 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE4 lpDDSReference)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::SetSurfaceDesc(LPDDSURFACEDESC2 lpDDSD, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::SetPrivateData(REFGUID tag, LPVOID pData, DWORD cbSize, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetPrivateData(REFGUID tag, LPVOID pBuffer, LPDWORD pcbBufferSize)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::FreePrivateData(REFGUID tag)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetUniquenessValue(LPDWORD pValue)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::ChangeUniquenessValue()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::EnumOverlayZOrders(DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpfnCallback)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE7 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSReference)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::SetPriority(DWORD prio)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetPriority(LPDWORD prio)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::SetLOD(DWORD lod)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetLOD(LPDWORD lod)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Initialize(struct IDirect3DDevice *device, IDirectDrawSurface *surface)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetHandle(struct IDirect3DDevice *device, D3DTEXTUREHANDLE *handle)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::PaletteChanged(DWORD dwStart, DWORD dwCount)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Load(IDirect3DTexture *texture)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Unload()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetHandle(struct IDirect3DDevice2 *device, D3DTEXTUREHANDLE *handle)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Load(IDirect3DTexture2 *texture)
{
    return E_NOTIMPL;
}
