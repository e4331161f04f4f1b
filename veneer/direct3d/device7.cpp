// IDirect3DDevice7: creation with its replay of the shadow state, reference counting, the
// render target, transforms and material, and the draw methods. Render states are in
// render_state.cpp, texture stages and textures in texture_stage.cpp, the remaining methods
// in device7_methods.cpp.
#include "direct3d/device7.h"

#include <new>

#include "common/api_lock.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/vertex_buffer.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

static_assert(sizeof(D3DMATERIAL7) == sizeof(d9::D3DMATERIAL9), "materials share one layout");
static_assert(sizeof(D3DMATRIX) == sizeof(d9::D3DMATRIX), "matrices share one layout");

namespace {

// Direct3D 9 numbers the world matrices from 256; the others keep their Direct3D 7 numbers.
DWORD direct3D9TransformType(DWORD type)
{
    switch (type) {
    case Transform7::World: return 256;
    case Transform7::World1: return 257;
    case Transform7::World2: return 258;
    case Transform7::World3: return 259;
    case Transform7::View:
    case Transform7::Projection: return type;
    default: return type >= Transform7::Texture0 && type <= Transform7::Texture7 ? type : 0;
    }
}

uint32_t floatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

Direct3DDevice7Object *Direct3DDevice7Object::create(IDirect3D7 *owner, IDirectDrawSurface7 *surface)
{
    auto *device = new (std::nothrow) Direct3DDevice7Object(owner);
    if (!device)
        return nullptr;
    noteDeviceCreated();
    device->attachRenderTargetAndDepth(surface);
    writeShadowDefaultsOnce();
    device->replayShadowState();
    return device;
}

void Direct3DDevice7Object::attachRenderTargetAndDepth(IDirectDrawSurface7 *surface)
{
    if (!surface && currentRenderTarget)
        surface = currentRenderTarget->surface7Proxy;
    // Without a surface or a Direct3D 9 device this fails, and the device simply has no
    // render target yet.
    SetRenderTarget(surface, 0);

    SurfaceObject *target = surfaceFromInterface(surface);
    if (!target || !target->rootSurface)
        return;
    SurfaceObject *depth = target->rootSurface->zBuffer ? target->rootSurface->zBuffer
                                                        : target->zBuffer;
    if (depth && depth->renderTarget && direct3DDevice9)
        direct3DDevice9->SetDepthStencilSurface(depth->renderTarget);
}

void Direct3DDevice7Object::replayShadowState()
{
    ApiLockGuard lock;
    // Setting the operation states of the stages clears the legacy blend mode, and the
    // caller may itself be replaying: both are put back afterwards.
    const uint32_t savedTextureMapBlend = renderStateShadow[RenderState7::TextureMapBlend];
    const LONG savedReplayActive = stateReplayActive;
    stateReplayActive = 1;

    for (DWORD stage = 0; stage < stageCount; ++stage)
        for (uint32_t state : replayStageStates)
            applyTextureStageState(stage, state, textureStageShadow[stage][state]);
    for (uint32_t state : replayRenderStates)
        applyRenderState(state, renderStateShadow[state]);
    for (uint32_t type : replayTransforms) {
        D3DMATRIX matrix = transformShadow[type];
        SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), &matrix);
    }
    D3DMATERIAL7 shadowedMaterial = materialShadow;
    SetMaterial(&shadowedMaterial);
    if (direct3DDevice9) {
        direct3DDevice9->SetRenderState(d9::D3DRS_MULTISAMPLEANTIALIAS,
                                        multisampleAntialiasingChosen() ? TRUE : FALSE);
        direct3DDevice9->SetRenderState(d9::D3DRS_POINTSIZE_MAX, floatBits(1.0f));
    }

    renderStateShadow[RenderState7::TextureMapBlend] = savedTextureMapBlend;
    stateReplayActive = savedReplayActive;
    shaderStateDirty = 1;
    flushBatch();
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice7) {
        *ppv = static_cast<IDirect3DDevice7 *>(this);
        AddRef();
        return DD_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Direct3DDevice7Object::AddRef()
{
    ApiLockGuard lock;
    return ++refCount;
}

ULONG STDMETHODCALLTYPE Direct3DDevice7Object::Release()
{
    ApiLockGuard lock;
    if (refCount == 0)
        return 0;
    if (--refCount != 0)
        return refCount;
    noteDeviceReleased();
    delete this;
    return 0;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::SetRenderTarget(IDirectDrawSurface7 *surface, DWORD flags)
{
    ApiLockGuard lock;
    if (!direct3DDevice9 || !surface)
        return E_INVALIDARG;
    SurfaceObject *target = surfaceFromInterface(surface);
    if (!target)
        return E_INVALIDARG;
    flushBatch();
    renderTarget = target;
    currentRenderTarget = target;
    const DWORD caps = target->surfaceDesc.ddsCaps.dwCaps;
    if (!(caps & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDSURFACETYPE;
    if (caps & DDSCAPS_TEXTURE) {
        d9::IDirect3DSurface9 *level = nullptr;
        if (target->texture && SUCCEEDED(target->texture->GetSurfaceLevel(0, &level))) {
            direct3DDevice9->SetRenderTarget(0, level);
            level->Release();
        }
    } else if (target->renderTarget) {
        direct3DDevice9->SetRenderTarget(0, target->renderTarget);
    }
    renderTargetIsBackBuffer = (caps & DDSCAPS_BACKBUFFER) ? 1 : 0;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix)
{
    ApiLockGuard lock;
    const DWORD type = state;
    if (!matrix || type >= transformShadowSize)
        return E_INVALIDARG;
    if (!direct3DDevice9)
        return DD_OK;
    flushBatch();
    direct3DDevice9->SetTransform(static_cast<d9::D3DTRANSFORMSTATETYPE>(direct3D9TransformType(type)),
                                  reinterpret_cast<const d9::D3DMATRIX *>(matrix));
    memmove(&transformShadow[type], matrix, sizeof(D3DMATRIX));
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix)
{
    ApiLockGuard lock;
    const DWORD type = state;
    if (!matrix || type >= transformShadowSize)
        return E_INVALIDARG;
    *matrix = transformShadow[type];
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::SetMaterial(D3DMATERIAL7 *data)
{
    ApiLockGuard lock;
    if (!data)
        return E_INVALIDARG;
    material = *data;
    if (!direct3DDevice9)
        return DD_OK;
    flushBatch();
    materialShadow = *data;
    direct3DDevice9->SetMaterial(reinterpret_cast<const d9::D3DMATERIAL9 *>(data));
    // A game that sets a material means to light; the shadowed LIGHTING keeps its value.
    if (!stateReplayActive)
        direct3DDevice9->SetRenderState(d9::D3DRS_LIGHTING, TRUE);
    return DD_OK;
}

// ---- Draws --------------------------------------------------------------------------

namespace {

// The render target, unless the game has released it since it was set.
SurfaceObject *liveSurface(SurfaceObject *renderTarget)
{
    return renderTarget && surfaceFromInterface(renderTarget) == renderTarget ? renderTarget
                                                                              : nullptr;
}

} // namespace

SurfaceObject *Direct3DDevice7Object::liveRenderTarget() const
{
    return liveSurface(renderTarget);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void *vertices, DWORD vertexCount, DWORD flags)
{
    ApiLockGuard lock;
    if (!direct3DDevice9)
        return DD_OK;
    SurfaceObject *target = liveSurface(renderTarget);
    completeDeferredUpload(target);
    HRESULT result = appendToBatch(type, fvf, vertices, vertexCount);
    if (SUCCEEDED(result))
        markDrawnInto(target);
    return result;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void *vertices, DWORD vertexCount, WORD *indices, DWORD indexCount, DWORD flags)
{
    ApiLockGuard lock;
    if (!direct3DDevice9)
        return DD_OK;
    SurfaceObject *target = liveSurface(renderTarget);
    completeDeferredUpload(target);
    HRESULT result = appendToBatch(type, fvf, vertices, vertexCount, indices, indexCount);
    if (SUCCEEDED(result))
        markDrawnInto(target);
    return result;
}

namespace {

HRESULT drawStrided(SurfaceObject *renderTarget, DWORD type, DWORD fvf,
                    const D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD vertexCount, bool indexed,
                    const WORD *indices, DWORD indexCount)
{
    ApiLockGuard lock;
    if (!direct3DDevice9)
        return DD_OK;
    SurfaceObject *target = liveSurface(renderTarget);
    completeDeferredUpload(target);
    if (!data)
        return DDERR_INVALIDPARAMS;
    BYTE *packed = interleaveStridedVertices(fvf, *data, vertexCount);
    if (!packed)
        return DDERR_INVALIDPARAMS;
    HRESULT result = indexed ? appendToBatch(type, fvf, packed, vertexCount, indices, indexCount)
                             : appendToBatch(type, fvf, packed, vertexCount);
    free(packed);
    if (SUCCEEDED(result))
        markDrawnInto(target);
    return result;
}

} // namespace

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::DrawPrimitiveStrided(D3DPRIMITIVETYPE type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD vertexCount, DWORD flags)
{
    return drawStrided(renderTarget, type, fvf, data, vertexCount, false, nullptr, 0);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::DrawIndexedPrimitiveStrided(D3DPRIMITIVETYPE type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD vertexCount, WORD *indices, DWORD indexCount, DWORD flags)
{
    return drawStrided(renderTarget, type, fvf, data, vertexCount, true, indices, indexCount);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::DrawPrimitiveVB(D3DPRIMITIVETYPE type, struct IDirect3DVertexBuffer7 *buffer, DWORD startVertex, DWORD vertexCount, DWORD flags)
{
    return drawVertexBuffer7(this, type, buffer, startVertex, vertexCount, false, nullptr, 0);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, struct IDirect3DVertexBuffer7 *buffer, DWORD startVertex, DWORD vertexCount, WORD *indices, DWORD indexCount, DWORD flags)
{
    return drawVertexBuffer7(this, type, buffer, startVertex, vertexCount, true, indices, indexCount);
}
