/*
 * Checks how a game's gamma ramp and a brightness setting are combined into the ramp that is sent
 * out. gammaRampExponent derives an exponent from the two, and adjustedGammaRamp bends the game's
 * ramp by it and uses the result as an index into the desktop ramp. Most checks pass a desktop
 * ramp of labelled entries and turn the output back into indices, which are compared with the same
 * formula worked out in the test.
 */
#include "core/gamma_ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A desktop ramp whose entries name their colour and index, so that every output entry
// tells which desktop entry it was looked up from.
GammaRamp labelledDesktop()
{
    // Red holds 0 to 255, green 1000 to 1255 and blue 2000 to 2255. The ranges do not overlap, so
    // a look-up in the wrong colour shows as well as a wrong index.
    GammaRamp ramp;
    for (int j = 0; j < 256; ++j) {
        ramp.red[j] = static_cast<std::uint16_t>(j);
        ramp.green[j] = static_cast<std::uint16_t>(1000 + j);
        ramp.blue[j] = static_cast<std::uint16_t>(2000 + j);
    }
    return ramp;
}

GammaRamp uniformRamp(std::uint16_t value)
{
    GammaRamp ramp;
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
    return ramp;
}

// The desktop index each output entry was taken from, per colour; -1 when it is none.
int desktopIndexOf(std::uint16_t value, int colour)
{
    // For green, 1005 gives index 5. Read as red it gives 1005 and as blue -995, both outside 0 to
    // 255 and so -1.
    const int index = value - 1000 * colour;
    return index >= 0 && index < 256 ? index : -1;
}

// The expectation is a plain function pointer, so lambdas passed here cannot capture anything. A
// failed ASSERT leaves this helper but not the test that called it.
void expectIndices(const GammaRamp &out, const char *what, int (*expected)(int colour, int i))
{
    const std::uint16_t *const colours[3] = {out.red, out.green, out.blue};
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(desktopIndexOf(colours[c][i], c), expected(c, i))
                << what << ": colour " << c << " entry " << i;
}

TEST(GammaRamp, IdentityIsTwoHundredFiftySevenTimesTheIndex)
{
    const GammaRamp ramp = identityGammaRamp();
    for (int i = 0; i < 256; ++i) {
        // The factor spreads 256 entries over the full 16 bits: 257 * 255 = 65535.
        EXPECT_EQ(ramp.red[i], 257 * i);
        EXPECT_EQ(ramp.green[i], 257 * i);
        EXPECT_EQ(ramp.blue[i], 257 * i);
    }
}

TEST(GammaRamp, NeutralSettingSendsTheDesktopRampItself)
{
    const GammaRamp desktop = labelledDesktop();
    EXPECT_EQ(gammaRampExponent(identityGammaRamp(), 1.0f), 1.0);
    const GammaRamp out = adjustedGammaRamp(identityGammaRamp(), 1.0f, &desktop);
    expectIndices(out, "gamma 1.0", [](int, int i) { return i; });
}

TEST(GammaRamp, DarkestSettingSquaresTheCurve)
{
    const GammaRamp desktop = labelledDesktop();
    EXPECT_NEAR(gammaRampExponent(identityGammaRamp(), 0.5f), 2.0, 1e-6);
    const GammaRamp out = adjustedGammaRamp(identityGammaRamp(), 0.5f, &desktop);
    expectIndices(out, "gamma 0.5", [](int, int i) {
        // The cast cuts off the fraction: entry 128 gives 255 * (128 / 255)^2 = 64.25, so index
        // 64.
        return static_cast<int>(255.0 * std::pow(i / 255.0, 2.0));
    });
    EXPECT_EQ(out.red[1], 0);
    EXPECT_EQ(out.red[255], 255);
}

TEST(GammaRamp, BrightestSettingTakesTwoThirds)
{
    const GammaRamp desktop = labelledDesktop();
    EXPECT_NEAR(gammaRampExponent(identityGammaRamp(), 1.5f), 2.0 / 3.0, 1e-6);
    const GammaRamp out = adjustedGammaRamp(identityGammaRamp(), 1.5f, &desktop);
    expectIndices(out, "gamma 1.5", [](int, int i) {
        // An exponent below 1 lifts dark entries: entry 1 gives about 6.34 and so takes desktop
        // entry 6.
        return static_cast<int>(255.0 * std::pow(i / 255.0, 2.0 / 3.0));
    });
}

TEST(GammaRamp, ExponentComesFromRedEntry127Alone)
{
    GammaRamp game = identityGammaRamp();
    // Green becomes a cubic curve and blue runs backwards, while red keeps the identity. The
    // exponents can be compared exactly because the input that counts is the same.
    for (int i = 0; i < 256; ++i) {
        game.green[i] = static_cast<std::uint16_t>(65535.0 * std::pow(i / 255.0, 3.0));
        game.blue[i] = static_cast<std::uint16_t>(65535 - 257 * i);
    }
    EXPECT_EQ(gammaRampExponent(game, 0.7f), gammaRampExponent(identityGammaRamp(), 0.7f));
    GammaRamp differentRed = game;
    // The identity has 257 * 127 = 32639 here, so 20000 describes a darker curve.
    differentRed.red[127] = 20000;
    EXPECT_NE(gammaRampExponent(differentRed, 0.7f), gammaRampExponent(game, 0.7f));
}

TEST(GammaRamp, UnreadableDesktopRampIsTakenAsTheIdentity)
{
    // At setting 1.0 the indices are unchanged, so the output shows the substituted desktop ramp
    // itself.
    const GammaRamp out = adjustedGammaRamp(identityGammaRamp(), 1.0f, nullptr);
    const GammaRamp identity = identityGammaRamp();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(out.red[i], identity.red[i]) << i;
        EXPECT_EQ(out.green[i], identity.green[i]) << i;
        EXPECT_EQ(out.blue[i], identity.blue[i]) << i;
    }
}

// Ramps whose estimated exponent is no exponent at all: the game's ramp then passes through
// unbent, which keeps a fade to black black at every setting.
TEST(GammaRamp, DegenerateExponentLeavesTheGameRampUnbent)
{
    const GammaRamp desktop = labelledDesktop();
    GammaRamp darkCurve;  // the game's own gamma is 0.25
    for (int i = 0; i < 256; ++i)
        darkCurve.red[i] = darkCurve.green[i] = darkCurve.blue[i] =
            static_cast<std::uint16_t>(65535.0 * std::pow(i / 255.0, 4.0));
    struct {
        const char *name;
        GammaRamp game;
        float setting;
    } cases[] = {
        {"black at 0.5", uniformRamp(0), 0.5f},
        {"black at 1.0", uniformRamp(0), 1.0f},
        {"black at 1.5", uniformRamp(0), 1.5f},
        {"white at 0.5", uniformRamp(65535), 0.5f},
        {"white at 1.5", uniformRamp(65535), 1.5f},
        {"dark curve at 0.5", darkCurve, 0.5f},
        {"dark curve at 0.75", darkCurve, 0.75f},
    };
    for (const auto &c : cases) {
        // Full white in the middle estimates a gamma so large that the exponent is 1 within
        // rounding; the others have none and take exactly 1.
        EXPECT_NEAR(gammaRampExponent(c.game, c.setting), 1.0, 1e-6) << c.name;
        // With an exponent of 1, a game value is merely scaled to an index. Entry 127 of the dark
        // curve is 4032, and 255 * 4032 / 65535 is about 15.7, so desktop entry 15 is expected.
        const GammaRamp out = adjustedGammaRamp(c.game, c.setting, &desktop);
        const std::uint16_t *const in[3] = {c.game.red, c.game.green, c.game.blue};
        const std::uint16_t *const got[3] = {out.red, out.green, out.blue};
        for (int colour = 0; colour < 3; ++colour)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(desktopIndexOf(got[colour][i], colour),
                          static_cast<int>(255.0 * (in[colour][i] / 65535.0)))
                    << c.name << ": colour " << colour << " entry " << i;
    }
}

TEST(GammaRamp, EveryRampLooksUpInsideTheDesktopRamp)
{
    const GammaRamp desktop = labelledDesktop();
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> entry(0, 65535);
    const float settings[] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f, 1.4f, 1.5f};
    for (int round = 0; round < 200; ++round) {
        GammaRamp game;
        for (int i = 0; i < 256; ++i) {
            game.red[i] = static_cast<std::uint16_t>(entry(random));
            game.green[i] = static_cast<std::uint16_t>(entry(random));
            game.blue[i] = static_cast<std::uint16_t>(entry(random));
        }
        // Random values would hardly ever hit the extremes of the entry the exponent depends on,
        // so every fourth round forces it to 0 or 65535 in turn.
        if (round % 4 == 0)
            game.red[127] = static_cast<std::uint16_t>(round % 8 == 0 ? 0 : 65535);
        // Each extreme returns every 8 rounds, and 8 and 11 share no factor, so within 200 rounds
        // both meet all the settings.
        const float setting = settings[round % 11];
        const GammaRamp out = adjustedGammaRamp(game, setting, &desktop);
        const std::uint16_t *const got[3] = {out.red, out.green, out.blue};
        for (int colour = 0; colour < 3; ++colour)
            for (int i = 0; i < 256; ++i)
                ASSERT_NE(desktopIndexOf(got[colour][i], colour), -1)
                    << "round " << round << " colour " << colour << " entry " << i;
    }
}

} // namespace
