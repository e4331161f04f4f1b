// Lock after a device draw, on a device of the test's own: what the device drew comes back
// into pixelMemory in the surface's own format, the staging copy keeps the device's colours,
// and the read-back itself does not count as a change.
#include "surface_lock_support.h"

using namespace locktest;

namespace {

testing::Environment *const lockEnvironment = testing::AddGlobalTestEnvironment(new LockEnvironment);

using ReadBack = LockFixture;

constexpr DWORD clearColor = 0xFFFF8000;

struct ReadBackCase {
    const char *name;
    DDPIXELFORMAT format;
    AntialiasingSetting antialiasing;
    LONG referenceDevice;
    DWORD fill;          // the game's pixels before the draw
    DWORD fillArgb;      // what they become in the staging copy
    DWORD cleared;       // the drawn colour in the surface's format
    DWORD clearedAgain;  // the drawn pixels once the game rewrote a pixel of their page unchanged
    DWORD written;       // a pixel the game writes after the draw
    DWORD writtenArgb;
};

const DDPIXELFORMAT formatA4R4G4B4 =
    rgbFormat(16, DDPF_RGB | DDPF_ALPHAPIXELS, 0x0F00, 0x00F0, 0x000F, 0xF000);

const ReadBackCase readBackCases[] = {
    {"A8R8G8B8", formatA8R8G8B8, AntialiasingSetting::application, 0, 0xFF102030, 0xFF102030,
     clearColor, clearColor, 0xFFFF0000, 0xFFFF0000},
    {"A8R8G8B8 through the resolve targets", formatA8R8G8B8, AntialiasingSetting::msaa2x, 0,
     0xFF102030, 0xFF102030, clearColor, clearColor, 0xFFFF0000, 0xFFFF0000},
    // The staging copy keeps the device's full colour where the game's pixel still matches it.
    {"R5G6B5, reduced by the GPU", formatR5G6B5, AntialiasingSetting::application, 0, 0x1234,
     0xFF1045A5, 0xFC00, clearColor, 0xF800, 0xFFFF0000},
    {"R5G6B5 through the resolve targets", formatR5G6B5, AntialiasingSetting::msaa2x, 0, 0x1234,
     0xFF1045A5, 0xFC00, clearColor, 0xF800, 0xFFFF0000},
    {"R5G6B5 on the reference device", formatR5G6B5, AntialiasingSetting::application, 1, 0x1234,
     0xFF1045A5, 0xFC00, clearColor, 0xF800, 0xFFFF0000},
    // Other 16-bit layouts come back in their own layout, not as R5G6B5. A rewritten but
    // unchanged pixel changes nothing: the device's full colour stays.
    {"X1R5G5B5", formatX1R5G5B5, AntialiasingSetting::application, 0, 0x1234, 0xFF218CA5, 0x7E00,
     clearColor, 0x7C00, 0xFFFF0000},
    {"A4R4G4B4", formatA4R4G4B4, AntialiasingSetting::application, 0, 0x1234, 0x11223344, 0xFF80,
     clearColor, 0xFF00, 0xFFFF0000},
};

DWORD pixelAt(const BYTE *pixels, DWORD bpp, size_t index)
{
    return bpp == 2 ? get16(pixels, index) : get32(pixels, index);
}

void setPixel(BYTE *pixels, DWORD bpp, size_t index, DWORD value)
{
    if (bpp == 2)
        put16(pixels, index, WORD(value));
    else
        put32(pixels, index, value);
}

TEST_F(ReadBack, ADrawFollowedByLockReadsTheDrawnPixelsBack)
{
    constexpr DWORD width = 128, height = 64;
    const RECT drawn = {8, 4, 24, 12};
    auto insideDrawn = [&](DWORD x, DWORD y) {
        return LONG(x) >= drawn.left && LONG(x) < drawn.right && LONG(y) >= drawn.top && LONG(y) < drawn.bottom;
    };
    for (const ReadBackCase &c : readBackCases) {
        SCOPED_TRACE(c.name);
        settings.antialiasingSetting = c.antialiasing;
        deviceRecord.useReferenceDevice = c.referenceDevice;
        SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height), c.format));
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(surface->renderTarget, nullptr);
        if (c.antialiasing != AntialiasingSetting::application) {
            ASSERT_NE(surface->resolveTarget, nullptr);
        }
        const DWORD bpp = c.format.dwRGBBitCount / 8;

        BYTE *pixels = lock4(surface);
        for (DWORD i = 0; i < width * height; ++i)
            setPixel(pixels, bpp, i, c.fill);
        unlock4(surface);
        ASSERT_EQ(argbText(gpuPixels(surface).at(width - 1, height - 1)), argbText(c.fillArgb));

        clearOnGpu(surface, drawn, clearColor);
        pixels = lock4(surface);
        EXPECT_EQ(surface->gpuWritten, 0);
        int wrong = 0;
        for (DWORD y = 0; y < height && wrong < 5; ++y)
            for (DWORD x = 0; x < width && wrong < 5; ++x) {
                const DWORD want = insideDrawn(x, y) ? c.cleared : c.fill;
                const DWORD got = pixelAt(pixels, bpp, size_t(y) * width + x);
                if (got != want) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << argbText(got)
                                  << ", expected " << argbText(want);
                    ++wrong;
                }
            }
        EXPECT_EQ(argbText(staging(surface).at(drawn.left, drawn.top)), argbText(clearColor));

        // What the read-back wrote is no change of the game's: nothing to convert.
        unlock4(surface);
        EXPECT_EQ(surface->isLocked, 1);

        // The game writes into the drawn rows and at the far end; the drawn pixels stay.
        pixels = lock4(surface);
        setPixel(pixels, bpp, 0, c.fill);
        setPixel(pixels, bpp, size_t(width) * height - 1, c.written);
        unlock4(surface);
        EXPECT_EQ(surface->isLocked, 0);
        const Picture after = gpuPixels(surface);
        EXPECT_EQ(argbText(after.at(drawn.left, drawn.top)), argbText(c.clearedAgain));
        EXPECT_EQ(argbText(after.at(drawn.right - 1, drawn.bottom - 1)), argbText(c.clearedAgain));
        EXPECT_EQ(argbText(after.at(0, 0)), argbText(c.fillArgb));
        EXPECT_EQ(argbText(after.at(width - 1, height - 1)), argbText(c.writtenArgb));
        deviceRecord.useReferenceDevice = 0;
    }
}

// 8-bit pixels cannot take colours back: the staging copy gets them, pixelMemory keeps the
// indices.
TEST_F(ReadBack, EightBitSurfacesKeepTheirIndices)
{
    constexpr DWORD width = 64, height = 32;
    PALETTEENTRY entries[256] = {};
    entries[1] = {0xFF, 0, 0, 0};
    PaletteObject *palette = makePalette(entries);
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height), formatP8));
    ASSERT_NE(surface, nullptr);
    surface->palette = palette;
    BYTE *pixels = lock4(surface);
    memset(pixels, 1, width * height);
    unlock4(surface);
    clearOnGpu(surface, RECT{0, 0, 8, 8}, 0xFF0000FF);
    pixels = lock4(surface);
    EXPECT_EQ(surface->gpuWritten, 0);
    EXPECT_EQ(pixels[0], 1);
    const Picture staged = staging(surface);
    EXPECT_EQ(argbText(staged.at(0, 0)), argbText(0xFF0000FF));
    EXPECT_EQ(argbText(staged.at(8, 0)), argbText(0xFFFF0000));
    unlock4(surface);
}

// Without gpuWritten, or on a texture, Lock reads nothing back.
TEST_F(ReadBack, OnlyASurfaceTheDeviceDrewIntoIsReadBack)
{
    constexpr DWORD width = 32, height = 32;
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height), formatA8R8G8B8));
    ASSERT_NE(surface, nullptr);
    BYTE *pixels = lock4(surface);
    put32(pixels, 0, 0xFF112233);
    unlock4(surface);
    clearOnGpu(surface, RECT{0, 0, 4, 4}, 0xFF445566);
    surface->gpuWritten = 0;
    pixels = lock4(surface);
    EXPECT_EQ(argbText(get32(pixels, 0)), argbText(0xFF112233));
    unlock4(surface);
}

} // namespace
