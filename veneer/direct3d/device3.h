/*
 * Declares the version 3 device object, which joins two bases: ComObject supplies the interface
 * side and ViewportDevice the behaviour shared with other versions. The constructor hands
 * ViewportDevice a profile and the object's own interface pointer, and the object itself adds just
 * the owner and one texture pointer per stage. Objects come from create, since the constructor is
 * private, and creation has to happen under apiLock. The signatures are fixed by IDirect3DDevice3,
 * so a change to one of them has to match the interface or the override no longer compiles.
 */
#pragma once
#include "common/com_object.h"
#include "common/platform.h"
#include "direct3d/viewport_device.h"

// IDirect3DDevice3: texture stages and vertex buffers, with the viewport, light and material
// objects of the earlier versions. A thin front on the device core: everything that behaves
// as version 7 is the core's routine. It holds no reference on its owner, render target,
// viewport or textures.
class Direct3DDevice3Object final : public ComObject<Direct3DDevice3Object, IDirect3DDevice3>,
                                    public ViewportDevice {
public:
    // A device drawing into surface (or, for NULL, the current render target). Call with
    // apiLock held. Returns nullptr when memory runs out.
    static Direct3DDevice3Object *create(IDirect3D3 *owner, IDirectDrawSurface4 *surface);

    // The array size is part of the declaration, so serving another interface means changing it
    // here and in the definition together.
    static const ServedInterface<Direct3DDevice3Object> servedInterfaces[1];

    // Set once by the constructor. With no reference behind it the pointer can outlive the object
    // it names, so a non-null value is no proof that the owner still exists.
    IDirect3D3 *owner = nullptr;
    // Indexed by stage number, so a stage has to be below stageCount before it is used here. A
    // null entry is a stage without a texture.
    IDirect3DTexture2 *stageTextures[stageCount] = {};

    HRESULT STDMETHODCALLTYPE GetCaps(D3DDEVICEDESC *hal_desc, D3DDEVICEDESC *hel_desc) override;
    HRESULT STDMETHODCALLTYPE GetStats(D3DSTATS *stats) override;
    HRESULT STDMETHODCALLTYPE AddViewport(IDirect3DViewport3 *viewport) override;
    HRESULT STDMETHODCALLTYPE DeleteViewport(IDirect3DViewport3 *viewport) override;
    HRESULT STDMETHODCALLTYPE NextViewport(IDirect3DViewport3 *ref, IDirect3DViewport3 **viewport, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D3 **d3d) override;
    HRESULT STDMETHODCALLTYPE SetCurrentViewport(IDirect3DViewport3 *viewport) override;
    HRESULT STDMETHODCALLTYPE GetCurrentViewport(IDirect3DViewport3 **viewport) override;
    HRESULT STDMETHODCALLTYPE SetRenderTarget(IDirectDrawSurface4 *surface, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetRenderTarget(IDirectDrawSurface4 **surface) override;
    HRESULT STDMETHODCALLTYPE Begin(D3DPRIMITIVETYPE d3dpt, DWORD fvf, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE BeginIndexed(D3DPRIMITIVETYPE primitive_type, DWORD fvf, void *vertices, DWORD vertex_count, DWORD flags) override;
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
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE primitive_type, DWORD fvf, void *vertices, DWORD vertex_count, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE primitive_type, DWORD fvf, void *vertices, DWORD vertex_count, WORD *indices, DWORD index_count, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetClipStatus(D3DCLIPSTATUS *clip_status) override;
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS *clip_status) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitiveStrided(D3DPRIMITIVETYPE primitive_type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *strided_data, DWORD vertex_count, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveStrided(D3DPRIMITIVETYPE primitive_type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *strided_data, DWORD vertex_count, WORD *indices, DWORD index_count, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE DrawPrimitiveVB(D3DPRIMITIVETYPE primitive_type, struct IDirect3DVertexBuffer *vb, DWORD start_vertex, DWORD vertex_count, DWORD flags) override;
    // Unlike the version 7 method of this name, this one takes no start vertex and vertex count:
    // the indices alone pick the vertices.
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE primitive_type, struct IDirect3DVertexBuffer *vb, WORD *indices, DWORD index_count, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE ComputeSphereVisibility(D3DVECTOR *centers, D3DVALUE *radii, DWORD sphere_count, DWORD flags, DWORD *ret) override;
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, IDirect3DTexture2 **texture) override;
    // Takes a texture interface, where version 7 takes the surface itself. The pointer types
    // differ, so the two devices keep separate stageTextures arrays.
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DTexture2 *texture) override;
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD *value) override;
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD *pass_count) override;

private:
    // The cast picks the address of the interface part, which with two bases need not be the
    // address of the whole object. In owner(owner) the outer name is the member and the inner one
    // the parameter.
    explicit Direct3DDevice3Object(IDirect3D3 *owner)
        : ViewportDevice(device3Profile, static_cast<IDirect3DDevice3 *>(this)), owner(owner)
    {
    }
    // Private, so a device cannot live on the stack or be deleted from outside. There is nothing
    // to release, as no references are held.
    ~Direct3DDevice3Object() = default;

    // The base template needs this to reach the private constructor and destructor.
    friend class ComObject<Direct3DDevice3Object, IDirect3DDevice3>;
};
