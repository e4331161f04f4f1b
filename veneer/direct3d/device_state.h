#pragma once
// The device state that every Direct3D device version shares, kept once per process in
// Direct3D 7 terms. The Get methods of every device answer from it, setters skip values it
// already holds, and a new Direct3D 9 device is brought up to date from it. Everything here
// belongs to apiLock.
#include "common/platform.h"
#include "core/device_state_tables.h"

class SurfaceObject;

// D3DLIGHTSTATE_MATERIAL (1) to D3DLIGHTSTATE_COLORVERTEX (8), with slot 0 unused.
constexpr unsigned lightStateTypeCount = 9;

struct DeviceShadow {
    uint32_t renderStateShadow[renderStateShadowSize];
    uint32_t textureStageShadow[stageCount][stageStateShadowSize];
    D3DMATRIX transformShadow[transformShadowSize];
    D3DMATERIAL7 materialShadow;
    // The light states of the version 2 and 3 devices, D3DLIGHTSTATE_MATERIAL to
    // D3DLIGHTSTATE_COLORVERTEX, and which of them a game has set (bit per type): a replay
    // puts back only those, so that Direct3D 9 keeps its own defaults for the others.
    uint32_t lightStateShadow[lightStateTypeCount];
    uint32_t lightStatesSet;
    // The viewport object a version 2 or 3 device last made current; resolved as a live
    // viewport before it is used.
    const void *currentViewport;
    // The shadow records hold their defaults or later values.
    bool shadowInitialised;

    // Everything zero, as at load.
    void reset();
};
extern DeviceShadow deviceShadow;

// What the setters, the draws and the flush of every version share besides the shadow.
struct DrawingState {
    // While set, setters apply a value even when the shadow already holds it.
    bool stateReplayActive;
    // The next flush must select the pixel shader and vertex declaration again.
    bool shaderStateDirty;
    // The colour-key test is part of the generated shader.
    bool colorKeyActive;
    // The game is between BeginScene and EndScene.
    bool insideScene;
    // Flip makes the new back buffer the Direct3D 9 render target only while this is set.
    bool renderTargetIsBackBuffer = true;
    // The surface the devices draw into, without a reference: the surface's own Release
    // clears it.
    SurfaceObject *currentRenderTarget;
    // The surface last bound to each texture stage by any device version (nullptr for the
    // white texture), without a reference: a replay binds it again once it is still live.
    SurfaceObject *stageTextureBinding[stageCount];
    // Stages whose Direct3D 9 texture was taken away since it was bound (its surface went or
    // dropped its Direct3D 9 objects): the draws batched since used the white texture, so
    // the next bind there flushes them first, whatever pointer it repeats.
    bool stageTextureStale[stageCount];
    // The texture handle the shadow holds may not be what stage 0 shows: the surface it named
    // went or dropped its Direct3D 9 objects, or it named none. A handle is an address, which
    // a new surface may take again, so the next TEXTUREHANDLE binds afresh even when it
    // repeats the value.
    bool textureHandleStale;
    // The Direct3D 9 lighting that the version-7 device's own calls asked for (its LIGHTING
    // state, and on after its SetMaterial), and whether anything else may have set Direct3D
    // 9's since: a draw of version 2 or 3, a light or material object, a new Direct3D 9
    // device. A version-7 draw puts its own back only then.
    bool version7Lighting;
    bool lightingChangedOutsideVersion7 = true;

    // As at load.
    void reset();
};
extern DrawingState drawingState;

// Writes the defaults into the shadow records unless they already hold them.
void writeShadowDefaultsOnce();

// The settings the translation follows.
bool anisotropicFilteringForced();
