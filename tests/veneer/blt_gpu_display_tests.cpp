// A windowed version-7 game draws its frame into an off-screen 3D surface and Blts it onto
// the primary: the copy reaches the screen, and a Lock of the primary afterwards hands out
// the copied pixels.
#include "blt_screen_support.h"

#include <d3d.h>

namespace {

using namespace screen_support;

constexpr DWORD width = 640, height = 480;
constexpr WORD blue565 = 0x001F, yellow565 = 0xFFE0, green565 = 0x07E0, red565 = 0xF800;

struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
};

class BltFromDrawnSurface : public ScreenFixture {
protected:
    void SetUp() override
    {
        startDevice(width, height, 16);
        if (HasFatalFailure())
            return;
        primary = createPrimary();
        ASSERT_NE(primary, nullptr);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        desc.dwWidth = width;
        desc.dwHeight = height;
        target = createSurface(desc);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3D)), S_OK);
        ASSERT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    }
    void TearDown() override
    {
        if (device)
            device->Release();
        if (direct3D)
            direct3D->Release();
        ScreenFixture::TearDown();
    }

    // A background and a triangle over the top left half of the frame.
    void drawFrame(DWORD background, DWORD shape)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | background, 1.0f, 0), DD_OK);
        const DWORD colour = 0xFF000000 | shape;
        ScreenVertex triangle[3] = {{0, 0, 0.5f, 1, colour},
                                    {float(width), 0, 0.5f, 1, colour},
                                    {0, float(height), 0.5f, 1, colour}};
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, triangle, 3, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
    }
    void bltToClient(RECT client, const RECT *source = nullptr)
    {
        RECT onScreen = clientOnScreen(window, client);
        ASSERT_EQ(primary->Blt(&onScreen, target, const_cast<RECT *>(source), DDBLT_WAIT, nullptr), DD_OK);
    }

    IDirectDrawSurface7 *primary = nullptr;
    IDirectDrawSurface7 *target = nullptr;
    IDirect3D7 *direct3D = nullptr;
    IDirect3DDevice7 *device = nullptr;
};

TEST_F(BltFromDrawnSurface, ALockOfThePrimaryAfterTheCopyHandsOutTheDrawnPixels)
{
    drawFrame(blue.rgb, yellow.rgb);
    bltToClient({0, 0, LONG(width), LONG(height)});
    SurfacePixels pixels = lockedPixels(primary);
    ASSERT_EQ(pixels.bytes, 2u);
    EXPECT_EQ(pixels.at(40, 40), yellow565);
    EXPECT_EQ(pixels.at(width - 40, height - 40), blue565);

    // A second frame stretched into the lower right quarter: the rest is the first frame's.
    drawFrame(green.rgb, red.rgb);
    bltToClient({LONG(width / 2), LONG(height / 2), LONG(width), LONG(height)});
    pixels = lockedPixels(primary);
    EXPECT_EQ(pixels.at(40, 40), yellow565);
    EXPECT_EQ(pixels.at(width / 2 + 20, height / 2 + 20), red565);
    EXPECT_EQ(pixels.at(width - 20, height - 20), green565);
    EXPECT_EQ(pixels.at(width - 40, height / 2 - 10), blue565);
}

TEST_F(BltFromDrawnSurface, TheCopyAppearsOnScreen)
{
    drawFrame(blue.rgb, yellow.rgb);
    bltToClient({0, 0, LONG(width), LONG(height)});
    EXPECT_SCREEN_COLOUR(window, 40, 40, yellow);
    EXPECT_SCREEN_COLOUR(window, width - 40, height - 40, blue);

    // What the game wrote on the primary stays beside a later copy of a part.
    fillClientRect(primary, {0, 0, LONG(width), 100}, green565);
    drawFrame(red.rgb, yellow.rgb);
    const RECT corner = {LONG(width) - 100, LONG(height) - 100, LONG(width), LONG(height)};
    bltToClient({LONG(width) - 200, LONG(height) - 200, LONG(width), LONG(height)}, &corner);
    EXPECT_SCREEN_COLOUR(window, 320, 50, green);
    EXPECT_SCREEN_COLOUR(window, width - 100, height - 100, red);
    EXPECT_SCREEN_COLOUR(window, 40, 300, yellow);
}

} // namespace
