#include "core/stage_shader.h"

#include <cstring>

namespace {

// Field identifiers of the key: stage * 6 + the value's place in StageState, then the three
// render-side values.
enum : uint8_t {
    colorOpField = 0,
    colorArg1Field = 1,
    colorArg2Field = 2,
    alphaOpField = 3,
    alphaArg1Field = 4,
    alphaArg2Field = 5,
    textureMapBlendField = 48,
    specularField = 49,
    colorKeyField = 50,
};

struct KeyField {
    uint8_t field;
    uint8_t width;
};

constexpr uint8_t stageField(unsigned stage, uint8_t place) {
    return static_cast<uint8_t>(stage * 6 + place);
}

// Packed from the most significant bit down; no field crosses into the next value. Three of
// the operation fields are 6 bits wide where they fill out their value.
constexpr unsigned maxFieldsPerValue = 6;
struct KeyValueLayout {
    uint8_t count;
    KeyField fields[maxFieldsPerValue];
};
constexpr KeyValueLayout keyLayout[10] = {
    {5, {{stageField(0, colorOpField), 5}, {stageField(0, colorArg1Field), 6},
         {stageField(0, colorArg2Field), 6}, {stageField(0, alphaOpField), 5},
         {stageField(0, alphaArg1Field), 6}}},
    {5, {{stageField(0, alphaArg2Field), 6}, {stageField(1, colorOpField), 5},
         {stageField(1, colorArg1Field), 6}, {stageField(1, colorArg2Field), 6},
         {stageField(1, alphaOpField), 6}}},
    {5, {{stageField(1, alphaArg1Field), 6}, {stageField(1, alphaArg2Field), 6},
         {stageField(2, colorOpField), 5}, {stageField(2, colorArg1Field), 6},
         {stageField(2, colorArg2Field), 6}}},
    {5, {{stageField(2, alphaOpField), 5}, {stageField(2, alphaArg1Field), 6},
         {stageField(2, alphaArg2Field), 6}, {stageField(3, colorOpField), 5},
         {stageField(3, colorArg1Field), 6}}},
    {5, {{stageField(3, colorArg2Field), 6}, {stageField(3, alphaOpField), 5},
         {stageField(3, alphaArg1Field), 6}, {stageField(3, alphaArg2Field), 6},
         {stageField(4, colorOpField), 6}}},
    {5, {{stageField(4, colorArg1Field), 6}, {stageField(4, colorArg2Field), 6},
         {stageField(4, alphaOpField), 5}, {stageField(4, alphaArg1Field), 6},
         {stageField(4, alphaArg2Field), 6}}},
    {5, {{stageField(5, colorOpField), 5}, {stageField(5, colorArg1Field), 6},
         {stageField(5, colorArg2Field), 6}, {stageField(5, alphaOpField), 5},
         {stageField(5, alphaArg1Field), 6}}},
    {5, {{stageField(5, alphaArg2Field), 6}, {stageField(6, colorOpField), 5},
         {stageField(6, colorArg1Field), 6}, {stageField(6, colorArg2Field), 6},
         {stageField(6, alphaOpField), 6}}},
    {5, {{stageField(6, alphaArg1Field), 6}, {stageField(6, alphaArg2Field), 6},
         {stageField(7, colorOpField), 5}, {stageField(7, colorArg1Field), 6},
         {stageField(7, colorArg2Field), 6}}},
    {6, {{stageField(7, alphaOpField), 5}, {stageField(7, alphaArg1Field), 6},
         {stageField(7, alphaArg2Field), 6}, {textureMapBlendField, 4}, {specularField, 1},
         {colorKeyField, 1}}},
};

// All fields of the key, unpacked: 48 stage values, then the three render-side values.
struct KeyFields {
    uint32_t value[51] = {};
};

uint32_t stageValue(const StageState &state, unsigned place) {
    switch (place) {
    case colorOpField: return state.colorOp;
    case colorArg1Field: return state.colorArg1;
    case colorArg2Field: return state.colorArg2;
    case alphaOpField: return state.alphaOp;
    case alphaArg1Field: return state.alphaArg1;
    default: return state.alphaArg2;
    }
}

constexpr uint32_t fieldMask(unsigned width) { return (1u << width) - 1u; }

ShaderKey packKey(const KeyFields &fields) {
    ShaderKey key;
    for (unsigned v = 0; v < 10; ++v) {
        unsigned shift = 32;
        uint32_t packed = 0;
        for (unsigned f = 0; f < keyLayout[v].count; ++f) {
            const KeyField &field = keyLayout[v].fields[f];
            shift -= field.width;
            packed |= (fields.value[field.field] & fieldMask(field.width)) << shift;
        }
        key.values[v] = packed;
    }
    return key;
}

uint32_t unpackField(const ShaderKey &key, uint8_t wanted) {
    for (unsigned v = 0; v < 10; ++v) {
        unsigned shift = 32;
        for (unsigned f = 0; f < keyLayout[v].count; ++f) {
            const KeyField &field = keyLayout[v].fields[f];
            shift -= field.width;
            if (field.field == wanted) return (key.values[v] >> shift) & fieldMask(field.width);
        }
    }
    return 0;
}

// Numbers of the texture registers r0-r7 and registers t/s of a stage, as text.
const char *const stageRegisterDigit[stageCount] = {"0", "1", "2", "3", "4", "5", "6", "7"};

void appendArgumentLines(std::string &text, unsigned stage, uint32_t argument, const char *reg) {
    const std::string r = reg;
    switch (argument & TextureArg::SelectMask) {
    case TextureArg::Diffuse: text += "mov " + r + ", v0\n"; break;
    // Stage 0 has no earlier stage: its current colour is the diffuse colour.
    case TextureArg::Current: text += "mov " + r + (stage == 0 ? ", v0\n" : ", r8\n"); break;
    case TextureArg::Texture:
        text += "mov " + r + ", r" + stageRegisterDigit[stage] + "\n";
        break;
    case TextureArg::TFactor: text += "mov " + r + ", c6\n"; break;
    case TextureArg::Specular: text += "mov " + r + ", v1\n"; break;
    default: break;
    }
    if (argument & TextureArg::AlphaReplicate) text += "mov " + r + ", " + r + ".a\n";
    if (argument & TextureArg::Complement) text += "sub " + r + ", c1, " + r + "\n";
}

// dst is "r8.rgb" or "r8.a"; replicated is the alpha swizzle that fits it (".aaa" or ".a").
void appendOperationLines(std::string &text, unsigned stage, uint32_t op, bool alphaHalf,
                          const std::string &dst, const std::string &replicated) {
    switch (op) {
    case TextureOp::SelectArg1: text += "mov " + dst + ", r9\n"; break;
    case TextureOp::SelectArg2: text += "mov " + dst + ", r10\n"; break;
    case TextureOp::Modulate: text += "mul " + dst + ", r9, r10\n"; break;
    case TextureOp::Modulate2x:
        text += "mul " + dst + ", r9, r10\n";
        text += "mul " + dst + ", r8, c2.b\n";
        break;
    case TextureOp::Modulate4x:
        text += "mul " + dst + ", r9, r10\n";
        text += "mul " + dst + ", r8, c2.a\n";
        break;
    case TextureOp::Add: text += "add " + dst + ", r9, r10\n"; break;
    case TextureOp::AddSigned:
        text += "add " + dst + ", r9, r10\n";
        text += "sub " + dst + ", r8, c2.y\n";
        break;
    case TextureOp::AddSigned2x:
        text += "add " + dst + ", r9, r10\n";
        text += "sub " + dst + ", r8, c2.y\n";
        text += "mul " + dst + ", r8, c2.b\n";
        break;
    case TextureOp::Subtract: text += "sub " + dst + ", r9, r10\n"; break;
    case TextureOp::AddSmooth:
        text += "mul r11, r9, r10\n";
        text += "add " + dst + ", r9, r10\n";
        text += "sub " + dst + ", r8, r11\n";
        break;
    case TextureOp::BlendDiffuseAlpha:
        text += "lrp " + dst + ", v0" + replicated + ", r9, r10\n";
        break;
    case TextureOp::BlendTextureAlpha:
        text += std::string("mov r11, r") + stageRegisterDigit[stage] + "\n";
        text += "lrp " + dst + ", r11" + replicated + ", r9, r10\n";
        break;
    case TextureOp::BlendFactorAlpha:
        text += "lrp " + dst + ", c6" + replicated + ", r9, r10\n";
        break;
    case TextureOp::BlendCurrentAlpha:
        text += "lrp " + dst + ", r8" + replicated + ", r9, r10\n";
        break;
    case TextureOp::BlendTextureAlphaPm:
        // The texel is taken as premultiplied: only the second argument is weighted.
        text += std::string("sub r11, c1, r") + stageRegisterDigit[stage] + ".a\n";
        text += "mad " + dst + ", r10, r11, r9\n";
        break;
    case TextureOp::PreModulate:
        // The last stage has no next texel to modulate with.
        if (stage + 1 < stageCount)
            text += "mul " + dst + ", r9, r" + stageRegisterDigit[stage + 1] + "\n";
        else
            text += "mov " + dst + ", r9\n";
        break;
    case TextureOp::ModulateAlphaAddColor: text += "mad " + dst + ", r9.a, r10, r9\n"; break;
    case TextureOp::ModulateColorAddAlpha: text += "mad " + dst + ", r9, r10, r9.a\n"; break;
    case TextureOp::ModulateInvAlphaAddColor:
        text += "sub r11, c1, r9.a\n";
        text += "mad " + dst + ", r11, r10, r9\n";
        break;
    case TextureOp::ModulateInvColorAddAlpha:
        text += "sub r11, c1, r9\n";
        text += "mad " + dst + ", r11, r10, r9.a\n";
        break;
    case TextureOp::DotProduct3:
        // The arguments count as signed, 0.5 standing for zero. The colour half sums the
        // three colour products into every colour channel; the alpha half sees only the two
        // alphas, as every alpha operation does, so its sum has one product.
        text += "sub r9, r9, c2.y\n";
        text += "sub r10, r10, c2.y\n";
        text += alphaHalf ? "mul r11, r9, r10\n" : "dp3 r11, r9, r10\n";
        text += "mul_sat " + dst + ", r11, c2.a\n";
        break;
    default:
        // Operations the shaders do not carry out (the bump-mapping ones, which the caps do
        // not advertise, and unknown values) leave the current colour as it is.
        break;
    }
}

std::string buildHalfText(unsigned stage, uint32_t op, uint32_t arg1, uint32_t arg2,
                          bool alphaHalf) {
    const char *const dst = alphaHalf ? "r8.a" : "r8.rgb";
    const char *const replicated = alphaHalf ? ".a" : ".aaa";
    std::string text;
    if (op == TextureOp::Disable) return text;
    appendArgumentLines(text, stage, arg1, "r9");
    appendArgumentLines(text, stage, arg2, "r10");
    appendOperationLines(text, stage, op, alphaHalf, dst, replicated);
    return text;
}

constexpr StageState legacyState(uint32_t colorOp, uint32_t alphaOp) {
    StageState s;
    s.colorOp = colorOp;
    s.colorArg1 = TextureArg::Texture;
    s.colorArg2 = TextureArg::Diffuse;
    s.alphaOp = alphaOp;
    s.alphaArg1 = TextureArg::Texture;
    s.alphaArg2 = TextureArg::Diffuse;
    return s;
}

const char *const modulatedAlphaText = "mul r8.a, r0, v0\n";

const LegacyBlend legacyBlends[] = {
    {TextureBlend::Decal, legacyState(TextureOp::SelectArg1, TextureOp::SelectArg1),
     legacyState(TextureOp::SelectArg1, TextureOp::SelectArg1), "mov r8.rgb, r0\n",
     "mov r8.a, r0\n", "mov r8.a, r0\n"},
    {TextureBlend::Copy, legacyState(TextureOp::SelectArg1, TextureOp::SelectArg1),
     legacyState(TextureOp::SelectArg1, TextureOp::SelectArg1), "mov r8.rgb, r0\n",
     "mov r8.a, r0\n", "mov r8.a, r0\n"},
    {TextureBlend::Modulate, legacyState(TextureOp::Modulate, TextureOp::SelectArg1),
     legacyState(TextureOp::Modulate, TextureOp::SelectArg2), "mul r8.rgb, r0, v0\n",
     "mov r8.a, r0\n", "mov r8.a, v0\n"},
    {TextureBlend::ModulateAlpha, legacyState(TextureOp::Modulate, TextureOp::Modulate),
     legacyState(TextureOp::Modulate, TextureOp::Modulate), "mul r8.rgb, r0, v0\n",
     modulatedAlphaText, modulatedAlphaText},
    {TextureBlend::Add, legacyState(TextureOp::Add, TextureOp::SelectArg2),
     legacyState(TextureOp::Add, TextureOp::SelectArg2), "add r8.rgb, r0, v0\n",
     "mov r8.a, v0\n", "mov r8.a, v0\n"},
};

// Under a legacy blend stage 0 is drawn by the blend's own text whatever its colour
// operation says; otherwise the first stage whose colour operation is DISABLE ends the
// cascade, and neither it nor any later stage is drawn.
// The colour operation is judged as the key holds it (stage 4's field is 6 bits wide, the
// others 5), so that the cascade is decided on exactly what the text is later built from.
unsigned cascadeLength(const StageState stages[stageCount], bool legacyStage0) {
    for (unsigned s = 0; s < stageCount; ++s) {
        if (s == 0 && legacyStage0) continue;
        const uint32_t keyedColorOp = stages[s].colorOp & (s == 4 ? 0x3Fu : 0x1Fu);
        if (keyedColorOp == TextureOp::Disable) return s;
    }
    return stageCount;
}

} // namespace

StageState stageStateFromShadow(const uint32_t stageRow[25]) {
    StageState s;
    s.colorOp = stageRow[1];
    s.colorArg1 = stageRow[2];
    s.colorArg2 = stageRow[3];
    s.alphaOp = stageRow[4];
    s.alphaArg1 = stageRow[5];
    s.alphaArg2 = stageRow[6];
    return s;
}

StageState ShaderKey::stage(unsigned stage) const {
    StageState s;
    if (stage >= stageCount) return s;
    s.colorOp = unpackField(*this, stageField(stage, colorOpField));
    s.colorArg1 = unpackField(*this, stageField(stage, colorArg1Field));
    s.colorArg2 = unpackField(*this, stageField(stage, colorArg2Field));
    s.alphaOp = unpackField(*this, stageField(stage, alphaOpField));
    s.alphaArg1 = unpackField(*this, stageField(stage, alphaArg1Field));
    s.alphaArg2 = unpackField(*this, stageField(stage, alphaArg2Field));
    return s;
}

uint32_t ShaderKey::textureMapBlend() const { return unpackField(*this, textureMapBlendField); }
bool ShaderKey::specularEnabled() const { return unpackField(*this, specularField) != 0; }
bool ShaderKey::colorKeyEnabled() const { return unpackField(*this, colorKeyField) != 0; }

size_t ShaderKey::hash() const {
    // FNV-1a over the ten values.
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : values) {
        for (unsigned byte = 0; byte < 4; ++byte) {
            h ^= (v >> (byte * 8)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
    return static_cast<size_t>(h);
}

bool operator==(const ShaderKey &a, const ShaderKey &b) {
    return std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

bool operator!=(const ShaderKey &a, const ShaderKey &b) { return !(a == b); }

const LegacyBlend *findLegacyBlend(uint32_t textureMapBlend) {
    for (const LegacyBlend &blend : legacyBlends)
        if (blend.blend == textureMapBlend) return &blend;
    return nullptr;
}

ShaderKey makeShaderKey(const StageState stages[stageCount], uint32_t textureMapBlend,
                        uint32_t specularEnable, uint32_t colorKeyEnable) {
    KeyFields fields;
    const bool legacyStage0 = findLegacyBlend(textureMapBlend) != nullptr;
    const unsigned drawn = cascadeLength(stages, legacyStage0);
    for (unsigned s = 0; s < drawn; ++s)
        for (unsigned place = 0; place < 6; ++place)
            fields.value[stageField(s, static_cast<uint8_t>(place))] = stageValue(stages[s], place);
    if (drawn < stageCount)
        fields.value[stageField(drawn, colorOpField)] = TextureOp::Disable;
    fields.value[textureMapBlendField] = legacyStage0 ? textureMapBlend : 0;
    fields.value[specularField] = specularEnable != 0 ? 1 : 0;
    fields.value[colorKeyField] = colorKeyEnable != 0 ? 1 : 0;
    return packKey(fields);
}

StageText buildStageText(unsigned stage, const StageState &state) {
    StageText text;
    if (stage >= stageCount) return text;
    text.color = buildHalfText(stage, state.colorOp, state.colorArg1, state.colorArg2, false);
    text.alpha = buildHalfText(stage, state.alphaOp, state.alphaArg1, state.alphaArg2, true);
    return text;
}

const char *const shaderHeaderText =
    "ps_2_0\n"
    "dcl_2d s0\n"
    "dcl_2d s1\n"
    "dcl_2d s2\n"
    "dcl_2d s3\n"
    "dcl_2d s4\n"
    "dcl_2d s5\n"
    "dcl_2d s6\n"
    "dcl_2d s7\n"
    "dcl t0.xy\n"
    "dcl t1.xy\n"
    "dcl t2.xy\n"
    "dcl t3.xy\n"
    "dcl t4.xy\n"
    "dcl t5.xy\n"
    "dcl t6.xy\n"
    "dcl t7.xy\n"
    "dcl v0\n"
    "dcl v1\n"
    "def c0, 0.0, 0.0, 0.0, 0.0\n"
    "def c1, 1.0, 1.0, 1.0, 1.0\n"
    "def c2, 0.003, 0.5, 2.0, 4.0\n"
    "def c3, 255.0, 255.0, 255.0, 255.0\n"
    "texld r0, t0, s0\n"
    "texld r1, t1, s1\n"
    "texld r2, t2, s2\n"
    "texld r3, t3, s3\n"
    "texld r4, t4, s4\n"
    "texld r5, t5, s5\n"
    "texld r6, t6, s6\n"
    "texld r7, t7, s7\n"
    "mov r8, v0\n";

const char *const specularText = "add r8.rgb, r8, v1\n";

// Counts the colour channels of the stage-0 texel (0-255) that lie outside [c4, c5]; with
// none outside, the sum less the tolerance is negative and the pixel is discarded.
const char *const colorKeyText =
    "mov r2, c1\n"
    "mul r5, r0, c3\n"
    "sub r3, r5, c4\n"
    "cmp r3, r3, c0, r2\n"
    "sub r4, c5, r5\n"
    "cmp r4, r4, c0, r2\n"
    "add r3, r3, r4\n"
    "add r3.x, r3.x, r3.y\n"
    "add r3.x, r3.x, r3.z\n"
    "sub r3, r3.x, c2.x\n"
    "mov r3.a, c0\n"
    "texkill r3\n";

const char *const shaderTailText = "mov oC0, r8";

std::string buildShaderText(const ShaderKey &key) {
    StageState stages[stageCount];
    for (unsigned s = 0; s < stageCount; ++s) stages[s] = key.stage(s);
    const LegacyBlend *legacy = findLegacyBlend(key.textureMapBlend());
    const unsigned drawn = cascadeLength(stages, legacy != nullptr);

    std::string text = shaderHeaderText;
    for (unsigned s = 0; s < drawn; ++s) {
        if (s == 0 && legacy) {
            // The stored alpha operation tells whether a texture was bound when the blend
            // mode was set (MODULATE then takes the texel's alpha, else the diffuse alpha).
            // An execute buffer's MODULATE stores a modulating alpha operation instead: the
            // texel's alpha times the vertex's, whatever is bound.
            const bool withTexture = stages[0].alphaOp == legacy->stateWithTexture.alphaOp;
            text += legacy->colorText;
            if (stages[0].alphaOp == TextureOp::Modulate) text += modulatedAlphaText;
            else text += withTexture ? legacy->alphaTextWithTexture : legacy->alphaTextWithoutTexture;
            continue;
        }
        const StageText stageText = buildStageText(s, stages[s]);
        text += stageText.color;
        text += stageText.alpha;
    }
    if (key.specularEnabled()) text += specularText;
    if (key.colorKeyEnabled()) text += colorKeyText;
    text += shaderTailText;
    return text;
}
