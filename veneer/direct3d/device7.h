#pragma once
#include "common/com_object.h"
#include "common/platform.h"
#include "core/stage_shader.h"
#include "direct3d/device_core.h"
#include "direct3d/device_methods.h"

class SurfaceObject;

// IDirect3DDevice7, the first front on the device core. Everything it draws or sets goes to
// the one direct3DDevice9; the object itself keeps only what Direct3D 7 lets the game read
// back per device. It holds no reference on its owner, render target or textures.
class Direct3DDevice7Object final : public DeviceFront<Direct3DDevice7Object, Device7Version, DeviceCore> {
public:
    // Makes surface (or, for NULL, the current render target) the render target, sets its
    // depth buffer and replays the shadow device state into direct3DDevice9. Call with
    // apiLock held. Returns nullptr when memory runs out.
    static Direct3DDevice7Object *create(IDirect3D7 *owner, IDirectDrawSurface7 *surface);

    D3DVIEWPORT7 viewport = {};
    D3DMATERIAL7 material = {};
    static constexpr DWORD lightSlots = 32;
    D3DLIGHT7 lights[lightSlots] = {};
    // LightEnable's last word for each light, which ProcessVertices lights with.
    bool lightEnabled[lightSlots] = {};
    IDirectDrawSurface7 *stageTextures[stageCount] = {};

    // Sends the whole shadow state to direct3DDevice9 through this device's own setters.
    void replayShadowState();

    // The routines of IDirect3DDevice7 that are this version's own; DeviceMethods calls them
    // under apiLock. The setters record into the state block being recorded, if any.
    HRESULT getCaps(D3DDEVICEDESC7 *desc);
    HRESULT setRenderTargetInterface(IDirectDrawSurface7 *surface);
    HRESULT clear(DWORD count, D3DRECT *rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil);
    HRESULT setTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix);
    HRESULT getTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix);
    HRESULT setViewport(D3DVIEWPORT7 *data);
    HRESULT getViewport(D3DVIEWPORT7 *data);
    HRESULT setMaterial(D3DMATERIAL7 *data);
    HRESULT getMaterial(D3DMATERIAL7 *data);
    HRESULT setLight(DWORD idx, D3DLIGHT7 *data);
    HRESULT getLight(DWORD idx, D3DLIGHT7 *data);
    HRESULT lightEnable(DWORD index, WINBOOL enable);
    HRESULT getLightEnable(DWORD index, WINBOOL *enable);
    HRESULT setRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT setTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
    HRESULT setTexture(DWORD stage, IDirectDrawSurface7 *surface);
    HRESULT beginStateBlock();
    HRESULT endStateBlock(LPDWORD blockHandle);
    HRESULT applyStateBlock(DWORD blockHandle);
    HRESULT captureStateBlock(DWORD blockHandle);
    HRESULT deleteStateBlock(DWORD blockHandle);
    HRESULT createStateBlock(D3DSTATEBLOCKTYPE type, LPDWORD blockHandle);

private:
    explicit Direct3DDevice7Object(IDirect3D7 *owner) : DeviceFront(owner) {}
    ~Direct3DDevice7Object();
    void attachRenderTargetAndDepth(IDirectDrawSurface7 *surface);

    friend class ComObject<Direct3DDevice7Object, DeviceMethods<Direct3DDevice7Object, Device7Version>>;
};
