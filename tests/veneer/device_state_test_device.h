/*
 * Gives device tests a real Direct3D 9 device in the global records that the code under test
 * reads, and a way to see what was drawn. SetUp empties the shared state, opens a window and
 * creates the device; the derived fixture then puts a version-7 device on top. A test draws
 * through that device, flushes the batch and reads a pixel of the back buffer. TearDown undoes
 * this in reverse, since the upper objects use the lower ones.
 */
#pragma once
// A small windowed Direct3D 9 device made the process's direct3DDevice9, with what device
// creation would have prepared for the device code: the white texture on every stage and
// both caches ready to fill. Also empties the shared device state around each test, since
// the internal tests run without DllMain.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/api_lock.h"
#include "common/direct3d9_helpers.h"
#include "common/platform.h"
#include "direct3d/device7.h"
#include "direct3d/device_core.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "direct3d/pixel_shader.h"
#include "directdraw/process_state.h"

namespace testdevice {

// The flag is a static of an inline function, so all test sources in the program share it and the
// lock is initialised once, however many fixtures run.
inline void initialiseApiLockOnce()
{
    static bool done = false;
    if (!done) {
        initialiseApiLock();
        done = true;
    }
}

// Leaves the caches alone: they hold Direct3D 9 objects and are emptied separately, while the
// device still exists.
inline void resetSharedDeviceState()
{
    deviceShadow.reset();
    drawingState.reset();
    liveDevices::reset();
    drawBatch.reset();
}

inline void emptyCaches()
{
    deviceCaches.reset();
}

// A0R8G8B8 as 0xAARRGGBB with the alpha dropped.
inline DWORD rgb(DWORD color) { return color & 0x00FFFFFF; }

// Compares blue, green and red in turn and ignores alpha. The tolerance absorbs rounding in the
// shader: at 2, 0x3F matches 0x41 but not 0x42.
inline bool closeColors(DWORD a, DWORD b, int tolerance = 2)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (ca - cb > tolerance || cb - ca > tolerance)
            return false;
    }
    return true;
}

inline std::string colorText(DWORD color)
{
    char text[16];
    snprintf(text, sizeof text, "0x%06lX", static_cast<unsigned long>(rgb(color)));
    return text;
}

class Direct3D9TestDevice : public ::testing::Test {
protected:
    static constexpr UINT width = 64;
    static constexpr UINT height = 64;

    void SetUp() override
    {
        initialiseApiLockOnce();
        resetSharedDeviceState();
        emptyCaches();

        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "VeneerDeviceStateTest";
        // The class outlives the test, so from the second test on this call fails because the name
        // is taken. The result is ignored, and CreateWindowA finds the class already registered.
        RegisterClassA(&windowClass);
        window = CreateWindowA("VeneerDeviceStateTest", "device state", WS_OVERLAPPEDWINDOW, 0, 0,
                               width + 32, height + 64, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr);

        deviceRecord.direct3D9 = d9::Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(deviceRecord.direct3D9, nullptr);
        createDevice();
    }

    // A device as SetDisplayMode leaves it: white texture on every stage, empty caches.
    void createDevice()
    {
        d9::D3DPRESENT_PARAMETERS parameters = {};
        // The back buffer's size is given outright, so it is 64 by 64 whatever client area the
        // window frame leaves.
        parameters.BackBufferWidth = width;
        parameters.BackBufferHeight = height;
        parameters.BackBufferFormat = d9::D3DFMT_A8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = d9::D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = window;
        parameters.Windowed = TRUE;
        // The depth buffer is needed by clear(), which clears target and depth together; Direct3D
        // 9 refuses the depth flag when there is none.
        parameters.EnableAutoDepthStencil = TRUE;
        parameters.AutoDepthStencilFormat = d9::D3DFMT_D24S8;
        ASSERT_EQ(deviceRecord.direct3D9->CreateDevice(0, d9::D3DDEVTYPE_HAL, window,
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                          &deviceRecord.direct3DDevice9),
                  D3D_OK);
        gameWindowRecord.gameWindow = window;

        d9::D3DCAPS9 caps = {};
        deviceRecord.direct3DDevice9->GetDeviceCaps(&caps);
        deviceRecord.pixelShader20Available = caps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
        ASSERT_TRUE(deviceRecord.pixelShader20Available);

        ASSERT_EQ(d9::D3DXCreateTexture(deviceRecord.direct3DDevice9, 1, 1, 1, 0, d9::D3DFMT_A8R8G8B8,
                                        d9::D3DPOOL_MANAGED, &deviceRecord.whiteTexture),
                  D3D_OK);
        d9::D3DLOCKED_RECT locked;
        ASSERT_EQ(deviceRecord.whiteTexture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        *static_cast<DWORD *>(locked.pBits) = 0xFFFFFFFF;
        deviceRecord.whiteTexture->UnlockRect(0);
        for (DWORD stage = 0; stage < 8; ++stage)
            deviceRecord.direct3DDevice9->SetTexture(stage, deviceRecord.whiteTexture);
        // Emptying the caches came earlier in SetUp, so the counter is set here, last. Generated
        // shaders take slots from this index upwards.
        deviceCaches.pixelShaderCacheNext = firstGeneratedPixelShader;
    }

    void releaseDevice()
    {
        // The cached objects belong to the device, so they go before it, as does the white
        // texture.
        emptyCaches();
        releaseAndClear(deviceRecord.whiteTexture);
        releaseAndClear(deviceRecord.direct3DDevice9);
    }

    void TearDown() override
    {
        releaseDevice();
        resetSharedDeviceState();
        // TearDown also runs after a SetUp that failed half way, so neither the Direct3D object
        // nor the window can be taken for granted.
        if (deviceRecord.direct3D9)
            deviceRecord.direct3D9->Release();
        deviceRecord.direct3D9 = nullptr;
        // What the test set by hand goes with the rest of the device and the window.
        resetDeviceRecord();
        resetGameWindowRecord();
        if (window)
            DestroyWindow(window);
        window = nullptr;
    }

    void clear(DWORD color)
    {
        // Works on Direct3D 9 directly and does not flush, so triangles still in the batch would
        // be drawn over the cleared target later.
        deviceRecord.direct3DDevice9->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
    }

    // The back buffer, read back exactly.
    bool readBack(DWORD (&pixels)[height][width])
    {
        d9::IDirect3DSurface9 *backBuffer = nullptr;
        d9::IDirect3DSurface9 *copy = nullptr;
        bool done = false;
        // A render target cannot be read in place, so it is copied to a system-memory surface,
        // which must have the same size and format. The chain stops at the first failure, and the
        // releases below cover whatever was obtained.
        if (SUCCEEDED(deviceRecord.direct3DDevice9->GetBackBuffer(0, 0, d9::D3DBACKBUFFER_TYPE_MONO, &backBuffer)) &&
            SUCCEEDED(deviceRecord.direct3DDevice9->CreateOffscreenPlainSurface(width, height, d9::D3DFMT_A8R8G8B8,
                                                                   d9::D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(deviceRecord.direct3DDevice9->GetRenderTargetData(backBuffer, copy))) {
            d9::D3DLOCKED_RECT locked;
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                // Copied row by row, because the surface's pitch may be larger than the 256 bytes
                // of 64 pixels.
                for (UINT y = 0; y < height; ++y)
                    memcpy(pixels[y], static_cast<BYTE *>(locked.pBits) + y * locked.Pitch,
                           width * sizeof(DWORD));
                copy->UnlockRect();
                done = true;
            }
        }
        if (copy)
            copy->Release();
        if (backBuffer)
            backBuffer->Release();
        return done;
    }

    DWORD pixelAt(UINT x, UINT y)
    {
        static DWORD pixels[height][width];
        // The failure value has a non-zero top byte, which rgb() clears in every real pixel, so it
        // stands out in a direct comparison.
        if (!readBack(pixels))
            return 0xDEADBEEF;
        return rgb(pixels[y][x]);
    }

    HWND window = nullptr;
};

// The Direct3D 9 test device with a version-7 device on it, made as CreateDevice makes one
// without a render target (which replays the shadow state into Direct3D 9).
class Device7TestDevice : public Direct3D9TestDevice {
protected:
    void SetUp() override
    {
        Direct3D9TestDevice::SetUp();
        if (HasFatalFailure())
            return;
        // Creation replays state into the shared device, so it runs under the API lock.
        ApiLockGuard lock;
        device = Direct3DDevice7Object::create(nullptr, nullptr);
        ASSERT_NE(device, nullptr);
    }

    void TearDown() override
    {
        // The version-7 device is released while the Direct3D 9 device below it is still alive. It
        // is null if SetUp failed early.
        if (device)
            device->Release();
        device = nullptr;
        Direct3D9TestDevice::TearDown();
    }

    // Pre-transformed test geometry is drawn whatever its winding and depth.
    void drawWithoutCullingOrDepth()
    {
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
    }

    void flush()
    {
        // flushBatch is an internal function, so the lock is taken here on its behalf.
        ApiLockGuard lock;
        flushBatch();
    }

    Direct3DDevice7Object *device = nullptr;
};

} // namespace testdevice
