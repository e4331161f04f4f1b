// The parts the version 2 and 3 devices share: viewports, light states,
// transforms, statistics, creation, and their share of the replay.
#include "direct3d/viewport_device.h"

#include "common/api_lock.h"
#include "direct3d/device7.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/light.h"
#include "direct3d/material.h"
#include "direct3d/viewport.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

namespace {

// The Direct3D 9 render state each light state is, or 0 for those that are only stored
// (MATERIAL selects a material object instead, COLORMODEL has no counterpart).
constexpr DWORD lightStateRenderState[lightStateTypeCount] = {
    0,
    0,                      // MATERIAL
    d9::D3DRS_AMBIENT,      // AMBIENT
    0,                      // COLORMODEL
    d9::D3DRS_FOGTABLEMODE, // FOGMODE
    d9::D3DRS_FOGSTART,     // FOGSTART
    d9::D3DRS_FOGEND,       // FOGEND
    d9::D3DRS_FOGDENSITY,   // FOGDENSITY
    d9::D3DRS_COLORVERTEX,  // COLORVERTEX
};

// The light states a game can read back end before COLORVERTEX.
constexpr DWORD readableLightStates = 8;

} // namespace

ViewportObject *ViewportDevice::liveCurrentViewport() const
{
    return ViewportObject::fromInterface(static_cast<IDirect3DViewport3 *>(currentViewport));
}

IDirect3DViewport3 *ViewportDevice::liveCurrentViewportInterface() const
{
    return liveCurrentViewport();
}

HRESULT ViewportDevice::addViewport(const void *viewport)
{
    ViewportObject *found = ViewportObject::fromInterface(viewport);
    if (!found)
        return DDERR_INVALIDOBJECT;
    currentViewport = found;
    deviceShadow.currentViewport = static_cast<IDirect3DViewport3 *>(found);
    found->attachDevice(this);
    return DD_OK;
}

void ViewportDevice::deleteViewport(const void *viewport)
{
    if (ViewportObject *found = ViewportObject::fromInterface(viewport))
        found->detachDevice(this);
    currentViewport = nullptr;
}

HRESULT ViewportDevice::setCurrentViewport(const void *viewport)
{
    ViewportObject *found = ViewportObject::fromInterface(viewport);
    if (!found)
        return E_INVALIDARG;
    currentViewport = found;
    deviceShadow.currentViewport = static_cast<IDirect3DViewport3 *>(found);
    found->attachDevice(this);
    found->attachRenderTarget(liveRenderTarget());
    return DD_OK;
}

HRESULT ViewportDevice::setRenderTargetInterface(const void *surface)
{
    if (!deviceRecord.direct3DDevice9 || !surface)
        return E_INVALIDARG;
    SurfaceObject *target = surfaceFromInterface(surface);
    if (!target)
        return E_INVALIDARG;
    return setRenderTarget(target);
}

void ViewportDevice::attachAtCreation(const void *surface, bool specular)
{
    SurfaceObject *target = surface ? surfaceFromInterface(surface) : liveSurface(drawingState.currentRenderTarget);
    if (!target)
        return;
    // Without a Direct3D 9 device this fails and the device has no render target yet.
    setRenderTargetInterface(target);
    // A surface outside any chain brings no depth buffer, and the shared state is only
    // replayed for it when no device has written the defaults yet: a first device must not
    // start from a shadow of zeros that its setters would compare with.
    if (!target->rootSurface && deviceShadow.shadowInitialised)
        return;
    attachDepthBufferOf(target);
    // A game can release its DirectDraw object before a surface of it: the owner is only
    // looked into while it lives.
    DirectDrawObject *owner = target->owner ? DirectDrawObject::liveOwnerOf(static_cast<IDirect3D7 *>(target->owner))
                                            : nullptr;
    IDirect3D7 *owner7 = owner && owner->directDraw7Proxy
                             ? static_cast<IDirect3D7 *>(owner->directDraw7Proxy)
                             : nullptr;
    Direct3DDevice7Object *replayer = Direct3DDevice7Object::create(owner7, target->surface7Proxy);
    if (!replayer)
        return;
    // Only a device on a surface of a chain switches the specular term on.
    if (specular && target->rootSurface)
        replayer->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
    replayer->Release();
    deviceShadow.shadowInitialised = true;
}

HRESULT ViewportDevice::readLightState(DWORD type, DWORD *value)
{
    if (!value || type >= readableLightStates)
        return E_INVALIDARG;
    *value = deviceShadow.lightStateShadow[type];
    return DD_OK;
}

HRESULT ViewportDevice::applyLightState(DWORD type, DWORD value)
{
    if (type >= lightStateTypeCount || type == 0)
        return DD_OK;
    MaterialObject *material = nullptr;
    if (type == D3DLIGHTSTATE_MATERIAL && value != 0) {
        // A handle that names no live material selects nothing and changes nothing.
        material = MaterialObject::fromHandle(value);
        if (!material)
            return DDERR_INVALIDPARAMS;
    }
    deviceShadow.lightStateShadow[type] = value;
    deviceShadow.lightStatesSet |= 1u << type;
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    if (material) {
        material->applyToDevice();
        return DD_OK;
    }
    if (const DWORD renderState = lightStateRenderState[type]) {
        flushBatch();
        deviceRecord.direct3DDevice9->SetRenderState(static_cast<d9::D3DRENDERSTATETYPE>(renderState), value);
    }
    return DD_OK;
}

HRESULT ViewportDevice::setTransform(DWORD type, const D3DMATRIX *matrix)
{
    if (!matrix || type >= transformShadowSize)
        return E_INVALIDARG;
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    flushBatch();
    // These versions know only the world, view and projection matrices; Direct3D 9 numbers
    // the world matrix 256.
    DWORD type9 = 0;
    switch (type) {
    case D3DTRANSFORMSTATE_WORLD: type9 = 256; break;
    case D3DTRANSFORMSTATE_VIEW:
    case D3DTRANSFORMSTATE_PROJECTION: type9 = type; break;
    default: break;
    }
    if (type9)
        deviceRecord.direct3DDevice9->SetTransform(static_cast<d9::D3DTRANSFORMSTATETYPE>(type9),
                                      reinterpret_cast<const d9::D3DMATRIX *>(matrix));
    deviceShadow.transformShadow[type] = *matrix;
    return DD_OK;
}

HRESULT ViewportDevice::getTransform(DWORD type, D3DMATRIX *matrix)
{
    if (!matrix || type >= transformShadowSize)
        return E_INVALIDARG;
    *matrix = deviceShadow.transformShadow[type];
    return DD_OK;
}

void replayViewportDeviceState()
{
    if (!deviceRecord.direct3DDevice9)
        return;
    for (DWORD type = 1; type < lightStateTypeCount; ++type)
        if ((deviceShadow.lightStatesSet & (1u << type)) && lightStateRenderState[type])
            deviceRecord.direct3DDevice9->SetRenderState(static_cast<d9::D3DRENDERSTATETYPE>(lightStateRenderState[type]),
                                            deviceShadow.lightStateShadow[type]);
    if (MaterialObject *material = MaterialObject::fromHandle(deviceShadow.lightStateShadow[D3DLIGHTSTATE_MATERIAL]))
        material->applyToDevice();
    if (ViewportObject *viewport = ViewportObject::fromInterface(deviceShadow.currentViewport))
        viewport->replayViewport();
    LightObject::replayAttachedLights();
}
