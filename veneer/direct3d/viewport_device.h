#pragma once
// What the device versions that work through viewport, light and material objects (2 and 3)
// share beyond the device core: the current viewport, the light states and the transforms
// they know. DeviceMethods calls the routine here for a method both versions serve alike.
// Everything here runs with apiLock held.
#include "direct3d/device_core.h"

class ViewportObject;

class ViewportDevice : public DeviceCore {
public:
    ViewportDevice(const DeviceProfile &profile, const void *front) : DeviceCore(profile, front) {}

    // No reference is held: the viewport is looked up among the live ones before use.
    ViewportObject *currentViewport = nullptr;

    // The current viewport, unless the game has released it since.
    ViewportObject *liveCurrentViewport() const;
    // The same as the interface GetCurrentViewport hands out (every version's viewport
    // interface is this one), or nullptr.
    IDirect3DViewport3 *liveCurrentViewportInterface() const;

    // AddViewport: DDERR_INVALIDOBJECT for NULL or a pointer that is no viewport of ours.
    HRESULT addViewport(const void *viewport);
    // DeleteViewport: the device has no current viewport any more, whichever was named, and
    // a viewport of ours added to it belongs to no device.
    void deleteViewport(const void *viewport);
    // SetCurrentViewport: the viewport also takes this device's render target for its Clear.
    HRESULT setCurrentViewport(const void *viewport);
    // SetRenderTarget of an IDirectDrawSurface or IDirectDrawSurface4 of ours.
    HRESULT setRenderTargetInterface(const void *surface);
    // Makes the surface (or, for NULL, the current render target) this device's render
    // target; for a surface of a chain (or for the first device of all) also sets its depth
    // buffer and replays the shared state into Direct3D 9 through a temporary version-7
    // device. With `specular`, that device also turns the specular term on for a surface of
    // a chain, as the version-2 device's games expect.
    void attachAtCreation(const void *surface, bool specular);
    // A new device of version 2 or 3 (nullptr when memory ran out), attached at creation.
    template <typename Device>
    static Device *attachedAtCreation(Device *device, const void *surface, bool specular)
    {
        if (device)
            device->attachAtCreation(surface, specular);
        return device;
    }

    static HRESULT readLightState(DWORD type, DWORD *value);
    static HRESULT applyLightState(DWORD type, DWORD value);
    // SetTransform and GetTransform: WORLD, VIEW and PROJECTION reach Direct3D 9; any other
    // type is stored only.
    static HRESULT setTransform(DWORD type, const D3DMATRIX *matrix);
    static HRESULT getTransform(DWORD type, D3DMATRIX *matrix);
};

// For a new Direct3D 9 device, after the shadow: the light states a game set, the selected
// material, the current viewport and every active light of a viewport's list.
void replayViewportDeviceState();
