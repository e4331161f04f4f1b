// The device core's registry, render target and draws. Render states are applied in
// render_state.cpp, texture stages and bindings in texture_stage.cpp.
#include "direct3d/device_core.h"

#include <cmath>
#include <cstdlib>

#include "core/vertex_format.h"
#include "core/vertex_processing.h"
#include "direct3d/device_caps.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/material.h"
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

// A clip extent converts to a viewport coordinate only while it is a finite value that a
// DWORD holds.
bool viewportCoordinate(float value, DWORD &out)
{
    if (!std::isfinite(value) || value < 0.0f || value >= 4294967296.0f)
        return false;
    out = static_cast<DWORD>(value);
    return true;
}

// The six plane bits of a Direct3D 7 status word, from the given bit on, as D3DCS_ bits.
DWORD clipPlaneBits(DWORD status, unsigned firstBit)
{
    return (status >> firstBit) & 0x3F;
}

constexpr DWORD clipUnionFirstBit = 0;          // D3DSTATUS_CLIPUNIONLEFT 0x1
constexpr DWORD clipIntersectionFirstBit = 12;  // D3DSTATUS_CLIPINTERSECTIONLEFT 0x1000

// The lighting module of Direct3D 5 and 6 lit a vertex from its normal with the material
// that the light state MATERIAL selects (none by default); vertices without a normal, a
// draw given D3DDP_DONOTLIGHT, or no material selected keep the vertices' own colours
// (white for a D3DVERTEX, which has none).
bool legacyDrawIsLit(DWORD fvf, DWORD flags)
{
    if (!(fvf & D3DFVF_NORMAL) || (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW)
        return false;
    if (flags & D3DDP_DONOTLIGHT)
        return false;
    return MaterialObject::fromHandle(deviceShadow.lightStateShadow[D3DLIGHTSTATE_MATERIAL]) != nullptr;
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

bool contains(const DeviceCore *device)
{
    if (!device)
        return false;
    return registry.find([&](DeviceCore *live) { return live == device; }) != nullptr;
}

uint32_t highestTranslatedStateBesides(const DeviceCore *self)
{
    uint32_t highest = 0;
    bool others = false;
    registry.find([&](DeviceCore *live) {
        if (live != self) {
            others = true;
            if (live->profile.lastTranslatedRenderState > highest)
                highest = live->profile.lastTranslatedRenderState;
        }
        return false;
    });
    return others ? highest : self->profile.lastTranslatedRenderState;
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
    if (registeredCount == 0) {
        deviceShadow.shadowInitialised = false;
        // A scene belongs to the devices: the next device starts outside one, even when the
        // game released the last one between BeginScene and EndScene.
        if (drawingState.insideScene && deviceRecord.direct3DDevice9)
            deviceRecord.direct3DDevice9->EndScene();
        drawingState.insideScene = false;
    }
}

namespace {

// Makes the surface Direct3D 9's render target 0; false when Direct3D 9 has no surface of
// it to draw into or refuses the one it has (a texture made without render-target usage).
bool bindDirect3D9RenderTarget(SurfaceObject *target)
{
    if (!(target->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_TEXTURE))
        return target->renderTarget &&
               SUCCEEDED(deviceRecord.direct3DDevice9->SetRenderTarget(0, target->renderTarget));
    d9::IDirect3DSurface9 *level = nullptr;
    if (!target->texture || FAILED(target->texture->GetSurfaceLevel(0, &level)) || !level)
        return false;
    const HRESULT result = deviceRecord.direct3DDevice9->SetRenderTarget(0, level);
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
    if (depth && depth->renderTarget && deviceRecord.direct3DDevice9)
        deviceRecord.direct3DDevice9->SetDepthStencilSurface(depth->renderTarget);
}

void DeviceCore::settleLighting(DWORD fvf, DWORD flags)
{
    if (!deviceRecord.direct3DDevice9)
        return;
    bool lit = false;
    switch (profile.version) {
    case DeviceVersion::seven:
        if (!drawingState.lightingChangedOutsideVersion7)
            return;
        drawingState.lightingChangedOutsideVersion7 = false;
        lit = drawingState.version7Lighting;
        break;
    case DeviceVersion::two:
    case DeviceVersion::three:
        lit = legacyDrawIsLit(fvf, flags);
        drawingState.lightingChangedOutsideVersion7 = true;
        break;
    default:
        return;
    }
    DWORD lighting = FALSE;
    deviceRecord.direct3DDevice9->GetRenderState(d9::D3DRS_LIGHTING, &lighting);
    if ((lighting != FALSE) == lit)
        return;
    flushBatch();
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_LIGHTING, lit ? TRUE : FALSE);
}

HRESULT DeviceCore::draw(DWORD type, DWORD fvf, const void *vertices, DWORD vertexCount, DWORD flags)
{
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    SurfaceObject *target = liveRenderTarget();
    completeDeferredUpload(target);
    settleLighting(fvf, flags);
    return appendAndMark(target, type, fvf, vertices, vertexCount, nullptr, 0, false);
}

HRESULT DeviceCore::drawIndexed(DWORD type, DWORD fvf, const void *vertices, DWORD vertexCount,
                                const WORD *indices, DWORD indexCount, DWORD flags)
{
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    SurfaceObject *target = liveRenderTarget();
    completeDeferredUpload(target);
    settleLighting(fvf, flags);
    return appendAndMark(target, type, fvf, vertices, vertexCount, indices, indexCount, true);
}

HRESULT DeviceCore::drawStrided(DWORD type, DWORD fvf, const D3DDRAWPRIMITIVESTRIDEDDATA *data,
                                DWORD vertexCount, const WORD *indices, DWORD indexCount,
                                bool indexed, DWORD flags)
{
    if (!deviceRecord.direct3DDevice9)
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
    settleLighting(fvf, flags);
    HRESULT result = appendAndMark(target, type, fvf, packed, vertexCount, indices, indexCount,
                                   indexed);
    free(packed);
    return result;
}

HRESULT DeviceCore::drawVertexBuffer(SurfaceObject *target, DWORD type,
                                     const VertexBufferObject *buffer, DWORD startVertex,
                                     DWORD vertexCount, const WORD *indices, DWORD indexCount,
                                     bool indexed, DWORD flags)
{
    if (!buffer)
        return DDERR_INVALIDPARAMS;
    if (buffer->locked)
        return D3DERR_VERTEXBUFFERLOCKED;
    if (!vertexRangeInside(startVertex, vertexCount, buffer->desc.dwNumVertices))
        return DDERR_INVALIDPARAMS;
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    settleLighting(buffer->desc.dwFVF, flags);
    const BYTE *first = buffer->vertices + size_t(startVertex) * buffer->stride;
    return appendAndMark(target, type, buffer->desc.dwFVF, first, vertexCount, indices,
                         indexCount, indexed);
}

HRESULT DeviceCore::drawVertexBufferInterface(DWORD type, bool given,
                                              const VertexBufferObject *buffer, DWORD startVertex,
                                              DWORD vertexCount, const WORD *indices,
                                              DWORD indexCount, bool indexed, DWORD flags)
{
    SurfaceObject *target = liveRenderTarget();
    completeDeferredUpload(target);
    if (!given)
        return E_INVALIDARG;
    return drawVertexBuffer(target, type, buffer, startVertex, vertexCount, indices, indexCount,
                            indexed, flags);
}

HRESULT DeviceCore::beginScene()
{
    if (drawingState.insideScene)
        return D3DERR_SCENE_IN_SCENE;
    if (deviceRecord.direct3DDevice9) {
        deviceRecord.direct3DDevice9->BeginScene();
        drawingState.insideScene = true;
    }
    return DD_OK;
}

void DeviceCore::endScene()
{
    if (deviceRecord.direct3DDevice9) {
        deviceRecord.direct3DDevice9->EndScene();
        drawingState.insideScene = false;
    }
}

HRESULT DeviceCore::enumerateTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void *context)
{
    if (!callback)
        return E_INVALIDARG;
    for (unsigned i = 0; i < textureFormatCount; ++i) {
        // A copy of its own, so that a callback that writes into it changes nothing here.
        DDPIXELFORMAT format = textureFormat(i);
        if (callback(&format, context) == DDENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT DeviceCore::enumerateTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void *context)
{
    return enumerateUncompressedTextureFormats(callback, context);
}

HRESULT DeviceCore::getStats(D3DSTATS *stats)
{
    if (!stats)
        return E_INVALIDARG;
    *stats = {};
    stats->dwSize = sizeof *stats;
    stats->dwTrianglesDrawn = 1;
    stats->dwLinesDrawn = 1;
    stats->dwPointsDrawn = 1;
    stats->dwSpansDrawn = 0;
    stats->dwVerticesProcessed = 1;
    return DD_OK;
}

HRESULT DeviceCore::validateDevice(DWORD *passes)
{
    if (!passes)
        return E_INVALIDARG;
    *passes = 1;
    return DD_OK;
}

HRESULT DeviceCore::setClipStatus(const D3DCLIPSTATUS *status, bool reachesDirect3D9)
{
    if (!status)
        return E_INVALIDARG;
    clipStatus = *status;
    if (reachesDirect3D9)
        sendClipStatus(clipStatus);
    return DD_OK;
}

HRESULT DeviceCore::getClipStatus(D3DCLIPSTATUS *status) const
{
    if (!status)
        return E_INVALIDARG;
    *status = clipStatus;
    return DD_OK;
}

void DeviceCore::sendClipStatus(const D3DCLIPSTATUS &clipStatus)
{
    if (!deviceRecord.direct3DDevice9)
        return;
    if (clipStatus.dwFlags & D3DCLIPSTATUS_STATUS) {
        d9::D3DCLIPSTATUS9 status9 = {};
        status9.ClipUnion = clipPlaneBits(clipStatus.dwStatus, clipUnionFirstBit);
        status9.ClipIntersection = clipPlaneBits(clipStatus.dwStatus, clipIntersectionFirstBit);
        deviceRecord.direct3DDevice9->SetClipStatus(&status9);
    }
    if (clipStatus.dwFlags & D3DCLIPSTATUS_EXTENTS2) {
        // Extents that describe no rectangle on the screen set no viewport.
        d9::D3DVIEWPORT9 extents = {};
        if (viewportCoordinate(clipStatus.minx, extents.X) &&
            viewportCoordinate(clipStatus.miny, extents.Y) &&
            viewportCoordinate(clipStatus.maxx - clipStatus.minx, extents.Width) &&
            viewportCoordinate(clipStatus.maxy - clipStatus.miny, extents.Height)) {
            extents.MinZ = clipStatus.minz;
            extents.MaxZ = clipStatus.maxz;
            // The draws already batched were made under the viewport before.
            flushBatch();
            deviceRecord.direct3DDevice9->SetViewport(&extents);
        }
    }
}

void DeviceCore::rebindStageTextures()
{
    if (!deviceRecord.direct3DDevice9)
        return;
    // Stage 0 last, so that the texture flags the legacy blends read describe its texture.
    for (DWORD stage = stageCount; stage-- > 0;)
        bindStageTexture(stage, liveSurface(drawingState.stageTextureBinding[stage]));
}
