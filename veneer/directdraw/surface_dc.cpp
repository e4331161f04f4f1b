// Device contexts of surfaces: GDI draws on a DIB section of the surface's size and format,
// filled with the surface's pixels at every GetDC. Beside the DIB's bits the surface keeps a
// snapshot of what they were filled with, and ReleaseDC writes into pixelMemory exactly the
// pixels that differ from it: what GDI drew, nothing else. So GDI never sees stale or
// made-up colours, pixels the game or the device changed meanwhile are not overwritten, and
// the page comparison finds only the pages GDI reached.
#include "directdraw/surface_dc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/api_lock.h"
#include "core/blit.h"
#include "directdraw/directdraw.h"
#include "directdraw/palette.h"
#include "directdraw/surface.h"

namespace {

// The BITMAPINFO: its header and 256 colours. The snapshot of the DIB's bits follows it in
// the same block, so that the surface's final Release frees both with the one free().
constexpr std::size_t bitmapInfoBytes = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
static_assert(bitmapInfoBytes == 1064, "the header and a full colour table");

struct DibGeometry {
    DWORD width;
    DWORD height;
    DWORD bitCount;
    std::size_t pitch;
    std::size_t bytes;
};

// The DIB's own size, from the header built at the first GetDC.
DibGeometry dibGeometry(const BITMAPINFOHEADER &header)
{
    DibGeometry geometry = {DWORD(header.biWidth), DWORD(-header.biHeight), header.biBitCount, 0, 0};
    dibRowBytes(geometry.width, geometry.bitCount, geometry.pitch);
    geometry.bytes = geometry.pitch * geometry.height;
    return geometry;
}

BYTE *snapshotOf(const SurfaceDcState &state)
{
    return reinterpret_cast<BYTE *>(state.bitmapInfo) + bitmapInfoBytes;
}

bool allocateBitmapInfo(SurfaceObject &surface)
{
    const DDSURFACEDESC2 &desc = surface.surfaceDesc;
    const DWORD width = desc.dwWidth, height = desc.dwHeight;
    const DWORD bitCount = desc.ddpfPixelFormat.dwRGBBitCount;
    constexpr DWORD largestSide = DWORD(std::numeric_limits<LONG>::max());
    std::size_t pitch = 0;
    if (width > largestSide || height > largestSide || bitCount > 0xFFFF ||
        !dibRowBytes(width, bitCount, pitch))
        return false;
    const std::size_t room = std::numeric_limits<std::size_t>::max() - bitmapInfoBytes;
    if (height != 0 && pitch > room / height)
        return false;
    void *block = malloc(bitmapInfoBytes + pitch * height);
    if (!block)
        return false;
    memset(block, 0, bitmapInfoBytes);
    BITMAPINFO *info = static_cast<BITMAPINFO *>(block);
    BITMAPINFOHEADER &header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = LONG(width);
    header.biHeight = -LONG(height); // top-down, like the surface's rows
    header.biPlanes = 1;
    header.biBitCount = WORD(bitCount);
    header.biCompression = BI_RGB;
    surface.dcState.bitmapInfo = info;
    return true;
}

bool paletteIndexed(const SurfaceObject &surface)
{
    return surface.dcState.bitmapInfo->bmiHeader.biBitCount == 8;
}

// The parts of the BITMAPINFO that follow the surface's current state: the palette's
// colours for 8 bits (kept as they were without a palette), the masks for 16 bits.
void setDepthParts(SurfaceObject &surface)
{
    BITMAPINFO &info = *surface.dcState.bitmapInfo;
    const DDPIXELFORMAT &format = surface.surfaceDesc.ddpfPixelFormat;
    info.bmiHeader.biCompression = BI_RGB;
    switch (info.bmiHeader.biBitCount) {
    case 8:
        if (surface.palette) {
            for (DWORD i = 0; i < PaletteObject::entryCount; ++i) {
                const PALETTEENTRY &entry = surface.palette->entries[i];
                info.bmiColors[i] = {entry.peBlue, entry.peGreen, entry.peRed, 0};
            }
        }
        break;
    case 16: {
        info.bmiHeader.biCompression = BI_BITFIELDS;
        const DWORD masks[3] = {format.dwRBitMask, format.dwGBitMask, format.dwBBitMask};
        memcpy(info.bmiColors, masks, sizeof masks);
        break;
    }
    default:
        break;
    }
}

// A DIB section outlives palette changes: its colour table follows the palette instead.
void refreshColorTable(SurfaceObject &surface)
{
    SurfaceDcState &state = surface.dcState;
    if (paletteIndexed(surface) && surface.palette && state.dc && state.bitmap)
        SetDIBColorTable(state.dc, 0, PaletteObject::entryCount, state.bitmapInfo->bmiColors);
}

// The pixels surface and DIB share. The DIB keeps the size of its first GetDC, and the
// surface can only shrink since (SetSurfaceDesc), so the surface's rows always fit in it.
struct SharedPixels {
    DWORD width;
    DWORD rows;
    DWORD bytesPerPixel;
    std::size_t pixelPitch;
};

bool sharedPixels(const SurfaceObject &surface, const DibGeometry &dib, SharedPixels &shared)
{
    const DDSURFACEDESC2 &desc = surface.surfaceDesc;
    const DWORD bitCount = desc.ddpfPixelFormat.dwRGBBitCount;
    if (bitCount == 0 || bitCount % 8 != 0 || bitCount != dib.bitCount || desc.dwWidth > dib.width ||
        desc.dwHeight > dib.height || !surface.pixelMemory)
        return false;
    shared = {desc.dwWidth, desc.dwHeight, bitCount / 8, surface.rowPitch()};
    const std::uint64_t bytes = std::uint64_t(shared.pixelPitch) * shared.rows;
    return bytes <= surface.pixelBytes;
}

// The internal Lock and Unlock around every look at pixelMemory: Lock brings in what the
// device drew, the version-1 Unlock converts and uploads what was written at once.
void lockSurface(SurfaceObject &surface)
{
    surface.lockUnderApiLock(SurfaceForm::surface4, nullptr, &surface.surfaceDesc, 0);
}

void unlockSurface(SurfaceObject &surface)
{
    surface.unlockUnderApiLock(SurfaceForm::surface1);
}

// Under an open Lock: what GDI drew since the last fill goes into pixelMemory.
void copyDrawnPixelsBack(SurfaceObject &surface)
{
    const SurfaceDcState &state = surface.dcState;
    if (!state.bits)
        return;
    const DibGeometry dib = dibGeometry(state.bitmapInfo->bmiHeader);
    SharedPixels shared;
    if (!sharedPixels(surface, dib, shared) || shared.bytesPerPixel > 4)
        return;
    copyChangedDibPixels(static_cast<const BYTE *>(state.bits), snapshotOf(state), dib.pitch,
                         surface.pixelMemory, shared.pixelPitch, shared.width, shared.rows,
                         shared.bytesPerPixel);
}

// Under an open Lock: the DIB shows the surface's pixels, and the snapshot remembers them.
void fillDibFromSurface(SurfaceObject &surface)
{
    const SurfaceDcState &state = surface.dcState;
    if (!state.bits)
        return;
    const DibGeometry dib = dibGeometry(state.bitmapInfo->bmiHeader);
    SharedPixels shared;
    if (sharedPixels(surface, dib, shared))
        copyRowsIntoDib(surface.pixelMemory, shared.pixelPitch, shared.rows,
                        static_cast<BYTE *>(state.bits), dib.pitch);
    memcpy(snapshotOf(state), state.bits, dib.bytes);
}

} // namespace

void settleDeviceContext(SurfaceObject &surface)
{
    SurfaceDcState &state = surface.dcState;
    if (!state.handedOut)
        return;
    // Not handed out while the Lock below runs, so that Lock does not turn to the DC itself.
    state.handedOut = 0;
    setDepthParts(surface);
    refreshColorTable(surface);
    lockSurface(surface);
    GdiFlush();
    copyDrawnPixelsBack(surface);
    fillDibFromSurface(surface);
    unlockSurface(surface);
    state.handedOut = 1;
}

HRESULT SurfaceObject::getDC(HDC *lphDC)
{
    if (!lphDC)
        return E_INVALIDARG;
    if (owner)
        owner->followWindowWith(*this);
    ApiLockGuard lock;
    SurfaceDcState &state = dcState;
    // Asked again before ReleaseDC: the same DC, brought up to date.
    if (state.handedOut) {
        settleDeviceContext(*this);
        *lphDC = state.dc;
        return DD_OK;
    }
    if (!state.dc) {
        state.dc = CreateCompatibleDC(nullptr);
        if (!state.dc)
            return DDERR_CANTCREATEDC;
    }
    if (!state.bitmapInfo && !allocateBitmapInfo(*this))
        return DDERR_OUTOFMEMORY;
    setDepthParts(*this);
    if (!state.bitmap) {
        void *bits = nullptr;
        state.bitmap = CreateDIBSection(state.dc, state.bitmapInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
        // Without a DIB the game still gets a DC to draw on, but nothing of it comes back.
        if (!state.bitmap) {
            *lphDC = state.dc;
            return DD_OK;
        }
        state.bits = bits;
    }
    // What SelectObject gives back is never deleted: it is the DC's stock bitmap, this DIB
    // itself (a ReleaseDC with another HDC left it selected) or a bitmap of the game's.
    SelectObject(state.dc, state.bitmap);
    refreshColorTable(*this);
    lockSurface(*this);
    GdiFlush();
    fillDibFromSurface(*this);
    unlockSurface(*this);
    state.handedOut = 1;
    *lphDC = state.dc;
    return DD_OK;
}

HRESULT SurfaceObject::releaseDC(HDC hDC)
{
    if (!hDC)
        return E_INVALIDARG;
    ApiLockGuard lock;
    SurfaceDcState &state = dcState;
    if (state.handedOut) {
        state.handedOut = 0;
        lockSurface(*this);
        GdiFlush();
        copyDrawnPixelsBack(*this);
        unlockSurface(*this);
    }
    // The DIB and its BITMAPINFO stay for the next GetDC.
    if (hDC == state.dc) {
        DeleteDC(state.dc);
        state.dc = nullptr;
    }
    return DD_OK;
}
