#pragma once
// The bridge between SetGammaRamp and the pure ramp computation (core/gamma_ramp.h), whose
// ramp type cannot share a file with the process records' own: the ramps cross it in the
// platform's DDGAMMARAMP, which has the same layout as both.
#include "common/platform.h"

// The ramp SetGammaRamp sends to the device: the game's ramp bent by gammaSetting and looked
// up in the desktop's ramp; desktopRamp nullptr stands for the identity.
DDGAMMARAMP deviceGammaRamp(const DDGAMMARAMP &gameRamp, float gammaSetting,
                            const DDGAMMARAMP *desktopRamp);
