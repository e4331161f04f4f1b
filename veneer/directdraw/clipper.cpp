#include "directdraw/clipper.h"

#include <new>

#include "common/api_lock.h"

namespace {

LiveObjects<ClipperObject> liveClippers;

} // namespace

const ServedInterface<ClipperObject> ClipperObject::servedInterfaces[1] = {
    served<ClipperObject, IDirectDrawClipper>(IID_IDirectDrawClipper),
};

ClipperObject *ClipperObject::create()
{
    ClipperObject *clipper = new (std::nothrow) ClipperObject;
    if (!clipper)
        return nullptr;
    ApiLockGuard lock;
    liveClippers.add(clipper);
    return clipper;
}

ClipperObject *ClipperObject::fromInterface(IDirectDrawClipper *clipper)
{
    if (!clipper)
        return nullptr;
    return liveClippers.find([clipper](ClipperObject *live) {
        return static_cast<IDirectDrawClipper *>(live) == clipper;
    });
}

void ClipperObject::finalRelease()
{
    ClipCursor(nullptr);
    liveClippers.remove(this);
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
    // A short buffer fails before anything is written and the caller's size stays as it was: 35
    // fails, while 40 succeeds and comes back as 36.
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

// A clip list is a region of rectangles whose header describes the data that follows it; a
// clipper that clips to its window has its list from the window.
HRESULT STDMETHODCALLTYPE ClipperObject::SetClipList(LPRGNDATA lpClipList, DWORD)
{
    ApiLockGuard lock;
    if (window)
        return DDERR_CLIPPERISUSINGHWND;
    if (!lpClipList)
        return DD_OK;
    if (IsBadReadPtr(lpClipList, sizeof(RGNDATAHEADER)))
        return DDERR_INVALIDPARAMS;
    const RGNDATAHEADER &header = lpClipList->rdh;
    constexpr DWORD largestCount = (0xFFFFFFFFu - sizeof(RGNDATAHEADER)) / sizeof(RECT);
    if (header.dwSize != sizeof(RGNDATAHEADER) || header.iType != RDH_RECTANGLES ||
        header.nCount > largestCount ||
        (header.nRgnSize != 0 && header.nRgnSize < header.nCount * sizeof(RECT)))
        return DDERR_INVALIDCLIPLIST;
    const RECT *rectangles = reinterpret_cast<const RECT *>(lpClipList->Buffer);
    if (header.nCount > 0 && IsBadReadPtr(rectangles, header.nCount * sizeof(RECT)))
        return DDERR_INVALIDPARAMS;
    for (DWORD i = 0; i < header.nCount; ++i) {
        if (rectangles[i].left > rectangles[i].right || rectangles[i].top > rectangles[i].bottom)
            return DDERR_INVALIDCLIPLIST;
    }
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
