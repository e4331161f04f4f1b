/*
 * Keeps Direct3D material records behind three COM interfaces and passes the one in use to the
 * Direct3D 9 device. An object joins a list of live materials in create and leaves it in
 * finalRelease. Handles are looked up by comparing against that list, so the handle of a released
 * material finds nothing. SetMaterial stores the record first and goes on to applyToDevice only
 * when this material is selected or no live one is.
 */
#include "direct3d/material.h"

#include <new>

#include "common/api_lock.h"
#include "common/live_objects.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "directdraw/process_state.h"

namespace {

LiveObjects<MaterialObject> liveMaterials;

constexpr DWORD materialRecordSize = sizeof(D3DMATERIAL);

// The Direct3D 9 types live in their own namespace, so the same four floats are a different type
// and are copied one by one.
d9::D3DCOLORVALUE direct3D9Color(const D3DCOLORVALUE &color)
{
    return {color.r, color.g, color.b, color.a};
}

} // namespace

const ServedInterface<MaterialObject> MaterialObject::servedInterfaces[3] = {
    served<MaterialObject, IDirect3DMaterial>(IID_IDirect3DMaterial),
    served<MaterialObject, IDirect3DMaterial2>(IID_IDirect3DMaterial2),
    served<MaterialObject, IDirect3DMaterial3>(IID_IDirect3DMaterial3),
};

MaterialObject *MaterialObject::create()
{
    MaterialObject *material = new (std::nothrow) MaterialObject;
    if (!material)
        return nullptr;
    ApiLockGuard lock;
    liveMaterials.add(material);
    return material;
}

MaterialObject *MaterialObject::fromHandle(D3DMATERIALHANDLE handle)
{
    if (!handle)
        return nullptr;
    return liveMaterials.find([&](MaterialObject *live) { return live->handle() == handle; });
}

// The cast picks one interface, so the value is the same whichever interface pointer the caller
// holds; fromHandle compares against exactly this value.
D3DMATERIALHANDLE MaterialObject::handle() const
{
    return static_cast<D3DMATERIALHANDLE>(
        reinterpret_cast<ULONG_PTR>(static_cast<const IDirect3DMaterial *>(this)));
}

void MaterialObject::finalRelease()
{
    liveMaterials.remove(this);
}

HRESULT STDMETHODCALLTYPE MaterialObject::Initialize(IDirect3D *d3d)
{
    return E_NOTIMPL;
}

// A material set reaches Direct3D 9 while it is the material the light state MATERIAL
// selects, or while none is selected (the last SetMaterial then wins); another material
// only keeps its record until it is selected.
HRESULT STDMETHODCALLTYPE MaterialObject::SetMaterial(D3DMATERIAL *data)
{
    ApiLockGuard lock;
    if (!data || data->dwSize != materialRecordSize)
        return E_INVALIDARG;
    material = *data;
    // The shadow holds a handle, not a pointer: once the selected material is released, the lookup
    // gives nullptr and this material is applied as if none were selected.
    MaterialObject *selected = fromHandle(deviceShadow.lightStateShadow[D3DLIGHTSTATE_MATERIAL]);
    if (!selected || selected == this)
        applyToDevice();
    return DD_OK;
}

void MaterialObject::applyToDevice()
{
    if (!deviceRecord.direct3DDevice9)
        return;
    // Draws still waiting in the batch belong to the previous material and must go out before it
    // changes.
    flushBatch();
    d9::D3DMATERIAL9 record = {};
    record.Diffuse = direct3D9Color(material.dcvDiffuse);
    record.Ambient = direct3D9Color(material.dcvAmbient);
    record.Specular = direct3D9Color(material.dcvSpecular);
    record.Emissive = direct3D9Color(material.dcvEmissive);
    record.Power = material.dvPower;
    deviceRecord.direct3DDevice9->SetMaterial(&record);
    // Outside a state replay, applying a material also switches lighting on; during a replay the
    // lighting state is left alone.
    if (!drawingState.stateReplayActive) {
        deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_LIGHTING, TRUE);
        drawingState.lightingChangedOutsideVersion7 = true;
    }
}

HRESULT STDMETHODCALLTYPE MaterialObject::GetMaterial(D3DMATERIAL *data)
{
    ApiLockGuard lock;
    if (!data || data->dwSize != materialRecordSize)
        return E_INVALIDARG;
    *data = material;
    // Before the first SetMaterial the record is all zero, so the copy alone would leave the
    // caller a dwSize of 0.
    data->dwSize = materialRecordSize;
    return DD_OK;
}

// A handle is asked for on behalf of a device; the handle itself is the same for every one.
HRESULT MaterialObject::storeHandle(const void *device, D3DMATERIALHANDLE *out)
{
    // With both pointers null the missing out decides the error. The device is only tested for
    // null, which is why the three GetHandle overloads can share this as a void pointer.
    ApiLockGuard lock;
    if (!out)
        return DDERR_INVALIDOBJECT;
    if (!device)
        return DDERR_INVALIDPARAMS;
    *out = handle();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE MaterialObject::GetHandle(struct IDirect3DDevice *device, D3DMATERIALHANDLE *out)
{
    return storeHandle(device, out);
}

HRESULT STDMETHODCALLTYPE MaterialObject::GetHandle(struct IDirect3DDevice2 *device, D3DMATERIALHANDLE *out)
{
    return storeHandle(device, out);
}

HRESULT STDMETHODCALLTYPE MaterialObject::GetHandle(struct IDirect3DDevice3 *device, D3DMATERIALHANDLE *out)
{
    return storeHandle(device, out);
}

HRESULT STDMETHODCALLTYPE MaterialObject::Reserve()
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE MaterialObject::Unreserve()
{
    return E_NOTIMPL;
}
