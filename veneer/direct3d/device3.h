#pragma once
#include "common/com_object.h"
#include "common/platform.h"
#include "direct3d/device_methods.h"
#include "direct3d/viewport_device.h"

// IDirect3DDevice3: texture stages and vertex buffers, with the viewport, light and material
// objects of the earlier versions. A thin front on the device core: everything that behaves
// as version 7 is the core's routine. It holds no reference on its owner, render target,
// viewport or textures.
class Direct3DDevice3Object final : public DeviceFront<Direct3DDevice3Object, Device3Version, ViewportDevice> {
public:
    // A device drawing into surface (or, for NULL, the current render target). Call with
    // apiLock held. Returns nullptr when memory runs out.
    static Direct3DDevice3Object *create(IDirect3D3 *owner, IDirectDrawSurface4 *surface);

    // Indexed by stage number, so a stage has to be below stageCount before it is used here. A
    // null entry is a stage without a texture.
    IDirect3DTexture2 *stageTextures[stageCount] = {};

    // The routines of IDirect3DDevice3 that are this version's own; DeviceMethods calls them
    // under apiLock.
    HRESULT drawIndexedPrimitiveVB(DWORD type, IDirect3DVertexBuffer *buffer, const WORD *indices,
                                   DWORD indexCount, DWORD flags);
    HRESULT setTexture(DWORD stage, IDirect3DTexture2 *texture);

private:
    explicit Direct3DDevice3Object(IDirect3D3 *owner) : DeviceFront(owner) {}
    ~Direct3DDevice3Object() = default;

    friend class ComObject<Direct3DDevice3Object, DeviceMethods<Direct3DDevice3Object, Device3Version>>;
};
