// A windowed version-7 game draws its frame into an off-screen 3D surface and Blts it onto
// the primary: the copy reaches the screen, and a Lock of the primary afterwards hands out
// the copied pixels.
#include "device7_support.h"

namespace {

using namespace device7_support;

class BltFromDrawnSurface : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        primary = createPrimary();
        ASSERT_NE(primary, nullptr);
        target = createRenderTarget();
        ASSERT_NE(target, nullptr);
        device = createDevice(target);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    }

    // A background and a triangle over the top left half of the frame.
    void drawFrame(const NamedColour &background, const NamedColour &shape)
    {
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(background), 1.0f, 0), DD_OK);
        ScreenVertex triangle[3];
        topLeftTriangle(triangle, 0, 0, float(width), float(height), 0.5f, argb(shape));
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, triangle, 3, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
    }
    void bltToClient(RECT client, const RECT *source = nullptr)
    {
        RECT onScreen = clientOnScreen(window, client);
        ASSERT_EQ(primary->Blt(&onScreen, target, const_cast<RECT *>(source), DDBLT_WAIT, nullptr), DD_OK);
    }

    IDirectDrawSurface7 *primary = nullptr;
    IDirectDrawSurface7 *target = nullptr;
    IDirect3DDevice7 *device = nullptr;
};

TEST_F(BltFromDrawnSurface, ALockOfThePrimaryAfterTheCopyHandsOutTheDrawnPixels)
{
    drawFrame(blue, yellow);
    bltToClient({0, 0, LONG(width), LONG(height)});
    SurfacePixels pixels = lockedPixels(primary);
    ASSERT_EQ(pixels.bytes, 4u);
    EXPECT_PIXEL_COLOUR(pixels, 20, 20, yellow);
    EXPECT_PIXEL_COLOUR(pixels, width - 20, height - 20, blue);

    // A second frame stretched into the lower right quarter: the rest is the first frame's.
    drawFrame(green, red);
    bltToClient({LONG(width / 2), LONG(height / 2), LONG(width), LONG(height)});
    pixels = lockedPixels(primary);
    EXPECT_PIXEL_COLOUR(pixels, 20, 20, yellow);
    EXPECT_PIXEL_COLOUR(pixels, width / 2 + 10, height / 2 + 10, red);
    EXPECT_PIXEL_COLOUR(pixels, width - 10, height - 10, green);
    EXPECT_PIXEL_COLOUR(pixels, width - 20, height / 2 - 10, blue);
}

TEST_F(BltFromDrawnSurface, TheCopyAppearsOnScreen)
{
    drawFrame(blue, yellow);
    bltToClient({0, 0, LONG(width), LONG(height)});
    EXPECT_SCREEN_COLOUR(window, 20, 20, yellow);
    EXPECT_SCREEN_COLOUR(window, width - 20, height - 20, blue);

    // What the game wrote on the primary stays beside a later copy of a part.
    fillClientRect(primary, {0, 0, LONG(width), 50}, green.rgb);
    drawFrame(red, yellow);
    const RECT corner = {LONG(width) - 50, LONG(height) - 50, LONG(width), LONG(height)};
    bltToClient({LONG(width) - 100, LONG(height) - 100, LONG(width), LONG(height)}, &corner);
    EXPECT_SCREEN_COLOUR(window, width / 2, 25, green);
    EXPECT_SCREEN_COLOUR(window, width - 50, height - 50, red);
    EXPECT_SCREEN_COLOUR(window, 20, 150, yellow);
}

} // namespace
