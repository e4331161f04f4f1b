#pragma once
// The surface: one implementation object behind IDirectDrawSurface to IDirectDrawSurface7,
// IDirect3DTexture, IDirect3DTexture2 and IDirectDrawGammaControl, and the proxies through
// which the later interface versions are handed out.
#include <cstddef>

#include "common/platform.h"
#include "common/version_front.h"

class DirectDrawObject;
class PaletteObject;
class ClipperObject;
class SurfaceObject;

// Sent by the device lifecycle to every surface through QueryInterface (with the output
// pointer value 1, never written): drop the Direct3D 9 objects, or make them again and upload
// every pixel.
extern const GUID ReleaseResourcesIID;
extern const GUID RecreateResourcesIID;

// The live surfaces. A new surface takes the first free slot; a new primary surface then
// changes places with the earliest primary surface, so that a scan from slot 0 meets the
// newest primary first. Slots and count (one past the highest slot ever used, never
// lowered) change only by interlocked exchange. A surface made while every slot is taken
// works but is entered nowhere.
constexpr LONG surfaceTableSlots = 50000;
struct SurfaceTableRecord {
    SurfaceObject *volatile slots[surfaceTableSlots];
    volatile LONG count;
};
extern SurfaceTableRecord surfaceTable;

// The surface behind any interface pointer of ours that a game passes (the object's own
// bases or any of its proxies), or nullptr for anything else: a pointer the library did not
// hand out is never dereferenced. Takes apiLock itself.
SurfaceObject *surfaceFromInterface(const void *anyInterface);


// The three published enumeration callbacks differ only in the pointer types of their
// arguments (the surface interface and the descriptor of their version).
using AnySurfaceCallback = HRESULT(WINAPI *)(void *surface, void *descriptor, void *context);

// Through which count a reference on another surface was taken: the object's own
// (IDirectDrawSurface, the texture interfaces and chain building) or the proxy of a later
// version. It is given back through the same count. It also tells a method's one
// implementation which interface version was called.
enum class SurfaceForm : DWORD {
    surface1 = 1,
    surface2 = 2,
    surface3 = 3,
    surface4 = 4,
    surface7 = 7,
};

// IDirectDrawSurface4 and IDirectDrawSurface7 take the long descriptor and caps.
constexpr bool takesLongDescriptor(SurfaceForm form)
{
    return form == SurfaceForm::surface4 || form == SurfaceForm::surface7;
}

// What differs between the surface interface versions. Every method of a version is
// forwarded by SurfaceMethods below with these types.
template <typename InterfaceType, SurfaceForm formValue, typename DescriptorType,
          typename CapsType, typename CallbackType, typename UnlockArgumentType>
struct SurfaceVersion {
    using Interface = InterfaceType;
    static constexpr SurfaceForm form = formValue;
    using Descriptor = DescriptorType;
    using Caps = CapsType;
    using Callback = CallbackType;
    using UnlockArgument = UnlockArgumentType;
};

using Surface1Version = SurfaceVersion<IDirectDrawSurface, SurfaceForm::surface1, DDSURFACEDESC, DDSCAPS, LPDDENUMSURFACESCALLBACK, LPVOID>;
using Surface2Version = SurfaceVersion<IDirectDrawSurface2, SurfaceForm::surface2, DDSURFACEDESC, DDSCAPS, LPDDENUMSURFACESCALLBACK, LPVOID>;
using Surface3Version = SurfaceVersion<IDirectDrawSurface3, SurfaceForm::surface3, DDSURFACEDESC, DDSCAPS, LPDDENUMSURFACESCALLBACK, LPVOID>;
using Surface4Version = SurfaceVersion<IDirectDrawSurface4, SurfaceForm::surface4, DDSURFACEDESC2, DDSCAPS2, LPDDENUMSURFACESCALLBACK2, LPRECT>;
using Surface7Version = SurfaceVersion<IDirectDrawSurface7, SurfaceForm::surface7, DDSURFACEDESC2, DDSCAPS2, LPDDENUMSURFACESCALLBACK7, LPRECT>;
// The gamma proxy holds nothing on the DirectDraw object, so it releases as the object's
// own form; of the methods below its interface has only the two gamma methods.
using GammaControlVersion = SurfaceVersion<IDirectDrawGammaControl, SurfaceForm::surface1, DDSURFACEDESC, DDSCAPS, LPDDENUMSURFACESCALLBACK, LPVOID>;

// Every method of every surface interface, forwarded to the surface's one implementation
// with the caller's arguments and result unchanged. QueryInterface, AddRef and Release are
// the front's own (the object's, or the proxy's count).
template <typename Front, typename Version>
class SurfaceMethods : public Version::Interface {
    using Surface = typename Version::Interface;
    using Descriptor = typename Version::Descriptor;
    using Caps = typename Version::Caps;
    static constexpr SurfaceForm form = Version::form;
    auto *target() { return static_cast<Front *>(this)->implementation(); }

public:
    HRESULT STDMETHODCALLTYPE AddAttachedSurface(Surface *attached) { return target()->addAttachedSurface(form, attached); }
    HRESULT STDMETHODCALLTYPE AddOverlayDirtyRect(LPRECT rect) { return target()->addOverlayDirtyRect(rect); }
    HRESULT STDMETHODCALLTYPE Blt(LPRECT destRect, Surface *source, LPRECT sourceRect, DWORD flags, LPDDBLTFX effects) { return target()->blt(form, destRect, source, sourceRect, flags, effects); }
    HRESULT STDMETHODCALLTYPE BltBatch(LPDDBLTBATCH batch, DWORD count, DWORD flags) { return target()->bltBatch(batch, count, flags); }
    HRESULT STDMETHODCALLTYPE BltFast(DWORD x, DWORD y, Surface *source, LPRECT sourceRect, DWORD trans) { return target()->bltFast(form, x, y, source, sourceRect, trans); }
    HRESULT STDMETHODCALLTYPE DeleteAttachedSurface(DWORD flags, Surface *attached) { return target()->deleteAttachedSurface(flags, attached); }
    HRESULT STDMETHODCALLTYPE EnumAttachedSurfaces(LPVOID context, typename Version::Callback callback) { return target()->enumAttachedSurfaces(form, context, reinterpret_cast<AnySurfaceCallback>(callback)); }
    HRESULT STDMETHODCALLTYPE EnumOverlayZOrders(DWORD flags, LPVOID context, typename Version::Callback callback) { return target()->enumOverlayZOrders(flags, context, reinterpret_cast<AnySurfaceCallback>(callback)); }
    HRESULT STDMETHODCALLTYPE Flip(Surface *targetOverride, DWORD flags) { return target()->flip(form, targetOverride, flags); }
    HRESULT STDMETHODCALLTYPE GetAttachedSurface(Caps *caps, Surface **attached) { return target()->getAttachedSurface(form, caps, reinterpret_cast<void **>(attached)); }
    HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD flags) { return target()->getBltStatus(flags); }
    HRESULT STDMETHODCALLTYPE GetCaps(Caps *caps) { return target()->getCaps(form, caps); }
    HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER *clipper) { return target()->getClipper(clipper); }
    HRESULT STDMETHODCALLTYPE GetColorKey(DWORD flags, LPDDCOLORKEY key) { return target()->getColorKey(flags, key); }
    HRESULT STDMETHODCALLTYPE GetDC(HDC *dc) { return target()->getDC(dc); }
    HRESULT STDMETHODCALLTYPE GetFlipStatus(DWORD flags) { return target()->getFlipStatus(flags); }
    HRESULT STDMETHODCALLTYPE GetOverlayPosition(LPLONG x, LPLONG y) { return target()->getOverlayPosition(x, y); }
    HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE *palette) { return target()->getPalette(palette); }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT format) { return target()->getPixelFormat(format); }
    HRESULT STDMETHODCALLTYPE GetSurfaceDesc(Descriptor *descriptor) { return target()->getSurfaceDesc(form, descriptor); }
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW directDraw, Descriptor *descriptor) { return target()->initialize(directDraw, descriptor); }
    HRESULT STDMETHODCALLTYPE IsLost() { return target()->isLost(); }
    HRESULT STDMETHODCALLTYPE Lock(LPRECT rect, Descriptor *descriptor, DWORD flags, HANDLE event) { return target()->lock(form, rect, descriptor, flags, event); }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) { return target()->releaseDC(dc); }
    HRESULT STDMETHODCALLTYPE Restore() { return target()->restore(); }
    HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER clipper) { return target()->setClipper(clipper); }
    HRESULT STDMETHODCALLTYPE SetColorKey(DWORD flags, LPDDCOLORKEY key) { return target()->setColorKey(flags, key); }
    HRESULT STDMETHODCALLTYPE SetOverlayPosition(LONG x, LONG y) { return target()->setOverlayPosition(x, y); }
    HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE palette) { return target()->setPalette(palette); }
    HRESULT STDMETHODCALLTYPE Unlock(typename Version::UnlockArgument argument) { return target()->unlock(form, argument); }
    HRESULT STDMETHODCALLTYPE UpdateOverlay(LPRECT sourceRect, Surface *destination, LPRECT destRect, DWORD flags, LPDDOVERLAYFX effects) { return target()->updateOverlay(sourceRect, destination, destRect, flags, effects); }
    HRESULT STDMETHODCALLTYPE UpdateOverlayDisplay(DWORD flags) { return target()->updateOverlayDisplay(flags); }
    HRESULT STDMETHODCALLTYPE UpdateOverlayZOrder(DWORD flags, Surface *reference) { return target()->updateOverlayZOrder(flags, reference); }
    // IDirectDrawSurface2 and later
    HRESULT STDMETHODCALLTYPE GetDDInterface(LPVOID *directDraw) { return target()->getDDInterface(directDraw); }
    HRESULT STDMETHODCALLTYPE PageLock(DWORD flags) { return target()->pageLock(flags); }
    HRESULT STDMETHODCALLTYPE PageUnlock(DWORD flags) { return target()->pageUnlock(flags); }
    // IDirectDrawSurface3 and later
    HRESULT STDMETHODCALLTYPE SetSurfaceDesc(Descriptor *descriptor, DWORD flags) { return target()->setSurfaceDesc(form, descriptor, flags); }
    // IDirectDrawSurface4 and later
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID tag, LPVOID data, DWORD size, DWORD flags) { return target()->setPrivateData(tag, data, size, flags); }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID tag, LPVOID buffer, LPDWORD size) { return target()->getPrivateData(tag, buffer, size); }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID tag) { return target()->freePrivateData(tag); }
    HRESULT STDMETHODCALLTYPE GetUniquenessValue(LPDWORD value) { return target()->getUniquenessValue(value); }
    HRESULT STDMETHODCALLTYPE ChangeUniquenessValue() { return target()->changeUniquenessValue(); }
    // IDirectDrawSurface7
    HRESULT STDMETHODCALLTYPE SetPriority(DWORD priority) { return target()->setPriority(priority); }
    HRESULT STDMETHODCALLTYPE GetPriority(LPDWORD priority) { return target()->getPriority(priority); }
    HRESULT STDMETHODCALLTYPE SetLOD(DWORD lod) { return target()->setLOD(lod); }
    HRESULT STDMETHODCALLTYPE GetLOD(LPDWORD lod) { return target()->getLOD(lod); }
    // IDirectDrawGammaControl
    HRESULT STDMETHODCALLTYPE GetGammaRamp(DWORD flags, LPDDGAMMARAMP ramp) { return target()->getGammaRamp(flags, ramp); }
    HRESULT STDMETHODCALLTYPE SetGammaRamp(DWORD flags, LPDDGAMMARAMP ramp) { return target()->setGammaRamp(flags, ramp); }
};

// IDirectDrawSurface2, IDirectDrawSurface3, IDirectDrawSurface4, IDirectDrawSurface7 and
// IDirectDrawGammaControl of a surface: each proxy keeps a count of its own, adds it into the
// surface's proxyRefSum, and forwards every other method to the surface.
template <typename Version>
using SurfaceProxy = VersionProxy<SurfaceObject, Version, SurfaceMethods>;
using Surface2Proxy = SurfaceProxy<Surface2Version>;
using Surface3Proxy = SurfaceProxy<Surface3Version>;
using Surface4Proxy = SurfaceProxy<Surface4Version>;
using Surface7Proxy = SurfaceProxy<Surface7Version>;
using GammaControlProxy = SurfaceProxy<GammaControlVersion>;

// One SetPrivateData record.
struct PrivateDataRecord {
    GUID tag;
    void *data;
    DWORD size;
    DWORD flags;
};

// GetDC and ReleaseDC state.
struct SurfaceDcState {
    HDC dc;
    HBITMAP bitmap;
    BITMAPINFO *bitmapInfo;
    void *bits;
    LONG handedOut;
};

constexpr DWORD privateDataSlots = 100;

// The one implementation object of a surface. It owns the application-visible pixels
// (virtual memory, rows packed) and the Direct3D 9 objects that stand for the
// surface on direct3DDevice9. It lives while its own count or the sum of its proxies' counts
// is non-zero. Every member is read and written under apiLock.
class SurfaceObject final : public SurfaceMethods<SurfaceObject, Surface1Version>,
                            public SurfaceMethods<SurfaceObject, Surface2Version>,
                            public SurfaceMethods<SurfaceObject, Surface3Version>,
                            public SurfaceMethods<SurfaceObject, Surface4Version>,
                            public SurfaceMethods<SurfaceObject, Surface7Version>,
                            public IDirect3DTexture, public IDirect3DTexture2,
                            public SurfaceMethods<SurfaceObject, GammaControlVersion>,
                            public ReferenceCounted<SurfaceObject> {
public:
    // Builds a surface from the descriptor, with its flip and mip chain: rootSurface is
    // nullptr for a surface the application asked for, else the chain's root; the defaults
    // stand where the descriptor gives no width, height or pixel format. The new surface has
    // refCount 1, the creator's reference. Fails, having built nothing, with
    // DDERR_INVALIDPIXELFORMAT, DDERR_INVALIDPARAMS or DDERR_OUTOFMEMORY. Takes apiLock.
    static HRESULT create(DirectDrawObject *owner, SurfaceObject *rootSurface,
                          const DDSURFACEDESC2 &descriptor, DWORD defaultWidth,
                          DWORD defaultHeight, DWORD defaultBitsPerPixel, SurfaceObject **out);

    Surface2Proxy *surface2Proxy = nullptr;
    Surface3Proxy *surface3Proxy = nullptr;
    Surface4Proxy *surface4Proxy = nullptr;
    Surface7Proxy *surface7Proxy = nullptr;
    GammaControlProxy *gammaControlProxy = nullptr;
    // The creating DirectDraw object, kept alive by ownerReference of the surface CreateSurface
    // made or of the chain's root.
    DirectDrawObject *owner = nullptr;
    // The reference CreateSurface took on the owner's DirectDraw proxy of its generation, held
    // for the surface's whole life and given back after it is deleted.
    IUnknown *ownerReference = nullptr;
    // The front buffer of the flip chain or the top level of the mip chain; the root points
    // at itself once it has a chain. No reference.
    SurfaceObject *rootSurface = nullptr;
    // The descriptor as completed by creation: dwSize 124, lpSurface == pixelMemory, the
    // pitch or linear size that of the packed rows.
    DDSURFACEDESC2 surfaceDesc = {};
    // The Direct3D 9 format of the pixel format (a Z buffer's depth format), 0 when none fits.
    DWORD d3dFormat = 0;
    // Held without a reference; the palette clears it when it goes.
    PaletteObject *palette = nullptr;
    // Held with a reference.
    ClipperObject *clipper = nullptr;
    // The next surface of the flip chain, the attached Z buffer and the next smaller mip
    // level, each with a reference (taken through the form recorded beside it).
    SurfaceObject *backBuffer = nullptr;
    LONG flipToggle = 0;
    SurfaceObject *zBuffer = nullptr;
    SurfaceObject *nextMipLevel = nullptr;
    SurfaceDcState dcState = {};
    DWORD priority = 0;
    PrivateDataRecord *privateData[privateDataSlots] = {};
    DWORD uniquenessValue = 0;
    DDGAMMARAMP gammaRamp = {};
    BYTE *pixelMemory = nullptr;
    // pixelMemory is the game's own buffer (CreateSurface or SetSurfaceDesc with
    // DDSD_LPSURFACE): no copy is compared with it, so every Unlock converts every row, and
    // nothing of the library frees it.
    bool pixelMemoryIsCallers = false;
    // The pitch the game gave its buffer where its rows lie further apart than packed rows;
    // 0 where the rows are packed. Only surfaces without Direct3D 9 objects take such a buffer
    // (their pixels go only through Lock, the blitter, the device context and Load).
    DWORD callerPitch = 0;
    // The block the library reserved before the game gave its own. It stays until the final
    // Release: a pointer handed out by an earlier Lock may still be written through.
    BYTE *retiredPixelMemory = nullptr;
    // Surfaces with Direct3D 9 objects (render targets, textures and their mip levels, Z
    // buffers; not block-compressed ones, which are copied whole) find the pages the game
    // changed by comparing pixelMemory with this copy of it as last converted, through
    // whatever pointer the game wrote them. No pixelMemory has a write watch (under Wine every
    // first write to a watched page after a reset faults). While the copy is stale, every page
    // counts as changed: whatever leaves doubt about what the staging copy holds makes it
    // stale. 8-bit surfaces also compare the palette.
    BYTE *convertedCopy = nullptr;
    LONG convertedCopyStale = 1;
    PALETTEENTRY convertedPalette[256] = {};
    LONG isLocked = 0;
    DWORD lockFlags = 0;
    // The game's own Locks not yet matched by its Unlocks. isLocked says more: the library's
    // internal locks, and a lock kept open while the upload waits, also set it.
    LONG gameLocks = 0;
    // The render target or depth surface is newer than pixelMemory.
    LONG gpuWritten = 0;
    LONG uploadDeferred = 0;
    LONG forcedUpload = 0;
    // A blit wrote the staging copy (and pixelMemory) but not yet the render target: the next
    // Flip, device draw or GPU write moves it there first, once for all the blits before.
    LONG stagingAhead = 0;
    // Compared memory: blits wrote pixelMemory and left its conversion to the same place as
    // the upload, where one comparison finds every page they changed.
    LONG blitsUnconverted = 0;
    // A8R8G8B8 render target (a Z buffer's depth-stencil surface), its system-memory staging
    // copy and its resolve target; the R5G6B5 set used for 16-bit read-back; the default-pool
    // texture and the system-memory staging texture.
    d9::IDirect3DSurface9 *renderTarget = nullptr;
    d9::IDirect3DSurface9 *sysmemSurface = nullptr;
    d9::IDirect3DSurface9 *resolveTarget = nullptr;
    d9::IDirect3DSurface9 *renderTarget565 = nullptr;
    d9::IDirect3DSurface9 *sysmem565 = nullptr;
    d9::IDirect3DSurface9 *resolveTarget565 = nullptr;
    d9::IDirect3DTexture9 *texture = nullptr;
    d9::IDirect3DTexture9 *sysmemTexture = nullptr;
    // A Z buffer's depth format (D3DFMT_D16 or D3DFMT_D24S8), 0 for other surfaces.
    DWORD depthFourCC = 0;
    SurfaceForm backBufferForm = SurfaceForm::surface1;
    SurfaceForm zBufferForm = SurfaceForm::surface1;
    // Bytes the pixels take (the rows, or the padded blocks) and the bytes reserved for them.
    DWORD pixelBytes = 0;
    DWORD pixelMemoryBytes = 0;
    // What creation took from freeVideoMemory; the final Release gives back exactly this.
    DWORD videoMemoryCharged = 0;


    SurfaceObject *implementation() { return this; }
    // Bytes from the start of one row of pixelMemory to the next.
    std::size_t rowPitch() const
    {
        const DWORD bytesPerPixel = surfaceDesc.ddpfPixelFormat.dwRGBBitCount / 8;
        return callerPitch ? callerPitch : std::size_t(surfaceDesc.dwWidth) * bytesPerPixel;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return addRefOwn(); }
    ULONG STDMETHODCALLTYPE Release() override { return releaseOwn(); }
    // The end of the last reference (ReferenceCounted): out of every lookup under apiLock, so
    // that no other thread can find and take a reference on the surface while it is being
    // deleted, then the rest outside it.
    void deleteUnreferenced(ApiLockGuard &lock);
    // The proxies' QueryInterface: the surface's own, after passing through apiLock.
    HRESULT queryThroughProxy(REFIID riid, void **ppv);

    // The one implementation of each surface method, whichever interface version was called.
    // form is the version where behaviour differs by it; surface arguments are any interface
    // pointer a game passes and are resolved with surfaceFromInterface; descriptors and caps
    // are the long form when takesLongDescriptor(form), else the short one.
    // An attachment takes its reference through the form of the version that made it, and
    // gives it back through the same form.
    HRESULT addAttachedSurface(SurfaceForm form, const void *attached);
    HRESULT addOverlayDirtyRect(LPRECT rect);
    HRESULT blt(SurfaceForm form, LPRECT destRect, const void *source, LPRECT sourceRect, DWORD flags, LPDDBLTFX effects);
    HRESULT bltBatch(LPDDBLTBATCH batch, DWORD count, DWORD flags);
    HRESULT bltFast(SurfaceForm form, DWORD x, DWORD y, const void *source, LPRECT sourceRect, DWORD trans);
    HRESULT deleteAttachedSurface(DWORD flags, const void *attached);
    HRESULT enumAttachedSurfaces(SurfaceForm form, LPVOID context, AnySurfaceCallback callback);
    HRESULT enumOverlayZOrders(DWORD flags, LPVOID context, AnySurfaceCallback callback);
    HRESULT flip(SurfaceForm form, const void *targetOverride, DWORD flags);
    HRESULT getAttachedSurface(SurfaceForm form, const void *caps, void **attached);
    HRESULT getBltStatus(DWORD flags);
    HRESULT getCaps(SurfaceForm form, void *caps);
    HRESULT getClipper(LPDIRECTDRAWCLIPPER *clipper);
    HRESULT getColorKey(DWORD flags, LPDDCOLORKEY key);
    HRESULT getDC(HDC *dc);
    HRESULT getFlipStatus(DWORD flags);
    HRESULT getOverlayPosition(LPLONG x, LPLONG y);
    HRESULT getPalette(LPDIRECTDRAWPALETTE *palette);
    HRESULT getPixelFormat(LPDDPIXELFORMAT format);
    HRESULT getSurfaceDesc(SurfaceForm form, void *descriptor);
    HRESULT initialize(LPDIRECTDRAW directDraw, void *descriptor);
    HRESULT isLost();
    HRESULT lock(SurfaceForm form, LPRECT rect, void *descriptor, DWORD flags, HANDLE event);
    HRESULT releaseDC(HDC dc);
    HRESULT restore();
    HRESULT setClipper(LPDIRECTDRAWCLIPPER clipper);
    HRESULT setColorKey(DWORD flags, LPDDCOLORKEY key);
    HRESULT setOverlayPosition(LONG x, LONG y);
    HRESULT setPalette(LPDIRECTDRAWPALETTE palette);
    HRESULT unlock(SurfaceForm form, const void *argument);
    HRESULT updateOverlay(LPRECT sourceRect, const void *destination, LPRECT destRect, DWORD flags, LPDDOVERLAYFX effects);
    HRESULT updateOverlayDisplay(DWORD flags);
    HRESULT updateOverlayZOrder(DWORD flags, const void *reference);
    HRESULT getDDInterface(LPVOID *directDraw);
    HRESULT pageLock(DWORD flags);
    HRESULT pageUnlock(DWORD flags);
    HRESULT setSurfaceDesc(SurfaceForm form, void *descriptor, DWORD flags);
    HRESULT setPrivateData(REFGUID tag, LPVOID data, DWORD size, DWORD flags);
    HRESULT getPrivateData(REFGUID tag, LPVOID buffer, LPDWORD size);
    HRESULT freePrivateData(REFGUID tag);
    HRESULT getUniquenessValue(LPDWORD value);
    HRESULT changeUniquenessValue();
    HRESULT setPriority(DWORD priority);
    HRESULT getPriority(LPDWORD priority);
    HRESULT setLOD(DWORD lod);
    HRESULT getLOD(LPDWORD lod);
    HRESULT getGammaRamp(DWORD flags, LPDDGAMMARAMP ramp);
    HRESULT setGammaRamp(DWORD flags, LPDDGAMMARAMP ramp);

    // What ReleaseResourcesIID and RecreateResourcesIID ask of a surface: drop its Direct3D 9
    // objects, or make them again and upload every pixel. Under apiLock.
    void releaseResources();
    void recreateResources();

    // Makes the game's buffer the surface's pixels, for CreateSurface and SetSurfaceDesc with
    // DDSD_LPSURFACE; desc is the descriptor as it will stand. DDERR_INVALIDPARAMS (nothing
    // changed) for a surface that cannot take one, a buffer that is not the game's writable
    // memory, or a pitch other than that of the packed rows. At creation, S_FALSE (nothing
    // taken) for no buffer or one that lies in another surface's memory.
    HRESULT takeCallerMemory(const DDSURFACEDESC2 &desc, bool atCreation);

    // Lays the pixels of a windowed primary out again at a new size, black, without Direct3D 9
    // objects (the caller makes them again). A block too small gives way to a larger one; the
    // block given way stays until the final Release, as a pointer handed out by an earlier
    // Lock may still be written through. DDERR_INVALIDPARAMS for a size no layout holds or a
    // surface that cannot change its size, DDERR_SURFACEBUSY while the game has it locked or
    // its DC out, DDERR_OUTOFMEMORY; nothing changed then.
    HRESULT relayPixels(DWORD width, DWORD height);

    // Lock and Unlock for the library's own callers, which hold apiLock already: what the
    // public methods do under the internal-call bit. Unlock converts and uploads as the
    // version of form does (the first three versions at once, the later two a back buffer
    // at the next Flip or device draw).
    HRESULT lockUnderApiLock(SurfaceForm form, const RECT *rect, void *descriptor, DWORD flags);
    HRESULT unlockUnderApiLock(SurfaceForm form);

    // IDirect3DTexture
    HRESULT STDMETHODCALLTYPE Initialize(struct IDirect3DDevice *device, IDirectDrawSurface *surface) override;
    HRESULT STDMETHODCALLTYPE GetHandle(struct IDirect3DDevice *device, D3DTEXTUREHANDLE *handle) override;
    HRESULT STDMETHODCALLTYPE PaletteChanged(DWORD dwStart, DWORD dwCount) override;
    HRESULT STDMETHODCALLTYPE Load(IDirect3DTexture *texture) override;
    HRESULT STDMETHODCALLTYPE Unload() override;
    // IDirect3DTexture2
    HRESULT STDMETHODCALLTYPE GetHandle(struct IDirect3DDevice2 *device, D3DTEXTUREHANDLE *handle) override;
    HRESULT STDMETHODCALLTYPE Load(IDirect3DTexture2 *texture) override;

    // This surface as the interface of a form: the object itself or the proxy of that version.
    IUnknown *interfaceFor(SurfaceForm form);
    // AddRef and Release through the count of a form. Called without apiLock held where the
    // caller can leave it, as with every call of another object's public method.
    void addRefAs(SurfaceForm form);
    void releaseAs(SurfaceForm form);

private:
    SurfaceObject() = default;
    ~SurfaceObject();

    // Whether target is this surface or lies behind one of its attachments.
    bool reaches(const SurfaceObject *target) const;

    HRESULT completeDescriptor(const DDSURFACEDESC2 &descriptor, DWORD defaultWidth,
                               DWORD defaultHeight, DWORD defaultBitsPerPixel);
    HRESULT buildFlipChain(DWORD defaultWidth, DWORD defaultHeight, DWORD defaultBitsPerPixel);
    HRESULT buildMipChain();
    void enterSurfaceTable();
    void chargeVideoMemory();
    // The Direct3D 9 objects of the surface's kind, when a device exists.
    void createResources(bool atCreation);
    // Steps of the final Release after the counts reached zero: the first under apiLock, then
    // the rest, which deletes the object.
    void withdrawFromLookups();
    void destroy();
};

// The version-1 descriptor of a surface (the fields the two layouts share, dwSize 108), and
// the DDSURFACEDESC2 a version-1 descriptor stands for (dwSize 124, the later fields 0).
DDSURFACEDESC shortSurfaceDescriptor(const DDSURFACEDESC2 &descriptor);
DDSURFACEDESC2 longSurfaceDescriptor(const DDSURFACEDESC &descriptor);

// QueryInterface(IID_IDirect3DDevice) of a surface: a new version-1 device drawing into it.
HRESULT queryDirect3DDeviceFromSurface(SurfaceObject *surface, void **ppv);
