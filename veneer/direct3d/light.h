#pragma once
#include "common/com_object.h"
#include "common/live_objects.h"
#include "common/platform.h"

class ViewportObject;

// IDirect3DLight. A light only stores its record until a viewport's light list takes it;
// from then on every SetLight carries it to its own Direct3D 9 light index, which it keeps
// for its life.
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
    // The Direct3D 9 light this light is, from 1 on, unique among the live lights.
    DWORD direct3D9Index = 0;

    // AddLight's step: the light applied as active from its own record. Takes apiLock.
    void applyAsAdded();
    // DeleteLight's step: the light, already marked inactive but still in the list, goes
    // dark. Takes apiLock.
    void applySwitchedOff();
    // A viewport that goes away with the light in its list: its Direct3D 9 light goes dark.
    // Call under apiLock.
    void switchOffForDetach();
    // For a new Direct3D 9 device: every active light in a viewport's list again. Call under
    // apiLock.
    static void replayAttachedLights();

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
