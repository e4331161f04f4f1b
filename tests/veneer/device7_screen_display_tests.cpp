// What a version-7 device draws into the back buffer of a flip chain reaches the screen with
// the next Flip, as a game shows its frames.
#include "flip_support.h"

#include <d3d.h>

namespace {

using namespace flip_support;

constexpr DWORD appWidth = 640, appHeight = 480;

// The field order is what D3DFVF_XYZRHW | D3DFVF_DIFFUSE describes: position, rhw, then the packed
// colour. DrawPrimitive reads the array by that layout, so the two must change together.
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
};

class Device7Screen : public GameFixture {
protected:
    void SetUp() override { startDevice(L"windowed", DDSCL_NORMAL, appWidth, appHeight); }
};

TEST_F(Device7Screen, DrawnFrameIsShownByFlip)
{
    IDirectDrawSurface7 *front = createSurface(flipChainDescriptor(1));
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *back = attachedBackBuffer(front);
    ASSERT_NE(back, nullptr);
    IDirect3D7 *direct3D = nullptr;
    ASSERT_EQ(dd7->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3D)), S_OK);
    IDirect3DDevice7 *device = nullptr;
    ASSERT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, back, &device), DD_OK);
    ASSERT_NE(device, nullptr);

    // The test attaches no Z buffer, so the triangle's depth of 0.5 must not decide whether it is
    // drawn.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    // Background and shape pairs share no colour, so a screen still showing the first frame fails
    // the second pass.
    const NamedColour frames[2][2] = {{blue, yellow}, {green, red}};
    for (const auto &frame : frames) {
        const NamedColour &background = frame[0], &shape = frame[1];
        SCOPED_TRACE(shape.name);
        // A count of 0 with no rectangles clears the whole target.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | background.rgb, 1.0f, 0), DD_OK);
        // A triangle over the left half of the screen, wound clockwise.
        const DWORD colour = 0xFF000000 | shape.rgb;
        ScreenVertex triangle[3] = {{0, 0, 0.5f, 1, colour},
                                    {float(appWidth), 0, 0.5f, 1, colour},
                                    {0, float(appHeight), 0.5f, 1, colour}};
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, triangle, 3, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
        // The second pass draws through the same device without setting its target again, so it
        // also checks drawing after a Flip.
        ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        // With x/640 + y/480 below 1 inside the triangle, (40, 40) gives about 0.15 and (600, 440)
        // about 1.85, which is background.
        EXPECT_SCREEN_COLOUR(window, 40, 40, shape);
        EXPECT_SCREEN_COLOUR(window, appWidth - 40, appHeight - 40, background);
    }

    device->Release();
    direct3D->Release();
    back->Release();
    front->Release();
}

} // namespace
