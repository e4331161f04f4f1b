#pragma once
#include "common/platform.h"
#include "common/version_front.h"

class DirectDrawObject;
class SurfaceObject;

// Which DirectDraw interface version was called: the implementation needs it where the
// versions differ (the descriptor, the surface form handed out, the DirectDraw proxy a new
// surface holds).
enum class DirectDrawForm : DWORD {
    directDraw1 = 1,
    directDraw2 = 2,
    directDraw4 = 4,
    directDraw7 = 7,
};

// IDirectDraw4 and IDirectDraw7 take the long descriptor and caps.
constexpr bool takesLongDescriptor(DirectDrawForm form)
{
    return form == DirectDrawForm::directDraw4 || form == DirectDrawForm::directDraw7;
}

// What differs between the DirectDraw interface versions.
template <typename InterfaceType, DirectDrawForm formValue, typename SurfaceType,
          typename DescriptorType, typename CapsType, typename ModesCallbackType,
          typename SurfacesCallbackType, typename IdentifierType>
struct DirectDrawVersion {
    using Interface = InterfaceType;
    static constexpr DirectDrawForm form = formValue;
    using Surface = SurfaceType;
    using Descriptor = DescriptorType;
    using Caps = CapsType;
    using ModesCallback = ModesCallbackType;
    using SurfacesCallback = SurfacesCallbackType;
    using Identifier = IdentifierType;
};

// DirectDraw7Proxy serves IDirectDraw7 and IDirect3D7 with one count.
struct DirectDraw7Interfaces : IDirectDraw7, IDirect3D7 {};

using DirectDraw1Version = DirectDrawVersion<IDirectDraw, DirectDrawForm::directDraw1, IDirectDrawSurface, DDSURFACEDESC, DDSCAPS, LPDDENUMMODESCALLBACK, LPDDENUMSURFACESCALLBACK, DDDEVICEIDENTIFIER>;
using DirectDraw2Version = DirectDrawVersion<IDirectDraw2, DirectDrawForm::directDraw2, IDirectDrawSurface, DDSURFACEDESC, DDSCAPS, LPDDENUMMODESCALLBACK, LPDDENUMSURFACESCALLBACK, DDDEVICEIDENTIFIER>;
using DirectDraw4Version = DirectDrawVersion<IDirectDraw4, DirectDrawForm::directDraw4, IDirectDrawSurface4, DDSURFACEDESC2, DDSCAPS2, LPDDENUMMODESCALLBACK2, LPDDENUMSURFACESCALLBACK2, DDDEVICEIDENTIFIER>;
using DirectDraw7Version = DirectDrawVersion<IDirectDraw7, DirectDrawForm::directDraw7, IDirectDrawSurface7, DDSURFACEDESC2, DDSCAPS2, LPDDENUMMODESCALLBACK2, LPDDENUMSURFACESCALLBACK7, DDDEVICEIDENTIFIER2>;
using DirectDraw7ProxyVersion = DirectDrawVersion<DirectDraw7Interfaces, DirectDrawForm::directDraw7, IDirectDrawSurface7, DDSURFACEDESC2, DDSCAPS2, LPDDENUMMODESCALLBACK2, LPDDENUMSURFACESCALLBACK7, DDDEVICEIDENTIFIER2>;

// The enumeration callbacks of the versions differ only in the pointer types of their
// arguments.
using AnyModesCallback = HRESULT(WINAPI *)(void *descriptor, void *context);
using AnySurfacesCallback = HRESULT(WINAPI *)(void *surface, void *descriptor, void *context);

// Every method of every DirectDraw interface, forwarded to the object's one implementation
// with the caller's arguments and result unchanged; IDirect3D7's methods (on
// DirectDraw7Proxy) go to the object's IDirect3D7 base.
template <typename Front, typename Version>
class DirectDrawMethods : public Version::Interface {
    using Surface = typename Version::Surface;
    using Descriptor = typename Version::Descriptor;
    static constexpr DirectDrawForm form = Version::form;
    auto *target() { return static_cast<Front *>(this)->implementation(); }
    auto *direct3D7() { return static_cast<IDirect3D7 *>(target()); }

public:
    HRESULT STDMETHODCALLTYPE Compact() { return target()->compact(); }
    HRESULT STDMETHODCALLTYPE CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER *clipper, IUnknown *outer) { return target()->createClipper(flags, clipper, outer); }
    HRESULT STDMETHODCALLTYPE CreatePalette(DWORD flags, LPPALETTEENTRY colorTable, LPDIRECTDRAWPALETTE *palette, IUnknown *outer) { return target()->createPalette(flags, colorTable, palette, outer); }
    HRESULT STDMETHODCALLTYPE CreateSurface(Descriptor *descriptor, Surface **surface, IUnknown *outer) { return target()->createSurface(form, descriptor, reinterpret_cast<void **>(surface), outer); }
    HRESULT STDMETHODCALLTYPE DuplicateSurface(Surface *surface, Surface **duplicate) { return target()->duplicateSurface(surface, reinterpret_cast<void **>(duplicate)); }
    HRESULT STDMETHODCALLTYPE EnumDisplayModes(DWORD flags, Descriptor *descriptor, LPVOID context, typename Version::ModesCallback callback) { return target()->enumDisplayModes(form, flags, descriptor, context, reinterpret_cast<AnyModesCallback>(callback)); }
    HRESULT STDMETHODCALLTYPE EnumSurfaces(DWORD flags, Descriptor *descriptor, LPVOID context, typename Version::SurfacesCallback callback) { return target()->enumSurfaces(flags, descriptor, context, reinterpret_cast<AnySurfacesCallback>(callback)); }
    HRESULT STDMETHODCALLTYPE FlipToGDISurface() { return target()->flipToGDISurface(); }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) { return target()->getCaps(driverCaps, emulationCaps); }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(Descriptor *descriptor) { return target()->getDisplayMode(form, descriptor); }
    HRESULT STDMETHODCALLTYPE GetFourCCCodes(LPDWORD count, LPDWORD codes) { return target()->getFourCCCodes(count, codes); }
    HRESULT STDMETHODCALLTYPE GetGDISurface(Surface **surface) { return target()->getGDISurface(form, reinterpret_cast<void **>(surface)); }
    HRESULT STDMETHODCALLTYPE GetMonitorFrequency(LPDWORD frequency) { return target()->getMonitorFrequency(frequency); }
    HRESULT STDMETHODCALLTYPE GetScanLine(LPDWORD scanLine) { return target()->getScanLine(scanLine); }
    HRESULT STDMETHODCALLTYPE GetVerticalBlankStatus(WINBOOL *inBlank) { return target()->getVerticalBlankStatus(inBlank); }
    HRESULT STDMETHODCALLTYPE Initialize(GUID *guid) { return target()->initialize(guid); }
    HRESULT STDMETHODCALLTYPE RestoreDisplayMode() { return target()->restoreDisplayMode(); }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD flags) { return target()->setCooperativeLevel(window, flags); }
    // IDirectDraw's form, without refresh rate and flags.
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) { return target()->setDisplayMode(form, width, height, bitsPerPixel, 0, 0); }
    HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags) { return target()->setDisplayMode(form, width, height, bitsPerPixel, refreshRate, flags); }
    HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD flags, HANDLE event) { return target()->waitForVerticalBlank(flags, event); }
    // IDirectDraw2 and later
    HRESULT STDMETHODCALLTYPE GetAvailableVidMem(typename Version::Caps *caps, LPDWORD total, LPDWORD free) { return target()->getAvailableVidMem(caps, total, free); }
    // IDirectDraw4 and later
    HRESULT STDMETHODCALLTYPE GetSurfaceFromDC(HDC dc, Surface **surface) { return target()->getSurfaceFromDC(dc, reinterpret_cast<void **>(surface)); }
    HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() { return target()->restoreAllSurfaces(); }
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() { return target()->testCooperativeLevel(); }
    HRESULT STDMETHODCALLTYPE GetDeviceIdentifier(typename Version::Identifier *identifier, DWORD flags) { return target()->getDeviceIdentifier(form, identifier, flags); }
    // IDirectDraw7
    HRESULT STDMETHODCALLTYPE StartModeTest(LPSIZE modes, DWORD count, DWORD flags) { return target()->startModeTest(modes, count, flags); }
    HRESULT STDMETHODCALLTYPE EvaluateMode(DWORD flags, DWORD *timeout) { return target()->evaluateMode(flags, timeout); }
    // IDirect3D7
    HRESULT STDMETHODCALLTYPE EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void *context) { return direct3D7()->EnumDevices(callback, context); }
    HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID rclsid, IDirectDrawSurface7 *surface, struct IDirect3DDevice7 **device) { return direct3D7()->CreateDevice(rclsid, surface, device); }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer7 **buffer, DWORD flags) { return direct3D7()->CreateVertexBuffer(desc, buffer, flags); }
    HRESULT STDMETHODCALLTYPE EnumZBufferFormats(REFCLSID deviceIid, LPD3DENUMPIXELFORMATSCALLBACK callback, void *context) { return direct3D7()->EnumZBufferFormats(deviceIid, callback, context); }
    HRESULT STDMETHODCALLTYPE EvictManagedTextures() { return direct3D7()->EvictManagedTextures(); }
};

template <typename Version>
using DirectDrawProxy = VersionProxy<DirectDrawObject, Version, DirectDrawMethods>;
using DirectDraw2Proxy = DirectDrawProxy<DirectDraw2Version>;
using DirectDraw4Proxy = DirectDrawProxy<DirectDraw4Version>;
using DirectDraw7Proxy = DirectDrawProxy<DirectDraw7ProxyVersion>;

// The one implementation object behind IDirectDraw to IDirectDraw7 and IDirect3D to
// IDirect3D7. IDirectDraw and IDirect3D to IDirect3D3 are its own bases; the later
// DirectDraw versions (and IDirect3D7) are handed out as proxies, which forward to the
// matching base here. It lives while its own count or the sum of its proxies' counts is
// non-zero.
class DirectDrawObject final : public DirectDrawMethods<DirectDrawObject, DirectDraw1Version>,
                               public DirectDrawMethods<DirectDrawObject, DirectDraw2Version>,
                               public DirectDrawMethods<DirectDrawObject, DirectDraw4Version>,
                               public DirectDrawMethods<DirectDrawObject, DirectDraw7Version>,
                               public IDirect3D, public IDirect3D2, public IDirect3D3,
                               public IDirect3D7,
                               public ReferenceCounted<DirectDrawObject> {
public:
    // Returns nullptr when memory runs out.
    static DirectDrawObject *create();

    // The live object whose IDirect3D7 base this is, or nullptr once it has been deleted:
    // devices hold their owner without a reference. Under apiLock.
    static DirectDrawObject *liveOwnerOf(IDirect3D7 *base);
    static DirectDrawObject *liveOwnerOf(IDirect3D3 *base);
    static DirectDrawObject *liveOwnerOf(IDirect3D2 *base);

    DirectDraw2Proxy *directDraw2Proxy = nullptr;
    DirectDraw4Proxy *directDraw4Proxy = nullptr;
    DirectDraw7Proxy *directDraw7Proxy = nullptr;
    DWORD cooperativeLevelFlags = 0;
    DWORD direct3DVersion = 0;
    // The display mode was set up by CreateSurface from the client area of a window at a
    // windowed level, not asked for by the game, and the client area had this size once the
    // mode was set (the settings may have sized the window otherwise): a later primary
    // follows the window when the program has sized it anew.
    // A primary made while the window had no client area stands at the application's size
    // (the desktop's, before any mode) and records the size {0, 0}, so that the first use
    // after the program sizes its window sets the mode up.
    bool modeFollowsWindow = false;
    SIZE followedClientSize = {};

    // A windowed primary shows the window the program draws into: when the program has sized
    // its window anew since the mode was set (or no mode could be set yet), the mode is set
    // up at the window's client size and the primary laid out at it; a primary made before
    // the mode takes the mode's size. Called by the primary's Blt, BltFast, Lock, GetDC and
    // GetSurfaceDesc without apiLock held by the library. DD_OK when the primary can show
    // what is drawn into it; DDERR_INVALIDRECT while the window has no client area and
    // nothing shows the primary; DDERR_SURFACEBUSY while it is locked or its DC is out and
    // nothing shows it; the mode's failure as DDERR_SURFACELOST. The mode's placement may
    // move the window: moved, when given, receives how far its client area went, so that the
    // screen coordinates the game computed before the call still name the client area.
    HRESULT followWindowWith(SurfaceObject &primary, POINT *moved = nullptr);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return addRefOwn(); }
    ULONG STDMETHODCALLTYPE Release() override { return releaseOwn(); }
    // The end of the last reference (ReferenceCounted): the display mode goes back to the
    // desktop's if this object set up the device, and the object is deleted.
    void deleteUnreferenced(ApiLockGuard &lock);

    DirectDrawObject *implementation() { return this; }
    // The proxies' QueryInterface is the object's.
    HRESULT queryThroughProxy(REFIID riid, void **ppv) { return QueryInterface(riid, ppv); }

    // The one implementation of each DirectDraw method, whichever interface version was
    // called; descriptors and caps are the long form when takesLongDescriptor(form).
    HRESULT compact();
    HRESULT createClipper(DWORD flags, LPDIRECTDRAWCLIPPER *clipper, IUnknown *outer);
    HRESULT createPalette(DWORD flags, LPPALETTEENTRY colorTable, LPDIRECTDRAWPALETTE *palette, IUnknown *outer);
    HRESULT createSurface(DirectDrawForm form, void *descriptor, void **surface, IUnknown *outer);
    HRESULT duplicateSurface(const void *surface, void **duplicate);
    HRESULT enumDisplayModes(DirectDrawForm form, DWORD flags, void *descriptor, LPVOID context, AnyModesCallback callback);
    HRESULT enumSurfaces(DWORD flags, void *descriptor, LPVOID context, AnySurfacesCallback callback);
    HRESULT flipToGDISurface();
    HRESULT getCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps);
    HRESULT getDisplayMode(DirectDrawForm form, void *descriptor);
    HRESULT getFourCCCodes(LPDWORD count, LPDWORD codes);
    HRESULT getGDISurface(DirectDrawForm form, void **surface);
    HRESULT getMonitorFrequency(LPDWORD frequency);
    HRESULT getScanLine(LPDWORD scanLine);
    HRESULT getVerticalBlankStatus(WINBOOL *inBlank);
    HRESULT initialize(GUID *guid);
    HRESULT restoreDisplayMode();
    HRESULT setCooperativeLevel(HWND window, DWORD flags);
    HRESULT setDisplayMode(DirectDrawForm form, DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate, DWORD flags);
    HRESULT waitForVerticalBlank(DWORD flags, HANDLE event);
    HRESULT getAvailableVidMem(const void *caps, LPDWORD total, LPDWORD free);
    HRESULT getSurfaceFromDC(HDC dc, void **surface);
    HRESULT restoreAllSurfaces();
    HRESULT testCooperativeLevel();
    HRESULT getDeviceIdentifier(DirectDrawForm form, void *identifier, DWORD flags);
    HRESULT startModeTest(LPSIZE modes, DWORD count, DWORD flags);
    HRESULT evaluateMode(DWORD flags, DWORD *timeout);

    // IDirect3D
    HRESULT STDMETHODCALLTYPE Initialize(REFIID riid) override;
    HRESULT STDMETHODCALLTYPE EnumDevices(LPD3DENUMDEVICESCALLBACK cb, void *ctx) override;
    HRESULT STDMETHODCALLTYPE CreateLight(struct IDirect3DLight **light, IUnknown *outer) override;
    HRESULT STDMETHODCALLTYPE CreateMaterial(struct IDirect3DMaterial **material, IUnknown *outer) override;
    HRESULT STDMETHODCALLTYPE CreateViewport(struct IDirect3DViewport **viewport, IUnknown *outer) override;
    HRESULT STDMETHODCALLTYPE FindDevice(D3DFINDDEVICESEARCH *search, D3DFINDDEVICERESULT *result) override;
    // IDirect3D2
    HRESULT STDMETHODCALLTYPE CreateMaterial(struct IDirect3DMaterial2 **material, IUnknown *outer) override;
    HRESULT STDMETHODCALLTYPE CreateViewport(struct IDirect3DViewport2 **viewport, IUnknown *outer) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID rclsid, IDirectDrawSurface *surface, struct IDirect3DDevice2 **device) override;
    // IDirect3D3
    HRESULT STDMETHODCALLTYPE CreateMaterial(struct IDirect3DMaterial3 **material, IUnknown *outer) override;
    HRESULT STDMETHODCALLTYPE CreateViewport(struct IDirect3DViewport3 **viewport, IUnknown *outer) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID rclsid, IDirectDrawSurface4 *surface, struct IDirect3DDevice3 **device, IUnknown *outer) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer **buffer, DWORD flags, IUnknown *outer) override;
    HRESULT STDMETHODCALLTYPE EnumZBufferFormats(REFCLSID device_iid, LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx) override;
    HRESULT STDMETHODCALLTYPE EvictManagedTextures() override;
    // IDirect3D7
    HRESULT STDMETHODCALLTYPE EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, void *ctx) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(REFCLSID rclsid, IDirectDrawSurface7 *surface, struct IDirect3DDevice7 **device) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer7 **buffer, DWORD flags) override;

private:
    DirectDrawObject() = default;
    ~DirectDrawObject();
};
