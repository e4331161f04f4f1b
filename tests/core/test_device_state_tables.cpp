/*
 * Pins down how Direct3D 7 style device state is initialised, replayed and translated into
 * Direct3D 9 state, using plain arrays and values with no device. One group of tests lets
 * writeShadowDefaults fill a local Shadow and compares the result with literal numbers, and a
 * second compares the replay lists with those defaults and with fixed orders. The rest look up the
 * translation tables or call planRenderState and planStageState, which return a plan: a kind plus
 * the writes the caller is to make. The tests share no state, since each builds its own inputs, so
 * they can run in any order.
 */
#include "core/device_state_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the bytes with memcpy because reading a float through a uint32_t pointer would break the
// aliasing rules. Render states carry floats as raw 32-bit values, and comparing bits also
// separates -0.0f from 0.0f, which compare equal as floats.
uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Stands in for the four arrays that writeShadowDefaults fills. The empty initialisers start
// everything at zero, so an expected zero cannot by itself show whether the value was written or
// left alone. Tests that need that difference must put something nonzero in first.
struct Shadow {
    uint32_t renderStates[renderStateShadowSize] = {};
    uint32_t stageStates[stageCount][stageStateShadowSize] = {};
    float transforms[transformShadowSize][matrixFloats] = {};
    float material[materialFloats] = {};
};

TEST(ShadowDefaults, RenderStates) {
    Shadow s;
    writeShadowDefaults(s.renderStates, s.stageStates, s.transforms, s.material);
    struct Case {
        uint32_t state;
        uint32_t value;
    };
    // Pairs of state number and expected default. 0x3F800000 is the bit pattern of 1.0f, because
    // that state holds a float inside an integer slot.
    const Case cases[] = {
        {7, 1},   {8, 3},    {9, 2},   {14, 1},  {15, 0},  {19, 2},  {20, 1},
        {22, 3},  {23, 4},   {24, 0},  {25, 8},  {26, 0},  {27, 0},  {28, 0},
        {29, 0},  {34, 0},   {35, 0},  {36, 0},  {37, 0x3F800000},   {60, 0xFFFFFFFF},
        {128, 0}, {135, 0},  {136, 1}, {137, 0}, {139, 0}, {140, 0}, {141, 1},
        {142, 1}, {143, 0},  {145, 1}, {146, 2}, {147, 0}, {148, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(s.renderStates[c.state], c.value) << c.state;
    EXPECT_EQ(s.renderStates[RenderState7::FogEnd], floatBits(1.0f));
}

// Seeds nonzero values before the call, so a default of zero can be told apart from a state that
// the function skips. FogDensity (0x3F000000, that is 0.5f) and the two stage values must survive,
// while FogColor and TextureMapBlend must be overwritten with 0.
TEST(ShadowDefaults, StatesNotListedKeepTheirValues) {
    Shadow s;
    s.renderStates[RenderState7::FogDensity] = 0x3F000000;
    s.renderStates[RenderState7::FogColor] = 0x00FF8040;
    s.renderStates[RenderState7::TextureMapBlend] = 4;
    s.stageStates[2][StageState7::TextureTransformFlags] = 2;
    s.stageStates[5][StageState7::BumpEnvMat00] = 7;
    writeShadowDefaults(s.renderStates, s.stageStates, s.transforms, s.material);
    EXPECT_EQ(s.renderStates[RenderState7::FogDensity], 0x3F000000u);
    EXPECT_EQ(s.renderStates[RenderState7::FogColor], 0u);
    EXPECT_EQ(s.renderStates[RenderState7::TextureMapBlend], 0u)
        << "stage 0's default operations are no legacy blend: setting the old one again must apply it";
    EXPECT_EQ(s.stageStates[2][StageState7::TextureTransformFlags], 2u);
    EXPECT_EQ(s.stageStates[5][StageState7::BumpEnvMat00], 7u);
}

TEST(ShadowDefaults, StageStates) {
    Shadow s;
    writeShadowDefaults(s.renderStates, s.stageStates, s.transforms, s.material);
    for (unsigned st = 0; st < stageCount; ++st) {
        const uint32_t *row = s.stageStates[st];
        // The default coordinate index is the stage's own number, so stage 3 reads coordinate set
        // 3. It is the one default here that differs for every stage.
        EXPECT_EQ(row[StageState7::TexCoordIndex], st);
        for (uint32_t state : {StageState7::Address, StageState7::AddressU, StageState7::AddressV,
                               StageState7::MagFilter, StageState7::MinFilter,
                               StageState7::MipFilter, StageState7::MaxAnisotropy})
            EXPECT_EQ(row[state], 1u) << "stage " << st << " state " << state;
        EXPECT_EQ(row[StageState7::BorderColor], 0u);
        EXPECT_EQ(row[StageState7::MipMapLodBias], 0u);
        EXPECT_EQ(row[StageState7::MaxMipLevel], 0u);
        // Expected values of states 1 to 6: colour operation and its two arguments, then alpha
        // operation and its two arguments. Stage 0 modulates (4) texture (2) with diffuse (0) and
        // takes alpha from the texture. Later stages have operation 1, disable, so they add
        // nothing until they are set up.
        const uint32_t ops0[] = {4, 2, 0, 2, 2, 0};
        const uint32_t opsLater[] = {1, 2, 1, 1, 2, 1};
        for (unsigned i = 0; i < 6; ++i)
            EXPECT_EQ(row[1 + i], st == 0 ? ops0[i] : opsLater[i]) << "stage " << st << " " << i;
    }
}

TEST(ShadowDefaults, TransformsAndMaterial) {
    Shadow s;
    writeShadowDefaults(s.renderStates, s.stageStates, s.transforms, s.material);
    // Identity check on a flat 4x4 matrix: the diagonal sits at indices 0, 5, 10 and 15, which are
    // the multiples of 5. Projection is left out because its default is not the identity.
    for (uint32_t type : {1u, 2u, 4u, 5u, 6u, 16u, 19u, 23u})
        for (unsigned i = 0; i < matrixFloats; ++i)
            EXPECT_EQ(s.transforms[type][i], (i % 5 == 0) ? 1.0f : 0.0f) << type << " " << i;
    // With row vectors, depth is (z * _33 + _43) / z, where _33 is 1 + 1/65536 and _43 is its
    // negative. So z = 1 gives 0, and z = 65537 gives 65537 / 65537 = 1. Such small offsets from 1
    // are why the exact bits are compared.
    const float *p = s.transforms[Transform7::Projection];
    EXPECT_EQ(floatBits(p[0]), floatBits(1.0f));       // _11
    EXPECT_EQ(floatBits(p[5]), 0x477FF800u);           // _22 = 65528.0
    EXPECT_EQ(floatBits(p[10]), 0x3F800080u);          // _33
    EXPECT_EQ(floatBits(p[11]), floatBits(1.0f));      // _34
    EXPECT_EQ(floatBits(p[14]), 0xBF800080u);          // _43
    EXPECT_EQ(p[15], 0.0f);                            // _44
    for (unsigned i : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 12u, 13u}) EXPECT_EQ(p[i], 0.0f) << i;
    // Types without a default are never written.
    for (uint32_t type : {0u, 7u, 10u, 15u})
        for (unsigned i = 0; i < matrixFloats; ++i) EXPECT_EQ(s.transforms[type][i], 0.0f);
    // In the Direct3D 7 material layout the first eight floats are diffuse and ambient RGBA, both
    // opaque white. Specular, emissive and power follow as zeros.
    const float expectedMaterial[materialFloats] = {1, 1, 1, 1, 1, 1, 1, 1, 0,
                                                    0, 0, 0, 0, 0, 0, 0, 0};
    for (unsigned i = 0; i < materialFloats; ++i) EXPECT_EQ(s.material[i], expectedMaterial[i]);
}

TEST(Replay, RenderStatesAreExactlyTheDefaultsInTheirOrder) {
    // The counts must be asserted first, since the loop indexes both arrays with one counter and
    // would run past the end of a shorter one.
    ASSERT_EQ(replayRenderStateCount, defaultRenderStateCount);
    for (unsigned i = 0; i < replayRenderStateCount; ++i)
        EXPECT_EQ(replayRenderStates[i], defaultRenderStates[i].state) << i;
}

TEST(Replay, StageStatesAndTransformsInOrder) {
    // The order is part of the expectation: 11 comes last, after 21. States 7 to 10 and 22 to 24
    // are absent from the replay, although planStageState does forward them when they are set.
    const uint32_t stages[] = {1, 2, 3, 4, 5, 6, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 11};
    ASSERT_EQ(replayStageStateCount, sizeof stages / sizeof stages[0]);
    for (unsigned i = 0; i < replayStageStateCount; ++i)
        EXPECT_EQ(replayStageStates[i], stages[i]) << i;
    // The gap from 7 to 15 separates the view and world group from the texture matrices, which
    // start at 16.
    const uint32_t transforms[] = {1, 2, 3, 4, 5, 6, 16, 17, 18, 19, 20, 21, 22, 23};
    ASSERT_EQ(replayTransformCount, sizeof transforms / sizeof transforms[0]);
    for (unsigned i = 0; i < replayTransformCount; ++i)
        EXPECT_EQ(replayTransforms[i], transforms[i]) << i;
}

// ---- Render-state translation -----------------------------------------------------------

TEST(RenderStateTable, IsIndexedByStateNumber) {
    // Evaluated while compiling, so a table that stops being constexpr, or a changed ZBias target,
    // fails the build before any test runs.
    static_assert(renderStateTranslations[RenderState7::ZBias].target == RenderState9::DepthBias,
                  "the table is usable in constant expressions");
    // Code reaches an entry by subscripting with the state number, without a search. A row added
    // or dropped in the middle would shift all later ones, and this comparison would report the
    // first index that went wrong.
    for (uint32_t s = 0; s < renderStateShadowSize; ++s)
        EXPECT_EQ(renderStateTranslations[s].state, s);
    EXPECT_EQ(renderStateTranslations[0].kind, RenderStateKind::Unused);
}

// Replay walks states by their Direct3D 7 number, so this requires each one either to keep that
// number as its target or to be the texture factor, which goes to the shader. A renamed state such
// as ZBias, whose target is DepthBias, would fail here if it were added to the replay list.
TEST(RenderStateTable, ReplayedStatesGoToTheirOwnNumberOrToTheShader) {
    for (unsigned i = 0; i < replayRenderStateCount; ++i) {
        const uint32_t s = replayRenderStates[i];
        const RenderStateTranslation &t = renderStateTranslations[s];
        if (s == RenderState7::TextureFactor) {
            EXPECT_EQ(t.kind, RenderStateKind::TextureFactor);
        } else if (s == RenderState7::SpecularEnable) {
            // Specular has its own kind but still keeps a target, because it is both sent as a
            // render state and used by the shader.
            EXPECT_EQ(t.kind, RenderStateKind::SpecularEnable);
            EXPECT_EQ(t.target, s);
        } else {
            EXPECT_EQ(t.kind, RenderStateKind::RenderState) << s;
            EXPECT_EQ(t.target, s) << s;
        }
    }
}

// These states are accepted, but their plan holds no writes and does not mark the shader dirty.
// The kind is what tells them apart from refused numbers, which come back as Unused. Anisotropy is
// passed as true to show that it adds no sampler write here.
TEST(RenderStateTable, ShadowOnlyStates) {
    std::vector<uint32_t> states = {2, 4, 10, 11, 12, 13, 16, 30, 31, 32, 33, 39, 40,
                                    50, 51, 138, 144, 149, 150, 151, 152};
    for (uint32_t s = 52; s <= 59; ++s) states.push_back(s); // stencil: never sent
    // Starts at 61 because 60 is the texture factor, and stops at 127 because the Wrap states
    // begin at 128.
    for (uint32_t s = 61; s <= 127; ++s) states.push_back(s);
    for (uint32_t s : states) {
        const RenderStatePlan plan = planRenderState(s, 1, true);
        EXPECT_EQ(plan.kind, RenderStateKind::ShadowOnly) << s;
        EXPECT_FALSE(plan.hasRenderState) << s;
        EXPECT_EQ(plan.samplerCount, 0u) << s;
        EXPECT_EQ(plan.stageShadowCount, 0u) << s;
        EXPECT_FALSE(plan.shaderStateDirty) << s;
    }
}

// 152 is still accepted as shadow only, so 153 is the first number past the end. The largest
// 32-bit value would expose a bound check that converts to a signed type, where it becomes -1.
TEST(RenderStatePlan, OutOfRangeStatesAreRefused) {
    for (uint32_t s : {0u, 153u, 200u, 0xFFFFFFFFu})
        EXPECT_EQ(planRenderState(s, 1, false).kind, RenderStateKind::Unused) << s;
}

// One legacy render state and the two lists it should produce. The samplers list uses Direct3D 9
// sampler numbers, while stageShadow uses Direct3D 7 stage state numbers, for keeping the stage 0
// shadow in step. Both lists are compared in order.
struct SamplerCase {
    const char *name;
    uint32_t state;
    uint32_t value;
    bool anisotropic;
    std::vector<StateWrite> samplers;
    std::vector<StateWrite> stageShadow;
};

TEST(RenderStatePlan, SamplerStatesOfStage0) {
    namespace S = SamplerState9;
    namespace T = StageState7;
    // The two lists can differ on purpose. A linear minification filter with anisotropy on sends
    // Anisotropic and a maximum of 16 to the sampler, yet the shadow records 2. WRAPU and WRAPV
    // write only for the value 1, so 0 and 2 give empty lists. Filter values that include
    // mipmapping reduce to their base filter: 6 becomes 2, with no mip filter write.
    const SamplerCase cases[] = {
        {"TEXTUREADDRESS clamp", 3, 3, false, {{S::AddressU, 3}, {S::AddressV, 3}},
         {{T::AddressU, 3}, {T::AddressV, 3}}},
        {"WRAPU TRUE", 5, 1, false, {{S::AddressU, 1}}, {{T::AddressU, 1}}},
        {"WRAPU FALSE", 5, 0, false, {}, {}},
        {"WRAPV TRUE", 6, 1, false, {{S::AddressV, 1}}, {{T::AddressV, 1}}},
        {"WRAPV 2", 6, 2, false, {}, {}},
        {"TEXTUREMAG nearest", 17, 1, true, {{S::MagFilter, 1}}, {{T::MagFilter, 1}}},
        {"TEXTUREMAG linear, never anisotropic", 17, 2, true, {{S::MagFilter, 2}},
         {{T::MagFilter, 2}}},
        {"TEXTUREMAG mip nearest", 17, 3, false, {{S::MagFilter, 2}}, {{T::MagFilter, 2}}},
        {"TEXTUREMIN linear anisotropic", 18, 2, true,
         {{S::MinFilter, TextureFilter9::Anisotropic}, {S::MaxAnisotropy, 16}},
         {{T::MinFilter, 2}}},
        {"TEXTUREMIN linear", 18, 2, false, {{S::MinFilter, 2}}, {{T::MinFilter, 2}}},
        {"TEXTUREMIN nearest anisotropic", 18, 1, true, {{S::MinFilter, 1}},
         {{T::MinFilter, 1}}},
        {"TEXTUREMIN linear-mip-linear", 18, 6, false, {{S::MinFilter, 2}},
         {{T::MinFilter, 2}}},
        {"BORDERCOLOR", 43, 0x00FF0000, false, {{S::BorderColor, 0x00FF0000}},
         {{T::BorderColor, 0x00FF0000}}},
        {"TEXTUREADDRESSU", 44, 4, false, {{S::AddressU, 4}}, {{T::AddressU, 4}}},
        {"TEXTUREADDRESSV", 45, 2, false, {{S::AddressV, 2}}, {{T::AddressV, 2}}},
        {"MIPMAPLODBIAS", 46, 0xBF800000, false, {{S::MipMapLodBias, 0xBF800000}},
         {{T::MipMapLodBias, 0xBF800000}}},
        {"ANISOTROPY keeps the stage shadow", 49, 8, true, {{S::MaxAnisotropy, 8}}, {}},
    };
    for (const SamplerCase &c : cases) {
        const RenderStatePlan plan = planRenderState(c.state, c.value, c.anisotropic);
        EXPECT_EQ(plan.kind, RenderStateKind::SamplerState) << c.name;
        EXPECT_FALSE(plan.hasRenderState) << c.name;
        // ASSERT guards the indexing below, since a longer plan would read past the expected
        // vector. It also leaves the whole test, so the remaining cases do not run after a count
        // mismatch.
        ASSERT_EQ(plan.samplerCount, c.samplers.size()) << c.name;
        for (unsigned i = 0; i < plan.samplerCount; ++i) {
            EXPECT_EQ(plan.samplers[i].type, c.samplers[i].type) << c.name << " " << i;
            EXPECT_EQ(plan.samplers[i].value, c.samplers[i].value) << c.name << " " << i;
        }
        ASSERT_EQ(plan.stageShadowCount, c.stageShadow.size()) << c.name;
        for (unsigned i = 0; i < plan.stageShadowCount; ++i) {
            EXPECT_EQ(plan.stageShadow[i].type, c.stageShadow[i].type) << c.name << " " << i;
            EXPECT_EQ(plan.stageShadow[i].value, c.stageShadow[i].value) << c.name << " " << i;
        }
    }
}

TEST(RenderStatePlan, RenderStatesSentToDirect3D9) {
    struct Case {
        uint32_t state;
        uint32_t value;
        uint32_t target;
        uint32_t sent;
    };
    // Most rows pass the value through unchanged. ZBIAS is negated and divided by 65536, so 16
    // becomes -0.000244140625. A ZBIAS of 0 becomes -0.0f, whose bits are 0x80000000 rather than
    // 0, so the sign bit matters in this integer comparison.
    const Case cases[] = {
        {RenderState7::ZEnable, 0, 7, 0},
        {RenderState7::FogDensity, 0x3F000000, 38, 0x3F000000},
        {RenderState7::RangeFogEnable, 1, 48, 1},
        {RenderState7::Wrap0 + 3, 3, 131, 3},
        {RenderState7::Lighting, 1, 137, 1},
        {RenderState7::EmissiveMaterialSource, 2, 148, 2},
        {RenderState7::OldAlphaBlendEnable, 1, RenderState9::AlphaBlendEnable, 1},
        // ZBIAS arrives as a float depth bias towards the viewer.
        {RenderState7::ZBias, 0, RenderState9::DepthBias, floatBits(-0.0f)},
        {RenderState7::ZBias, 1, RenderState9::DepthBias, floatBits(-1.0f / 65536.0f)},
        {RenderState7::ZBias, 16, RenderState9::DepthBias, floatBits(-16.0f / 65536.0f)},
    };
    for (const Case &c : cases) {
        const RenderStatePlan plan = planRenderState(c.state, c.value, false);
        EXPECT_EQ(plan.kind, RenderStateKind::RenderState) << c.state;
        ASSERT_TRUE(plan.hasRenderState) << c.state;
        EXPECT_EQ(plan.renderState.type, c.target) << c.state;
        EXPECT_EQ(plan.renderState.value, c.sent) << c.state;
        EXPECT_EQ(plan.samplerCount, 0u);
        EXPECT_FALSE(plan.shaderStateDirty) << c.state;
    }
}

// Covers the states whose effect lies in the shader. Specular yields both a render state write and
// a dirty flag, whereas the colour key yields only the flag.
TEST(RenderStatePlan, StatesTheShaderDependsOn) {
    const RenderStatePlan specular = planRenderState(RenderState7::SpecularEnable, 1, false);
    EXPECT_EQ(specular.kind, RenderStateKind::SpecularEnable);
    EXPECT_TRUE(specular.hasRenderState);
    EXPECT_EQ(specular.renderState.type, 29u);
    EXPECT_TRUE(specular.shaderStateDirty);

    const RenderStatePlan colorKey = planRenderState(RenderState7::ColorKeyEnable, 1, false);
    EXPECT_EQ(colorKey.kind, RenderStateKind::ColorKeyEnable);
    EXPECT_FALSE(colorKey.hasRenderState);
    EXPECT_TRUE(colorKey.shaderStateDirty);

    // These blend modes change the shader state. The loop after it holds the other modes, 3, 5 and
    // 6, which must leave the dirty flag clear.
    for (uint32_t blend : {1u, 2u, 4u, 7u, 8u}) {
        const RenderStatePlan p = planRenderState(RenderState7::TextureMapBlend, blend, false);
        EXPECT_EQ(p.kind, RenderStateKind::TextureMapBlend);
        EXPECT_TRUE(p.shaderStateDirty) << blend;
        EXPECT_FALSE(p.hasRenderState);
    }
    for (uint32_t blend : {3u, 5u, 6u}) {
        const RenderStatePlan p = planRenderState(RenderState7::TextureMapBlend, blend, false);
        EXPECT_FALSE(p.shaderStateDirty) << blend;
    }

    const RenderStatePlan handle = planRenderState(RenderState7::TextureHandle, 0x1234, false);
    EXPECT_EQ(handle.kind, RenderStateKind::TextureHandle);
    EXPECT_FALSE(handle.hasRenderState);
    const RenderStatePlan factor = planRenderState(RenderState7::TextureFactor, 0, false);
    EXPECT_EQ(factor.kind, RenderStateKind::TextureFactor);
    EXPECT_FALSE(factor.hasRenderState); // D3DRS_TEXTUREFACTOR is never set
}

TEST(TextureFactor, ConstantIsRgbaOver255) {
    // The input is packed as ARGB, while the constant is ordered RGBA. 0xFF804020 has alpha FF,
    // red 80, green 40 and blue 20, giving 128, 64, 32 and 255 over 255. Four different bytes make
    // any swapped channel visible.
    const std::array<float, 4> c = textureFactorConstant(0xFF804020);
    EXPECT_FLOAT_EQ(c[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 32.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    const std::array<float, 4> white = textureFactorConstant(0xFFFFFFFF);
    for (float f : white) EXPECT_FLOAT_EQ(f, 1.0f);
    const std::array<float, 4> clear = textureFactorConstant(0x00000000);
    for (float f : clear) EXPECT_EQ(f, 0.0f);
}

// ---- Texture-stage-state translation ----------------------------------------------------

TEST(StageStateTable, IsIndexedByStateNumber) {
    // Same rule as for the render states: the number is the subscript, so each row must sit at its
    // own index.
    for (uint32_t s = 0; s < stageStateShadowSize; ++s)
        EXPECT_EQ(stageStateTranslations[s].state, s);
}

// Setting an operation or argument directly means the old TextureMapBlend value no longer
// describes the stage. The plan therefore asks for it to be cleared, so that setting the same
// blend later is not taken for a repeat and skipped.
TEST(StageStatePlan, OperationsOnlyReachTheShader) {
    for (uint32_t s = StageState7::ColorOp; s <= StageState7::AlphaArg2; ++s) {
        const StageStatePlan plan = planStageState(s, 4, true);
        EXPECT_EQ(plan.kind, StageStateKind::Operation) << s;
        EXPECT_TRUE(plan.clearsTextureMapBlend) << s;
        EXPECT_FALSE(plan.hasStageState) << s;
        EXPECT_EQ(plan.samplerCount, 0u) << s;
    }
}

TEST(StageStatePlan, StatesDirect3D9KeepsAsStageStates) {
    // The number and value both pass through untouched. 0x3F000000 would be 0.5f for the float
    // states, and no conversion is applied for the integer ones either.
    for (uint32_t s : {7u, 8u, 9u, 10u, 11u, 22u, 23u, 24u}) {
        const StageStatePlan plan = planStageState(s, 0x3F000000, false);
        EXPECT_EQ(plan.kind, StageStateKind::TextureStageState) << s;
        ASSERT_TRUE(plan.hasStageState) << s;
        EXPECT_EQ(plan.stageState.type, s);
        EXPECT_EQ(plan.stageState.value, 0x3F000000u);
        EXPECT_FALSE(plan.clearsTextureMapBlend);
    }
}

TEST(StageStatePlan, OutOfRangeStatesAreRefused) {
    // The highest stage state in use is 24, so 25 is the first one refused.
    for (uint32_t s : {0u, 25u, 26u, 0xFFFFFFFFu})
        EXPECT_EQ(planStageState(s, 1, false).kind, StageStateKind::Unused) << s;
}

TEST(StageStatePlan, SamplerStates) {
    namespace S = SamplerState9;
    namespace T = StageState7;
    // Unlike SamplerCase, there is no column for shadow writes, because the number passed in is
    // already a stage state.
    struct Case {
        const char *name;
        uint32_t state;
        uint32_t value;
        bool anisotropic;
        std::vector<StateWrite> samplers;
    };
    // The filter numbering differs between the two versions. A mip filter drops by one, so 1, 2
    // and 3 become 0, 1 and 2, and magnification 5 becomes 3. The cubic magnification filters and
    // an unknown minification filter fall back to 1, point, while an unknown mip filter becomes 0,
    // none. With anisotropy on, MAXANISOTROPY is forced from 4 to 16, whereas the legacy render
    // state 49 keeps the application's value.
    const Case cases[] = {
        {"ADDRESS clamp", T::Address, 3, false, {{S::AddressU, 3}, {S::AddressV, 3}}},
        {"ADDRESSU mirror", T::AddressU, 2, false, {{S::AddressU, 2}}},
        {"ADDRESSV border", T::AddressV, 4, false, {{S::AddressV, 4}}},
        {"BORDERCOLOR", T::BorderColor, 0xFF00FF00, false, {{S::BorderColor, 0xFF00FF00}}},
        {"MAGFILTER point", T::MagFilter, 1, true, {{S::MagFilter, 1}}},
        {"MAGFILTER linear", T::MagFilter, 2, false, {{S::MagFilter, 2}}},
        {"MAGFILTER flat cubic", T::MagFilter, 3, false, {{S::MagFilter, 1}}},
        {"MAGFILTER gaussian cubic", T::MagFilter, 4, false, {{S::MagFilter, 1}}},
        {"MAGFILTER anisotropic", T::MagFilter, 5, false, {{S::MagFilter, 3}}},
        {"MINFILTER linear anisotropic", T::MinFilter, 2, true,
         {{S::MinFilter, 3}, {S::MaxAnisotropy, 16}}},
        {"MINFILTER point anisotropic", T::MinFilter, 1, true, {{S::MinFilter, 1}}},
        {"MINFILTER point", T::MinFilter, 1, false, {{S::MinFilter, 1}}},
        {"MINFILTER linear", T::MinFilter, 2, false, {{S::MinFilter, 2}}},
        {"MINFILTER anisotropic", T::MinFilter, 3, false, {{S::MinFilter, 3}}},
        {"MINFILTER unknown", T::MinFilter, 9, false, {{S::MinFilter, 1}}},
        {"MIPFILTER none", T::MipFilter, 1, false, {{S::MipFilter, 0}}},
        {"MIPFILTER point", T::MipFilter, 2, false, {{S::MipFilter, 1}}},
        {"MIPFILTER linear", T::MipFilter, 3, false, {{S::MipFilter, 2}}},
        {"MIPFILTER unknown", T::MipFilter, 0, false, {{S::MipFilter, 0}}},
        {"MIPMAPLODBIAS", T::MipMapLodBias, 0x3F000000, false, {{S::MipMapLodBias, 0x3F000000}}},
        {"MAXMIPLEVEL", T::MaxMipLevel, 3, false, {{S::MaxMipLevel, 3}}},
        {"MAXANISOTROPY enabled", T::MaxAnisotropy, 4, true, {{S::MaxAnisotropy, 16}}},
        {"MAXANISOTROPY application", T::MaxAnisotropy, 4, false, {{S::MaxAnisotropy, 4}}},
    };
    for (const Case &c : cases) {
        const StageStatePlan plan = planStageState(c.state, c.value, c.anisotropic);
        EXPECT_EQ(plan.kind, StageStateKind::SamplerState) << c.name;
        EXPECT_FALSE(plan.hasStageState) << c.name;
        // Sampler settings do not touch the blend operations, so the old TextureMapBlend value
        // stays valid.
        EXPECT_FALSE(plan.clearsTextureMapBlend) << c.name;
        // The exact count also catches extra writes, such as a MaxAnisotropy added to a point
        // filter. As above, a mismatch stops the test before the expected list is indexed.
        ASSERT_EQ(plan.samplerCount, c.samplers.size()) << c.name;
        for (unsigned i = 0; i < plan.samplerCount; ++i) {
            EXPECT_EQ(plan.samplers[i].type, c.samplers[i].type) << c.name << " " << i;
            EXPECT_EQ(plan.samplers[i].value, c.samplers[i].value) << c.name << " " << i;
        }
    }
}

} // namespace
