// The generated pixel shaders on a Direct3D 9 device of the test's own: every text the
// generator makes for a table of stage states assembles and becomes a shader, the cache
// assembles a state once, and the cascade, the boolean switches, TEXTUREFACTOR and the
// operations beyond the blends show in the pixels drawn.
#include <gtest/gtest.h>

#include <vector>

#include "device_state_test_device.h"
#include "direct3d/device7.h"

using testdevice::closeColors;
using testdevice::colorText;

namespace {

// The members lie in the order the vertex format requires: position with rhw, then diffuse, then
// specular, 24 bytes in all. With rhw present, x and y are already screen pixels, so no transform
// or lighting touches the colours. There are no texture coordinates, so the textures of these
// tests are one colour throughout.
struct ColorVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    DWORD specular;
};
constexpr DWORD colorVertexFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;

// Adds two ways to make the device code choose a shader: drawQuad goes through the public
// DrawPrimitive and returns a pixel, while flushWithDirtyState draws nothing and leaves its result
// in deviceCaches.
class PixelShaderTest : public testdevice::Device7TestDevice {
protected:
    void SetUp() override
    {
        Device7TestDevice::SetUp();
        // An ASSERT in the base SetUp only returns from the function it stands in, so the failure
        // has to be asked for here. Without this check the next call could go through a null
        // device.
        if (HasFatalFailure())
            return;
        drawWithoutCullingOrDepth();
    }

    // A full-screen quad of one diffuse and one specular colour, drawn at once.
    DWORD drawQuad(DWORD diffuse, DWORD specular)
    {
        // The clear acts on Direct3D 9 at once, so it comes before the quad is handed over. It
        // also means that a draw with no effect reads back as black and not as the previous quad's
        // colour.
        clear(0xFF000000);
        const float w = float(width), h = float(height);
        ColorVertex quad[6] = {{0, 0, 0.5f, 1, diffuse, specular}, {w, 0, 0.5f, 1, diffuse, specular},
                               {0, h, 0.5f, 1, diffuse, specular}, {0, h, 0.5f, 1, diffuse, specular},
                               {w, 0, 0.5f, 1, diffuse, specular}, {w, h, 0.5f, 1, diffuse, specular}};
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, colorVertexFvf, quad, 6, 0), DD_OK);
        // The draw call may leave its triangles in the batch, so they are flushed before the pixel
        // is read. The centre pixel (32, 32) lies well inside the quad, away from its edges.
        flush();
        return pixelAt(width / 2, height / 2);
    }

    // Forces the shader step to run again on the current state even if no setter marked it. The
    // flag and the flush stay under one lock, since both work on shared drawing state.
    void flushWithDirtyState()
    {
        ApiLockGuard lock;
        drawingState.shaderStateDirty = true;
        flushBatch();
    }
};

// Writes the stage states into the shadow, as the setters would have stored them.
void setStage(unsigned stage, const StageState &state)
{
    // Writing the row directly bypasses the setters, so nothing is passed on to Direct3D 9. That
    // suits the text tests, which build their key from the shadow and never draw.
    uint32_t *row = deviceShadow.textureStageShadow[stage];
    row[StageState7::ColorOp] = state.colorOp;
    row[StageState7::ColorArg1] = state.colorArg1;
    row[StageState7::ColorArg2] = state.colorArg2;
    row[StageState7::AlphaOp] = state.alphaOp;
    row[StageState7::AlphaArg1] = state.alphaArg1;
    row[StageState7::AlphaArg2] = state.alphaArg2;
}

// Assembles the text of the shadow's current key the way the shader step does, without the
// message boxes of a failure (nobody would close them here).
::testing::AssertionResult currentTextAssembles(const char *what)
{
    // The key is taken from the shadow and drawingState as they stand, so a caller sets both up
    // first and then calls this.
    const std::string text = buildShaderText(currentShaderKey());
    d9::ID3DXBuffer *code = nullptr, *errors = nullptr;
    // The assembler is told to skip validation, so a text it accepts may still be an invalid
    // shader. The CreatePixelShader call below is what puts the code before the runtime and the
    // driver.
    HRESULT result = d9::D3DXAssembleShader(text.c_str(), UINT(text.size()), nullptr, nullptr,
                                            D3DXSHADER_SKIPVALIDATION, &code, &errors);
    // Copies the message into a string of its own, because the buffer that holds it is released
    // next.
    std::string errorText = errors ? static_cast<const char *>(errors->GetBufferPointer()) : "";
    if (errors)
        errors->Release();
    if (FAILED(result) || !code)
        return ::testing::AssertionFailure() << what << ": " << errorText << "\n" << text;
    d9::IDirect3DPixelShader9 *shader = nullptr;
    result = deviceRecord.direct3DDevice9->CreatePixelShader(static_cast<const DWORD *>(code->GetBufferPointer()),
                                                &shader);
    // The runtime keeps its own copy of the code, so the buffer can go before the result is
    // examined, which covers the failing path as well.
    code->Release();
    if (FAILED(result) || !shader)
        return ::testing::AssertionFailure() << what << ": CreatePixelShader failed\n" << text;
    shader->Release();
    return ::testing::AssertionSuccess();
}

// Walks every operation number from 0 up to DotProduct3 over five argument pairs at three stages,
// then the legacy blends, then one text of the greatest length. Only the making of the shaders is
// checked here; the pixel tests further down check what some of the operations draw.
TEST_F(PixelShaderTest, EveryGeneratedTextAssemblesAndBecomesAShader)
{
    using namespace TextureArg;
    const uint32_t argumentPairs[][2] = {
        {Texture, Diffuse},
        {Current, TFactor},
        {Specular | AlphaReplicate, Texture | Complement},
        {Texture | Complement | AlphaReplicate, Current | AlphaReplicate},
        {5, 6}, // selectors that have no line of their own
    };
    // Hands the current colour and alpha on unchanged. The stages before the one under test need
    // it, because a disabled stage would end the cascade before the tested stage is reached.
    const StageState passThrough = {TextureOp::SelectArg1, Current, Current,
                                    TextureOp::SelectArg1, Current, Current};
    const StageState disabled = {TextureOp::Disable, Texture, Current,
                                 TextureOp::Disable, Texture, Current};
    // The first, a middle and the last stage. For stage 3, stages 0 to 2 pass through, stage 3
    // carries the operation and stages 4 to 7 are disabled.
    for (unsigned stage : {0u, 3u, 7u}) {
        for (uint32_t op = 0; op <= TextureOp::DotProduct3; ++op) {
            for (const auto &args : argumentPairs) {
                for (unsigned s = 0; s < stageCount; ++s)
                    setStage(s, s < stage ? passThrough : disabled);
                // Alpha gets the same two arguments in the opposite order, so each selector
                // appears in both positions without a second pass over the pairs.
                setStage(stage, {op, args[0], args[1], op, args[1], args[0]});
                char what[64];
                snprintf(what, sizeof what, "stage %u op %u args 0x%X 0x%X", stage, op,
                         args[0], args[1]);
                // The assertion stops at the first failing text, since one fault in the generator
                // would otherwise repeat itself over many combinations.
                ASSERT_TRUE(currentTextAssembles(what));
            }
        }
    }

    // The legacy blend modes, with and without a bound texture, with the two switches.
    for (uint32_t blend = 1; blend <= TextureBlend::Add; ++blend) {
        for (int withTexture = 0; withTexture < 2; ++withTexture) {
            // A blend number without an entry leaves stage 0 as it was, and the text is still
            // built with that number in the shadow. Stages 1 to 7 keep what the loop above left: 1
            // to 6 pass through and 7 holds the last operation tried.
            if (const LegacyBlend *legacy = findLegacyBlend(blend))
                setStage(0, withTexture ? legacy->stateWithTexture : legacy->stateWithoutTexture);
            deviceShadow.renderStateShadow[RenderState7::TextureMapBlend] = blend;
            // One loop variable drives both switches in opposite directions: specular is on with a
            // texture, the colour key on without one. Each switch is therefore seen on and off for
            // every blend.
            deviceShadow.renderStateShadow[RenderState7::SpecularEnable] = withTexture;
            drawingState.colorKeyActive = !withTexture;
            char what[64];
            snprintf(what, sizeof what, "legacy blend %u, texture %d", blend, withTexture);
            ASSERT_TRUE(currentTextAssembles(what));
        }
    }
    // Takes the legacy blend out of the shadow again, so the text below is built without one.
    deviceShadow.renderStateShadow[RenderState7::TextureMapBlend] = 0;

    // The longest text: every stage with the longest lines, the specular add and the key.
    for (unsigned s = 0; s < stageCount; ++s)
        setStage(s, {TextureOp::AddSmooth, Texture | Complement | AlphaReplicate,
                     Current | Complement | AlphaReplicate, TextureOp::BlendTextureAlpha,
                     Texture | Complement | AlphaReplicate, Current | Complement | AlphaReplicate});
    deviceShadow.renderStateShadow[RenderState7::SpecularEnable] = 1;
    drawingState.colorKeyActive = true;
    ASSERT_TRUE(currentTextAssembles("eight full stages, specular and colour key"));
}

// Follows two cache values: the index of the shader in use and the next free slot. The first state
// fills a slot, ADD fills the one after it, and the return to MODULATE finds the first slot again
// without moving the counter.
TEST_F(PixelShaderTest, TheSameStateTwiceIsAssembledOnce)
{
    flushWithDirtyState();
    const unsigned first = deviceCaches.currentPixelShaderIndex;
    const unsigned next = deviceCaches.pixelShaderCacheNext;
    // Generated shaders start at this index, where createDevice set the counter, so a lower value
    // would mean that no generated shader was chosen.
    ASSERT_GE(first, firstGeneratedPixelShader);
    ASSERT_NE(deviceCaches.pixelShaderCache[first].shader, nullptr);
    flushWithDirtyState();
    EXPECT_EQ(deviceCaches.currentPixelShaderIndex, first);
    EXPECT_EQ(deviceCaches.pixelShaderCacheNext, next) << "nothing assembled for a state already cached";

    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD), DD_OK);
    flushWithDirtyState();
    EXPECT_EQ(deviceCaches.pixelShaderCacheNext, next + 1);
    EXPECT_NE(deviceCaches.currentPixelShaderIndex, first);
    // MODULATE is the default colour operation of stage 0, so this restores exactly the state of
    // the first flush.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), DD_OK);
    flushWithDirtyState();
    EXPECT_EQ(deviceCaches.currentPixelShaderIndex, first) << "back to the first state's shader";
    EXPECT_EQ(deviceCaches.pixelShaderCacheNext, next + 1);
}

// The two possible results are pure green from the diffuse colour and pure red from the texture
// factor, so the pixel tells which stage had the last word. Stage 2 is set up fully from the
// start, and only stage 1 changes between the draws.
TEST_F(PixelShaderTest, TheCascadeEndsAtTheFirstDisabledStage)
{
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_SELECTARG1), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TFACTOR), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFFFF0000), DD_OK);
    const DWORD drawn = drawQuad(0xFF00FF00, 0);
    EXPECT_TRUE(closeColors(drawn, 0x00FF00))
        << "stage 2 lies behind a disabled stage: expected 0x00FF00, got " << colorText(drawn);

    // Once stage 1 takes part, stage 2 does too.
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1), DD_OK);
    // Stage 1 merely passes the current colour on, so the change to red can come only from stage
    // 2.
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT), DD_OK);
    const DWORD withStage2 = drawQuad(0xFF00FF00, 0);
    EXPECT_TRUE(closeColors(withStage2, 0xFF0000))
        << "expected the texture factor 0xFF0000, got " << colorText(withStage2);
}

TEST_F(PixelShaderTest, BooleanSwitchesCountAsOnForAnyValueButZero)
{
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1), DD_OK);
    // Diffuse 0x400000 plus specular 0x004000 gives 0x404000. Without the specular add the pixel
    // would stay 0x400000.
    const DWORD withOne = drawQuad(0xFF400000, 0xFF004000);
    const unsigned shaderForOne = deviceCaches.currentPixelShaderIndex;
    EXPECT_TRUE(closeColors(withOne, 0x404000)) << "got " << colorText(withOne);

    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0xFFFFFFFF), DD_OK);
    // Read after the setter but before the draw, because the shader is chosen when the batch is
    // flushed. If the raw value went into the key, 0xFFFFFFFF would differ from 1 and the counter
    // would move.
    const unsigned next = deviceCaches.pixelShaderCacheNext;
    const DWORD withAllBits = drawQuad(0xFF400000, 0xFF004000);
    EXPECT_TRUE(closeColors(withAllBits, 0x404000)) << "got " << colorText(withAllBits);
    EXPECT_EQ(deviceCaches.currentPixelShaderIndex, shaderForOne);
    EXPECT_EQ(deviceCaches.pixelShaderCacheNext, next);

    DWORD stored = 0;
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_SPECULARENABLE, &stored), DD_OK);
    EXPECT_EQ(stored, 0xFFFFFFFFu) << "the shadow keeps the caller's value";

    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 2), DD_OK);
    // The setter updates this flag itself, so it can be checked without a draw.
    EXPECT_TRUE(drawingState.colorKeyActive);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_COLORKEYENABLE, 0), DD_OK);
    EXPECT_FALSE(drawingState.colorKeyActive);
}

TEST_F(PixelShaderTest, TextureFactorReachesTheShaderAsC6)
{
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0xFF804020), DD_OK);
    float c6[4] = {};
    // Read straight after the setter with no flush between, so the setter itself has to write the
    // constant. The bytes change order on the way: 0xFF804020 is stored as ARGB but arrives as red
    // 128/255, green 64/255, blue 32/255, alpha 1.
    ASSERT_EQ(deviceRecord.direct3DDevice9->GetPixelShaderConstantF(6, c6, 1), D3D_OK);
    EXPECT_NEAR(c6[0], 128 / 255.0f, 1e-6);
    EXPECT_NEAR(c6[1], 64 / 255.0f, 1e-6);
    EXPECT_NEAR(c6[2], 32 / 255.0f, 1e-6);
    EXPECT_NEAR(c6[3], 1.0f, 1e-6);

    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR), DD_OK);
    // White diffuse would show as 0xFFFFFF, so 0x804020 proves that the shader read the factor.
    const DWORD drawn = drawQuad(0xFFFFFFFF, 0);
    EXPECT_TRUE(closeColors(drawn, 0x804020)) << "got " << colorText(drawn);
}

TEST_F(PixelShaderTest, LegacyModulateBlendsTextureAndDiffuse)
{
    // The white texture is bound, so MODULATE shows the diffuse colour.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE), DD_OK);
    // The blend mode is also visible through the stage states: stage 0 must report MODULATE. White
    // times the diffuse colour leaves 0x336699 unchanged.
    DWORD op = 0;
    ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP, &op), DD_OK);
    EXPECT_EQ(op, DWORD(D3DTOP_MODULATE));
    const DWORD drawn = drawQuad(0xFF336699, 0);
    EXPECT_TRUE(closeColors(drawn, 0x336699)) << "got " << colorText(drawn);

    // DECALALPHA only changes the shadow.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECALALPHA), DD_OK);
    ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP, &op), DD_OK);
    EXPECT_EQ(op, DWORD(D3DTOP_MODULATE));
    DWORD blend = 0;
    ASSERT_EQ(device->GetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, &blend), DD_OK);
    EXPECT_EQ(blend, DWORD(D3DTBLEND_DECALALPHA));
}

// A 1x1 texture of one colour, bound straight on Direct3D 9 (the stage's texel wherever the
// quad samples it).
d9::IDirect3DTexture9 *bindColorTexture(DWORD stage, DWORD argb)
{
    d9::IDirect3DTexture9 *texture = nullptr;
    if (FAILED(d9::D3DXCreateTexture(deviceRecord.direct3DDevice9, 1, 1, 1, 0, d9::D3DFMT_A8R8G8B8,
                                     d9::D3DPOOL_MANAGED, &texture)) || !texture)
        return nullptr;
    d9::D3DLOCKED_RECT locked;
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        *static_cast<DWORD *>(locked.pBits) = argb;
        texture->UnlockRect(0);
    }
    // Goes past the version-7 device, whose shadow learns nothing of it. Direct3D 9 takes a
    // reference of its own while the texture is bound, and the caller owns the one returned.
    deviceRecord.direct3DDevice9->SetTexture(stage, texture);
    return texture;
}

TEST_F(PixelShaderTest, LaterTextureOperationsDrawTheirResult)
{
    // Stage 0's texel (alpha 0x80), stage 1's texel, the vertex colours and the factor; the
    // expected colours are the operations worked out on these bytes.
    constexpr DWORD texel0 = 0x804080C0, texel1 = 0xFFFF8040;
    constexpr DWORD diffuse = 0xFF204060, specular = 0xFF602000, factor = 0x408040FF;
    struct Case {
        const char *name;
        DWORD op, arg1, arg2;
        DWORD expected;
    };
    // BLENDTEXTUREALPHAPM adds arg2 scaled by one minus the texel's alpha: red is 64 + 32 *
    // 127/255, about 80 or 0x50. MODULATEINVALPHA_ADDCOLOR saturates in blue, where the factor is
    // already 0xFF. DOTPRODUCT3 sums 4 * (a - 0.5) * (b - 0.5) over the channels, giving about
    // 0.246 or 0x3F for texture and diffuse; the specular and factor pair sums to a negative
    // value, which is clamped to black.
    const Case cases[] = {
        {"BLENDTEXTUREALPHAPM", D3DTOP_BLENDTEXTUREALPHAPM, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x50A0F0},
        {"PREMODULATE", D3DTOP_PREMODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, 0x404030},
        {"MODULATEALPHA_ADDCOLOR", D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_TEXTURE, D3DTA_SPECULAR,
         0x7090C0},
        {"MODULATECOLOR_ADDALPHA", D3DTOP_MODULATECOLOR_ADDALPHA, D3DTA_TFACTOR, D3DTA_DIFFUSE,
         0x5050A0},
        {"MODULATEINVALPHA_ADDCOLOR", D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTA_TFACTOR,
         D3DTA_DIFFUSE, 0x9870FF},
        {"MODULATEINVCOLOR_ADDALPHA", D3DTOP_MODULATEINVCOLOR_ADDALPHA, D3DTA_TFACTOR,
         D3DTA_DIFFUSE, 0x507040},
        {"DOTPRODUCT3 of texture and diffuse", D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         0x3F3F3F},
        {"DOTPRODUCT3 of the texture with itself", D3DTOP_DOTPRODUCT3, D3DTA_TEXTURE,
         D3DTA_TEXTURE, 0x818181},
        {"DOTPRODUCT3 below zero", D3DTOP_DOTPRODUCT3, D3DTA_SPECULAR, D3DTA_TFACTOR, 0x000000},
    };
    d9::IDirect3DTexture9 *first = bindColorTexture(0, texel0);
    d9::IDirect3DTexture9 *second = bindColorTexture(1, texel1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, factor), DD_OK);
    // Only stage 0's operation and arguments change from case to case; textures, factor and vertex
    // colours stay fixed.
    for (const Case &c : cases) {
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, c.op), DD_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG1, c.arg1), DD_OK);
        ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, c.arg2), DD_OK);
        const DWORD drawn = drawQuad(diffuse, specular);
        EXPECT_TRUE(closeColors(drawn, c.expected))
            << c.name << ": expected " << colorText(c.expected) << ", got " << colorText(drawn);
    }
    // Binding white again drops the device's references to the two textures, so the releases below
    // give up the last ones before the device is torn down.
    deviceRecord.direct3DDevice9->SetTexture(0, deviceRecord.whiteTexture);
    deviceRecord.direct3DDevice9->SetTexture(1, deviceRecord.whiteTexture);
    first->Release();
    second->Release();
}

} // namespace
