#include "core/gamma_ramp.h"

#include <cmath>

namespace {

// The 32-bit target keeps doubles in 80-bit x87 registers; rounding a step to double on
// the way keeps every platform on the same indices.
double asDouble(double value)
{
    volatile double stored = value;
    return stored;
}

// The index of the desktop entry for one entry of the game's ramp: trunc(255 x^e).
int desktopIndex(std::uint16_t entry, double e)
{
    // At exponent 1 the index is 255 x entry / 65535 = entry / 257, exactly, where the
    // floating-point product of identity entries could fall one short on x87.
    if (e == 1.0)
        return entry / 257;
    const double x = asDouble(entry * (1.0 / 65535.0));
    const double scaled = asDouble(255.0 * std::pow(x, e));
    // The exponent is positive and x at most 1, so this only guards the table.
    return scaled >= 255.0 ? 255 : (scaled > 0.0 ? static_cast<int>(scaled) : 0);
}

} // namespace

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
    const double r =
        asDouble(static_cast<double>(gameRamp.red[127]) * static_cast<double>(inverseMaximum));
    if (!(r > 0.0))
        return 1.0;
    const double lnR = asDouble(std::log(r));
    if (lnR == 0.0)
        return 1.0;
    const double k = asDouble(lnR / asDouble(std::log(middle)));
    const double t = asDouble(1.0 / k);
    const double bent = asDouble(asDouble(t + static_cast<double>(gammaSetting)) - 1.0);
    if (bent == 0.0)
        return 1.0;
    const double e = asDouble(t / bent);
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
        for (int i = 0; i < 256; ++i)
            result[c][i] = lookup[c][desktopIndex(in[c][i], e)];
    }
    return out;
}
