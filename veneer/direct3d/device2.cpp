// IDirect3DDevice2: creation, the version-1 device it hands out, and its draws of the fixed
// vertex types; every other method is DeviceMethods' on the shared routines.
#include "direct3d/device2.h"

#include <new>

#include "common/api_lock.h"
#include "direct3d/device1.h"
#include "direct3d/device_caps.h"
#include "direct3d/device_state.h"
#include "direct3d/viewport.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

namespace {

// The vertex format each D3DVERTEXTYPE is drawn as; every one of them is 32 bytes. Only
// D3DVERTEX carries a normal, so only its draws can be lit.
struct FixedVertexType {
    D3DVERTEXTYPE type;
    DWORD fvf;
};
constexpr FixedVertexType fixedVertexTypes[] = {
    {D3DVT_VERTEX, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1},
    {D3DVT_LVERTEX, D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1},
    {D3DVT_TLVERTEX, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1},
};

// The format of a vertex type; false for a type without a format, which would put an
// arbitrary layout into the batch.
bool vertexTypeFormat(D3DVERTEXTYPE type, DWORD &fvf)
{
    for (const FixedVertexType &known : fixedVertexTypes) {
        if (known.type == type) {
            fvf = known.fvf;
            return true;
        }
    }
    return false;
}

} // namespace

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::QueryInterface(REFIID riid, void **ppv)
{
    // The null test comes first, so a null ppv goes to the base class and the writes to *ppv below
    // have a real target.
    if (!ppv || riid != IID_IDirect3DDevice)
        return ComObject::QueryInterface(riid, ppv);
    // Held from reading the render target until the new device is made on it, so the target cannot
    // change between the two under this lock.
    ApiLockGuard lock;
    // An independent device that lives by its own count; this device's count is unchanged.
    Direct3DDeviceObject *device = Direct3DDeviceObject::create(liveRenderTarget());
    if (!device) {
        *ppv = nullptr;
        // *ppv is cleared before the failure is returned, as COM callers expect of a failed
        // QueryInterface.
        return E_OUTOFMEMORY;
    }
    *ppv = static_cast<IDirect3DDevice *>(device);
    return DD_OK;
}

Direct3DDevice2Object *Direct3DDevice2Object::create(IDirect3D2 *owner, IDirectDrawSurface *surface)
{
    return attachedAtCreation(new (std::nothrow) Direct3DDevice2Object(owner), surface, true);
}

HRESULT Direct3DDevice2Object::drawPrimitive(DWORD type, D3DVERTEXTYPE vertexType, const void *vertices,
                                             DWORD vertexCount, DWORD flags)
{
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    DWORD fvf = 0;
    if (!vertexTypeFormat(vertexType, fvf))
        return DDERR_INVALIDPARAMS;
    return draw(type, fvf, vertices, vertexCount, flags);
}

HRESULT Direct3DDevice2Object::drawIndexedPrimitive(DWORD type, D3DVERTEXTYPE vertexType,
                                                    const void *vertices, DWORD vertexCount,
                                                    const WORD *indices, DWORD indexCount,
                                                    DWORD flags)
{
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    DWORD fvf = 0;
    if (!vertexTypeFormat(vertexType, fvf))
        return DDERR_INVALIDPARAMS;
    return drawIndexed(type, fvf, vertices, vertexCount, indices, indexCount, flags);
}
