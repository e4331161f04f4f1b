// Texture-stage states and texture bindings of every device version, and the colour-key
// constants of the generated shaders.
#include "direct3d/texture_stage.h"

#include "common/api_lock.h"
#include "core/pixel_convert.h"
#include "direct3d/device_core.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "directdraw/palette.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"

namespace {

// Channels on the 0 to 255 scale of texel bytes, not 0 to 1.
struct KeyColor {
    float red, green, blue;
};

// A colour-key value as the texel its pixel becomes: the key goes through the same
// conversion as the surface's pixels (its own masks, its palette).
KeyColor decodeColorKey(const SurfaceObject &surface, DWORD key)
{
    const DDPIXELFORMAT &format = surface.surfaceDesc.ddpfPixelFormat;
    PixelConversion conversion = selectPixelConversion(
        {surface.d3dFormat, format.dwRGBBitCount, format.dwRBitMask, format.dwGBitMask,
         format.dwBBitMask, format.dwRGBAlphaBitMask});
    if (conversion.kind == PixelConversionKind::palette8)
        setPalette(conversion, surface.palette
                                   ? reinterpret_cast<const std::uint8_t *>(surface.palette->entries)
                                   : nullptr);
    std::uint8_t pixel[4] = {};
    std::uint8_t texel[4] = {}; // blue, green, red, alpha
    // Without a conversion, or with pixels wider than four bytes, texel stays zero and the key
    // comes out as black.
    if (conversion.kind != PixelConversionKind::none && conversion.bytesPerPixel <= sizeof pixel) {
        // The key's low byte comes first, as in a surface pixel: on an 8-bit palette surface, key
        // 5 gives pixel[0] = 5 and so the colour of palette entry 5.
        memcpy(pixel, &key, sizeof pixel);
        convertPixels(conversion, pixel, texel, 1);
    }
    return {float(texel[2]), float(texel[1]), float(texel[0])};
}

} // namespace

void loadColorKeyConstants(SurfaceObject *surface)
{
    // Without a source colour key these bounds form an empty range: lower 255 is above upper 0 in
    // red, green and blue, so no texel lies between them.
    float lower[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    float upper[4] = {0.0f, 0.0f, 0.0f, 255.0f};
    if (surface && (surface->surfaceDesc.dwFlags & DDSD_CKSRCBLT)) {
        const DDCOLORKEY &key = surface->surfaceDesc.ddckCKSrcBlt;
        const KeyColor low = decodeColorKey(*surface, key.dwColorSpaceLowValue);
        const KeyColor high = decodeColorKey(*surface, key.dwColorSpaceHighValue);
        lower[0] = low.red;
        lower[1] = low.green;
        lower[2] = low.blue;
        // The half step keeps a texel equal to the high key below the bound. A single-colour key
        // of 255, 0, 255 gives lower 255, 0, 255 and upper 255.5, 0.5, 255.5.
        upper[0] = high.red + 0.5f;
        upper[1] = high.green + 0.5f;
        upper[2] = high.blue + 0.5f;
    }
    deviceRecord.direct3DDevice9->SetPixelShaderConstantF(4, lower, 1);
    deviceRecord.direct3DDevice9->SetPixelShaderConstantF(5, upper, 1);
}

// Takes a surface's texture off every stage that has it bound and puts the white texture there.
// With surfaceGoes the binding pointer is cleared too, as it would otherwise dangle; without it
// the pointer stays and only the stale mark is set.
void forgetStageTexturesOf(SurfaceObject *surface, bool surfaceGoes)
{
    // The mark lets applyRenderState bind again when the game sets the same handle value, which it
    // would otherwise skip as unchanged.
    if (deviceShadow.renderStateShadow[RenderState7::TextureHandle] == uint32_t(uintptr_t(surface)))
        drawingState.textureHandleStale = true;
    bool flushed = false;
    for (DWORD stage = 0; stage < stageCount; ++stage) {
        if (drawingState.stageTextureBinding[stage] != surface)
            continue;
        // Waiting draws still need the old texture, so the batch goes out before the first stage
        // changes; one flush serves all the stages.
        if (!flushed) {
            flushBatch();
            flushed = true;
        }
        if (deviceRecord.direct3DDevice9)
            deviceRecord.direct3DDevice9->SetTexture(stage, deviceRecord.whiteTexture);
        drawingState.stageTextureStale[stage] = true;
        if (surfaceGoes)
            drawingState.stageTextureBinding[stage] = nullptr;
    }
}

void DeviceCore::bindStageTexture(DWORD stage, SurfaceObject *surface)
{
    if (stage < stageCount) {
        // The device already has the white texture here while the binding record may still name
        // the old surface, so the batch is flushed before the stage gets a new one.
        if (drawingState.stageTextureStale[stage]) {
            flushBatch();
            drawingState.stageTextureStale[stage] = false;
        }
        drawingState.stageTextureBinding[stage] = surface;
    }
    if (surface && surface->texture) {
        deviceRecord.direct3DDevice9->SetTexture(stage, surface->texture);
        textureBound = true;
    } else {
        deviceRecord.direct3DDevice9->SetTexture(stage, deviceRecord.whiteTexture);
        textureBound = false;
    }
    // reapplyModulateForNewTexture runs right after a texture-handle bind and chooses the MODULATE
    // operations by this flag, so it must be current by then.
    if (profile.modulateFollowsTextureAlpha &&
        deviceShadow.renderStateShadow[RenderState7::TextureMapBlend] == TextureBlend::Modulate)
        textureHasAlpha = surface && surface->surfaceDesc.ddpfPixelFormat.dwRGBAlphaBitMask != 0;
    // The key test reads stage 0's texel, so only stage 0's texture decides the bounds.
    if (stage == 0)
        loadColorKeyConstants(surface);
}

// The shadow is the record that reads and shader keys use; the device gets only what the plan
// translates. When a plan clears TextureMapBlend to 0, setting the earlier blend mode again
// differs from the shadow and is applied afresh instead of being skipped.
HRESULT DeviceCore::applyTextureStageState(DWORD stage, DWORD state, DWORD value)
{
    if (stage >= stageCount)
        return E_INVALIDARG;
    if (!deviceRecord.direct3DDevice9)
        return DD_OK;
    if (state == 0 || state >= stageStateShadowSize)
        return E_INVALIDARG;
    // A replay sends values the shadow already holds, so the unchanged test must not stop it.
    if (deviceShadow.textureStageShadow[stage][state] == value && !drawingState.stateReplayActive)
        return DD_OK;

    flushBatch();
    const StageStatePlan plan = planStageState(state, value, anisotropicFilteringForced());
    if (plan.hasStageState)
        deviceRecord.direct3DDevice9->SetTextureStageState(
            stage, static_cast<d9::D3DTEXTURESTAGESTATETYPE>(plan.stageState.type), plan.stageState.value);
    for (unsigned i = 0; i < plan.samplerCount; ++i)
        deviceRecord.direct3DDevice9->SetSamplerState(stage, static_cast<d9::D3DSAMPLERSTATETYPE>(plan.samplers[i].type),
                                         plan.samplers[i].value);
    // The legacy blend mode no longer describes stage 0.
    if (plan.clearsTextureMapBlend)
        deviceShadow.renderStateShadow[RenderState7::TextureMapBlend] = 0;
    deviceShadow.textureStageShadow[stage][state] = value;
    // The stage states are part of the shader key, so the current shader may no longer fit.
    drawingState.shaderStateDirty = true;
    return DD_OK;
}

// Answers from the shadow, so it works without a Direct3D 9 device and returns the value as the
// game set it, not its translation.
HRESULT DeviceCore::readTextureStageState(DWORD stage, DWORD state, DWORD *value)
{
    if (stage >= stageCount || !value || state >= stageStateShadowSize)
        return E_INVALIDARG;
    *value = deviceShadow.textureStageShadow[stage][state];
    return DD_OK;
}
