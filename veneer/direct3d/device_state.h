#pragma once
// The device state that every Direct3D device version shares, kept once per process in
// Direct3D 7 terms. The Get methods of every device answer from it, setters skip values it
// already holds, and a new Direct3D 9 device is brought up to date from it. Everything here
// belongs to apiLock.
#include "common/platform.h"
#include "core/device_state_tables.h"

extern uint32_t renderStateShadow[renderStateShadowSize];
extern uint32_t textureStageShadow[stageCount][stageStateShadowSize];
extern D3DMATRIX transformShadow[transformShadowSize];
extern D3DMATERIAL7 materialShadow;

// The shadow records hold their defaults or later values.
extern LONG shadowInitialised;
// While set, setters apply a value even when the shadow already holds it.
extern LONG stateReplayActive;
// The next flush must select the pixel shader and vertex declaration again.
extern LONG shaderStateDirty;
// The colour-key test is part of the generated shader.
extern LONG colorKeyActive;
// The game is between BeginScene and EndScene.
extern LONG insideScene;
// currentRenderTarget, the surface the devices draw into, lives with the device-side records
// of directdraw/process_state.h, since the surface's own Release clears it.
// Flip makes the new back buffer the Direct3D 9 render target only while this is set.
extern LONG renderTargetIsBackBuffer;

// Writes the defaults into the shadow records unless they already hold them.
void writeShadowDefaultsOnce();

// The settings the translation follows.
bool anisotropicFilteringForced();
bool multisampleAntialiasingChosen();
