// IDirect3DDevice3: creation, the indexed draw of a vertex buffer without a start vertex and
// SetTexture; every other method is DeviceMethods' on the shared routines.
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

Direct3DDevice3Object *Direct3DDevice3Object::create(IDirect3D3 *owner, IDirectDrawSurface4 *surface)
{
    return attachedAtCreation(new (std::nothrow) Direct3DDevice3Object(owner), surface, false);
}

HRESULT Direct3DDevice3Object::drawIndexedPrimitiveVB(DWORD primitive_type, IDirect3DVertexBuffer *vb,
                                                     const WORD *indices, DWORD index_count,
                                                     DWORD flags)
{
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

HRESULT Direct3DDevice3Object::setTexture(DWORD stage, IDirect3DTexture2 *texture)
{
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
    if (deviceRecord.direct3DDevice9) {
        bindStageTexture(stage, surface);
        reapplyModulateForNewTexture();
    }
    stageTextures[stage] = texture;
    return DD_OK;
}
