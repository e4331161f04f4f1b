#pragma once
#include "common/com_object.h"
#include "common/live_objects.h"
#include "common/platform.h"

// IDirect3DMaterial, IDirect3DMaterial2 and IDirect3DMaterial3 with one count. The material
// handle is the object's address, whichever interface is asked for it.
class MaterialObject final
    : public ComObject<MaterialObject, IDirect3DMaterial, IDirect3DMaterial2, IDirect3DMaterial3> {
public:
    // Returns nullptr when memory runs out.
    static MaterialObject *create();

    // The live material whose handle this is, or nullptr for 0, a released material or a
    // value the library never handed out. Reads nothing through the value. Call under apiLock.
    static MaterialObject *fromHandle(D3DMATERIALHANDLE handle);

    D3DMATERIALHANDLE handle() const;

    static const ServedInterface<MaterialObject> servedInterfaces[3];

    D3DMATERIAL material = {};

    // Makes this material's record the Direct3D 9 material. Call under apiLock.
    void applyToDevice();

    HRESULT STDMETHODCALLTYPE Initialize(IDirect3D *d3d) override;
    HRESULT STDMETHODCALLTYPE SetMaterial(D3DMATERIAL *data) override;
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL *data) override;
    HRESULT STDMETHODCALLTYPE GetHandle(struct IDirect3DDevice *device, D3DMATERIALHANDLE *handle) override;
    HRESULT STDMETHODCALLTYPE GetHandle(struct IDirect3DDevice2 *device, D3DMATERIALHANDLE *handle) override;
    HRESULT STDMETHODCALLTYPE GetHandle(struct IDirect3DDevice3 *device, D3DMATERIALHANDLE *handle) override;
    HRESULT STDMETHODCALLTYPE Reserve() override;
    HRESULT STDMETHODCALLTYPE Unreserve() override;

private:
    MaterialObject() = default;
    ~MaterialObject() = default;
    HRESULT storeHandle(const void *device, D3DMATERIALHANDLE *handle);
    void finalRelease();

    friend class ComObject<MaterialObject, IDirect3DMaterial, IDirect3DMaterial2, IDirect3DMaterial3>;
    friend class LiveObjects<MaterialObject>;
    MaterialObject *previousLive = nullptr;
    MaterialObject *nextLive = nullptr;
};
