// The other surface methods: loss and restoration, the DirectDraw interface, uniqueness,
// priority, the status and overlay methods that do no work, and the texture interfaces.
#include <algorithm>

#include "common/api_lock.h"
#include "core/surface_layout.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

namespace {

// The bytes the surface's descriptor says its pixels take, never more than its memory holds.
DWORD describedPixelBytes(const SurfaceObject &surface)
{
    const DDSURFACEDESC2 &desc = surface.surfaceDesc;
    auto layout = surfaceLayout(desc.dwWidth, desc.dwHeight, desc.ddpfPixelFormat.dwRGBBitCount,
                                desc.ddpfPixelFormat.dwFourCC);
    return layout ? std::min<DWORD>(layout->pixelBytes, surface.pixelBytes) : 0;
}

// Load of IDirect3DTexture and IDirect3DTexture2: the source's pixels into this surface,
// converted and uploaded in the same hold of apiLock.
HRESULT loadFrom(SurfaceObject &target, const void *sourceInterface)
{
    ApiLockGuard lock;
    if (!sourceInterface)
        return E_INVALIDARG;
    SurfaceObject *source = surfaceFromInterface(sourceInterface);
    if (!source)
        return E_INVALIDARG;
    target.isLocked = 1;
    // A smaller source fills only what it has; the rest of this surface keeps its pixels.
    const DWORD bytes = std::min(describedPixelBytes(target), describedPixelBytes(*source));
    if (source != &target && bytes && source->callerPitch) {
        // The rows of a game's padded buffer go one by one into the packed rows.
        const DDSURFACEDESC2 &from = source->surfaceDesc;
        const std::size_t sourceRow = std::size_t(from.dwWidth) * (from.ddpfPixelFormat.dwRGBBitCount / 8);
        const std::size_t targetPitch = target.rowPitch();
        const std::size_t rowBytes = std::min(sourceRow, targetPitch);
        std::size_t at = 0;
        for (DWORD row = 0; rowBytes && row < from.dwHeight && at < bytes; ++row, at += targetPitch)
            memcpy(target.pixelMemory + at, source->pixelMemory + std::size_t(row) * source->callerPitch,
                   std::min<std::size_t>(rowBytes, bytes - at));
    } else if (source != &target && bytes) {
        memcpy(target.pixelMemory, source->pixelMemory, bytes);
    }
    target.unlockUnderApiLock(SurfaceForm::surface4);
    DWORD &caps = target.surfaceDesc.ddsCaps.dwCaps;
    caps = (caps & ~DWORD(DDSCAPS_SYSTEMMEMORY)) | DDSCAPS_VIDEOMEMORY;
    return DD_OK;
}

} // namespace

HRESULT SurfaceObject::isLost()
{
    ApiLockGuard lock;
    if (deviceRecord.direct3DDevice9 && FAILED(deviceRecord.direct3DDevice9->TestCooperativeLevel())) {
        InterlockedExchange(&deviceRecord.deviceLost, 1);
        return DDERR_SURFACELOST;
    }
    return DD_OK;
}

HRESULT SurfaceObject::restore()
{
    ApiLockGuard lock;
    DirectDrawObject *restorer = owner;
    lock.unlock();
    // Restoring one surface restores them all; what the restore reports is not this
    // surface's to pass on.
    if (restorer)
        static_cast<IDirectDraw4 *>(restorer)->RestoreAllSurfaces();
    return DD_OK;
}

HRESULT SurfaceObject::getDDInterface(LPVOID *lplpDD)
{
    ApiLockGuard lock;
    if (!lplpDD)
        return E_INVALIDARG;
    if (!owner) {
        *lplpDD = nullptr;
        return DDERR_INVALIDOBJECT;
    }
    IDirectDraw *directDraw = static_cast<IDirectDraw *>(owner);
    *lplpDD = directDraw;
    lock.unlock();
    directDraw->AddRef();
    return DD_OK;
}

HRESULT SurfaceObject::getUniquenessValue(LPDWORD pValue)
{
    ApiLockGuard lock;
    if (!pValue)
        return E_INVALIDARG;
    *pValue = uniquenessValue;
    return DD_OK;
}

HRESULT SurfaceObject::changeUniquenessValue()
{
    ApiLockGuard lock;
    uniquenessValue = DWORD(rand());
    return DD_OK;
}

HRESULT SurfaceObject::setPriority(DWORD prio)
{
    ApiLockGuard lock;
    priority = prio;
    return DD_OK;
}

HRESULT SurfaceObject::getPriority(LPDWORD prio)
{
    ApiLockGuard lock;
    if (!prio)
        return E_INVALIDARG;
    *prio = priority;
    return DD_OK;
}

HRESULT SurfaceObject::getBltStatus(DWORD dwFlags)
{
    ApiLockGuard lock;
    return DD_OK;
}

HRESULT SurfaceObject::getFlipStatus(DWORD dwFlags)
{
    ApiLockGuard lock;
    return DD_OK;
}

HRESULT SurfaceObject::pageLock(DWORD dwFlags)
{
    ApiLockGuard lock;
    return DD_OK;
}

HRESULT SurfaceObject::pageUnlock(DWORD dwFlags)
{
    ApiLockGuard lock;
    return DD_OK;
}

// IDirect3DTexture and IDirect3DTexture2. A texture handle is the address of the surface
// object; the device code takes it back through surfaceFromInterface.

HRESULT STDMETHODCALLTYPE SurfaceObject::GetHandle(struct IDirect3DDevice *device, D3DTEXTUREHANDLE *handle)
{
    ApiLockGuard lock;
    if (!handle)
        return E_INVALIDARG;
    *handle = D3DTEXTUREHANDLE(reinterpret_cast<ULONG_PTR>(static_cast<IDirectDrawSurface *>(this)));
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetHandle(struct IDirect3DDevice2 *device, D3DTEXTUREHANDLE *handle)
{
    ApiLockGuard lock;
    if (!handle)
        return E_INVALIDARG;
    *handle = D3DTEXTUREHANDLE(reinterpret_cast<ULONG_PTR>(static_cast<IDirectDrawSurface *>(this)));
    lock.unlock();
    // A version-2 handle keeps the surface alive until the game releases it.
    AddRef();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Load(IDirect3DTexture *texture)
{
    return loadFrom(*this, texture);
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Load(IDirect3DTexture2 *texture)
{
    return loadFrom(*this, texture);
}

HRESULT STDMETHODCALLTYPE SurfaceObject::PaletteChanged(DWORD dwStart, DWORD dwCount)
{
    ApiLockGuard lock;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Initialize(struct IDirect3DDevice *device, IDirectDrawSurface *surface)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::Unload()
{
    return E_NOTIMPL;
}

// Overlays, LOD and re-initialisation are not served.

HRESULT SurfaceObject::initialize(LPDIRECTDRAW lpDD, void *lpDDSurfaceDesc)
{
    return E_NOTIMPL;
}

HRESULT SurfaceObject::setLOD(DWORD lod)
{
    return E_NOTIMPL;
}

HRESULT SurfaceObject::getLOD(LPDWORD lod)
{
    return E_NOTIMPL;
}

HRESULT SurfaceObject::addOverlayDirtyRect(LPRECT lpRect)
{
    return E_NOTIMPL;
}

HRESULT SurfaceObject::getOverlayPosition(LPLONG lplX, LPLONG lplY)
{
    return E_NOTIMPL;
}

HRESULT SurfaceObject::setOverlayPosition(LONG lX, LONG lY)
{
    return E_NOTIMPL;
}

HRESULT SurfaceObject::updateOverlayDisplay(DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT SurfaceObject::enumOverlayZOrders(DWORD dwFlags, LPVOID lpContext, AnySurfaceCallback lpfnCallback)
{
    return E_NOTIMPL;
}

HRESULT SurfaceObject::updateOverlay(LPRECT lpSrcRect, const void *lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx)
{
    return E_NOTIMPL;
}

HRESULT SurfaceObject::updateOverlayZOrder(DWORD dwFlags, const void *lpDDSReference)
{
    return E_NOTIMPL;
}

