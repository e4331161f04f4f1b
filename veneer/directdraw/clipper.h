#pragma once
#include "common/platform.h"
#include "common/com_object.h"
#include "common/live_objects.h"

// IDirectDrawClipper: records a window and a clip list. Surfaces hold their clipper with a
// reference.
class ClipperObject final : public ComObject<ClipperObject, IDirectDrawClipper> {
public:
    // The part of a clip list that is kept: its header and the first bytes of its rectangles.
    static constexpr DWORD clipListBytes = 36;

    // Returns nullptr when memory runs out.
    static ClipperObject *create();

    // The clipper behind an interface pointer a game passes, or nullptr when the pointer is
    // not a live clipper of this library. Reads nothing through the pointer. Call under
    // apiLock.
    static ClipperObject *fromInterface(IDirectDrawClipper *clipper);

    static const ServedInterface<ClipperObject> servedInterfaces[1];

    HWND window = nullptr;
    BYTE clipList[clipListBytes] = {};
    // Nothing sets it: a clip list never changes behind the game's back.
    DWORD clipListChanged = 0;

    HRESULT STDMETHODCALLTYPE GetClipList(LPRECT lpRect, LPRGNDATA lpClipList, LPDWORD lpdwSize) override;
    HRESULT STDMETHODCALLTYPE GetHWnd(HWND *lphWnd) override;
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW lpDD, DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE IsClipListChanged(WINBOOL *lpbChanged) override;
    HRESULT STDMETHODCALLTYPE SetClipList(LPRGNDATA lpClipList, DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE SetHWnd(DWORD dwFlags, HWND hWnd) override;

private:
    ClipperObject() = default;
    ~ClipperObject() = default;
    // The game window may have confined the cursor; with the clipper gone it is free again.
    void finalRelease();

    friend class ComObject<ClipperObject, IDirectDrawClipper>;
    friend class LiveObjects<ClipperObject>;
    ClipperObject *previousLive = nullptr;
    ClipperObject *nextLive = nullptr;
};
