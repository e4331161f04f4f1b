#pragma once
#include "common/com_object.h"
#include "common/platform.h"
#include "core/stage_shader.h"
#include "direct3d/device_core.h"

class SurfaceObject;

// IDirect3DDevice7, the first front on the device core. Everything it draws or sets goes to
// the one direct3DDevice9; the object itself keeps only what Direct3D 7 lets the game read
// back per device. It holds no reference on its owner, render target or textures.
class Direct3DDevice7Object final : public ComObject<Direct3DDevice7Object, IDirect3DDevice7>,
                                    public DeviceCore {
public:
    // Makes surface (or, for NULL, the current render target) the render target, sets its
    // depth buffer and replays the shadow device state into direct3DDevice9. Call with
    // apiLock held. Returns nullptr when memory runs out.
    static Direct3DDevice7Object *create(IDirect3D7 *owner, IDirectDrawSurface7 *surface);

    static const ServedInterface<Direct3DDevice7Object> servedInterfaces[1];

    IDirect3D7 *owner = nullptr;
    D3DVIEWPORT7 viewport = {};
    D3DMATERIAL7 material = {};
    static constexpr DWORD lightSlots = 32;
    D3DLIGHT7 lights[lightSlots] = {};
    // LightEnable's last word for each light, which ProcessVertices lights with.
    bool lightEnabled[lightSlots] = {};
    IDirectDrawSurface7 *stageTextures[stageCount] = {};
    D3DCLIPSTATUS clipStatus = {};

    // Sends the whole shadow state to direct3DDevice9 through this device's own setters.
    void replayShadowState();

    HRESULT STDMETHODCALLTYPE GetCaps(D3DDEVICEDESC7 *desc) override;
    HRESULT STDMETHODCALLTYPE EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D7 **d3d) override;
    HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirectDrawSurface7 *surface, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirectDrawSurface7 **surface) override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, D3DRECT *rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override;
    HRESULT STDMETHODCALLTYPE SetViewport(D3DVIEWPORT7 *data) override;
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT7 *data) override;
    HRESULT STDMETHODCALLTYPE SetMaterial(D3DMATERIAL7 *data) override;
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL7 *data) override;
    HRESULT STDMETHODCALLTYPE SetLight(DWORD idx, D3DLIGHT7 *data) override;
    HRESULT STDMETHODCALLTYPE GetLight(DWORD idx, D3DLIGHT7 *data) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, LPDWORD value) override;
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override;
    HRESULT STDMETHODCALLTYPE EndStateBlock(LPDWORD blockHandle) override;
    HRESULT STDMETHODCALLTYPE PreLoad(IDirectDrawSurface7 *surface) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void *vertices, DWORD vertexCount, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, void *vertices, DWORD vertexCount, WORD *indices, DWORD indexCount, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetClipStatus(D3DCLIPSTATUS *status) override;
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS *status) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitiveStrided(D3DPRIMITIVETYPE type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD vertexCount, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveStrided(D3DPRIMITIVETYPE type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD vertexCount, WORD *indices, DWORD indexCount, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitiveVB(D3DPRIMITIVETYPE type, struct IDirect3DVertexBuffer7 *buffer, DWORD startVertex, DWORD vertexCount, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, struct IDirect3DVertexBuffer7 *buffer, DWORD startVertex, DWORD vertexCount, WORD *indices, DWORD indexCount, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ComputeSphereVisibility(D3DVECTOR *centers, D3DVALUE *radii, DWORD sphereCount, DWORD flags, DWORD *ret) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirectDrawSurface7 **surface) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirectDrawSurface7 *surface) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, LPDWORD value) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE ValidateDevice(LPDWORD passes) override;
    HRESULT STDMETHODCALLTYPE ApplyStateBlock(DWORD blockHandle) override;
    HRESULT STDMETHODCALLTYPE CaptureStateBlock(DWORD blockHandle) override;
    HRESULT STDMETHODCALLTYPE DeleteStateBlock(DWORD blockHandle) override;
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE type, LPDWORD blockHandle) override;
    HRESULT STDMETHODCALLTYPE Load(IDirectDrawSurface7 *destination, POINT *destinationPoint, IDirectDrawSurface7 *source, RECT *sourceRect, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, WINBOOL enable) override;
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, WINBOOL *enable) override;
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, D3DVALUE *plane) override;
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD index, D3DVALUE *plane) override;
    HRESULT STDMETHODCALLTYPE GetInfo(DWORD infoId, void *info, DWORD infoSize) override;

private:
    explicit Direct3DDevice7Object(IDirect3D7 *owner)
        : DeviceCore(device7Profile, static_cast<IDirect3DDevice7 *>(this)), owner(owner)
    {
    }
    ~Direct3DDevice7Object();
    void attachRenderTargetAndDepth(IDirectDrawSurface7 *surface);
    // DrawPrimitiveVB and DrawIndexedPrimitiveVB past their own locking.
    HRESULT drawVertexBuffer7(DWORD type, IDirect3DVertexBuffer7 *buffer, DWORD startVertex,
                              DWORD vertexCount, const WORD *indices, DWORD indexCount,
                              bool indexed, DWORD flags);

    friend class ComObject<Direct3DDevice7Object, IDirect3DDevice7>;
};
