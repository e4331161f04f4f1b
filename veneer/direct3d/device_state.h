#pragma once
// The device state that every Direct3D device version shares, kept once per process in
// Direct3D 7 terms. The Get methods of every device answer from it, setters skip values it
// already holds, and a new Direct3D 9 device is brought up to date from it. Everything here
// belongs to apiLock.
#include "common/platform.h"
#include "core/device_state_tables.h"

class SurfaceObject;

struct DeviceShadow {
    uint32_t renderStateShadow[renderStateShadowSize];
    uint32_t textureStageShadow[stageCount][stageStateShadowSize];
    D3DMATRIX transformShadow[transformShadowSize];
    D3DMATERIAL7 materialShadow;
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

    // As at load.
    void reset();
};
extern DrawingState drawingState;

// Writes the defaults into the shadow records unless they already hold them.
void writeShadowDefaultsOnce();

// The settings the translation follows.
bool anisotropicFilteringForced();
