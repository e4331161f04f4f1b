// IDirect3D to IDirect3D7 of the DirectDraw object.
#include "directdraw/directdraw.h"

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

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumZBufferFormats(REFCLSID device_iid, LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EvictManagedTextures()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, void *ctx)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateDevice(REFCLSID rclsid, IDirectDrawSurface7 *surface, struct IDirect3DDevice7 **device)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer7 **buffer, DWORD flags)
{
    return E_NOTIMPL;
}
