#pragma once
#include "common/platform.h"

// IDirectDrawClipper: records a window and a clip list. Surfaces hold their clipper with a
// reference.
class ClipperObject final : public IDirectDrawClipper {
public:
    // The part of a clip list that is kept: its header and the first bytes of its rectangles.
    static constexpr DWORD clipListBytes = 36;

    // Returns nullptr when memory runs out.
    static ClipperObject *create();

    // The clipper behind an interface pointer a game passes, or nullptr when the pointer is
    // not a live clipper of this library. Reads nothing through the pointer. Call under
    // apiLock.
    static ClipperObject *fromInterface(IDirectDrawClipper *clipper);

    ULONG refCount = 1;
    HWND window = nullptr;
    BYTE clipList[clipListBytes] = {};
    // Nothing sets it: a clip list never changes behind the game's back.
    DWORD clipListChanged = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetClipList(LPRECT lpRect, LPRGNDATA lpClipList, LPDWORD lpdwSize) override;
    HRESULT STDMETHODCALLTYPE GetHWnd(HWND *lphWnd) override;
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW lpDD, DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE IsClipListChanged(WINBOOL *lpbChanged) override;
    HRESULT STDMETHODCALLTYPE SetClipList(LPRGNDATA lpClipList, DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE SetHWnd(DWORD dwFlags, HWND hWnd) override;

private:
    ClipperObject() = default;
    ~ClipperObject() = default;

    ClipperObject *previousLive = nullptr;
    ClipperObject *nextLive = nullptr;
};
