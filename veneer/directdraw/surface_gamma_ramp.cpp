/*
 * Carries the game's ramp and an optional desktop ramp into the core ramp type, has
 * adjustedGammaRamp combine them with the gamma setting, and copies the result back.
 */
#include "directdraw/surface_gamma_ramp.h"

#include "core/gamma_ramp.h"

static_assert(sizeof(DDGAMMARAMP) == sizeof(GammaRamp), "three rows of 256 16-bit entries");

DDGAMMARAMP deviceGammaRamp(const DDGAMMARAMP &gameRamp, float gammaSetting,
                            const DDGAMMARAMP *desktopRamp)
{
    GammaRamp game, desktop;
    memcpy(&game, &gameRamp, sizeof(game));
    // Without a desktop ramp, desktop stays unset and nullptr goes on instead.
    if (desktopRamp)
        memcpy(&desktop, desktopRamp, sizeof(desktop));
    const GammaRamp adjusted = adjustedGammaRamp(game, gammaSetting, desktopRamp ? &desktop : nullptr);
    DDGAMMARAMP out;
    memcpy(&out, &adjusted, sizeof(out));
    return out;
}
