#include "directdraw/clipper.h"

#include <new>

#include "common/api_lock.h"

ClipperObject *ClipperObject::create()
{
    return new (std::nothrow) ClipperObject;
}

HRESULT STDMETHODCALLTYPE ClipperObject::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirectDrawClipper) {
        AddRef();
        *ppv = static_cast<IDirectDrawClipper *>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ClipperObject::AddRef()
{
    ApiLockGuard lock;
    return ++refCount;
}

ULONG STDMETHODCALLTYPE ClipperObject::Release()
{
    ApiLockGuard lock;
    if (refCount == 0)
        return 0;
    if (--refCount != 0)
        return refCount;
    delete this;
    return 0;
}

HRESULT STDMETHODCALLTYPE ClipperObject::GetClipList(LPRECT, LPRGNDATA, LPDWORD)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ClipperObject::GetHWnd(HWND *)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ClipperObject::Initialize(LPDIRECTDRAW, DWORD)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ClipperObject::IsClipListChanged(WINBOOL *)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ClipperObject::SetClipList(LPRGNDATA, DWORD)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ClipperObject::SetHWnd(DWORD, HWND)
{
    return E_NOTIMPL;
}
