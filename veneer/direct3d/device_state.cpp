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
LONG liveDeviceCount;

static_assert(sizeof(D3DMATRIX) == sizeof(float) * matrixFloats, "D3DMATRIX is 16 floats");
static_assert(sizeof(D3DMATERIAL7) == sizeof(float) * materialFloats, "D3DMATERIAL7 is 17 floats");

void noteDeviceCreated()
{
    ++liveDeviceCount;
}

void noteDeviceReleased()
{
    if (liveDeviceCount > 0)
        --liveDeviceCount;
    if (liveDeviceCount == 0)
        shadowInitialised = 0;
}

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

namespace {

// The two choices of the settings file, read once the settings record carries them; until
// then both count as the "application" choice (0).
template <typename Record>
auto anisotropicOf(const Record &record, int) -> decltype(DWORD(record.anisotropicSetting))
{
    return DWORD(record.anisotropicSetting);
}

template <typename Record>
DWORD anisotropicOf(const Record &, long)
{
    return 0;
}

template <typename Record>
auto antialiasingOf(const Record &record, int) -> decltype(DWORD(record.antialiasingSetting))
{
    return DWORD(record.antialiasingSetting);
}

template <typename Record>
DWORD antialiasingOf(const Record &, long)
{
    return 0;
}

constexpr DWORD anisotropicEnabled = 1;
constexpr DWORD antialiasingMsaa2x = 1;
constexpr DWORD antialiasingMsaa8x = 3;

} // namespace

bool anisotropicFilteringForced()
{
    return anisotropicOf(settings, 0) == anisotropicEnabled;
}

bool multisampleAntialiasingChosen()
{
    const DWORD choice = antialiasingOf(settings, 0);
    return choice >= antialiasingMsaa2x && choice <= antialiasingMsaa8x;
}
