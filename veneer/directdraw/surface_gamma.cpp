// IDirectDrawGammaControl of surfaces. The surface keeps the game's ramp as given; the device
// receives it bent by the gamma setting and looked up in the desktop's own ramp.
#include "common/api_lock.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

static_assert(sizeof(DDGAMMARAMP) == sizeof(GammaRamp) &&
                  sizeof(DDGAMMARAMP) == sizeof(d9::D3DGAMMARAMP),
              "the three ramp types share one layout");

namespace {

// A desktop ramp of nothing but zeros was never read (a screen would be black with it).
bool desktopRampCaptured()
{
    const WORD *entries = deviceRecord.desktopGammaRamp.red;
    for (size_t i = 0; i < sizeof(deviceRecord.desktopGammaRamp) / sizeof(WORD); i++) {
        if (entries[i])
            return true;
    }
    return false;
}

} // namespace

HRESULT SurfaceObject::getGammaRamp(DWORD dwFlags, LPDDGAMMARAMP lpGammaRamp)
{
    ApiLockGuard lock;
    if (!lpGammaRamp)
        return E_INVALIDARG;
    *lpGammaRamp = gammaRamp;
    return DD_OK;
}

HRESULT SurfaceObject::setGammaRamp(DWORD dwFlags, LPDDGAMMARAMP lpGammaRamp)
{
    ApiLockGuard lock;
    if (!lpGammaRamp)
        return E_INVALIDARG;
    gammaRamp = *lpGammaRamp;
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    GammaRamp game;
    memcpy(&game, &gammaRamp, sizeof(game));
    const GammaRamp adjusted =
        adjustedGammaRamp(game, settings.gammaSetting, desktopRampCaptured() ? &deviceRecord.desktopGammaRamp : nullptr);
    d9::D3DGAMMARAMP sent;
    memcpy(&sent, &adjusted, sizeof(sent));
    deviceRecord.direct3DDevice9->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &sent);
    return DD_OK;
}
