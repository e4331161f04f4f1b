#pragma once
// Vertex buffers: arrays of vertices in ordinary memory that the game fills through Lock and
// draws with the vertex-buffer draws of the version 3 and 7 devices. One VertexBufferObject
// serves IDirect3DVertexBuffer; IDirect3DVertexBuffer7 is a small proxy in front of it.
#include "common/platform.h"
#include "common/version_front.h"
#include "core/vertex_processing.h"

class VertexBufferObject;
class ViewportObject;

// What ProcessVertices reads of the device it is handed.
struct ProcessingDeviceState {
    static constexpr unsigned maxLights = 8;
    bool hasViewport; // false: no screen mapping
    ScreenViewport viewport;
    ProcessingLight lights[maxLights];
    unsigned lightCount;
    FogParameters fog;
    // The fog written into the vertices replaces Direct3D 9's table fog (version 3, whose
    // light state FOGMODE is the table fog).
    bool replacesTableFog;
    D3DCLIPSTATUS *clipStatus;
};

// A version-3 device's state: the viewport and the first eight active lights of its list,
// fog from the light states (indexed by D3DLIGHTSTATE_*, past D3DLIGHTSTATE_FOGDENSITY).
ProcessingDeviceState viewportProcessingState(const ViewportObject *viewport, const DWORD *lightStates,
                                              D3DCLIPSTATUS *clipStatus);

// The state of a live device of this library behind `device`; false for any other pointer.
// Call with apiLock held.
bool processingDeviceState(IDirect3DDevice3 *device, ProcessingDeviceState &state);
bool processingDeviceState(IDirect3DDevice7 *device, ProcessingDeviceState &state);

// What differs between IDirect3DVertexBuffer and IDirect3DVertexBuffer7.
template <typename InterfaceType, DWORD formValue>
struct VertexBufferVersion {
    using Interface = InterfaceType;
    static constexpr DWORD form = formValue;
};
using VertexBuffer7Version = VertexBufferVersion<IDirect3DVertexBuffer7, 7>;

// The methods of IDirect3DVertexBuffer7 forwarded to the buffer's one implementation.
template <typename Front, typename Version>
class VertexBufferMethods : public Version::Interface {
    auto *target() { return static_cast<Front *>(this)->implementation(); }

public:
    HRESULT STDMETHODCALLTYPE Lock(DWORD flags, void **data, DWORD *size) override { return target()->Lock(flags, data, size); }
    HRESULT STDMETHODCALLTYPE Unlock() override { return target()->Unlock(); }
    HRESULT STDMETHODCALLTYPE GetVertexBufferDesc(D3DVERTEXBUFFERDESC *desc) override { return target()->GetVertexBufferDesc(desc); }
    // Version 7 only: these take version-7 buffers and devices.
    HRESULT STDMETHODCALLTYPE ProcessVertices(DWORD vertexOp, DWORD destIndex, DWORD count, IDirect3DVertexBuffer7 *source, DWORD sourceIndex, IDirect3DDevice7 *device, DWORD flags) override { return target()->processVertices7(vertexOp, destIndex, count, source, sourceIndex, device); }
    HRESULT STDMETHODCALLTYPE Optimize(IDirect3DDevice7 *device, DWORD flags) override { return DD_OK; }
    HRESULT STDMETHODCALLTYPE ProcessVerticesStrided(DWORD vertexOp, DWORD destIndex, DWORD count, D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD fvf, IDirect3DDevice7 *device, DWORD flags) override { return target()->processVerticesStrided7(vertexOp, destIndex, count, data, fvf, device); }
};

using VertexBuffer7Proxy = VersionProxy<VertexBufferObject, VertexBuffer7Version, VertexBufferMethods>;

class VertexBufferObject final : public IDirect3DVertexBuffer,
                                 public ReferenceCounted<VertexBufferObject> {
public:
    // A buffer for `desc` with its creation reference, entered in the list of live buffers.
    // Call with apiLock held. DDERR_INVALIDPARAMS when the vertices' size does not fit in
    // 32 bits, DDERR_OUTOFMEMORY when memory runs out.
    static HRESULT create(const D3DVERTEXBUFFERDESC &desc, VertexBufferObject **created);

    VertexBuffer7Proxy *proxy = nullptr;
    D3DVERTEXBUFFERDESC desc = {};
    DWORD stride = 0;
    BYTE *vertices = nullptr;
    LONG locked = 0;
    DWORD size = 0;

    // The end of the last reference (ReferenceCounted): frees the memory, the proxy and the
    // object.
    void deleteUnreferenced(ApiLockGuard &) { delete this; }

    // The proxy's QueryInterface.
    HRESULT queryThroughProxy(REFIID riid, void **ppv) { return QueryInterface(riid, ppv); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return addRefOwn(); }
    ULONG STDMETHODCALLTYPE Release() override { return releaseOwn(); }
    HRESULT STDMETHODCALLTYPE Lock(DWORD flags, void **data, DWORD *size) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE ProcessVertices(DWORD vertexOp, DWORD destIndex, DWORD count, IDirect3DVertexBuffer *source, DWORD sourceIndex, IDirect3DDevice3 *device, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetVertexBufferDesc(D3DVERTEXBUFFERDESC *desc) override;
    HRESULT STDMETHODCALLTYPE Optimize(IDirect3DDevice3 *device, DWORD flags) override;

    // ProcessVertices and ProcessVerticesStrided of IDirect3DVertexBuffer7: the same work as
    // version 3's, with a version-7 device's viewport, lights and vertex fog.
    HRESULT processVertices7(DWORD vertexOp, DWORD destIndex, DWORD count,
                             IDirect3DVertexBuffer7 *source, DWORD sourceIndex,
                             IDirect3DDevice7 *device);
    HRESULT processVerticesStrided7(DWORD vertexOp, DWORD destIndex, DWORD count,
                                    const D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD fvf,
                                    IDirect3DDevice7 *device);

    // ProcessVertices' vertex loop, with apiLock held, once its arguments have passed their
    // checks and the device's three matrices are fetched.
    void processFrom(const VertexBufferObject &source, DWORD sourceIndex, DWORD destIndex,
                     DWORD count, DWORD vertexOp, const D3DMATRIX &world, const D3DMATRIX &view,
                     const D3DMATRIX &projection, const ProcessingDeviceState &device);
    // The same from packed XYZ|NORMAL|TEX1 vertices of `sourceStride` bytes.
    void processPacked(const BYTE *source, DWORD sourceStride, DWORD destIndex, DWORD count,
                       DWORD vertexOp, const Matrix4 &combined, const ProcessingDeviceState &device,
                       ScreenExtent &extent);

private:
    VertexBufferObject() = default;
    ~VertexBufferObject();
};

// The live buffer behind an interface the library handed out, or nullptr for any other
// pointer. Call with apiLock held.
VertexBufferObject *vertexBufferFromInterface(IDirect3DVertexBuffer *buffer);
VertexBufferObject *vertexBufferFromInterface(IDirect3DVertexBuffer7 *buffer);

// IDirect3D3::CreateVertexBuffer (iid IID_IDirect3DVertexBuffer) and
// IDirect3D7::CreateVertexBuffer (IID_IDirect3DVertexBuffer7): a new buffer handed out as
// that interface, with the one reference the caller releases.
HRESULT createVertexBuffer(REFIID iid, D3DVERTEXBUFFERDESC *desc, void **buffer);
