// What a surface reports about itself: capabilities, pixel format and descriptor.
#include "common/api_lock.h"
#include "directdraw/directdraw.h"
#include "directdraw/surface.h"

// Answers a surface's queries by copying from its surfaceDesc, a long descriptor, while holding
// the API lock. The form tells which structure the caller's interface version expects, and older
// ones get a shortened copy. Both conversions are raw byte copies, so they depend on the sizes
// asserted here.
static_assert(sizeof(DDSURFACEDESC) == 108 && sizeof(DDSURFACEDESC2) == 124,
              "the two descriptors agree up to ddsCaps.dwCaps");

// The copy stops after 108 of the 124 bytes, so the later capability words and the texture stage
// are dropped.
DDSURFACEDESC shortSurfaceDescriptor(const DDSURFACEDESC2 &descriptor)
{
    DDSURFACEDESC out;
    memcpy(&out, &descriptor, sizeof(out));
    out.dwSize = sizeof(DDSURFACEDESC);
    out.dwReserved = 0;
    return out;
}

DDSURFACEDESC2 longSurfaceDescriptor(const DDSURFACEDESC &descriptor)
{
    DDSURFACEDESC2 out = {};
    // Fills the first 108 bytes; the last 16 stay zero.
    memcpy(&out, &descriptor, sizeof(descriptor));
    out.dwSize = sizeof(DDSURFACEDESC2);
    out.dwReserved = 0;
    return out;
}

HRESULT SurfaceObject::getCaps(SurfaceForm form, void *caps)
{
    ApiLockGuard lock;
    if (!caps)
        return E_INVALIDARG;
    // An older caller's DDSCAPS has room for dwCaps alone; a whole DDSCAPS2 would overrun it.
    if (takesLongDescriptor(form))
        *static_cast<DDSCAPS2 *>(caps) = surfaceDesc.ddsCaps;
    else
        static_cast<DDSCAPS *>(caps)->dwCaps = surfaceDesc.ddsCaps.dwCaps;
    return DD_OK;
}

HRESULT SurfaceObject::getPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat)
{
    ApiLockGuard lock;
    if (!lpDDPixelFormat)
        return E_INVALIDARG;
    *lpDDPixelFormat = surfaceDesc.ddpfPixelFormat;
    return DD_OK;
}

// A descriptor is written only into a caller's structure that says it has room for it. A
// windowed primary reports the size of the window it follows.
HRESULT SurfaceObject::getSurfaceDesc(SurfaceForm form, void *descriptor)
{
    if (!descriptor)
        return E_INVALIDARG;
    if (owner)
        owner->followWindowWith(*this);
    ApiLockGuard lock;
    const DWORD room = *static_cast<const DWORD *>(descriptor);
    if (takesLongDescriptor(form)) {
        if (room < sizeof(DDSURFACEDESC2))
            return E_INVALIDARG;
        *static_cast<DDSURFACEDESC2 *>(descriptor) = surfaceDesc;
    } else {
        if (room < sizeof(DDSURFACEDESC))
            return E_INVALIDARG;
        *static_cast<DDSURFACEDESC *>(descriptor) = shortSurfaceDescriptor(surfaceDesc);
    }
    return DD_OK;
}
