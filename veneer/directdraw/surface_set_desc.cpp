// SetSurfaceDesc, and the game's own pixel buffer that it and CreateSurface may hand over.
//
// Without DDSD_LPSURFACE nothing is reallocated and no Direct3D 9 object is made again, so
// the descriptor may not describe more than the surface has: its memory stays pixelMemory
// with its rows where they are, and the size and depth can only stay or shrink, or every
// later conversion would read and write past the pixels and the Direct3D 9 objects made for
// them.
//
// With DDSD_LPSURFACE the game's buffer becomes the pixels (programs that draw into memory
// of their own and blit it to the screen depend on it). Only a surface whose pixels nothing
// else depends on can take one: not the primary, not a member of a flip or mip chain (Flip
// trades memory between them), not a Z buffer, not a texture that has its Direct3D 9 objects
// already, and only with the size and format the surface has. Its rows may lie further apart
// than packed rows only on a surface without Direct3D 9 objects.
#include <cstdint>

#include "common/api_lock.h"
#include "core/surface_layout.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

namespace {

// Whether every byte of [start, start + bytes) is committed memory the process may write.
bool writableMemory(const void *start, SIZE_T bytes)
{
    const auto first = reinterpret_cast<ULONG_PTR>(start);
    if (bytes == 0 || first + bytes < first)
        return false;
    const ULONG_PTR end = first + bytes;
    constexpr DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE |
                               PAGE_EXECUTE_WRITECOPY;
    for (ULONG_PTR at = first; at < end;) {
        MEMORY_BASIC_INFORMATION region = {};
        if (VirtualQuery(reinterpret_cast<const void *>(at), &region, sizeof region) == 0)
            return false;
        if (region.State != MEM_COMMIT || !(region.Protect & writable) ||
            (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)))
            return false;
        const ULONG_PTR regionEnd = reinterpret_cast<ULONG_PTR>(region.BaseAddress) + region.RegionSize;
        if (regionEnd <= at)
            return false;
        at = regionEnd;
    }
    return true;
}

// The surface of ours whose own block holds address, other than except.
const SurfaceObject *surfaceOwningMemory(const void *address, const SurfaceObject *except)
{
    const auto at = reinterpret_cast<ULONG_PTR>(address);
    for (LONG slot = 0; slot < surfaceTable.count; ++slot) {
        const SurfaceObject *other = surfaceTable.slots[slot];
        if (!other || other == except)
            continue;
        const BYTE *blocks[] = {other->pixelMemoryIsCallers ? nullptr : other->pixelMemory,
                                other->retiredPixelMemory};
        for (const BYTE *block : blocks) {
            const auto base = reinterpret_cast<ULONG_PTR>(block);
            if (block && at >= base && at - base <= other->pixelBytes)
                return other;
        }
    }
    return nullptr;
}

// Surfaces with these capabilities have Direct3D 9 objects, whose conversions walk packed rows.
constexpr DWORD objectCaps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE | DDSCAPS_ZBUFFER;

bool canTakeCallerMemory(const SurfaceObject &surface, const DDSURFACEDESC2 &desc, bool atCreation)
{
    const DWORD caps = desc.ddsCaps.dwCaps;
    if (!(caps & DDSCAPS_SYSTEMMEMORY) || (caps & DDSCAPS_VIDEOMEMORY))
        return false;
    if (caps & (DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_FRONTBUFFER | DDSCAPS_BACKBUFFER |
                DDSCAPS_MIPMAP))
        return false;
    if (surface.rootSurface || surface.backBuffer || surface.nextMipLevel)
        return false;
    if (atCreation && (caps & DDSCAPS_COMPLEX) &&
        (((desc.dwFlags & DDSD_BACKBUFFERCOUNT) && desc.dwBackBufferCount > 0) ||
         ((desc.dwFlags & DDSD_MIPMAPCOUNT) && desc.dwMipMapCount > 1)))
        return false;
    // The depth write-back finds the game's changes only in the library's own memory, by its
    // copy.
    if (caps & DDSCAPS_ZBUFFER)
        return false;
    if (caps & DDSCAPS_TEXTURE) {
        const bool hasObjects = atCreation ? deviceRecord.direct3DDevice9 != nullptr
                                           : surface.texture || surface.sysmemTexture;
        if (hasObjects)
            return false;
    }
    return desc.ddpfPixelFormat.dwFourCC == 0;
}

// The pixels mean the same (dwSize aside).
bool samePixelFormat(const DDPIXELFORMAT &a, const DDPIXELFORMAT &b)
{
    return a.dwFlags == b.dwFlags && a.dwFourCC == b.dwFourCC && a.dwRGBBitCount == b.dwRGBBitCount &&
           a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
           a.dwBBitMask == b.dwBBitMask && a.dwRGBAlphaBitMask == b.dwRGBAlphaBitMask;
}

HRESULT replaceDescriptor(SurfaceObject &surface, DDSURFACEDESC2 given)
{
    const DDSURFACEDESC2 &current = surface.surfaceDesc;
    const DDPIXELFORMAT &format = given.ddpfPixelFormat;
    if (given.dwWidth > current.dwWidth || given.dwHeight > current.dwHeight ||
        format.dwRGBBitCount != current.ddpfPixelFormat.dwRGBBitCount ||
        format.dwFourCC != current.ddpfPixelFormat.dwFourCC)
        return DDERR_INVALIDPARAMS;
    auto layout = surfaceLayout(given.dwWidth, given.dwHeight, format.dwRGBBitCount, format.dwFourCC);
    if (!layout || layout->pixelBytes > surface.pixelBytes)
        return DDERR_INVALIDPARAMS;
    if (surface.callerPitch && (given.ddsCaps.dwCaps & objectCaps))
        return DDERR_INVALIDPARAMS;

    // The game's own buffer, unless it names the memory the surface has already.
    const bool newBuffer = (given.dwFlags & DDSD_LPSURFACE) && given.lpSurface != surface.pixelMemory;
    if (newBuffer) {
        if (given.dwWidth != current.dwWidth || given.dwHeight != current.dwHeight ||
            !samePixelFormat(format, current.ddpfPixelFormat))
            return DDERR_INVALIDPARAMS;
        const HRESULT taken = surface.takeCallerMemory(given, false);
        if (FAILED(taken))
            return taken;
    }

    given.dwSize = sizeof(DDSURFACEDESC2);
    given.lpSurface = surface.pixelMemory;
    if (format.dwFourCC != 0) {
        given.dwFlags = (given.dwFlags & ~DWORD(DDSD_PITCH)) | DDSD_LINEARSIZE;
        given.dwLinearSize = layout->linearSize;
    } else {
        given.dwFlags = (given.dwFlags & ~DWORD(DDSD_LINEARSIZE)) | DDSD_PITCH;
        // A smaller size keeps the rows of a game's padded buffer where they are.
        given.lPitch = surface.callerPitch ? LONG(surface.callerPitch) : LONG(layout->pitch);
    }
    surface.surfaceDesc = given;
    return DD_OK;
}

} // namespace

HRESULT SurfaceObject::takeCallerMemory(const DDSURFACEDESC2 &desc, bool atCreation)
{
    // A descriptor copied from another surface of ours after its Lock names that surface's
    // memory: CreateSurface then makes the pixels of its own, as it always did. Sharing the
    // block would leave this surface over freed memory once the other goes.
    if (atCreation && (!desc.lpSurface || surfaceOwningMemory(desc.lpSurface, this)))
        return S_FALSE;
    if (!desc.lpSurface || !canTakeCallerMemory(*this, desc, atCreation))
        return DDERR_INVALIDPARAMS;
    // GDI's copy of the pixels would be written back over the game's buffer.
    if (dcState.handedOut)
        return DDERR_SURFACEBUSY;
    auto layout = surfaceLayout(desc.dwWidth, desc.dwHeight, desc.ddpfPixelFormat.dwRGBBitCount, 0);
    if (!layout)
        return DDERR_INVALIDPARAMS;
    // Rows further apart than packed rows (a program that rounds its rows up to whole words)
    // are served where only the blitter, Lock, the device context and Load read the pixels;
    // the conversions into Direct3D 9 objects walk packed rows.
    DWORD pitch = layout->pitch;
    if (desc.dwFlags & DDSD_PITCH) {
        if (desc.lPitch < LONG(layout->pitch))
            return DDERR_INVALIDPARAMS;
        pitch = DWORD(desc.lPitch);
        if (pitch != layout->pitch &&
            ((desc.ddsCaps.dwCaps | surfaceDesc.ddsCaps.dwCaps) & objectCaps))
            return DDERR_INVALIDPARAMS;
    }
    const std::uint64_t bytes = std::uint64_t(pitch) * desc.dwHeight;
    if (bytes > 0xFFFFFFFFu || !writableMemory(desc.lpSurface, SIZE_T(bytes)) ||
        surfaceOwningMemory(desc.lpSurface, this))
        return DDERR_INVALIDPARAMS;

    if (!pixelMemoryIsCallers && pixelMemory) {
        // A second buffer of the game's leaves nothing to keep; the library's own block stays.
        retiredPixelMemory = pixelMemory;
    }
    pixelMemory = static_cast<BYTE *>(desc.lpSurface);
    pixelMemoryIsCallers = true;
    callerPitch = pitch != layout->pitch ? pitch : 0;
    pixelBytes = DWORD(bytes);
    pixelMemoryBytes = DWORD(bytes);
    surfaceDesc.lpSurface = pixelMemory;
    surfaceDesc.lPitch = LONG(rowPitch());
    // The game's buffer holds the picture now; whatever the device drew before is gone.
    gpuWritten = 0;
    return DD_OK;
}

HRESULT SurfaceObject::setSurfaceDesc(SurfaceForm form, void *descriptor, DWORD flags)
{
    ApiLockGuard lock;
    if (!descriptor)
        return E_INVALIDARG;
    const DWORD size = *static_cast<const DWORD *>(descriptor);
    if (takesLongDescriptor(form)) {
        if (size < sizeof(DDSURFACEDESC2))
            return E_INVALIDARG;
        return replaceDescriptor(*this, *static_cast<DDSURFACEDESC2 *>(descriptor));
    }
    if (size < sizeof(DDSURFACEDESC))
        return E_INVALIDARG;
    // The short form replaces what the two layouts share; the later fields stay.
    DDSURFACEDESC2 given = surfaceDesc;
    memcpy(&given, descriptor, sizeof(DDSURFACEDESC));
    return replaceDescriptor(*this, given);
}
