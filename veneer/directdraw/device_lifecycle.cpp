/*
 * Drops and rebuilds what depends on the Direct3D 9 device: surface resources, cached shaders, the
 * presentation declaration and effect, depth readback surfaces and render state. The state shared
 * between the steps lives in surfaceTable, deviceCaches, deviceRecord and deviceShadow. The steps
 * that create Direct3D 9 objects here call through deviceRecord.direct3DDevice9 without testing
 * it, so the device must exist before they run.
 */
#include "directdraw/device_lifecycle.h"

#include "common/api_lock.h"
#include "direct3d/device7.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/pixel_shader.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

void releaseEverySurfaceResources()
{
    // A slot below count can be null, so each one is tested.
    for (LONG slot = 0; slot < surfaceTable.count; ++slot) {
        if (SurfaceObject *surface = surfaceTable.slots[slot])
            surface->releaseResources();
    }
}

void recreateEverySurfaceResources()
{
    for (LONG slot = 0; slot < surfaceTable.count; ++slot) {
        if (SurfaceObject *surface = surfaceTable.slots[slot])
            surface->recreateResources();
    }
}

void emptyShaderCaches()
{
    deviceCaches.reset();
}

// One vertex takes 32 bytes: position at 0, the two colours at 16 and 20, texture coordinates at
// 24. POSITIONT marks the position as already in screen space, so Direct3D 9 does not transform
// it.
void fillPresentationCacheEntries()
{
    // The presentation quad: XYZRHW, diffuse, specular, one texture coordinate pair.
    const d9::D3DVERTEXELEMENT9 quadElements[] = {
        {0, 0, d9::D3DDECLTYPE_FLOAT4, d9::D3DDECLMETHOD_DEFAULT, d9::D3DDECLUSAGE_POSITIONT, 0},
        {0, 16, d9::D3DDECLTYPE_D3DCOLOR, d9::D3DDECLMETHOD_DEFAULT, d9::D3DDECLUSAGE_COLOR, 0},
        {0, 20, d9::D3DDECLTYPE_D3DCOLOR, d9::D3DDECLMETHOD_DEFAULT, d9::D3DDECLUSAGE_COLOR, 1},
        {0, 24, d9::D3DDECLTYPE_FLOAT2, d9::D3DDECLMETHOD_DEFAULT, d9::D3DDECLUSAGE_TEXCOORD, 0},
        {0xFF, 0, d9::D3DDECLTYPE_UNUSED, 0, 0, 0},
    };
    d9::IDirect3DVertexDeclaration9 *declaration = nullptr;
    if (SUCCEEDED(deviceRecord.direct3DDevice9->CreateVertexDeclaration(quadElements, &declaration)) && declaration) {
        deviceCaches.presentationDeclaration = declaration;
        deviceRecord.direct3DDevice9->SetVertexDeclaration(declaration);
    }

    // The entry holds a reference to its shader; clearing it first would lose the pointer with
    // that reference still held.
    if (deviceCaches.pixelShaderCache[0].shader)
        deviceCaches.pixelShaderCache[0].shader->Release();
    deviceCaches.pixelShaderCache[0] = {};
    // Samples the texture at s0 and writes the texel unchanged; the vertex colours play no part.
    deviceCaches.pixelShaderCache[0].shader =
        assemblePixelShader("ps_2_0\ndcl_2d s0\ndcl t0.xy\ntexld r0, t0, s0\nmov oC0, r0");
    deviceCaches.pixelShaderCacheNext = firstGeneratedPixelShader;
    deviceCaches.currentPixelShaderIndex = 0;
}

// Creating the temporary version-7 device does the replay, so it is released at once. The caller
// must hold apiLock, and since the lock is given up around Release, other threads can change
// shared state during this call.
void replayDeviceState(DirectDrawObject *owner)
{
    // Put back at the end, because attachAtCreation reads this flag to decide whether a surface
    // outside any chain still needs the replay.
    const bool wasInitialised = deviceShadow.shadowInitialised;
    Direct3DDevice7Object *device =
        Direct3DDevice7Object::create(static_cast<IDirect3D7 *>(owner->directDraw7Proxy), nullptr);
    if (device) {
        // Handed across: the caller holds apiLock, which a Release of another object is made
        // without (the device's final release takes it itself), and takes it back after.
        leaveApiLock();
        device->Release();
        enterApiLock("");
    }
    deviceShadow.shadowInitialised = wasInitialised;
}

void applyGammaSetting(DirectDrawObject *owner)
{
    ApiLockGuard lock;
    DDSURFACEDESC2 descriptor = {};
    descriptor.dwSize = sizeof(descriptor);
    SurfaceObject *surface = nullptr;
    HRESULT created = SurfaceObject::create(owner, nullptr, descriptor, settings.appWidth, settings.appHeight,
                                            settings.appBitsPerPixel, &surface);
    // Unlocked here because the Release calls below are made without apiLock.
    lock.unlock();
    if (FAILED(created) || !surface)
        return;
    IDirectDrawGammaControl *gamma = nullptr;
    if (SUCCEEDED(surface->QueryInterface(IID_IDirectDrawGammaControl, reinterpret_cast<void **>(&gamma))) &&
        gamma) {
        // A new surface's own ramp is the identity.
        DDGAMMARAMP identity;
        // Multiplying by 257 spreads a byte over the full 16-bit range: 0 stays 0, 128 gives 32896
        // and 255 gives 65535, where 256 would stop at 65280.
        for (int i = 0; i < 256; ++i)
            identity.red[i] = identity.green[i] = identity.blue[i] = static_cast<WORD>(i * 257);
        gamma->SetGammaRamp(0, &identity);
        gamma->Release();
    }
    static_cast<IDirectDrawSurface *>(surface)->Release();
}

void createDepthReadbackSurfaces()
{
    // Integer halves of the application mode, which SetDisplayMode has just recorded.
    const DWORD width = settings.appWidth / 2, height = settings.appHeight / 2;
    // A mode side of 0 or 1 halves to 0, which no surface can have; 640 by 480 gives 320 by 240.
    if (width == 0 || height == 0)
        return;
    deviceRecord.direct3DDevice9->CreateOffscreenPlainSurface(width, height, d9::D3DFMT_R32F, d9::D3DPOOL_SYSTEMMEM,
                                                 &deviceRecord.depthReadbackCopy, nullptr);
    // Size and format match the system memory surface, as GetRenderTargetData requires for copying
    // one to the other.
    deviceRecord.direct3DDevice9->CreateRenderTarget(width, height, d9::D3DFMT_R32F, d9::D3DMULTISAMPLE_NONE, 0, FALSE,
                                        &deviceRecord.depthReadbackTarget, nullptr);
}

void loadPresentationEffect()
{
    // Received in a local, so a failed load leaves presentEffect as it was.
    d9::ID3DXEffect *effect = nullptr;
    if (SUCCEEDED(d9::D3DXCreateEffectFromResourceA(deviceRecord.direct3DDevice9, libraryRecord.dllInstance, MAKEINTRESOURCEA(1), nullptr,
                                                   nullptr, 0, nullptr, &effect, nullptr)))
        deviceRecord.presentEffect = effect;
}
