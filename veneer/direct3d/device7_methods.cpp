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

static_assert(sizeof(D3DVIEWPORT7) == sizeof(d9::D3DVIEWPORT9), "viewports share one layout");
static_assert(sizeof(D3DLIGHT7) == sizeof(d9::D3DLIGHT9), "lights share one layout");
static_assert(sizeof(D3DRECT) == sizeof(d9::D3DRECT), "clear rectangles share one layout");

namespace {

// Direct3D 9 refuses a viewport that reaches past its render target.
bool viewportFitsRenderTarget(const D3DVIEWPORT7 &viewport)
{
    d9::IDirect3DSurface9 *target = nullptr;
    if (FAILED(direct3DDevice9->GetRenderTarget(0, &target)) || !target)
        return false;
    d9::D3DSURFACE_DESC desc = {};
    const HRESULT described = target->GetDesc(&desc);
    target->Release();
    return SUCCEEDED(described) &&
           uint64_t(viewport.dwX) + viewport.dwWidth <= desc.Width &&
           uint64_t(viewport.dwY) + viewport.dwHeight <= desc.Height;
}

} // namespace

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetCaps(D3DDEVICEDESC7 *desc)
{
    ApiLockGuard lock;
    if (!desc)
        return E_INVALIDARG;
    *desc = deviceCapsDescription7();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx)
{
    ApiLockGuard lock;
    return enumerateTextureFormats(cb, ctx);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::BeginScene()
{
    ApiLockGuard lock;
    return beginScene();
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::EndScene()
{
    ApiLockGuard lock;
    endScene();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetDirect3D(IDirect3D7 **d3d)
{
    ApiLockGuard lock;
    if (!d3d)
        return E_INVALIDARG;
    // The owner may have been released by the game since the device was made.
    return handOutWithReference(lock, DirectDrawObject::liveOwnerOf(owner) ? owner : nullptr, d3d, E_INVALIDARG);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetRenderTarget(IDirectDrawSurface7 **surface)
{
    ApiLockGuard lock;
    if (!surface)
        return E_INVALIDARG;
    // A render target the game has released since is never handed back.
    SurfaceObject *target = liveRenderTarget();
    return handOutWithReference<IDirectDrawSurface7>(lock, target ? target->surface7Proxy : nullptr, surface, E_INVALIDARG);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::Clear(DWORD count, D3DRECT *rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil)
{
    ApiLockGuard lock;
    if (!direct3DDevice9)
        return DD_OK;
    SurfaceObject *target = liveRenderTarget();
    flushBatch();
    completeDeferredUpload(target);
    direct3DDevice9->Clear(count, reinterpret_cast<const d9::D3DRECT *>(rects), flags, color, z, stencil);
    if (target && (flags & D3DCLEAR_TARGET))
        target->gpuWritten = 1;
    if (target && target->zBuffer && (flags & D3DCLEAR_ZBUFFER))
        target->zBuffer->gpuWritten = 1;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::SetViewport(D3DVIEWPORT7 *data)
{
    ApiLockGuard lock;
    if (!data)
        return E_INVALIDARG;
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        stateBlocks::recordViewport(*recording, *data);
        return DD_OK;
    }
    if (direct3DDevice9 && !viewportFitsRenderTarget(*data))
        return DDERR_INVALIDPARAMS;
    viewport = *data;
    if (direct3DDevice9) {
        flushBatch();
        direct3DDevice9->SetViewport(reinterpret_cast<const d9::D3DVIEWPORT9 *>(&viewport));
    }
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::MultiplyTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetViewport(D3DVIEWPORT7 *data)
{
    ApiLockGuard lock;
    if (!data)
        return E_INVALIDARG;
    *data = viewport;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetMaterial(D3DMATERIAL7 *data)
{
    ApiLockGuard lock;
    if (!data)
        return E_INVALIDARG;
    *data = material;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::SetLight(DWORD idx, D3DLIGHT7 *data)
{
    ApiLockGuard lock;
    if (!data || idx >= lightSlots)
        return E_INVALIDARG;
    // Point, spot and directional lights; Direct3D 9 refuses any other type.
    if (data->dltType < D3DLIGHT_POINT || data->dltType > D3DLIGHT_DIRECTIONAL)
        return DDERR_INVALIDPARAMS;
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        stateBlocks::recordLight(*recording, idx, *data);
        return DD_OK;
    }
    lights[idx] = *data;
    if (direct3DDevice9) {
        flushBatch();
        direct3DDevice9->SetLight(idx, reinterpret_cast<const d9::D3DLIGHT9 *>(&lights[idx]));
    }
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetLight(DWORD idx, D3DLIGHT7 *data)
{
    ApiLockGuard lock;
    if (!data || idx >= lightSlots)
        return E_INVALIDARG;
    *data = lights[idx];
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::LightEnable(DWORD index, WINBOOL enable)
{
    ApiLockGuard lock;
    if (index >= lightSlots)
        return E_INVALIDARG;
    if (StateBlock *recording = stateBlocks::recordingFor(*this)) {
        stateBlocks::recordLightEnable(*recording, index, enable != FALSE);
        return DD_OK;
    }
    lightEnabled[index] = enable != FALSE;
    if (direct3DDevice9) {
        flushBatch();
        direct3DDevice9->LightEnable(index, enable);
    }
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetLightEnable(DWORD index, WINBOOL *enable)
{
    ApiLockGuard lock;
    if (!enable || index >= lightSlots)
        return E_INVALIDARG;
    // Direct3D 9 leaves the answer unwritten for a light it does not know, and may answer
    // an enabled light with a non-zero value other than TRUE.
    *enable = FALSE;
    if (direct3DDevice9) {
        BOOL enabled = FALSE;
        if (SUCCEEDED(direct3DDevice9->GetLightEnable(index, &enabled)))
            *enable = enabled ? TRUE : FALSE;
    }
    return DD_OK;
}

// ---- State blocks -------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::BeginStateBlock()
{
    ApiLockGuard lock;
    return stateBlocks::beginRecording(*this);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::EndStateBlock(LPDWORD blockHandle)
{
    ApiLockGuard lock;
    if (!blockHandle)
        return E_INVALIDARG;
    return stateBlocks::endRecording(*this, blockHandle);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::ApplyStateBlock(DWORD blockHandle)
{
    ApiLockGuard lock;
    return stateBlocks::apply(*this, blockHandle);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::CaptureStateBlock(DWORD blockHandle)
{
    ApiLockGuard lock;
    return stateBlocks::capture(*this, blockHandle);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::DeleteStateBlock(DWORD blockHandle)
{
    ApiLockGuard lock;
    return stateBlocks::remove(*this, blockHandle);
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::CreateStateBlock(D3DSTATEBLOCKTYPE type, LPDWORD blockHandle)
{
    ApiLockGuard lock;
    // Without a device the shadow holds no state to capture.
    if (!blockHandle || !direct3DDevice9)
        return D3DERR_INVALIDSTATEBLOCK;
    return stateBlocks::create(*this, type, blockHandle);
}

// ---- Clip status --------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::SetClipStatus(D3DCLIPSTATUS *status)
{
    ApiLockGuard lock;
    if (!status)
        return E_INVALIDARG;
    clipStatus = *status;
    sendClipStatus(clipStatus);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetClipStatus(D3DCLIPSTATUS *status)
{
    ApiLockGuard lock;
    if (!status)
        return E_INVALIDARG;
    *status = clipStatus;
    return DD_OK;
}

// ---- Small answers ------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::PreLoad(IDirectDrawSurface7 *surface)
{
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::ValidateDevice(LPDWORD passes)
{
    ApiLockGuard lock;
    if (!passes)
        return E_INVALIDARG;
    *passes = 1;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::ComputeSphereVisibility(D3DVECTOR *centers, D3DVALUE *radii, DWORD sphereCount, DWORD flags, DWORD *ret) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::Load(IDirectDrawSurface7 *destination, POINT *destinationPoint, IDirectDrawSurface7 *source, RECT *sourceRect, DWORD flags) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::SetClipPlane(DWORD index, D3DVALUE *plane) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetClipPlane(DWORD index, D3DVALUE *plane) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::GetInfo(DWORD infoId, void *info, DWORD infoSize) { return E_NOTIMPL; }
