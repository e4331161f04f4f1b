// The palette and the clipper of a surface. The palette is held without a reference (its
// last Release detaches it from every surface); the clipper with one.
#include <algorithm>
#include <vector>

#include "common/api_lock.h"
#include "directdraw/clipper.h"
#include "directdraw/palette.h"
#include "directdraw/surface.h"

HRESULT SurfaceObject::getPalette(LPDIRECTDRAWPALETTE *lplpDDPalette)
{
    ApiLockGuard lock;
    if (!lplpDDPalette)
        return E_INVALIDARG;
    if (!palette)
        return DDERR_NOPALETTEATTACHED;
    PaletteObject *attached = palette;
    *lplpDDPalette = attached;
    lock.unlock();
    attached->AddRef();
    return DD_OK;
}

HRESULT SurfaceObject::setPalette(LPDIRECTDRAWPALETTE lpDDPalette)
{
    ApiLockGuard lock;
    PaletteObject *given = nullptr;
    if (lpDDPalette) {
        given = PaletteObject::fromInterface(lpDDPalette);
        if (!given)
            return E_INVALIDARG;
    }
    // Every surface of the flip chain shows through the same palette. The chain is walked
    // here, under the lock, rather than through each back buffer's own SetPalette: a chain
    // that leads back into itself then ends where it closes instead of recursing for ever.
    try {
        std::vector<SurfaceObject *> visited;
        for (SurfaceObject *surface = this; surface; surface = surface->backBuffer) {
            if (std::find(visited.begin(), visited.end(), surface) != visited.end())
                break;
            visited.push_back(surface);
            surface->palette = given;
        }
    } catch (...) {
        // Out of memory to remember the chain: the surface itself still gets the palette.
        palette = given;
        return DDERR_OUTOFMEMORY;
    }
    // A new palette on the screen shows at once, as new entries do.
    if (given && surfaceDesc.ddpfPixelFormat.dwRGBBitCount == 8 &&
        (surfaceDesc.ddsCaps.dwCaps & (DDSCAPS_PRIMARYSURFACE | DDSCAPS_BACKBUFFER)))
        refreshScreenShowingPalette(given);
    return DD_OK;
}

HRESULT SurfaceObject::getClipper(LPDIRECTDRAWCLIPPER *lplpDDClipper)
{
    ApiLockGuard lock;
    if (!lplpDDClipper)
        return E_INVALIDARG;
    if (!clipper)
        return DDERR_NOCLIPPERATTACHED;
    ClipperObject *attached = clipper;
    *lplpDDClipper = attached;
    lock.unlock();
    attached->AddRef();
    return DD_OK;
}

HRESULT SurfaceObject::setClipper(LPDIRECTDRAWCLIPPER lpDDClipper)
{
    ApiLockGuard lock;
    if (!lpDDClipper) {
        if (!clipper)
            return DDERR_NOCLIPPERATTACHED;
        ClipperObject *detached = clipper;
        clipper = nullptr;
        lock.unlock();
        detached->Release();
        return DD_OK;
    }
    ClipperObject *given = ClipperObject::fromInterface(lpDDClipper);
    if (!given)
        return E_INVALIDARG;
    if (given == clipper)
        return DD_OK;
    ClipperObject *replaced = clipper;
    clipper = given;
    lock.unlock();
    given->AddRef();
    if (replaced)
        replaced->Release();
    return DD_OK;
}
