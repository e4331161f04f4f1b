#include "direct3d/vertex_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/api_lock.h"
#include "core/vertex_format.h"
#include "core/vertex_processing.h"
#include "direct3d/device7.h"
#include "direct3d/draw_batch.h"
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
    liveVertexBuffers().push_back(buffer);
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

HRESULT STDMETHODCALLTYPE VertexBufferObject::ProcessVertices(DWORD vertexOp, DWORD destIndex, DWORD count, IDirect3DVertexBuffer *source, DWORD sourceIndex, IDirect3DDevice3 *device, DWORD flags)
{
    ApiLockGuard lock;
    if (!source || !device || !(vertexOp & D3DVOP_TRANSFORM))
        return E_INVALIDARG;
    VertexBufferObject *from = vertexBufferFromInterface(source);
    if (!from)
        return DDERR_INVALIDPARAMS;
    if ((desc.dwFVF & processedLayoutBits) != processedLayoutBits ||
        (from->desc.dwFVF & untransformedLayoutBits) != untransformedLayoutBits)
        return D3DERR_INVALIDVERTEXFORMAT;
    // Nothing is read or written outside either buffer; the fixed layouts also need their
    // full 32 bytes in every vertex, which a stride from further format bits always has.
    if (!vertexRangeInside(sourceIndex, count, from->desc.dwNumVertices) ||
        !vertexRangeInside(destIndex, count, desc.dwNumVertices) ||
        from->stride < processedLayoutBytes || stride < processedLayoutBytes)
        return DDERR_INVALIDPARAMS;
    // The device supplies the transforms, viewport, lights and fog; no version-3 device is
    // served by this library yet, so no device pointer can be one of its own.
    return DDERR_INVALIDPARAMS;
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

HRESULT STDMETHODCALLTYPE VertexBuffer7Proxy::QueryInterface(REFIID riid, void **ppv)
{
    return buffer->QueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE VertexBuffer7Proxy::AddRef()
{
    ApiLockGuard lock;
    ++buffer->proxyRefSum;
    return ++refCount;
}

ULONG STDMETHODCALLTYPE VertexBuffer7Proxy::Release()
{
    ApiLockGuard lock;
    if (refCount > 0)
        --refCount;
    if (buffer->proxyRefSum > 0)
        --buffer->proxyRefSum;
    const ULONG remaining = refCount;
    if (remaining != 0)
        return remaining;
    VertexBufferObject *owner = buffer;
    if (owner->destroyIfUnreferenced())
        return 0;
    if (ownsCreationRef) {
        ownsCreationRef = 0;
        lock.unlock();
        owner->Release();
    }
    return 0;
}

HRESULT STDMETHODCALLTYPE VertexBuffer7Proxy::Lock(DWORD flags, void **data, DWORD *size)
{
    return buffer->Lock(flags, data, size);
}

HRESULT STDMETHODCALLTYPE VertexBuffer7Proxy::Unlock()
{
    return buffer->Unlock();
}

HRESULT STDMETHODCALLTYPE VertexBuffer7Proxy::ProcessVertices(DWORD vertexOp, DWORD destIndex, DWORD count, IDirect3DVertexBuffer7 *source, DWORD sourceIndex, IDirect3DDevice7 *device, DWORD flags)
{
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE VertexBuffer7Proxy::GetVertexBufferDesc(D3DVERTEXBUFFERDESC *desc)
{
    return buffer->GetVertexBufferDesc(desc);
}

HRESULT STDMETHODCALLTYPE VertexBuffer7Proxy::Optimize(IDirect3DDevice7 *device, DWORD flags)
{
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE VertexBuffer7Proxy::ProcessVerticesStrided(DWORD vertexOp, DWORD destIndex, DWORD count, D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD fvf, IDirect3DDevice7 *device, DWORD flags)
{
    return DD_OK;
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
    created->proxy->ownsCreationRef = 1;
    *buffer = static_cast<IDirect3DVertexBuffer7 *>(handedOut);
    return DD_OK;
}

HRESULT drawVertexBuffer7(Direct3DDevice7Object *device, DWORD type, IDirect3DVertexBuffer7 *buffer,
                          DWORD startVertex, DWORD vertexCount, bool indexed, const WORD *indices,
                          DWORD indexCount)
{
    ApiLockGuard lock;
    SurfaceObject *target = device->liveRenderTarget();
    completeDeferredUpload(target);
    if (!buffer)
        return E_INVALIDARG;
    VertexBufferObject *source = vertexBufferFromInterface7(buffer);
    if (!source)
        return DDERR_INVALIDPARAMS;
    if (source->locked)
        return D3DERR_VERTEXBUFFERLOCKED;
    if (!vertexRangeInside(startVertex, vertexCount, source->desc.dwNumVertices))
        return DDERR_INVALIDPARAMS;
    if (!direct3DDevice9)
        return DD_OK;
    const BYTE *first = source->vertices + size_t(startVertex) * source->stride;
    HRESULT result = indexed
        ? appendToBatch(type, source->desc.dwFVF, first, vertexCount, indices, indexCount)
        : appendToBatch(type, source->desc.dwFVF, first, vertexCount);
    if (SUCCEEDED(result))
        markDrawnInto(target);
    return result;
}
