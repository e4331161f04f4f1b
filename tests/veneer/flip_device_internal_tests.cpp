// Flip on a device of its own, with the presentation effect of the built ddraw.dll: what the
// game set on the device survives a Flip (its viewport, its scene), the new back buffer is
// the render target, and a Present that finds the device lost exchanges nothing.
#include <string>
#include <vector>

#include "device_method_hook.h"
#include "device_state_test_device.h"
#include "directdraw/directdraw.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

namespace {

constexpr size_t devicePresentIndex = 17;

HRESULT STDMETHODCALLTYPE presentFindsTheDeviceLost(d9::IDirect3DDevice9 *, const RECT *, const RECT *, HWND,
                                                    const RGNDATA *)
{
    return D3DERR_DEVICELOST;
}

// The effect lives in the library's resources: the built ddraw.dll beside the program, mapped
// as data only, so that none of its code runs here.
HMODULE mapLibraryResources()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    return LoadLibraryExA((folder + "ddraw.dll").c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

class FlipOnDevice : public testdevice::Direct3D9TestDevice {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lookUpWriteWatchOnce());
        Direct3D9TestDevice::SetUp();
        owner = DirectDrawObject::create();
        ASSERT_NE(owner, nullptr);
        gameWindow = window;
        resources = mapLibraryResources();
        ASSERT_NE(resources, nullptr);
        ASSERT_EQ(d9::D3DXCreateEffectFromResourceA(direct3DDevice9, resources, MAKEINTRESOURCEA(1), nullptr,
                                                    nullptr, 0, nullptr, &presentEffect, nullptr),
                  D3D_OK);
        settings.appWidth = settings.displayWidth = width;
        settings.appHeight = settings.displayHeight = height;
        settings.scalingSetting = ScalingSetting::fit;
        settings.fitScaleX = settings.fitScaleY = 1.0f;
        settings.fitOffsetX = settings.fitOffsetY = 0;
        drawingState.renderTargetIsBackBuffer = true;

        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_BACKBUFFERCOUNT;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.dwBackBufferCount = 1;
        enterApiLock("");
        HRESULT created = SurfaceObject::create(owner, nullptr, desc, width, height, 32, &front);
        leaveApiLock();
        ASSERT_EQ(created, DD_OK);
        back = front->backBuffer;
        ASSERT_NE(back, nullptr);
    }
    void TearDown() override
    {
        if (drawingState.insideScene && direct3DDevice9)
            direct3DDevice9->EndScene();
        drawingState.insideScene = false;
        if (front)
            static_cast<IDirectDrawSurface *>(front)->Release();
        if (presentEffect)
            presentEffect->Release();
        presentEffect = nullptr;
        InterlockedExchange(&deviceLost, 0);
        if (owner)
            static_cast<IDirectDraw *>(owner)->Release();
        Direct3D9TestDevice::TearDown();
        if (resources)
            FreeLibrary(resources);
    }

    HRESULT flip() { return static_cast<IDirectDrawSurface7 *>(front)->Flip(nullptr, DDFLIP_WAIT); }

    // The game is between BeginScene and EndScene.
    void beginGameScene()
    {
        ASSERT_EQ(direct3DDevice9->BeginScene(), D3D_OK);
        drawingState.insideScene = true;
    }
    bool sceneOpen()
    {
        if (FAILED(direct3DDevice9->EndScene()))
            return false;
        direct3DDevice9->BeginScene();
        return true;
    }

    d9::IDirect3DSurface9 *boundTarget()
    {
        d9::IDirect3DSurface9 *target = nullptr;
        direct3DDevice9->GetRenderTarget(0, &target);
        if (target)
            target->Release();
        return target;
    }

    DirectDrawObject *owner = nullptr;
    HMODULE resources = nullptr;
    SurfaceObject *front = nullptr;
    SurfaceObject *back = nullptr;
};

TEST_F(FlipOnDevice, TheGamesViewportAndSceneSurviveAndTheNewBackBufferIsTheRenderTarget)
{
    d9::IDirect3DSurface9 *frontTarget = front->renderTarget;
    d9::IDirect3DSurface9 *backTarget = back->renderTarget;
    ASSERT_NE(frontTarget, nullptr);
    ASSERT_EQ(boundTarget(), backTarget);
    const d9::D3DVIEWPORT9 gameViewport = {8, 4, 40, 30, 0.0f, 1.0f};
    direct3DDevice9->SetViewport(&gameViewport);
    beginGameScene();

    ASSERT_EQ(flip(), DD_OK);
    EXPECT_EQ(front->renderTarget, backTarget);
    EXPECT_EQ(back->renderTarget, frontTarget);
    EXPECT_EQ(boundTarget(), frontTarget) << "the game draws on into the new back buffer";
    d9::D3DVIEWPORT9 viewport = {};
    direct3DDevice9->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, gameViewport.X);
    EXPECT_EQ(viewport.Y, gameViewport.Y);
    EXPECT_EQ(viewport.Width, gameViewport.Width);
    EXPECT_EQ(viewport.Height, gameViewport.Height);
    EXPECT_TRUE(sceneOpen()) << "the scene ended for Present is begun again";
}

TEST_F(FlipOnDevice, APresentThatFindsTheDeviceLostExchangesNothing)
{
    BYTE *frontMemory = front->pixelMemory, *backMemory = back->pixelMemory;
    d9::IDirect3DSurface9 *frontTarget = front->renderTarget;
    beginGameScene();
    {
        MethodHook lost(direct3DDevice9, devicePresentIndex, reinterpret_cast<void *>(&presentFindsTheDeviceLost),
                        deviceMethodCount);
        EXPECT_EQ(flip(), DDERR_SURFACELOST);
    }
    EXPECT_EQ(deviceLost, 1);
    EXPECT_EQ(front->pixelMemory, frontMemory);
    EXPECT_EQ(back->pixelMemory, backMemory);
    EXPECT_EQ(front->surfaceDesc.lpSurface, frontMemory);
    EXPECT_EQ(front->renderTarget, frontTarget);
    EXPECT_FALSE(sceneOpen()) << "no scene is begun after a lost Present";
    drawingState.insideScene = false;
}

} // namespace
