#pragma once
// The object-based viewport of Direct3D versions 1 to 3, with its light list and background
// material. The device versions that make a viewport current give it their render target
// through attachRenderTarget and read lights and the viewport record for vertex processing.
#include "common/com_object.h"
#include "common/live_objects.h"
#include "common/platform.h"
#include "core/vertex_processing.h"
#include "direct3d/light.h"
#include "direct3d/material.h"

class DeviceCore;
class SurfaceObject;

// The creation methods of IDirect3D, IDirect3D2 and IDirect3D3. Each takes apiLock and
// answers E_INVALIDARG for a NULL out pointer, E_OUTOFMEMORY when the object cannot be made.
HRESULT createLightObject(IDirect3DLight **light);
// The material is handed out through the interface riid names; the creation reference is
// given back once that interface holds its own.
HRESULT createMaterialObject(REFIID riid, void **material);
HRESULT createViewportObject(IDirect3DViewport3 **viewport);

// IDirect3DViewport, IDirect3DViewport2 and IDirect3DViewport3 through one method table: the
// earlier interfaces use its first 16 and 18 methods.
class ViewportObject final : public ComObject<ViewportObject, IDirect3DViewport3> {
public:
    static constexpr DWORD lightSlots = 256;

    // Returns nullptr when memory runs out.
    static ViewportObject *create();

    // The viewport behind an interface pointer a game passes (any of the three versions), or
    // nullptr when it is not a live viewport of this library. Call under apiLock.
    static ViewportObject *fromInterface(const void *viewport);

    // For SetCurrentViewport of the version 2 and 3 devices: the surface that Clear and
    // Clear2 flag as drawn. No reference is held. Call under apiLock.
    void attachRenderTarget(SurfaceObject *surface) { renderTarget = surface; }
    // For AddViewport and DeleteViewport of every device version: the device the viewport
    // belongs to, without a reference; Clear and Clear2 look it up among the live devices.
    // Call under apiLock.
    void attachDevice(const DeviceCore *device) { owningDevice = device; }
    void detachDevice(const DeviceCore *device)
    {
        if (owningDevice == device)
            owningDevice = nullptr;
    }
    // For a new Direct3D 9 device: the viewport last set becomes its viewport again. Call
    // under apiLock.
    void replayViewport() const;

    // The one viewport, in the form of each interface: SetViewport and SetViewport2 both
    // replace it, GetViewport and GetViewport2 each answer it in their own form. Call under
    // apiLock.
    bool hasViewport() const { return viewport.dwSize != 0; }
    D3DVIEWPORT viewportScales() const;
    ScreenViewport screenRectangle() const;
    ViewportMapping screenMapping() const;

    static const ServedInterface<ViewportObject> servedInterfaces[3];

    // The rectangle, the depth range and the clip volume; dwSize 0 until a viewport is set.
    D3DVIEWPORT2 viewport = {};
    D3DMATERIALHANDLE backgroundMaterial = 0;
    IDirectDrawSurface *backgroundDepth = nullptr;
    SurfaceObject *backgroundDepth2 = nullptr;
    SurfaceObject *renderTarget = nullptr;
    const DeviceCore *owningDevice = nullptr;
    // Each holds the reference AddLight took. Slot order is the order of the list.
    LightObject *lights[lightSlots] = {};

    HRESULT STDMETHODCALLTYPE Initialize(IDirect3D *d3d) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT *data) override;
    HRESULT STDMETHODCALLTYPE SetViewport(D3DVIEWPORT *data) override;
    HRESULT STDMETHODCALLTYPE TransformVertices(DWORD vertex_count, D3DTRANSFORMDATA *data, DWORD flags, DWORD *offscreen) override;
    HRESULT STDMETHODCALLTYPE LightElements(DWORD element_count, D3DLIGHTDATA *data) override;
    HRESULT STDMETHODCALLTYPE SetBackground(D3DMATERIALHANDLE hMat) override;
    HRESULT STDMETHODCALLTYPE GetBackground(D3DMATERIALHANDLE *material, WINBOOL *valid) override;
    HRESULT STDMETHODCALLTYPE SetBackgroundDepth(IDirectDrawSurface *surface) override;
    HRESULT STDMETHODCALLTYPE GetBackgroundDepth(IDirectDrawSurface **surface, WINBOOL *valid) override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, D3DRECT *rects, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE AddLight(IDirect3DLight *light) override;
    HRESULT STDMETHODCALLTYPE DeleteLight(IDirect3DLight *light) override;
    HRESULT STDMETHODCALLTYPE NextLight(IDirect3DLight *ref, IDirect3DLight **light, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetViewport2(D3DVIEWPORT2 *data) override;
    HRESULT STDMETHODCALLTYPE SetViewport2(D3DVIEWPORT2 *data) override;
    HRESULT STDMETHODCALLTYPE SetBackgroundDepth2(IDirectDrawSurface4 *surface) override;
    HRESULT STDMETHODCALLTYPE GetBackgroundDepth2(IDirectDrawSurface4 **surface, WINBOOL *valid) override;
    HRESULT STDMETHODCALLTYPE Clear2(DWORD count, D3DRECT *rects, DWORD flags, DWORD color, D3DVALUE z, DWORD stencil) override;

private:
    ViewportObject() = default;
    ~ViewportObject();
    // Clears Direct3D 9 and flags the attached render target. Call under apiLock.
    void clearDevice(DWORD count, D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    void finalRelease();

    friend class ComObject<ViewportObject, IDirect3DViewport3>;
    friend class LiveObjects<ViewportObject>;
    ViewportObject *previousLive = nullptr;
    ViewportObject *nextLive = nullptr;
};
