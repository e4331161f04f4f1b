// A lost Direct3D 9 device as the game sees it: TestCooperativeLevel, and RestoreAllSurfaces,
// which resets the device and rebuilds what lives in its default pool.
#include "common/api_lock.h"
#include "common/direct3d9_helpers.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "directdraw/device_lifecycle.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"
#include "directdraw/window_proc.h"

namespace {

constexpr DWORD textureStageCount = 8;

// The device holds its own references on what is bound to it: a surface's render target,
// depth surface or texture stays alive there after the surface let go of it, and Reset is
// refused while any default-pool object lives. The swap chain's back buffer stands in as
// render target, which cannot be left empty.
void unbindDefaultPoolObjects()
{
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    d9::IDirect3DSurface9 *backBuffer = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, d9::D3DBACKBUFFER_TYPE_MONO, &backBuffer)) && backBuffer) {
        device->SetRenderTarget(0, backBuffer);
        backBuffer->Release();
    }
    device->SetDepthStencilSurface(nullptr);
    for (DWORD stage = 0; stage < textureStageCount; ++stage)
        device->SetTexture(stage, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
}

// The surface the devices draw into becomes the Direct3D 9 render target again, with the Z
// buffer attached to it (or, when it has none, to the front of its chain), so that a second
// Z buffer elsewhere in the table does not take its place.
void bindCurrentRenderTarget()
{
    SurfaceObject *target = drawingState.currentRenderTarget;
    if (!target || !(target->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_3DDEVICE))
        return;
    if (target->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_TEXTURE) {
        d9::IDirect3DSurface9 *level = nullptr;
        if (target->texture && SUCCEEDED(target->texture->GetSurfaceLevel(0, &level)) && level) {
            deviceRecord.direct3DDevice9->SetRenderTarget(0, level);
            level->Release();
        }
    } else if (target->renderTarget) {
        deviceRecord.direct3DDevice9->SetRenderTarget(0, target->renderTarget);
    }
    SurfaceObject *depth = target->zBuffer;
    if (!depth && target->rootSurface)
        depth = target->rootSurface->zBuffer;
    if (depth && depth->renderTarget) {
        deviceRecord.direct3DDevice9->SetDepthStencilSurface(depth->renderTarget);
        // A new depth surface holds nothing defined.
        deviceRecord.direct3DDevice9->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
}

// The presentation effect is kept across a Reset rather than made again: each effect made and
// released leaves about 3 KB behind in D3DX under Wine, which grows without bound in a game
// that loses its device often. It must hold nothing of the default pool by then: not the
// texture it last presented, nor the device state it saved at its last Begin (a Begin and
// End with nothing bound saves that instead).
void detachPresentationEffect()
{
    if (!deviceRecord.presentEffect)
        return;
    deviceRecord.presentEffect->SetTexture("g_Texture", nullptr);
    UINT passes = 0;
    if (SUCCEEDED(deviceRecord.presentEffect->Begin(&passes, 0)))
        deviceRecord.presentEffect->End();
    deviceRecord.presentEffect->OnLostDevice();
}

HRESULT resetDevice(d9::IDirect3DDevice9 *device)
{
    detachPresentationEffect();
    HRESULT reset = device->Reset(&deviceRecord.presentParameters);
    if (FAILED(reset) && deviceRecord.presentEffect) {
        // Should the effect still hold a default-pool object, it goes and Reset is tried again.
        releaseAndClear(deviceRecord.presentEffect);
        reset = device->Reset(&deviceRecord.presentParameters);
    }
    if (FAILED(reset))
        releaseAndClear(deviceRecord.presentEffect);
    return reset;
}

// Resets a device that reported D3DERR_DEVICENOTRESET and rebuilds everything that hangs on
// it. Under apiLock; false when Reset failed and everything stays released.
bool resetLostDevice(DirectDrawObject *owner)
{
    InterlockedExchange(&deviceRecord.presentPending, 0);
    releaseEverySurfaceResources();
    // The caches' declarations and shaders, the managed white texture and the presentation
    // effect survive a Reset.
    releaseAndClear(deviceRecord.depthReadbackCopy);
    releaseAndClear(deviceRecord.depthReadbackTarget);

    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    // Reset puts the viewport back to the whole back buffer: the game's is kept.
    d9::D3DVIEWPORT9 gameViewport = {};
    const bool viewportKnown = SUCCEEDED(device->GetViewport(&gameViewport));
    unbindDefaultPoolObjects();
    if (FAILED(resetDevice(device)))
        return false;

    // The screen starts black; the surfaces' render targets are not cleared, since they are
    // about to hold the game's pixels again.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    if (!deviceRecord.clipTransformedVertices)
        device->SetSoftwareVertexProcessing(TRUE);
    createDepthReadbackSurfaces();
    for (DWORD stage = 0; stage < textureStageCount; ++stage)
        device->SetTexture(stage, deviceRecord.whiteTexture);
    if (deviceCaches.presentationDeclaration)
        device->SetVertexDeclaration(deviceCaches.presentationDeclaration);
    if (deviceRecord.presentEffect)
        deviceRecord.presentEffect->OnResetDevice();
    else if (deviceRecord.pixelShader20Available)
        loadPresentationEffect();

    recreateEverySurfaceResources();
    bindCurrentRenderTarget();
    replayDeviceState(owner);
    if (viewportKnown && drawingState.currentRenderTarget && deviceRecord.direct3DDevice9)
        deviceRecord.direct3DDevice9->SetViewport(&gameViewport);
    return true;
}

} // namespace

HRESULT DirectDrawObject::restoreAllSurfaces()
{
    ApiLockGuard lock;
    if (offGameWindowThread()) {
        lock.unlock();
        handOverToWindowThread(this, handOverRestoreAllSurfaces, 1000, DD_OK);
        return DD_OK;
    }
    if (deviceRecord.deviceLost != 1 || !deviceRecord.direct3DDevice9)
        return DD_OK;
    const HRESULT state = deviceRecord.direct3DDevice9->TestCooperativeLevel();
    if (SUCCEEDED(state)) {
        InterlockedExchange(&deviceRecord.deviceLost, 0);
    } else if (state == D3DERR_DEVICENOTRESET) {
        // A failed Reset is tried again by the next call.
        if (resetLostDevice(this))
            InterlockedExchange(&deviceRecord.deviceLost, 0);
    }
    // D3DERR_DEVICELOST: the device cannot be reset yet; nothing changes.
    return DD_OK;
}

HRESULT DirectDrawObject::testCooperativeLevel()
{
    ApiLockGuard lock;
    if (deviceRecord.direct3DDevice9 && FAILED(deviceRecord.direct3DDevice9->TestCooperativeLevel()) && IsIconic(gameWindowRecord.gameWindow)) {
        InterlockedExchange(&deviceRecord.deviceLost, 1);
        return DDERR_NOEXCLUSIVEMODE;
    }
    return DD_OK;
}
