// A version-7 device made by IDirect3D7::CreateDevice on a 3D-capable surface clears and draws
// into it, and Lock of the surface reads back what the device drew.
#include "device7_support.h"

namespace {

using namespace device7_support;

struct TargetCase {
    const char *name;
    bool backBuffer;
};

class Device7Draw : public DeviceFixture, public testing::WithParamInterface<TargetCase> {
protected:
    // The back buffer of a windowed flip chain or an off-screen surface.
    IDirectDrawSurface7 *target()
    {
        if (!GetParam().backBuffer)
            return createRenderTarget();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        desc.dwBackBufferCount = 1;
        IDirectDrawSurface7 *primary = createSurface(desc);
        if (!primary)
            return nullptr;
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        IDirectDrawSurface7 *back = nullptr;
        EXPECT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
        if (back)
            surfaces.push_back(back);
        return back;
    }
};

TEST_P(Device7Draw, ClearsAndDrawsAPretransformedTriangle)
{
    IDirectDrawSurface7 *surface = target();
    ASSERT_NE(surface, nullptr);
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);

    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
    ScreenVertex triangle[3];
    topLeftTriangle(triangle, 0, 0, 200, 200, 0.5f, argb(red));
    ASSERT_EQ(device->BeginScene(), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, triangle, 3, 0), DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    ASSERT_EQ(pixels.width, width);
    EXPECT_PIXEL_COLOUR(pixels, 10, 10, red);
    EXPECT_PIXEL_COLOUR(pixels, 90, 90, red);
    EXPECT_PIXEL_COLOUR(pixels, 150, 150, blue);
    EXPECT_PIXEL_COLOUR(pixels, 300, 20, blue);
    EXPECT_PIXEL_COLOUR(pixels, 20, 230, blue);
}

TEST_P(Device7Draw, ClearOfRectanglesLeavesTheRest)
{
    IDirectDrawSurface7 *surface = target();
    ASSERT_NE(surface, nullptr);
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(green), 1.0f, 0), DD_OK);
    D3DRECT rects[2] = {{10, 10, 50, 50}, {100, 100, 120, 140}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, argb(yellow), 1.0f, 0), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 10, 10, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 49, 49, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 50, 50, green);
    EXPECT_PIXEL_COLOUR(pixels, 110, 139, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 110, 140, green);
    EXPECT_PIXEL_COLOUR(pixels, 0, 0, green);
}

const TargetCase targets[] = {{"offscreen", false}, {"backbuffer", true}};
INSTANTIATE_TEST_SUITE_P(Targets, Device7Draw, testing::ValuesIn(targets),
                         [](const testing::TestParamInfo<TargetCase> &info) { return std::string(info.param.name); });

using Device7Depth = DeviceFixture;

// With a Z buffer attached before the device is made, a triangle behind one drawn earlier stays
// hidden, and a clear of the Z buffer lets it through again.
TEST_F(Device7Depth, AttachedZBufferHidesWhatLiesBehind)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(attachZBuffer(surface), nullptr);
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);

    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE), DD_OK);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, argb(black), 1.0f, 0), DD_OK);
    ScreenVertex front[3], behind[3];
    topLeftTriangle(front, 0, 0, 200, 200, 0.2f, argb(red));
    topLeftTriangle(behind, 0, 0, 300, 230, 0.8f, argb(green));
    ASSERT_EQ(device->BeginScene(), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, front, 3, 0), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, behind, 3, 0), DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 20, 20, red);
    EXPECT_PIXEL_COLOUR(pixels, 180, 60, green);
    EXPECT_PIXEL_COLOUR(pixels, 310, 230, black);

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, screenVertexFormat, behind, 3, 0), DD_OK);
    pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 20, 20, green);
}

} // namespace
