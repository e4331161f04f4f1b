#include "direct3d/vertex_buffer.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/api_lock.h"
#include "core/vertex_format.h"
#include "core/vertex_processing.h"
#include "direct3d/draw_batch.h"
#include "direct3d/viewport.h"
#include "directdraw/process_state.h"

namespace {

// Every buffer not yet freed, so that a pointer the game passes is looked up before it is
// looked into. Guarded by apiLock.
std::vector<VertexBufferObject *> &liveVertexBuffers()
{
    static std::vector<VertexBufferObject *> buffers;
    return buffers;
}

constexpr DWORD processedLayoutBits = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr DWORD untransformedLayoutBits = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Both layouts that ProcessVertices reads and writes fill the first 32 bytes of a vertex.
constexpr DWORD processedLayoutBytes = 32;

} // namespace

HRESULT VertexBufferObject::create(const D3DVERTEXBUFFERDESC &desc, VertexBufferObject **created)
{
    *created = nullptr;
    const DWORD stride = strideFromFvf(desc.dwFVF);
    uint32_t bytes = 0;
    if (!vertexBufferBytes(desc.dwNumVertices, stride, bytes))
        return DDERR_INVALIDPARAMS;
    VertexBufferObject *buffer = new (std::nothrow) VertexBufferObject;
    if (!buffer)
        return DDERR_OUTOFMEMORY;
    buffer->proxy = new (std::nothrow) VertexBuffer7Proxy(buffer);
    // An empty buffer still gets an address of its own to hand out from Lock.
    buffer->vertices = static_cast<BYTE *>(malloc(bytes ? bytes : 1));
    if (!buffer->proxy || !buffer->vertices) {
        delete buffer;
        return DDERR_OUTOFMEMORY;
    }
    buffer->desc.dwSize = desc.dwSize;
    buffer->desc.dwCaps = desc.dwCaps;
    buffer->desc.dwFVF = desc.dwFVF;
    buffer->desc.dwNumVertices = desc.dwNumVertices;
    buffer->stride = stride;
    buffer->size = bytes;
    try {
        liveVertexBuffers().push_back(buffer);
    } catch (const std::bad_alloc &) {
        delete buffer;
        return DDERR_OUTOFMEMORY;
    }
    *created = buffer;
    return DD_OK;
}

VertexBufferObject::~VertexBufferObject()
{
    std::vector<VertexBufferObject *> &live = liveVertexBuffers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    free(vertices);
    delete proxy;
}

bool VertexBufferObject::destroyIfUnreferenced()
{
    if (refCount != 0 || proxyRefSum != 0)
        return false;
    delete this;
    return true;
}

VertexBufferObject *vertexBufferFromInterface(IDirect3DVertexBuffer *buffer)
{
    if (!buffer)
        return nullptr;
    for (VertexBufferObject *live : liveVertexBuffers())
        if (static_cast<IDirect3DVertexBuffer *>(live) == buffer)
            return live;
    return nullptr;
}

VertexBufferObject *vertexBufferFromInterface7(IDirect3DVertexBuffer7 *buffer)
{
    if (!buffer)
        return nullptr;
    for (VertexBufferObject *live : liveVertexBuffers())
        if (static_cast<IDirect3DVertexBuffer7 *>(live->proxy) == buffer)
            return live;
    return nullptr;
}

HRESULT STDMETHODCALLTYPE VertexBufferObject::QueryInterface(REFIID riid, void **ppv)
{
    ApiLockGuard lock;
    if (!ppv)
        return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirect3DVertexBuffer)) {
        ++refCount;
        *ppv = static_cast<IDirect3DVertexBuffer *>(this);
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_IDirect3DVertexBuffer7)) {
        VertexBuffer7Proxy *handedOut = proxy;
        *ppv = static_cast<IDirect3DVertexBuffer7 *>(handedOut);
        lock.unlock();
        handedOut->AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE VertexBufferObject::AddRef()
{
    ApiLockGuard lock;
    return ++refCount;
}

ULONG STDMETHODCALLTYPE VertexBufferObject::Release()
{
    ApiLockGuard lock;
    if (refCount > 0)
        --refCount;
    const ULONG remaining = refCount;
    if (destroyIfUnreferenced())
        return 0;
    return remaining;
}

HRESULT STDMETHODCALLTYPE VertexBufferObject::Lock(DWORD flags, void **data, DWORD *dataSize)
{
    ApiLockGuard lock;
    if (!data)
        return E_INVALIDARG;
    // The game is about to rewrite the vertices: what is batched so far goes out first, in
    // the order the game drew it.
    flushBatch();
    *data = vertices;
    if (dataSize)
        *dataSize = size;
    locked = 1;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE VertexBufferObject::Unlock()
{
    ApiLockGuard lock;
    locked = 0;
    return DD_OK;
}

bool processingDeviceState(IDirect3DDevice3 *device, ProcessingDeviceState &state)
{
    // No version-3 device is served by this library yet, so no pointer can be one of its own.
    return false;
}

namespace {

// The checks ProcessVertices makes before it touches anything, again after it took apiLock
// back: the source may have been released in between.
HRESULT checkProcessing(const VertexBufferObject &destination, IDirect3DVertexBuffer *source,
                        DWORD sourceIndex, DWORD destIndex, DWORD count,
                        IDirect3DDevice3 *device, VertexBufferObject *&from,
                        ProcessingDeviceState &state)
{
    from = vertexBufferFromInterface(source);
    if (!from)
        return DDERR_INVALIDPARAMS;
    if ((destination.desc.dwFVF & processedLayoutBits) != processedLayoutBits ||
        (from->desc.dwFVF & untransformedLayoutBits) != untransformedLayoutBits)
        return D3DERR_INVALIDVERTEXFORMAT;
    // Nothing is read or written outside either buffer; the fixed layouts also need their
    // full 32 bytes in every vertex, which a stride from further format bits always has.
    if (!vertexRangeInside(sourceIndex, count, from->desc.dwNumVertices) ||
        !vertexRangeInside(destIndex, count, destination.desc.dwNumVertices) ||
        from->stride < processedLayoutBytes || destination.stride < processedLayoutBytes)
        return DDERR_INVALIDPARAMS;
    if (!processingDeviceState(device, state))
        return DDERR_INVALIDPARAMS;
    return DD_OK;
}

Matrix4 toMatrix4(const D3DMATRIX &matrix)
{
    Matrix4 converted;
    static_assert(sizeof converted.m == sizeof matrix, "both are 4 x 4 floats, row by row");
    memcpy(converted.m, &matrix, sizeof converted.m);
    return converted;
}

float floatFromBits(DWORD bits)
{
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr unsigned maxProcessingLights = 8;

} // namespace

HRESULT STDMETHODCALLTYPE VertexBufferObject::ProcessVertices(DWORD vertexOp, DWORD destIndex, DWORD count, IDirect3DVertexBuffer *source, DWORD sourceIndex, IDirect3DDevice3 *device, DWORD flags)
{
    ApiLockGuard lock;
    if (!source || !device || !(vertexOp & D3DVOP_TRANSFORM))
        return E_INVALIDARG;
    VertexBufferObject *from = nullptr;
    ProcessingDeviceState state = {};
    HRESULT result = checkProcessing(*this, source, sourceIndex, destIndex, count, device, from, state);
    if (FAILED(result))
        return result;

    lock.unlock();
    D3DMATRIX world = {}, view = {}, projection = {};
    device->GetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    device->GetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    device->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
    lock.lock();

    result = checkProcessing(*this, source, sourceIndex, destIndex, count, device, from, state);
    if (FAILED(result))
        return result;
    processFrom(*from, sourceIndex, destIndex, count, vertexOp, world, view, projection, state);
    return DD_OK;
}

void VertexBufferObject::processFrom(const VertexBufferObject &source, DWORD sourceIndex,
                                     DWORD destIndex, DWORD count, DWORD vertexOp,
                                     const D3DMATRIX &world, const D3DMATRIX &view,
                                     const D3DMATRIX &projection, const ProcessingDeviceState &device)
{
    const DWORD fogMode = device.lightStates[D3DLIGHTSTATE_FOGMODE];
    if (fogMode != 0 && direct3DDevice9)
        direct3DDevice9->SetRenderState(d9::D3DRS_FOGTABLEMODE, d9::D3DFOG_NONE);

    ProcessingSetup setup = {};
    setup.combined = multiplyMatrices(multiplyMatrices(toMatrix4(world), toMatrix4(view)),
                                      toMatrix4(projection));
    ScreenViewport screen = {};
    ProcessingLight lights[maxProcessingLights] = {};
    if (ViewportObject *viewport = device.currentViewport) {
        const D3DVIEWPORT2 &v = viewport->viewport2;
        screen = {v.dwX, v.dwY, v.dwWidth, v.dwHeight, v.dvMinZ, v.dvMaxZ};
        setup.viewport = &screen;
        for (DWORD slot = 0; slot < ViewportObject::lightSlots && setup.lightCount < maxProcessingLights; ++slot) {
            const LightObject *light = viewport->lights[slot];
            if (!light || !(light->light.dwFlags & D3DLIGHT_ACTIVE))
                continue;
            const D3DLIGHT2 &l = light->light;
            lights[setup.lightCount++] = {l.dltType == D3DLIGHT_POINT,
                                          {l.dvPosition.x, l.dvPosition.y, l.dvPosition.z},
                                          l.dvRange,
                                          {l.dvAttenuation0, l.dvAttenuation1, l.dvAttenuation2},
                                          {l.dcvColor.r, l.dcvColor.g, l.dcvColor.b}};
        }
    }
    setup.light = (vertexOp & D3DVOP_LIGHT) != 0;
    setup.lights = lights;
    setup.fog = {fogMode, floatFromBits(device.lightStates[D3DLIGHTSTATE_FOGSTART]),
                 floatFromBits(device.lightStates[D3DLIGHTSTATE_FOGEND]),
                 floatFromBits(device.lightStates[D3DLIGHTSTATE_FOGDENSITY])};
    setup.extents = (vertexOp & D3DVOP_EXTENTS) != 0;

    D3DCLIPSTATUS &clip = *device.clipStatus;
    ScreenExtent extent = {clip.minx, clip.maxx, clip.miny, clip.maxy};
    processVertices(setup, source.vertices + size_t(sourceIndex) * source.stride, source.stride,
                    vertices + size_t(destIndex) * stride, stride, count, extent);
    if (setup.extents) {
        clip.minx = extent.minX;
        clip.maxx = extent.maxX;
        clip.miny = extent.minY;
        clip.maxy = extent.maxY;
    }
}

HRESULT STDMETHODCALLTYPE VertexBufferObject::GetVertexBufferDesc(D3DVERTEXBUFFERDESC *out)
{
    ApiLockGuard lock;
    if (!out)
        return E_INVALIDARG;
    out->dwSize = desc.dwSize;
    out->dwCaps = desc.dwCaps;
    out->dwFVF = desc.dwFVF;
    out->dwNumVertices = desc.dwNumVertices;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE VertexBufferObject::Optimize(IDirect3DDevice3 *device, DWORD flags)
{
    ApiLockGuard lock;
    return DD_OK;
}

ULONG VertexBufferObject::proxyAddRef(VertexBufferProxyCount &front)
{
    ApiLockGuard lock;
    ++proxyRefSum;
    return ++front.refCount;
}

ULONG VertexBufferObject::proxyRelease(VertexBufferProxyCount &front, DWORD)
{
    ApiLockGuard lock;
    if (front.refCount > 0)
        --front.refCount;
    if (proxyRefSum > 0)
        --proxyRefSum;
    const ULONG remaining = front.refCount;
    if (remaining != 0)
        return remaining;
    if (destroyIfUnreferenced())
        return 0;
    if (front.ownsCreationRef) {
        front.ownsCreationRef = false;
        lock.unlock();
        Release();
    }
    return 0;
}

HRESULT createVertexBuffer(D3DVERTEXBUFFERDESC *desc, IDirect3DVertexBuffer **buffer)
{
    ApiLockGuard lock;
    if (!desc || !buffer)
        return E_INVALIDARG;
    *buffer = nullptr;
    VertexBufferObject *created = nullptr;
    HRESULT result = VertexBufferObject::create(*desc, &created);
    if (FAILED(result))
        return result;
    lock.unlock();
    void *handedOut = nullptr;
    created->QueryInterface(IID_IDirect3DVertexBuffer, &handedOut);
    created->Release();
    *buffer = static_cast<IDirect3DVertexBuffer *>(handedOut);
    return DD_OK;
}

HRESULT createVertexBuffer7(D3DVERTEXBUFFERDESC *desc, IDirect3DVertexBuffer7 **buffer)
{
    ApiLockGuard lock;
    if (!desc || !buffer)
        return E_INVALIDARG;
    *buffer = nullptr;
    VertexBufferObject *created = nullptr;
    HRESULT result = VertexBufferObject::create(*desc, &created);
    if (FAILED(result))
        return result;
    lock.unlock();
    void *handedOut = nullptr;
    created->QueryInterface(IID_IDirect3DVertexBuffer7, &handedOut);
    lock.lock();
    created->proxy->count.ownsCreationRef = true;
    *buffer = static_cast<IDirect3DVertexBuffer7 *>(handedOut);
    return DD_OK;
}
