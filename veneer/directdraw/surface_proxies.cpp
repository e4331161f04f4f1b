// The surface proxies: their counts, and the forwarding of every other method to the
// surface's base of their version, with the arguments and the result unchanged.
#include "common/api_lock.h"
#include "directdraw/surface.h"

namespace {

// The proxies' QueryInterface is the surface's; the lock is only passed through, as every
// method of the library takes it first.
HRESULT queryThroughSurface(SurfaceObject *surface, REFIID riid, void **ppv)
{
    // Passing through makes the caller wait until a thread that is inside the library has left it.
    // The lock is given back before QueryInterface runs, so this pair protects nothing that
    // happens afterwards.
    enterApiLock("");
    leaveApiLock();
    // The surface has several interface bases, so the cast names one of them to make the call
    // unambiguous. The surface fills ppv and supplies the result, so a given riid gets the same
    // treatment whichever proxy was asked, as COM expects of the interfaces of one object.
    return static_cast<IDirectDrawSurface *>(surface)->QueryInterface(riid, ppv);
}

} // namespace

// A proxy holds no list of interfaces. Support for a further riid belongs in the surface's
// QueryInterface, and the five proxies here then answer it without a change.
HRESULT STDMETHODCALLTYPE Surface2Proxy::QueryInterface(REFIID riid, void **ppv)
{
    return queryThroughSurface(count.surface, riid, ppv);
}

// count is this proxy's own record and also leads back to the surface, so the one argument tells
// proxyAddRef which of the surface's counts to raise.
ULONG STDMETHODCALLTYPE Surface2Proxy::AddRef()
{
    return count.surface->proxyAddRef(count);
}

// Release names its version as well as its count, so the form has to agree with the class; a
// copied method left with another form would release under the wrong version. No member is read
// after the call, because the reference dropped may be the one that kept the proxy and its surface
// alive.
ULONG STDMETHODCALLTYPE Surface2Proxy::Release()
{
    return count.surface->proxyRelease(count, SurfaceForm::surface2);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::QueryInterface(REFIID riid, void **ppv)
{
    return queryThroughSurface(count.surface, riid, ppv);
}

// A reference taken here goes to the version 3 record, not to the one Surface2Proxy passes, even
// when both proxies stand for the same surface.
ULONG STDMETHODCALLTYPE Surface3Proxy::AddRef()
{
    return count.surface->proxyAddRef(count);
}

ULONG STDMETHODCALLTYPE Surface3Proxy::Release()
{
    return count.surface->proxyRelease(count, SurfaceForm::surface3);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::QueryInterface(REFIID riid, void **ppv)
{
    return queryThroughSurface(count.surface, riid, ppv);
}

// References follow the pointer they were taken through: one added on the version 4 interface has
// to be released on the version 4 interface, or two proxies' counts go wrong at once.
ULONG STDMETHODCALLTYPE Surface4Proxy::AddRef()
{
    return count.surface->proxyAddRef(count);
}

ULONG STDMETHODCALLTYPE Surface4Proxy::Release()
{
    return count.surface->proxyRelease(count, SurfaceForm::surface4);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::QueryInterface(REFIID riid, void **ppv)
{
    return queryThroughSurface(count.surface, riid, ppv);
}

ULONG STDMETHODCALLTYPE Surface7Proxy::AddRef()
{
    return count.surface->proxyAddRef(count);
}

ULONG STDMETHODCALLTYPE Surface7Proxy::Release()
{
    return count.surface->proxyRelease(count, SurfaceForm::surface7);
}

// The gamma control is not a version of the surface interface, yet it belongs to the same object.
// A game holding just this pointer can therefore ask it for a drawing interface, and the surface
// answers.
HRESULT STDMETHODCALLTYPE GammaControlProxy::QueryInterface(REFIID riid, void **ppv)
{
    return queryThroughSurface(count.surface, riid, ppv);
}

ULONG STDMETHODCALLTYPE GammaControlProxy::AddRef()
{
    return count.surface->proxyAddRef(count);
}

// The form passed is surface1, although this is not a version 1 surface interface. The count
// argument is what tells the gamma control's references apart.
ULONG STDMETHODCALLTYPE GammaControlProxy::Release()
{
    return count.surface->proxyRelease(count, SurfaceForm::surface1);
}

// The cast decides which method runs. The surface's bases have methods of the same name with
// different parameter types, and the version 2 base leads to the one that takes an
// LPDIRECTDRAWSURFACE2. For this reason the forwarders keep to the base of their own class.
HRESULT STDMETHODCALLTYPE Surface2Proxy::AddAttachedSurface(LPDIRECTDRAWSURFACE2 lpDDSAttachedSurface)
{
    // count.surface must point to a live surface for as long as the proxy can be called: the
    // forwarders use it without a test. The cast moves the address to the right base inside the
    // object, so a reinterpret_cast would not do in its place.
    return static_cast<IDirectDrawSurface2 *>(count.surface)->AddAttachedSurface(lpDDSAttachedSurface);
}

// Overlays are not served. SurfaceObject::addOverlayDirtyRect returns E_NOTIMPL, the same value as
// DDERR_UNSUPPORTED, without reading the rectangle.
HRESULT STDMETHODCALLTYPE Surface2Proxy::AddOverlayDirtyRect(LPRECT lpRect)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->AddOverlayDirtyRect(lpRect);
}

// lpDDSrcSurface is an interface pointer from the game and may itself be a proxy. It goes on
// untouched, as casting it to SurfaceObject here would misread a proxy's memory; finding the
// surface behind it is left to the receiving side.
HRESULT STDMETHODCALLTYPE Surface2Proxy::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE2 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->Blt(lpDestRect, lpDDSrcSurface, lpSrcRect, dwFlags, lpDDBltFx);
}

// lpDDBltBatch points to an array and dwCount tells its length. The two are passed on as a pair,
// and no entry is looked at here.
HRESULT STDMETHODCALLTYPE Surface2Proxy::BltBatch(LPDDBLTBATCH lpDDBltBatch, DWORD dwCount, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->BltBatch(lpDDBltBatch, dwCount, dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE2 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->BltFast(dwX, dwY, lpDDSrcSurface, lpSrcRect, dwTrans);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::DeleteAttachedSurface(DWORD dwFlags, LPDIRECTDRAWSURFACE2 lpDDSAttachedSurface)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->DeleteAttachedSurface(dwFlags, lpDDSAttachedSurface);
}

// Version 2 has no callback type of its own: the callback takes an LPDIRECTDRAWSURFACE and the
// short descriptor. Versions 4 and 7 use other callback types, so the base chosen here also fixes
// the signature the game's function is called with.
HRESULT STDMETHODCALLTYPE Surface2Proxy::EnumAttachedSurfaces(LPVOID lpContext, LPDDENUMSURFACESCALLBACK lpEnumSurfacesCallback)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->EnumAttachedSurfaces(lpContext, lpEnumSurfacesCallback);
}

// SurfaceObject::enumOverlayZOrders returns E_NOTIMPL at once, so the game's callback is not
// called and lpContext goes unused.
HRESULT STDMETHODCALLTYPE Surface2Proxy::EnumOverlayZOrders(DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK lpfnCallback)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->EnumOverlayZOrders(dwFlags, lpContext, lpfnCallback);
}

// A null target override is an ordinary argument that leaves the choice to the flip chain, so it
// must be passed on and not refused here.
HRESULT STDMETHODCALLTYPE Surface2Proxy::Flip(LPDIRECTDRAWSURFACE2 lpDDSurfaceTargetOverride, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->Flip(lpDDSurfaceTargetOverride, dwFlags);
}

// The game will call the returned pointer as an IDirectDrawSurface2, so the interface written has
// to be of that version. Going through the version 2 base keeps the type of the out parameter
// right; a pointer to another version's base would have a different method table.
HRESULT STDMETHODCALLTYPE Surface2Proxy::GetAttachedSurface(LPDDSCAPS lpDDSCaps, LPDIRECTDRAWSURFACE2 *lplpDDAttachedSurface)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetAttachedSurface(lpDDSCaps, lplpDDAttachedSurface);
}

// SurfaceObject::getBltStatus takes the lock and answers DD_OK for whatever flags it gets. A game
// that polls until its blit is done leaves the loop on the first call.
HRESULT STDMETHODCALLTYPE Surface2Proxy::GetBltStatus(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetBltStatus(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::GetCaps(LPDDSCAPS lpDDSCaps)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetCaps(lpDDSCaps);
}

// On success the caller owns a reference to the clipper and has to release it. With no clipper
// attached, SurfaceObject::getClipper returns DDERR_NOCLIPPERATTACHED and leaves the caller's
// pointer as it was.
HRESULT STDMETHODCALLTYPE Surface2Proxy::GetClipper(LPDIRECTDRAWCLIPPER *lplpDDClipper)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetClipper(lplpDDClipper);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::GetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetColorKey(dwFlags, lpDDColorKey);
}

// An HDC handed out stays valid over a later Lock: lockHeld first settles what GDI drew through it
// into the surface's pixels.
HRESULT STDMETHODCALLTYPE Surface2Proxy::GetDC(HDC *lphDC)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetDC(lphDC);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::GetFlipStatus(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetFlipStatus(dwFlags);
}

// SurfaceObject::getOverlayPosition returns E_NOTIMPL and writes neither coordinate, so a caller
// that ignores the result reads its own old values.
HRESULT STDMETHODCALLTYPE Surface2Proxy::GetOverlayPosition(LPLONG lplX, LPLONG lplY)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetOverlayPosition(lplX, lplY);
}

// The surface holds its palette without a reference, but getPalette adds one for the caller, who
// must release it. Without a palette the result is DDERR_NOPALETTEATTACHED and the out pointer is
// not written.
HRESULT STDMETHODCALLTYPE Surface2Proxy::GetPalette(LPDIRECTDRAWPALETTE *lplpDDPalette)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetPalette(lplpDDPalette);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetPixelFormat(lpDDPixelFormat);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::GetSurfaceDesc(LPDDSURFACEDESC lpDDSurfaceDesc)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetSurfaceDesc(lpDDSurfaceDesc);
}

// SurfaceObject::initialize serves the descriptors of both sizes through a void pointer. It can do
// so because it returns E_NOTIMPL without reading them.
HRESULT STDMETHODCALLTYPE Surface2Proxy::Initialize(LPDIRECTDRAW lpDD, LPDDSURFACEDESC lpDDSurfaceDesc)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->Initialize(lpDD, lpDDSurfaceDesc);
}

// More than a query: when the device fails its cooperative level test, SurfaceObject::isLost also
// sets the shared deviceLost flag before it returns DDERR_SURFACELOST. With no device it reports
// DD_OK.
HRESULT STDMETHODCALLTYPE Surface2Proxy::IsLost()
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->IsLost();
}

// The first three versions lock in the short form. lockHeld writes a DDSURFACEDESC made by
// shortSurfaceDescriptor, and a primary surface keeps its write watch, so that writes through a
// pointer from an earlier Lock are still noticed.
HRESULT STDMETHODCALLTYPE Surface2Proxy::Lock(LPRECT lpDestRect, LPDDSURFACEDESC lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->Lock(lpDestRect, lpDDSurfaceDesc, dwFlags, hEvent);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::ReleaseDC(HDC hDC)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->ReleaseDC(hDC);
}

// SurfaceObject::restore gives the lock back and then asks the owning DirectDraw object to restore
// all its surfaces. One call thus reaches far beyond the surface it was made on.
HRESULT STDMETHODCALLTYPE Surface2Proxy::Restore()
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->Restore();
}

// Null detaches the clipper and drops the surface's reference to it, or gives
// DDERR_NOCLIPPERATTACHED if there was none. Setting the clipper that is already attached succeeds
// without changing its count.
HRESULT STDMETHODCALLTYPE Surface2Proxy::SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->SetClipper(lpDDClipper);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->SetColorKey(dwFlags, lpDDColorKey);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::SetOverlayPosition(LONG lX, LONG lY)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->SetOverlayPosition(lX, lY);
}

// The palette goes to the whole flip chain, not to this surface alone. With a chain front, back 1,
// back 2 and front again, SurfaceObject::setPalette gives it to three surfaces and stops when it
// meets the front one for the second time.
HRESULT STDMETHODCALLTYPE Surface2Proxy::SetPalette(LPDIRECTDRAWPALETTE lpDDPalette)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->SetPalette(lpDDPalette);
}

// The pointer does not select a lock. SurfaceObject::unlock compares it with internalCallBit to
// see whether the library itself is calling, and makes no other use of it. In this form a changed
// back buffer is converted and uploaded at once and not kept for Flip.
HRESULT STDMETHODCALLTYPE Surface2Proxy::Unlock(LPVOID lpSurfaceData)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->Unlock(lpSurfaceData);
}

// SurfaceObject::updateOverlay takes the destination as a plain const void pointer and returns
// E_NOTIMPL, so the version of lpDDDestSurface makes no difference to the outcome.
HRESULT STDMETHODCALLTYPE Surface2Proxy::UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE2 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->UpdateOverlay(lpSrcRect, lpDDDestSurface, lpDestRect, dwFlags, lpDDOverlayFx);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::UpdateOverlayDisplay(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->UpdateOverlayDisplay(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE2 lpDDSReference)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->UpdateOverlayZOrder(dwFlags, lpDDSReference);
}

// What comes back is an IDirectDraw pointer, the first version, with a reference added for the
// caller; a game that needs a later version has to query for it. A surface without an owner writes
// null and returns DDERR_INVALIDOBJECT.
HRESULT STDMETHODCALLTYPE Surface2Proxy::GetDDInterface(LPVOID *lplpDD)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->GetDDInterface(lplpDD);
}

// SurfaceObject::pageLock returns DD_OK without pinning memory, and pageUnlock is just as empty,
// so the two need not be balanced.
HRESULT STDMETHODCALLTYPE Surface2Proxy::PageLock(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->PageLock(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface2Proxy::PageUnlock(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface2 *>(count.surface)->PageUnlock(dwFlags);
}

// When a version 2 and a version 3 proxy belong to one surface, both reach the same object. A
// palette or clipper set through one is therefore what the other returns; the versions differ in
// types, not in state.
HRESULT STDMETHODCALLTYPE Surface3Proxy::AddAttachedSurface(LPDIRECTDRAWSURFACE3 lpDDSAttachedSurface)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->AddAttachedSurface(lpDDSAttachedSurface);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::AddOverlayDirtyRect(LPRECT lpRect)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->AddOverlayDirtyRect(lpRect);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE3 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->Blt(lpDestRect, lpDDSrcSurface, lpSrcRect, dwFlags, lpDDBltFx);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::BltBatch(LPDDBLTBATCH lpDDBltBatch, DWORD dwCount, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->BltBatch(lpDDBltBatch, dwCount, dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE3 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->BltFast(dwX, dwY, lpDDSrcSurface, lpSrcRect, dwTrans);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::DeleteAttachedSurface(DWORD dwFlags, LPDIRECTDRAWSURFACE3 lpDDSAttachedSurface)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->DeleteAttachedSurface(dwFlags, lpDDSAttachedSurface);
}

// Version 3 still uses the callback type of the first version, so the game's function receives its
// surfaces typed as LPDIRECTDRAWSURFACE and not as version 3 pointers.
HRESULT STDMETHODCALLTYPE Surface3Proxy::EnumAttachedSurfaces(LPVOID lpContext, LPDDENUMSURFACESCALLBACK lpEnumSurfacesCallback)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->EnumAttachedSurfaces(lpContext, lpEnumSurfacesCallback);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::EnumOverlayZOrders(DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK lpfnCallback)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->EnumOverlayZOrders(dwFlags, lpContext, lpfnCallback);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::Flip(LPDIRECTDRAWSURFACE3 lpDDSurfaceTargetOverride, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->Flip(lpDDSurfaceTargetOverride, dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::GetAttachedSurface(LPDDSCAPS lpDDSCaps, LPDIRECTDRAWSURFACE3 *lplpDDAttachedSurface)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetAttachedSurface(lpDDSCaps, lplpDDAttachedSurface);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::GetBltStatus(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetBltStatus(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::GetCaps(LPDDSCAPS lpDDSCaps)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetCaps(lpDDSCaps);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::GetClipper(LPDIRECTDRAWCLIPPER *lplpDDClipper)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetClipper(lplpDDClipper);
}

// dwFlags names the colour key that is wanted, source or destination, so it has to reach the
// surface unchanged along with the pointer.
HRESULT STDMETHODCALLTYPE Surface3Proxy::GetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetColorKey(dwFlags, lpDDColorKey);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::GetDC(HDC *lphDC)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetDC(lphDC);
}

// SurfaceObject::getFlipStatus ignores its flags and reports DD_OK, so asking whether a flip is
// possible and whether one is done gives the same answer.
HRESULT STDMETHODCALLTYPE Surface3Proxy::GetFlipStatus(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetFlipStatus(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::GetOverlayPosition(LPLONG lplX, LPLONG lplY)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetOverlayPosition(lplX, lplY);
}

// A null out pointer makes SurfaceObject::getPalette return E_INVALIDARG. That is the same value
// as DDERR_INVALIDPARAMS, so a game testing for the DirectDraw code recognises it.
HRESULT STDMETHODCALLTYPE Surface3Proxy::GetPalette(LPDIRECTDRAWPALETTE *lplpDDPalette)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetPalette(lplpDDPalette);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetPixelFormat(lpDDPixelFormat);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::GetSurfaceDesc(LPDDSURFACEDESC lpDDSurfaceDesc)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetSurfaceDesc(lpDDSurfaceDesc);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::Initialize(LPDIRECTDRAW lpDD, LPDDSURFACEDESC lpDDSurfaceDesc)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->Initialize(lpDD, lpDDSurfaceDesc);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::IsLost()
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->IsLost();
}

// A rectangle just moves the pointer handed out. With a row pitch of 1280 bytes and 16 bits per
// pixel, left 10 and top 5 give 5 * 1280 + 10 * 2 = 6420 bytes into the pixels. A rectangle that
// is inverted or leaves the surface gives DDERR_INVALIDPARAMS. SurfaceObject::lock leaves hEvent
// unused.
HRESULT STDMETHODCALLTYPE Surface3Proxy::Lock(LPRECT lpDestRect, LPDDSURFACEDESC lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->Lock(lpDestRect, lpDDSurfaceDesc, dwFlags, hEvent);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::ReleaseDC(HDC hDC)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->ReleaseDC(hDC);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::Restore()
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->Restore();
}

// A pointer that ClipperObject::fromInterface does not recognise gives E_INVALIDARG and leaves the
// old clipper attached. On a real change the new clipper gains its reference before the old one
// loses its own, and both happen after the lock is released.
HRESULT STDMETHODCALLTYPE Surface3Proxy::SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->SetClipper(lpDDClipper);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->SetColorKey(dwFlags, lpDDColorKey);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::SetOverlayPosition(LONG lX, LONG lY)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->SetOverlayPosition(lX, lY);
}

// Null takes the palette off the whole chain. If setPalette returns DDERR_OUTOFMEMORY, this
// surface has the palette all the same, and back buffers further along may still have the former
// one.
HRESULT STDMETHODCALLTYPE Surface3Proxy::SetPalette(LPDIRECTDRAWPALETTE lpDDPalette)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->SetPalette(lpDDPalette);
}

// DD_OK does not tell whether pixels were uploaded. When the conversion finds nothing changed,
// unlockHeld returns the same code and leaves the surface marked as locked.
HRESULT STDMETHODCALLTYPE Surface3Proxy::Unlock(LPVOID lpSurfaceData)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->Unlock(lpSurfaceData);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE3 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->UpdateOverlay(lpSrcRect, lpDDDestSurface, lpDestRect, dwFlags, lpDDOverlayFx);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::UpdateOverlayDisplay(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->UpdateOverlayDisplay(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE3 lpDDSReference)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->UpdateOverlayZOrder(dwFlags, lpDDSReference);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::GetDDInterface(LPVOID *lplpDD)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->GetDDInterface(lplpDD);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::PageLock(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->PageLock(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface3Proxy::PageUnlock(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->PageUnlock(dwFlags);
}

// Version 3 is the first with this method, which is why Surface2Proxy has no counterpart. It takes
// the short descriptor here, while versions 4 and 7 take a DDSURFACEDESC2.
HRESULT STDMETHODCALLTYPE Surface3Proxy::SetSurfaceDesc(LPDDSURFACEDESC lpDDSD, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface3 *>(count.surface)->SetSurfaceDesc(lpDDSD, dwFlags);
}

// From version 4 on, descriptors are DDSURFACEDESC2 and capabilities DDSCAPS2. These forwarders
// look like those of version 3, but the structures behind the pointers have other sizes, so the
// two sets cannot share a base.
HRESULT STDMETHODCALLTYPE Surface4Proxy::AddAttachedSurface(LPDIRECTDRAWSURFACE4 lpDDSAttachedSurface)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->AddAttachedSurface(lpDDSAttachedSurface);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::AddOverlayDirtyRect(LPRECT lpRect)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->AddOverlayDirtyRect(lpRect);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE4 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->Blt(lpDestRect, lpDDSrcSurface, lpSrcRect, dwFlags, lpDDBltFx);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::BltBatch(LPDDBLTBATCH lpDDBltBatch, DWORD dwCount, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->BltBatch(lpDDBltBatch, dwCount, dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE4 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->BltFast(dwX, dwY, lpDDSrcSurface, lpSrcRect, dwTrans);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::DeleteAttachedSurface(DWORD dwFlags, LPDIRECTDRAWSURFACE4 lpDDSAttachedSurface)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->DeleteAttachedSurface(dwFlags, lpDDSAttachedSurface);
}

// The version 4 callback receives an LPDIRECTDRAWSURFACE4 and a long descriptor, so a function
// written for the earlier callback type would misread both.
HRESULT STDMETHODCALLTYPE Surface4Proxy::EnumAttachedSurfaces(LPVOID lpContext, LPDDENUMSURFACESCALLBACK2 lpEnumSurfacesCallback)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->EnumAttachedSurfaces(lpContext, lpEnumSurfacesCallback);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::EnumOverlayZOrders(DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK2 lpfnCallback)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->EnumOverlayZOrders(dwFlags, lpContext, lpfnCallback);
}

// An Unlock through this version can postpone a back buffer's upload, leaving uploadDeferred set
// and the lock open. Flip is one of the two events that upload waits for, the other being a device
// draw.
HRESULT STDMETHODCALLTYPE Surface4Proxy::Flip(LPDIRECTDRAWSURFACE4 lpDDSurfaceTargetOverride, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->Flip(lpDDSurfaceTargetOverride, dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetAttachedSurface(LPDDSCAPS2 lpDDSCaps, LPDIRECTDRAWSURFACE4 *lplpDDAttachedSurface)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetAttachedSurface(lpDDSCaps, lplpDDAttachedSurface);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetBltStatus(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetBltStatus(dwFlags);
}

// DDSCAPS2 holds four 32-bit words, 16 bytes, where the DDSCAPS of the earlier versions holds one,
// 4 bytes. The caller's variable must have the size that belongs to its interface version.
HRESULT STDMETHODCALLTYPE Surface4Proxy::GetCaps(LPDDSCAPS2 lpDDSCaps)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetCaps(lpDDSCaps);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetClipper(LPDIRECTDRAWCLIPPER *lplpDDClipper)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetClipper(lplpDDClipper);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetColorKey(dwFlags, lpDDColorKey);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetDC(HDC *lphDC)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetDC(lphDC);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetFlipStatus(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetFlipStatus(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetOverlayPosition(LPLONG lplX, LPLONG lplY)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetOverlayPosition(lplX, lplY);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetPalette(LPDIRECTDRAWPALETTE *lplpDDPalette)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetPalette(lplpDDPalette);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetPixelFormat(lpDDPixelFormat);
}

// On 32-bit Windows a DDSURFACEDESC2 takes 124 bytes and a DDSURFACEDESC 108: the longer
// capabilities add 12 and the texture stage 4. A buffer meant for version 3 is therefore too short
// for this call.
HRESULT STDMETHODCALLTYPE Surface4Proxy::GetSurfaceDesc(LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetSurfaceDesc(lpDDSurfaceDesc);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::Initialize(LPDIRECTDRAW lpDD, LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->Initialize(lpDD, lpDDSurfaceDesc);
}

// SurfaceObject::isLost makes the device test for whatever surface it is called on, whereas
// lockHeld makes it for a primary surface alone. An offscreen surface can thus report a loss here
// while its Lock still succeeds.
HRESULT STDMETHODCALLTYPE Surface4Proxy::IsLost()
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->IsLost();
}

// The long form copies the surface's entire descriptor over the game's, so lpDDSurfaceDesc must
// point to a full DDSURFACEDESC2. The write watch of a 3D target, texture or depth surface starts
// afresh here, unless an upload is still postponed; then the pages already written stay reported.
HRESULT STDMETHODCALLTYPE Surface4Proxy::Lock(LPRECT lpDestRect, LPDDSURFACEDESC2 lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->Lock(lpDestRect, lpDDSurfaceDesc, dwFlags, hEvent);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::ReleaseDC(HDC hDC)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->ReleaseDC(hDC);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::Restore()
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->Restore();
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->SetClipper(lpDDClipper);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->SetColorKey(dwFlags, lpDDColorKey);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::SetOverlayPosition(LONG lX, LONG lY)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->SetOverlayPosition(lX, lY);
}

// A pointer that PaletteObject::fromInterface does not recognise is refused with E_INVALIDARG
// before the chain is walked, so the surfaces keep the palette they had.
HRESULT STDMETHODCALLTYPE Surface4Proxy::SetPalette(LPDIRECTDRAWPALETTE lpDDPalette)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->SetPalette(lpDDPalette);
}

// The argument is a rectangle from version 4 on, where earlier versions pass the pointer from
// Lock; SurfaceObject::unlock takes either as a const void pointer. The rectangle does not narrow
// the upload. For a back buffer without forcedUpload, this form postpones the upload and leaves
// the lock open so that further written pages add up.
HRESULT STDMETHODCALLTYPE Surface4Proxy::Unlock(LPRECT lpSurfaceData)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->Unlock(lpSurfaceData);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE4 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->UpdateOverlay(lpSrcRect, lpDDDestSurface, lpDestRect, dwFlags, lpDDOverlayFx);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::UpdateOverlayDisplay(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->UpdateOverlayDisplay(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE4 lpDDSReference)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->UpdateOverlayZOrder(dwFlags, lpDDSReference);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetDDInterface(LPVOID *lplpDD)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetDDInterface(lplpDD);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::PageLock(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->PageLock(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::PageUnlock(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->PageUnlock(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::SetSurfaceDesc(LPDDSURFACEDESC2 lpDDSD, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->SetSurfaceDesc(lpDDSD, dwFlags);
}

// SurfaceObject::setPrivateData copies cbSize bytes, so the game may free its buffer after the
// call. A tag already present has its record replaced; a new tag needs a free slot, and without
// one the result is E_OUTOFMEMORY.
HRESULT STDMETHODCALLTYPE Surface4Proxy::SetPrivateData(REFGUID tag, LPVOID pData, DWORD cbSize, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->SetPrivateData(tag, pData, cbSize, dwFlags);
}

// For a record of 16 bytes, a buffer size of 8 gives DDERR_MOREDATA with 16 written back; a size
// of 16 or more gets the bytes and is left as it was. To ask for the size, pass a valid pointer
// with size 0, since a null buffer is refused with E_INVALIDARG.
HRESULT STDMETHODCALLTYPE Surface4Proxy::GetPrivateData(REFGUID tag, LPVOID pBuffer, LPDWORD pcbBufferSize)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetPrivateData(tag, pBuffer, pcbBufferSize);
}

// Freeing empties the slot, which a later SetPrivateData can use again. A second call with the
// same tag finds no record and returns DDERR_NOTFOUND.
HRESULT STDMETHODCALLTYPE Surface4Proxy::FreePrivateData(REFGUID tag)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->FreePrivateData(tag);
}

HRESULT STDMETHODCALLTYPE Surface4Proxy::GetUniquenessValue(LPDWORD pValue)
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->GetUniquenessValue(pValue);
}

// The new value comes from rand(), not from a counter. It carries no order, so two values can be
// compared for being different but not for which is newer.
HRESULT STDMETHODCALLTYPE Surface4Proxy::ChangeUniquenessValue()
{
    return static_cast<IDirectDrawSurface4 *>(count.surface)->ChangeUniquenessValue();
}

// Version 7 keeps the long descriptor of version 4. It differs in the type of its surface pointers
// and of its enumeration callbacks, and it adds priority and LOD at the end.
HRESULT STDMETHODCALLTYPE Surface7Proxy::AddAttachedSurface(LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->AddAttachedSurface(lpDDSAttachedSurface);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::AddOverlayDirtyRect(LPRECT lpRect)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->AddOverlayDirtyRect(lpRect);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->Blt(lpDestRect, lpDDSrcSurface, lpSrcRect, dwFlags, lpDDBltFx);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::BltBatch(LPDDBLTBATCH lpDDBltBatch, DWORD dwCount, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->BltBatch(lpDDBltBatch, dwCount, dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::BltFast(DWORD dwX, DWORD dwY, LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->BltFast(dwX, dwY, lpDDSrcSurface, lpSrcRect, dwTrans);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::DeleteAttachedSurface(DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->DeleteAttachedSurface(dwFlags, lpDDSAttachedSurface);
}

// The descriptor given to this callback is the same DDSURFACEDESC2 as in version 4, but the
// surface is an LPDIRECTDRAWSURFACE7, hence the separate callback type.
HRESULT STDMETHODCALLTYPE Surface7Proxy::EnumAttachedSurfaces(LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpEnumSurfacesCallback)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->EnumAttachedSurfaces(lpContext, lpEnumSurfacesCallback);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::EnumOverlayZOrders(DWORD dwFlags, LPVOID lpContext, LPDDENUMSURFACESCALLBACK7 lpfnCallback)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->EnumOverlayZOrders(dwFlags, lpContext, lpfnCallback);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::Flip(LPDIRECTDRAWSURFACE7 lpDDSurfaceTargetOverride, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->Flip(lpDDSurfaceTargetOverride, dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetAttachedSurface(LPDDSCAPS2 lpDDSCaps, LPDIRECTDRAWSURFACE7 *lplpDDAttachedSurface)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetAttachedSurface(lpDDSCaps, lplpDDAttachedSurface);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetBltStatus(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetBltStatus(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetCaps(LPDDSCAPS2 lpDDSCaps)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetCaps(lpDDSCaps);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetClipper(LPDIRECTDRAWCLIPPER *lplpDDClipper)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetClipper(lplpDDClipper);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetColorKey(dwFlags, lpDDColorKey);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetDC(HDC *lphDC)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetDC(lphDC);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetFlipStatus(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetFlipStatus(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetOverlayPosition(LPLONG lplX, LPLONG lplY)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetOverlayPosition(lplX, lplY);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetPalette(LPDIRECTDRAWPALETTE *lplpDDPalette)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetPalette(lplpDDPalette);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetPixelFormat(lpDDPixelFormat);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetSurfaceDesc(LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetSurfaceDesc(lpDDSurfaceDesc);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::Initialize(LPDIRECTDRAW lpDD, LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->Initialize(lpDD, lpDDSurfaceDesc);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::IsLost()
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->IsLost();
}

// If the device has drawn into the surface, lockHeld reads the result back before returning, so
// the game sees those pixels and not stale ones. For a primary surface on a lost device the result
// is DDERR_SURFACELOST, although the descriptor has been filled by then; the result has to be
// checked before the pointer is used.
HRESULT STDMETHODCALLTYPE Surface7Proxy::Lock(LPRECT lpDestRect, LPDDSURFACEDESC2 lpDDSurfaceDesc, DWORD dwFlags, HANDLE hEvent)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->Lock(lpDestRect, lpDDSurfaceDesc, dwFlags, hEvent);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::ReleaseDC(HDC hDC)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->ReleaseDC(hDC);
}

// SurfaceObject::restore returns DD_OK even when the restoration fails or the surface has no
// owner. A game learns the real state from IsLost, not from this result.
HRESULT STDMETHODCALLTYPE Surface7Proxy::Restore()
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->Restore();
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->SetClipper(lpDDClipper);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->SetColorKey(dwFlags, lpDDColorKey);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::SetOverlayPosition(LONG lX, LONG lY)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->SetOverlayPosition(lX, lY);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::SetPalette(LPDIRECTDRAWPALETTE lpDDPalette)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->SetPalette(lpDDPalette);
}

// A locked depth surface with a render target takes its own way through writeBackDepth; colour
// surfaces are converted into staging and uploaded. If no depth was written, the lock stays open
// and the result is still DD_OK.
HRESULT STDMETHODCALLTYPE Surface7Proxy::Unlock(LPRECT lpSurfaceData)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->Unlock(lpSurfaceData);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::UpdateOverlay(LPRECT lpSrcRect, LPDIRECTDRAWSURFACE7 lpDDDestSurface, LPRECT lpDestRect, DWORD dwFlags, LPDDOVERLAYFX lpDDOverlayFx)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->UpdateOverlay(lpSrcRect, lpDDDestSurface, lpDestRect, dwFlags, lpDDOverlayFx);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::UpdateOverlayDisplay(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->UpdateOverlayDisplay(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::UpdateOverlayZOrder(DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSReference)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->UpdateOverlayZOrder(dwFlags, lpDDSReference);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetDDInterface(LPVOID *lplpDD)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetDDInterface(lplpDD);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::PageLock(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->PageLock(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::PageUnlock(DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->PageUnlock(dwFlags);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::SetSurfaceDesc(LPDDSURFACEDESC2 lpDDSD, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->SetSurfaceDesc(lpDDSD, dwFlags);
}

// With DDSPD_IUNKNOWNPOINTER the pointer is stored like other bytes and gains no reference, so the
// game must keep the object alive for as long as it means to read the pointer back.
HRESULT STDMETHODCALLTYPE Surface7Proxy::SetPrivateData(REFGUID tag, LPVOID pData, DWORD cbSize, DWORD dwFlags)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->SetPrivateData(tag, pData, cbSize, dwFlags);
}

// A record stored with size 0 is still found: the result is DD_OK and nothing is copied.
// DDERR_NOTFOUND thus means that the tag is absent, not that its data is empty.
HRESULT STDMETHODCALLTYPE Surface7Proxy::GetPrivateData(REFGUID tag, LPVOID pBuffer, LPDWORD pcbBufferSize)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetPrivateData(tag, pBuffer, pcbBufferSize);
}

// tag is a reference the whole way down and may even lie inside the record being freed.
// SurfaceObject::freePrivateData allows for that by returning straight after the deletion, without
// comparing the tag again.
HRESULT STDMETHODCALLTYPE Surface7Proxy::FreePrivateData(REFGUID tag)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->FreePrivateData(tag);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetUniquenessValue(LPDWORD pValue)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetUniquenessValue(pValue);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::ChangeUniquenessValue()
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->ChangeUniquenessValue();
}

// SurfaceObject::setPriority stores the number and does nothing else with it, so a value outside
// the usual range is accepted too and comes back from GetPriority unchanged.
HRESULT STDMETHODCALLTYPE Surface7Proxy::SetPriority(DWORD prio)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->SetPriority(prio);
}

HRESULT STDMETHODCALLTYPE Surface7Proxy::GetPriority(LPDWORD prio)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetPriority(prio);
}

// LOD is not served: SurfaceObject::setLOD returns E_NOTIMPL and keeps nothing of the value.
HRESULT STDMETHODCALLTYPE Surface7Proxy::SetLOD(DWORD lod)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->SetLOD(lod);
}

// E_NOTIMPL comes back with *lod unwritten, so the caller's variable holds a level only if the
// caller put one there.
HRESULT STDMETHODCALLTYPE Surface7Proxy::GetLOD(LPDWORD lod)
{
    return static_cast<IDirectDrawSurface7 *>(count.surface)->GetLOD(lod);
}

// The game gets back the ramp it set itself, not the one bent by the gamma setting that the device
// received. Reading a ramp, changing it and setting it again therefore does not apply the setting
// twice.
HRESULT STDMETHODCALLTYPE GammaControlProxy::GetGammaRamp(DWORD dwFlags, LPDDGAMMARAMP lpGammaRamp)
{
    return static_cast<IDirectDrawGammaControl *>(count.surface)->GetGammaRamp(dwFlags, lpGammaRamp);
}

// SurfaceObject::setGammaRamp stores the ramp first and computes the device's version from it
// afterwards. Without a device the call still returns DD_OK, and the stored ramp can be read back
// although nothing was sent.
HRESULT STDMETHODCALLTYPE GammaControlProxy::SetGammaRamp(DWORD dwFlags, LPDDGAMMARAMP lpGammaRamp)
{
    return static_cast<IDirectDrawGammaControl *>(count.surface)->SetGammaRamp(dwFlags, lpGammaRamp);
}
