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
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

static_assert(sizeof(D3DVIEWPORT7) == sizeof(d9::D3DVIEWPORT9), "viewports share one layout");
static_assert(sizeof(D3DLIGHT7) == sizeof(d9::D3DLIGHT9), "lights share one layout");
static_assert(sizeof(D3DRECT) == sizeof(d9::D3DRECT), "clear rectangles share one layout");

namespace {

static_assert(sizeof(d9::IDirect3DStateBlock9 *) == sizeof(DWORD),
              "a state block handle is the block's address");

// The handles CreateStateBlock and EndStateBlock gave out, so that a handle the game passes
// back is only used while it names a block of ours on the device it was made on.
struct StateBlockRecord {
    d9::IDirect3DStateBlock9 *block;
    d9::IDirect3DDevice9 *device;
};
StateBlockRecord *stateBlocks = nullptr;
unsigned stateBlockCount = 0;
unsigned stateBlockRoom = 0;

StateBlockRecord *findStateBlock(DWORD handle)
{
    for (unsigned i = 0; i < stateBlockCount; ++i)
        if (reinterpret_cast<DWORD>(stateBlocks[i].block) == handle)
            return &stateBlocks[i];
    return nullptr;
}

// The block of the handle on the current device, or nullptr.
d9::IDirect3DStateBlock9 *currentStateBlock(DWORD handle)
{
    StateBlockRecord *record = findStateBlock(handle);
    return record && record->device == direct3DDevice9 ? record->block : nullptr;
}

// Hands out a new block as a handle; 0 (and the block released) when it cannot be recorded.
DWORD registerStateBlock(d9::IDirect3DStateBlock9 *block)
{
    if (!block)
        return 0;
    if (stateBlockCount == stateBlockRoom) {
        const unsigned room = stateBlockRoom ? stateBlockRoom * 2 : 64;
        auto *grown = static_cast<StateBlockRecord *>(realloc(stateBlocks, room * sizeof(StateBlockRecord)));
        if (!grown) {
            block->Release();
            return 0;
        }
        stateBlocks = grown;
        stateBlockRoom = room;
    }
    stateBlocks[stateBlockCount++] = {block, direct3DDevice9};
    return reinterpret_cast<DWORD>(block);
}

void forgetStateBlock(StateBlockRecord *record)
{
    *record = stateBlocks[--stateBlockCount];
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
    beginScene();
    return DD_OK;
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
    if (direct3DDevice9)
        direct3DDevice9->BeginStateBlock();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::EndStateBlock(LPDWORD blockHandle)
{
    ApiLockGuard lock;
    if (!blockHandle || !direct3DDevice9)
        return E_INVALIDARG;
    d9::IDirect3DStateBlock9 *block = nullptr;
    if (FAILED(direct3DDevice9->EndStateBlock(&block)))
        block = nullptr;
    *blockHandle = registerStateBlock(block);
    // Without a recording to end there is no block to hand out.
    return *blockHandle ? DD_OK : D3DERR_INVALIDSTATEBLOCK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::ApplyStateBlock(DWORD blockHandle)
{
    ApiLockGuard lock;
    if (blockHandle == 0)
        return D3DERR_INVALIDSTATEBLOCK;
    if (!direct3DDevice9)
        return DD_OK;
    d9::IDirect3DStateBlock9 *block = currentStateBlock(blockHandle);
    if (!block)
        return D3DERR_INVALIDSTATEBLOCK;
    drawingState.shaderStateDirty = true;
    flushBatch();
    block->Apply();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::CaptureStateBlock(DWORD blockHandle)
{
    ApiLockGuard lock;
    if (blockHandle == 0)
        return D3DERR_INVALIDSTATEBLOCK;
    if (!direct3DDevice9)
        return DD_OK;
    d9::IDirect3DStateBlock9 *block = currentStateBlock(blockHandle);
    if (!block)
        return D3DERR_INVALIDSTATEBLOCK;
    block->Capture();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::DeleteStateBlock(DWORD blockHandle)
{
    ApiLockGuard lock;
    if (blockHandle == 0)
        return D3DERR_INVALIDSTATEBLOCK;
    StateBlockRecord *record = findStateBlock(blockHandle);
    if (!record)
        return D3DERR_INVALIDSTATEBLOCK;
    // A block made on an earlier Direct3D 9 device is let go as well.
    d9::IDirect3DStateBlock9 *block = record->block;
    forgetStateBlock(record);
    block->Release();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE Direct3DDevice7Object::CreateStateBlock(D3DSTATEBLOCKTYPE type, LPDWORD blockHandle)
{
    ApiLockGuard lock;
    if (!direct3DDevice9 || !blockHandle)
        return D3DERR_INVALIDSTATEBLOCK;
    d9::IDirect3DStateBlock9 *block = nullptr;
    if (FAILED(direct3DDevice9->CreateStateBlock(static_cast<d9::D3DSTATEBLOCKTYPE>(type), &block)))
        block = nullptr;
    *blockHandle = registerStateBlock(block);
    return *blockHandle ? DD_OK : D3DERR_INVALIDSTATEBLOCK;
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
