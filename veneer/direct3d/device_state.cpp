#include "direct3d/device_state.h"

#include "directdraw/settings.h"

uint32_t renderStateShadow[renderStateShadowSize];
uint32_t textureStageShadow[stageCount][stageStateShadowSize];
D3DMATRIX transformShadow[transformShadowSize];
D3DMATERIAL7 materialShadow;

LONG shadowInitialised;
LONG stateReplayActive;
LONG shaderStateDirty;
LONG colorKeyActive;
LONG insideScene;
LONG renderTargetIsBackBuffer = 1;

static_assert(sizeof(D3DMATRIX) == sizeof(float) * matrixFloats, "D3DMATRIX is 16 floats");
static_assert(sizeof(D3DMATERIAL7) == sizeof(float) * materialFloats, "D3DMATERIAL7 is 17 floats");

void writeShadowDefaultsOnce()
{
    if (shadowInitialised)
        return;
    // D3DMATRIX and D3DMATERIAL7 are plain rows of floats.
    writeShadowDefaults(renderStateShadow, textureStageShadow,
                        reinterpret_cast<float(&)[transformShadowSize][matrixFloats]>(transformShadow),
                        reinterpret_cast<float(&)[materialFloats]>(materialShadow));
    shadowInitialised = 1;
}

bool anisotropicFilteringForced()
{
    return settings.anisotropicSetting == AnisotropicSetting::enabled;
}

bool multisampleAntialiasingChosen()
{
    return settings.antialiasingSetting == AntialiasingSetting::msaa2x ||
           settings.antialiasingSetting == AntialiasingSetting::msaa4x ||
           settings.antialiasingSetting == AntialiasingSetting::msaa8x;
}
