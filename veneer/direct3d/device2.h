#pragma once
#include "common/com_object.h"
#include "common/platform.h"
#include "direct3d/viewport_device.h"

// IDirect3DDevice2: DrawPrimitive with the three fixed vertex types, textures chosen only
// through the legacy render states. A thin front on the device core and the parts it shares
// with version 3. It holds no reference on its owner, render target or viewport.
class Direct3DDevice2Object final : public ComObject<Direct3DDevice2Object, IDirect3DDevice2>,
                                    public ViewportDevice {
public:
    // A device drawing into surface (or, for NULL, the current render target). Call with
    // apiLock held. Returns nullptr when memory runs out.
    static Direct3DDevice2Object *create(IDirect3D2 *owner, IDirectDrawSurface *surface);

    static const ServedInterface<Direct3DDevice2Object> servedInterfaces[1];

    IDirect3D2 *owner = nullptr;

    // IID_IDirect3DDevice hands out a new version-1 device on this device's render target;
    // every other identifier is answered from servedInterfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
    HRESULT STDMETHODCALLTYPE GetCaps(D3DDEVICEDESC *hal_desc, D3DDEVICEDESC *hel_desc) override;
    HRESULT STDMETHODCALLTYPE SwapTextureHandles(IDirect3DTexture2 *tex1, IDirect3DTexture2 *tex2) override;
    HRESULT STDMETHODCALLTYPE GetStats(D3DSTATS *stats) override;
    HRESULT STDMETHODCALLTYPE AddViewport(IDirect3DViewport2 *viewport) override;
    HRESULT STDMETHODCALLTYPE DeleteViewport(IDirect3DViewport2 *viewport) override;
    HRESULT STDMETHODCALLTYPE NextViewport(IDirect3DViewport2 *ref, IDirect3DViewport2 **viewport, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK cb, void *ctx) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D2 **d3d) override;
    HRESULT STDMETHODCALLTYPE SetCurrentViewport(IDirect3DViewport2 *viewport) override;
    HRESULT STDMETHODCALLTYPE GetCurrentViewport(IDirect3DViewport2 **viewport) override;
    HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirectDrawSurface *surface, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirectDrawSurface **surface) override;
    HRESULT STDMETHODCALLTYPE Begin(D3DPRIMITIVETYPE d3dpt, D3DVERTEXTYPE vertex_type, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE BeginIndexed(D3DPRIMITIVETYPE primitive_type, D3DVERTEXTYPE vertex_type, void *vertices, DWORD vertex_count, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Vertex(void *vertex) override;
    HRESULT STDMETHODCALLTYPE Index(WORD index) override;
    HRESULT STDMETHODCALLTYPE End(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD *value) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetLightState(D3DLIGHTSTATETYPE state, DWORD *value) override;
    HRESULT STDMETHODCALLTYPE SetLightState(D3DLIGHTSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override;
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE primitive_type, D3DVERTEXTYPE vertex_type, void *vertices, DWORD vertex_count, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE primitive_type, D3DVERTEXTYPE vertex_type, void *vertices, DWORD vertex_count, WORD *indices, DWORD index_count, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetClipStatus(D3DCLIPSTATUS *clip_status) override;
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS *clip_status) override;

private:
    explicit Direct3DDevice2Object(IDirect3D2 *owner)
        : ViewportDevice(device2Profile, static_cast<IDirect3DDevice2 *>(this)), owner(owner)
    {
    }
    ~Direct3DDevice2Object() = default;

    friend class ComObject<Direct3DDevice2Object, IDirect3DDevice2>;
};
