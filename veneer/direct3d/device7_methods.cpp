// IDirect3DDevice7: capabilities and texture formats, scenes, the owner and render target,
// clears, viewport, material, lights, state blocks and clip status.
#include "directdraw/directdraw.h"
#include "direct3d/device7.h"

#include <cmath>
#include <cstdlib>

#include "common/api_lock.h"
#include "direct3d/device_caps.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/state_block.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

// The setters below pass Direct3D 7 structures to Direct3D 9 through reinterpret_cast, with no
// field-by-field copy, so a difference in size has to stop the build here.
static_assert(sizeof(D3DVIEWPORT7) == sizeof(d9::D3DVIEWPORT9), "viewports share one layout");
static_assert(sizeof(D3DLIGHT7) == sizeof(d9::D3DLIGHT9), "lights share one layout");
static_assert(sizeof(D3DRECT) == sizeof(d9::D3DRECT), "clear rectangles share one layout");

namespace {

// Direct3D 9 refuses a viewport that reaches past its render target.
bool viewportFitsRenderTarget(const D3DVIEWPORT7 &viewport)
{
    d9::IDirect3DSurface9 *target = nullptr;
    // GetRenderTarget adds a reference to the surface it returns. It is released as soon as the
    // description is read, before the result is judged, so no path out of here keeps it.
    if (FAILED(deviceRecord.direct3DDevice9->GetRenderTarget(0, &target)) || !target)
        return false;
    d9::D3DSURFACE_DESC desc = {};
    const HRESULT described = target->GetDesc(&desc);
    target->Release();
    // The sums are made in 64 bits because a 32-bit sum could wrap: dwX 0xFFFFFFFF with dwWidth 2
    // would come to 1 and pass. Touching the edge is allowed: dwX 320 with dwWidth 320 fits a
    // target 640 wide.
    return SUCCEEDED(described) &&
           uint64_t(viewport.dwX) + viewport.dwWidth <= desc.Width &&
           uint64_t(viewport.dwY) + viewport.dwHeight <= desc.Height;
}

} // namespace

HRESULT Direct3DDevice7Object::getCaps(D3DDEVICEDESC7 *desc)
{
    if (!desc)
        return E_INVALIDARG;
    *desc = deviceCapsDescription7();
    return DD_OK;
}

HRESULT Direct3DDevice7Object::clear(DWORD count, D3DRECT *rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil)
{
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    SurfaceObject *target = liveRenderTarget();
    // Draws still waiting in the batch were issued before this clear, so they are sent first; sent
    // later, they would appear on top of the cleared surface.
    flushBatch();
    completeDeferredUpload(target);
    deviceRecord.direct3DDevice9->Clear(count, reinterpret_cast<const d9::D3DRECT *>(rects), flags, color, z, stencil);
    // Only the surfaces named by the flags are marked: a clear with D3DCLEAR_ZBUFFER alone marks
    // the depth buffer and leaves the target's mark as it was.
    if (target && (flags & D3DCLEAR_TARGET))
        target->gpuWritten = 1;
    if (target && target->zBuffer && (flags & D3DCLEAR_ZBUFFER))
        target->zBuffer->gpuWritten = 1;
    return DD_OK;
}

HRESULT Direct3DDevice7Object::setViewport(D3DVIEWPORT7 *data)
{
    if (!data)
        return E_INVALIDARG;
    // While a block is being recorded the viewport goes only into the block: neither the stored
    // viewport nor Direct3D 9 changes, and the fit against the render target is not tested here.
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        stateBlocks::recordViewport(*recording, *data);
        return DD_OK;
    }
    // The fit can only be tested with a Direct3D 9 device, whose render target it asks for;
    // without one the viewport is simply stored. A refused viewport leaves the previous one in
    // force.
    if (deviceRecord.direct3DDevice9 && !viewportFitsRenderTarget(*data))
        return DDERR_INVALIDPARAMS;
    viewport = *data;
    if (deviceRecord.direct3DDevice9) {
        // Waiting draws were issued under the old viewport and must reach Direct3D 9 before it
        // changes.
        flushBatch();
        deviceRecord.direct3DDevice9->SetViewport(reinterpret_cast<const d9::D3DVIEWPORT9 *>(&viewport));
    }
    return DD_OK;
}

// Answers from this object's own copy, so a viewport that was refused or only recorded does not
// show up here.
HRESULT Direct3DDevice7Object::getViewport(D3DVIEWPORT7 *data)
{
    if (!data)
        return E_INVALIDARG;
    *data = viewport;
    return DD_OK;
}

HRESULT Direct3DDevice7Object::getMaterial(D3DMATERIAL7 *data)
{
    if (!data)
        return E_INVALIDARG;
    *data = material;
    return DD_OK;
}

HRESULT Direct3DDevice7Object::setLight(DWORD idx, D3DLIGHT7 *data)
{
    if (!data || idx >= lightSlots)
        return E_INVALIDARG;
    // Point, spot and directional lights; Direct3D 9 refuses any other type.
    if (data->dltType < D3DLIGHT_POINT || data->dltType > D3DLIGHT_DIRECTIONAL)
        return DDERR_INVALIDPARAMS;
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        stateBlocks::recordLight(*recording, idx, *data);
        return DD_OK;
    }
    // Kept even without a Direct3D 9 device, so getLight can return it.
    lights[idx] = *data;
    if (deviceRecord.direct3DDevice9) {
        flushBatch();
        deviceRecord.direct3DDevice9->SetLight(idx, reinterpret_cast<const d9::D3DLIGHT9 *>(&lights[idx]));
    }
    return DD_OK;
}

// A slot that was never set reads back as all zeros, since the array starts out cleared.
HRESULT Direct3DDevice7Object::getLight(DWORD idx, D3DLIGHT7 *data)
{
    if (!data || idx >= lightSlots)
        return E_INVALIDARG;
    *data = lights[idx];
    return DD_OK;
}

HRESULT Direct3DDevice7Object::lightEnable(DWORD index, WINBOOL enable)
{
    if (index >= lightSlots)
        return E_INVALIDARG;
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        stateBlocks::recordLightEnable(*recording, index, enable != FALSE);
        return DD_OK;
    }
    // Any non-zero value is stored as true, so an enable of 5 counts as on.
    lightEnabled[index] = enable != FALSE;
    if (deviceRecord.direct3DDevice9) {
        flushBatch();
        deviceRecord.direct3DDevice9->LightEnable(index, enable);
    }
    return DD_OK;
}

// The answer comes from Direct3D 9 and not from lightEnabled; without a device it is FALSE for any
// valid index.
HRESULT Direct3DDevice7Object::getLightEnable(DWORD index, WINBOOL *enable)
{
    if (!enable || index >= lightSlots)
        return E_INVALIDARG;
    // Direct3D 9 leaves the answer unwritten for a light it does not know, and may answer
    // an enabled light with a non-zero value other than TRUE.
    *enable = FALSE;
    if (deviceRecord.direct3DDevice9) {
        BOOL enabled = FALSE;
        if (SUCCEEDED(deviceRecord.direct3DDevice9->GetLightEnable(index, &enabled)))
            *enable = enabled ? TRUE : FALSE;
    }
    return DD_OK;
}

// ---- State blocks -------------------------------------------------------------------

HRESULT Direct3DDevice7Object::beginStateBlock()
{
    // While recordingFor finds a block for this device, the setters write into that block and
    // return early.
    return stateBlocks::beginRecording(*this);
}

HRESULT Direct3DDevice7Object::endStateBlock(LPDWORD blockHandle)
{
    // Tested before the recording is ended, so a null pointer leaves it open and the call can be
    // repeated.
    if (!blockHandle)
        return E_INVALIDARG;
    return stateBlocks::endRecording(*this, blockHandle);
}

HRESULT Direct3DDevice7Object::applyStateBlock(DWORD blockHandle)
{
    return stateBlocks::apply(*this, blockHandle);
}

HRESULT Direct3DDevice7Object::captureStateBlock(DWORD blockHandle)
{
    return stateBlocks::capture(*this, blockHandle);
}

HRESULT Direct3DDevice7Object::deleteStateBlock(DWORD blockHandle)
{
    return stateBlocks::remove(*this, blockHandle);
}

HRESULT Direct3DDevice7Object::createStateBlock(D3DSTATEBLOCKTYPE type, LPDWORD blockHandle)
{
    // Without a device the shadow holds no state to capture.
    if (!blockHandle || !deviceRecord.direct3DDevice9)
        return D3DERR_INVALIDSTATEBLOCK;
    return stateBlocks::create(*this, type, blockHandle);
}
