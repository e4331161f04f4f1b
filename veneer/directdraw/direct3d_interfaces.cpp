// IDirect3D to IDirect3D7 of the DirectDraw object: the description of the one device, its
// depth formats, and the creation of the devices.
#include "directdraw/directdraw.h"

#include "common/api_lock.h"
#include "direct3d/device2.h"
#include "direct3d/device3.h"
#include "direct3d/device7.h"
#include "direct3d/device_caps.h"
#include "direct3d/viewport.h"
#include "direct3d/vertex_buffer.h"
#include "directdraw/surface.h"

namespace {

// The device's name, in memory of its own for each call: the callback receives writable
// strings.
constexpr char halDeviceName[] = "Direct3D HAL";

// One row of a list that EnumDevices reports. The name is handed out twice, as description and as
// name, and has to fit in 31 characters: it is copied into 32-byte buffers and anything longer
// would be cut off.
struct EnumeratedDevice {
    const GUID *guid;
    const char *name;
    // The filled description is the hardware one, the empty one that of emulation; or the
    // other way round.
    bool hardware;
};

// Also serves direct3DVersion 0, the value before any of IDirect3D to IDirect3D3 has been asked
// for.
constexpr EnumeratedDevice devicesOfVersion1[] = {
    {&IID_IDirect3DDevice, "Direct3D HAL", true},
};
// Rows are reported in this order, so a callback that cancels at the first row never hears of the
// hardware device in the second.
constexpr EnumeratedDevice devicesOfVersion2[] = {
    {&IID_IDirect3DRGBDevice, "RGB Emulation", false},
    {&IID_IDirect3DHALDevice, "Direct3D HAL", true},
    {&IID_IDirect3DMMXDevice, "MMX Emulation", false},
};
constexpr EnumeratedDevice devicesOfVersion3[] = {
    {&IID_IDirect3DRGBDevice, "RGB Emulation", false},
    {&IID_IDirect3DHALDevice, "Direct3D HAL", true},
};

// The device types a game of version 7 may ask CreateDevice for.
const GUID *const device7Types[] = {
    &IID_IDirect3DHALDevice, &IID_IDirect3DTnLHalDevice, &IID_IDirect3DRGBDevice,
    &IID_IDirect3DMMXDevice, &IID_IDirect3DRefDevice,    &IID_IDirect3DNullDevice,
};

// The game passes the GUID by address, which may be NULL: the address is read through a
// volatile so that the test for it is not compiled away as a reference's.
bool isDevice7Type(REFCLSID type)
{
    const GUID *volatile asked = &type;
    const GUID *given = asked;
    if (!given)
        return false;
    for (const GUID *known : device7Types)
        if (*given == *known)
            return true;
    return false;
}

} // namespace

HRESULT STDMETHODCALLTYPE DirectDrawObject::Initialize(REFIID riid)
{
    return E_NOTIMPL;
}

// IDirect3D's, IDirect3D2's and IDirect3D3's: the list follows the version last asked for.
HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDevices(LPD3DENUMDEVICESCALLBACK cb, void *ctx)
{
    ApiLockGuard lock;
    if (!cb)
        return E_INVALIDARG;
    // Read once, so that one enumeration keeps to one list and one version of the descriptions.
    // Any value but 2 or 3 keeps the version 1 list, while the description functions still receive
    // the value as it is.
    const DWORD version = direct3DVersion;
    const EnumeratedDevice *list = devicesOfVersion1;
    size_t count = sizeof devicesOfVersion1 / sizeof devicesOfVersion1[0];
    if (version == 2) {
        list = devicesOfVersion2;
        count = sizeof devicesOfVersion2 / sizeof devicesOfVersion2[0];
    } else if (version == 3) {
        list = devicesOfVersion3;
        count = sizeof devicesOfVersion3 / sizeof devicesOfVersion3[0];
    }
    for (size_t i = 0; i < count; ++i) {
        // Copies of their own for every call: the callback may write into what it receives.
        GUID guid = *list[i].guid;
        // Zeroed first and then filled with at most 31 characters, so the last byte stays a
        // terminator, which strncpy alone does not promise. "Direct3D HAL" takes 12 bytes and
        // leaves 20 zeros.
        char description[32] = {}, name[32] = {};
        strncpy(description, list[i].name, sizeof description - 1);
        strncpy(name, list[i].name, sizeof name - 1);
        // Made anew for each row, so that what a callback writes into one description does not
        // show up in the next call.
        D3DDEVICEDESC filled = filledDeviceDescription(version);
        D3DDEVICEDESC empty = emptyDeviceDescription(version);
        // The HAL row passes the filled description as hardware and the empty one as emulation;
        // the RGB and MMX rows swap them. Neither pointer is ever null.
        D3DDEVICEDESC *hardware = list[i].hardware ? &filled : &empty;
        D3DDEVICEDESC *emulation = list[i].hardware ? &empty : &filled;
        // Any answer but D3DENUMRET_CANCEL goes on to the next row, and a cancelled enumeration
        // still ends in DD_OK.
        if (cb(&guid, description, name, hardware, emulation, ctx) == D3DENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateLight(struct IDirect3DLight **light, IUnknown *outer)
{
    return createLightObject(light);
}

// The three CreateMaterial overloads share one creation function and differ only in the IID that
// names the wanted interface. None of them looks at outer.
HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateMaterial(struct IDirect3DMaterial **material, IUnknown *outer)
{
    return createMaterialObject(IID_IDirect3DMaterial, reinterpret_cast<void **>(material));
}

// What is stored is an IDirect3DViewport3 pointer. It serves callers of version 1 and 2 as well,
// because each later viewport interface extends the method table of the one before.
HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateViewport(struct IDirect3DViewport **viewport, IUnknown *outer)
{
    return createViewportObject(reinterpret_cast<IDirect3DViewport3 **>(viewport));
}

// The one device answers every search, in the DirectX 3 layout of the result.
HRESULT STDMETHODCALLTYPE DirectDrawObject::FindDevice(D3DFINDDEVICESEARCH *search, D3DFINDDEVICERESULT *result)
{
    ApiLockGuard lock;
    if (!search || !result)
        return E_INVALIDARG;
    // Put together by byte offset: 4 bytes of size, 16 of GUID, the hardware description at offset
    // 20 and the software one at 20 + deviceDescriptionSize1. findDeviceResultSize has to cover
    // all four parts.
    BYTE record[findDeviceResultSize];
    const DWORD size = findDeviceResultSize;
    const D3DDEVICEDESC found = foundDeviceDescription();
    memcpy(record, &size, sizeof size);
    memcpy(record + sizeof size, &IID_IDirect3DHALDevice, sizeof(GUID));
    memcpy(record + sizeof size + sizeof(GUID), &found, deviceDescriptionSize1);
    // The same description again for the software half. Only its first deviceDescriptionSize1
    // bytes are taken, as in the hardware half, or the offsets would no longer hold.
    memcpy(record + sizeof size + sizeof(GUID) + deviceDescriptionSize1, &found, deviceDescriptionSize1);
    memcpy(result, record, sizeof record);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateMaterial(struct IDirect3DMaterial2 **material, IUnknown *outer)
{
    return createMaterialObject(IID_IDirect3DMaterial2, reinterpret_cast<void **>(material));
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateViewport(struct IDirect3DViewport2 **viewport, IUnknown *outer)
{
    return createViewportObject(reinterpret_cast<IDirect3DViewport3 **>(viewport));
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateDevice(REFCLSID rclsid, IDirectDrawSurface *surface, struct IDirect3DDevice2 **device)
{
    ApiLockGuard lock;
    if (!device)
        return E_INVALIDARG;
    *device = nullptr;
    // A null surface passes this check and goes on to create, unlike in IDirect3D7's CreateDevice.
    // Any other pointer must be one that surfaceFromInterface recognizes.
    if (surface && !surfaceFromInterface(surface))
        return DDERR_INVALIDPARAMS;
    // The object passes its IDirect3D2 base, the form of pointer that the matching liveOwnerOf
    // overload compares with the live objects. The version 3 and 7 overloads do the same with
    // their own bases.
    Direct3DDevice2Object *created = Direct3DDevice2Object::create(static_cast<IDirect3D2 *>(this), surface);
    if (!created)
        return DDERR_OUTOFMEMORY;
    *device = created;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateMaterial(struct IDirect3DMaterial3 **material, IUnknown *outer)
{
    return createMaterialObject(IID_IDirect3DMaterial3, reinterpret_cast<void **>(material));
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateViewport(struct IDirect3DViewport3 **viewport, IUnknown *outer)
{
    return createViewportObject(viewport);
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateDevice(REFCLSID rclsid, IDirectDrawSurface4 *surface, struct IDirect3DDevice3 **device, IUnknown *outer)
{
    ApiLockGuard lock;
    if (!device)
        return E_INVALIDARG;
    *device = nullptr;
    if (surface && !surfaceFromInterface(surface))
        return DDERR_INVALIDPARAMS;
    // When this gives null, *device is still null from above, so a failed call leaves no stale
    // pointer with the caller.
    Direct3DDevice3Object *created = Direct3DDevice3Object::create(static_cast<IDirect3D3 *>(this), surface);
    if (!created)
        return DDERR_OUTOFMEMORY;
    *device = created;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer **buffer, DWORD flags, IUnknown *outer)
{
    return createVertexBuffer(IID_IDirect3DVertexBuffer, desc, reinterpret_cast<void **>(buffer));
}

// IDirect3D3's and IDirect3D7's: the device to ask about is not looked at, there is one.
HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumZBufferFormats(REFCLSID device_iid, LPD3DENUMPIXELFORMATSCALLBACK cb, void *ctx)
{
    ApiLockGuard lock;
    if (!cb)
        return E_INVALIDARG;
    for (unsigned i = 0; i < depthFormatCount; ++i) {
        // A local copy for each call, so the callback gets a writable structure that is not shared
        // with the next call.
        DDPIXELFORMAT format = depthFormat(i);
        if (cb(&format, ctx) == D3DENUMRET_CANCEL)
            break;
    }
    return DD_OK;
}

// Evicts nothing and reports success; taking the lock only makes the call wait its turn.
HRESULT STDMETHODCALLTYPE DirectDrawObject::EvictManagedTextures()
{
    ApiLockGuard lock;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::EnumDevices(LPD3DENUMDEVICESCALLBACK7 cb, void *ctx)
{
    ApiLockGuard lock;
    if (!cb)
        return E_INVALIDARG;
    // sizeof counts the terminator, so each array holds 13 bytes for the 12 characters and memcpy
    // brings the final zero along.
    char description[sizeof halDeviceName], name[sizeof halDeviceName];
    memcpy(description, halDeviceName, sizeof halDeviceName);
    memcpy(name, halDeviceName, sizeof halDeviceName);
    D3DDEVICEDESC7 desc = enumeratedDeviceDescription7();
    // The callback's answer is not looked at: with a single entry there is nothing left to cancel.
    cb(description, name, &desc, ctx);
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateDevice(REFCLSID rclsid, IDirectDrawSurface7 *surface, struct IDirect3DDevice7 **device)
{
    ApiLockGuard lock;
    if (!device)
        return E_INVALIDARG;
    *device = nullptr;
    // Every device type of this interface is served by the one device; a GUID that names
    // none of them (the ramp device, which this version dropped, or no device at all) is
    // refused.
    if (!isDevice7Type(rclsid))
        return DDERR_INVALIDPARAMS;
    // An interface the library did not hand out is never looked into, and Direct3D 9 can
    // only draw into a surface made for drawing.
    SurfaceObject *target = surfaceFromInterface(surface);
    if (!target || !(target->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDPARAMS;
    Direct3DDevice7Object *created =
        Direct3DDevice7Object::create(static_cast<IDirect3D7 *>(this), surface);
    if (!created)
        return DDERR_OUTOFMEMORY;
    *device = created;
    return DD_OK;
}

HRESULT STDMETHODCALLTYPE DirectDrawObject::CreateVertexBuffer(D3DVERTEXBUFFERDESC *desc, struct IDirect3DVertexBuffer7 **buffer, DWORD flags)
{
    return createVertexBuffer(IID_IDirect3DVertexBuffer7, desc, reinterpret_cast<void **>(buffer));
}
