// The render states of every device version as Direct3D 9 render states, sampler states of
// stage 0, stage-0 operations, pixel-shader constants and text, or the shadow alone.
#include <stdint.h>

#include "common/api_lock.h"
#include "direct3d/device_core.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

namespace {

void writeStageZeroOperations(const StageState &state)
{
    uint32_t *row = deviceShadow.textureStageShadow[0];
    row[StageState7::ColorOp] = state.colorOp;
    row[StageState7::ColorArg1] = state.colorArg1;
    row[StageState7::ColorArg2] = state.colorArg2;
    row[StageState7::AlphaOp] = state.alphaOp;
    row[StageState7::AlphaArg1] = state.alphaArg1;
    row[StageState7::AlphaArg2] = state.alphaArg2;
}

} // namespace

HRESULT DeviceCore::applyRenderState(DWORD state, DWORD value)
{
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    // Numbers past the last version-7 state have no translation and no room in the shadow.
    if (state == 0 || state >= renderStateShadowSize)
        return DD_OK;
    const bool handleRebinds = state == RenderState7::TextureHandle && drawingState.textureHandleStale;
    if (deviceShadow.renderStateShadow[state] == value && !drawingState.stateReplayActive && !handleRebinds)
        return DD_OK;
    // The states a later interface version added mean nothing to this version's games.
    if (state > profile.lastTranslatedRenderState) {
        deviceShadow.renderStateShadow[state] = value;
        return DD_OK;
    }

    // A texture handle is the address of one of our surfaces. One that names none (a texture
    // released since, a stale or made-up value) is never looked into: it binds the white
    // texture and the draws go on, as they would with no texture, while the shadow keeps
    // the value the game set.
    SurfaceObject *handleSurface = nullptr;
    if (state == RenderState7::TextureHandle && value != 0)
        handleSurface = surfaceFromInterface(reinterpret_cast<const void *>(static_cast<uintptr_t>(value)));

    flushBatch();
    const RenderStatePlan plan = profile.planRenderState(state, value, anisotropicFilteringForced());
    if (plan.hasRenderState)
        deviceRecord.direct3DDevice9->SetRenderState(static_cast<d9::D3DRENDERSTATETYPE>(plan.renderState.type),
                                        plan.renderState.value);
    for (unsigned i = 0; i < plan.samplerCount; ++i)
        deviceRecord.direct3DDevice9->SetSamplerState(0, static_cast<d9::D3DSAMPLERSTATETYPE>(plan.samplers[i].type),
                                         plan.samplers[i].value);
    for (unsigned i = 0; i < plan.stageShadowCount; ++i)
        deviceShadow.textureStageShadow[0][plan.stageShadow[i].type] = plan.stageShadow[i].value;

    switch (plan.kind) {
    case RenderStateKind::TextureHandle:
        // A handle that names no surface may name a new one at the next set.
        drawingState.textureHandleStale = value != 0 && !handleSurface;
        if (profile.executeBufferStates) {
            textureBound = handleSurface && handleSurface->texture;
            deviceRecord.direct3DDevice9->SetTexture(0, textureBound ? handleSurface->texture : deviceRecord.whiteTexture);
            drawingState.stageTextureBinding[0] = handleSurface;
            drawingState.stageTextureStale[0] = false;
            break;
        }
        bindStageTexture(0, handleSurface);
        reapplyModulateForNewTexture();
        break;
    case RenderStateKind::TextureMapBlend:
        if (profile.executeBufferStates) {
            if (const ExecuteBlend *blend = findExecuteBlend(value))
                writeStageZeroOperations(blend->stage0);
        } else if (const LegacyBlend *blend = findLegacyBlend(value))
            writeStageZeroOperations(blendSeesTexture(value) ? blend->stateWithTexture
                                                             : blend->stateWithoutTexture);
        break;
    case RenderStateKind::TextureFactor: {
        const std::array<float, 4> factor = textureFactorConstant(value);
        deviceRecord.direct3DDevice9->SetPixelShaderConstantF(6, factor.data(), 1);
        break;
    }
    case RenderStateKind::ColorKeyEnable:
        drawingState.colorKeyActive = value != 0;
        break;
    default:
        break;
    }
    if (plan.shaderStateDirty)
        drawingState.shaderStateDirty = true;
    if (state == RenderState7::Lighting && profile.version == DeviceVersion::seven)
        drawingState.version7Lighting = value != 0;
    deviceShadow.renderStateShadow[state] = value;
    return DD_OK;
}

bool DeviceCore::blendSeesTexture(DWORD blend) const
{
    if (blend == TextureBlend::Modulate && profile.modulateFollowsTextureAlpha)
        return textureHasAlpha;
    return textureBound;
}

void DeviceCore::reapplyModulateForNewTexture()
{
    // MODULATE takes its alpha from the texture only when there is one to take it from:
    // apply it again for the new binding.
    if (deviceShadow.renderStateShadow[RenderState7::TextureMapBlend] != TextureBlend::Modulate)
        return;
    const bool savedReplayActive = drawingState.stateReplayActive;
    drawingState.stateReplayActive = true;
    applyRenderState(RenderState7::TextureMapBlend, TextureBlend::Modulate);
    drawingState.stateReplayActive = savedReplayActive;
}

HRESULT DeviceCore::readRenderState(DWORD state, DWORD *value)
{
    if (!value || state == 0 || state >= renderStateShadowSize)
        return E_INVALIDARG;
    *value = deviceShadow.renderStateShadow[state];
    return DD_OK;
}
