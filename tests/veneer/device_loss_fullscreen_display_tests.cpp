// A lost full-screen device through the built ddraw.dll: WM_ACTIVATEAPP(FALSE) loses it (and
// Wine minimises the window), WM_ACTIVATEAPP(TRUE) makes it ready to be reset. Lost surfaces
// are reported until RestoreAllSurfaces resets the device; what the surfaces held comes back,
// and nothing is restored while the window is minimised.
#include "flip_support.h"

#include <atomic>
#include <thread>

namespace {

using namespace flip_support;

class DeviceLoss : public GameFixture {
protected:
    void SetUp() override
    {
        // Plain Xvfb offers only its own size for a full-screen device.
        DEVMODEW screen = {};
        screen.dmSize = sizeof(screen);
        ASSERT_TRUE(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &screen));
        width = screen.dmPelsWidth;
        height = screen.dmPelsHeight;
        startDevice(L"fullscreen", DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE, width, height);
    }

    // Another application takes the screen.
    void loseDevice()
    {
        SendMessageW(window, WM_ACTIVATEAPP, FALSE, 0);
        pumpMessages();
        ASSERT_TRUE(IsIconic(window)) << "the full-screen window is minimised when it loses the screen";
    }
    // The game is switched back to: the device may be reset, but the window stays minimised
    // until it is shown again.
    void comeBack()
    {
        SendMessageW(window, WM_ACTIVATEAPP, TRUE, 0);
        pumpMessages();
    }
    void showWindowAgain()
    {
        ShowWindow(window, SW_RESTORE);
        pumpMessages();
        ASSERT_FALSE(IsIconic(window));
    }

    IDirectDrawSurface7 *createZBuffer()
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER;
        desc.dwWidth = width;
        desc.dwHeight = height;
        desc.ddpfPixelFormat.dwSize = sizeof(desc.ddpfPixelFormat);
        desc.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
        desc.ddpfPixelFormat.dwZBufferBitDepth = 16;
        desc.ddpfPixelFormat.dwZBitMask = 0xFFFF;
        return createSurface(desc);
    }

    // Writes a colour into rows [top, bottom) of a 32-bit surface through IDirectDrawSurface7.
    void fillRows(IDirectDrawSurface7 *surface, DWORD top, DWORD bottom, DWORD rgb)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        for (DWORD y = top; y < bottom; ++y) {
            DWORD *row = reinterpret_cast<DWORD *>(static_cast<BYTE *>(desc.lpSurface) + y * desc.lPitch);
            for (DWORD x = 0; x < desc.dwWidth; ++x)
                row[x] = rgb;
        }
        ASSERT_EQ(surface->Unlock(nullptr), DD_OK);
    }

    HRESULT lockAndUnlock(IDirectDrawSurface7 *surface)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        HRESULT result = surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        if (result == DD_OK)
            surface->Unlock(nullptr);
        return result;
    }

    HRESULT lockAndUnlockFirstVersion(IDirectDrawSurface7 *surface)
    {
        IDirectDrawSurface *first = surfaceAs<IDirectDrawSurface>(surface, IID_IDirectDrawSurface);
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        HRESULT result = first->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        if (result == DD_OK)
            first->Unlock(nullptr);
        first->Release();
        return result;
    }

    DWORD width = 0, height = 0;
};

TEST_F(DeviceLoss, SurfacesAreLostUntilRestoreAllSurfacesResetsTheDevice)
{
    IDirectDrawSurface7 *front = createSurface(flipChainDescriptor(1));
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *back = attachedBackBuffer(front);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dd7->RestoreAllSurfaces(), DD_OK) << "nothing to restore yet";
    EXPECT_EQ(front->IsLost(), DD_OK);
    EXPECT_EQ(dd7->TestCooperativeLevel(), DD_OK);

    loseDevice();
    EXPECT_EQ(lockAndUnlock(front), DDERR_SURFACELOST);
    EXPECT_EQ(lockAndUnlockFirstVersion(front), DDERR_SURFACELOST);
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(dd7->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE) << "lost, with the window minimised";
    // The device cannot be reset yet: nothing changes.
    EXPECT_EQ(dd7->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);

    comeBack();
    showWindowAgain();
    EXPECT_EQ(dd7->TestCooperativeLevel(), DD_OK) << "a lost device with a visible window is not reported";
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(dd7->RestoreAllSurfaces(), DD_OK);
    EXPECT_EQ(front->IsLost(), DD_OK);
    EXPECT_EQ(back->IsLost(), DD_OK);
    EXPECT_EQ(lockAndUnlock(front), DD_OK);
    fillThrough<IDirectDrawSurface7, DDSURFACEDESC2>(back, yellow.rgb);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_SCREEN_COLOUR(window, width / 2, height / 2, yellow);
    back->Release();
    front->Release();
}

// The screen of a game that draws on the primary surface: after the reset, an Unlock of one
// row shows that row over everything the surface held before the loss.
TEST_F(DeviceLoss, ThePrimarySurfacesPicturesSurviveTheReset)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7 *primary = createSurface(desc);
    ASSERT_NE(primary, nullptr);
    fillRows(primary, 0, height / 2, red.rgb);
    fillRows(primary, height / 2, height, blue.rgb);
    EXPECT_SCREEN_COLOUR(window, width / 2, height / 4, red);
    EXPECT_SCREEN_COLOUR(window, width / 2, height * 3 / 4, blue);

    loseDevice();
    EXPECT_EQ(lockAndUnlock(primary), DDERR_SURFACELOST);
    comeBack();
    showWindowAgain();
    ASSERT_EQ(dd7->RestoreAllSurfaces(), DD_OK);
    ASSERT_EQ(primary->IsLost(), DD_OK);
    fillRows(primary, 0, 1, green.rgb);
    EXPECT_SCREEN_COLOUR(window, width / 2, 0, green);
    EXPECT_SCREEN_COLOUR(window, width / 2, height / 4, red);
    EXPECT_SCREEN_COLOUR(window, width / 2, height * 3 / 4, blue);
    primary->Release();
}

// A flip chain with a Z buffer bound to the device: Reset needs every default-pool object
// gone, the surfaces' bound ones included, and the back buffer's frame comes back with it.
TEST_F(DeviceLoss, AFlipChainWithAZBufferIsResetAndItsBackBufferStillHoldsItsFrame)
{
    IDirectDrawSurface7 *front = createSurface(flipChainDescriptor(1));
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *back = attachedBackBuffer(front);
    ASSERT_NE(back, nullptr);
    IDirectDrawSurface7 *zBuffer = createZBuffer();
    ASSERT_NE(zBuffer, nullptr);
    ASSERT_EQ(back->AddAttachedSurface(zBuffer), DD_OK);
    DDSURFACEDESC2 textureDesc = {};
    textureDesc.dwSize = sizeof(textureDesc);
    textureDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    textureDesc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    textureDesc.dwWidth = textureDesc.dwHeight = 64;
    IDirectDrawSurface7 *texture = createSurface(textureDesc);
    ASSERT_NE(texture, nullptr);
    fillThrough<IDirectDrawSurface7, DDSURFACEDESC2>(texture, green.rgb);

    IDirectDrawSurface *backFirst = surfaceAs<IDirectDrawSurface>(back, IID_IDirectDrawSurface);
    fillThrough<IDirectDrawSurface, DDSURFACEDESC>(backFirst, red.rgb);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_SCREEN_COLOUR(window, width / 2, height / 2, red);
    fillThrough<IDirectDrawSurface, DDSURFACEDESC>(backFirst, blue.rgb);
    backFirst->Release();

    loseDevice();
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    comeBack();
    showWindowAgain();
    // Flip restores by itself once the window is shown.
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(front->IsLost(), DD_OK);
    EXPECT_SCREEN_COLOUR(window, width / 2, height / 2, blue);
    EXPECT_EQ(firstPixelOf(texture), green.rgb);
    EXPECT_EQ(firstPixelOf(front), blue.rgb);

    texture->Release();
    zBuffer->Release();
    back->Release();
    front->Release();
}

TEST_F(DeviceLoss, NothingIsRestoredWhileTheWindowIsMinimised)
{
    IDirectDrawSurface7 *front = createSurface(flipChainDescriptor(1));
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *back = attachedBackBuffer(front);
    ASSERT_NE(back, nullptr);
    void *frontMemory = memoryOf(front);

    loseDevice();
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
    comeBack();
    ASSERT_TRUE(IsIconic(window));
    // Ready to be reset, but minimised: Flip tries no restore, so the device stays lost.
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_SURFACELOST);
    EXPECT_EQ(memoryOf(front), frontMemory) << "a failed Flip exchanges nothing";
    EXPECT_EQ(dd7->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);

    showWindowAgain();
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(front->IsLost(), DD_OK);
    back->Release();
    front->Release();
}

TEST_F(DeviceLoss, RestoreAllSurfacesFromAnotherThreadIsDoneOnTheWindowsThread)
{
    IDirectDrawSurface7 *front = createSurface(flipChainDescriptor(1));
    ASSERT_NE(front, nullptr);
    loseDevice();
    EXPECT_EQ(front->IsLost(), DDERR_SURFACELOST);
    comeBack();
    showWindowAgain();
    std::atomic<bool> done{false};
    HRESULT result = E_FAIL;
    std::thread other([&] {
        result = dd7->RestoreAllSurfaces();
        done = true;
    });
    // The window's thread keeps pumping, as a game's message loop does.
    while (!done) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pumpMessages();
    }
    other.join();
    EXPECT_EQ(result, DD_OK);
    EXPECT_EQ(front->IsLost(), DD_OK);
    front->Release();
}

} // namespace
