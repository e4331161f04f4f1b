// A viewport's Clear and Clear2 mark what they cleared as newer than its memory: the render
// target a device gave the viewport, and that target's Z buffer.
#include <gtest/gtest.h>

#include "surface_lock_support.h"
#include "direct3d/device_core.h"
#include "direct3d/draw_batch.h"
#include "direct3d/viewport.h"

using namespace locktest;

namespace {

// Checks which surfaces a viewport's clear marks by watching their gpuWritten counters. The
// fixture makes a target and a depth surface and attaches its own device to the viewport; each
// test then decides whether the target is attached, whether depth is linked to it, and whether a
// Direct3D 9 device exists. Counters are zeroed just before the clear, so what they hold
// afterwards comes from that call.
testing::Environment *const lockEnvironment = testing::AddGlobalTestEnvironment(new LockEnvironment);

class ViewportClear : public LockFixture {
protected:
    void SetUp() override
    {
        LockFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // tested for here.
        if (HasFatalFailure())
            return;
        drawBatch.reset();
        target = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 32, 32));
        depth = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 32, 32));
        ASSERT_NE(target, nullptr);
        ASSERT_NE(depth, nullptr);
        viewport = ViewportObject::create();
        ASSERT_NE(viewport, nullptr);
        // A viewport clears only for the device it was added to.
        viewport->attachDevice(&device);
    }
    void TearDown() override
    {
        // The tests link depth by plain assignment, so the link is taken back by hand before the
        // base fixture tears down.
        if (target)
            target->zBuffer = nullptr;
        if (viewport)
            viewport->Release();
        LockFixture::TearDown();
    }

    int front = 0;
    // Lives as long as the fixture, and so outlasts the viewport that TearDown releases.
    DeviceCore device{device3Profile, &front};
    SurfaceObject *target = nullptr;
    SurfaceObject *depth = nullptr;
    ViewportObject *viewport = nullptr;
};

TEST_F(ViewportClear, EachFlagMarksItsOwnSurface)
{
    const struct {
        const char *name;
        bool clear2;
        DWORD flags;
        bool withZBuffer;
        LONG targetWritten, depthWritten;
    } cases[] = {
        {"Clear of the target", false, D3DCLEAR_TARGET, true, 1, 0},
        {"Clear of the Z buffer", false, D3DCLEAR_ZBUFFER, true, 0, 1},
        {"Clear2 of both", true, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, true, 1, 1},
        {"Clear of the Z buffer of a target without one", false, D3DCLEAR_ZBUFFER, false, 0, 0},
    };
    for (const auto &c : cases) {
        target->gpuWritten = depth->gpuWritten = 0;
        // In the last case depth still exists but is not linked; its count of 0 shows that a clear
        // finds it through the target alone.
        target->zBuffer = c.withZBuffer ? depth : nullptr;
        viewport->attachRenderTarget(target);
        if (c.clear2)
            EXPECT_EQ(viewport->Clear2(0, nullptr, c.flags, 0xFF102030, 1.0f, 0), DD_OK) << c.name;
        else
            EXPECT_EQ(viewport->Clear(0, nullptr, c.flags), DD_OK) << c.name;
        EXPECT_EQ(target->gpuWritten, c.targetWritten) << c.name;
        EXPECT_EQ(depth->gpuWritten, c.depthWritten) << c.name;
    }
}

TEST_F(ViewportClear, AViewportWithoutTargetMarksNothing)
{
    // Depth is linked, but attachRenderTarget is not called, so the viewport has no way to either
    // surface.
    target->zBuffer = depth;
    target->gpuWritten = depth->gpuWritten = 0;
    EXPECT_EQ(viewport->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), DD_OK);
    EXPECT_EQ(target->gpuWritten, 0);
    EXPECT_EQ(depth->gpuWritten, 0);
}

TEST_F(ViewportClear, WithoutADeviceNothingIsCleared)
{
    viewport->attachRenderTarget(target);
    target->gpuWritten = 0;
    // Taken out of the shared record for two calls and put back before the last check. The checks
    // between are EXPECTs, which do not return early and skip the restoring.
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    deviceRecord.direct3DDevice9 = nullptr;
    EXPECT_EQ(viewport->Clear(0, nullptr, D3DCLEAR_TARGET), DD_OK);
    EXPECT_EQ(viewport->Clear2(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), DD_OK);
    deviceRecord.direct3DDevice9 = device;
    EXPECT_EQ(target->gpuWritten, 0);
}

} // namespace
