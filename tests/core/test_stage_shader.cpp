/*
 * Checks the generator that turns Direct3D 7 texture stage states into ps_2_0 assembler text.
 * States go through makeShaderKey, which packs them into ten 32-bit values, and buildShaderText
 * then writes the shader from that key alone; buildStageText gives the lines of a single stage.
 * The first tests compare texts literally and pin down the bit layout of the key. The last ones
 * run the text in a small interpreter and compare the pixel with a separate model of the stage
 * operations, so a text that is well formed but computes the wrong colour is caught too.
 */
#include "core/stage_shader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The parameters follow the order of StageState's members, which the braces fill by position.
StageState stage(uint32_t colorOp, uint32_t colorArg1, uint32_t colorArg2, uint32_t alphaOp,
                 uint32_t alphaArg1, uint32_t alphaArg2) {
    return {colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2};
}

// The shadow a first device starts from: stage 0 modulates texture and diffuse and takes the
// texture's alpha; stages 1-7 are disabled.
struct DefaultStages {
    StageState s[stageCount];
    DefaultStages() {
        s[0] = stage(TextureOp::Modulate, TextureArg::Texture, TextureArg::Diffuse,
                     TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Diffuse);
        for (unsigned i = 1; i < stageCount; ++i)
            s[i] = stage(TextureOp::Disable, TextureArg::Texture, TextureArg::Current,
                         TextureOp::Disable, TextureArg::Texture, TextureArg::Current);
    }
};

// r0 to r7 hold the texels of stages 0 to 7 and r8 the running colour, which starts as the diffuse
// colour v0. A stage puts its arguments into r9 and r10 and uses r11 as scratch. c2 holds 0.003 in
// x, 0.5 in y, 2 in z (also b) and 4 in w (also a). c4, c5 and c6 are read by some texts but have
// no def line, so their values must be set from outside the shader.
const std::string expectedHeader =
    "ps_2_0\n"
    "dcl_2d s0\ndcl_2d s1\ndcl_2d s2\ndcl_2d s3\ndcl_2d s4\ndcl_2d s5\ndcl_2d s6\ndcl_2d s7\n"
    "dcl t0.xy\ndcl t1.xy\ndcl t2.xy\ndcl t3.xy\ndcl t4.xy\ndcl t5.xy\ndcl t6.xy\ndcl t7.xy\n"
    "dcl v0\ndcl v1\n"
    "def c0, 0.0, 0.0, 0.0, 0.0\n"
    "def c1, 1.0, 1.0, 1.0, 1.0\n"
    "def c2, 0.003, 0.5, 2.0, 4.0\n"
    "def c3, 255.0, 255.0, 255.0, 255.0\n"
    "texld r0, t0, s0\ntexld r1, t1, s1\ntexld r2, t2, s2\ntexld r3, t3, s3\n"
    "texld r4, t4, s4\ntexld r5, t5, s5\ntexld r6, t6, s6\ntexld r7, t7, s7\n"
    "mov r8, v0\n";

const std::string expectedColorKey =
    "mov r2, c1\nmul r5, r0, c3\nsub r3, r5, c4\ncmp r3, r3, c0, r2\nsub r4, c5, r5\n"
    "cmp r4, r4, c0, r2\nadd r3, r3, r4\nadd r3.x, r3.x, r3.y\nadd r3.x, r3.x, r3.z\n"
    "sub r3, r3.x, c2.x\nmov r3.a, c0\ntexkill r3\n";

// The alpha half loads r9 and r10 again instead of relying on the colour half. It has to, because
// an operation such as DOTPRODUCT3 changes both registers, and the two halves may use different
// arguments.
TEST(StageText, DefaultShadowGivesStage0ModulateAndEmptyLaterStages) {
    DefaultStages d;
    const StageText t0 = buildStageText(0, d.s[0]);
    EXPECT_EQ(t0.color, "mov r9, r0\nmov r10, v0\nmul r8.rgb, r9, r10\n");
    EXPECT_EQ(t0.alpha, "mov r9, r0\nmov r10, v0\nmov r8.a, r9\n");
    for (unsigned s = 1; s < stageCount; ++s) {
        const StageText t = buildStageText(s, d.s[s]);
        EXPECT_EQ(t.color, "") << "stage " << s;
        EXPECT_EQ(t.alpha, "") << "stage " << s;
    }
}

TEST(StageText, WholeDefaultShader) {
    DefaultStages d;
    const ShaderKey key = makeShaderKey(d.s, 0, 0, 0);
    // The last line has no newline after it; the tests that compare whole shaders depend on that.
    EXPECT_EQ(buildShaderText(key),
              expectedHeader +
                  "mov r9, r0\nmov r10, v0\nmul r8.rgb, r9, r10\n"
                  "mov r9, r0\nmov r10, v0\nmov r8.a, r9\n"
                  "mov oC0, r8");
}

// Before stage 0 there is no running colour, so CURRENT means the diffuse colour there and is read
// from v0. From stage 1 on it is r8, which holds what the stage before left.
TEST(StageText, CurrentReadsDiffuseAtStage0AndTheRunningColourLater) {
    const StageState s = stage(TextureOp::SelectArg1, TextureArg::Current, TextureArg::Current,
                               TextureOp::SelectArg2, TextureArg::Current, TextureArg::Current);
    EXPECT_EQ(buildStageText(0, s).color, "mov r9, v0\nmov r10, v0\nmov r8.rgb, r9\n");
    EXPECT_EQ(buildStageText(1, s).color, "mov r9, r8\nmov r10, r8\nmov r8.rgb, r9\n");
    EXPECT_EQ(buildStageText(1, s).alpha, "mov r9, r8\nmov r10, r8\nmov r8.a, r10\n");
}

// 0x22 is TEXTURE (2) with the alpha-replicate bit 0x20, and 0x32 adds the complement bit 0x10.
// Both modifiers work in place on the argument's register, so they have to follow the line that
// loads it.
TEST(StageText, ModifiersFollowTheSelectorAlphaReplicateFirst) {
    const StageState replicate = stage(TextureOp::SelectArg1, 0x22, TextureArg::Diffuse,
                                       TextureOp::Disable, 0, 0);
    EXPECT_EQ(buildStageText(1, replicate).color,
              "mov r9, r1\nmov r9, r9.a\nmov r10, v0\nmov r8.rgb, r9\n");
    const StageState both = stage(TextureOp::SelectArg1, 0x32, TextureArg::Diffuse,
                                  TextureOp::Disable, 0, 0);
    EXPECT_EQ(buildStageText(1, both).color,
              "mov r9, r1\nmov r9, r9.a\nsub r9, c1, r9\nmov r10, v0\nmov r8.rgb, r9\n");
}

struct ArgumentCase {
    uint32_t argument;
    const char *firstLines;  // as COLORARG1 of stage 3
    const char *secondLines; // as COLORARG2 of stage 3
};

// The argument not under test is 0x0F, a selector that writes no line, so the text holds just the
// tested argument and the final mov. An unknown selector still gets its modifier lines: Complement
// | 5 writes the sub line, which then works on whatever the register already holds.
TEST(StageText, ArgumentLinesForEverySelectorAndModifier) {
    const ArgumentCase cases[] = {
        {TextureArg::Diffuse, "mov r9, v0\n", "mov r10, v0\n"},
        {TextureArg::Current, "mov r9, r8\n", "mov r10, r8\n"},
        {TextureArg::Texture, "mov r9, r3\n", "mov r10, r3\n"},
        {TextureArg::TFactor, "mov r9, c6\n", "mov r10, c6\n"},
        {TextureArg::Specular, "mov r9, v1\n", "mov r10, v1\n"},
        {5, "", ""},    // D3DTA_TEMP: no register of its own
        {0x0F, "", ""},
        {TextureArg::Complement | TextureArg::Diffuse, "mov r9, v0\nsub r9, c1, r9\n",
         "mov r10, v0\nsub r10, c1, r10\n"},
        {TextureArg::AlphaReplicate | TextureArg::Specular, "mov r9, v1\nmov r9, r9.a\n",
         "mov r10, v1\nmov r10, r10.a\n"},
        {TextureArg::AlphaReplicate | TextureArg::Complement | TextureArg::TFactor,
         "mov r9, c6\nmov r9, r9.a\nsub r9, c1, r9\n",
         "mov r10, c6\nmov r10, r10.a\nsub r10, c1, r10\n"},
        {TextureArg::Complement | 5, "sub r9, c1, r9\n", "sub r10, c1, r10\n"},
    };
    for (const ArgumentCase &c : cases) {
        // SELECTARG1 writes one fixed operation line after the two arguments.
        const StageState first =
            stage(TextureOp::SelectArg1, c.argument, 0x0F, TextureOp::Disable, 0, 0);
        EXPECT_EQ(buildStageText(3, first).color, std::string(c.firstLines) + "mov r8.rgb, r9\n")
            << "argument 0x" << std::hex << c.argument;
        const StageState second =
            stage(TextureOp::SelectArg1, 0x0F, c.argument, TextureOp::Disable, 0, 0);
        EXPECT_EQ(buildStageText(3, second).color,
                  std::string(c.secondLines) + "mov r8.rgb, r9\n")
            << "argument 0x" << std::hex << c.argument;
        // The alpha arguments use the same lines.
        const StageState alpha =
            stage(TextureOp::Disable, 0, 0, TextureOp::SelectArg2, c.argument, c.argument);
        // Both alpha arguments are the same here, so one comparison covers the r9 lines and the
        // r10 lines together.
        EXPECT_EQ(buildStageText(3, alpha).alpha,
                  std::string(c.firstLines) + c.secondLines + "mov r8.a, r10\n")
            << "argument 0x" << std::hex << c.argument;
    }
}

struct OperationCase {
    uint32_t op;
    const char *colorLines;
    const char *alphaLines;
};

// The factors come from c2: 2 in c2.b, 4 in c2.a and the bias 0.5 in c2.y. ADDSMOOTH first saves
// the product in r11 and then forms a + b - a * b, so 0.5 and 0.5 give 0.75. The blends use lrp,
// whose first operand is the weight of r9. PREMODULATE at stage 2 reads r3, the texel of the next
// stage.
TEST(StageText, OperationLinesForEveryOperation) {
    const OperationCase cases[] = {
        {TextureOp::SelectArg1, "mov r8.rgb, r9\n", "mov r8.a, r9\n"},
        {TextureOp::SelectArg2, "mov r8.rgb, r10\n", "mov r8.a, r10\n"},
        {TextureOp::Modulate, "mul r8.rgb, r9, r10\n", "mul r8.a, r9, r10\n"},
        {TextureOp::Modulate2x, "mul r8.rgb, r9, r10\nmul r8.rgb, r8, c2.b\n",
         "mul r8.a, r9, r10\nmul r8.a, r8, c2.b\n"},
        {TextureOp::Modulate4x, "mul r8.rgb, r9, r10\nmul r8.rgb, r8, c2.a\n",
         "mul r8.a, r9, r10\nmul r8.a, r8, c2.a\n"},
        {TextureOp::Add, "add r8.rgb, r9, r10\n", "add r8.a, r9, r10\n"},
        {TextureOp::AddSigned, "add r8.rgb, r9, r10\nsub r8.rgb, r8, c2.y\n",
         "add r8.a, r9, r10\nsub r8.a, r8, c2.y\n"},
        {TextureOp::AddSigned2x,
         "add r8.rgb, r9, r10\nsub r8.rgb, r8, c2.y\nmul r8.rgb, r8, c2.b\n",
         "add r8.a, r9, r10\nsub r8.a, r8, c2.y\nmul r8.a, r8, c2.b\n"},
        {TextureOp::Subtract, "sub r8.rgb, r9, r10\n", "sub r8.a, r9, r10\n"},
        {TextureOp::AddSmooth, "mul r11, r9, r10\nadd r8.rgb, r9, r10\nsub r8.rgb, r8, r11\n",
         "mul r11, r9, r10\nadd r8.a, r9, r10\nsub r8.a, r8, r11\n"},
        {TextureOp::BlendDiffuseAlpha, "lrp r8.rgb, v0.aaa, r9, r10\n",
         "lrp r8.a, v0.a, r9, r10\n"},
        {TextureOp::BlendTextureAlpha, "mov r11, r2\nlrp r8.rgb, r11.aaa, r9, r10\n",
         "mov r11, r2\nlrp r8.a, r11.a, r9, r10\n"},
        {TextureOp::BlendFactorAlpha, "lrp r8.rgb, c6.aaa, r9, r10\n",
         "lrp r8.a, c6.a, r9, r10\n"},
        {TextureOp::BlendCurrentAlpha, "lrp r8.rgb, r8.aaa, r9, r10\n",
         "lrp r8.a, r8.a, r9, r10\n"},
        {TextureOp::BlendTextureAlphaPm, "sub r11, c1, r2.a\nmad r8.rgb, r10, r11, r9\n",
         "sub r11, c1, r2.a\nmad r8.a, r10, r11, r9\n"},
        {TextureOp::PreModulate, "mul r8.rgb, r9, r3\n", "mul r8.a, r9, r3\n"},
        {TextureOp::ModulateAlphaAddColor, "mad r8.rgb, r9.a, r10, r9\n",
         "mad r8.a, r9.a, r10, r9\n"},
        {TextureOp::ModulateColorAddAlpha, "mad r8.rgb, r9, r10, r9.a\n",
         "mad r8.a, r9, r10, r9.a\n"},
        {TextureOp::ModulateInvAlphaAddColor, "sub r11, c1, r9.a\nmad r8.rgb, r11, r10, r9\n",
         "sub r11, c1, r9.a\nmad r8.a, r11, r10, r9\n"},
        {TextureOp::ModulateInvColorAddAlpha, "sub r11, c1, r9\nmad r8.rgb, r11, r10, r9.a\n",
         "sub r11, c1, r9\nmad r8.a, r11, r10, r9.a\n"},
        {TextureOp::DotProduct3,
         "sub r9, r9, c2.y\nsub r10, r10, c2.y\ndp3 r11, r9, r10\nmul_sat r8.rgb, r11, c2.a\n",
         "sub r9, r9, c2.y\nsub r10, r10, c2.y\nmul r11, r9, r10\nmul_sat r8.a, r11, c2.a\n"},
        // Not carried out: the arguments are written and the colour passes through. The caps
        // do not advertise the two bump-mapping operations.
        {0, "", ""},
        {TextureOp::BumpEnvMap, "", ""},
        {TextureOp::BumpEnvMapLuminance, "", ""},
        {25, "", ""},
    };
    const std::string args = "mov r9, r2\nmov r10, v0\n"; // TEXTURE and DIFFUSE at stage 2
    // Colour and alpha run the same operation. The write masks .rgb and .a keep the halves apart:
    // the colour lines leave r8.a alone, so BLENDCURRENTALPHA still finds the incoming alpha in
    // its alpha half.
    for (const OperationCase &c : cases) {
        const StageState s = stage(c.op, TextureArg::Texture, TextureArg::Diffuse, c.op,
                                   TextureArg::Texture, TextureArg::Diffuse);
        const StageText t = buildStageText(2, s);
        EXPECT_EQ(t.color, args + c.colorLines) << "operation " << c.op;
        EXPECT_EQ(t.alpha, args + c.alphaLines) << "operation " << c.op;
    }
}

// A disabled half writes nothing, not even its argument lines, so that part of r8 passes through
// unchanged.
TEST(StageText, DisabledHalvesAreEmpty) {
    const StageState colorOnly = stage(TextureOp::Modulate, TextureArg::Texture,
                                       TextureArg::Diffuse, TextureOp::Disable, 0, 0);
    EXPECT_EQ(buildStageText(0, colorOnly).alpha, "");
    const StageState alphaOnly = stage(TextureOp::Disable, 0, 0, TextureOp::Modulate,
                                       TextureArg::Texture, TextureArg::Diffuse);
    EXPECT_EQ(buildStageText(0, alphaOnly).color, "");
    EXPECT_EQ(buildStageText(0, alphaOnly).alpha, "mov r9, r0\nmov r10, v0\nmul r8.a, r9, r10\n");
}

// A stage's texts were designed to fit 250 characters each; the longest are the two fully
// modified arguments and DOTPRODUCT3's four lines.
TEST(StageText, LongestTextsFitTheStageBuffers) {
    // The arguments take 39 + 44 characters at most: mov, replicate and complement lines for r9,
    // then for r10, whose name is one character longer. DOTPRODUCT3 adds 17 + 19 + 17 + 26 = 79,
    // which makes 162. The alpha half has the same lines, but .a is two characters shorter than
    // .rgb, hence 160. A change to the wording of the lines has to change these two numbers.
    size_t longestColor = 0, longestAlpha = 0;
    for (uint32_t op = 0; op < 32; ++op) {
        for (uint32_t a1 = 0; a1 < 64; ++a1) {
            for (uint32_t a2 = 0x30; a2 < 0x35; ++a2) { // modifier bits cost the most lines
                const StageText t = buildStageText(7, stage(op, a1, a2, op, a1, a2));
                if (t.color.size() > longestColor) longestColor = t.color.size();
                if (t.alpha.size() > longestAlpha) longestAlpha = t.alpha.size();
            }
        }
    }
    EXPECT_EQ(longestColor, 162u);
    EXPECT_EQ(longestAlpha, 160u);
    EXPECT_LT(longestColor, 250u);
}

// A disabled colour operation ends the cascade for all later stages, whatever their own states
// say. The first half of the test leaves stage 1 disabled in front of an active stage 2; the
// second half turns stage 1 on, and stage 2 then reads its result from r8.
TEST(ShaderText, CascadeEndsAtTheFirstDisabledColourOperation) {
    DefaultStages d;
    d.s[2] = stage(TextureOp::Add, TextureArg::Texture, TextureArg::Current, TextureOp::Add,
                   TextureArg::Texture, TextureArg::Current);
    const std::string withStage2 = buildShaderText(makeShaderKey(d.s, 0, 0, 0));
    // Stage 1 is disabled, so stage 2 must not draw: the text equals the default one.
    DefaultStages plain;
    EXPECT_EQ(withStage2, buildShaderText(makeShaderKey(plain.s, 0, 0, 0)));
    EXPECT_EQ(withStage2.find("add r8.rgb"), std::string::npos);

    // With stage 1 enabled, stage 2 draws and stage 3 (disabled) ends the cascade.
    d.s[1] = stage(TextureOp::SelectArg1, TextureArg::Current, 0, TextureOp::SelectArg1,
                   TextureArg::Current, 0);
    const std::string text = buildShaderText(makeShaderKey(d.s, 0, 0, 0));
    EXPECT_NE(text.find("mov r9, r2\nmov r10, r8\nadd r8.rgb, r9, r10\n"), std::string::npos);
}

// States that cannot affect the pixel are left out of the key, so states that draw alike share one
// key. Stage 1 is disabled in both sets, which makes its arguments, its alpha operation and the
// whole of stage 5 irrelevant. Stage 0 is drawn, so a change there must give another key.
TEST(ShaderText, StagesAfterTheCascadeEndDoNotChangeTheKey) {
    DefaultStages a, b;
    b.s[1].colorArg1 = TextureArg::Specular; // the disabled stage's own arguments
    b.s[1].alphaOp = TextureOp::Modulate;
    b.s[5] = stage(TextureOp::Modulate4x, TextureArg::TFactor, TextureArg::Texture,
                   TextureOp::Add, TextureArg::Diffuse, TextureArg::Texture);
    EXPECT_EQ(makeShaderKey(a.s, 0, 0, 0), makeShaderKey(b.s, 0, 0, 0));
    b.s[0].colorOp = TextureOp::Add;
    EXPECT_NE(makeShaderKey(a.s, 0, 0, 0), makeShaderKey(b.s, 0, 0, 0));
}

// With no stage drawn, r8 still holds v0 from the last line of the header, and that is what
// reaches oC0.
TEST(ShaderText, Stage0DisabledDrawsTheDiffuseColour) {
    DefaultStages d;
    d.s[0].colorOp = TextureOp::Disable;
    EXPECT_EQ(buildShaderText(makeShaderKey(d.s, 0, 0, 0)), expectedHeader + "mov oC0, r8");
}

// The specular colour is added to .rgb and leaves alpha alone. It has to wait for all stages,
// because they read r8 as CURRENT and would otherwise work on the added highlight.
TEST(ShaderText, SpecularComesAfterAllStagesAndBeforeTheColourKey) {
    DefaultStages d;
    const std::string text = buildShaderText(makeShaderKey(d.s, 0, 1, 1));
    const std::string stages = "mov r9, r0\nmov r10, v0\nmul r8.rgb, r9, r10\n"
                               "mov r9, r0\nmov r10, v0\nmov r8.a, r9\n";
    EXPECT_EQ(text, expectedHeader + stages + "add r8.rgb, r8, v1\n" + expectedColorKey +
                        "mov oC0, r8");
    EXPECT_EQ(buildShaderText(makeShaderKey(d.s, 0, 0, 1)),
              expectedHeader + stages + expectedColorKey + "mov oC0, r8");
}

// Each switch takes one bit in the key, so the value must be tested against zero before it is
// stored. Cutting 2, 0x100 or 0x80000000 down to the lowest bit would turn the switch off.
TEST(ShaderText, BooleanSwitchesCountAnyNonZeroValueAsOn) {
    DefaultStages d;
    const ShaderKey on = makeShaderKey(d.s, 0, 1, 1);
    for (uint32_t value : {2u, 0x100u, 0xFFFFFFFFu, 0x80000000u}) {
        const ShaderKey key = makeShaderKey(d.s, 0, value, value);
        EXPECT_EQ(key, on) << "value 0x" << std::hex << value;
        EXPECT_TRUE(key.specularEnabled());
        EXPECT_TRUE(key.colorKeyEnabled());
        const std::string text = buildShaderText(key);
        EXPECT_NE(text.find("add r8.rgb, r8, v1\n"), std::string::npos);
        EXPECT_NE(text.find("texkill r3\n"), std::string::npos);
    }
    const ShaderKey off = makeShaderKey(d.s, 0, 0, 0);
    EXPECT_FALSE(off.specularEnabled());
    EXPECT_FALSE(off.colorKeyEnabled());
}

// These blends read r0 and v0 directly and skip r9 and r10. Whether a texture is bound reaches the
// generator only through the stage-0 state picked below: MODULATE takes alpha from the texel when
// one is bound and from the diffuse colour when not.
TEST(ShaderText, LegacyBlendsWriteStage0FromTheirOwnTexts) {
    struct Case {
        uint32_t blend;
        bool textureBound;
        const char *stage0;
    };
    const Case cases[] = {
        {TextureBlend::Decal, true, "mov r8.rgb, r0\nmov r8.a, r0\n"},
        {TextureBlend::Copy, false, "mov r8.rgb, r0\nmov r8.a, r0\n"},
        {TextureBlend::Modulate, true, "mul r8.rgb, r0, v0\nmov r8.a, r0\n"},
        {TextureBlend::Modulate, false, "mul r8.rgb, r0, v0\nmov r8.a, v0\n"},
        {TextureBlend::ModulateAlpha, true, "mul r8.rgb, r0, v0\nmul r8.a, r0, v0\n"},
        {TextureBlend::Add, true, "add r8.rgb, r0, v0\nmov r8.a, v0\n"},
    };
    for (const Case &c : cases) {
        const LegacyBlend *blend = findLegacyBlend(c.blend);
        ASSERT_NE(blend, nullptr) << "blend " << c.blend;
        DefaultStages d;
        // The device stores the blend's stage-0 values when it sets the mode.
        d.s[0] = c.textureBound ? blend->stateWithTexture : blend->stateWithoutTexture;
        const ShaderKey key = makeShaderKey(d.s, c.blend, 0, 0);
        EXPECT_EQ(key.textureMapBlend(), c.blend);
        EXPECT_EQ(buildShaderText(key), expectedHeader + c.stage0 + "mov oC0, r8")
            << "blend " << c.blend << " bound " << c.textureBound;
    }
}

TEST(ShaderText, LegacyBlendStage0Values) {
    const LegacyBlend *modulate = findLegacyBlend(TextureBlend::Modulate);
    ASSERT_NE(modulate, nullptr);
    EXPECT_EQ(modulate->stateWithTexture.colorOp, TextureOp::Modulate);
    EXPECT_EQ(modulate->stateWithTexture.alphaOp, TextureOp::SelectArg1);
    EXPECT_EQ(modulate->stateWithoutTexture.alphaOp, TextureOp::SelectArg2);
    const LegacyBlend *add = findLegacyBlend(TextureBlend::Add);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->stateWithTexture.colorOp, TextureOp::Add);
    EXPECT_EQ(add->stateWithTexture.alphaOp, TextureOp::SelectArg2);
    EXPECT_EQ(add->stateWithTexture.colorArg1, TextureArg::Texture);
    EXPECT_EQ(add->stateWithTexture.colorArg2, TextureArg::Diffuse);
    // The whole value has to match. 17 shares its low four bits with DECAL (1) but is no legacy
    // blend.
    for (uint32_t other : {0u, 3u, 5u, 6u, 9u, 15u, 17u, 0xFFFFFFFFu})
        EXPECT_EQ(findLegacyBlend(other), nullptr) << other;
}

TEST(ShaderText, BlendModesThatKeepStage0DrawItsOwnStates) {
    DefaultStages d;
    const std::string plain = buildShaderText(makeShaderKey(d.s, 0, 0, 0));
    // DECALALPHA, DECALMASK, MODULATEMASK and values whose low bits would read as a legacy
    // mode (17 masks to DECAL) leave stage 0 to its own operations.
    for (uint32_t blend : {3u, 5u, 6u, 9u, 17u, 0x12u}) {
        const ShaderKey key = makeShaderKey(d.s, blend, 0, 0);
        // The key stores 0 for these modes, so they share the shader of the default states and do
        // not ask for one of their own.
        EXPECT_EQ(key, makeShaderKey(d.s, 0, 0, 0)) << blend;
        EXPECT_EQ(buildShaderText(key), plain) << blend;
    }
}

// The legacy texts replace stage 0's operations, so its stored DISABLE must not end the cascade
// before they are written.
TEST(ShaderText, LegacyBlendKeepsStage0DrawnEvenWhenItsStoredOperationIsDisable) {
    DefaultStages d;
    d.s[0].colorOp = TextureOp::Disable;
    const std::string text = buildShaderText(makeShaderKey(d.s, TextureBlend::Decal, 0, 0));
    EXPECT_EQ(text, expectedHeader + "mov r8.rgb, r0\nmov r8.a, r0\nmov oC0, r8");
}

// ---- Key layout -------------------------------------------------------------------------

// Where each field lives, from the layout table: value index, shift of its lowest bit,
// width.
struct FieldPlace {
    unsigned stage; // 8 for the render-side fields
    unsigned place; // 0-5: COLOROP, COLORARG1, COLORARG2, ALPHAOP, ALPHAARG1, ALPHAARG2
    unsigned value;
    unsigned shift;
    unsigned width;
};

// No field straddles two values. The first five fields of stage 0 take 5 + 6 + 6 + 5 + 6 = 28 bits
// of value 0; the next needs 6 and just 4 are left, so it starts at the top of value 1. Arguments
// are 6 bits wide and operations 5, except for three operations with 6: ALPHAOP of stages 1 and 6
// and COLOROP of stage 4. The layout is irregular, so it is spelled out here and not computed.
const FieldPlace fieldPlaces[] = {
    {0, 0, 0, 27, 5}, {0, 1, 0, 21, 6}, {0, 2, 0, 15, 6}, {0, 3, 0, 10, 5}, {0, 4, 0, 4, 6},
    {0, 5, 1, 26, 6}, {1, 0, 1, 21, 5}, {1, 1, 1, 15, 6}, {1, 2, 1, 9, 6},  {1, 3, 1, 3, 6},
    {1, 4, 2, 26, 6}, {1, 5, 2, 20, 6}, {2, 0, 2, 15, 5}, {2, 1, 2, 9, 6},  {2, 2, 2, 3, 6},
    {2, 3, 3, 27, 5}, {2, 4, 3, 21, 6}, {2, 5, 3, 15, 6}, {3, 0, 3, 10, 5}, {3, 1, 3, 4, 6},
    {3, 2, 4, 26, 6}, {3, 3, 4, 21, 5}, {3, 4, 4, 15, 6}, {3, 5, 4, 9, 6},  {4, 0, 4, 3, 6},
    {4, 1, 5, 26, 6}, {4, 2, 5, 20, 6}, {4, 3, 5, 15, 5}, {4, 4, 5, 9, 6},  {4, 5, 5, 3, 6},
    {5, 0, 6, 27, 5}, {5, 1, 6, 21, 6}, {5, 2, 6, 15, 6}, {5, 3, 6, 10, 5}, {5, 4, 6, 4, 6},
    {5, 5, 7, 26, 6}, {6, 0, 7, 21, 5}, {6, 1, 7, 15, 6}, {6, 2, 7, 9, 6},  {6, 3, 7, 3, 6},
    {6, 4, 8, 26, 6}, {6, 5, 8, 20, 6}, {7, 0, 8, 15, 5}, {7, 1, 8, 9, 6},  {7, 2, 8, 3, 6},
    {7, 3, 9, 27, 5}, {7, 4, 9, 21, 6}, {7, 5, 9, 15, 6},
};

// Returns a reference, so the layout test can use one function to set a field and to read it back.
// Places above 4 mean ALPHAARG2.
uint32_t &stageField(StageState &s, unsigned place) {
    switch (place) {
    case 0: return s.colorOp;
    case 1: return s.colorArg1;
    case 2: return s.colorArg2;
    case 3: return s.alphaOp;
    case 4: return s.alphaArg1;
    default: return s.alphaArg2;
    }
}

// Fills one field at a time with ones and leaves the rest at 0. A field that is too wide,
// misplaced or overlapping then shows as wrong bits in one of the ten values. The table has 8
// stages times 6 fields = 48 rows.
TEST(ShaderKeyLayout, EveryStageFieldSitsWhereTheLayoutPutsIt) {
    ASSERT_EQ(sizeof fieldPlaces / sizeof fieldPlaces[0], 48u);
    for (const FieldPlace &f : fieldPlaces) {
        // Operation 0 is not DISABLE, so every stage takes part and all fields are keyed.
        StageState stages[stageCount] = {};
        stageField(stages[f.stage], f.place) = 0xFFFFFFFFu;
        const ShaderKey key = makeShaderKey(stages, 0, 0, 0);
        for (unsigned v = 0; v < 10; ++v) {
            // Ones over the field's width at its shift: COLORARG1 of stage 0, width 6 and shift
            // 21, gives 63 << 21 = 0x07E00000.
            const uint32_t expected = v == f.value ? ((1u << f.width) - 1u) << f.shift : 0u;
            EXPECT_EQ(key.values[v], expected)
                << "stage " << f.stage << " place " << f.place << " value " << v;
        }
        // Reading the field back checks that unpacking mirrors packing; the bits beyond the width
        // are gone.
        StageState back = key.stage(f.stage);
        EXPECT_EQ(stageField(back, f.place), (1u << f.width) - 1u)
            << "stage " << f.stage << " place " << f.place;
    }
}

TEST(ShaderKeyLayout, RenderSideFieldsEndValue9) {
    StageState stages[stageCount] = {};
    // TEXTUREMAPBLEND occupies bits 14-11, the specular switch bit 10, the colour key bit 9.
    EXPECT_EQ(makeShaderKey(stages, TextureBlend::Add, 0, 0).values[9], 8u << 11);
    EXPECT_EQ(makeShaderKey(stages, TextureBlend::Copy, 0, 0).values[9], 7u << 11);
    EXPECT_EQ(makeShaderKey(stages, 0, 1, 0).values[9], 1u << 10);
    EXPECT_EQ(makeShaderKey(stages, 0, 0, 1).values[9], 1u << 9);
    // Bits below the last field stay zero whatever comes in.
    StageState all[stageCount];
    // 0x1E is not DISABLE, so all eight stages are keyed and nearly every field is full of ones.
    // The table below gives the number of unused bits under the lowest field of each value, for
    // example nine under the colour key bit of value 9.
    for (StageState &s : all) s = stage(0x1E, ~0u, ~0u, ~0u, ~0u, ~0u);
    const ShaderKey full = makeShaderKey(all, TextureBlend::Add, ~0u, ~0u);
    const uint32_t lowZeroBits[10] = {4, 3, 3, 4, 3, 3, 4, 3, 3, 9};
    for (unsigned v = 0; v < 10; ++v)
        EXPECT_EQ(full.values[v] & ((1u << lowZeroBits[v]) - 1u), 0u) << "value " << v;
}

TEST(ShaderKeyLayout, DefaultShadowKey) {
    DefaultStages d;
    const ShaderKey key = makeShaderKey(d.s, 0, 0, 0);
    // Stage 0: MODULATE(4) TEXTURE(2) DIFFUSE(0) SELECTARG1(2) TEXTURE(2) | DIFFUSE(0);
    // stage 1 keeps only its DISABLE (1).
    EXPECT_EQ(key.values[0], (4u << 27) | (2u << 21) | (2u << 10) | (2u << 4));
    EXPECT_EQ(key.values[0], 0x20400820u);
    EXPECT_EQ(key.values[1], 0x00200000u);
    for (unsigned v = 2; v < 10; ++v) EXPECT_EQ(key.values[v], 0u) << "value " << v;
}

// Bits beyond a field must not spill into its neighbour. 0x24 loses bit 5 and becomes 4, MODULATE;
// 0x62 loses bit 6 and becomes 0x22, TEXTURE with alpha replicate.
TEST(ShaderKeyLayout, ValuesAreMaskedToTheirFieldWidths) {
    StageState stages[stageCount] = {};
    stages[0] = stage(0x24 /* 4 in five bits */, 0x62 /* 0x22 in six */, 0, 0, 0, 0);
    const ShaderKey key = makeShaderKey(stages, 0, 0, 0);
    EXPECT_EQ(key.stage(0).colorOp, 4u);
    EXPECT_EQ(key.stage(0).colorArg1, 0x22u);
    // The text is built from the keyed values, so it agrees with the key.
    EXPECT_NE(buildShaderText(key).find("mov r9, r0\nmov r9, r9.a\nmov r10, v0\n"
                                        "mul r8.rgb, r9, r10\n"),
              std::string::npos);
}

TEST(ShaderKey, EqualityAndHash) {
    DefaultStages d;
    const ShaderKey a = makeShaderKey(d.s, 0, 0, 0);
    ShaderKey b = makeShaderKey(d.s, 0, 0, 0);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(ShaderKeyHash{}(a), a.hash());
    // Equal keys must match byte for byte as well, so the type may hold no padding or other bytes
    // that differ between two equal keys.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // Flips the colour key switch, the lowest bit in use, to show that comparison and hash reach
    // the end of the last value.
    b.values[9] ^= 1u << 9;
    EXPECT_FALSE(a == b);
    EXPECT_NE(a.hash(), b.hash());
    const ShaderKey zero;
    for (uint32_t v : zero.values) EXPECT_EQ(v, 0u);
}

// Stage 0 keeps its default and stage 1 runs through 15 operations with 8 arguments, 120 states in
// all. Each new state is compared with those before it, so every pair is looked at once.
TEST(ShaderKey, DistinctStatesOfATableGiveDistinctKeysAndTexts) {
    // Every operation at stage 0 and stage 1, with a handful of arguments: keys and texts
    // must agree on which states are alike.
    std::vector<std::pair<ShaderKey, std::string>> seen;
    for (uint32_t op = 2; op <= 16; ++op) {
        for (uint32_t arg : {0x00u, 0x01u, 0x02u, 0x03u, 0x04u, 0x12u, 0x22u, 0x32u}) {
            DefaultStages d;
            d.s[1] = stage(op, arg, TextureArg::Current, op, arg, TextureArg::Current);
            const ShaderKey key = makeShaderKey(d.s, 0, 0, 0);
            const std::string text = buildShaderText(key);
            for (const auto &other : seen) {
                // Two states with one key but different texts would be fatal for any lookup by
                // key: one of them would draw with the other's shader.
                if (other.first == key) {
                    EXPECT_EQ(other.second, text);
                }
                // The other direction guards against duplicates: the same text under two keys
                // would mean building one shader twice.
                if (other.second == text) {
                    EXPECT_EQ(other.first, key) << "op " << op;
                }
            }
            seen.emplace_back(key, text);
        }
    }
}

// The whole text was designed to fit 4,500 characters. The longest one the generator can
// write: DOTPRODUCT3 with fully modified arguments at every stage, the specular add and the
// colour key.
TEST(ShaderText, LongestShaderStaysUnder4500Characters) {
    // Each stage brings the longest texts measured above, 162 + 160 = 322 characters, so the eight
    // stages alone take 2576. The check of the last 11 characters shows that the text is complete
    // and not cut off.
    StageState stages[stageCount];
    for (StageState &s : stages)
        s = stage(TextureOp::DotProduct3, 0x32, 0x32, TextureOp::DotProduct3, 0x32, 0x32);
    const std::string text = buildShaderText(makeShaderKey(stages, 0, 1, 1));
    EXPECT_LT(text.size(), 4500u) << text.size();
    EXPECT_EQ(text.compare(text.size() - 11, 11, "mov oC0, r8"), 0);
}

// ---- Generated texts against a reference of the operations --------------------------------
//
// A small interpreter of the ps_2_0 instructions the generator writes runs each shader on
// given texels and vertex colours; a separate model of the Direct3D 7 stage operations says
// what the pixel must be. The stages hand their float values on unclamped; the render target
// clamps once at the end.

struct Color {
    // Red, green, blue, alpha, the order in which component numbers the swizzle letters.
    float c[4];
};

// What one pixel gets: the already sampled texel of each stage, the two vertex colours and the
// texture factor.
struct ShaderInputs {
    Color texel[stageCount];
    Color diffuse, specular, factor;
};

struct ShaderOutput {
    bool ran = false; // false when the text held something the interpreter does not know
    std::string problem;
    // Stays all zero until the shader writes oC0, so it means something only when ran is true.
    Color color = {};
};

// Runs a shader text line by line on one pixel. Constants sit in an array by number and the other
// registers in a map by name; a temporary register comes into being when it is first written. An
// object serves one run, as the registers keep their values afterwards. The colour key's texkill
// is not known here, so texts with the colour key cannot be run.
class ShaderInterpreter {
public:
    // Keeps a reference to the inputs, which must outlive the interpreter. c6 gets the texture
    // factor, v0 the diffuse and v1 the specular colour; c0 to c3 are filled by the shader's own
    // def lines.
    explicit ShaderInterpreter(const ShaderInputs &inputs) : in(inputs) {
        constants[6] = inputs.factor;
        registers["v0"] = inputs.diffuse;
        registers["v1"] = inputs.specular;
    }

    // Runs the lines in order and stops at the first one that fails, naming it in problem. The
    // last line needs no newline: end then becomes the text's size, start moves one past it and
    // the loop ends. A trailing newline just yields one empty line, which is skipped. The clamp to
    // 0-1 comes after the last line, since values in between may leave that range.
    ShaderOutput run(const std::string &text) {
        ShaderOutput out;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && !execute(line, out)) {
                out.problem = "cannot run \"" + line + "\"";
                return out;
            }
        }
        out.ran = true;
        for (float &v : out.color.c) v = v < 0 ? 0 : v > 1 ? 1 : v;
        return out;
    }

private:
    // Splits at commas and trims blanks, so "r8.rgb, r9, r10" becomes "r8.rgb", "r9" and "r10".
    static std::vector<std::string> operands(const std::string &rest) {
        std::vector<std::string> list;
        size_t start = 0;
        while (start < rest.size()) {
            size_t end = rest.find(',', start);
            if (end == std::string::npos) end = rest.size();
            std::string item = rest.substr(start, end - start);
            item.erase(0, item.find_first_not_of(' '));
            item.erase(item.find_last_not_of(' ') + 1);
            list.push_back(item);
            start = end + 1;
        }
        return list;
    }

    // Accepts both spellings, because the generated texts mix them: c2.y is the 0.5 and c2.b the
    // 2.0 of the same constant.
    static int component(char letter) {
        switch (letter) {
        case 'x': case 'r': return 0;
        case 'y': case 'g': return 1;
        case 'z': case 'b': return 2;
        case 'w': case 'a': return 3;
        default: return -1;
        }
    }

    // Fetches an operand and applies its swizzle. It fails for a register that has not been
    // written yet. The lookup goes through count first, because the map's operator[] would create
    // a missing register with zeros and hide the mistake.
    bool read(const std::string &operand, Color &value) {
        const size_t dot = operand.find('.');
        const std::string name = operand.substr(0, dot);
        Color raw;
        if (name.size() == 2 && name[0] == 'c' && name[1] >= '0' && name[1] <= '6')
            raw = constants[name[1] - '0'];
        else if (registers.count(name))
            raw = registers[name];
        else
            return false;
        if (dot == std::string::npos) {
            value = raw;
            return true;
        }
        // A swizzle shorter than four repeats its last letter, as the assembler reads it.
        const std::string swizzle = operand.substr(dot + 1);
        // With the repetition c2.y becomes 0.5 in all four components, and v0.aaa becomes four
        // times the diffuse alpha.
        if (swizzle.empty() || swizzle.size() > 4) return false;
        for (unsigned i = 0; i < 4; ++i) {
            const int from = component(swizzle[i < swizzle.size() ? i : swizzle.size() - 1]);
            if (from < 0) return false;
            value.c[i] = raw.c[from];
        }
        return true;
    }

    // Stores a result through the operand's write mask and touches no other component. That is
    // what lets a stage write r8.rgb and r8.a with separate instructions. Only temporaries and oC0
    // can be targets; a write to a constant or an input colour makes the run fail.
    bool write(const std::string &operand, const Color &value, bool saturate, ShaderOutput &out) {
        const size_t dot = operand.find('.');
        const std::string name = operand.substr(0, dot);
        // Without a mask all four components are written; otherwise the letters behind the dot
        // switch them on one by one.
        bool mask[4] = {dot == std::string::npos, dot == std::string::npos,
                        dot == std::string::npos, dot == std::string::npos};
        if (dot != std::string::npos) {
            for (char letter : operand.substr(dot + 1)) {
                const int i = component(letter);
                if (i < 0) return false;
                mask[i] = true;
            }
        }
        Color *target;
        if (name == "oC0") target = &out.color;
        else if (name.size() >= 2 && name[0] == 'r') target = &registers[name];
        else return false;
        for (unsigned i = 0; i < 4; ++i) {
            if (!mask[i]) continue;
            float v = value.c[i];
            if (saturate) v = v < 0 ? 0 : v > 1 ? 1 : v;
            target->c[i] = v;
        }
        return true;
    }

    // Carries out one instruction and returns false for anything it does not know, so a new
    // instruction in the generator fails the test instead of being passed over. The version line
    // and the dcl lines need no action. The result is computed in full before it is written, so a
    // line like "sub r9, r9, c2.y" may name its target as a source.
    bool execute(const std::string &line, ShaderOutput &out) {
        const size_t space = line.find(' ');
        std::string op = line.substr(0, space);
        const std::vector<std::string> args =
            space == std::string::npos ? std::vector<std::string>{} : operands(line.substr(space + 1));
        if (op == "ps_2_0" || op.compare(0, 3, "dcl") == 0) return true;
        // The values come from the text itself, so a wrong number in the header shows up as a
        // wrong colour.
        if (op == "def") {
            if (args.size() != 5 || args[0].size() != 2 || args[0][0] != 'c') return false;
            Color &c = constants[args[0][1] - '0'];
            for (unsigned i = 0; i < 4; ++i) c.c[i] = std::stof(args[i + 1]);
            return true;
        }
        // Coordinate and sampler must carry the same number, which also selects the texel: "texld
        // r3, t3, s3" loads stage 3's texel into r3.
        if (op == "texld") {
            // Only the stage's own coordinates are modelled: no dependent reads.
            if (args.size() != 3 || args[1].size() != 2 || args[2].size() != 2 ||
                args[1][1] != args[2][1])
                return false;
            return write(args[0], in.texel[args[2][1] - '0'], false, out);
        }
        bool saturate = false;
        // mul_sat is a mul whose result is clamped to 0-1 when it is written. The suffix is cut
        // off so that the formulas below need just the plain name.
        if (op.size() > 4 && op.compare(op.size() - 4, 4, "_sat") == 0) {
            saturate = true;
            op.erase(op.size() - 4);
        }
        Color a = {}, b = {}, c = {}, r = {};
        // mov has one source, mad, lrp and cmp have three, and the rest are taken to have two. A
        // line with another number of operands is rejected before anything is read.
        const size_t sources = op == "mov" ? 1 : (op == "mad" || op == "lrp" || op == "cmp") ? 3 : 2;
        if (args.size() != sources + 1) return false;
        if (!read(args[1], a) || (sources > 1 && !read(args[2], b)) ||
            (sources > 2 && !read(args[3], c)))
            return false;
        // dp3 puts the same sum over red, green and blue into all four channels. lrp weighs the
        // second operand with the first and the third with the remainder; cmp takes the second
        // where the first is at least 0.
        for (unsigned i = 0; i < 4; ++i) {
            if (op == "mov") r.c[i] = a.c[i];
            else if (op == "add") r.c[i] = a.c[i] + b.c[i];
            else if (op == "sub") r.c[i] = a.c[i] - b.c[i];
            else if (op == "mul") r.c[i] = a.c[i] * b.c[i];
            else if (op == "mad") r.c[i] = a.c[i] * b.c[i] + c.c[i];
            else if (op == "lrp") r.c[i] = a.c[i] * b.c[i] + (1 - a.c[i]) * c.c[i];
            else if (op == "cmp") r.c[i] = a.c[i] >= 0 ? b.c[i] : c.c[i];
            else if (op == "dp3") r.c[i] = a.c[0] * b.c[0] + a.c[1] * b.c[1] + a.c[2] * b.c[2];
            else return false;
        }
        return write(args[0], r, saturate, out);
    }

    const ShaderInputs &in;
    Color constants[7] = {};
    std::map<std::string, Color> registers;
};

// The Direct3D 7 stage model.
Color referenceArgument(unsigned stage, uint32_t argument, const ShaderInputs &in,
                        const Color &current) {
    // An argument as the stage sees it. CURRENT is the colour handed in by the caller, so this
    // model needs no special case for stage 0, unlike the generator's text.
    Color value = {};
    switch (argument & TextureArg::SelectMask) {
    case TextureArg::Diffuse: value = in.diffuse; break;
    case TextureArg::Current: value = current; break;
    case TextureArg::Texture: value = in.texel[stage]; break;
    case TextureArg::TFactor: value = in.factor; break;
    case TextureArg::Specular: value = in.specular; break;
    // A selector without a value has no defined colour to compare with, so using one in a
    // reference test is reported as a failure.
    default: ADD_FAILURE() << "argument without a value: " << argument; break;
    }
    // Replication comes first, so with both modifiers all channels become 1 minus the alpha: an
    // alpha of 0.3 gives 0.7.
    if (argument & TextureArg::AlphaReplicate)
        for (float &v : value.c) v = value.c[3];
    if (argument & TextureArg::Complement)
        for (float &v : value.c) v = 1 - v;
    return value;
}

float saturated(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// One channel of an operation: i is 0-2 for the colour half, 3 for the alpha half, which
// sees only the alphas of its arguments.
float referenceChannel(uint32_t op, unsigned stage, unsigned i, const Color &arg1,
                       const Color &arg2, const ShaderInputs &in, const Color &current) {
    // alpha1 is the first argument's alpha even while a colour channel is computed; the four
    // operations that combine colour with alpha need it. For the alpha half, i is 3 and x and
    // alpha1 are the same number.
    const float x = arg1.c[i], y = arg2.c[i], alpha1 = arg1.c[3];
    switch (op) {
    case TextureOp::SelectArg1: return x;
    case TextureOp::SelectArg2: return y;
    case TextureOp::Modulate: return x * y;
    case TextureOp::Modulate2x: return 2 * x * y;
    case TextureOp::Modulate4x: return 4 * x * y;
    case TextureOp::Add: return x + y;
    case TextureOp::AddSigned: return x + y - 0.5f;
    case TextureOp::AddSigned2x: return 2 * (x + y - 0.5f);
    case TextureOp::Subtract: return x - y;
    case TextureOp::AddSmooth: return x + y - x * y;
    case TextureOp::BlendDiffuseAlpha: return x * in.diffuse.c[3] + y * (1 - in.diffuse.c[3]);
    case TextureOp::BlendTextureAlpha: {
        const float a = in.texel[stage].c[3];
        return x * a + y * (1 - a);
    }
    case TextureOp::BlendFactorAlpha: return x * in.factor.c[3] + y * (1 - in.factor.c[3]);
    case TextureOp::BlendTextureAlphaPm: return x + y * (1 - in.texel[stage].c[3]);
    case TextureOp::BlendCurrentAlpha: return x * current.c[3] + y * (1 - current.c[3]);
    // Stage 7 has no next stage and no next texel, so the first argument passes through
    // unmultiplied.
    case TextureOp::PreModulate: return stage + 1 < stageCount ? x * in.texel[stage + 1].c[i] : x;
    case TextureOp::ModulateAlphaAddColor: return x + alpha1 * y;
    case TextureOp::ModulateColorAddAlpha: return x * y + alpha1;
    case TextureOp::ModulateInvAlphaAddColor: return (1 - alpha1) * y + x;
    case TextureOp::ModulateInvColorAddAlpha: return (1 - x) * y + alpha1;
    // The one operation that clamps its own result; the others may hand on values outside 0-1. The
    // colour half sums over red, green and blue and gives all three channels the same value. The
    // alpha half runs k from 3 to 3 and so uses the alphas alone. Two arguments of 1 give 4 * 0.25
    // = 1 per channel.
    case TextureOp::DotProduct3: {
        float sum = 0;
        for (unsigned k = i == 3 ? 3 : 0; k < (i == 3 ? 4u : 3u); ++k)
            sum += (arg1.c[k] - 0.5f) * (arg2.c[k] - 0.5f);
        return saturated(4 * sum);
    }
    default: ADD_FAILURE() << "no reference for operation " << op; return 0;
    }
}

// Works out the pixel by the stage rules without looking at the generated text. The colour starts
// as the diffuse colour and goes through the stages until one has its colour operation disabled.
// Both halves of a stage read the colour that came in, so their results are collected in next and
// handed on together.
Color referencePixel(const StageState stages[stageCount], const ShaderInputs &in) {
    Color current = in.diffuse;
    for (unsigned s = 0; s < stageCount; ++s) {
        const StageState &st = stages[s];
        if (st.colorOp == TextureOp::Disable) break;
        // Starting from the incoming colour makes a disabled alpha half keep the alpha it was
        // given.
        Color next = current;
        const Color c1 = referenceArgument(s, st.colorArg1, in, current);
        const Color c2 = referenceArgument(s, st.colorArg2, in, current);
        for (unsigned i = 0; i < 3; ++i)
            next.c[i] = referenceChannel(st.colorOp, s, i, c1, c2, in, current);
        if (st.alphaOp != TextureOp::Disable) {
            const Color a1 = referenceArgument(s, st.alphaArg1, in, current);
            const Color a2 = referenceArgument(s, st.alphaArg2, in, current);
            next.c[3] = referenceChannel(st.alphaOp, s, 3, a1, a2, in, current);
        }
        current = next;
    }
    for (float &v : current.c) v = saturated(v);
    return current;
}

// Both callers' colours are already clamped to 0-1, so a number takes six characters and the text
// fits the buffer with room to spare.
std::string colorText(const Color &c) {
    char text[64];
    snprintf(text, sizeof text, "(%.4f, %.4f, %.4f, %.4f)", c.c[0], c.c[1], c.c[2], c.c[3]);
    return text;
}

::testing::AssertionResult drawsLikeTheReference(const StageState stages[stageCount],
                                                 const ShaderInputs &in) {
    // Goes the full way from states to pixel: key, text, interpreter. Blend mode, specular and
    // colour key stay off, because the reference covers the stages alone. On failure the shader
    // text goes into the message, so the wrong line can be found without a debugger.
    const std::string text = buildShaderText(makeShaderKey(stages, 0, 0, 0));
    const ShaderOutput drawn = ShaderInterpreter(in).run(text);
    // A run that stopped early leaves a colour that means nothing, so the problem is reported
    // before any comparison.
    if (!drawn.ran) return ::testing::AssertionFailure() << drawn.problem << "\n" << text;
    const Color expected = referencePixel(stages, in);
    // The shader and the model order their arithmetic differently, for instance in the blends, so
    // the last bits may differ and a small tolerance is needed.
    for (unsigned i = 0; i < 4; ++i)
        if (std::fabs(drawn.color.c[i] - expected.c[i]) > 1e-5f)
            return ::testing::AssertionFailure() << "drew " << colorText(drawn.color)
                                                 << ", expected " << colorText(expected) << "\n"
                                                 << text;
    return ::testing::AssertionSuccess();
}

// Texels with distinct colours and alphas per stage, so that reading the wrong stage's texel
// or the wrong channel shows.
ShaderInputs inputSet(unsigned which) {
    const float sets[3][4][4] = {
        // diffuse, specular, factor, texel seed
        {{0.8f, 0.4f, 0.2f, 0.6f}, {0.1f, 0.3f, 0.5f, 0.7f}, {0.25f, 0.5f, 0.75f, 0.4f},
         {0.9f, 0.2f, 0.6f, 0.3f}},
        {{0.1f, 0.9f, 0.5f, 0.2f}, {0.6f, 0.1f, 0.2f, 0.9f}, {0.7f, 0.3f, 0.1f, 0.8f},
         {0.3f, 0.7f, 0.4f, 0.9f}},
        // Equal colours: DOTPRODUCT3 of a colour with itself is positive, against itself
        // complemented negative (and saturated to 0).
        {{1.0f, 0.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 0.25f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.5f},
         {1.0f, 0.0f, 0.75f, 0.1f}},
    };
    ShaderInputs in;
    std::memcpy(in.diffuse.c, sets[which][0], sizeof in.diffuse.c);
    std::memcpy(in.specular.c, sets[which][1], sizeof in.specular.c);
    std::memcpy(in.factor.c, sets[which][2], sizeof in.factor.c);
    for (unsigned s = 0; s < stageCount; ++s)
        for (unsigned i = 0; i < 4; ++i) {
            // Shifts the seed by 0.07 per stage and keeps the fractional part, which stays within
            // 0-1. In the first set red at stage 3 is 0.9 + 0.21 = 1.11, so 0.11.
            const float seed = sets[which][3][i] + 0.07f * float(s);
            in.texel[s].c[i] = seed - float(int(seed));
        }
    return in;
}

TEST(ShaderReference, EveryDrawnOperationMatchesTheReference) {
    using namespace TextureArg;
    // Together the pairs use all five selectors, each modifier alone and both at once, on the
    // first as well as the second argument.
    const uint32_t argumentPairs[][2] = {
        {Texture, Diffuse},
        {TFactor, Current},
        {Specular | Complement, Texture | AlphaReplicate},
        {Diffuse | AlphaReplicate | Complement, Specular},
        {Texture, Texture | Complement},
    };
    const uint32_t operations[] = {
        TextureOp::SelectArg1, TextureOp::SelectArg2, TextureOp::Modulate,
        TextureOp::Modulate2x, TextureOp::Modulate4x, TextureOp::Add, TextureOp::AddSigned,
        TextureOp::AddSigned2x, TextureOp::Subtract, TextureOp::AddSmooth,
        TextureOp::BlendDiffuseAlpha, TextureOp::BlendTextureAlpha, TextureOp::BlendFactorAlpha,
        TextureOp::BlendTextureAlphaPm, TextureOp::BlendCurrentAlpha, TextureOp::PreModulate,
        TextureOp::ModulateAlphaAddColor, TextureOp::ModulateColorAddAlpha,
        TextureOp::ModulateInvAlphaAddColor, TextureOp::ModulateInvColorAddAlpha,
        TextureOp::DotProduct3,
    };
    // Stages before the one tested modulate in their own texel, so that CURRENT differs
    // from the diffuse colour.
    const StageState before = stage(TextureOp::Modulate, Texture, Current, TextureOp::Modulate,
                                    Texture, Current);
    // Stage 0 is where CURRENT is still the diffuse colour, stage 3 lies in the middle, and stage
    // 7 is the last, where PREMODULATE has no next texel. With 21 operations, 5 pairs and 3 input
    // sets that makes 945 shaders.
    for (unsigned tested : {0u, 3u, 7u}) {
        for (uint32_t op : operations) {
            for (const auto &args : argumentPairs) {
                for (unsigned set = 0; set < 3; ++set) {
                    StageState stages[stageCount];
                    // The stages behind the tested one are disabled, so its result goes straight
                    // to the pixel and no later stage can cover an error.
                    for (unsigned s = 0; s < stageCount; ++s)
                        stages[s] = s < tested ? before : stage(TextureOp::Disable, 0, 0, 0, 0, 0);
                    // The alpha half takes its arguments the other way round, so the two
                    // halves are not alike.
                    stages[tested] = stage(op, args[0], args[1], op, args[1], args[0]);
                    EXPECT_TRUE(drawsLikeTheReference(stages, inputSet(set)))
                        << "stage " << tested << " operation " << op << " arguments 0x"
                        << std::hex << args[0] << " 0x" << args[1] << std::dec << " set " << set;
                }
            }
        }
    }
}

TEST(ShaderReference, NewOperationsFeedTheNextStage) {
    // A following stage sees each result as it is: DOTPRODUCT3's saturation (a negative sum
    // becomes 0, not a value the next ADD could cancel), PREMODULATE's product, and the
    // alpha of the ..._ADDALPHA operations.
    using namespace TextureArg;
    const uint32_t operations[] = {TextureOp::DotProduct3, TextureOp::PreModulate,
                                   TextureOp::ModulateColorAddAlpha,
                                   TextureOp::ModulateInvColorAddAlpha,
                                   TextureOp::BlendTextureAlphaPm};
    for (uint32_t op : operations) {
        for (unsigned set = 0; set < 3; ++set) {
            StageState stages[stageCount];
            // All stages are disabled first and 0 to 2 are filled in afterwards, so stage 3 ends
            // the cascade.
            for (StageState &s : stages) s = stage(TextureOp::Disable, 0, 0, 0, 0, 0);
            stages[1] = stage(op, Texture, Diffuse | Complement, op, Texture, Diffuse);
            // The colour half adds the factor to stage 1's colour. The alpha half uses stage 1's
            // alpha as the weight between specular and factor, so a wrong alpha shows although it
            // is not drawn itself.
            stages[2] = stage(TextureOp::Add, Current, TFactor, TextureOp::BlendCurrentAlpha,
                              Specular, TFactor);
            stages[0] = stage(TextureOp::SelectArg1, Diffuse, 0, TextureOp::SelectArg1, Diffuse, 0);
            EXPECT_TRUE(drawsLikeTheReference(stages, inputSet(set)))
                << "operation " << op << " set " << set;
        }
    }
}

TEST(ShaderReference, DotProduct3OfAColourWithItselfAndItsComplement) {
    // Named values: (1, 0, 0.5) with itself gives 4 * (0.25 + 0.25) = 2, saturated to 1;
    // with its complement -2, saturated to 0; with grey 0.5 everything is 0.
    using namespace TextureArg;
    // In this set the diffuse colour is (1, 0, 0.5) with alpha 1, and the factor is 0.5 in all
    // channels, which becomes 0 once the bias is taken off.
    const ShaderInputs in = inputSet(2);
    struct Case {
        uint32_t arg2;
        float expected;
    };
    const Case cases[] = {{Diffuse, 1.0f}, {Diffuse | Complement, 0.0f}, {TFactor, 0.0f}};
    for (const Case &c : cases) {
        StageState stages[stageCount];
        for (StageState &s : stages) s = stage(TextureOp::Disable, 0, 0, 0, 0, 0);
        stages[0] = stage(TextureOp::DotProduct3, Diffuse, c.arg2, TextureOp::SelectArg1,
                          Diffuse, 0);
        const ShaderOutput out =
            ShaderInterpreter(in).run(buildShaderText(makeShaderKey(stages, 0, 0, 0)));
        ASSERT_TRUE(out.ran) << out.problem;
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(out.color.c[i], c.expected) << "argument 0x" << std::hex << c.arg2;
        // Alpha comes from SELECTARG1 of the diffuse colour, whose alpha is 1. The saturated 0 of
        // the colour half must not leak into it.
        EXPECT_FLOAT_EQ(out.color.c[3], 1.0f) << "the colour operation leaves alpha alone";
    }
}

// Counting on from stage 7 would name r8, which is the running colour and not a texel. The
// generator therefore writes a plain mov of the first argument there, while stage 6 still
// multiplies by r7, the last texel.
TEST(ShaderText, PreModulateAtTheLastStageHasNoNextTexel) {
    const StageState s = stage(TextureOp::PreModulate, TextureArg::Texture, TextureArg::Diffuse,
                               TextureOp::PreModulate, TextureArg::Texture, TextureArg::Diffuse);
    EXPECT_EQ(buildStageText(7, s).color, "mov r9, r7\nmov r10, v0\nmov r8.rgb, r9\n");
    EXPECT_EQ(buildStageText(6, s).color, "mov r9, r6\nmov r10, v0\nmul r8.rgb, r9, r7\n");
}

} // namespace
