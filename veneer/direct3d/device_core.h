#pragma once
// What the Direct3D devices of every interface version share: the application of render
// states, texture-stage states and texture bindings to the one direct3DDevice9, the render
// target and its depth buffer, the draws into the batch, and the registry of live devices.
// A device version is a front: it checks its own arguments, takes apiLock, turns its
// interfaces into our objects and calls these routines. Everything here runs with apiLock
// held.
#include "common/api_lock.h"
#include "common/live_objects.h"
#include "common/platform.h"
#include "core/device_state_tables.h"
#include "core/execute_buffer.h"

class SurfaceObject;
class VertexBufferObject;

enum class DeviceVersion { one = 1, two = 2, three = 3, seven = 7 };

// How the versions differ inside the shared routines.
struct DeviceProfile {
    DeviceVersion version;
    // Render states past this one are stored in the shadow and never reach Direct3D 9.
    uint32_t lastTranslatedRenderState;
    // How a stored render state turns into Direct3D 9 calls (execute buffers bring a table
    // of their own).
    RenderStatePlan (*planRenderState)(uint32_t state, uint32_t value, bool anisotropicEnabled);
    // The legacy blend MODULATE takes its alpha from the texture when the texture has an
    // alpha channel, rather than whenever a texture is bound.
    bool modulateFollowsTextureAlpha;
    // The render states of an execute buffer: TEXTUREHANDLE binds the texture alone (the
    // colour key is loaded when a line or triangle is drawn) and TEXTUREMAPBLEND takes stage
    // 0's operations from findExecuteBlend.
    bool executeBufferStates = false;
};

inline constexpr DeviceProfile device7Profile = {DeviceVersion::seven, RenderState7::Last,
                                                 planRenderState, false};
inline constexpr DeviceProfile device3Profile = {DeviceVersion::three, RenderState7::Wrap7,
                                                 planRenderState, true};
inline constexpr DeviceProfile device2Profile = {DeviceVersion::two, RenderState7::RangeFogEnable,
                                                 planRenderState, false};
inline constexpr DeviceProfile device1Profile = {DeviceVersion::one, RenderState7::Last,
                                                 planExecuteRenderState, false, true};

// The surface, unless the game has released it since it was recorded (devices and viewports
// hold their surfaces without a reference).
SurfaceObject *liveSurface(SurfaceObject *surface);

class DeviceCore {
public:
    // Enters the registry of live devices; `front` is the interface pointer the game holds.
    DeviceCore(const DeviceProfile &profile, const void *front);
    // Leaves the registry; the last device to go lets the next one start from the defaults.
    ~DeviceCore();
    DeviceCore(const DeviceCore &) = delete;
    DeviceCore &operator=(const DeviceCore &) = delete;

    const DeviceProfile &profile;
    const void *const front;
    SurfaceObject *renderTarget = nullptr;
    // The texture last bound through SetTexture or TEXTUREHANDLE has a Direct3D 9 texture.
    bool textureBound = false;
    // The texture last bound while the legacy blend was MODULATE has an alpha channel.
    bool textureHasAlpha = false;
    // SetClipStatus's last word, which GetClipStatus answers (versions 2, 3 and 7).
    D3DCLIPSTATUS clipStatus = {};

    SurfaceObject *liveRenderTarget() const { return liveSurface(renderTarget); }

    // SetRenderState past the version's own checks: the shadow takes every value; a value it
    // already holds is skipped unless stateReplayActive.
    HRESULT applyRenderState(DWORD state, DWORD value);
    HRESULT applyTextureStageState(DWORD stage, DWORD state, DWORD value);
    // GetRenderState and GetTextureStageState of every version answer from the shadow.
    static HRESULT readRenderState(DWORD state, DWORD *value);
    static HRESULT readTextureStageState(DWORD stage, DWORD state, DWORD *value);
    // SetRenderState and SetTextureStageState of the versions without state blocks.
    HRESULT setRenderState(DWORD state, DWORD value) { return applyRenderState(state, value); }
    HRESULT setTextureStageState(DWORD stage, DWORD state, DWORD value)
    {
        return applyTextureStageState(stage, state, value);
    }
    // Binds a surface's texture (or the white texture) to a stage with the colour-key
    // constants of stage 0, and records the version's texture flags.
    void bindStageTexture(DWORD stage, SurfaceObject *surface);
    // Applies the legacy blend MODULATE again after a new texture was bound, when it is the
    // shadowed blend, so that its alpha follows the new texture.
    void reapplyModulateForNewTexture();

    // SetRenderTarget past the version's own checks: flushes what was drawn for the old
    // target and makes `target` the device's and Direct3D 9's render target.
    // DDERR_INVALIDSURFACETYPE for a surface without DDSCAPS_3DDEVICE (which the device
    // keeps all the same).
    HRESULT setRenderTarget(SurfaceObject *target);
    // Sets the depth buffer that belongs to a new device's surface on Direct3D 9.
    static void attachDepthBufferOf(SurfaceObject *target);

    // What several versions do alike without members of their own: BeginScene and
    // EndScene, the texture formats (the first `count` of the offered list), and a clip
    // status carried to Direct3D 9 (its status bits, and its extents as the viewport).
    // BeginScene: D3DERR_SCENE_IN_SCENE, changing nothing, while a scene is already begun.
    static HRESULT beginScene();
    static void endScene();
    static HRESULT enumerateTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void *context);
    // Versions 1 and 2 take the older callback: the uncompressed formats only.
    static HRESULT enumerateTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void *context);
    static void sendClipStatus(const D3DCLIPSTATUS &status);
    // SetClipStatus keeps the status for GetClipStatus and, where reachesDirect3D9, carries it
    // to Direct3D 9.
    HRESULT setClipStatus(const D3DCLIPSTATUS *status, bool reachesDirect3D9);
    HRESULT getClipStatus(D3DCLIPSTATUS *status) const;
    // GetStats of versions 1 to 3 and ValidateDevice of versions 3 and 7: fixed answers.
    static HRESULT getStats(D3DSTATS *stats);
    static HRESULT validateDevice(DWORD *passes);
    // Binds again, for a new Direct3D 9 device, the surface each stage last had (the white
    // texture for a surface released since).
    void rebindStageTextures();

    // The draws of packed and strided vertices: the render target's postponed upload, the
    // lighting of the draw, the batch, and the render target marked as drawn into. `flags`
    // are the D3DDP_ flags the game gave the draw.
    HRESULT draw(DWORD type, DWORD fvf, const void *vertices, DWORD vertexCount, DWORD flags);
    HRESULT drawIndexed(DWORD type, DWORD fvf, const void *vertices, DWORD vertexCount,
                        const WORD *indices, DWORD indexCount, DWORD flags);
    HRESULT drawStrided(DWORD type, DWORD fvf, const D3DDRAWPRIMITIVESTRIDEDDATA *data,
                        DWORD vertexCount, const WORD *indices, DWORD indexCount, bool indexed,
                        DWORD flags);
    // DrawPrimitive and DrawIndexedPrimitive of the versions that take a vertex format.
    HRESULT drawPrimitive(DWORD type, DWORD fvf, const void *vertices, DWORD vertexCount, DWORD flags)
    {
        return draw(type, fvf, vertices, vertexCount, flags);
    }
    HRESULT drawIndexedPrimitive(DWORD type, DWORD fvf, const void *vertices, DWORD vertexCount,
                                 const WORD *indices, DWORD indexCount, DWORD flags)
    {
        return drawIndexed(type, fvf, vertices, vertexCount, indices, indexCount, flags);
    }
    // DrawPrimitiveVB and DrawIndexedPrimitiveVB of every version, once the front has done
    // the postponed upload of `target` and refused a NULL buffer: vertexCount vertices of the
    // buffer from startVertex on, the indices relative to startVertex. A `buffer` of nullptr
    // (an interface that is not one of ours) answers DDERR_INVALIDPARAMS.
    HRESULT drawVertexBuffer(SurfaceObject *target, DWORD type, const VertexBufferObject *buffer,
                             DWORD startVertex, DWORD vertexCount, const WORD *indices,
                             DWORD indexCount, bool indexed, DWORD flags);
    // DrawPrimitiveVB of versions 3 and 7 and DrawIndexedPrimitiveVB of version 7: the
    // postponed upload of the render target, E_INVALIDARG when the game `given` no buffer,
    // else drawVertexBuffer of `buffer`, the game's interface resolved.
    HRESULT drawVertexBufferInterface(DWORD type, bool given, const VertexBufferObject *buffer,
                                      DWORD startVertex, DWORD vertexCount, const WORD *indices,
                                      DWORD indexCount, bool indexed, DWORD flags);

    // Sets Direct3D 9's lighting for a draw of this device's version, flushing what was
    // batched under the other setting. Version 7 draws under the lighting its own calls
    // chose. Versions 2 and 3 light a draw only as their Direct3D did: untransformed
    // vertices with a normal, while a material is selected through the light state
    // MATERIAL, unless the draw was given D3DDP_DONOTLIGHT. Version 1 draws only
    // transformed vertices, which Direct3D 9 never lights.
    void settleLighting(DWORD fvf, DWORD flags);

private:
    // Whether the stage-0 operations of a legacy blend are those with a texture.
    bool blendSeesTexture(DWORD blend) const;

    friend class LiveObjects<DeviceCore>;
    DeviceCore *previousLive = nullptr;
    DeviceCore *nextLive = nullptr;
};

// What the getters of every version end with: *out = answer, and a reference added for the
// caller after apiLock is left. `missing` is answered, after *out = nullptr, when there is
// nothing to hand out.
template <typename Interface>
HRESULT handOutWithReference(ApiLockGuard &lock, Interface *answer, Interface **out, HRESULT missing)
{
    *out = answer;
    lock.unlock();
    if (!answer)
        return missing;
    answer->AddRef();
    return DD_OK;
}

// The live devices of every version.
namespace liveDevices {
// The live device whose front is `device` and whose version is `version`, or nullptr.
DeviceCore *find(const void *device, DeviceVersion version);
unsigned count();
// Whether `device` is a device that lives; nullptr is none. The pointer is only compared.
bool contains(const DeviceCore *device);
// The last translated render state of the most capable live device other than `self`, or
// self's own when no other device lives: a replay never sends a state that no live device's
// games can have meant for Direct3D 9.
uint32_t highestTranslatedStateBesides(const DeviceCore *self);
// Forgets every device without touching them; for the tests, which run without DllMain.
void reset();
} // namespace liveDevices
