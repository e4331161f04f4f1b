#pragma once
// The gamma ramp that SetGammaRamp sends to the device: the game's ramp, bent by
// gammaSetting, looked up in the desktop's own ramp.
//
// The Windows side: SetGammaRamp copies DDGAMMARAMP into the surface's GammaRamp (same
// layout), then, with a device, sends adjustedGammaRamp(surface ramp, settings.gammaSetting,
// &desktopGammaRamp) as a D3DGAMMARAMP (same layout again). When SetDisplayMode's capture
// cannot read the screen's ramp, desktopGammaRamp becomes identityGammaRamp() (passing
// nullptr here means the same).
#include <cstdint>

struct GammaRamp {
    std::uint16_t red[256];
    std::uint16_t green[256];
    std::uint16_t blue[256];
};
static_assert(sizeof(GammaRamp) == 1536, "the layout of DDGAMMARAMP and D3DGAMMARAMP");

// Entry i is 257 x i in every colour.
GammaRamp identityGammaRamp();

// The exponent applied to the game's ramp. The game's own gamma is estimated from red
// entry 127 alone; when that estimate leaves no usable exponent (a ramp faded to black or
// at full white in the middle, or a game gamma that gammaSetting would push to zero or
// below) the exponent is 1, so the game's ramp passes unchanged.
double gammaRampExponent(const GammaRamp &gameRamp, float gammaSetting);

// desktopRamp may be nullptr: the screen's ramp is then taken to be the identity.
GammaRamp adjustedGammaRamp(const GammaRamp &gameRamp, float gammaSetting,
                            const GammaRamp *desktopRamp);
