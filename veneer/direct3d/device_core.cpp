// The device core's registry, render target and draws. Render states are applied in
// render_state.cpp, texture stages and bindings in texture_stage.cpp.
#include "direct3d/device_core.h"

#include <cstdlib>

#include "core/vertex_format.h"
#include "core/vertex_processing.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/vertex_buffer.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

namespace {

LiveObjects<DeviceCore> registry;
unsigned registeredCount = 0;

HRESULT appendAndMark(SurfaceObject *target, DWORD type, DWORD fvf, const void *vertices,
                      DWORD vertexCount, const WORD *indices, DWORD indexCount, bool indexed)
{
    HRESULT result = indexed ? appendToBatch(type, fvf, vertices, vertexCount, indices, indexCount)
                             : appendToBatch(type, fvf, vertices, vertexCount);
    if (SUCCEEDED(result))
        markDrawnInto(target);
    return result;
}

} // namespace

SurfaceObject *liveSurface(SurfaceObject *surface)
{
    return surface && surfaceFromInterface(surface) == surface ? surface : nullptr;
}

namespace liveDevices {

DeviceCore *find(const void *device, DeviceVersion version)
{
    if (!device)
        return nullptr;
    return registry.find([&](DeviceCore *live) {
        return live->front == device && live->profile.version == version;
    });
}

unsigned count()
{
    return registeredCount;
}

void reset()
{
    registry = LiveObjects<DeviceCore>();
    registeredCount = 0;
}

} // namespace liveDevices

DeviceCore::DeviceCore(const DeviceProfile &profile, const void *front)
    : profile(profile), front(front)
{
    registry.add(this);
    ++registeredCount;
}

DeviceCore::~DeviceCore()
{
    registry.remove(this);
    if (registeredCount > 0)
        --registeredCount;
    // A device released while another still draws must not reset the state under it.
    if (registeredCount == 0)
        deviceShadow.shadowInitialised = false;
}

namespace {

// Makes the surface Direct3D 9's render target 0; false when Direct3D 9 has no surface of
// it to draw into or refuses the one it has (a texture made without render-target usage).
bool bindDirect3D9RenderTarget(SurfaceObject *target)
{
    if (!(target->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_TEXTURE))
        return target->renderTarget &&
               SUCCEEDED(direct3DDevice9->SetRenderTarget(0, target->renderTarget));
    d9::IDirect3DSurface9 *level = nullptr;
    if (!target->texture || FAILED(target->texture->GetSurfaceLevel(0, &level)) || !level)
        return false;
    const HRESULT result = direct3DDevice9->SetRenderTarget(0, level);
    level->Release();
    return SUCCEEDED(result);
}

} // namespace

HRESULT DeviceCore::setRenderTarget(SurfaceObject *target)
{
    flushBatch();
    SurfaceObject *const previousTarget = renderTarget;
    SurfaceObject *const previousCurrent = drawingState.currentRenderTarget;
    renderTarget = target;
    drawingState.currentRenderTarget = target;
    if (!(target->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDSURFACETYPE;
    if (!bindDirect3D9RenderTarget(target)) {
        // Drawing goes on into the old target, so the device keeps naming it.
        renderTarget = previousTarget;
        drawingState.currentRenderTarget = previousCurrent;
        return DDERR_INVALIDSURFACETYPE;
    }
    return DD_OK;
}

void DeviceCore::attachDepthBufferOf(SurfaceObject *target)
{
    if (!target || !target->rootSurface)
        return;
    SurfaceObject *depth = target->rootSurface->zBuffer ? target->rootSurface->zBuffer
                                                        : target->zBuffer;
    if (depth && depth->renderTarget && direct3DDevice9)
        direct3DDevice9->SetDepthStencilSurface(depth->renderTarget);
}

HRESULT DeviceCore::draw(DWORD type, DWORD fvf, const void *vertices, DWORD vertexCount)
{
    if (!direct3DDevice9)
        return DD_OK;
    SurfaceObject *target = liveRenderTarget();
    completeDeferredUpload(target);
    return appendAndMark(target, type, fvf, vertices, vertexCount, nullptr, 0, false);
}

HRESULT DeviceCore::drawIndexed(DWORD type, DWORD fvf, const void *vertices, DWORD vertexCount,
                                const WORD *indices, DWORD indexCount)
{
    if (!direct3DDevice9)
        return DD_OK;
    SurfaceObject *target = liveRenderTarget();
    completeDeferredUpload(target);
    return appendAndMark(target, type, fvf, vertices, vertexCount, indices, indexCount, true);
}

HRESULT DeviceCore::drawStrided(DWORD type, DWORD fvf, const D3DDRAWPRIMITIVESTRIDEDDATA *data,
                                DWORD vertexCount, const WORD *indices, DWORD indexCount,
                                bool indexed)
{
    if (!direct3DDevice9)
        return DD_OK;
    SurfaceObject *target = liveRenderTarget();
    completeDeferredUpload(target);
    if (!data)
        return DDERR_INVALIDPARAMS;
    // Before the arrays are interleaved, which reads vertexCount entries of each.
    if (!primitiveTypeKnown(type) ||
        !drawCountsWithinLimits(type, vertexCount, indexCount, indexed))
        return DDERR_INVALIDPARAMS;
    BYTE *packed = interleaveStridedVertices(fvf, *data, vertexCount);
    if (!packed)
        return DDERR_INVALIDPARAMS;
    HRESULT result = appendAndMark(target, type, fvf, packed, vertexCount, indices, indexCount,
                                   indexed);
    free(packed);
    return result;
}

HRESULT drawVertexBuffer(SurfaceObject *target, DWORD type, const VertexBufferObject *buffer,
                         DWORD startVertex, DWORD vertexCount, const WORD *indices,
                         DWORD indexCount, bool indexed)
{
    if (!buffer)
        return DDERR_INVALIDPARAMS;
    if (buffer->locked)
        return D3DERR_VERTEXBUFFERLOCKED;
    if (!vertexRangeInside(startVertex, vertexCount, buffer->desc.dwNumVertices))
        return DDERR_INVALIDPARAMS;
    if (!direct3DDevice9)
        return DD_OK;
    const BYTE *first = buffer->vertices + size_t(startVertex) * buffer->stride;
    return appendAndMark(target, type, buffer->desc.dwFVF, first, vertexCount, indices,
                         indexCount, indexed);
}
