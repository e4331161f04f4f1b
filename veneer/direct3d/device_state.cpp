/*
 * Holds the two process-wide state records and fills the shadow with its defaults on first use.
 * Resetting the shadow also clears its initialised flag, so the next writeShadowDefaultsOnce fills
 * it again.
 */
#include "direct3d/device_state.h"

#include <cstring>

#include "directdraw/settings.h"

DeviceShadow deviceShadow;
DrawingState drawingState;

void DeviceShadow::reset()
{
    *this = DeviceShadow{};
}

// Assigning a fresh value, rather than zeroing the bytes, is what brings renderTargetIsBackBuffer
// back to true.
void DrawingState::reset()
{
    *this = DrawingState{};
}

static_assert(sizeof(D3DMATRIX) == sizeof(float) * matrixFloats, "D3DMATRIX is 16 floats");
static_assert(sizeof(D3DMATERIAL7) == sizeof(float) * materialFloats, "D3DMATERIAL7 is 17 floats");

void writeShadowDefaultsOnce()
{
    DeviceShadow &shadow = deviceShadow;
    if (shadow.shadowInitialised)
        return;
    // D3DMATRIX and D3DMATERIAL7 are plain rows of floats.
    writeShadowDefaults(shadow.renderStateShadow, shadow.textureStageShadow,
                        reinterpret_cast<float(&)[transformShadowSize][matrixFloats]>(shadow.transformShadow),
                        reinterpret_cast<float(&)[materialFloats]>(shadow.materialShadow));
    memset(shadow.lightStateShadow, 0, sizeof shadow.lightStateShadow);
    shadow.lightStatesSet = 0;
    shadow.shadowInitialised = true;
}

bool anisotropicFilteringForced()
{
    return settings.anisotropicSetting == AnisotropicSetting::enabled;
}

