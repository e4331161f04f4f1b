#pragma once
// The device interfaces of every version, declared from one forwarding template as the
// surfaces are (see common/version_front.h).
//
// DeviceMethods<Front, Version> derives from Version::Interface and serves every method of
// every device interface: it takes apiLock, the one place a device method takes it, and
// calls the routine of the same name in lower case on the device (Front). DeviceCore, or
// ViewportDevice for versions 2 and 3, has that routine where the versions behave alike; a
// version that behaves otherwise declares a routine of the same name on its own object,
// which hides the shared one. A method the interface of a version lacks is an ordinary
// member that nothing calls and that is therefore never instantiated; one whose signature
// does not match leaves the device abstract, which does not compile. QueryInterface,
// AddRef and Release are the object's (ComObject).
#include "common/api_lock.h"
#include "common/com_object.h"
#include "common/platform.h"
#include "direct3d/device_caps.h"
#include "direct3d/device_core.h"
#include "direct3d/vertex_buffer.h"
#include "directdraw/directdraw.h"
#include "directdraw/surface.h"

// What differs between the device interface versions: the interface, its identifier and the
// types its methods take (void, or DWORD for a value, where a version has no such argument),
// the profile the shared routines follow, the capability record of GetCaps, the interface
// GetRenderTarget hands out, and whether SetClipStatus reaches Direct3D 9.
template <typename InterfaceType, const IID &iidValue, const DeviceProfile &profileValue,
          typename Direct3DType, typename SurfaceType, typename ViewportType, typename TextureType,
          typename VertexTypeType, typename FormatCallbackType, typename VertexBufferType>
struct DeviceInterfaceVersion {
    using Interface = InterfaceType;
    static constexpr const IID &iid = iidValue;
    static constexpr const DeviceProfile &profile = profileValue;
    static constexpr DeviceVersion number = profileValue.version;
    using Direct3D = Direct3DType;
    using Surface = SurfaceType;
    using Viewport = ViewportType;
    using Texture = TextureType;
    using VertexType = VertexTypeType;
    using FormatCallback = FormatCallbackType;
    using VertexBuffer = VertexBufferType;
};

struct Device1Version
    : DeviceInterfaceVersion<IDirect3DDevice, IID_IDirect3DDevice, device1Profile, IDirect3D, void,
                             IDirect3DViewport, IDirect3DTexture, DWORD,
                             LPD3DENUMTEXTUREFORMATSCALLBACK, void> {
    static D3DDEVICEDESC caps() { return deviceCapsDescription1(); }
    static constexpr DWORD capsSize = deviceDescriptionSize1;
};

struct Device2Version
    : DeviceInterfaceVersion<IDirect3DDevice2, IID_IDirect3DDevice2, device2Profile, IDirect3D2,
                             IDirectDrawSurface, IDirect3DViewport2, IDirect3DTexture2,
                             D3DVERTEXTYPE, LPD3DENUMTEXTUREFORMATSCALLBACK, void> {
    static D3DDEVICEDESC caps() { return deviceCapsDescription2(); }
    static constexpr DWORD capsSize = deviceDescriptionSize2;
    // The game holds its surfaces as the IDirectDrawSurface3 that CreateSurface handed out.
    static IDirectDrawSurface *renderTargetInterface(SurfaceObject *target)
    {
        return reinterpret_cast<IDirectDrawSurface *>(static_cast<IDirectDrawSurface3 *>(target->surface3Proxy));
    }
    // Kept for GetClipStatus only: unlike versions 3 and 7 nothing reaches Direct3D 9.
    static constexpr bool clipStatusReachesDirect3D9 = false;
};

struct Device3Version
    : DeviceInterfaceVersion<IDirect3DDevice3, IID_IDirect3DDevice3, device3Profile, IDirect3D3,
                             IDirectDrawSurface4, IDirect3DViewport3, IDirect3DTexture2, DWORD,
                             LPD3DENUMPIXELFORMATSCALLBACK, IDirect3DVertexBuffer> {
    static D3DDEVICEDESC caps() { return deviceCapsDescription3(); }
    static constexpr DWORD capsSize = deviceDescriptionSize3;
    static IDirectDrawSurface4 *renderTargetInterface(SurfaceObject *target) { return target->surface4Proxy; }
    static constexpr bool clipStatusReachesDirect3D9 = true;
};

struct Device7Version
    : DeviceInterfaceVersion<IDirect3DDevice7, IID_IDirect3DDevice7, device7Profile, IDirect3D7,
                             IDirectDrawSurface7, void, IDirectDrawSurface7, DWORD,
                             LPD3DENUMPIXELFORMATSCALLBACK, IDirect3DVertexBuffer7> {
    static IDirectDrawSurface7 *renderTargetInterface(SurfaceObject *target) { return target->surface7Proxy; }
    static constexpr bool clipStatusReachesDirect3D9 = true;
};

template <typename Front, typename Version>
class DeviceMethods : public Version::Interface {
    using Direct3D = typename Version::Direct3D;
    using Surface = typename Version::Surface;
    using Viewport = typename Version::Viewport;
    using Texture = typename Version::Texture;
    using VertexType = typename Version::VertexType;
    using VertexBuffer = typename Version::VertexBuffer;
    Front *device() { return static_cast<Front *>(this); }

public:
    // ---- Every version
    HRESULT STDMETHODCALLTYPE GetCaps(D3DDEVICEDESC *hardware, D3DDEVICEDESC *emulation) { ApiLockGuard lock; return writeDeviceCaps(Version::caps(), Version::capsSize, hardware, emulation); }
    HRESULT STDMETHODCALLTYPE GetCaps(D3DDEVICEDESC7 *desc) { ApiLockGuard lock; return device()->getCaps(desc); }
    HRESULT STDMETHODCALLTYPE EnumTextureFormats(typename Version::FormatCallback callback, void *context) { ApiLockGuard lock; return device()->enumerateTextureFormats(callback, context); }
    HRESULT STDMETHODCALLTYPE BeginScene() { ApiLockGuard lock; return device()->beginScene(); }
    HRESULT STDMETHODCALLTYPE EndScene() { ApiLockGuard lock; device()->endScene(); return DD_OK; }
    HRESULT STDMETHODCALLTYPE GetDirect3D(Direct3D **direct3D)
    {
        if constexpr (Version::number == DeviceVersion::one) {
            return E_NOTIMPL;
        } else {
            ApiLockGuard lock;
            if (!direct3D)
                return E_INVALIDARG;
            // The owner may have been released by the game since the device was made.
            Direct3D *owner = device()->owner;
            return handOutWithReference(lock, DirectDrawObject::liveOwnerOf(owner) ? owner : nullptr, direct3D, E_INVALIDARG);
        }
    }

    // ---- Versions 1 to 3
    HRESULT STDMETHODCALLTYPE GetStats(D3DSTATS *stats) { ApiLockGuard lock; return device()->getStats(stats); }
    HRESULT STDMETHODCALLTYPE AddViewport(Viewport *viewport) { ApiLockGuard lock; return device()->addViewport(viewport); }
    HRESULT STDMETHODCALLTYPE DeleteViewport(Viewport *viewport) { ApiLockGuard lock; device()->deleteViewport(viewport); return DD_OK; }
    HRESULT STDMETHODCALLTYPE NextViewport(Viewport *, Viewport **, DWORD) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SwapTextureHandles(Texture *, Texture *) { return E_NOTIMPL; }

    // ---- Version 1
    HRESULT STDMETHODCALLTYPE Initialize(IDirect3D *, GUID *, D3DDEVICEDESC *) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateExecuteBuffer(D3DEXECUTEBUFFERDESC *desc, IDirect3DExecuteBuffer **buffer, IUnknown *outer) { ApiLockGuard lock; return device()->createExecuteBuffer(desc, buffer, outer); }
    HRESULT STDMETHODCALLTYPE Execute(IDirect3DExecuteBuffer *buffer, Viewport *viewport, DWORD flags) { ApiLockGuard lock; return device()->execute(buffer, viewport, flags); }
    HRESULT STDMETHODCALLTYPE Pick(IDirect3DExecuteBuffer *, Viewport *, DWORD, D3DRECT *) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPickRecords(DWORD *, D3DPICKRECORD *) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateMatrix(D3DMATRIXHANDLE *handle) { ApiLockGuard lock; return device()->createMatrix(handle); }
    HRESULT STDMETHODCALLTYPE SetMatrix(D3DMATRIXHANDLE handle, D3DMATRIX *matrix) { ApiLockGuard lock; return device()->setMatrix(handle, matrix); }
    HRESULT STDMETHODCALLTYPE GetMatrix(D3DMATRIXHANDLE handle, D3DMATRIX *matrix) { ApiLockGuard lock; return device()->getMatrix(handle, matrix); }
    HRESULT STDMETHODCALLTYPE DeleteMatrix(D3DMATRIXHANDLE handle) { ApiLockGuard lock; return device()->deleteMatrix(handle); }

    // ---- Versions 2, 3 and 7
    HRESULT STDMETHODCALLTYPE SetCurrentViewport(Viewport *viewport) { ApiLockGuard lock; return device()->setCurrentViewport(viewport); }
    HRESULT STDMETHODCALLTYPE GetCurrentViewport(Viewport **viewport)
    {
        ApiLockGuard lock;
        if (!viewport)
            return E_INVALIDARG;
        // Handed out with a reference, which the caller releases as with any COM getter.
        IDirect3DViewport3 *current = device()->liveCurrentViewportInterface();
        return handOutWithReference(lock, reinterpret_cast<Viewport *>(current), viewport, DD_OK);
    }
    HRESULT STDMETHODCALLTYPE SetRenderTarget(Surface *surface, DWORD) { ApiLockGuard lock; return device()->setRenderTargetInterface(surface); }
    HRESULT STDMETHODCALLTYPE GetRenderTarget(Surface **surface)
    {
        ApiLockGuard lock;
        if (!surface)
            return E_INVALIDARG;
        // A render target the game has released since is never handed back.
        SurfaceObject *target = device()->liveRenderTarget();
        return handOutWithReference<Surface>(lock, target ? Version::renderTargetInterface(target) : nullptr, surface, E_INVALIDARG);
    }
    HRESULT STDMETHODCALLTYPE Begin(D3DPRIMITIVETYPE, VertexType, DWORD) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginIndexed(D3DPRIMITIVETYPE, VertexType, void *, DWORD, DWORD) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Vertex(void *) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Index(WORD) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE End(DWORD) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD *value) { ApiLockGuard lock; return device()->readRenderState(state, value); }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) { ApiLockGuard lock; return device()->setRenderState(state, value); }
    HRESULT STDMETHODCALLTYPE GetLightState(D3DLIGHTSTATETYPE state, DWORD *value) { ApiLockGuard lock; return device()->readLightState(state, value); }
    HRESULT STDMETHODCALLTYPE SetLightState(D3DLIGHTSTATETYPE state, DWORD value) { ApiLockGuard lock; return device()->applyLightState(state, value); }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) { ApiLockGuard lock; return device()->setTransform(state, matrix); }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX *matrix) { ApiLockGuard lock; return device()->getTransform(state, matrix); }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX *) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, VertexType vertexType, void *vertices, DWORD vertexCount, DWORD flags) { ApiLockGuard lock; return device()->drawPrimitive(type, vertexType, vertices, vertexCount, flags); }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE type, VertexType vertexType, void *vertices, DWORD vertexCount, WORD *indices, DWORD indexCount, DWORD flags) { ApiLockGuard lock; return device()->drawIndexedPrimitive(type, vertexType, vertices, vertexCount, indices, indexCount, flags); }
    HRESULT STDMETHODCALLTYPE SetClipStatus(D3DCLIPSTATUS *status) { ApiLockGuard lock; return device()->setClipStatus(status, Version::clipStatusReachesDirect3D9); }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS *status) { ApiLockGuard lock; return device()->getClipStatus(status); }

    // ---- Versions 3 and 7
    HRESULT STDMETHODCALLTYPE DrawPrimitiveStrided(D3DPRIMITIVETYPE type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD vertexCount, DWORD flags) { ApiLockGuard lock; return device()->drawStrided(type, fvf, data, vertexCount, nullptr, 0, false, flags); }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveStrided(D3DPRIMITIVETYPE type, DWORD fvf, D3DDRAWPRIMITIVESTRIDEDDATA *data, DWORD vertexCount, WORD *indices, DWORD indexCount, DWORD flags) { ApiLockGuard lock; return device()->drawStrided(type, fvf, data, vertexCount, indices, indexCount, true, flags); }
    HRESULT STDMETHODCALLTYPE DrawPrimitiveVB(D3DPRIMITIVETYPE type, VertexBuffer *buffer, DWORD startVertex, DWORD vertexCount, DWORD flags) { ApiLockGuard lock; return device()->drawVertexBufferInterface(type, buffer != nullptr, vertexBufferFromInterface(buffer), startVertex, vertexCount, nullptr, 0, false, flags); }
    // Version 3: the indices name vertices of the whole buffer.
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, VertexBuffer *buffer, WORD *indices, DWORD indexCount, DWORD flags) { ApiLockGuard lock; return device()->drawIndexedPrimitiveVB(type, buffer, indices, indexCount, flags); }
    // Version 7: the indices count from startVertex.
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, VertexBuffer *buffer, DWORD startVertex, DWORD vertexCount, WORD *indices, DWORD indexCount, DWORD flags) { ApiLockGuard lock; return device()->drawVertexBufferInterface(type, buffer != nullptr, vertexBufferFromInterface(buffer), startVertex, vertexCount, indices, indexCount, true, flags); }
    HRESULT STDMETHODCALLTYPE ComputeSphereVisibility(D3DVECTOR *, D3DVALUE *, DWORD, DWORD, DWORD *) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD stage, Texture **texture)
    {
        ApiLockGuard lock;
        if (stage >= stageCount || !texture)
            return E_INVALIDARG;
        // A texture the game has released since is not handed back.
        Texture *bound = device()->stageTextures[stage];
        return handOutWithReference(lock, surfaceFromInterface(bound) ? bound : nullptr, texture, DD_OK);
    }
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, Texture *texture) { ApiLockGuard lock; return device()->setTexture(stage, texture); }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD *value) { ApiLockGuard lock; return device()->readTextureStageState(stage, state, value); }
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) { ApiLockGuard lock; return device()->setTextureStageState(stage, state, value); }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD *passes) { ApiLockGuard lock; return device()->validateDevice(passes); }

    // ---- Version 7
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, D3DRECT *rects, DWORD flags, D3DCOLOR color, D3DVALUE z, DWORD stencil) { ApiLockGuard lock; return device()->clear(count, rects, flags, color, z, stencil); }
    HRESULT STDMETHODCALLTYPE SetViewport(D3DVIEWPORT7 *viewport) { ApiLockGuard lock; return device()->setViewport(viewport); }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT7 *viewport) { ApiLockGuard lock; return device()->getViewport(viewport); }
    HRESULT STDMETHODCALLTYPE SetMaterial(D3DMATERIAL7 *material) { ApiLockGuard lock; return device()->setMaterial(material); }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL7 *material) { ApiLockGuard lock; return device()->getMaterial(material); }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, D3DLIGHT7 *light) { ApiLockGuard lock; return device()->setLight(index, light); }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD index, D3DLIGHT7 *light) { ApiLockGuard lock; return device()->getLight(index, light); }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD index, WINBOOL enable) { ApiLockGuard lock; return device()->lightEnable(index, enable); }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD index, WINBOOL *enable) { ApiLockGuard lock; return device()->getLightEnable(index, enable); }
    HRESULT STDMETHODCALLTYPE BeginStateBlock() { ApiLockGuard lock; return device()->beginStateBlock(); }
    HRESULT STDMETHODCALLTYPE EndStateBlock(LPDWORD handle) { ApiLockGuard lock; return device()->endStateBlock(handle); }
    HRESULT STDMETHODCALLTYPE ApplyStateBlock(DWORD handle) { ApiLockGuard lock; return device()->applyStateBlock(handle); }
    HRESULT STDMETHODCALLTYPE CaptureStateBlock(DWORD handle) { ApiLockGuard lock; return device()->captureStateBlock(handle); }
    HRESULT STDMETHODCALLTYPE DeleteStateBlock(DWORD handle) { ApiLockGuard lock; return device()->deleteStateBlock(handle); }
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE type, LPDWORD handle) { ApiLockGuard lock; return device()->createStateBlock(type, handle); }
    HRESULT STDMETHODCALLTYPE PreLoad(Surface *) { return DD_OK; }
    HRESULT STDMETHODCALLTYPE Load(Surface *, POINT *, Surface *, RECT *, DWORD) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD, D3DVALUE *) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD, D3DVALUE *) { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInfo(DWORD, void *, DWORD) { return E_NOTIMPL; }
};

// What every device object is besides its own members: the interface of its version served
// by DeviceMethods with ComObject's counting, the shared routines of Core (DeviceCore, or
// ViewportDevice for versions 2 and 3), and the Direct3D object that made it, held without a
// reference (the version-1 device has none).
template <typename Front, typename Version, typename Core>
class DeviceFront : public ComObject<Front, DeviceMethods<Front, Version>>, public Core {
public:
    static inline const ServedInterface<Front> servedInterfaces[1] = {
        served<Front, typename Version::Interface>(Version::iid)};
    typename Version::Direct3D *owner = nullptr;

protected:
    explicit DeviceFront(typename Version::Direct3D *owner)
        : Core(Version::profile, static_cast<typename Version::Interface *>(this)), owner(owner)
    {
    }
};
