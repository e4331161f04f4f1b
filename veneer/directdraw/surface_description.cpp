// What a surface reports about itself: capabilities, pixel format and descriptor.
#include "common/api_lock.h"
#include "directdraw/surface.h"

static_assert(sizeof(DDSURFACEDESC) == 108 && sizeof(DDSURFACEDESC2) == 124,
              "the two descriptors agree up to ddsCaps.dwCaps");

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
    memcpy(&out, &descriptor, sizeof(descriptor));
    out.dwSize = sizeof(DDSURFACEDESC2);
    out.dwReserved = 0;
    return out;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetCaps(LPDDSCAPS lpDDSCaps)
{
    ApiLockGuard lock;
    if (!lpDDSCaps)
        return E_INVALIDARG;
    lpDDSCaps->dwCaps = surfaceDesc.ddsCaps.dwCaps;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetCaps(LPDDSCAPS2 lpDDSCaps)
{
    ApiLockGuard lock;
    if (!lpDDSCaps)
        return E_INVALIDARG;
    *lpDDSCaps = surfaceDesc.ddsCaps;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat)
{
    ApiLockGuard lock;
    if (!lpDDPixelFormat)
        return E_INVALIDARG;
    *lpDDPixelFormat = surfaceDesc.ddpfPixelFormat;
    return DD_OK;
}

// A descriptor is written only into a caller's structure that says it has room for it.
HRESULT STDMETHODCALLTYPE SurfaceObject::GetSurfaceDesc(LPDDSURFACEDESC lpDDSurfaceDesc)
{
    ApiLockGuard lock;
    if (!lpDDSurfaceDesc || lpDDSurfaceDesc->dwSize < sizeof(DDSURFACEDESC))
        return E_INVALIDARG;
    *lpDDSurfaceDesc = shortSurfaceDescriptor(surfaceDesc);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE SurfaceObject::GetSurfaceDesc(LPDDSURFACEDESC2 lpDDSurfaceDesc)
{
    ApiLockGuard lock;
    if (!lpDDSurfaceDesc || lpDDSurfaceDesc->dwSize < sizeof(DDSURFACEDESC2))
        return E_INVALIDARG;
    *lpDDSurfaceDesc = surfaceDesc;
    return DD_OK;
}
