// Blt from a render target the device drew into, on a device of the test's own: plain copies
// onto the primary, 3D surfaces and render-target textures stay on the GPU (the source is not
// read back) and the next Lock of the destination hands out the copied pixels; what the copy
// does not cover keeps the destination's own newer CPU pixels; copies that need the CPU still
// read the source back and move pixelMemory.
#include "surface_lock_support.h"

using namespace locktest;

namespace {

// GoogleTest takes ownership of the environment, so nothing here deletes it. The namespace-scope
// initialiser registers it before main runs the tests.
testing::Environment *const lockEnvironment = testing::AddGlobalTestEnvironment(new LockEnvironment);

// Both sizes halve evenly, so the stretched cases below scale by exactly two and their edges fall
// on whole pixels.
constexpr DWORD width = 64, height = 48;
// Each colour fills one channel and leaves the others at zero, so a full-intensity 32-bit clear
// such as 0xFF00FF00 has an exact 16-bit counterpart, here 0x07E0.
constexpr WORD green565 = 0x07E0, red565 = 0xF800, blue565 = 0x001F;

IDirectDrawSurface7 *as7(SurfaceObject *surface) { return static_cast<IDirectDrawSurface7 *>(surface); }

WORD pixel16(SurfaceObject *surface, DWORD x, DWORD y)
{
    // This reads pixelMemory directly, without a Lock, so looking at a pixel cannot itself cause a
    // readback. Rows are taken as tightly packed: (20, 20) on a 64-wide surface is word 20 * 64 +
    // 20 = 1300. Nothing checks the range.
    return get16(surface->pixelMemory, size_t(y) * surface->surfaceDesc.dwWidth + x);
}

// The tests tell the two paths apart by gpuWritten, which is 1 while the newest pixels are the
// device's, and by pixelMemory, which shows whether those pixels have reached the CPU.
class GpuCopy : public LockFixture {
protected:
    // A drawn frame: green, with a red square in the top left corner.
    SurfaceObject *makeDrawnSource(DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE)
    {
        SurfaceObject *source = make(withFormat(sizedDescriptor(caps, width, height), formatR5G6B5));
        // Callers must check for null: most assert on it, while the multisampling test treats it
        // as a reason to skip.
        if (!source || !source->renderTarget)
            return nullptr;
        // The order matters: the green clear covers the whole surface and would wipe out the
        // square if it came second. The right and bottom edges are exclusive, so red ends at pixel
        // 7 and green begins at 8.
        clearOnGpu(source, {0, 0, LONG(width), LONG(height)}, 0xFF00FF00);
        clearOnGpu(source, {0, 0, 8, 8}, 0xFFFF0000);
        return source;
    }
    // Whether the source's pixels stayed where the device drew them.
    static bool notReadBack(SurfaceObject *source)
    {
        // The device's pixel at (20, 20) is green, so a readback would have left 0x07E0 in memory.
        // Zero means that the memory still has its initial content.
        return source->gpuWritten == 1 && pixel16(source, 20, 20) == 0;
    }
};

TEST_F(GpuCopy, APlainCopyStaysOnTheGpuAndTheDestinationsLockFindsIt)
{
    const struct {
        const char *name;
        DWORD caps;
        RECT destination;
    } cases[] = {
        {"3D surface", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, {0, 0, LONG(width), LONG(height)}},
        {"primary", DDSCAPS_PRIMARYSURFACE, {0, 0, LONG(width), LONG(height)}},
        {"render-target texture", DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE, {0, 0, LONG(width), LONG(height)}},
        {"3D surface, stretched to half", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, {0, 0, LONG(width / 2), LONG(height / 2)}},
        {"primary, stretched to double", DDSCAPS_PRIMARYSURFACE, {0, 0, LONG(width), LONG(height)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceObject *source = makeDrawnSource();
        SurfaceObject *destination = make(withFormat(sizedDescriptor(c.caps, width, height), formatR5G6B5));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(destination, nullptr);
        // Cleared after the surfaces are made and just before the Blt, so the value checked below
        // comes from this copy and not from an earlier case.
        InterlockedExchange(&deviceRecord.presentPending, 0);
        // The case's name selects the source rectangle: with "double" in it, the 32x24 top left
        // quarter is stretched over 64x48. Renaming that case would change what it tests.
        const bool doubled = strstr(c.name, "double") != nullptr;
        RECT sourceRect = {0, 0, LONG(doubled ? width / 2 : width), LONG(doubled ? height / 2 : height)};
        RECT destinationRect = c.destination;
        ASSERT_EQ(as7(destination)->Blt(&destinationRect, as7(source), &sourceRect, DDBLT_WAIT, nullptr), DD_OK);
        // These checks have to come before lock4, because locking the destination fetches its
        // pixels and sets gpuWritten back to 0.
        EXPECT_TRUE(notReadBack(source));
        EXPECT_EQ(destination->gpuWritten, 1);
        EXPECT_EQ(deviceRecord.presentPending, (c.caps & DDSCAPS_PRIMARYSURFACE) ? 1 : 0);

        // The red square scales with the copy.
        const DWORD scaleDown = c.destination.right == LONG(width / 2) ? 2 : 1;
        // The side of the red square after scaling: 8 for a plain copy, 8 * 2 = 16 when doubled, 8
        // / 2 = 4 when halved. The checks below take the last red and first green pixel on its
        // diagonal.
        const DWORD square = 8 * (doubled ? 2 : 1) / scaleDown;
        lock4(destination);
        EXPECT_EQ(destination->gpuWritten, 0);
        EXPECT_EQ(pixel16(destination, 1, 1), red565);
        EXPECT_EQ(pixel16(destination, square - 1, square - 1), red565);
        EXPECT_EQ(pixel16(destination, square, square), green565);
        EXPECT_EQ(pixel16(destination, DWORD(c.destination.right) - 1, DWORD(c.destination.bottom) - 1), green565);
        unlock4(destination);
        // The staging copy is compared as 32-bit colour. Two pixels past the square's corner is
        // green in each case, for example (6, 6) when halved.
        EXPECT_EQ(argbText(staging(destination).at(square + 2, square + 2)), argbText(0xFF00FF00))
            << "the staging copy has the copied colours";
    }
}

TEST_F(GpuCopy, WhatACopyOfAPartLeavesKeepsTheDestinationsNewerCpuPixels)
{
    for (DWORD caps : {DWORD(DDSCAPS_PRIMARYSURFACE), DWORD(DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE),
                       DWORD(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE)}) {
        SCOPED_TRACE(caps);
        SurfaceObject *source = makeDrawnSource();
        SurfaceObject *destination = make(withFormat(sizedDescriptor(caps, width, height), formatR5G6B5));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(destination, nullptr);
        // The primary's upload waits for the presentation; the others went up at Unlock.
        BYTE *pixels = lock4(destination);
        for (DWORD i = 0; i < width * height; ++i)
            put16(pixels, i, blue565);
        unlock4(destination);

        // Both rectangles are 16x16, so nothing is stretched: (17, 17) comes from source (1, 1),
        // which is red, and (30, 30) from (14, 14), which is green.
        RECT part = {16, 16, 32, 32};
        RECT from = {0, 0, 16, 16};
        ASSERT_EQ(as7(destination)->Blt(&part, as7(source), &from, 0, nullptr), DD_OK);
        EXPECT_TRUE(notReadBack(source));
        lock4(destination);
        // Blue must survive outside the part. If the copy landed on a GPU surface that had not yet
        // received the CPU's pixels, this Lock would hand out older content here.
        EXPECT_EQ(pixel16(destination, 0, 0), blue565);
        EXPECT_EQ(pixel16(destination, 40, 40), blue565);
        EXPECT_EQ(pixel16(destination, 17, 17), red565);
        EXPECT_EQ(pixel16(destination, 30, 30), green565);
        unlock4(destination);
    }
}

TEST_F(GpuCopy, ABackBuffersPostponedUploadLandsBeforeTheCopy)
{
    SurfaceObject *source = makeDrawnSource();
    DDSURFACEDESC2 desc = withFormat(sizedDescriptor(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, width, height), formatR5G6B5);
    desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    SurfaceObject *front = make(desc);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(front, nullptr);
    SurfaceObject *back = front->backBuffer;
    ASSERT_NE(back, nullptr);
    // Through IDirectDrawSurface7 the back buffer's upload waits.
    BYTE *pixels = lock4(back);
    for (DWORD i = 0; i < width * height; ++i)
        put16(pixels, i, blue565);
    unlock4(back);
    // The precondition of the test: with the upload already done, the order checked below would
    // not be exercised.
    ASSERT_EQ(back->uploadDeferred, 1);

    RECT part = {16, 16, 32, 32};
    RECT from = {0, 0, 16, 16};
    ASSERT_EQ(as7(back)->Blt(&part, as7(source), &from, 0, nullptr), DD_OK);
    EXPECT_TRUE(notReadBack(source));
    // An upload made after the copy would paint blue over the copied square, and a dropped one
    // would leave (0, 0) without blue. The pixels below rule out both.
    EXPECT_EQ(back->uploadDeferred, 0);
    EXPECT_EQ(back->gpuWritten, 1);
    const Picture gpu = gpuPixels(back);
    // The mask drops the top byte, so only the colour channels are compared.
    EXPECT_EQ(argbText(gpu.at(0, 0) & 0xFFFFFF), argbText(0x0000FF));
    EXPECT_EQ(argbText(gpu.at(17, 17) & 0xFFFFFF), argbText(0xFF0000));
    EXPECT_EQ(argbText(gpu.at(30, 30) & 0xFFFFFF), argbText(0x00FF00));
}

TEST_F(GpuCopy, CopiesThatNeedTheCpuReadTheSourceBack)
{
    const DDPIXELFORMAT &sameFormat = formatR5G6B5;
    const struct {
        const char *name;
        DWORD destinationCaps;
        const DDPIXELFORMAT &destinationFormat;
        DWORD flags;
        DWORD ddfx;
    } cases[] = {
        {"source colour key", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, sameFormat, DDBLT_KEYSRC, 0},
        {"mirrored", DDSCAPS_PRIMARYSURFACE, sameFormat, DDBLT_DDFX, DDBLTFX_MIRRORLEFTRIGHT},
        {"another 16-bit layout", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, formatX1R5G5B5, 0, 0},
        {"system-memory destination", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, sameFormat, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceObject *source = makeDrawnSource();
        ASSERT_NE(source, nullptr);
        source->surfaceDesc.dwFlags |= DDSD_CKSRCBLT;
        // The key is set in every case, but only the one passing DDBLT_KEYSRC applies it; the
        // others must copy red as usual.
        source->surfaceDesc.ddckCKSrcBlt = {red565, red565};
        SurfaceObject *destination =
            make(withFormat(sizedDescriptor(c.destinationCaps, width, height), c.destinationFormat));
        ASSERT_NE(destination, nullptr);
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwDDFX = c.ddfx;
        // A decoy: this key counts only with DDBLT_KEYSRCOVERRIDE. If it were used in place of the
        // surface's own key, red would be copied and the corner check would fail.
        fx.ddckSrcColorkey = {1, 1};
        ASSERT_EQ(as7(destination)->Blt(nullptr, as7(source), nullptr, c.flags, &fx), DD_OK);
        EXPECT_EQ(source->gpuWritten, 0);
        EXPECT_EQ(pixel16(source, 20, 20), green565);
        EXPECT_EQ(destination->gpuWritten, 0);
        // The X1R5G5B5 destination is expected to hold the same word, although full green in that
        // layout is 0x03E0: the 16-bit values are moved as they are, not converted.
        EXPECT_EQ(pixel16(destination, 20, 20), green565);
        // With the colour key, red is skipped and the destination keeps its initial 0. Mirrored,
        // (1, 1) comes from source column 62, which is green. Otherwise the red corner arrives
        // unchanged.
        const WORD corner = c.flags & DDBLT_KEYSRC ? 0 : c.flags & DDBLT_DDFX ? green565 : red565;
        EXPECT_EQ(pixel16(destination, 1, 1), corner);
    }

    // A source the device never drew into has its current pixels in memory already.
    SurfaceObject *source = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height), formatR5G6B5));
    SurfaceObject *primary = make(withFormat(sizedDescriptor(DDSCAPS_PRIMARYSURFACE, width, height), formatR5G6B5));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(primary, nullptr);
    BYTE *pixels = lock4(source);
    put16(pixels, 0, blue565);
    unlock4(source);
    ASSERT_EQ(as7(primary)->Blt(nullptr, as7(source), nullptr, 0, nullptr), DD_OK);
    // Zero shows that the CPU path was taken, so the next line can read the pixel from memory
    // without a Lock.
    EXPECT_EQ(primary->gpuWritten, 0);
    EXPECT_EQ(pixel16(primary, 0, 0), blue565);
}

TEST_F(GpuCopy, AMultisampledSourceIsResolvedFirst)
{
    // Set before the source is made, so that the surface is created under this setting.
    settings.antialiasingSetting = AntialiasingSetting::msaa8x;
    SurfaceObject *source = makeDrawnSource();
    if (!source)
        GTEST_SKIP() << "the device makes no 8-sample render target";
    SurfaceObject *destination = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height), formatR5G6B5));
    ASSERT_NE(destination, nullptr);
    // The whole 64x48 source shrinks into 32x24, so the resolve is combined with a stretch. The
    // square becomes 4 pixels wide: (1, 1) is inside it, and (20, 20) comes from around (40, 40),
    // which is green.
    RECT half = {0, 0, LONG(width / 2), LONG(height / 2)};
    ASSERT_EQ(as7(destination)->Blt(&half, as7(source), nullptr, 0, nullptr), DD_OK);
    lock4(destination);
    EXPECT_EQ(pixel16(destination, 1, 1), red565);
    EXPECT_EQ(pixel16(destination, 20, 20), green565);
    unlock4(destination);
}

} // namespace
