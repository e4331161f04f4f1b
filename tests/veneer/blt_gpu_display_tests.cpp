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

// The device draws into a surface; the game keeps the pointer a Lock of it handed out and
// writes a block through it; then a copy from another drawn surface lands over part of the
// block, and the device clears another part of it. What came after the block's writes stays
// over them: the copy's pixels and the clear's, beside the rest of the block. Onto an
// off-screen 3D surface and onto a texture the device renders into.
TEST_F(BltFromDrawnSurface, ACopyOverPixelsWrittenThroughAKeptPointerStaysOverThem)
{
    const struct {
        const char *name;
        bool texture;
    } cases[] = {{"3D surface", false}, {"render-target texture", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(device->SetRenderTarget(target, 0), DD_OK);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
        IDirectDrawSurface7 *destination =
            c.texture ? createRgbTexture(256, 256, DDSCAPS_3DDEVICE) : createRenderTarget(256, 256);
        ASSERT_NE(destination, nullptr);
        ASSERT_EQ(device->SetRenderTarget(destination, 0), DD_OK);
        D3DVIEWPORT7 whole = {0, 0, 256, 256, 0.0f, 1.0f};
        ASSERT_EQ(device->SetViewport(&whole), DD_OK);
        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof(locked);
        ASSERT_EQ(destination->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        auto row = [&](LONG y) { return reinterpret_cast<DWORD *>(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch); };
        row(255)[255] = white.rgb;
        ASSERT_EQ(destination->Unlock(nullptr), DD_OK);
        D3DRECT drawn = {200, 100, 210, 110};
        ASSERT_EQ(device->Clear(1, &drawn, D3DCLEAR_TARGET, argb(yellow), 1.0f, 0), DD_OK);
        for (LONG y = 20; y < 60; ++y)
            for (LONG x = 20; x < 120; ++x)
                row(y)[x] = red.rgb;

        RECT from = {0, 0, 40, 40}, onto = {30, 30, 70, 70};
        ASSERT_EQ(destination->Blt(&onto, target, &from, DDBLT_WAIT, nullptr), DD_OK);
        D3DRECT square = {90, 30, 110, 50};
        ASSERT_EQ(device->Clear(1, &square, D3DCLEAR_TARGET, argb(green), 1.0f, 0), DD_OK);

        SurfacePixels pixels = lockedPixels(destination);
        ASSERT_EQ(pixels.width, 256u);
        EXPECT_PIXEL_COLOUR(pixels, 50, 40, blue);   // the copy over the block
        EXPECT_PIXEL_COLOUR(pixels, 50, 65, blue);   // the copy below it
        EXPECT_PIXEL_COLOUR(pixels, 100, 40, green); // the clear over the block
        EXPECT_PIXEL_COLOUR(pixels, 25, 25, red);    // the block
        EXPECT_PIXEL_COLOUR(pixels, 115, 55, red);
        EXPECT_PIXEL_COLOUR(pixels, 205, 105, yellow);
        EXPECT_PIXEL_COLOUR(pixels, 255, 255, white);
        EXPECT_PIXEL_COLOUR(pixels, 150, 200, black);
    }
}

} // namespace
