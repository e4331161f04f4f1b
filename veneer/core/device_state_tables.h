#pragma once
// The process-wide device state in Direct3D 7 terms: the defaults the shadow records start
// from, the order in which a new Direct3D 9 device is brought up to date, and how each render
// state and texture-stage state of Direct3D 7 reaches Direct3D 9.
//
// Pure data and computation: no Windows or Direct3D header. The device side keeps the shadow
// arrays themselves (renderStateShadow[renderStateShadowSize],
// textureStageShadow[stageCount][stageStateShadowSize], transformShadow[transformShadowSize]
// as 16 floats each, materialShadow as 17 floats) and carries out the plans below:
//
//     RenderStatePlan plan = planRenderState(state, value, anisotropicEnabled);
//     if (plan.kind == RenderStateKind::Unused) ...refuse, store nothing
//     if (plan.hasRenderState) device->SetRenderState(plan.renderState.type, .value);
//     for each of plan.samplers: device->SetSamplerState(0, type, value);
//     for each of plan.stageShadow: textureStageShadow[0][type] = value;
//     then the work of the special kinds (TextureHandle, TextureMapBlend, TextureFactor,
//     ColorKeyEnable) and shaderStateDirty when plan.shaderStateDirty.
#include <array>
#include <cstdint>

#include "core/stage_shader.h"

constexpr unsigned renderStateShadowSize = 153; // version-7 render states 1-152
constexpr unsigned stageStateShadowSize = 25;   // texture-stage states 1-24
constexpr unsigned transformShadowSize = 24;    // transform types 1-6 and 16-23
constexpr unsigned matrixFloats = 16;           // _11 to _44 in row order
constexpr unsigned materialFloats = 17;         // D3DMATERIAL7: four colours, then power

// D3DRENDERSTATETYPE numbers of Direct3D 7.
namespace RenderState7 {
constexpr uint32_t TextureHandle = 1;
constexpr uint32_t Antialias = 2;
constexpr uint32_t TextureAddress = 3;
constexpr uint32_t TexturePerspective = 4;
constexpr uint32_t WrapU = 5;
constexpr uint32_t WrapV = 6;
constexpr uint32_t ZEnable = 7;
constexpr uint32_t FillMode = 8;
constexpr uint32_t ShadeMode = 9;
constexpr uint32_t LinePattern = 10;
constexpr uint32_t MonoEnable = 11;
constexpr uint32_t Rop2 = 12;
constexpr uint32_t PlaneMask = 13;
constexpr uint32_t ZWriteEnable = 14;
constexpr uint32_t AlphaTestEnable = 15;
constexpr uint32_t LastPixel = 16;
constexpr uint32_t TextureMag = 17;
constexpr uint32_t TextureMin = 18;
constexpr uint32_t SrcBlend = 19;
constexpr uint32_t DestBlend = 20;
constexpr uint32_t TextureMapBlend = 21;
constexpr uint32_t CullMode = 22;
constexpr uint32_t ZFunc = 23;
constexpr uint32_t AlphaRef = 24;
constexpr uint32_t AlphaFunc = 25;
constexpr uint32_t DitherEnable = 26;
constexpr uint32_t AlphaBlendEnable = 27;
constexpr uint32_t FogEnable = 28;
constexpr uint32_t SpecularEnable = 29;
constexpr uint32_t ZVisible = 30;
constexpr uint32_t SubPixel = 31;
constexpr uint32_t SubPixelX = 32;
constexpr uint32_t StippledAlpha = 33;
constexpr uint32_t FogColor = 34;
constexpr uint32_t FogTableMode = 35;
constexpr uint32_t FogStart = 36;
constexpr uint32_t FogEnd = 37;
constexpr uint32_t FogDensity = 38;
constexpr uint32_t StippleEnable = 39;
constexpr uint32_t EdgeAntialias = 40;
constexpr uint32_t ColorKeyEnable = 41;
constexpr uint32_t OldAlphaBlendEnable = 42; // no version-7 name
constexpr uint32_t BorderColor = 43;
constexpr uint32_t TextureAddressU = 44;
constexpr uint32_t TextureAddressV = 45;
constexpr uint32_t MipMapLodBias = 46;
constexpr uint32_t ZBias = 47;
constexpr uint32_t RangeFogEnable = 48;
constexpr uint32_t Anisotropy = 49;
constexpr uint32_t FlushBatch = 50;
constexpr uint32_t TranslucentSortIndependent = 51;
constexpr uint32_t StencilEnable = 52;
constexpr uint32_t StencilWriteMask = 59;
constexpr uint32_t TextureFactor = 60;
constexpr uint32_t Wrap0 = 128;
constexpr uint32_t Wrap7 = 135;
constexpr uint32_t Clipping = 136;
constexpr uint32_t Lighting = 137;
constexpr uint32_t Extents = 138;
constexpr uint32_t Ambient = 139;
constexpr uint32_t FogVertexMode = 140;
constexpr uint32_t ColorVertex = 141;
constexpr uint32_t LocalViewer = 142;
constexpr uint32_t NormalizeNormals = 143;
constexpr uint32_t ColorKeyBlendEnable = 144;
constexpr uint32_t DiffuseMaterialSource = 145;
constexpr uint32_t SpecularMaterialSource = 146;
constexpr uint32_t AmbientMaterialSource = 147;
constexpr uint32_t EmissiveMaterialSource = 148;
constexpr uint32_t VertexBlend = 151;
constexpr uint32_t ClipPlaneEnable = 152;
constexpr uint32_t Last = 152;
} // namespace RenderState7

// D3DTEXTURESTAGESTATETYPE numbers of Direct3D 7 (those of 1-11 and 22-24 are also the
// Direct3D 9 texture-stage states of the same name).
namespace StageState7 {
constexpr uint32_t ColorOp = 1;
constexpr uint32_t ColorArg1 = 2;
constexpr uint32_t ColorArg2 = 3;
constexpr uint32_t AlphaOp = 4;
constexpr uint32_t AlphaArg1 = 5;
constexpr uint32_t AlphaArg2 = 6;
constexpr uint32_t BumpEnvMat00 = 7;
constexpr uint32_t BumpEnvMat01 = 8;
constexpr uint32_t BumpEnvMat10 = 9;
constexpr uint32_t BumpEnvMat11 = 10;
constexpr uint32_t TexCoordIndex = 11;
constexpr uint32_t Address = 12;
constexpr uint32_t AddressU = 13;
constexpr uint32_t AddressV = 14;
constexpr uint32_t BorderColor = 15;
constexpr uint32_t MagFilter = 16;
constexpr uint32_t MinFilter = 17;
constexpr uint32_t MipFilter = 18;
constexpr uint32_t MipMapLodBias = 19;
constexpr uint32_t MaxMipLevel = 20;
constexpr uint32_t MaxAnisotropy = 21;
constexpr uint32_t BumpEnvLScale = 22;
constexpr uint32_t BumpEnvLOffset = 23;
constexpr uint32_t TextureTransformFlags = 24;
constexpr uint32_t Last = 24;
} // namespace StageState7

// D3DTRANSFORMSTATETYPE numbers of Direct3D 7.
namespace Transform7 {
constexpr uint32_t World = 1;
constexpr uint32_t View = 2;
constexpr uint32_t Projection = 3;
constexpr uint32_t World1 = 4;
constexpr uint32_t World2 = 5;
constexpr uint32_t World3 = 6;
constexpr uint32_t Texture0 = 16;
constexpr uint32_t Texture7 = 23;
} // namespace Transform7

// Direct3D 9 numbers the translation targets.
namespace RenderState9 {
constexpr uint32_t AlphaBlendEnable = 27;
constexpr uint32_t MultisampleAntialias = 161;
constexpr uint32_t PointSizeMax = 166;
constexpr uint32_t DepthBias = 195;
} // namespace RenderState9
namespace SamplerState9 {
constexpr uint32_t AddressU = 1;
constexpr uint32_t AddressV = 2;
constexpr uint32_t BorderColor = 4;
constexpr uint32_t MagFilter = 5;
constexpr uint32_t MinFilter = 6;
constexpr uint32_t MipFilter = 7;
constexpr uint32_t MipMapLodBias = 8;
constexpr uint32_t MaxMipLevel = 9;
constexpr uint32_t MaxAnisotropy = 10;
} // namespace SamplerState9
namespace TextureFilter9 {
constexpr uint32_t None = 0;
constexpr uint32_t Point = 1;
constexpr uint32_t Linear = 2;
constexpr uint32_t Anisotropic = 3;
} // namespace TextureFilter9
constexpr uint32_t textureAddressWrap = 1;  // D3DTADDRESS_WRAP, the same in both versions
constexpr uint32_t anisotropyWhenForced = 16; // MAXANISOTROPY under the "enabled" setting

// ---- Defaults of the shadow records -------------------------------------------------

struct StateValue {
    uint32_t state;
    uint32_t value;
};

// The render states a first device writes; every other state keeps what it holds.
inline constexpr StateValue defaultRenderStates[] = {
    {RenderState7::ZEnable, 1},              // D3DZB_TRUE
    {RenderState7::FillMode, 3},             // D3DFILL_SOLID
    {RenderState7::ShadeMode, 2},            // D3DSHADE_GOURAUD
    {RenderState7::ZWriteEnable, 1},
    {RenderState7::AlphaTestEnable, 0},
    {RenderState7::SrcBlend, 2},             // D3DBLEND_ONE
    {RenderState7::DestBlend, 1},            // D3DBLEND_ZERO
    {RenderState7::CullMode, 3},             // D3DCULL_CCW
    {RenderState7::ZFunc, 4},                // D3DCMP_LESSEQUAL
    {RenderState7::AlphaRef, 0},
    {RenderState7::AlphaFunc, 8},            // D3DCMP_ALWAYS
    {RenderState7::DitherEnable, 0},
    {RenderState7::AlphaBlendEnable, 0},
    {RenderState7::FogEnable, 0},
    {RenderState7::SpecularEnable, 0},
    {RenderState7::FogColor, 0},
    {RenderState7::FogTableMode, 0},         // D3DFOG_NONE
    {RenderState7::FogStart, 0},             // 0.0f
    {RenderState7::FogEnd, 0x3F800000},      // 1.0f
    {RenderState7::TextureFactor, 0xFFFFFFFF},
    {128, 0}, {129, 0}, {130, 0}, {131, 0}, {132, 0}, {133, 0}, {134, 0}, {135, 0}, // WRAP0-7
    {RenderState7::Clipping, 1},
    {RenderState7::Lighting, 0}, // not Direct3D 7's own default (TRUE)
    {RenderState7::Ambient, 0},
    {RenderState7::FogVertexMode, 0},
    {RenderState7::ColorVertex, 1},
    {RenderState7::LocalViewer, 1},
    {RenderState7::NormalizeNormals, 0},
    {RenderState7::DiffuseMaterialSource, 1},  // D3DMCS_COLOR1
    {RenderState7::SpecularMaterialSource, 2}, // D3DMCS_COLOR2
    {RenderState7::AmbientMaterialSource, 0},  // D3DMCS_MATERIAL
    {RenderState7::EmissiveMaterialSource, 0}, // D3DMCS_MATERIAL
};
inline constexpr unsigned defaultRenderStateCount =
    sizeof defaultRenderStates / sizeof defaultRenderStates[0];

// Addressing and filtering written into every stage (TEXCOORDINDEX, also written, is the
// stage's own number).
inline constexpr StateValue defaultStageSamplerStates[] = {
    {StageState7::Address, 1},       // D3DTADDRESS_WRAP
    {StageState7::AddressU, 1},
    {StageState7::AddressV, 1},
    {StageState7::BorderColor, 0},
    {StageState7::MagFilter, 1},     // D3DTFG_POINT
    {StageState7::MinFilter, 1},     // D3DTFN_POINT
    {StageState7::MipFilter, 1},     // D3DTFP_NONE
    {StageState7::MipMapLodBias, 0},
    {StageState7::MaxMipLevel, 0},
    {StageState7::MaxAnisotropy, 1},
};
inline constexpr unsigned defaultStageSamplerStateCount =
    sizeof defaultStageSamplerStates / sizeof defaultStageSamplerStates[0];

inline constexpr StageState defaultStage0Operations = {TextureOp::Modulate,   TextureArg::Texture,
                                                TextureArg::Diffuse,   TextureOp::SelectArg1,
                                                TextureArg::Texture,   TextureArg::Diffuse};
inline constexpr StageState defaultLaterStageOperations = {TextureOp::Disable, TextureArg::Texture,
                                                    TextureArg::Current, TextureOp::Disable,
                                                    TextureArg::Texture, TextureArg::Current};

inline constexpr float identityMatrix[matrixFloats] = {
    1.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 1.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 1.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 1.0f,
};

// _22 is 65528.0 and _33/_43 are +-(1 + 2^-16), _44 is 0.
inline constexpr float defaultProjectionMatrix[matrixFloats] = {
    1.0f, 0.0f,     0.0f,                  0.0f,
    0.0f, 65528.0f, 0.0f,                  0.0f,
    0.0f, 0.0f,     1.0000152587890625f,   1.0f,
    0.0f, 0.0f,     -1.0000152587890625f,  0.0f,
};

// The transform types that start as the identity (all but PROJECTION).
inline constexpr uint32_t identityDefaultTransforms[] = {
    Transform7::World, Transform7::View, Transform7::World1, Transform7::World2,
    Transform7::World3, 16, 17, 18, 19, 20, 21, 22, 23, // TEXTURE0-7
};
inline constexpr unsigned identityDefaultTransformCount =
    sizeof identityDefaultTransforms / sizeof identityDefaultTransforms[0];

// White diffuse and ambient, no specular or emissive colour, power 0.
inline constexpr float defaultMaterial[materialFloats] = {
    1.0f, 1.0f, 1.0f, 1.0f, // diffuse
    1.0f, 1.0f, 1.0f, 1.0f, // ambient
    0.0f, 0.0f, 0.0f, 0.0f, // specular
    0.0f, 0.0f, 0.0f, 0.0f, // emissive
    0.0f,                   // power
};

// Writes every default above into the shadow records; values not listed are left alone.
void writeShadowDefaults(uint32_t (&renderStates)[renderStateShadowSize],
                         uint32_t (&stageStates)[stageCount][stageStateShadowSize],
                         float (&transforms)[transformShadowSize][matrixFloats],
                         float (&material)[materialFloats]);

// ---- Replay into a new Direct3D 9 device --------------------------------------------

// Per stage, through SetTextureStageState, in this order.
inline constexpr uint32_t replayStageStates[] = {
    StageState7::ColorOp,     StageState7::ColorArg1,     StageState7::ColorArg2,
    StageState7::AlphaOp,     StageState7::AlphaArg1,     StageState7::AlphaArg2,
    StageState7::Address,     StageState7::AddressU,      StageState7::AddressV,
    StageState7::BorderColor, StageState7::MagFilter,     StageState7::MinFilter,
    StageState7::MipFilter,   StageState7::MipMapLodBias, StageState7::MaxMipLevel,
    StageState7::MaxAnisotropy, StageState7::TexCoordIndex,
};
inline constexpr unsigned replayStageStateCount =
    sizeof replayStageStates / sizeof replayStageStates[0];

// Through SetRenderState, in this order.
inline constexpr uint32_t replayRenderStates[] = {
    7,   8,   9,   14,  15,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,
    60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139, 140, 141, 142, 143, 145, 146, 147,
    148,
};
inline constexpr unsigned replayRenderStateCount =
    sizeof replayRenderStates / sizeof replayRenderStates[0];

// Through SetTransform, in this order.
inline constexpr uint32_t replayTransforms[] = {1, 2, 3, 4, 5, 6, 16, 17, 18, 19, 20, 21, 22, 23};
inline constexpr unsigned replayTransformCount =
    sizeof replayTransforms / sizeof replayTransforms[0];

// ---- Render-state translation -------------------------------------------------------

enum class RenderStateKind : uint8_t {
    Unused,          // no such state (0 or above 152): refused, nothing stored
    ShadowOnly,      // stored, nothing sent
    RenderState,     // a Direct3D 9 render state, `target`
    SpecularEnable,  // the render state of the same number, and the specular shader part
    SamplerState,    // sampler state(s) of stage 0, mirrored into the stage-0 shadow
    TextureHandle,   // stage 0's texture (resolved by the device side)
    TextureMapBlend, // stage-0 operations from findLegacyBlend
    TextureFactor,   // pixel-shader constant c6 (textureFactorConstant)
    ColorKeyEnable,  // the colour-key switch of the shader
};

enum class StateConversion : uint8_t {
    None,
    WrapWhenTrue,    // value 1 sets WRAP; any other value is only shadowed
    LegacyMagFilter, // D3DFILTER_NEAREST -> POINT, anything else -> LINEAR
    LegacyMinFilter, // as LegacyMagFilter, anisotropic under the "enabled" setting
    DepthBias,       // integer ZBIAS -> float depth bias (depthBiasFromZBias)
};

struct RenderStateTranslation {
    uint32_t state;
    RenderStateKind kind;
    uint32_t target;            // Direct3D 9 render state or first sampler state
    uint32_t secondTarget;      // second sampler state, 0 for none
    uint32_t stageState;        // stage-0 state mirrored in the shadow, 0 for none
    uint32_t secondStageState;  // 0 for none
    StateConversion conversion;
};

namespace stateTableDetail {

constexpr RenderStateTranslation shadowOnly(uint32_t state) {
    return {state, RenderStateKind::ShadowOnly, 0, 0, 0, 0, StateConversion::None};
}

constexpr RenderStateTranslation sameRenderState(uint32_t state) {
    return {state, RenderStateKind::RenderState, state, 0, 0, 0, StateConversion::None};
}

constexpr RenderStateTranslation sampler0(uint32_t state, uint32_t sampler, uint32_t second,
                                          uint32_t mirror, uint32_t secondMirror,
                                          StateConversion conversion = StateConversion::None) {
    return {state, RenderStateKind::SamplerState, sampler, second, mirror, secondMirror,
            conversion};
}

constexpr RenderStateTranslation special(uint32_t state, RenderStateKind kind) {
    return {state, kind, 0, 0, 0, 0, StateConversion::None};
}

constexpr std::array<RenderStateTranslation, renderStateShadowSize> makeRenderStateTable() {
    std::array<RenderStateTranslation, renderStateShadowSize> t{};
    t[0] = {0, RenderStateKind::Unused, 0, 0, 0, 0, StateConversion::None};
    for (uint32_t s = 1; s < renderStateShadowSize; ++s) t[s] = shadowOnly(s);

    using namespace RenderState7;
    namespace S = SamplerState9;
    namespace T = StageState7;
    t[TextureHandle] = special(TextureHandle, RenderStateKind::TextureHandle);
    t[TextureAddress] =
        sampler0(TextureAddress, S::AddressU, S::AddressV, T::AddressU, T::AddressV);
    t[WrapU] = sampler0(WrapU, S::AddressU, 0, T::AddressU, 0, StateConversion::WrapWhenTrue);
    t[WrapV] = sampler0(WrapV, S::AddressV, 0, T::AddressV, 0, StateConversion::WrapWhenTrue);
    for (uint32_t s : {ZEnable, FillMode, ShadeMode, ZWriteEnable, AlphaTestEnable, SrcBlend,
                       DestBlend, CullMode, ZFunc, AlphaRef, AlphaFunc, DitherEnable,
                       AlphaBlendEnable, FogEnable, FogColor, FogTableMode, FogStart, FogEnd,
                       FogDensity, RangeFogEnable, Clipping, Lighting, Ambient, FogVertexMode,
                       ColorVertex, LocalViewer, NormalizeNormals, DiffuseMaterialSource,
                       SpecularMaterialSource, AmbientMaterialSource, EmissiveMaterialSource})
        t[s] = sameRenderState(s);
    for (uint32_t s = Wrap0; s <= Wrap7; ++s) t[s] = sameRenderState(s);
    t[TextureMag] = sampler0(TextureMag, S::MagFilter, 0, T::MagFilter, 0,
                             StateConversion::LegacyMagFilter);
    t[TextureMin] = sampler0(TextureMin, S::MinFilter, 0, T::MinFilter, 0,
                             StateConversion::LegacyMinFilter);
    t[RenderState7::TextureMapBlend] =
        special(RenderState7::TextureMapBlend, RenderStateKind::TextureMapBlend);
    t[RenderState7::SpecularEnable] = {RenderState7::SpecularEnable,
                                       RenderStateKind::SpecularEnable,
                                       RenderState7::SpecularEnable, 0, 0, 0,
                                       StateConversion::None};
    t[RenderState7::ColorKeyEnable] =
        special(RenderState7::ColorKeyEnable, RenderStateKind::ColorKeyEnable);
    t[OldAlphaBlendEnable] = {OldAlphaBlendEnable, RenderStateKind::RenderState,
                              RenderState9::AlphaBlendEnable, 0, 0, 0, StateConversion::None};
    t[RenderState7::BorderColor] =
        sampler0(RenderState7::BorderColor, S::BorderColor, 0, T::BorderColor, 0);
    t[TextureAddressU] = sampler0(TextureAddressU, S::AddressU, 0, T::AddressU, 0);
    t[TextureAddressV] = sampler0(TextureAddressV, S::AddressV, 0, T::AddressV, 0);
    t[RenderState7::MipMapLodBias] =
        sampler0(RenderState7::MipMapLodBias, S::MipMapLodBias, 0, T::MipMapLodBias, 0);
    t[ZBias] = {ZBias, RenderStateKind::RenderState, RenderState9::DepthBias, 0, 0, 0,
                StateConversion::DepthBias};
    // The stage shadow keeps its own MAXANISOTROPY.
    t[Anisotropy] = sampler0(Anisotropy, S::MaxAnisotropy, 0, 0, 0);
    t[RenderState7::TextureFactor] =
        special(RenderState7::TextureFactor, RenderStateKind::TextureFactor);
    return t;
}

} // namespace stateTableDetail

// Indexed by the version-7 number; entry 0 is Unused.
inline constexpr std::array<RenderStateTranslation, renderStateShadowSize>
    renderStateTranslations = stateTableDetail::makeRenderStateTable();

struct StateWrite {
    uint32_t type;
    uint32_t value;
};

struct RenderStatePlan {
    RenderStateKind kind = RenderStateKind::Unused;
    bool hasRenderState = false;
    StateWrite renderState = {};  // IDirect3DDevice9::SetRenderState
    unsigned samplerCount = 0;
    StateWrite samplers[2] = {};  // IDirect3DDevice9::SetSamplerState(0, ...)
    unsigned stageShadowCount = 0;
    StateWrite stageShadow[2] = {}; // textureStageShadow[0][type] = value
    bool shaderStateDirty = false;
};

// What SetRenderState(state, value) sends and mirrors, besides storing value in the shadow.
// anisotropicEnabled: the anisotropic setting is "enabled".
RenderStatePlan planRenderState(uint32_t state, uint32_t value, bool anisotropicEnabled);
// The same for one entry of a translation table (the execute buffer keeps a table of its own).
RenderStatePlan planRenderStateFrom(const RenderStateTranslation &t, uint32_t value,
                                    bool anisotropicEnabled);

// D3DRENDERSTATE_TEXTUREFACTOR as c6: (red, green, blue, alpha) / 255.
std::array<float, 4> textureFactorConstant(uint32_t color);

// ZBIAS 0-16, where a higher value draws in front, as the bits of a Direct3D 9 depth bias:
// one step of a 16-bit depth buffer per unit, towards the viewer.
uint32_t depthBiasFromZBias(uint32_t zBias);

// ---- Texture-stage-state translation ------------------------------------------------

enum class StageStateKind : uint8_t {
    Unused,            // no such state (0 or above 24): refused, nothing stored
    Operation,         // shader text only; clears the shadowed TEXTUREMAPBLEND
    TextureStageState, // the Direct3D 9 texture-stage state of the same number
    SamplerState,      // sampler state(s) of the stage's own sampler
};

enum class StageConversion : uint8_t {
    None,
    MagFilter,     // D3DTFG -> D3DTEXF
    MinFilter,     // D3DTFN -> D3DTEXF, anisotropic under the "enabled" setting
    MipFilter,     // D3DTFP -> D3DTEXF
    MaxAnisotropy, // 16 under the "enabled" setting
};

struct StageStateTranslation {
    uint32_t state;
    StageStateKind kind;
    uint32_t target;       // Direct3D 9 texture-stage state or first sampler state
    uint32_t secondTarget; // second sampler state, 0 for none
    StageConversion conversion;
};

namespace stateTableDetail {

constexpr StageStateTranslation stageEntry(uint32_t state, StageStateKind kind, uint32_t target,
                                           uint32_t second = 0,
                                           StageConversion conversion = StageConversion::None) {
    return {state, kind, target, second, conversion};
}

constexpr std::array<StageStateTranslation, stageStateShadowSize> makeStageStateTable() {
    std::array<StageStateTranslation, stageStateShadowSize> t{};
    using namespace StageState7;
    namespace S = SamplerState9;
    t[0] = stageEntry(0, StageStateKind::Unused, 0);
    for (uint32_t s = ColorOp; s <= AlphaArg2; ++s)
        t[s] = stageEntry(s, StageStateKind::Operation, 0);
    for (uint32_t s : {BumpEnvMat00, BumpEnvMat01, BumpEnvMat10, BumpEnvMat11, TexCoordIndex,
                       BumpEnvLScale, BumpEnvLOffset, TextureTransformFlags})
        t[s] = stageEntry(s, StageStateKind::TextureStageState, s);
    t[Address] = stageEntry(Address, StageStateKind::SamplerState, S::AddressU, S::AddressV);
    t[AddressU] = stageEntry(AddressU, StageStateKind::SamplerState, S::AddressU);
    t[AddressV] = stageEntry(AddressV, StageStateKind::SamplerState, S::AddressV);
    t[BorderColor] = stageEntry(BorderColor, StageStateKind::SamplerState, S::BorderColor);
    t[MagFilter] = stageEntry(MagFilter, StageStateKind::SamplerState, S::MagFilter, 0,
                              StageConversion::MagFilter);
    t[MinFilter] = stageEntry(MinFilter, StageStateKind::SamplerState, S::MinFilter, 0,
                              StageConversion::MinFilter);
    t[MipFilter] = stageEntry(MipFilter, StageStateKind::SamplerState, S::MipFilter, 0,
                              StageConversion::MipFilter);
    t[MipMapLodBias] = stageEntry(MipMapLodBias, StageStateKind::SamplerState, S::MipMapLodBias);
    t[MaxMipLevel] = stageEntry(MaxMipLevel, StageStateKind::SamplerState, S::MaxMipLevel);
    t[MaxAnisotropy] = stageEntry(MaxAnisotropy, StageStateKind::SamplerState, S::MaxAnisotropy,
                                  0, StageConversion::MaxAnisotropy);
    return t;
}

} // namespace stateTableDetail

// Indexed by the version-7 number; entry 0 is Unused.
inline constexpr std::array<StageStateTranslation, stageStateShadowSize>
    stageStateTranslations = stateTableDetail::makeStageStateTable();

struct StageStatePlan {
    StageStateKind kind = StageStateKind::Unused;
    bool hasStageState = false;
    StateWrite stageState = {}; // IDirect3DDevice9::SetTextureStageState(stage, ...)
    unsigned samplerCount = 0;
    StateWrite samplers[2] = {}; // IDirect3DDevice9::SetSamplerState(stage, ...)
    bool clearsTextureMapBlend = false;
};

// What SetTextureStageState(stage, state, value) sends. Every accepted state also stores
// the value, rebuilds the stage's text and marks the shader state dirty.
StageStatePlan planStageState(uint32_t state, uint32_t value, bool anisotropicEnabled);
