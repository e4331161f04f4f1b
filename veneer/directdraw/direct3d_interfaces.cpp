// IDirect3D to IDirect3D7 of the DirectDraw object: the description of the one device, its
// depth formats, and the creation of the devices.
#include "directdraw/directdraw.h"

#include "common/api_lock.h"
#include "direct3d/device7.h"
#include "direct3d/device_caps.h"
#include "directdraw/surface.h"

namespace {

// The device's name, in memory of its own for each call: the callback receives writable
// strings.
constexpr char halDeviceName[] = "Direct3D HAL";

} // namespace

HRESULT STDMETHODCALLTYPE DirectDrawObject::Initialize(REFIID riid)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDevices(LPD3DENUMDEVICESCALLBACK cb, void *ctx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateLight(struct IDirect3DLight **light, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateMaterial(struct IDirect3DMaterial **material, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateViewport(struct IDirect3DViewport **viewport, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::FindDevice(D3DFINDDEVICESEARCH *search, D3DFINDDEVICERESULT *result)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateMaterial(struct IDirect3DMaterial2 **material, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateViewport(struct IDirect3DViewport2 **viewport, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateDevice(REFCLSID rclsid, IDirectDrawSurface *surface, struct IDirect3DDevice2 **device)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateMaterial(struct IDirect3DMaterial3 **material, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateViewport(struct IDirect3DViewport3 **viewport, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateDevice(REFCLSID rclsid, IDirectDrawSurface4 *surface, struct IDirect3DDevice3 **device, IUnknown *outer)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer **buffer, DWORD flags, IUnknown *outer)
{
    return E_NOTIMPL;
}

// IDirect3D3's and IDirect3D7's: the device to ask about is not looked at, there is one.
HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumZBufferFormats(REFCLSID device_iid, LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx)
{
    ApiLockGuard lock;
    if (!cb)
        return E_INVALIDARG;
    for (unsigned i = 0; i < depthFormatCount; ++i) {
        DDPIXELFORMAT format = depthFormat(i);
        if (cb(&format, ctx) == D3DENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EvictManagedTextures()
{
    ApiLockGuard lock;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, void *ctx)
{
    ApiLockGuard lock;
    if (!cb)
        return E_INVALIDARG;
    char description[sizeof halDeviceName], name[sizeof halDeviceName];
    memcpy(description, halDeviceName, sizeof halDeviceName);
    memcpy(name, halDeviceName, sizeof halDeviceName);
    D3DDEVICEDESC7 desc = enumeratedDeviceDescription7();
    cb(description, name, &desc, ctx);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateDevice(REFCLSID rclsid, IDirectDrawSurface7 *surface, struct IDirect3DDevice7 **device)
{
    ApiLockGuard lock;
    if (!device)
        return E_INVALIDARG;
    *device = nullptr;
    // Without a surface the device draws into the current render target; an interface the
    // library did not hand out is never looked into.
    if (surface && !surfaceFromInterface(surface))
        return DDERR_INVALIDPARAMS;
    Direct3DDevice7Object *created =
        Direct3DDevice7Object::create(static_cast<IDirect3D7 *>(this), surface);
    if (!created)
        return DDERR_OUTOFMEMORY;
    *device = created;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer7 **buffer, DWORD flags)
{
    return E_NOTIMPL;
}
