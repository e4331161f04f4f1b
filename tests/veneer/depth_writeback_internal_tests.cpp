// Unlock of a Z buffer the game wrote, on a device of the test's own: the written depth
// reaches the Z buffer's depth surface, so that a later draw with ZFUNC LESS is accepted and
// rejected where the written depth says; runs of nearly equal depth merge into one
// triangle; the device's state is left as it was.
#include "depth_test_support.h"

using namespace depthtest;

namespace {

testing::Environment *const lockEnvironment = testing::AddGlobalTestEnvironment(new LockEnvironment);

using DepthWriteBack = DepthFixture;

constexpr DWORD red = 0xFFFF0000, black = 0xFF000000;

// Fills the Z buffer's pixels: the left part of each row at one depth, the rest at another.
void writeSplitDepth(BYTE *pixels, DWORD bytes, DWORD width, DWORD height, DWORD split,
                     DWORD left, DWORD right)
{
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x)
            putDepth(pixels, bytes, size_t(y) * width + x, x < split ? left : right);
}

class DepthWriteBackTest : public DepthWriteBack {
protected:
    // Draws red at depth 0.5 with ZFUNC LESS over the whole target and checks that it lands
    // exactly right of split, where the written depth is farther.
    void expectDrawAcceptedRightOf(DWORD split)
    {
        clearColor(black);
        drawRectangle(RECT{0, 0, LONG(width), LONG(height)}, 0.5f, red, d9::D3DCMP_LESS, FALSE);
        const Picture drawn = gpuPixels(target);
        int wrong = 0;
        for (DWORD y = 0; y < height && wrong < 5; ++y)
            for (DWORD x = 0; x < width && wrong < 5; ++x) {
                const DWORD want = x < split ? black : red;
                if (drawn.at(x, y) != want) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << argbText(drawn.at(x, y))
                                  << ", expected " << argbText(want);
                    ++wrong;
                }
            }
    }
};

TEST_F(DepthWriteBackTest, WrittenDepthDecidesWhereALaterDrawLands)
{
    for (const DepthForm &form : depthForms) {
        for (bool readBackFirst : {false, true}) {
            SCOPED_TRACE(depthCaseName(form, readBackFirst ? "after a read-back" : "before any read-back"));
            makeTargetWithZBuffer(form.bits, form.stencilBits);
            if (HasFatalFailure())
                return;
            if (readBackFirst) {
                turnIntoDepthTexture();
                if (HasFatalFailure())
                    return;
            }
            const DWORD bytes = form.bits / 8, largest = largestDepth(bytes);
            const DWORD split = 21;
            BYTE *pixels = lock4(zBuffer);
            writeSplitDepth(pixels, bytes, width, height, split, DWORD(0.3 * largest), DWORD(0.7 * largest));
            unlock4(zBuffer);
            EXPECT_EQ(zBuffer->isLocked, 0);
            EXPECT_EQ(drawBatch.vertexCount, 0u);
            EXPECT_EQ(drawBatch.fvf, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1));
            expectDrawAcceptedRightOf(split);
        }
    }
}

// The game's depth goes into the Z buffer's own depth surface, whichever the device uses.
TEST_F(DepthWriteBackTest, TheZBufferItselfTakesTheDepth)
{
    makeTargetWithZBuffer(16, 0);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(deviceRecord.direct3DDevice9->SetDepthStencilSurface(nullptr), D3D_OK);
    BYTE *pixels = lock4(zBuffer);
    writeSplitDepth(pixels, 2, width, height, 40, 0x2000, 0xE000);
    unlock4(zBuffer);
    EXPECT_EQ(deviceDepth(), nullptr) << "the device's own choice of depth stays";
    bind();
    expectDrawAcceptedRightOf(40);
}

// A game with a depth bias (ZBIAS) still gets every pixel's depth exactly as it wrote it,
// and keeps its bias; so does a wireframe game its fill mode.
TEST_F(DepthWriteBackTest, DepthBiasAndFillModeDoNotBendTheWrittenDepth)
{
    const float bias = 0.5f;
    DWORD biasBits;
    memcpy(&biasBits, &bias, sizeof biasBits);
    struct Case {
        const char *name;
        DWORD fillMode;
        DWORD depthBias;
    };
    const Case cases[] = {
        {"depth bias 0.5", d9::D3DFILL_SOLID, biasBits},
        {"wireframe", d9::D3DFILL_WIREFRAME, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        makeTargetWithZBuffer(16, 0);
        if (HasFatalFailure())
            return;
        d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
        device->SetRenderState(d9::D3DRS_FILLMODE, k.fillMode);
        device->SetRenderState(d9::D3DRS_DEPTHBIAS, k.depthBias);
        BYTE *pixels = lock4(zBuffer);
        writeSplitDepth(pixels, 2, width, height, 21, DWORD(0.3 * 65535), DWORD(0.7 * 65535));
        unlock4(zBuffer);

        DWORD value = 0;
        device->GetRenderState(d9::D3DRS_FILLMODE, &value);
        EXPECT_EQ(value, k.fillMode);
        device->GetRenderState(d9::D3DRS_DEPTHBIAS, &value);
        EXPECT_EQ(value, k.depthBias);
        device->SetRenderState(d9::D3DRS_FILLMODE, d9::D3DFILL_SOLID);
        device->SetRenderState(d9::D3DRS_DEPTHBIAS, 0);
        expectDrawAcceptedRightOf(21);
    }
}

TEST_F(DepthWriteBackTest, TheDevicesStateIsLeftAsItWas)
{
    makeTargetWithZBuffer(16, 0);
    if (HasFatalFailure())
        return;
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    const d9::D3DVIEWPORT9 gameViewport = {8, 8, 16, 16, 0.25f, 0.75f};
    ASSERT_EQ(device->SetViewport(&gameViewport), D3D_OK);
    device->SetRenderState(d9::D3DRS_ZFUNC, d9::D3DCMP_GREATER);
    device->SetRenderState(d9::D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(d9::D3DRS_COLORWRITEENABLE, 0x7);
    device->SetRenderState(d9::D3DRS_STENCILENABLE, TRUE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetPixelShader(nullptr);
    clearColor(black);
    BYTE *pixels = lock4(zBuffer);
    writeSplitDepth(pixels, 2, width, height, 0, 0, 0x8000);
    unlock4(zBuffer);

    d9::D3DVIEWPORT9 viewport = {};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, gameViewport.X);
    EXPECT_EQ(viewport.Width, gameViewport.Width);
    EXPECT_EQ(viewport.MinZ, gameViewport.MinZ);
    EXPECT_EQ(viewport.MaxZ, gameViewport.MaxZ);
    DWORD value = 0;
    device->GetRenderState(d9::D3DRS_ZFUNC, &value);
    EXPECT_EQ(value, DWORD(d9::D3DCMP_GREATER));
    device->GetRenderState(d9::D3DRS_ZWRITEENABLE, &value);
    EXPECT_EQ(value, DWORD(FALSE));
    device->GetRenderState(d9::D3DRS_COLORWRITEENABLE, &value);
    EXPECT_EQ(value, 0x7u);
    device->GetRenderState(d9::D3DRS_STENCILENABLE, &value);
    EXPECT_EQ(value, DWORD(TRUE));
    device->GetFVF(&value);
    EXPECT_EQ(value, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    d9::IDirect3DPixelShader9 *shader = nullptr;
    device->GetPixelShader(&shader);
    EXPECT_EQ(shader, nullptr);
    if (shader)
        shader->Release();
    EXPECT_EQ(deviceDepth(), zBuffer->renderTarget);
    // Nothing drawn into the colours.
    const Picture colors = gpuPixels(target);
    EXPECT_EQ(argbText(colors.at(20, 20)), argbText(black));
}

TEST_F(DepthWriteBackTest, AnUnlockWithoutWritesDrawsNothingAndKeepsTheLock)
{
    makeTargetWithZBuffer(16, 0);
    if (HasFatalFailure())
        return;
    clearDepth(RECT{0, 0, LONG(width), LONG(height)}, 1.0f);
    zBuffer->gpuWritten = 0;
    lock4(zBuffer);
    unlock4(zBuffer);
    EXPECT_EQ(zBuffer->isLocked, 1);
    // The device's depth is still the cleared one: everything passes LESS.
    expectDrawAcceptedRightOf(0);
}

// Runs of values within 50 of their first value become one triangle at that first value;
// below 50 every pixel is a run of its own. Seen through a read-back after the write-back
// (each 2 x 2 block of the read-back shows one of its pixels, so the values come in pairs).
TEST_F(DepthWriteBackTest, NearlyEqualValuesMergeIntoOneRun)
{
    makeTargetWithZBuffer(16, 0);
    if (HasFatalFailure())
        return;
    turnIntoDepthTexture();
    if (HasFatalFailure())
        return;
    struct Case {
        const char *name;
        DWORD written[8];
        DWORD shown[8];
    };
    const Case cases[] = {
        {"merged", {1000, 1040, 1051, 1051, 20000, 20050, 20051, 20051},
         {1000, 1000, 1051, 1051, 20000, 20000, 20051, 20051}},
        {"below the tolerance", {10, 10, 30, 30, 40, 40, 40, 40}, {10, 10, 30, 30, 40, 40, 40, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BYTE *pixels = lock4(zBuffer);
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x)
                putDepth(pixels, 2, size_t(y) * width + x, x < 8 ? c.written[x] : 0xFFFF);
        unlock4(zBuffer);
        ASSERT_EQ(zBuffer->isLocked, 0);
        zBuffer->gpuWritten = 1;
        pixels = lock4(zBuffer);
        for (DWORD y = 0; y < 4; ++y)
            for (DWORD x = 0; x < 8; ++x) {
                const DWORD got = depthAt(pixels, 2, size_t(y) * width + x);
                const DWORD want = c.shown[x];
                EXPECT_LE(got > want ? got - want : want - got, 1u)
                    << "depth at (" << x << ", " << y << ") is " << got << ", expected " << want;
            }
        unlock4(zBuffer);
    }
}

} // namespace
