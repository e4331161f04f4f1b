// QueryInterface(IID_IDirect3DDevice) on a surface, which makes a version-1 device drawing
// into that very surface (an off-screen target or the back buffer of either of two chains).
#include "directdraw/surface.h"

#include "common/api_lock.h"
#include "direct3d/device1.h"

HRESULT queryDirect3DDeviceFromSurface(SurfaceObject *surface, void **ppv)
{
    ApiLockGuard lock;
    Direct3DDeviceObject *device = Direct3DDeviceObject::create(surface);
    *ppv = device ? static_cast<IDirect3DDevice *>(device) : nullptr;
    // The device's own creation reference goes to the game; the surface gains none.
    return device ? S_OK : E_OUTOFMEMORY;
}
