/*
 * Keeps vertex buffers in ordinary memory and runs ProcessVertices on the CPU, for the version 3
 * and version 7 interfaces alike. A buffer enters the live list at creation and leaves it in its
 * destructor, and pointers from the game are matched against that list before use. Processing
 * checks its arguments, leaves apiLock to fetch the device's matrices, checks again, and then
 * hands packed vertices to processPacked. The two versions differ in how they fill
 * ProcessingDeviceState from their device; the vertex loop behind it is the same. Extents travel
 * from the device's clip status into the loop and, when asked for, back again.
 */
#include "direct3d/vertex_buffer.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <new>
#include <vector>

#include "common/api_lock.h"
#include "core/vertex_format.h"
#include "core/vertex_processing.h"
#include "direct3d/device3.h"
#include "direct3d/device7.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/viewport.h"
#include "directdraw/process_state.h"

namespace {

// Every buffer not yet freed, so that a pointer the game passes is looked up before it is
// looked into. Guarded by apiLock.
std::vector<VertexBufferObject *> &liveVertexBuffers()
{
    // Built on first use, so the list exists however early the first buffer is created. It holds
    // plain pointers and no references: being listed does not keep a buffer alive.
    static std::vector<VertexBufferObject *> buffers;
    return buffers;
}

// Position with RHW (16 bytes), diffuse (4), specular (4) and one texture coordinate pair (8) make
// 32 bytes.
constexpr DWORD processedLayoutBits = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
// Position (12 bytes), normal (12) and one texture coordinate pair (8) also make 32 bytes.
constexpr DWORD untransformedLayoutBits = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Both layouts that ProcessVertices reads and writes fill the first 32 bytes of a vertex.
constexpr DWORD processedLayoutBytes = 32;

} // namespace

HRESULT VertexBufferObject::create(const D3DVERTEXBUFFERDESC &desc, VertexBufferObject **created)
{
    *created = nullptr;
    // A description that does not say it holds the whole record (an unset dwSize) is
    // refused; a larger size is kept and reported back as given.
    if (desc.dwSize < sizeof(D3DVERTEXBUFFERDESC))
        return DDERR_INVALIDPARAMS;
    const DWORD stride = strideFromFvf(desc.dwFVF);
    // The size must fit in 32 bits. With a stride of 32, 100 vertices need 3200 bytes, while
    // 134217728 vertices would need exactly 2^32 and are refused.
    uint32_t bytes = 0;
    if (!vertexBufferBytes(desc.dwNumVertices, stride, bytes))
        return DDERR_INVALIDPARAMS;
    VertexBufferObject *buffer = new (std::nothrow) VertexBufferObject;
    if (!buffer)
        return DDERR_OUTOFMEMORY;
    buffer->proxy = new (std::nothrow) VertexBuffer7Proxy(buffer);
    // An empty buffer still gets an address of its own to hand out from Lock.
    buffer->vertices = static_cast<BYTE *>(malloc(bytes ? bytes : 1));
    // Both allocations are tested together, after each was tried. Deleting the half-built buffer
    // is fine: free and delete accept null, and the destructor's erase finds no entry for it in
    // the live list.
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
    // Entered last, so that the list holds only buffers with a proxy and memory; the version 7
    // lookup reads the proxy of each entry. The exception is caught here because callers expect an
    // HRESULT.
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
    // The buffer leaves the list before its memory goes, so a lookup cannot return one that is
    // being taken apart. The list is shared, so apiLock has to be held here.
    std::vector<VertexBufferObject *> &live = liveVertexBuffers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    free(vertices);
    delete proxy;
}

// Compares addresses and never reads through `buffer`, so a pointer to something already freed is
// simply not found. The cast matters: the address of the interface within the object is what the
// game was given.
VertexBufferObject *vertexBufferFromInterface(IDirect3DVertexBuffer *buffer)
{
    if (!buffer)
        return nullptr;
    for (VertexBufferObject *live : liveVertexBuffers())
        if (static_cast<IDirect3DVertexBuffer *>(live) == buffer)
            return live;
    return nullptr;
}

// Matches against the proxy's address, because a version 7 pointer points at the proxy and not at
// the buffer object itself.
VertexBufferObject *vertexBufferFromInterface(IDirect3DVertexBuffer7 *buffer)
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
    // IUnknown gets the same address as version 3's interface, so that comparing IUnknown pointers
    // identifies the object.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDirect3DVertexBuffer)) {
        addRefUnderLock();
        *ppv = static_cast<IDirect3DVertexBuffer *>(this);
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_IDirect3DVertexBuffer7)) {
        // The proxy pointer is read while the lock is held; the reference is then added through
        // the proxy's own AddRef with the lock left. The caller's reference keeps buffer and proxy
        // alive in between.
        VertexBuffer7Proxy *handedOut = proxy;
        *ppv = static_cast<IDirect3DVertexBuffer7 *>(handedOut);
        lock.unlock();
        handedOut->AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Hands out the one block allocated by create, so the address is the same at every Lock. The
// reported size covers the whole buffer, and `flags` has no influence.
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
    // A flag and not a count: after two Locks, one Unlock clears it.
    locked = 0;
    return DD_OK;
}

namespace {

// Light and render states store floats as raw DWORD bits, so the bits are copied and not
// converted: 0x3F800000 gives 1.0f, not 1065353216.0f.
float floatFromBits(DWORD bits)
{
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

Matrix4 toMatrix4(const D3DMATRIX &matrix)
{
    Matrix4 converted;
    static_assert(sizeof converted.m == sizeof matrix, "both are 4 x 4 floats, row by row");
    // Copies all sixteen floats at once, which relies on both types storing the matrix row by row;
    // the assertion can only verify the size.
    memcpy(converted.m, &matrix, sizeof converted.m);
    return converted;
}

bool hasLayoutBits(DWORD fvf, DWORD bits)
{
    // All the wanted bits must be set; further bits in `fvf` do not matter.
    return (fvf & bits) == bits;
}

// What ProcessVertices checks of the destination and the device before it touches
// anything, and again after it took apiLock back: either may have been released in between.
template <typename Device>
HRESULT checkDestinationAndDevice(const VertexBufferObject &destination, DWORD destIndex,
                                  DWORD count, Device *device, ProcessingDeviceState &state)
{
    // The order of the checks decides the error: a wrong format is reported before a range that
    // does not fit. `state` is filled last, and only for a destination that passed.
    if (!hasLayoutBits(destination.desc.dwFVF, processedLayoutBits))
        return D3DERR_INVALIDVERTEXFORMAT;
    // Nothing is written outside the buffer; the fixed layout also needs its full 32 bytes
    // in every vertex, which a stride from further format bits always has.
    if (!vertexRangeInside(destIndex, count, destination.desc.dwNumVertices) ||
        destination.stride < processedLayoutBytes)
        return DDERR_INVALIDPARAMS;
    if (!processingDeviceState(device, state))
        return DDERR_INVALIDPARAMS;
    return DD_OK;
}

// The same for a source buffer.
HRESULT checkSourceBuffer(const VertexBufferObject *source, DWORD sourceIndex, DWORD count)
{
    // Null stands for a pointer that vertexBufferFromInterface did not find among the live
    // buffers, so callers can pass its result straight on.
    if (!source)
        return DDERR_INVALIDPARAMS;
    if (!hasLayoutBits(source->desc.dwFVF, untransformedLayoutBits))
        return D3DERR_INVALIDVERTEXFORMAT;
    if (!vertexRangeInside(sourceIndex, count, source->desc.dwNumVertices) ||
        source->stride < processedLayoutBytes)
        return DDERR_INVALIDPARAMS;
    return DD_OK;
}

// The combined matrix of a device, fetched through its public GetTransform with apiLock left.
template <typename Device>
Matrix4 combinedTransform(ApiLockGuard &lock, Device *device)
{
    // The device must have been found live before this is called, since its method is called
    // through the game's pointer. While the lock is left, other threads may release buffers or the
    // device, so whatever the caller looked up earlier has to be looked up again afterwards.
    lock.unlock();
    // Zeroed, so that a GetTransform that fails without writing leaves a zero matrix and not stack
    // contents.
    D3DMATRIX world = {}, view = {}, projection = {};
    device->GetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    device->GetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    device->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
    lock.lock();
    // Direct3D multiplies row vectors from the left, so world comes first and projection last;
    // another order would give a different transform.
    return multiplyMatrices(multiplyMatrices(toMatrix4(world), toMatrix4(view)), toMatrix4(projection));
}

ProcessingLight processingLight(const D3DLIGHT2 &l)
{
    return {l.dltType == D3DLIGHT_POINT,
            {l.dvPosition.x, l.dvPosition.y, l.dvPosition.z},
            l.dvRange,
            {l.dvAttenuation0, l.dvAttenuation1, l.dvAttenuation2},
            {l.dcvColor.r, l.dcvColor.g, l.dcvColor.b}};
}

// Of the separate colours a version 7 light has, only the diffuse one is carried over; it takes
// the place of the single colour in the version 3 overload.
ProcessingLight processingLight(const D3DLIGHT7 &l)
{
    return {l.dltType == D3DLIGHT_POINT,
            {l.dvPosition.x, l.dvPosition.y, l.dvPosition.z},
            l.dvRange,
            {l.dvAttenuation0, l.dvAttenuation1, l.dvAttenuation2},
            {l.dcvDiffuse.r, l.dcvDiffuse.g, l.dcvDiffuse.b}};
}

// Vertices gathered from strided arrays at a time, on the stack.
constexpr DWORD stridedChunk = 64;

} // namespace

ProcessingDeviceState viewportProcessingState(const ViewportObject *viewport, const DWORD *lightStates,
                                              D3DCLIPSTATUS *clipStatus)
{
    ProcessingDeviceState state = {};
    state.clipStatus = clipStatus;
    // The mode is used as an integer, while start, end and density are floats stored as bits.
    state.fog = {lightStates[D3DLIGHTSTATE_FOGMODE], floatFromBits(lightStates[D3DLIGHTSTATE_FOGSTART]),
                 floatFromBits(lightStates[D3DLIGHTSTATE_FOGEND]),
                 floatFromBits(lightStates[D3DLIGHTSTATE_FOGDENSITY])};
    // Set before the early return, so that fog replaces the table fog even for a device without a
    // viewport. Such a state has no lights, because version 3 lights hang on the viewport.
    state.replacesTableFog = true;
    if (!viewport)
        return state;
    state.hasViewport = true;
    state.viewport = viewport->screenRectangle();
    // Active lights are packed together in slot order: if slots 0, 3 and 5 are active, they become
    // lights 0, 1 and 2. The loop stops at maxLights, which also keeps the index inside the array.
    // A slot may be empty between two used ones, hence the null test.
    for (DWORD slot = 0; slot < ViewportObject::lightSlots && state.lightCount < ProcessingDeviceState::maxLights; ++slot) {
        const LightObject *light = viewport->lights[slot];
        if (light && (light->light.dwFlags & D3DLIGHT_ACTIVE))
            state.lights[state.lightCount++] = processingLight(light->light);
    }
    return state;
}

bool processingDeviceState(IDirect3DDevice3 *device, ProcessingDeviceState &state)
{
    // The search is by version, which is what makes the cast to the version 3 class below valid.
    DeviceCore *core = liveDevices::find(device, DeviceVersion::three);
    if (!core)
        return false;
    auto *device3 = static_cast<Direct3DDevice3Object *>(core);
    static_assert(sizeof(DWORD) == sizeof(deviceShadow.lightStateShadow[0]), "light states are DWORDs");
    // The light states come from the shared deviceShadow, while viewport and clip status belong to
    // this device. The state keeps a pointer to the clip status, so it must not be used after the
    // device is gone.
    state = viewportProcessingState(device3->liveCurrentViewport(),
                                    reinterpret_cast<const DWORD *>(deviceShadow.lightStateShadow),
                                    &device3->clipStatus);
    return true;
}

bool processingDeviceState(IDirect3DDevice7 *device, ProcessingDeviceState &state)
{
    DeviceCore *core = liveDevices::find(device, DeviceVersion::seven);
    if (!core)
        return false;
    auto *device7 = static_cast<Direct3DDevice7Object *>(core);
    // Clearing everything also leaves replacesTableFog false, so processPacked does not touch the
    // table fog for version 7.
    state = {};
    state.clipStatus = &device7->clipStatus;
    // Version 7 keeps table and vertex fog apart: the vertices carry the vertex fog.
    const uint32_t *renderStates = deviceShadow.renderStateShadow;
    state.fog = {renderStates[RenderState7::FogVertexMode], floatFromBits(renderStates[RenderState7::FogStart]),
                 floatFromBits(renderStates[RenderState7::FogEnd]),
                 floatFromBits(renderStates[RenderState7::FogDensity])};
    // A device whose game never set a viewport has none to map onto.
    const D3DVIEWPORT7 &v = device7->viewport;
    state.hasViewport = v.dwWidth != 0 && v.dwHeight != 0;
    state.viewport = {v.dwX, v.dwY, v.dwWidth, v.dwHeight, v.dvMinZ, v.dvMaxZ};
    // Enabled lights are packed in index order up to maxLights, as for version 3, but are read
    // from the device itself and not from a viewport's list.
    for (DWORD index = 0; index < Direct3DDevice7Object::lightSlots && state.lightCount < ProcessingDeviceState::maxLights; ++index)
        if (device7->lightEnabled[index])
            state.lights[state.lightCount++] = processingLight(device7->lights[index]);
    return true;
}

namespace {


// ProcessVertices of both versions: the checks, the matrices fetched with apiLock left, the
// checks again (the game may have released a buffer or the device meanwhile), the loop.
template <typename Source, typename Device>
HRESULT processBuffers(VertexBufferObject &destination, DWORD vertexOp, DWORD destIndex, DWORD count,
                       Source *source, DWORD sourceIndex, Device *device)
{
    ApiLockGuard lock;
    // An operation without D3DVOP_TRANSFORM is refused; lighting and extents are only options on
    // top of it.
    if (!source || !device || !(vertexOp & D3DVOP_TRANSFORM))
        return E_INVALIDARG;
    ProcessingDeviceState state = {};
    // This first round is needed although it is repeated below: it proves that `device` is live
    // before combinedTransform calls a method on it.
    HRESULT result = checkSourceBuffer(vertexBufferFromInterface(source), sourceIndex, count);
    if (SUCCEEDED(result))
        result = checkDestinationAndDevice(destination, destIndex, count, device, state);
    if (FAILED(result))
        return result;

    const Matrix4 combined = combinedTransform(lock, device);

    // The earlier lookup may be stale by now, so the source is searched for again. The second
    // check also refills `state`, whose clip status pointer has to belong to a device that is
    // still live.
    const VertexBufferObject *from = vertexBufferFromInterface(source);
    result = checkSourceBuffer(from, sourceIndex, count);
    if (SUCCEEDED(result))
        result = checkDestinationAndDevice(destination, destIndex, count, device, state);
    if (FAILED(result))
        return result;
    // The extent starts from what the device has recorded so far and not from an empty one.
    ScreenExtent extent = {state.clipStatus->minx, state.clipStatus->maxx, state.clipStatus->miny,
                           state.clipStatus->maxy};
    // The source starts at its own index and stride: index 10 with a stride of 32 begins 320 bytes
    // in. The destination offset is worked out in processPacked.
    destination.processPacked(from->vertices + size_t(sourceIndex) * from->stride, from->stride,
                              destIndex, count, vertexOp, combined, state, extent);
    return DD_OK;
}

} // namespace

HRESULT STDMETHODCALLTYPE VertexBufferObject::ProcessVertices(DWORD vertexOp, DWORD destIndex, DWORD count, IDirect3DVertexBuffer *source, DWORD sourceIndex, IDirect3DDevice3 *device, DWORD flags)
{
    return processBuffers(*this, vertexOp, destIndex, count, source, sourceIndex, device);
}

HRESULT VertexBufferObject::processVertices7(DWORD vertexOp, DWORD destIndex, DWORD count,
                                             IDirect3DVertexBuffer7 *source, DWORD sourceIndex,
                                             IDirect3DDevice7 *device)
{
    return processBuffers(*this, vertexOp, destIndex, count, source, sourceIndex, device);
}

HRESULT VertexBufferObject::processVerticesStrided7(DWORD vertexOp, DWORD destIndex, DWORD count,
                                                    const D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD fvf,
                                                    IDirect3DDevice7 *device)
{
    ApiLockGuard lock;
    if (!data || !device || !(vertexOp & D3DVOP_TRANSFORM))
        return E_INVALIDARG;
    if (!hasLayoutBits(fvf, untransformedLayoutBits))
        return D3DERR_INVALIDVERTEXFORMAT;
    // With a count of zero nothing is read, so missing arrays are accepted then.
    if (count && (!data->position.lpvData || !data->normal.lpvData || !data->textureCoords[0].lpvData))
        return DDERR_INVALIDPARAMS;
    ProcessingDeviceState state = {};
    HRESULT result = checkDestinationAndDevice(*this, destIndex, count, device, state);
    if (FAILED(result))
        return result;

    const Matrix4 combined = combinedTransform(lock, device);

    // There is no source buffer here, so only destination and device are checked again once the
    // lock is back.
    result = checkDestinationAndDevice(*this, destIndex, count, device, state);
    if (FAILED(result))
        return result;
    ScreenExtent extent = {state.clipStatus->minx, state.clipStatus->maxx, state.clipStatus->miny,
                           state.clipStatus->maxy};
    // The arrays are gathered into the packed source layout a few vertices at a time.
    BYTE packed[stridedChunk * processedLayoutBytes];
    // Works through chunks of at most 64 vertices, which keeps the stack buffer at 2048 bytes: 150
    // vertices go as 64, 64 and 22.
    for (DWORD done = 0; done < count;) {
        const DWORD chunk = count - done < stridedChunk ? count - done : stridedChunk;
        for (DWORD i = 0; i < chunk; ++i) {
            BYTE *vertex = packed + i * processedLayoutBytes;
            // The index into the game's arrays runs on across chunks, while `i` starts again at
            // the front of `packed`. In the second chunk `i` = 0 reads element 64.
            const size_t k = size_t(done) + i;
            // Bytes 0-11 take the position, 12-23 the normal and 24-31 the texture coordinates,
            // the order processPacked expects. Each array is stepped by its own stride.
            memcpy(vertex, static_cast<const BYTE *>(data->position.lpvData) + k * data->position.dwStride, 12);
            memcpy(vertex + 12, static_cast<const BYTE *>(data->normal.lpvData) + k * data->normal.dwStride, 12);
            memcpy(vertex + 24, static_cast<const BYTE *>(data->textureCoords[0].lpvData) + k * data->textureCoords[0].dwStride, 8);
        }
        // The same `extent` goes into every chunk, so each one continues from the extents the
        // previous one left.
        processPacked(packed, processedLayoutBytes, destIndex + done, chunk, vertexOp, combined, state, extent);
        done += chunk;
    }
    return DD_OK;
}

// Checks nothing itself: the caller must have made sure that both ranges lie inside their buffers,
// that both formats fit and that the clip status pointer is valid.
void VertexBufferObject::processFrom(const VertexBufferObject &source, DWORD sourceIndex,
                                     DWORD destIndex, DWORD count, DWORD vertexOp,
                                     const D3DMATRIX &world, const D3DMATRIX &view,
                                     const D3DMATRIX &projection, const ProcessingDeviceState &device)
{
    const Matrix4 combined =
        multiplyMatrices(multiplyMatrices(toMatrix4(world), toMatrix4(view)), toMatrix4(projection));
    ScreenExtent extent = {device.clipStatus->minx, device.clipStatus->maxx, device.clipStatus->miny,
                           device.clipStatus->maxy};
    processPacked(source.vertices + size_t(sourceIndex) * source.stride, source.stride, destIndex,
                  count, vertexOp, combined, device, extent);
}

void VertexBufferObject::processPacked(const BYTE *source, DWORD sourceStride, DWORD destIndex,
                                       DWORD count, DWORD vertexOp, const Matrix4 &combined,
                                       const ProcessingDeviceState &device, ScreenExtent &extent)
{
    // The processed vertices carry their fog themselves. What was batched before was meant
    // for the table fog and is drawn under it first.
    if (device.replacesTableFog && device.fog.mode != 0 && deviceRecord.direct3DDevice9) {
        // The current state is asked for first, so that the batch is flushed and the state changed
        // only if table fog is really on. The flush has to come before SetRenderState, or the
        // waiting draws would lose their fog.
        DWORD tableFog = d9::D3DFOG_NONE;
        deviceRecord.direct3DDevice9->GetRenderState(d9::D3DRS_FOGTABLEMODE, &tableFog);
        if (tableFog != d9::D3DFOG_NONE) {
            flushBatch();
            deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_FOGTABLEMODE, d9::D3DFOG_NONE);
        }
    }

    ProcessingSetup setup = {};
    setup.combined = combined;
    // Without a viewport the pointer stays null, which stands for no screen mapping. The setup
    // points into `device` and is used only during this call.
    if (device.hasViewport)
        setup.viewport = &device.viewport;
    setup.lights = device.lights;
    setup.lightCount = device.lightCount;
    setup.light = (vertexOp & D3DVOP_LIGHT) != 0;
    setup.fog = device.fog;
    setup.extents = (vertexOp & D3DVOP_EXTENTS) != 0;

    // Writes from `destIndex` on with this buffer's own stride, which may be larger than 32. The
    // range was checked by the callers, not here.
    processVertices(setup, source, sourceStride, vertices + size_t(destIndex) * stride, stride, count, extent);
    // The device's clip status changes only if D3DVOP_EXTENTS was asked for; otherwise the extent
    // is dropped.
    if (setup.extents) {
        D3DCLIPSTATUS &clip = *device.clipStatus;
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
    // Answers the four values create recorded, including a dwSize larger than the record if the
    // game gave one.
    out->dwSize = desc.dwSize;
    out->dwCaps = desc.dwCaps;
    out->dwFVF = desc.dwFVF;
    out->dwNumVertices = desc.dwNumVertices;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE VertexBufferObject::Optimize(IDirect3DDevice3 *device, DWORD flags)
{
    // Nothing is converted, so the vertices keep their layout and can still be locked and
    // processed afterwards.
    ApiLockGuard lock;
    return DD_OK;
}

HRESULT createVertexBuffer(REFIID iid, D3DVERTEXBUFFERDESC *desc, void **buffer)
{
    ApiLockGuard lock;
    if (!desc || !buffer)
        return E_INVALIDARG;
    *buffer = nullptr;
    VertexBufferObject *created = nullptr;
    HRESULT result = VertexBufferObject::create(*desc, &created);
    if (FAILED(result))
        return result;
    // The new buffer holds its creation reference, so it survives the time in which the lock is
    // left for QueryInterface, which takes the lock itself.
    lock.unlock();
    void *handedOut = nullptr;
    created->QueryInterface(iid, &handedOut);
    if (iid == IID_IDirect3DVertexBuffer7) {
        // Handed out through the proxy, which takes over the creation reference.
        lock.lock();
        created->proxy->count.ownsCreationRef = true;
    } else {
        // QueryInterface added a reference to the creation reference; dropping one leaves exactly
        // the one the caller releases. If the interface was refused, this is the last reference
        // and the buffer goes.
        created->Release();
    }
    *buffer = handedOut;
    return DD_OK;
}
