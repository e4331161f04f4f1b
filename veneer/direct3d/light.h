#pragma once
#include "common/com_object.h"
#include "common/live_objects.h"
#include "common/platform.h"

class ViewportObject;

// IDirect3DLight. A light only stores its record until a viewport's light list takes it;
// from then on every SetLight carries it to a Direct3D 9 light whose index is the light's
// rank among the active lights of that list.
class LightObject final : public ComObject<LightObject, IDirect3DLight> {
public:
    // Returns nullptr when memory runs out.
    static LightObject *create();

    // The light behind an interface pointer a game passes, or nullptr when it is not a live
    // light of this library. Reads nothing through the pointer. Call under apiLock.
    static LightObject *fromInterface(IDirect3DLight *light);

    static const ServedInterface<LightObject> servedInterfaces[1];

    D3DLIGHT2 light = {};
    // The viewport whose list holds this light; no reference.
    ViewportObject *attachedViewport = nullptr;

    // AddLight's step: the light applied as active from its own record. Takes apiLock.
    void applyAsAdded();
    // DeleteLight's step: the light, already marked inactive but still in the list, goes
    // dark. Takes apiLock.
    void applySwitchedOff();

    HRESULT STDMETHODCALLTYPE Initialize(IDirect3D *d3d) override;
    HRESULT STDMETHODCALLTYPE SetLight(D3DLIGHT *data) override;
    HRESULT STDMETHODCALLTYPE GetLight(D3DLIGHT *data) override;

private:
    LightObject() = default;
    ~LightObject() = default;
    // Sends the stored record to Direct3D 9 when the light is attached. Call under apiLock.
    void applyToDevice();
    void finalRelease();

    friend class ComObject<LightObject, IDirect3DLight>;
    friend class LiveObjects<LightObject>;
    LightObject *previousLive = nullptr;
    LightObject *nextLive = nullptr;
};
