/*
 * Implements the execute buffer as a zeroed heap block plus two records, the description and the
 * execute data, which are copied whole in and out. create fills in missing fields, allocates the
 * block and lists the buffer in the registry; finalRelease takes it off again.
 * executeBufferFromInterface accepts only pointers found in that registry.
 */
#include "direct3d/execute_buffer_object.h"

#include <cstdlib>
#include <cstring>
#include <new>

static_assert(sizeof(D3DEXECUTEBUFFERDESC) == 20, "the buffer description is copied whole");
static_assert(sizeof(D3DEXECUTEDATA) == 48, "the execute data is copied whole");

namespace {

LiveObjects<ExecuteBufferObject> registry;

constexpr DWORD defaultBufferSize = 65536;

} // namespace

const ServedInterface<ExecuteBufferObject> ExecuteBufferObject::servedInterfaces[1] = {
    served<ExecuteBufferObject, IDirect3DExecuteBuffer>(IID_IDirect3DExecuteBuffer),
};

HRESULT ExecuteBufferObject::create(const D3DEXECUTEBUFFERDESC &request, ExecuteBufferObject **out)
{
    ApiLockGuard lock;
    *out = nullptr;
    auto *buffer = new (std::nothrow) ExecuteBufferObject();
    if (!buffer)
        return E_OUTOFMEMORY;
    memcpy(&buffer->desc, &request, sizeof buffer->desc);
    D3DEXECUTEBUFFERDESC &desc = buffer->desc;
    desc.dwSize = sizeof desc;
    // Each default also sets its flag, so the description that Lock returns marks the field as
    // valid.
    if (!(desc.dwFlags & D3DDEB_CAPS)) {
        desc.dwCaps = D3DDEBCAPS_SYSTEMMEMORY;
        desc.dwFlags |= D3DDEB_CAPS;
    }
    if (!(desc.dwFlags & D3DDEB_BUFSIZE)) {
        desc.dwBufferSize = defaultBufferSize;
        desc.dwFlags |= D3DDEB_BUFSIZE;
    }
    // Zeroed, so that a buffer executed before the game wrote it reads no stale heap bytes.
    buffer->memory = static_cast<BYTE *>(calloc(desc.dwBufferSize ? desc.dwBufferSize : 1, 1));
    // A size of 0 still asks for one byte, so null here means that memory ran out.
    if (!buffer->memory) {
        delete buffer;
        return E_OUTOFMEMORY;
    }
    desc.lpData = buffer->memory;
    desc.dwFlags |= D3DDEB_LPDATA;
    // Listed only once the memory exists, so the failure path above can delete the buffer without
    // unlisting it.
    registry.add(buffer);
    *out = buffer;
    return DD_OK;
}

// The pointer that Lock gave the game is dead from here on.
ExecuteBufferObject::~ExecuteBufferObject()
{
    free(memory);
}

void ExecuteBufferObject::finalRelease()
{
    registry.remove(this);
}

ExecuteBufferObject *executeBufferFromInterface(IDirect3DExecuteBuffer *buffer)
{
    if (!buffer)
        return nullptr;
    ApiLockGuard lock;
    // Compares addresses without reading through the passed pointer, so a stale one simply finds
    // no match.
    return registry.find([&](ExecuteBufferObject *live) {
        return static_cast<IDirect3DExecuteBuffer *>(live) == buffer;
    });
}

HRESULT STDMETHODCALLTYPE ExecuteBufferObject::Initialize(struct IDirect3DDevice *device, D3DEXECUTEBUFFERDESC *request)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ExecuteBufferObject::Lock(D3DEXECUTEBUFFERDESC *out)
{
    ApiLockGuard lock;
    if (!out)
        return E_INVALIDARG;
    // The copy includes lpData, through which the game reaches the memory directly; that is why
    // Unlock has nothing to copy back.
    memcpy(out, &desc, sizeof desc);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ExecuteBufferObject::Unlock()
{
    ApiLockGuard lock;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ExecuteBufferObject::SetExecuteData(D3DEXECUTEDATA *in)
{
    ApiLockGuard lock;
    if (!in)
        return E_INVALIDARG;
    // Kept as given: Execute checks every range against the memory before it reads.
    memcpy(&data, in, sizeof data);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ExecuteBufferObject::GetExecuteData(D3DEXECUTEDATA *out)
{
    ApiLockGuard lock;
    if (!out)
        return E_INVALIDARG;
    memcpy(out, &data, sizeof data);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ExecuteBufferObject::Validate(DWORD *offset, LPD3DVALIDATECALLBACK callback, void *context, DWORD reserved)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ExecuteBufferObject::Optimize(DWORD unused)
{
    return E_NOTIMPL;
}
