// Surface creation and lookup methods of the DirectDraw object.
#include "common/api_lock.h"
#include "core/surface_layout.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

namespace {

SIZE clientSizeOf(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

// SetDisplayMode at the application's depth and refresh rate, with apiLock left around it.
HRESULT setUpMode(DirectDrawObject *object, ApiLockGuard &lock, DWORD width, DWORD height)
{
    const DWORD bitsPerPixel = settings.appBitsPerPixel, refreshRate = settings.appRefreshRate;
    lock.unlock();
    const HRESULT result =
        static_cast<IDirectDraw2 *>(object)->SetDisplayMode(width, height, bitsPerPixel, refreshRate, 0);
    lock.lock();
    return result;
}

// The display mode set up by CreateSurface at a windowed level: the window's size follows
// from here on, as it is after the mode's own placement of the window.
void followWindow(DirectDrawObject *object)
{
    object->modeFollowsWindow = true;
    object->followedClientSize = clientSizeOf(gameWindowRecord.gameWindow);
}

// The three forms of CreateSurface, after their own checks. The surface goes out through the
// proxy of the form's version, which owns the creation reference; the surface itself holds
// one reference on the DirectDraw proxy of that generation for its whole life, so that a
// live surface keeps the object alive whichever of its interfaces the game releases first.
HRESULT createSurfaceThrough(DirectDrawObject *object, const DDSURFACEDESC2 &descriptor,
                             REFIID surfaceInterface, IUnknown *directDrawProxy, void **out)
{
    ApiLockGuard lock;
    DWORD width = settings.appWidth, height = settings.appHeight;
    const bool windowedLevel = (object->cooperativeLevelFlags & (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE)) == 0;
    if (deviceRecord.direct3DDevice9 && object->modeFollowsWindow && windowedLevel &&
        (descriptor.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) && IsWindow(gameWindowRecord.gameWindow) == 1) {
        // A windowed program that lets its primary set the mode up changes its picture's size
        // by sizing its window to it and making a new primary.
        const SIZE client = clientSizeOf(gameWindowRecord.gameWindow);
        const SIZE followed = object->followedClientSize;
        if (client.cx > 0 && client.cy > 0 && (client.cx != followed.cx || client.cy != followed.cy)) {
            if (SUCCEEDED(setUpMode(object, lock, DWORD(client.cx), DWORD(client.cy))))
                followWindow(object);
            width = settings.appWidth;
            height = settings.appHeight;
        }
    } else if (!deviceRecord.direct3DDevice9 && object->cooperativeLevelFlags != 0) {
        // The device is gone (or never came) although a level was set: set the mode up again.
        HWND window = gameWindowRecord.gameWindow;
        DWORD level = object->cooperativeLevelFlags;
        lock.unlock();
        static_cast<IDirectDraw *>(object)->SetCooperativeLevel(window, level);
        lock.lock();
        if (IsWindow(gameWindowRecord.gameWindow) == 1) {
            const SIZE client = clientSizeOf(gameWindowRecord.gameWindow);
            if (windowedLevel && (client.cx <= 0 || client.cy <= 0)) {
                // No client area to set a mode from yet: the surfaces stand at the
                // application's size, and the primary follows the window once the program
                // sizes it.
                object->modeFollowsWindow = true;
                object->followedClientSize = {};
            } else {
                if (windowedLevel) {
                    width = DWORD(client.cx);
                    height = DWORD(client.cy);
                }
                if (SUCCEEDED(setUpMode(object, lock, width, height)) && windowedLevel)
                    followWindow(object);
            }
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
        surface->surface3Proxy->count.ownsCreationRef = true;
    else if (surfaceInterface == IID_IDirectDrawSurface4)
        surface->surface4Proxy->count.ownsCreationRef = true;
    else
        surface->surface7Proxy->count.ownsCreationRef = true;
    surface->ownerReference = directDrawProxy;
    *out = proxy;
    lock.unlock();
    directDrawProxy->AddRef();
    return DD_OK;
}

// What no surface can be, refused before anything (the mode set up for a first surface
// included) happens: a width or height of 0 given, both memory kinds at once, a FourCC no
// surface is served in.
HRESULT refusedDescriptor(const DDSURFACEDESC2 &descriptor)
{
    if (((descriptor.dwFlags & DDSD_WIDTH) && descriptor.dwWidth == 0) ||
        ((descriptor.dwFlags & DDSD_HEIGHT) && descriptor.dwHeight == 0))
        return DDERR_INVALIDPARAMS;
    constexpr DWORD bothMemories = DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY;
    if ((descriptor.ddsCaps.dwCaps & bothMemories) == bothMemories)
        return DDERR_INVALIDCAPS;
    const DWORD fourCC = descriptor.ddpfPixelFormat.dwFourCC;
    if ((descriptor.dwFlags & DDSD_PIXELFORMAT) && fourCC != 0 && !isBlockCompressedFourCC(fourCC))
        return DDERR_INVALIDPIXELFORMAT;
    return DD_OK;
}

bool sameSize(SIZE a, SIZE b)
{
    return a.cx == b.cx && a.cy == b.cy;
}

// GetGDISurface: the first primary surface in the table, which is the newest one.
HRESULT handOutPrimarySurface(SurfaceForm form, void **out)
{
    ApiLockGuard lock;
    if (!out)
        return E_INVALIDARG;
    for (LONG i = 0; i < surfaceTable.count; i++) {
        SurfaceObject *surface = surfaceTable.slots[i];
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

// IDirectDraw and IDirectDraw2 take the short descriptor and hand the surface out through its
// IDirectDrawSurface3, whose method table begins with the same methods in the same order as
// IDirectDrawSurface; the later versions through the surface proxy of their own version.
HRESULT DirectDrawObject::createSurface(DirectDrawForm form, void *descriptor, void **surface, IUnknown *outer)
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    if (!descriptor || !surface)
        return E_INVALIDARG;
    const DWORD size = *static_cast<const DWORD *>(descriptor);
    if (!takesLongDescriptor(form)) {
        const DDSURFACEDESC &shortDescriptor = *static_cast<const DDSURFACEDESC *>(descriptor);
        if (size != sizeof(DDSURFACEDESC))
            return DDERR_INVALIDPARAMS;
        if (const HRESULT refused = refusedDescriptor(longSurfaceDescriptor(shortDescriptor)))
            return refused;
        if (!deviceRecord.direct3D9 && cooperativeLevelFlags == DDSCL_NORMAL &&
            (shortDescriptor.ddsCaps.dwCaps & DDSCAPS_TEXTURE))
            return DDERR_NOCOOPERATIVELEVELSET;
        return createSurfaceThrough(this, longSurfaceDescriptor(shortDescriptor),
                                    IID_IDirectDrawSurface3, directDraw2Proxy, surface);
    }
    if (size != sizeof(DDSURFACEDESC2))
        return DDERR_INVALIDPARAMS;
    const DDSURFACEDESC2 &longDescriptor = *static_cast<const DDSURFACEDESC2 *>(descriptor);
    if (const HRESULT refused = refusedDescriptor(longDescriptor))
        return refused;
    if (form == DirectDrawForm::directDraw4)
        return createSurfaceThrough(this, longDescriptor, IID_IDirectDrawSurface4, directDraw4Proxy,
                                    surface);
    return createSurfaceThrough(this, longDescriptor, IID_IDirectDrawSurface7,
                                static_cast<IDirectDraw7 *>(directDraw7Proxy), surface);
}

HRESULT DirectDrawObject::followWindowWith(SurfaceObject &primary, POINT *moved)
{
    if (moved)
        *moved = {0, 0};
    ApiLockGuard lock;
    const DWORD levelFlags = cooperativeLevelFlags;
    if (!(primary.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) || !modeFollowsWindow ||
        levelFlags == 0 || (levelFlags & (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE)) || primary.backBuffer ||
        primary.zBuffer || primary.pixelMemoryIsCallers || IsWindow(gameWindowRecord.gameWindow) != 1)
        return DD_OK;
    const bool shown = deviceRecord.direct3DDevice9 && primary.renderTarget;
    const SIZE client = clientSizeOf(gameWindowRecord.gameWindow);
    // A minimised window, or one the program has not sized yet.
    if (client.cx <= 0 || client.cy <= 0)
        return shown ? DD_OK : DDERR_INVALIDRECT;
    // The settings may have placed the window at another size once the mode was set; only the
    // program's own sizing asks for a new mode.
    const bool newMode = !deviceRecord.direct3DDevice9 || !sameSize(client, followedClientSize);
    const DWORD width = newMode ? DWORD(client.cx) : settings.appWidth;
    const DWORD height = newMode ? DWORD(client.cy) : settings.appHeight;
    if (!newMode && primary.surfaceDesc.dwWidth == width && primary.surfaceDesc.dwHeight == height)
        return DD_OK;
    if (primary.surfaceDesc.dwWidth != width || primary.surfaceDesc.dwHeight != height) {
        const HRESULT relaid = primary.relayPixels(width, height);
        if (FAILED(relaid))
            return shown ? DD_OK : relaid;
    }
    if (newMode) {
        POINT before = {0, 0}, after = {0, 0};
        ClientToScreen(gameWindowRecord.gameWindow, &before);
        if (SUCCEEDED(setUpMode(this, lock, width, height)))
            followWindow(this);
        ClientToScreen(gameWindowRecord.gameWindow, &after);
        if (moved)
            *moved = {after.x - before.x, after.y - before.y};
    }
    if (!deviceRecord.direct3DDevice9)
        return DDERR_SURFACELOST;
    // A mode that was already the one asked for leaves the surfaces' objects alone.
    if (!primary.renderTarget)
        primary.recreateResources();
    return DD_OK;
}

HRESULT DirectDrawObject::duplicateSurface(const void *, void **)
{
    return E_NOTIMPL;
}

HRESULT DirectDrawObject::enumSurfaces(DWORD, void *, LPVOID, AnySurfacesCallback)
{
    return E_NOTIMPL;
}

HRESULT DirectDrawObject::getGDISurface(DirectDrawForm form, void **surface)
{
    SurfaceForm handedOut = SurfaceForm::surface1;
    if (form == DirectDrawForm::directDraw4)
        handedOut = SurfaceForm::surface4;
    else if (form == DirectDrawForm::directDraw7)
        handedOut = SurfaceForm::surface7;
    return handOutPrimarySurface(handedOut, surface);
}

HRESULT DirectDrawObject::getSurfaceFromDC(HDC, void **)
{
    return E_NOTIMPL;
}
