#include "core/gamma_ramp.h"

#include <cmath>

GammaRamp identityGammaRamp()
{
    GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        const auto value = static_cast<std::uint16_t>(257 * i);
        ramp.red[i] = value;
        ramp.green[i] = value;
        ramp.blue[i] = value;
    }
    return ramp;
}

double gammaRampExponent(const GammaRamp &gameRamp, float gammaSetting)
{
    constexpr float inverseMaximum = 1.0f / 65535.0f;
    constexpr double middle = 127.0 / 255.0;
    const double r = static_cast<double>(gameRamp.red[127]) * static_cast<double>(inverseMaximum);
    if (!(r > 0.0))
        return 1.0;
    const double lnR = std::log(r);
    if (lnR == 0.0)
        return 1.0;
    const double k = lnR / std::log(middle);
    const double t = 1.0 / k;
    const double bent = t + static_cast<double>(gammaSetting) - 1.0;
    if (bent == 0.0)
        return 1.0;
    const double e = t / bent;
    if (!std::isfinite(e) || e <= 0.0)
        return 1.0;
    return e;
}

GammaRamp adjustedGammaRamp(const GammaRamp &gameRamp, float gammaSetting,
                            const GammaRamp *desktopRamp)
{
    const GammaRamp identity = identityGammaRamp();
    const GammaRamp &desktop = desktopRamp ? *desktopRamp : identity;
    const double e = gammaRampExponent(gameRamp, gammaSetting);
    const std::uint16_t *const in[3] = {gameRamp.red, gameRamp.green, gameRamp.blue};
    const std::uint16_t *const lookup[3] = {desktop.red, desktop.green, desktop.blue};
    GammaRamp out;
    std::uint16_t *const result[3] = {out.red, out.green, out.blue};
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            const double x = in[c][i] * (1.0 / 65535.0);
            const double scaled = 255.0 * std::pow(x, e);
            // The exponent is positive and x at most 1, so this only guards the table.
            int j = scaled >= 255.0 ? 255 : (scaled > 0.0 ? static_cast<int>(scaled) : 0);
            result[c][i] = lookup[c][j];
        }
    }
    return out;
}
