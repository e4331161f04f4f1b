// The generated pixel shader whose creation Direct3D 9 refuses: the failed state is
// remembered, drawn on the fixed-function path, and not tried again at every flush.
#include <gtest/gtest.h>

#include "device_method_hook.h"
#include "device_state_test_device.h"

namespace {

// Zero-based slot in the IDirect3DDevice9 method table, counting the three IUnknown methods first.
// Another value would hook a method with a different signature.
constexpr size_t deviceCreatePixelShaderIndex = 106;

// At namespace scope because the hook takes a plain function pointer, which cannot carry test
// state.
unsigned createPixelShaderCalls = 0;

HRESULT STDMETHODCALLTYPE refuseCreatePixelShader(d9::IDirect3DDevice9 *, const DWORD *,
                                                  d9::IDirect3DPixelShader9 **shader)
{
    ++createPixelShaderCalls;
    if (shader)
        *shader = nullptr;
    return D3DERR_INVALIDCALL;
}

struct ColorVertex {
    float x, y, z, rhw;
    DWORD diffuse;
};

using FailedShaderTest = testdevice::Device7TestDevice;

TEST_F(FailedShaderTest, AFailedStateIsTriedOnceAndDrawnWithoutAShader)
{
    drawWithoutCullingOrDepth();
    MethodHook hook(deviceRecord.direct3DDevice9, deviceCreatePixelShaderIndex,
                    reinterpret_cast<void *>(refuseCreatePixelShader), deviceMethodCount);
    createPixelShaderCalls = 0;
    // A state no shader was made for yet: stage 0 takes the diffuse colour alone.
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE), DD_OK);
    const float w = float(width), h = float(height);
    const DWORD green = 0xFF00FF00;
    ColorVertex quad[6] = {{0, 0, 0.5f, 1, green}, {w, 0, 0.5f, 1, green}, {0, h, 0.5f, 1, green},
                           {0, h, 0.5f, 1, green}, {w, 0, 0.5f, 1, green}, {w, h, 0.5f, 1, green}};
    for (int flush = 0; flush < 3; ++flush) {
        // Black again each round, so green left by an earlier flush cannot pass for this one.
        clear(0xFF000000);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, quad, 6, 0), DD_OK);
        {
            // The inner scope releases the lock before the pixel is read back.
            ApiLockGuard lock;
            // Marks the shader choice as stale each round; otherwise later flushes might not look
            // for a shader, and a count of one would prove little.
            drawingState.shaderStateDirty = true;
            flushBatch();
        }
        const DWORD seen = pixelAt(width / 2, height / 2);
        EXPECT_TRUE(testdevice::closeColors(seen, green))
            << "flush " << flush << ": saw " << testdevice::colorText(seen);
    }
    // Three flushes, one attempt: 0 would mean the hook was not reached, 3 a retry at each flush.
    EXPECT_EQ(createPixelShaderCalls, 1u);
    d9::IDirect3DPixelShader9 *shader = nullptr;
    // GetPixelShader adds a reference to a shader it returns, hence the Release below.
    deviceRecord.direct3DDevice9->GetPixelShader(&shader);
    EXPECT_EQ(shader, nullptr);
    if (shader)
        shader->Release();
}

} // namespace
