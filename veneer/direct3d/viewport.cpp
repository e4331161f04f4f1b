/*
 * Creates light, material and viewport objects and implements the viewport, which all three
 * interface versions share. The rectangle, clip volume and depth range live in one version 2
 * record; the older scale form is converted on its way in and out, and setting either form also
 * sets the Direct3D 9 viewport. A viewport holds a reference to each light in its slots, and the
 * link back from the light names the viewport that took it last. Clears go through clearDevice,
 * which keeps the order of draws, blits and clears and marks the surfaces whose newest contents
 * are on the Direct3D 9 side. Shared state is guarded by apiLock, which some methods leave while
 * they apply a light.
 */
#include "direct3d/viewport.h"

#include <new>

#include "common/api_lock.h"
#include "common/live_objects.h"
#include "direct3d/device_core.h"
#include "direct3d/draw_batch.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"
#include "directdraw/surface_upload.h"

namespace {

// Viewports from create until finalRelease, used to recognise pointers from the game. Listing one
// does not keep it alive.
LiveObjects<ViewportObject> liveViewports;

// The getters and setters demand exactly these sizes in dwSize, which tells the two record layouts
// apart.
constexpr DWORD viewportRecordSize = sizeof(D3DVIEWPORT);
constexpr DWORD viewport2RecordSize = sizeof(D3DVIEWPORT2);

template <typename Record>
void setDirect3D9Viewport(const Record &record)
{
    // Without a Direct3D 9 device the values stay only in the viewport's record; replayViewport
    // can send them later.
    if (!deviceRecord.direct3DDevice9)
        return;
    // Batched draws were made under the old viewport and have to go out before it changes.
    flushBatch();
    d9::D3DVIEWPORT9 out = {};
    out.X = record.dwX;
    out.Y = record.dwY;
    out.Width = record.dwWidth;
    out.Height = record.dwHeight;
    out.MinZ = record.dvMinZ;
    out.MaxZ = record.dvMaxZ;
    deviceRecord.direct3DDevice9->SetViewport(&out);
}

// One colour component on the 0-255 scale: truncated and masked to 8 bits. Values whose
// product has no integer (NaN, huge) count as 0 rather than an undefined conversion.
DWORD colorByte(float component)
{
    // 1.0 gives 255 and 0.5 gives 127 (127.5 truncated). Values outside 0-1 wrap and are not
    // clamped: 1.5 gives 382, which masks to 126, and -1.0 gives -255, which masks to 1.
    float scaled = component * 255.0f;
    // Written as a negated range test because every comparison with NaN is false; testing for the
    // out-of-range cases directly would let NaN through to the conversion.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f))
        return 0;
    return static_cast<DWORD>(static_cast<LONG>(scaled)) & 0xFF;
}

// Alpha goes into the top byte, then red, green and blue: red 1, green 0.5, blue 0 and alpha 1
// give 0xFFFF7F00.
D3DCOLOR packedColor(const D3DCOLORVALUE &color)
{
    return (colorByte(color.a) << 24) | (colorByte(color.r) << 16) | (colorByte(color.g) << 8) |
           colorByte(color.b);
}

} // namespace

HRESULT createLightObject(IDirect3DLight **light)
{
    ApiLockGuard lock;
    if (!light)
        return E_INVALIDARG;
    LightObject *created = LightObject::create();
    if (!created)
        return E_OUTOFMEMORY;
    *light = created;
    return DD_OK;
}

HRESULT createMaterialObject(REFIID riid, void **material)
{
    {
        // Held only for the argument check; the lock is left again before the object is created
        // and queried.
        ApiLockGuard lock;
        if (!material)
            return E_INVALIDARG;
    }
    MaterialObject *created = MaterialObject::create();
    if (!created)
        return E_OUTOFMEMORY;
    // A successful query adds the caller's reference, and the Release then gives back the creation
    // reference. If `riid` is not served, that Release is the last one and frees the material, so
    // nothing leaks.
    HRESULT result = created->QueryInterface(riid, material);
    static_cast<IDirect3DMaterial *>(created)->Release();
    return result;
}

HRESULT createViewportObject(IDirect3DViewport3 **viewport)
{
    ApiLockGuard lock;
    if (!viewport)
        return E_INVALIDARG;
    // create takes apiLock again while it is held here, so this relies on the lock being
    // re-entrant on one thread.
    ViewportObject *created = ViewportObject::create();
    if (!created)
        return E_OUTOFMEMORY;
    *viewport = created;
    return DD_OK;
}

ViewportObject *ViewportObject::create()
{
    ViewportObject *viewport = new (std::nothrow) ViewportObject;
    if (!viewport)
        return nullptr;
    ApiLockGuard lock;
    liveViewports.add(viewport);
    return viewport;
}

// The three versions share one method table.
const ServedInterface<ViewportObject> ViewportObject::servedInterfaces[3] = {
    served<ViewportObject, IDirect3DViewport3>(IID_IDirect3DViewport),
    served<ViewportObject, IDirect3DViewport3>(IID_IDirect3DViewport2),
    served<ViewportObject, IDirect3DViewport3>(IID_IDirect3DViewport3),
};

// Takes an untyped pointer because it is only compared with the live viewports and never read
// through. The cast yields the interface's address, which is what the game holds.
ViewportObject *ViewportObject::fromInterface(const void *viewport)
{
    if (!viewport)
        return nullptr;
    return liveViewports.find([&](ViewportObject *live) { return static_cast<const IDirect3DViewport3 *>(live) == viewport; });
}

ViewportObject::~ViewportObject() = default;

// The list gives back the references AddLight took; each light loses its link, so that a
// later SetLight of its own never reaches this freed viewport, and goes dark.
void ViewportObject::finalRelease()
{
    // Off the list first, so that no lookup finds the viewport while its lights are being given
    // back.
    liveViewports.remove(this);
    // Taken by reference, so that the slot itself is emptied before the light is released.
    for (LightObject *&light : lights) {
        LightObject *held = light;
        light = nullptr;
        if (!held)
            continue;
        // A light that another viewport has taken since keeps its link and stays lit; only the
        // reference of this list is returned. Release comes last because it may free the light.
        if (held->attachedViewport == this) {
            held->attachedViewport = nullptr;
            held->switchOffForDetach();
        }
        held->Release();
    }
}

// Sends the stored viewport to the Direct3D 9 device once more. One that was never set is skipped,
// so that it does not overwrite the device's viewport with an empty one.
void ViewportObject::replayViewport() const
{
    if (hasViewport())
        setDirect3D9Viewport(viewport);
}

// The scales are worked out afresh from the stored clip volume at each call, so they cannot drift
// from what SetViewport2 stored.
D3DVIEWPORT ViewportObject::viewportScales() const
{
    const ViewportScales scales = scalesFromClipVolume(
        viewport.dwWidth, viewport.dwHeight,
        {viewport.dvClipX, viewport.dvClipY, viewport.dvClipWidth, viewport.dvClipHeight});
    D3DVIEWPORT record = {};
    record.dwSize = viewportRecordSize;
    record.dwX = viewport.dwX;
    record.dwY = viewport.dwY;
    record.dwWidth = viewport.dwWidth;
    record.dwHeight = viewport.dwHeight;
    // A viewport never set answers zeros, as before.
    if (hasViewport()) {
        record.dvScaleX = scales.scaleX;
        record.dvScaleY = scales.scaleY;
        record.dvMaxX = scales.maxX;
        record.dvMaxY = scales.maxY;
    }
    record.dvMinZ = viewport.dvMinZ;
    record.dvMaxZ = viewport.dvMaxZ;
    return record;
}

ScreenViewport ViewportObject::screenRectangle() const
{
    return {viewport.dwX, viewport.dwY, viewport.dwWidth, viewport.dwHeight, viewport.dvMinZ, viewport.dvMaxZ};
}

ViewportMapping ViewportObject::screenMapping() const
{
    // Combines the rectangle with the clip volume, which screenRectangle alone leaves out.
    return viewportMapping(screenRectangle(),
                           {viewport.dvClipX, viewport.dvClipY, viewport.dvClipWidth, viewport.dvClipHeight});
}

HRESULT STDMETHODCALLTYPE ViewportObject::Initialize(IDirect3D *d3d)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ViewportObject::GetViewport(D3DVIEWPORT *data)
{
    ApiLockGuard lock;
    if (!data || data->dwSize != viewportRecordSize)
        return E_INVALIDARG;
    *data = viewportScales();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::SetViewport(D3DVIEWPORT *data)
{
    ApiLockGuard lock;
    if (!data || data->dwSize != viewportRecordSize)
        return E_INVALIDARG;
    const ViewportClipVolume clip =
        clipVolumeFromScales(data->dwWidth, data->dwHeight, {data->dvScaleX, data->dvScaleY, data->dvMaxX, data->dvMaxY});
    // Stored in version 2 form whichever setter was used, so that the rest of the class has one
    // record to read.
    viewport = {viewport2RecordSize, data->dwX, data->dwY, data->dwWidth, data->dwHeight,
                clip.x, clip.y, clip.width, clip.height, data->dvMinZ, data->dvMaxZ};
    setDirect3D9Viewport(viewport);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::TransformVertices(DWORD vertex_count, D3DTRANSFORMDATA *data, DWORD flags, DWORD *offscreen)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ViewportObject::LightElements(DWORD element_count, D3DLIGHTDATA *data)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ViewportObject::SetBackground(D3DMATERIALHANDLE hMat)
{
    ApiLockGuard lock;
    // The handle is stored and not the object, so Clear looks the material up again each time and
    // copes with one that has gone since.
    if (!MaterialObject::fromHandle(hMat))
        return E_INVALIDARG;
    backgroundMaterial = hMat;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::GetBackground(D3DMATERIALHANDLE *material, WINBOOL *valid)
{
    ApiLockGuard lock;
    if (!material || !valid)
        return E_INVALIDARG;
    *valid = backgroundMaterial != 0;
    // Without a background `*material` is left as it was; `*valid` tells the caller whether to
    // read it.
    if (backgroundMaterial)
        *material = backgroundMaterial;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::SetBackgroundDepth(IDirectDrawSurface *surface)
{
    ApiLockGuard lock;
    if (!surfaceFromInterface(surface))
        return E_INVALIDARG;
    backgroundDepth = surface;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::GetBackgroundDepth(IDirectDrawSurface **surface, WINBOOL *valid)
{
    ApiLockGuard lock;
    if (!surface || !valid)
        return E_INVALIDARG;
    *valid = backgroundDepth != nullptr;
    if (backgroundDepth)
        *surface = backgroundDepth;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::SetBackgroundDepth2(IDirectDrawSurface4 *surface)
{
    ApiLockGuard lock;
    SurfaceObject *resolved = surfaceFromInterface(surface);
    if (!resolved)
        return E_INVALIDARG;
    // Keeps the surface object behind the interface, which is what liveSurface needs to check
    // later whether it still exists.
    backgroundDepth2 = resolved;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::GetBackgroundDepth2(IDirectDrawSurface4 **surface, WINBOOL *valid)
{
    ApiLockGuard lock;
    if (!surface || !valid)
        return E_INVALIDARG;
    // A surface released since it was set is no background any more.
    SurfaceObject *depth = liveSurface(backgroundDepth2);
    *valid = depth != nullptr;
    if (!depth)
        return DD_OK;
    // The version 4 interface belongs to the proxy if the surface has one, otherwise to the object
    // itself.
    if (depth->surface4Proxy)
        *surface = depth->surface4Proxy;
    else
        *surface = depth;
    return DD_OK;
}

// Needs a Direct3D 9 device, which both callers check first. The batch is flushed before the
// clear, so that earlier draws end up under it and not on top.
void ViewportObject::clearDevice(DWORD count, D3DRECT *rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    flushBatch();
    // Blits that wrote only the staging copy go under the clear, not over it later.
    if (SurfaceObject *target = liveSurface(renderTarget); target && (flags & D3DCLEAR_TARGET))
        uploadStagingAhead(*target);
    deviceRecord.direct3DDevice9->Clear(count, reinterpret_cast<const d9::D3DRECT *>(rects), flags, color, z, stencil);
    // The cleared Direct3D 9 copy is newer than the surface memory: a later Lock reads it
    // back. A postponed upload is left to the next draw or Flip.
    SurfaceObject *target = liveSurface(renderTarget);
    // Without a live render target there is no surface to mark; the Direct3D 9 clear has been done
    // by then.
    if (!target)
        return;
    // Only surfaces that were really cleared are marked: D3DCLEAR_TARGET alone leaves the depth
    // buffer's mark as it is, and D3DCLEAR_ZBUFFER alone that of the target.
    if (flags & D3DCLEAR_TARGET)
        target->gpuWritten = 1;
    if ((flags & D3DCLEAR_ZBUFFER) && target->zBuffer)
        target->zBuffer->gpuWritten = 1;
}

HRESULT STDMETHODCALLTYPE ViewportObject::Clear(DWORD count, D3DRECT *rects, DWORD flags)
{
    ApiLockGuard lock;
    // A viewport clears for the device it was added to; without one there is nothing to say
    // which device's target it means.
    if (!liveDevices::contains(owningDevice))
        return D3DERR_VIEWPORTHASNODEVICE;
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    // Without a background material the target is cleared to 0, black with zero alpha. Depth goes
    // to 1.0, the far end, and stencil to 0.
    D3DCOLOR color = 0;
    if (MaterialObject *background = MaterialObject::fromHandle(backgroundMaterial))
        color = packedColor(background->material.dcvDiffuse);
    clearDevice(count, rects, flags, color, 1.0f, 0);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::Clear2(DWORD count, D3DRECT *rects, DWORD flags, DWORD color, D3DVALUE z, DWORD stencil)
{
    ApiLockGuard lock;
    // The device is looked for among the live ones because it may have been released since this
    // viewport was added to it. Unlike Clear, this method takes colour, depth and stencil from the
    // caller and ignores the background material.
    if (!liveDevices::contains(owningDevice))
        return D3DERR_VIEWPORTHASNODEVICE;
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    clearDevice(count, rects, flags, color, z, stencil);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::AddLight(IDirect3DLight *lightInterface)
{
    ApiLockGuard lock;
    LightObject *light = LightObject::fromInterface(lightInterface);
    if (!light)
        return E_INVALIDARG;
    DWORD slot = 0;
    // Takes the first empty slot, so gaps left by DeleteLight are filled again: with slots 0 and 2
    // in use, the light goes into slot 1.
    while (slot < lightSlots && lights[slot])
        slot++;
    if (slot == lightSlots)
        return DD_OK;
    lights[slot] = light;
    // A light has one link, so adding it here takes it over from a viewport it was attached to
    // before.
    light->attachedViewport = this;
    // The list's reference is taken before the lock is left: a Release on another thread in
    // between must not free a light the list already holds.
    light->addRefUnderLock();
    lock.unlock();
    light->applyAsAdded();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::DeleteLight(IDirect3DLight *lightInterface)
{
    ApiLockGuard lock;
    if (!lightInterface)
        return E_INVALIDARG;
    DWORD slot = 0;
    // Compares addresses only, so `lightInterface` is not read through before it is known to be in
    // the list.
    while (slot < lightSlots && lights[slot] != lightInterface)
        slot++;
    // A light that was never added, or was taken out already, is not this list's to delete.
    if (slot == lightSlots)
        return DDERR_INVALIDPARAMS;
    LightObject *light = lights[slot];
    // Cleared while the lock is held, so that ProcessVertices on another thread stops counting the
    // light as active from here on.
    light->light.dwFlags = 0;
    lock.unlock();
    light->applySwitchedOff();
    lock.lock();
    // Another viewport that took the light since keeps its link.
    if (light->attachedViewport == this)
        light->attachedViewport = nullptr;
    // The slot may have changed while the lock was left, so it is emptied only if it still holds
    // this light.
    if (lights[slot] == light)
        lights[slot] = nullptr;
    lock.unlock();
    // Gives back the reference AddLight took. It has to come last, since it may free the light
    // used above.
    light->Release();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::NextLight(IDirect3DLight *ref, IDirect3DLight **found, DWORD flags)
{
    ApiLockGuard lock;
    // The first and the last light need no reference light.
    if (!found || (!ref && flags != D3DNEXT_HEAD && flags != D3DNEXT_TAIL))
        return E_INVALIDARG;
    DWORD slot = 0;
    switch (flags) {
    case D3DNEXT_HEAD:
        break;
    case D3DNEXT_NEXT:
        while (slot < lightSlots && lights[slot] != ref)
            slot++;
        // One past the reference light. If that light is not in the list, the slot ends up beyond
        // lightSlots and the search below ends at once.
        slot++;
        break;
    case D3DNEXT_TAIL:
        // Counts from lightSlots down to 1 and reads `last - 1`, because an unsigned index could
        // not go below 0 to end the loop.
        for (DWORD last = lightSlots; last > 0; last--)
            if (lights[last - 1]) {
                *found = lights[last - 1];
                return DD_OK;
            }
        return DD_OK;
    default:
        return DD_OK;
    }
    // Skips empty slots: with lights in 0 and 3, D3DNEXT_NEXT after the light in 0 finds the one
    // in 3. If there is none, `*found` is not written.
    for (; slot < lightSlots; slot++)
        if (lights[slot]) {
            *found = lights[slot];
            return DD_OK;
        }
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::GetViewport2(D3DVIEWPORT2 *data)
{
    ApiLockGuard lock;
    if (!data || data->dwSize != viewport2RecordSize)
        return E_INVALIDARG;
    *data = viewport;
    // Written explicitly, so that the answer carries the right size whatever the stored record
    // holds.
    data->dwSize = viewport2RecordSize;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE ViewportObject::SetViewport2(D3DVIEWPORT2 *data)
{
    ApiLockGuard lock;
    if (!data || data->dwSize != viewport2RecordSize)
        return E_INVALIDARG;
    // Stored as given, clip volume included; GetViewport derives the older scale form from it when
    // asked.
    viewport = *data;
    setDirect3D9Viewport(viewport);
    return DD_OK;
}
