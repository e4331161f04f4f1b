#include "direct3d/light.h"

#include <new>

#include "common/api_lock.h"
#include "common/live_objects.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/viewport.h"
#include "directdraw/process_state.h"

namespace {

LiveObjects<LightObject> liveLights;

constexpr DWORD lightRecordSize = sizeof(D3DLIGHT);   // 76: no dwFlags
constexpr DWORD light2RecordSize = sizeof(D3DLIGHT2); // 80

bool isLightRecordSize(DWORD size)
{
    return size == lightRecordSize || size == light2RecordSize;
}

// A point light without range and with plain constant attenuation lights everything: the
// largest range Direct3D 9 takes, sqrt(FLT_MAX) rounded to float.
float unlimitedRange()
{
    constexpr uint32_t bits = 0x5F7FFFFF;
    float range;
    memcpy(&range, &bits, sizeof range);
    return range;
}

d9::D3DLIGHT9 direct3D9Light(const D3DLIGHT2 &light)
{
    d9::D3DLIGHT9 out = {};
    out.Type = static_cast<d9::D3DLIGHTTYPE>(light.dltType);
    out.Diffuse.r = light.dcvColor.r;
    out.Diffuse.g = light.dcvColor.g;
    out.Diffuse.b = light.dcvColor.b;
    out.Diffuse.a = 0.0f;
    out.Position = {light.dvPosition.x, light.dvPosition.y, light.dvPosition.z};
    out.Direction = {light.dvDirection.x, light.dvDirection.y, light.dvDirection.z};
    out.Range = light.dvRange;
    if (light.dltType == D3DLIGHT_POINT && light.dvRange == 0.0f && light.dvAttenuation0 == 1.0f)
        out.Range = unlimitedRange();
    out.Falloff = light.dvFalloff;
    out.Attenuation0 = light.dvAttenuation0;
    out.Attenuation1 = light.dvAttenuation1;
    out.Attenuation2 = light.dvAttenuation2;
    out.Theta = light.dvTheta;
    out.Phi = light.dvPhi;
    return out;
}

bool isActive(const LightObject *light)
{
    return (light->light.dwFlags & D3DLIGHT_ACTIVE) != 0;
}

// The lowest Direct3D 9 light index from 1 on that no live light holds. A light keeps its
// index for its life, so that switching another light off never moves it, and an index
// is only ever enabled with its own light's values.
DWORD freeLightIndex()
{
    for (DWORD index = 1;; ++index) {
        if (!liveLights.find([&](LightObject *live) { return live->direct3D9Index == index; }))
            return index;
    }
}

// Lighting stays on while any other light of the list is still active, wherever in the
// list it stands.
bool otherActiveLight(const ViewportObject *viewport, const LightObject *light)
{
    for (const LightObject *slot : viewport->lights)
        if (slot && slot != light && isActive(slot))
            return true;
    return false;
}

void setLightingStates(BOOL on)
{
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_LIGHTING, on);
    drawingState.lightingChangedOutsideVersion7 = true;
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_NORMALIZENORMALS, on);
}

} // namespace

const ServedInterface<LightObject> LightObject::servedInterfaces[1] = {
    served<LightObject, IDirect3DLight>(IID_IDirect3DLight),
};

LightObject *LightObject::create()
{
    LightObject *light = new (std::nothrow) LightObject;
    if (!light)
        return nullptr;
    ApiLockGuard lock;
    light->direct3D9Index = freeLightIndex();
    liveLights.add(light);
    return light;
}

LightObject *LightObject::fromInterface(IDirect3DLight *light)
{
    if (!light)
        return nullptr;
    return liveLights.find([&](LightObject *live) { return static_cast<IDirect3DLight *>(live) == light; });
}

void LightObject::applyToDevice()
{
    ViewportObject *viewport = attachedViewport;
    if (!viewport || !deviceRecord.direct3DDevice9)
        return;
    flushBatch();
    if (isActive(this)) {
        d9::D3DLIGHT9 record = direct3D9Light(light);
        deviceRecord.direct3DDevice9->SetLight(direct3D9Index, &record);
        deviceRecord.direct3DDevice9->LightEnable(direct3D9Index, TRUE);
        setLightingStates(TRUE);
        return;
    }
    deviceRecord.direct3DDevice9->LightEnable(direct3D9Index, FALSE);
    if (!otherActiveLight(viewport, this))
        setLightingStates(FALSE);
}

void LightObject::switchOffForDetach()
{
    if (!deviceRecord.direct3DDevice9)
        return;
    flushBatch();
    deviceRecord.direct3DDevice9->LightEnable(direct3D9Index, FALSE);
}

void LightObject::replayAttachedLights()
{
    if (!deviceRecord.direct3DDevice9)
        return;
    bool anyActive = false;
    liveLights.find([&](LightObject *live) {
        if (live->attachedViewport && isActive(live)) {
            d9::D3DLIGHT9 record = direct3D9Light(live->light);
            deviceRecord.direct3DDevice9->SetLight(live->direct3D9Index, &record);
            deviceRecord.direct3DDevice9->LightEnable(live->direct3D9Index, TRUE);
            anyActive = true;
        }
        return false;
    });
    if (anyActive)
        setLightingStates(TRUE);
}

void LightObject::applyAsAdded()
{
    ApiLockGuard lock;
    // Applied from its own record: the size it was given, and active whatever its flags said.
    light.dwFlags = D3DLIGHT_ACTIVE | D3DLIGHT_NO_SPECULAR;
    applyToDevice();
}

void LightObject::applySwitchedOff()
{
    ApiLockGuard lock;
    applyToDevice();
}

void LightObject::finalRelease()
{
    liveLights.remove(this);
}

HRESULT STDMETHODCALLTYPE LightObject::Initialize(IDirect3D *d3d)
{
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE LightObject::SetLight(D3DLIGHT *data)
{
    ApiLockGuard lock;
    if (!data || !isLightRecordSize(data->dwSize))
        return E_INVALIDARG;
    // Point, spot and directional are the lights there are; any other type would reach
    // Direct3D 9 as a light it does not know.
    if (data->dltType < D3DLIGHT_POINT || data->dltType > D3DLIGHT_DIRECTIONAL)
        return DDERR_INVALIDPARAMS;
    light.dwFlags = D3DLIGHT_ACTIVE | D3DLIGHT_NO_SPECULAR;
    memcpy(&light, data, data->dwSize);
    applyToDevice();
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE LightObject::GetLight(D3DLIGHT *data)
{
    ApiLockGuard lock;
    if (!data || !isLightRecordSize(data->dwSize))
        return E_INVALIDARG;
    // As much of the stored record as the caller's structure holds, and the size field then
    // says what was written.
    DWORD bytes = light.dwSize < data->dwSize ? light.dwSize : data->dwSize;
    if (bytes == 0)
        return DD_OK;
    memcpy(data, &light, bytes);
    data->dwSize = bytes;
    return DD_OK;
}
