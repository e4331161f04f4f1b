// Surface creation and lookup methods of the DirectDraw object.
#include "common/api_lock.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

namespace {

// The three forms of CreateSurface, after their own checks. The surface goes out through the
// proxy of the form's version, which owns the creation reference and one reference on the
// DirectDraw proxy of its generation, so that live surfaces keep the object alive.
HRESULT createSurfaceThrough(DirectDrawObject *object, const DDSURFACEDESC2 &descriptor,
                             REFIID surfaceInterface, IUnknown *directDrawProxy, void **out)
{
    ApiLockGuard lock;
    DWORD width = settings.appWidth, height = settings.appHeight;
    if (!direct3DDevice9 && object->cooperativeLevelFlags != 0) {
        // The device is gone (or never came) although a level was set: set the mode up again.
        HWND window = gameWindow;
        DWORD level = object->cooperativeLevelFlags;
        lock.unlock();
        static_cast<IDirectDraw *>(object)->SetCooperativeLevel(window, level);
        lock.lock();
        if (IsWindow(gameWindow) == 1) {
            if ((object->cooperativeLevelFlags & (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE)) == 0) {
                RECT client = {};
                GetClientRect(gameWindow, &client);
                width = DWORD(client.right - client.left);
                height = DWORD(client.bottom - client.top);
            }
            DWORD bitsPerPixel = settings.appBitsPerPixel, refreshRate = settings.appRefreshRate;
            lock.unlock();
            static_cast<IDirectDraw2 *>(object)->SetDisplayMode(width, height, bitsPerPixel,
                                                                refreshRate, 0);
            lock.lock();
        }
    }
    SurfaceObject *surface = nullptr;
    HRESULT result = SurfaceObject::create(object, nullptr, descriptor, width, height,
                                           settings.appBitsPerPixel, &surface);
    if (FAILED(result)) {
        *out = nullptr;
        return result;
    }
    lock.unlock();
    void *proxy = nullptr;
    surface->QueryInterface(surfaceInterface, &proxy);
    lock.lock();
    if (surfaceInterface == IID_IDirectDrawSurface3)
        surface->surface3Proxy->count.holdsOwnerRef = 1;
    else if (surfaceInterface == IID_IDirectDrawSurface4)
        surface->surface4Proxy->count.holdsOwnerRef = 1;
    else
        surface->surface7Proxy->count.holdsOwnerRef = 1;
    *out = proxy;
    lock.unlock();
    directDrawProxy->AddRef();
    return DD_OK;
}

// GetGDISurface: the first primary surface in the table, which is the newest one.
HRESULT handOutPrimarySurface(SurfaceForm form, void **out)
{
    ApiLockGuard lock;
    if (!out)
        return E_INVALIDARG;
    for (LONG i = 0; i < surfaceCount; i++) {
        SurfaceObject *surface = SurfaceTable[i];
        if (surface && (surface->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)) {
            IUnknown *handedOut = surface->interfaceFor(form);
            *out = handedOut;
            lock.unlock();
            handedOut->AddRef();
            return DD_OK;
        }
    }
    return DDERR_NOTFOUND;
}

} // namespace

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateSurface(LPDDSURFACEDESC lpDDSurfaceDesc, LPDIRECTDRAWSURFACE *lplpDDSurface, IUnknown *pUnkOuter)
{
    if (!lpDDSurfaceDesc || !lplpDDSurface)
        return E_INVALIDARG;
    if (lpDDSurfaceDesc->dwSize != sizeof(DDSURFACEDESC))
        return DDERR_INVALIDPARAMS;
    if (!direct3D9 && cooperativeLevelFlags == DDSCL_NORMAL &&
        (lpDDSurfaceDesc->ddsCaps.dwCaps & DDSCAPS_TEXTURE))
        return DDERR_NOCOOPERATIVELEVELSET;
    // The surface's IDirectDrawSurface3 stands in for IDirectDrawSurface: its method table
    // begins with the same methods in the same order.
    return createSurfaceThrough(this, longSurfaceDescriptor(*lpDDSurfaceDesc),
                                IID_IDirectDrawSurface3, directDraw2Proxy,
                                reinterpret_cast<void **>(lplpDDSurface));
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
    return handOutPrimarySurface(SurfaceForm::surface1, reinterpret_cast<void **>(lplpGDIDDSurface));
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc, LPDIRECTDRAWSURFACE4 *lplpDDSurface, IUnknown *pUnkOuter)
{
    if (!lpDDSurfaceDesc || !lplpDDSurface)
        return E_INVALIDARG;
    if (lpDDSurfaceDesc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    return createSurfaceThrough(this, *lpDDSurfaceDesc, IID_IDirectDrawSurface4, directDraw4Proxy,
                                reinterpret_cast<void **>(lplpDDSurface));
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
    return handOutPrimarySurface(SurfaceForm::surface4, reinterpret_cast<void **>(lplpGDIDDSurface));
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetSurfaceFromDC(HDC hdc, LPDIRECTDRAWSURFACE4 *pSurf)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc, LPDIRECTDRAWSURFACE7 *lplpDDSurface, IUnknown *pUnkOuter)
{
    if (!lpDDSurfaceDesc || !lplpDDSurface)
        return E_INVALIDARG;
    if (lpDDSurfaceDesc->dwSize != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    return createSurfaceThrough(this, *lpDDSurfaceDesc, IID_IDirectDrawSurface7,
                                static_cast<IDirectDraw7 *>(directDraw7Proxy),
                                reinterpret_cast<void **>(lplpDDSurface));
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
    return handOutPrimarySurface(SurfaceForm::surface7, reinterpret_cast<void **>(lplpGDIDDSurface));
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::GetSurfaceFromDC(HDC hdc, LPDIRECTDRAWSURFACE7 *pSurf)
{
    return E_NOTIMPL;
}
