#pragma once
#include "common/com_object.h"
#include "common/platform.h"
#include "direct3d/device_methods.h"
#include "direct3d/viewport_device.h"

// IDirect3DDevice2: DrawPrimitive with the three fixed vertex types, textures chosen only
// through the legacy render states. A thin front on the device core and the parts it shares
// with version 3. It holds no reference on its owner, render target or viewport.
class Direct3DDevice2Object final : public DeviceFront<Direct3DDevice2Object, Device2Version, ViewportDevice> {
public:
    // A device drawing into surface (or, for NULL, the current render target). Call with
    // apiLock held. Returns nullptr when memory runs out.
    static Direct3DDevice2Object *create(IDirect3D2 *owner, IDirectDrawSurface *surface);


    // IID_IDirect3DDevice hands out a new version-1 device on this device's render target;
    // every other identifier is answered from servedInterfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
    // DrawPrimitive and DrawIndexedPrimitive with one of the fixed vertex types.
    HRESULT drawPrimitive(DWORD type, D3DVERTEXTYPE vertexType, const void *vertices,
                          DWORD vertexCount, DWORD flags);
    HRESULT drawIndexedPrimitive(DWORD type, D3DVERTEXTYPE vertexType, const void *vertices,
                                 DWORD vertexCount, const WORD *indices, DWORD indexCount,
                                 DWORD flags);

private:
    explicit Direct3DDevice2Object(IDirect3D2 *owner) : DeviceFront(owner) {}
    ~Direct3DDevice2Object() = default;

    friend class ComObject<Direct3DDevice2Object, DeviceMethods<Direct3DDevice2Object, Device2Version>>;
};
