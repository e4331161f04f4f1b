#include "directdraw/clipper.h"

#include <new>

#include "common/api_lock.h"

namespace {

ClipperObject *liveClippers;

} // namespace

ClipperObject *ClipperObject::create()
{
    ClipperObject *clipper = new (std::nothrow) ClipperObject;
    if (!clipper)
        return nullptr;
    ApiLockGuard lock;
    clipper->nextLive = liveClippers;
    if (liveClippers)
        liveClippers->previousLive = clipper;
    liveClippers = clipper;
    return clipper;
}

ClipperObject *ClipperObject::fromInterface(IDirectDrawClipper *clipper)
{
    if (!clipper)
        return nullptr;
    for (ClipperObject *live = liveClippers; live; live = live->nextLive)
        if (static_cast<IDirectDrawClipper *>(live) == clipper)
            return live;
    return nullptr;
}

HRESULT STDMETHODCALLTYPE ClipperObject::QueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    ApiLockGuard lock;
    if (riid == IID_IUnknown || riid == IID_IDirectDrawClipper) {
        *ppv = static_cast<IDirectDrawClipper *>(this);
        ++refCount;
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
    // A count already at 0 belongs to a clipper whose deletion is under way; it is not
    // wrapped round to a huge count, nor deleted a second time.
    if (refCount == 0)
        return 0;
    if (--refCount != 0)
        return refCount;
    // The game window may have confined the cursor; with the clipper gone it is free again.
    ClipCursor(nullptr);
    if (previousLive)
        previousLive->nextLive = nextLive;
    else
        liveClippers = nextLive;
    if (nextLive)
        nextLive->previousLive = previousLive;
    delete this;
    return 0;
}

HRESULT STDMETHODCALLTYPE ClipperObject::GetClipList(LPRECT, LPRGNDATA lpClipList, LPDWORD lpdwSize)
{
    if (!lpdwSize)
        return E_INVALIDARG;
    ApiLockGuard lock;
    // A NULL list asks how large a buffer the list needs.
    if (!lpClipList) {
        *lpdwSize = clipListBytes;
        return DD_OK;
    }
    if (*lpdwSize < clipListBytes)
        return DDERR_REGIONTOOSMALL;
    memcpy(lpClipList, clipList, clipListBytes);
    *lpdwSize = clipListBytes;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ClipperObject::GetHWnd(HWND *lphWnd)
{
    if (!lphWnd)
        return E_INVALIDARG;
    ApiLockGuard lock;
    *lphWnd = window;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ClipperObject::Initialize(LPDIRECTDRAW, DWORD)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ClipperObject::IsClipListChanged(WINBOOL *lpbChanged)
{
    if (!lpbChanged)
        return E_INVALIDARG;
    ApiLockGuard lock;
    *lpbChanged = clipListChanged;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ClipperObject::SetClipList(LPRGNDATA lpClipList, DWORD)
{
    ApiLockGuard lock;
    if (!lpClipList)
        return DD_OK;
    // The header is always there; the first bytes of the rectangles only when the header
    // says there is a rectangle, so an empty region of a bare header is not read past.
    BYTE kept[clipListBytes] = {};
    memcpy(kept, &lpClipList->rdh, sizeof(RGNDATAHEADER));
    if (lpClipList->rdh.nCount > 0)
        memcpy(kept + sizeof(RGNDATAHEADER), lpClipList->Buffer, clipListBytes - sizeof(RGNDATAHEADER));
    memcpy(clipList, kept, clipListBytes);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ClipperObject::SetHWnd(DWORD, HWND hWnd)
{
    ApiLockGuard lock;
    window = hWnd;
    return DD_OK;
}
