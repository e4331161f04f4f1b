/*
 * Fills the shadow records with their Direct3D 7 defaults and works out, for one state change at a
 * time, what has to go to Direct3D 9. Nothing here calls a device: the planners look the state
 * number up in the constant tables, convert the value and return a plan by value, which the caller
 * carries out and whose original value it stores itself. Render states and texture-stage states
 * take separate paths with their own filter conversions, because the two families number their
 * filters differently. The anisotropic setting is passed in on each call, so a plan made before it
 * changes does not reflect the new setting.
 */
#include "core/device_state_tables.h"

#include <cstring>

// ---- Defaults -----------------------------------------------------------------------

namespace {

void writeStageOperations(uint32_t (&row)[stageStateShadowSize], const StageState &ops) {
    row[StageState7::ColorOp] = ops.colorOp;
    row[StageState7::ColorArg1] = ops.colorArg1;
    row[StageState7::ColorArg2] = ops.colorArg2;
    row[StageState7::AlphaOp] = ops.alphaOp;
    row[StageState7::AlphaArg1] = ops.alphaArg1;
    row[StageState7::AlphaArg2] = ops.alphaArg2;
}

} // namespace

void writeShadowDefaults(uint32_t (&renderStates)[renderStateShadowSize],
                         uint32_t (&stageStates)[stageCount][stageStateShadowSize],
                         float (&transforms)[transformShadowSize][matrixFloats],
                         float (&material)[materialFloats]) {
    for (const StateValue &sv : defaultRenderStates) renderStates[sv.state] = sv.value;
    for (unsigned s = 0; s < stageCount; ++s) {
        for (const StateValue &sv : defaultStageSamplerStates) stageStates[s][sv.state] = sv.value;
        // By default each stage reads the texture coordinate set of its own number, so this cannot
        // come from the table shared by all stages.
        stageStates[s][StageState7::TexCoordIndex] = s;
        writeStageOperations(stageStates[s],
                             s == 0 ? defaultStage0Operations : defaultLaterStageOperations);
    }
    // Stage 0's operations are the defaults now, which no legacy blend mode describes: a
    // blend kept from before would make the next set of that same blend a no-op.
    renderStates[RenderState7::TextureMapBlend] = 0;
    // Slots 0 and 7-15 are no transform types and keep what they hold.
    for (uint32_t type : identityDefaultTransforms)
        std::memcpy(transforms[type], identityMatrix, sizeof identityMatrix);
    std::memcpy(transforms[Transform7::Projection], defaultProjectionMatrix,
                sizeof defaultProjectionMatrix);
    std::memcpy(material, defaultMaterial, sizeof defaultMaterial);
}

// ---- Render-state translation -------------------------------------------------------

std::array<float, 4> textureFactorConstant(uint32_t color) {
    // The colour is packed with alpha in the top byte, while the result starts with red:
    // 0xFF003366 gives (0, 0.2, 0.4, 1).
    const float scale = 1.0f / 255.0f;
    return {static_cast<float>((color >> 16) & 0xFF) * scale,
            static_cast<float>((color >> 8) & 0xFF) * scale,
            static_cast<float>(color & 0xFF) * scale,
            static_cast<float>((color >> 24) & 0xFF) * scale};
}

// The sign is flipped because a smaller depth is nearer in Direct3D 9. A zBias of 16 gives
// -16/65536 = -0.000244140625, returned as the bits 0xB9800000; 0 gives negative zero, 0x80000000,
// which still compares equal to zero.
uint32_t depthBiasFromZBias(uint32_t zBias) {
    const float bias = -static_cast<float>(zBias) / 65536.0f;
    uint32_t bits;
    // SetRenderState takes float states as a DWORD holding the float's bits, so the bits are
    // copied; a cast would turn these small fractions into 0.
    std::memcpy(&bits, &bias, sizeof bits);
    return bits;
}

namespace {

constexpr uint32_t legacyFilterNearest = 1; // D3DFILTER_NEAREST

uint32_t legacyFilter(uint32_t value) {
    return value == legacyFilterNearest ? TextureFilter9::Point : TextureFilter9::Linear;
}

} // namespace

RenderStatePlan planRenderState(uint32_t state, uint32_t value, bool anisotropicEnabled) {
    // Guards the table index; the default plan has kind Unused, which tells the caller to refuse
    // the state.
    if (state == 0 || state >= renderStateShadowSize) return RenderStatePlan{};
    return planRenderStateFrom(renderStateTranslations[state], value, anisotropicEnabled);
}

RenderStatePlan planRenderStateFrom(const RenderStateTranslation &t, uint32_t value,
                                    bool anisotropicEnabled) {
    RenderStatePlan plan;
    // Set before any return, so that a plan with no writes still counts as an accepted state.
    plan.kind = t.kind;

    switch (t.kind) {
    case RenderStateKind::RenderState:
    case RenderStateKind::SpecularEnable:
        plan.hasRenderState = true;
        // The target may differ from the version-7 number: state 42 is sent as 27, and ZBias 47 as
        // 195.
        plan.renderState = {t.target,
                            t.conversion == StateConversion::DepthBias ? depthBiasFromZBias(value)
                                                                       : value};
        plan.shaderStateDirty = t.kind == RenderStateKind::SpecularEnable;
        break;
    case RenderStateKind::SamplerState: {
        uint32_t converted = value;
        switch (t.conversion) {
        case StateConversion::WrapWhenTrue:
            if (value != 1) return plan; // only shadowed
            converted = textureAddressWrap;
            break;
        case StateConversion::LegacyMagFilter:
        case StateConversion::LegacyMinFilter: converted = legacyFilter(value); break;
        default: break;
        }
        // State number 0 means no mirror. The shadow takes the converted value, in contrast to the
        // caller's render-state shadow, which keeps the raw one.
        if (t.stageState) plan.stageShadow[plan.stageShadowCount++] = {t.stageState, converted};
        if (t.secondStageState)
            plan.stageShadow[plan.stageShadowCount++] = {t.secondStageState, converted};
        // The stage shadow has already received Linear above, so forced anisotropy reaches only
        // the device. With value 2 the plan holds MinFilter 3 and MaxAnisotropy 16, while the
        // shadow holds MinFilter 2.
        if (t.conversion == StateConversion::LegacyMinFilter && anisotropicEnabled &&
            value != legacyFilterNearest) {
            plan.samplers[plan.samplerCount++] = {SamplerState9::MinFilter,
                                                  TextureFilter9::Anisotropic};
            plan.samplers[plan.samplerCount++] = {SamplerState9::MaxAnisotropy,
                                                  anisotropyWhenForced};
            // Both sampler slots are taken; falling through to the writes below would run past the
            // array.
            break;
        }
        plan.samplers[plan.samplerCount++] = {t.target, converted};
        if (t.secondTarget) plan.samplers[plan.samplerCount++] = {t.secondTarget, converted};
        break;
    }
    case RenderStateKind::TextureMapBlend:
        // An unknown blend value leaves the shader state as it is.
        plan.shaderStateDirty = findLegacyBlend(value) != nullptr;
        break;
    case RenderStateKind::ColorKeyEnable: plan.shaderStateDirty = true; break;
    // The remaining kinds carry only their kind; the caller does the work for the texture handle
    // and the texture factor.
    default: break;
    }
    return plan;
}

// ---- Texture-stage-state translation ------------------------------------------------

namespace {

uint32_t magFilter(uint32_t value) {
    switch (value) {
    case 2: return TextureFilter9::Linear;      // D3DTFG_LINEAR
    case 5: return TextureFilter9::Anisotropic; // D3DTFG_ANISOTROPIC
    default: return TextureFilter9::Point;      // POINT and the cubic filters
    }
}

uint32_t minFilter(uint32_t value) {
    switch (value) {
    case 2: return TextureFilter9::Linear;      // D3DTFN_LINEAR
    case 3: return TextureFilter9::Anisotropic; // D3DTFN_ANISOTROPIC
    default: return TextureFilter9::Point;
    }
}

// The version-7 numbers lie one above those of Direct3D 9 (none is 1 there and 0 here), so an
// unconverted value would select the wrong filter.
uint32_t mipFilter(uint32_t value) {
    switch (value) {
    case 2: return TextureFilter9::Point;  // D3DTFP_POINT
    case 3: return TextureFilter9::Linear; // D3DTFP_LINEAR
    default: return TextureFilter9::None;  // D3DTFP_NONE and unknown values
    }
}

constexpr uint32_t minFilterPoint = 1; // D3DTFN_POINT

} // namespace

StageStatePlan planStageState(uint32_t state, uint32_t value, bool anisotropicEnabled) {
    StageStatePlan plan;
    if (state == 0 || state >= stageStateShadowSize) return plan;
    const StageStateTranslation &t = stageStateTranslations[state];
    plan.kind = t.kind;

    switch (t.kind) {
    // Operations produce no device write. The planner is not told the stage, so the flag is raised
    // whichever stage is being set.
    case StageStateKind::Operation: plan.clearsTextureMapBlend = true; break;
    case StageStateKind::TextureStageState:
        plan.hasStageState = true;
        plan.stageState = {t.target, value};
        break;
    case StageStateKind::SamplerState: {
        uint32_t converted = value;
        switch (t.conversion) {
        case StageConversion::MagFilter: converted = magFilter(value); break;
        case StageConversion::MinFilter:
            // An explicit point filter is respected even when anisotropy is forced; other values
            // give two writes and return before the ordinary one, which would overflow the array.
            if (anisotropicEnabled && value != minFilterPoint) {
                plan.samplers[plan.samplerCount++] = {SamplerState9::MinFilter,
                                                      TextureFilter9::Anisotropic};
                plan.samplers[plan.samplerCount++] = {SamplerState9::MaxAnisotropy,
                                                      anisotropyWhenForced};
                return plan;
            }
            converted = minFilter(value);
            break;
        case StageConversion::MipFilter: converted = mipFilter(value); break;
        case StageConversion::MaxAnisotropy:
            // Keeps a later, lower value from undoing the forced level: 4 becomes 16 while the
            // setting is on and stays 4 otherwise.
            converted = anisotropicEnabled ? anisotropyWhenForced : value;
            break;
        default: break;
        }
        plan.samplers[plan.samplerCount++] = {t.target, converted};
        // Only Address has a second target, so one value sets both AddressU and AddressV.
        if (t.secondTarget) plan.samplers[plan.samplerCount++] = {t.secondTarget, converted};
        break;
    }
    default: break;
    }
    return plan;
}
