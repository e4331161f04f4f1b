#pragma once
// Small helpers for holding Direct3D 9 objects and device state, shared by both subsystems.
#include "common/platform.h"

// Releases a Direct3D 9 (or D3DX) object when there is one and clears the pointer.
template <typename T>
void releaseAndClear(T *&object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// The device's viewport, put back at the end of a scope: setting a render target or depth
// surface resets it to the whole target.
class SavedViewport {
public:
    explicit SavedViewport(d9::IDirect3DDevice9 *device) : device(device)
    {
        saved = SUCCEEDED(device->GetViewport(&viewport));
    }
    ~SavedViewport()
    {
        if (saved)
            device->SetViewport(&viewport);
    }
    SavedViewport(const SavedViewport &) = delete;
    SavedViewport &operator=(const SavedViewport &) = delete;

private:
    d9::IDirect3DDevice9 *device;
    d9::D3DVIEWPORT9 viewport = {};
    bool saved = false;
};
