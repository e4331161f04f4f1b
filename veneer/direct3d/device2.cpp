// IDirect3DDevice2: a front on the device core and the parts it shares with version 3.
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

const ServedInterface<Direct3DDevice2Object> Direct3DDevice2Object::servedInterfaces[1] = {
    served<Direct3DDevice2Object, IDirect3DDevice2>(IID_IDirect3DDevice2),
};

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv || riid != IID_IDirect3DDevice)
        return ComObject::QueryInterface(riid, ppv);
    ApiLockGuard lock;
    // An independent device that lives by its own count; this device's count is unchanged.
    Direct3DDeviceObject *device = Direct3DDeviceObject::create(liveRenderTarget());
    if (!device) {
        *ppv = nullptr;
        return E_OUTOFMEMORY;
    }
    *ppv = static_cast<IDirect3DDevice *>(device);
    return DD_OK;
}

Direct3DDevice2Object *Direct3DDevice2Object::create(IDirect3D2 *owner, IDirectDrawSurface *surface)
{
    auto *device = new (std::nothrow) Direct3DDevice2Object(owner);
    if (!device)
        return nullptr;
    device->attachAtCreation(surface, true);
    return device;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::GetCaps(D3DDEVICEDESC *hal_desc, D3DDEVICEDESC *hel_desc)
{
    ApiLockGuard lock;
    return writeDeviceCaps(deviceCapsDescription2(), deviceDescriptionSize2, hal_desc, hel_desc);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::SwapTextureHandles(IDirect3DTexture2 *tex1, IDirect3DTexture2 *tex2) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::GetStats(D3DSTATS *stats)
{
    ApiLockGuard lock;
    return fillStats(stats);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::AddViewport(IDirect3DViewport2 *viewport)
{
    ApiLockGuard lock;
    return addViewport(viewport);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::DeleteViewport(IDirect3DViewport2 *viewport)
{
    ApiLockGuard lock;
    deleteViewport(viewport);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::NextViewport(IDirect3DViewport2 *ref, IDirect3DViewport2 **viewport, DWORD flags) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK cb, void *ctx)
{
    ApiLockGuard lock;
    return enumerateUncompressedTextureFormats(cb, ctx);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::BeginScene()
{
    ApiLockGuard lock;
    return beginScene();
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::EndScene()
{
    ApiLockGuard lock;
    endScene();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::GetDirect3D(IDirect3D2 **d3d)
{
    ApiLockGuard lock;
    if (!d3d)
        return E_INVALIDARG;
    return handOutWithReference(lock, DirectDrawObject::liveOwnerOf(owner) ? owner : nullptr, d3d, E_INVALIDARG);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::SetCurrentViewport(IDirect3DViewport2 *viewport)
{
    ApiLockGuard lock;
    return setCurrentViewport(viewport);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::GetCurrentViewport(IDirect3DViewport2 **viewport)
{
    ApiLockGuard lock;
    if (!viewport)
        return E_INVALIDARG;
    // Handed out with a reference, which the caller releases as with any COM getter.
    return handOutWithReference(lock, reinterpret_cast<IDirect3DViewport2 *>(liveCurrentViewport()), viewport, DD_OK);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::SetRenderTarget(IDirectDrawSurface *surface, DWORD flags)
{
    ApiLockGuard lock;
    return setRenderTargetInterface(surface);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::GetRenderTarget(IDirectDrawSurface **surface)
{
    ApiLockGuard lock;
    if (!surface)
        return E_INVALIDARG;
    SurfaceObject *target = liveRenderTarget();
    // The game holds its surfaces as the IDirectDrawSurface3 that CreateSurface handed out.
    IDirectDrawSurface *answer =
        target ? reinterpret_cast<IDirectDrawSurface *>(static_cast<IDirectDrawSurface3 *>(target->surface3Proxy)) : nullptr;
    return handOutWithReference(lock, answer, surface, E_INVALIDARG);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::Begin(D3DPRIMITIVETYPE d3dpt, D3DVERTEXTYPE vertex_type, DWORD flags) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::BeginIndexed(D3DPRIMITIVETYPE primitive_type, D3DVERTEXTYPE vertex_type, void *vertices, DWORD vertex_count, DWORD flags) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::Vertex(void *vertex) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::Index(WORD index) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::End(DWORD flags) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::GetRenderState(D3DRENDERSTATETYPE state, DWORD *value)
{
    ApiLockGuard lock;
    return readRenderState(state, value);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    ApiLockGuard lock;
    return applyRenderState(state, value);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::GetLightState(D3DLIGHTSTATETYPE state, DWORD *value)
{
    ApiLockGuard lock;
    return readLightState(state, value);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::SetLightState(D3DLIGHTSTATETYPE state, DWORD value)
{
    ApiLockGuard lock;
    return applyLightState(state, value);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix)
{
    ApiLockGuard lock;
    return applyTransform(state, matrix);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix)
{
    ApiLockGuard lock;
    return readTransform(state, matrix);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::MultiplyTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::DrawPrimitive(D3DPRIMITIVETYPE primitive_type, D3DVERTEXTYPE vertex_type, void *vertices, DWORD vertex_count, DWORD flags)
{
    ApiLockGuard lock;
    if (!direct3DDevice9)
        return DD_OK;
    DWORD fvf = 0;
    if (!vertexTypeFormat(vertex_type, fvf))
        return DDERR_INVALIDPARAMS;
    return draw(primitive_type, fvf, vertices, vertex_count, flags);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitive_type, D3DVERTEXTYPE vertex_type, void *vertices, DWORD vertex_count, WORD *indices, DWORD index_count, DWORD flags)
{
    ApiLockGuard lock;
    if (!direct3DDevice9)
        return DD_OK;
    DWORD fvf = 0;
    if (!vertexTypeFormat(vertex_type, fvf))
        return DDERR_INVALIDPARAMS;
    return drawIndexed(primitive_type, fvf, vertices, vertex_count, indices, index_count, flags);
}

// Kept for GetClipStatus only: unlike versions 3 and 7 nothing reaches Direct3D 9.
HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::SetClipStatus(D3DCLIPSTATUS *clip_status)
{
    ApiLockGuard lock;
    if (!clip_status)
        return E_INVALIDARG;
    clipStatus = *clip_status;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice2Object::GetClipStatus(D3DCLIPSTATUS *clip_status)
{
    ApiLockGuard lock;
    return readClipStatus(clip_status);
}
