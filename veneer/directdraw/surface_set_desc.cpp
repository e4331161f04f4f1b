// SetSurfaceDesc: the game replaces the surface's descriptor. Nothing is reallocated and no
// Direct3D 9 object is made again, so the descriptor may not describe more than the surface
// has: its memory stays pixelMemory with packed rows, and the size and depth can only stay or
// shrink, or every later conversion would read and write past the pixels and the Direct3D 9
// objects made for them.
#include "common/api_lock.h"
#include "core/surface_layout.h"
#include "directdraw/surface.h"

namespace {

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

    given.dwSize = sizeof(DDSURFACEDESC2);
    given.lpSurface = surface.pixelMemory;
    if (format.dwFourCC != 0) {
        given.dwFlags = (given.dwFlags & ~DWORD(DDSD_PITCH)) | DDSD_LINEARSIZE;
        given.dwLinearSize = layout->linearSize;
    } else {
        given.dwFlags = (given.dwFlags & ~DWORD(DDSD_LINEARSIZE)) | DDSD_PITCH;
        given.lPitch = LONG(layout->pitch);
    }
    surface.surfaceDesc = given;
    return DD_OK;
}

} // namespace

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
