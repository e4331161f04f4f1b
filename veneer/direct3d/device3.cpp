// IDirect3DDevice3: a front on the device core and the parts it shares with version 2.
#include "direct3d/device3.h"

#include <new>

#include "common/api_lock.h"
#include "core/vertex_format.h"
#include "direct3d/device_caps.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/vertex_buffer.h"
#include "direct3d/viewport.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

const ServedInterface<Direct3DDevice3Object> Direct3DDevice3Object::servedInterfaces[1] = {
    served<Direct3DDevice3Object, IDirect3DDevice3>(IID_IDirect3DDevice3),
};

Direct3DDevice3Object *Direct3DDevice3Object::create(IDirect3D3 *owner, IDirectDrawSurface4 *surface)
{
    auto *device = new (std::nothrow) Direct3DDevice3Object(owner);
    if (!device)
        return nullptr;
    device->attachAtCreation(surface, false);
    return device;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetCaps(D3DDEVICEDESC *hal_desc, D3DDEVICEDESC *hel_desc)
{
    ApiLockGuard lock;
    return writeDeviceCaps(deviceCapsDescription3(), deviceDescriptionSize3, hal_desc, hel_desc);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetStats(D3DSTATS *stats)
{
    ApiLockGuard lock;
    return fillStats(stats);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::AddViewport(IDirect3DViewport3 *viewport)
{
    ApiLockGuard lock;
    return addViewport(viewport);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::DeleteViewport(IDirect3DViewport3 *viewport)
{
    ApiLockGuard lock;
    deleteViewport(viewport);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::NextViewport(IDirect3DViewport3 *ref, IDirect3DViewport3 **viewport, DWORD flags)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx)
{
    ApiLockGuard lock;
    return enumerateTextureFormats(cb, ctx);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::BeginScene()
{
    ApiLockGuard lock;
    return beginScene();
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::EndScene()
{
    ApiLockGuard lock;
    endScene();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetDirect3D(IDirect3D3 **d3d)
{
    ApiLockGuard lock;
    if (!d3d)
        return E_INVALIDARG;
    // The owner may have been released by the game since the device was made.
    return handOutWithReference(lock, DirectDrawObject::liveOwnerOf(owner) ? owner : nullptr, d3d, E_INVALIDARG);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::SetCurrentViewport(IDirect3DViewport3 *viewport)
{
    ApiLockGuard lock;
    return setCurrentViewport(viewport);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetCurrentViewport(IDirect3DViewport3 **viewport)
{
    ApiLockGuard lock;
    if (!viewport)
        return E_INVALIDARG;
    // Handed out with a reference, which the caller releases as with any COM getter.
    return handOutWithReference<IDirect3DViewport3>(lock, liveCurrentViewport(), viewport, DD_OK);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::SetRenderTarget(IDirectDrawSurface4 *surface, DWORD flags)
{
    ApiLockGuard lock;
    return setRenderTargetInterface(surface);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetRenderTarget(IDirectDrawSurface4 **surface)
{
    ApiLockGuard lock;
    if (!surface)
        return E_INVALIDARG;
    SurfaceObject *target = liveRenderTarget();
    return handOutWithReference<IDirectDrawSurface4>(lock, target ? target->surface4Proxy : nullptr, surface, E_INVALIDARG);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::Begin(D3DPRIMITIVETYPE d3dpt, DWORD fvf, DWORD flags) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::BeginIndexed(D3DPRIMITIVETYPE primitive_type, DWORD fvf, void *vertices, DWORD vertex_count, DWORD flags) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::Vertex(void *vertex) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::Index(WORD index) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::End(DWORD flags) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetRenderState(D3DRENDERSTATETYPE state, DWORD *value)
{
    ApiLockGuard lock;
    return readRenderState(state, value);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    ApiLockGuard lock;
    return applyRenderState(state, value);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetLightState(D3DLIGHTSTATETYPE state, DWORD *value)
{
    ApiLockGuard lock;
    return readLightState(state, value);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::SetLightState(D3DLIGHTSTATETYPE state, DWORD value)
{
    ApiLockGuard lock;
    return applyLightState(state, value);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix)
{
    ApiLockGuard lock;
    return applyTransform(state, matrix);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix)
{
    ApiLockGuard lock;
    return readTransform(state, matrix);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::MultiplyTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::DrawPrimitive(D3DPRIMITIVETYPE primitive_type, DWORD fvf, void *vertices, DWORD vertex_count, DWORD flags)
{
    ApiLockGuard lock;
    return draw(primitive_type, fvf, vertices, vertex_count, flags);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitive_type, DWORD fvf, void *vertices, DWORD vertex_count, WORD *indices, DWORD index_count, DWORD flags)
{
    ApiLockGuard lock;
    return drawIndexed(primitive_type, fvf, vertices, vertex_count, indices, index_count, flags);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::SetClipStatus(D3DCLIPSTATUS *clip_status)
{
    ApiLockGuard lock;
    if (!clip_status)
        return E_INVALIDARG;
    clipStatus = *clip_status;
    sendClipStatus(clipStatus);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetClipStatus(D3DCLIPSTATUS *clip_status)
{
    ApiLockGuard lock;
    return readClipStatus(clip_status);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::DrawPrimitiveStrided(D3DPRIMITIVETYPE primitive_type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *strided_data, DWORD vertex_count, DWORD flags)
{
    ApiLockGuard lock;
    return drawStrided(primitive_type, fvf, strided_data, vertex_count, nullptr, 0, false, flags);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::DrawIndexedPrimitiveStrided(D3DPRIMITIVETYPE primitive_type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *strided_data, DWORD vertex_count, WORD *indices, DWORD index_count, DWORD flags)
{
    ApiLockGuard lock;
    return drawStrided(primitive_type, fvf, strided_data, vertex_count, indices, index_count, true, flags);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::DrawPrimitiveVB(D3DPRIMITIVETYPE primitive_type, struct IDirect3DVertexBuffer *vb, DWORD start_vertex, DWORD vertex_count, DWORD flags)
{
    ApiLockGuard lock;
    SurfaceObject *target = liveRenderTarget();
    completeDeferredUpload(target);
    if (!vb)
        return E_INVALIDARG;
    return drawVertexBuffer(target, primitive_type, vertexBufferFromInterface(vb), start_vertex,
                            vertex_count, nullptr, 0, false, flags);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE primitive_type, struct IDirect3DVertexBuffer *vb, WORD *indices, DWORD index_count, DWORD flags)
{
    ApiLockGuard lock;
    if (!vb)
        return E_INVALIDARG;
    SurfaceObject *target = liveRenderTarget();
    completeDeferredUpload(target);
    const VertexBufferObject *buffer = vertexBufferFromInterface(vb);
    if (!buffer)
        return DDERR_INVALIDPARAMS;
    if (buffer->locked)
        return D3DERR_VERTEXBUFFERLOCKED;
    if (index_count && !indices)
        return DDERR_INVALIDPARAMS;
    // The count says how far the indices reach: it is held to the limits before one of them
    // is read.
    if (!primitiveTypeKnown(primitive_type) ||
        !drawCountsWithinLimits(primitive_type, 0, index_count, true))
        return DDERR_INVALIDPARAMS;
    // There is no start vertex: the draw takes the buffer's vertices from the first up to
    // the highest index, and every index must name one of them.
    DWORD vertexCount = 1;
    for (DWORD i = 0; i < index_count; ++i) {
        if (indices[i] >= buffer->desc.dwNumVertices)
            return DDERR_INVALIDPARAMS;
        if (DWORD(indices[i]) + 1 > vertexCount)
            vertexCount = DWORD(indices[i]) + 1;
    }
    if (buffer->desc.dwNumVertices == 0)
        return DDERR_INVALIDPARAMS;
    return drawVertexBuffer(target, primitive_type, buffer, 0, vertexCount, indices, index_count, true, flags);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::ComputeSphereVisibility(D3DVECTOR *centers, D3DVALUE *radii, DWORD sphere_count, DWORD flags, DWORD *ret) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetTexture(DWORD stage, IDirect3DTexture2 **texture)
{
    ApiLockGuard lock;
    if (stage >= stageCount || !texture)
        return E_INVALIDARG;
    // A texture the game has released since is not handed back.
    IDirect3DTexture2 *answer = surfaceFromInterface(stageTextures[stage]) ? stageTextures[stage] : nullptr;
    return handOutWithReference(lock, answer, texture, DD_OK);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::SetTexture(DWORD stage, IDirect3DTexture2 *texture)
{
    ApiLockGuard lock;
    if (stage >= stageCount) {
        textureBound = false;
        return E_INVALIDARG;
    }
    SurfaceObject *surface = surfaceFromInterface(texture);
    // An interface the library did not hand out is never looked into.
    if (texture && !surface)
        return DDERR_INVALIDPARAMS;
    if (stageTextures[stage] != texture)
        flushBatch();
    if (direct3DDevice9) {
        bindStageTexture(stage, surface);
        reapplyModulateForNewTexture();
    }
    stageTextures[stage] = texture;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD *value)
{
    ApiLockGuard lock;
    return readTextureStageState(stage, state, value);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    ApiLockGuard lock;
    return applyTextureStageState(stage, state, value);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice3Object::ValidateDevice(DWORD *pass_count)
{
    ApiLockGuard lock;
    if (!pass_count)
        return E_INVALIDARG;
    *pass_count = 1;
    return DD_OK;
}
