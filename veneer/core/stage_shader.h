#pragma once
// Text of the ps_2_0 pixel shaders that stand in for the fixed-function texture stages of
// Direct3D 7, and the key under which an assembled shader is cached.
//
// Pure computation: no Windows or Direct3D header. Typical use by the device side, at the
// shader step of a flush:
//
//     StageState stages[stageCount];
//     for (unsigned s = 0; s < stageCount; ++s)
//         stages[s] = stageStateFromShadow(textureStageShadow[s]);
//     ShaderKey key = makeShaderKey(stages, renderStateShadow[RenderState7::TextureMapBlend],
//                                   renderStateShadow[RenderState7::SpecularEnable],
//                                   colorKeyActive);
//     ... search the cache with key == entry.key; on a miss:
//     std::string text = buildShaderText(key);   // hand to D3DXAssembleShader
//
// The whole shader text is a function of the key alone, so equal keys always stand for the
// same shader, and the text is only needed on a cache miss: the device side keeps no text
// buffers of its own. Setting TEXTUREMAPBLEND stores findLegacyBlend(value)'s stage-0 values
// in the shadow; the key then carries the blend and buildShaderText writes its texts.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr unsigned stageCount = 8;

// D3DTEXTUREOP values of Direct3D 7.
namespace TextureOp {
constexpr uint32_t Disable = 1;
constexpr uint32_t SelectArg1 = 2;
constexpr uint32_t SelectArg2 = 3;
constexpr uint32_t Modulate = 4;
constexpr uint32_t Modulate2x = 5;
constexpr uint32_t Modulate4x = 6;
constexpr uint32_t Add = 7;
constexpr uint32_t AddSigned = 8;
constexpr uint32_t AddSigned2x = 9;
constexpr uint32_t Subtract = 10;
constexpr uint32_t AddSmooth = 11;
constexpr uint32_t BlendDiffuseAlpha = 12;
constexpr uint32_t BlendTextureAlpha = 13;
constexpr uint32_t BlendFactorAlpha = 14;
constexpr uint32_t BlendTextureAlphaPm = 15;
constexpr uint32_t BlendCurrentAlpha = 16;
constexpr uint32_t PreModulate = 17;
constexpr uint32_t ModulateAlphaAddColor = 18;
constexpr uint32_t ModulateColorAddAlpha = 19;
constexpr uint32_t ModulateInvAlphaAddColor = 20;
constexpr uint32_t ModulateInvColorAddAlpha = 21;
constexpr uint32_t BumpEnvMap = 22;
constexpr uint32_t BumpEnvMapLuminance = 23;
constexpr uint32_t DotProduct3 = 24;
} // namespace TextureOp

// D3DTA_* argument values of Direct3D 7: a selector in the low four bits and two modifiers.
namespace TextureArg {
constexpr uint32_t SelectMask = 0x0F;
constexpr uint32_t Diffuse = 0;
constexpr uint32_t Current = 1;
constexpr uint32_t Texture = 2;
constexpr uint32_t TFactor = 3;
constexpr uint32_t Specular = 4;
constexpr uint32_t Complement = 0x10;
constexpr uint32_t AlphaReplicate = 0x20;
} // namespace TextureArg

// D3DTEXTUREBLEND values of D3DRENDERSTATE_TEXTUREMAPBLEND.
namespace TextureBlend {
constexpr uint32_t Decal = 1;
constexpr uint32_t Modulate = 2;
constexpr uint32_t DecalAlpha = 3;
constexpr uint32_t ModulateAlpha = 4;
constexpr uint32_t DecalMask = 5;
constexpr uint32_t ModulateMask = 6;
constexpr uint32_t Copy = 7;
constexpr uint32_t Add = 8;
} // namespace TextureBlend

// The six operation and argument values of one texture stage, as the game set them.
struct StageState {
    uint32_t colorOp = 0;
    uint32_t colorArg1 = 0;
    uint32_t colorArg2 = 0;
    uint32_t alphaOp = 0;
    uint32_t alphaArg1 = 0;
    uint32_t alphaArg2 = 0;
};

// Takes the six values out of one stage's row of the texture-stage shadow, which is indexed
// by the Direct3D 7 D3DTEXTURESTAGESTATETYPE number (COLOROP 1 to ALPHAARG2 6).
StageState stageStateFromShadow(const uint32_t stageRow[25]);

// Ten 32-bit values that identify a generated shader. Always zero-filled below the packed
// fields, so that comparing the values (or the bytes) is exact.
struct ShaderKey {
    uint32_t values[10] = {};

    StageState stage(unsigned stage) const;
    // The legacy blend mode as far as it chooses stage 0's text, else 0.
    uint32_t textureMapBlend() const;
    bool specularEnabled() const;
    bool colorKeyEnabled() const;
    size_t hash() const;
};
static_assert(sizeof(ShaderKey) == 40, "ShaderKey must stay ten packed values");

bool operator==(const ShaderKey &a, const ShaderKey &b);
bool operator!=(const ShaderKey &a, const ShaderKey &b);

struct ShaderKeyHash {
    size_t operator()(const ShaderKey &key) const { return key.hash(); }
};

// Builds the key from the eight stages, the shadowed TEXTUREMAPBLEND, the shadowed
// SPECULARENABLE and the colour-key switch. Each value is masked to its field width.
// The switches count as on for any value but 0. The stages from the first one whose colour
// operation is DISABLE onward do not take part in drawing, so they enter the key as zero
// (that stage keeps its DISABLE), and a TEXTUREMAPBLEND that does not choose stage 0's text
// enters as 0: states that draw alike share one shader.
ShaderKey makeShaderKey(const StageState stages[stageCount], uint32_t textureMapBlend,
                        uint32_t specularEnable, uint32_t colorKeyEnable);

// The colour and alpha lines of one stage: arguments into r9 and r10, the result into r8.
struct StageText {
    std::string color;
    std::string alpha;
};
StageText buildStageText(unsigned stage, const StageState &state);

// The stage-0 values and texts that D3DRENDERSTATE_TEXTUREMAPBLEND stands for.
struct LegacyBlend {
    uint32_t blend;
    StageState stateWithTexture;    // stored when a texture is bound to stage 0
    StageState stateWithoutTexture; // stored when none is (only MODULATE differs)
    const char *colorText;
    const char *alphaTextWithTexture;
    const char *alphaTextWithoutTexture;
};
// NULL for the blend modes that leave stage 0 as it is (DECALALPHA, DECALMASK,
// MODULATEMASK and any unknown value).
const LegacyBlend *findLegacyBlend(uint32_t textureMapBlend);

// Parts of the whole shader, in the order buildShaderText joins them.
extern const char *const shaderHeaderText; // version, declarations, constants, samples
extern const char *const specularText;
extern const char *const colorKeyText;
extern const char *const shaderTailText;

// The complete ps_2_0 text for a key, ready for the assembler (no line end after the last
// instruction).
std::string buildShaderText(const ShaderKey &key);
