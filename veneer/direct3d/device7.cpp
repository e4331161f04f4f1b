// IDirect3DDevice7: creation with its replay of the shadow state, reference counting, the
// render target, transforms and material, the draw methods, render states, texture stages
// and textures. The remaining methods are in device7_methods.cpp; what they share with the
// other device versions is the device core's.
#include "direct3d/device7.h"

#include <new>

#include "common/api_lock.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/state_block.h"
#include "direct3d/vertex_buffer.h"
#include "direct3d/viewport_device.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

// SetMaterial and SetTransform pass the game's structures to Direct3D 9 by casting the pointer,
// without converting fields. A difference in size would make Direct3D 9 read the wrong bytes, so
// it stops the build here instead.
static_assert(sizeof(D3DMATERIAL7) == sizeof(d9::D3DMATERIAL9), "materials share one layout");
static_assert(sizeof(D3DMATRIX) == sizeof(d9::D3DMATRIX), "matrices share one layout");

namespace {

// Direct3D 9 numbers the world matrices from 256; the others keep their Direct3D 7 numbers.
DWORD direct3D9TransformType(DWORD type)
{
    // Zero means that there is no such transform, and SetTransform turns it into
    // DDERR_INVALIDPARAMS. World becomes 256 and World3 becomes 259, while View, Projection and
    // Texture0 to Texture7 come back unchanged.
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

// Direct3D 9 takes every render state as a DWORD, so a float state travels as its bit pattern.
// 1.0f gives 0x3F800000, where an ordinary conversion would give 1, which read back as a float is
// almost zero.
uint32_t floatBits(float value)
{
    uint32_t bits;
    // Copying the bytes is the well-defined way to reread them as another type; a pointer cast
    // would break the aliasing rules.
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// The order matters: the render target comes first, then the shadow gets its defaults, and the
// replay follows because it reads those values. A failed attachment does not fail the creation, so
// running out of memory is the one case that returns nullptr.
Direct3DDevice7Object *Direct3DDevice7Object::create(IDirect3D7 *owner, IDirectDrawSurface7 *surface)
{
    auto *device = new (std::nothrow) Direct3DDevice7Object(owner);
    if (!device)
        return nullptr;
    device->attachRenderTargetAndDepth(surface);
    writeShadowDefaultsOnce();
    device->replayShadowState();
    return device;
}

Direct3DDevice7Object::~Direct3DDevice7Object()
{
    // The state block functions identify a device by the object passed to them, so they have to be
    // told while that object still exists.
    stateBlocks::forgetDevice(*this);
}

void Direct3DDevice7Object::attachRenderTargetAndDepth(IDirectDrawSurface7 *surface)
{
    // A missing surface is replaced by the version 7 interface of the current render target. If
    // there is none either, surface stays null and SetRenderTarget answers E_INVALIDARG, which is
    // ignored.
    if (!surface && drawingState.currentRenderTarget)
        surface = drawingState.currentRenderTarget->surface7Proxy;
    // Without a surface or a Direct3D 9 device this fails, and the device simply has no
    // render target yet.
    SetRenderTarget(surface, 0);
    // Runs whether or not SetRenderTarget succeeded, and works from the same surface, including
    // one substituted above.
    attachDepthBufferOf(surfaceFromInterface(surface));
}

void Direct3DDevice7Object::replayShadowState()
{
    ApiLockGuard lock;
    // Setting the operation states of the stages clears the legacy blend mode, and the
    // caller may itself be replaying: both are put back afterwards.
    const uint32_t savedTextureMapBlend = deviceShadow.renderStateShadow[RenderState7::TextureMapBlend];
    const bool savedReplayActive = drawingState.stateReplayActive;
    drawingState.stateReplayActive = true;
    // States that only a later version translates were merely stored by the devices that
    // live: they stay out of Direct3D 9.
    const uint32_t lastReplayedState = liveDevices::highestTranslatedStateBesides(this);

    rebindStageTextures();
    for (DWORD stage = 0; stage < stageCount; ++stage)
        for (uint32_t state : replayStageStates)
            applyTextureStageState(stage, state, deviceShadow.textureStageShadow[stage][state]);
    for (uint32_t state : replayRenderStates)
        if (state <= lastReplayedState)
            applyRenderState(state, deviceShadow.renderStateShadow[state]);
    for (uint32_t type : replayTransforms) {
        D3DMATRIX matrix = deviceShadow.transformShadow[type];
        SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), &matrix);
    }
    D3DMATERIAL7 shadowedMaterial = deviceShadow.materialShadow;
    SetMaterial(&shadowedMaterial);
    replayViewportDeviceState();
    if (deviceRecord.direct3DDevice9) {
        deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_MULTISAMPLEANTIALIAS,
                                        multisamplingChosen(settings.antialiasingSetting) ? TRUE : FALSE);
        deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_POINTSIZE_MAX, floatBits(1.0f));
    }

    deviceShadow.renderStateShadow[RenderState7::TextureMapBlend] = savedTextureMapBlend;
    drawingState.stateReplayActive = savedReplayActive;
    drawingState.shaderStateDirty = true;
    // A new Direct3D 9 device starts lit, and LIGHTING is only replayed while a device that
    // translates it lives.
    drawingState.lightingChangedOutsideVersion7 = true;
    flushBatch();
}

HRESULT Direct3DDevice7Object::setRenderTargetInterface(IDirectDrawSurface7 *surface)
{
    if (!deviceRecord.direct3DDevice9 || !surface)
        return E_INVALIDARG;
    SurfaceObject *target = surfaceFromInterface(surface);
    if (!target)
        return E_INVALIDARG;
    HRESULT result = setRenderTarget(target);
    if (FAILED(result))
        return result;
    drawingState.renderTargetIsBackBuffer = (target->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER) != 0;
    return DD_OK;
}

HRESULT Direct3DDevice7Object::setTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix)
{
    const DWORD type = state;
    if (!matrix || type >= transformShadowSize)
        return E_INVALIDARG;
    // Direct3D 9 has no transform for the numbers between the known ones.
    if (direct3D9TransformType(type) == 0)
        return DDERR_INVALIDPARAMS;
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        stateBlocks::recordTransform(*recording, type, *matrix);
        return DD_OK;
    }
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    flushBatch();
    deviceRecord.direct3DDevice9->SetTransform(static_cast<d9::D3DTRANSFORMSTATETYPE>(direct3D9TransformType(type)),
                                  reinterpret_cast<const d9::D3DMATRIX *>(matrix));
    memmove(&deviceShadow.transformShadow[type], matrix, sizeof(D3DMATRIX));
    return DD_OK;
}

HRESULT Direct3DDevice7Object::getTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix)
{
    const DWORD type = state;
    if (!matrix || type >= transformShadowSize)
        return E_INVALIDARG;
    *matrix = deviceShadow.transformShadow[type];
    return DD_OK;
}

HRESULT Direct3DDevice7Object::setMaterial(D3DMATERIAL7 *data)
{
    if (!data)
        return E_INVALIDARG;
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        stateBlocks::recordMaterial(*recording, *data);
        return DD_OK;
    }
    material = *data;
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    flushBatch();
    deviceShadow.materialShadow = *data;
    deviceRecord.direct3DDevice9->SetMaterial(reinterpret_cast<const d9::D3DMATERIAL9 *>(data));
    // A game that sets a material means to light; the shadowed LIGHTING keeps its value.
    if (!drawingState.stateReplayActive) {
        deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_LIGHTING, TRUE);
        drawingState.version7Lighting = true;
    }
    return DD_OK;
}

// ---- Render states, texture stages and textures: recorded into a state block while one is
// being recorded

HRESULT Direct3DDevice7Object::setRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        stateBlocks::recordRenderState(*recording, state, value);
        return DD_OK;
    }
    return applyRenderState(state, value);
}

HRESULT Direct3DDevice7Object::setTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        if (stage >= stageCount || state == 0 || state >= stageStateShadowSize)
            return E_INVALIDARG;
        stateBlocks::recordStageState(*recording, stage, state, value);
        return DD_OK;
    }
    return applyTextureStageState(stage, state, value);
}

HRESULT Direct3DDevice7Object::setTexture(DWORD stage, IDirectDrawSurface7 *surface)
{
    SurfaceObject *texture = surfaceFromInterface(surface);
    if (stage >= stageCount) {
        textureBound = false;
        return E_INVALIDARG;
    }
    // An interface the library did not hand out is never looked into.
    if (surface && !texture)
        return DDERR_INVALIDPARAMS;
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        stateBlocks::recordTexture(*recording, stage, surface);
        return DD_OK;
    }
    if (stageTextures[stage] != surface)
        flushBatch();
    if (deviceRecord.direct3DDevice9)
        bindStageTexture(stage, texture);
    stageTextures[stage] = surface;
    return DD_OK;
}

