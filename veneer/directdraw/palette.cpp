#include "directdraw/palette.h"

#include <new>

#include "common/api_lock.h"
#include "directdraw/surface.h"

namespace {

LiveObjects<PaletteObject> livePalettes;

constexpr PALETTEENTRY black = {0, 0, 0, 0};
constexpr PALETTEENTRY white = {0xFF, 0xFF, 0xFF, 0xFF};

// How many bytes a colour table of these caps holds: 2, 4, 16 or 256 entries by the size
// flag (the smallest when several are given, all 256 when none is), one byte each with
// DDPCAPS_8BITENTRIES. A game that makes a 16-colour palette hands over 16 entries, and
// nothing past them is read.
DWORD paletteEntries(DWORD caps)
{
    if (caps & DDPCAPS_1BIT)
        return 2;
    if (caps & DDPCAPS_2BIT)
        return 4;
    if (caps & DDPCAPS_4BIT)
        return 16;
    return PaletteObject::entryCount;
}

DWORD colorTableBytes(DWORD caps)
{
    DWORD entrySize = (caps & DDPCAPS_8BITENTRIES) ? 1 : sizeof(PALETTEENTRY);
    return paletteEntries(caps) * entrySize;
}

// A range of entries lies inside a table of so many entries; base + count is not formed, so
// that no sum can wrap around into a small number.
bool rangeFits(DWORD base, DWORD count, DWORD entries = PaletteObject::entryCount)
{
    return base <= entries && count <= entries - base;
}

// Every surface that shows this palette loses it (surfaces hold no reference on it).
void detachPaletteFromSurfaces(PaletteObject *palette)
{
    LONG count = surfaceTable.count;
    for (LONG slot = 0; slot < count; slot++) {
        SurfaceObject *surface = surfaceTable.slots[slot];
        if (surface && surface->palette == palette)
            surface->palette = nullptr;
    }
}

// The hook through which palette animation reaches the screen: the surface's Lock and the
// version-1 Unlock, with apiLock held, convert every pixel through the new entries at once
// (a stale copy counts every page as changed), and Unlock of the primary surface raises
// presentPending.
void reconvertSurfaceThroughPalette(SurfaceObject *surface)
{
    surface->lockUnderApiLock(SurfaceForm::surface4, nullptr, &surface->surfaceDesc, DDLOCK_WRITEONLY);
    surface->convertedCopyStale = 1;
    surface->unlockUnderApiLock(SurfaceForm::surface1);
}

} // namespace

void refreshScreenShowingPalette(PaletteObject *palette)
{
    // The screen is the primary surface, wherever the table lists it; a back buffer only
    // where no primary shows this palette (its Flip converts it again in any case).
    SurfaceObject *chosen = nullptr;
    LONG count = surfaceTable.count;
    for (LONG slot = 0; slot < count; slot++) {
        SurfaceObject *surface = surfaceTable.slots[slot];
        if (!surface || surface->palette != palette)
            continue;
        const DWORD caps = surface->surfaceDesc.ddsCaps.dwCaps;
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            chosen = surface;
            break;
        }
        if ((caps & DDSCAPS_BACKBUFFER) && !chosen)
            chosen = surface;
    }
    if (chosen)
        reconvertSurfaceThroughPalette(chosen);
}

const ServedInterface<PaletteObject> PaletteObject::servedInterfaces[1] = {
    served<PaletteObject, IDirectDrawPalette>(IID_IDirectDrawPalette),
};

PaletteObject *PaletteObject::create(DWORD caps, const PALETTEENTRY *colorTable)
{
    PaletteObject *palette = new (std::nothrow) PaletteObject;
    if (!palette)
        return nullptr;
    palette->caps = caps;
    if (colorTable)
        memcpy(palette->entries, colorTable, colorTableBytes(caps));
    palette->keepBlackAndWhite();
    ApiLockGuard lock;
    livePalettes.add(palette);
    return palette;
}

PaletteObject *PaletteObject::fromInterface(IDirectDrawPalette *palette)
{
    if (!palette)
        return nullptr;
    return livePalettes.find([palette](PaletteObject *live) {
        return static_cast<IDirectDrawPalette *>(live) == palette;
    });
}

void PaletteObject::keepBlackAndWhite()
{
    if (caps & DDPCAPS_ALLOW256)
        return;
    entries[0] = black;
    entries[entryCount - 1] = white;
}

void PaletteObject::finalRelease()
{
    detachPaletteFromSurfaces(this);
    livePalettes.remove(this);
}

HRESULT STDMETHODCALLTYPE PaletteObject::GetCaps(LPDWORD lpdwCaps)
{
    if (!lpdwCaps)
        return E_INVALIDARG;
    ApiLockGuard lock;
    *lpdwCaps = caps;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE PaletteObject::GetEntries(DWORD, DWORD dwBase, DWORD dwNumEntries, LPPALETTEENTRY lpEntries)
{
    if (!lpEntries || !rangeFits(dwBase, dwNumEntries))
        return E_INVALIDARG;
    ApiLockGuard lock;
    memcpy(lpEntries, entries + dwBase, dwNumEntries * sizeof(PALETTEENTRY));
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE PaletteObject::Initialize(LPDIRECTDRAW, DWORD, LPPALETTEENTRY)
{
    return E_NOTIMPL;
}

// A palette of 2, 4 or 16 colours takes no entry past its last.
HRESULT STDMETHODCALLTYPE PaletteObject::SetEntries(DWORD, DWORD dwStartingEntry, DWORD dwCount, LPPALETTEENTRY lpEntries)
{
    if (!lpEntries)
        return E_INVALIDARG;
    ApiLockGuard lock;
    if (!rangeFits(dwStartingEntry, dwCount, paletteEntries(caps)))
        return DDERR_INVALIDPARAMS;
    memcpy(entries + dwStartingEntry, lpEntries, dwCount * sizeof(PALETTEENTRY));
    keepBlackAndWhite();
    refreshScreenShowingPalette(this);
    return DD_OK;
}
