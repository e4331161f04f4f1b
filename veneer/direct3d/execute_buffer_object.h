#pragma once
#include "common/com_object.h"
#include "common/live_objects.h"
#include "common/platform.h"

// IDirect3DExecuteBuffer: the memory a version-1 game fills with vertices and instructions,
// and the execute data that says where they lie. There is no locked state: the game may
// write the memory at any time, and Execute reads it as it is then.
class ExecuteBufferObject final : public ComObject<ExecuteBufferObject, IDirect3DExecuteBuffer> {
public:
    // A buffer as the game's description asks (64 KiB and system memory where it names no
    // size or caps). E_OUTOFMEMORY when the memory cannot be had.
    static HRESULT create(const D3DEXECUTEBUFFERDESC &request, ExecuteBufferObject **out);

    static const ServedInterface<ExecuteBufferObject> servedInterfaces[1];

    // lpData always points at `memory`, whatever the game asked.
    D3DEXECUTEBUFFERDESC desc = {};
    D3DEXECUTEDATA data = {};
    BYTE *memory = nullptr;

    HRESULT STDMETHODCALLTYPE Initialize(struct IDirect3DDevice *device, D3DEXECUTEBUFFERDESC *desc) override;
    HRESULT STDMETHODCALLTYPE Lock(D3DEXECUTEBUFFERDESC *desc) override;
    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE SetExecuteData(D3DEXECUTEDATA *data) override;
    HRESULT STDMETHODCALLTYPE GetExecuteData(D3DEXECUTEDATA *data) override;
    HRESULT STDMETHODCALLTYPE Validate(DWORD *offset, LPD3DVALIDATECALLBACK callback, void *context, DWORD reserved) override;
    HRESULT STDMETHODCALLTYPE Optimize(DWORD unused) override;

    void finalRelease();

private:
    ExecuteBufferObject() = default;
    ~ExecuteBufferObject();

    friend class ComObject<ExecuteBufferObject, IDirect3DExecuteBuffer>;
    friend class LiveObjects<ExecuteBufferObject>;
    ExecuteBufferObject *previousLive = nullptr;
    ExecuteBufferObject *nextLive = nullptr;
};

// The buffer behind an interface the game passes, or nullptr for one the library did not
// hand out (or has deleted since). Under apiLock.
ExecuteBufferObject *executeBufferFromInterface(IDirect3DExecuteBuffer *buffer);
