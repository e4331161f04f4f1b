// Unlock on a device of the test's own: every format of the conversion into the 32-bit
// staging copy and on to the GPU, the band of changed pages, the primary's accumulated changes,
// the postponed upload of back buffers, compressed surfaces, mip levels and the re-upload.
#include <thread>

#include "device_method_hook.h"
#include "direct3d/draw_batch.h"
#include "surface_lock_support.h"

using namespace locktest;

namespace {

// Locks and unlocks surfaces of many kinds, then checks the surface's state fields, its 32-bit
// staging copy and the pixels read back from the GPU. A test builds a surface with make, writes
// raw pixels through the pointer from lock1 or lock4, calls the matching unlock and reads staging
// and gpuPixels. In several tests isLocked left at 1 is the sign that the pixels have not been
// converted yet. The tests share deviceRecord, so presentPending and deviceLost are reset before a
// step whose effect on them is checked. The environment registered here is set up before the first
// test runs.
testing::Environment *const lockEnvironment = testing::AddGlobalTestEnvironment(new LockEnvironment);

using Upload = LockFixture;

// Palette entry i: red i, green 255 - i, blue 2i.
void gradientPalette(PALETTEENTRY (&entries)[256])
{
    // BYTE(2 * i) wraps from entry 128 on: entry 255 gives 510, stored as 0xFE, hence the expected
    // 0xFFFF00FE. The three channels follow different curves, so swapped channels show up.
    for (int i = 0; i < 256; ++i)
        entries[i] = {BYTE(i), BYTE(255 - i), BYTE(2 * i), 0};
}

// One written pixel and its result. The raw value sits in the low bytes of source, so an 8-bit or
// 16-bit format takes just the first one or two bytes of the DWORD.
struct Sample {
    DWORD source;    // the game's pixel
    DWORD expected;  // the staging pixel, 0xAARRGGBB
};

struct FormatCase {
    const char *name;
    DDPIXELFORMAT format;
    // The two 16-bit rows converted by their masks expect 0 here, the others the number of a
    // Direct3D 9 format, such as 23 for R5G6B5.
    DWORD d3dFormatAfter;  // what Unlock leaves in d3dFormat
    // Pixels the test leaves alone are compared with this value: opaque black without an alpha
    // mask, transparent black with one, and for 8-bit the opaque green of palette entry 0.
    DWORD zero;            // what a pixel of value 0 becomes
    std::vector<Sample> samples;
};

const std::vector<FormatCase> &formatCases()
{
    // Narrow channels are widened by repeating their high bits, so full intensity becomes 0xFF and
    // not 0xF8. For 0x8410 in R5G6B5, red and blue are 16 and give 16 * 8 + 16 / 4 = 132 (0x84),
    // while the six-bit green is 32 and gives 32 * 4 + 32 / 16 = 130 (0x82). In A4R4G4B4 a digit
    // is doubled: 0x1234 gives 0x11223344. One-bit alpha becomes 0x00 or 0xFF. Bits outside the
    // masks are ignored, so 0x8000 in X1R5G5B5 is opaque black.
    static const std::vector<FormatCase> cases = {
        {"8-bit through the palette", formatP8, 41, 0xFF00FF00,
         {{1, 0xFF01FE02}, {127, 0xFF7F80FE}, {255, 0xFFFF00FE}, {0x80, 0xFF807F00}}},
        {"R5G6B5", formatR5G6B5, 23, 0xFF000000,
         {{0xF800, 0xFFFF0000}, {0x07E0, 0xFF00FF00}, {0x001F, 0xFF0000FF}, {0x8410, 0xFF848284},
          {0xFFFF, 0xFFFFFFFF}}},
        {"X1R5G5B5", formatX1R5G5B5, 24, 0xFF000000,
         {{0x7C00, 0xFFFF0000}, {0x03E0, 0xFF00FF00}, {0x001F, 0xFF0000FF}, {0x8000, 0xFF000000},
          {0x4210, 0xFF848484}}},
        {"A1R5G5B5", rgbFormat(16, DDPF_RGB | DDPF_ALPHAPIXELS, 0x7C00, 0x03E0, 0x001F, 0x8000), 25,
         0x00000000, {{0x8000, 0xFF000000}, {0x7FFF, 0x00FFFFFF}, {0xFC00, 0xFFFF0000}}},
        {"A4R4G4B4", rgbFormat(16, DDPF_RGB | DDPF_ALPHAPIXELS, 0x0F00, 0x00F0, 0x000F, 0xF000), 26,
         0x00000000, {{0xF00F, 0xFF0000FF}, {0x1234, 0x11223344}, {0x0F00, 0x00FF0000}}},
        {"A8R8G8B8", formatA8R8G8B8, 21, 0x00000000,
         {{0x12345678, 0x12345678}, {0x00FFFFFF, 0x00FFFFFF}, {0x80000001, 0x80000001}}},
        {"32-bit RGB without alpha", rgbFormat(32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0), 20,
         0xFF000000, {{0x12345678, 0xFF345678}, {0x00ABCDEF, 0xFFABCDEF}}},
        {"32-bit format outside the table: opaque copy", rgbFormat(32, DDPF_RGB | DDPF_ALPHAPIXELS, 0xFF0000, 0xFF00, 0xFF, 0),
         20, 0xFF000000, {{0x00ABCDEF, 0xFFABCDEF}, {0x7F010203, 0xFF010203}}},
        {"16-bit X4R4G4B4, outside the table: by its masks", rgbFormat(16, DDPF_RGB, 0x0F00, 0x00F0, 0x000F, 0), 0,
         0xFF000000, {{0x0123, 0xFF112233}, {0xF000, 0xFF000000}, {0x0FFF, 0xFFFFFFFF}}},
        {"16-bit 555 with the alpha flag but no alpha mask: by its masks",
         rgbFormat(16, DDPF_RGB | DDPF_ALPHAPIXELS, 0x7C00, 0x03E0, 0x001F, 0), 0, 0xFF000000,
         {{0x7C00, 0xFFFF0000}, {0x03E0, 0xFF00FF00}, {0x4210, 0xFF848484}}},
    };
    return cases;
}

// renderTarget tells the test which objects to expect: sysmemSurface and a GPU target when true,
// sysmemTexture when false.
struct KindCase {
    const char *name;
    DWORD caps;
    bool renderTarget;
};

constexpr KindCase kinds[] = {
    {"off-screen 3D surface", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, true},
    {"texture", DDSCAPS_TEXTURE, false},
};

// Each pairing of kind and format gets a fresh surface, whose unwritten pixels must hold 0 for the
// comparison with c.zero to work. The trace names the pairing, but a failed ASSERT ends the whole
// test.
TEST_F(Upload, EveryFormatIsConvertedIntoTheStagingCopyAndUploaded)
{
    PALETTEENTRY entries[256];
    gradientPalette(entries);
    PaletteObject *palette = makePalette(entries);
    constexpr DWORD width = 16, height = 4;
    for (const KindCase &kind : kinds) {
        for (const FormatCase &c : formatCases()) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            SurfaceObject *surface = make(withFormat(sizedDescriptor(kind.caps, width, height), c.format));
            ASSERT_NE(surface, nullptr);
            ASSERT_TRUE(kind.renderTarget ? surface->sysmemSurface != nullptr : surface->sysmemTexture != nullptr);
            // The palette is attached for the other formats too, so their results also show that
            // it does not alter direct-colour pixels.
            surface->palette = palette;
            const DWORD bpp = c.format.dwRGBBitCount / 8;
            BYTE *pixels = lock4(surface);
            // Lock hands out the surface's own memory, not a copy. The indexes below count from
            // its first byte, with rows packed at width * bpp.
            ASSERT_EQ(pixels, surface->pixelMemory);
            // Spread over the rows, the last pixel of the surface included.
            std::vector<DWORD> expected(width * height, c.zero);
            for (size_t i = 0; i < c.samples.size(); ++i) {
                // With 64 pixels, sample 0 goes to pixel 63 and samples 1 to 4 go to pixels 5, 10,
                // 15 and 20, so no two overlap.
                const size_t index = i == 0 ? width * height - 1 : i * 5;
                memcpy(pixels + index * bpp, &c.samples[i].source, bpp);
                expected[index] = c.samples[i].expected;
            }
            unlock4(surface);
            EXPECT_EQ(surface->isLocked, 0);
            EXPECT_EQ(surface->d3dFormat, c.d3dFormatAfter);

            const Picture staged = staging(surface);
            // Checked before the loop, because a shorter picture would be indexed past its end.
            ASSERT_EQ(staged.pixels.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(argbText(staged.at(i)), argbText(expected[i])) << "pixel " << i;
            // A texture is judged by its staging copy. The render target shows in addition that
            // the converted pixels were sent on to the GPU.
            if (kind.renderTarget) {
                const Picture drawn = gpuPixels(surface);
                ASSERT_EQ(drawn.pixels.size(), expected.size());
                for (size_t i = 0; i < expected.size(); ++i)
                    EXPECT_EQ(argbText(drawn.at(i)), argbText(expected[i])) << "render target pixel " << i;
            }
        }
    }
}

// Entry 1 red, 2 green, 3 blue.
void primaryPalette(PALETTEENTRY (&entries)[256])
{
    // Entry 0 and the entries from 4 up stay black, so red, green or blue in a picture can be
    // traced to index 1, 2 or 3.
    memset(entries, 0, sizeof entries);
    entries[1] = {0xFF, 0, 0, 0};
    entries[2] = {0, 0xFF, 0, 0};
    entries[3] = {0, 0, 0xFF, 0};
}

constexpr DWORD red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;

// The steps build on one another: a full fill, a round without a write, a repaint of the staging
// copy, a single written byte and last a palette change. Moving one of them changes what the later
// checks mean.
TEST_F(Upload, OneWrittenByteConvertsOnlyThePageItLiesIn)
{
    PALETTEENTRY entries[256];
    primaryPalette(entries);
    PaletteObject *palette = makePalette(entries);
    constexpr DWORD width = 640, height = 480;
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height), formatP8));
    ASSERT_NE(surface, nullptr);
    surface->palette = palette;
    BYTE *pixels = lock4(surface);
    // Index 1 in all 307200 bytes makes the first conversion cover the whole surface and turn it
    // red.
    memset(pixels, 1, width * height);
    unlock4(surface);
    ASSERT_EQ(staging(surface).at(width * height - 1), red);

    // A Lock without a write converts nothing and leaves the lock open.
    lock4(surface);
    unlock4(surface);
    EXPECT_EQ(surface->isLocked, 1);

    // The staging copy is painted blue behind the library's back: only the pixels of a
    // converted page lose the paint.
    d9::D3DLOCKED_RECT paint;
    ASSERT_EQ(surface->sysmemSurface->LockRect(&paint, nullptr, 0), D3D_OK);
    // Pitch is in bytes and may be larger than width * 4, so it is divided by 4 to step through
    // DWORDs.
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x)
            static_cast<DWORD *>(paint.pBits)[y * (paint.Pitch / 4) + x] = blue;
    surface->sysmemSurface->UnlockRect();
    // This Lock comes while the one of the write-free round is still open. The byte written now is
    // what lets Unlock convert and close it.
    lock4(surface);
    pixels[5000] = 2;
    unlock4(surface);
    EXPECT_EQ(surface->isLocked, 0);

    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // The division rounds down to the start of the page: with 4096-byte pages, pixel 5000 lies in
    // 4096 to 8191, within rows 6 to 12. One pixel is one byte here, so page offsets serve as
    // pixel indexes, provided that the pixel memory starts on a page boundary.
    const DWORD pageStart = 5000 / system.dwPageSize * system.dwPageSize;
    const DWORD pageEnd = pageStart + system.dwPageSize;
    // Compares the staging copy and the GPU with want(i), and gives up on a picture after five
    // wrong pixels. A failed ASSERT leaves just the lambda, so the steps after the call still run.
    auto expectPixels = [&](auto want) {
        for (const Picture &picture : {staging(surface), gpuPixels(surface)}) {
            ASSERT_EQ(picture.pixels.size(), size_t(width) * height);
            int wrong = 0;
            for (DWORD i = 0; i < width * height && wrong < 5; ++i) {
                if (picture.at(i) != want(i)) {
                    ADD_FAILURE() << "pixel " << i << " (row " << i / width << ") is "
                                  << argbText(picture.at(i)) << ", expected " << argbText(want(i));
                    ++wrong;
                }
            }
        }
    };
    // The GPU must show the blue paint as well: the upload takes in more of the staging copy than
    // the converted page.
    expectPixels([&](DWORD i) { return i == 5000 ? green : (i >= pageStart && i < pageEnd) ? red : blue; });

    // Entry 1 turns blue: every pixel that shows it follows, on every page.
    lock4(surface);
    // No pixel byte is written in this round, so the palette alone must cause the conversion. The
    // red pixels of the page converted before turn blue, while pixel 5000 holds index 2 and stays
    // green.
    palette->entries[1] = entries[3];
    unlock4(surface);
    expectPixels([&](DWORD i) { return i == 5000 ? green : blue; });
}

// versionOne picks lock1 and unlock1 instead of lock4 and unlock4. firstPageConvertedAgain picks
// the colour expected of the earlier pixel: blue if its page is converted again, red if it keeps
// its old conversion.
struct WatchCase {
    const char *name;
    bool versionOne;
    bool firstPageConvertedAgain;
};

// Between two Unlocks of the primary its palette changes: the earlier round's pixel shows the
// new colour too, through every version (a changed palette converts every page again).
TEST_F(Upload, ThePrimarysEarlierPixelsFollowAChangedPaletteInEveryVersion)
{
    const WatchCase cases[] = {
        {"IDirectDrawSurface", true, true},
        {"IDirectDrawSurface7", false, true},
    };
    PALETTEENTRY entries[256];
    primaryPalette(entries);
    constexpr DWORD width = 640, height = 480;
    // With 4096-byte pages these lie in pages 1 and 24, so the second round's write does not touch
    // the page of the first pixel.
    constexpr DWORD firstPixel = 5000, secondPixel = 100000;
    for (const WatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new palette for each case, because the case changes entry 1. The local entries array
        // keeps its red there for the next one.
        PaletteObject *palette = makePalette(entries);
        SurfaceObject *primary = make(withFormat(sizedDescriptor(DDSCAPS_PRIMARYSURFACE, width, height), formatP8), 8);
        ASSERT_NE(primary, nullptr);
        ASSERT_NE(primary->sysmemSurface, nullptr);
        primary->palette = palette;
        // Taken before the writes as the reference for the last two checks: the primary's GPU
        // pixels must still match it after both Unlocks.
        const Picture before = gpuPixels(primary);

        // Cleared so that the 1 read after Unlock comes from this round.
        InterlockedExchange(&deviceRecord.presentPending, 0);
        BYTE *pixels = c.versionOne ? lock1(primary) : lock4(primary);
        pixels[firstPixel] = 1;
        c.versionOne ? unlock1(primary, pixels) : unlock4(primary);
        EXPECT_EQ(deviceRecord.presentPending, 1);
        EXPECT_EQ(staging(primary).at(firstPixel), red);

        palette->entries[1] = entries[3];
        InterlockedExchange(&deviceRecord.presentPending, 0);
        pixels = c.versionOne ? lock1(primary) : lock4(primary);
        // Another page gets index 1, which now means blue. The byte at firstPixel is still 1 and
        // is not written again, so its new colour depends on the palette check.
        pixels[secondPixel] = 1;
        c.versionOne ? unlock1(primary, pixels) : unlock4(primary);
        EXPECT_EQ(deviceRecord.presentPending, 1);
        const Picture staged = staging(primary);
        EXPECT_EQ(argbText(staged.at(secondPixel)), argbText(blue));
        EXPECT_EQ(argbText(staged.at(firstPixel)), argbText(c.firstPageConvertedAgain ? blue : red));
        // The presentation moves the primary's staging copy; Unlock sends nothing itself.
        const Picture after = gpuPixels(primary);
        EXPECT_EQ(after.at(firstPixel), before.at(firstPixel));
        EXPECT_EQ(after.at(secondPixel), before.at(secondPixel));
    }
}

// A complex primary with one back buffer in 16-bit 565. DDSD_BACKBUFFERCOUNT has to be set, since
// it marks dwBackBufferCount as valid.
DDSURFACEDESC2 flipChain(DWORD width, DWORD height)
{
    DDSURFACEDESC2 desc = sizedDescriptor(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX, width, height);
    desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 1;
    return withFormat(desc, formatR5G6B5);
}

// Two postponed rounds gather in the back buffer and one completion delivers both. The rounds
// through lock1 and on the front buffer then start with nothing pending on the back buffer.
TEST_F(Upload, ABackBufferUnlockedThroughTheLaterVersionsWaitsForTheNextDraw)
{
    constexpr DWORD width = 128, height = 64;
    SurfaceObject *front = make(flipChain(width, height));
    ASSERT_NE(front, nullptr);
    SurfaceObject *back = front->backBuffer;
    ASSERT_NE(back, nullptr);
    ASSERT_NE(back->renderTarget, nullptr);
    ASSERT_TRUE(back->surfaceDesc.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER);
    const DWORD lastPixel = width * height - 1;
    // Read before the writes, so that the later checks can tell an untouched GPU pixel whatever it
    // held at first.
    const DWORD before = gpuPixels(back).at(0);

    BYTE *pixels = lock4(back);
    put16(pixels, 0, 0xF800);
    unlock4(back);
    EXPECT_EQ(back->uploadDeferred, 1);
    // Postponing the upload leaves the lock open; completeDeferredUpload closes it further down.
    EXPECT_EQ(back->isLocked, 1);
    EXPECT_EQ(gpuPixels(back).at(0), before);

    // A second round: the first round's page stays found until it is converted.
    pixels = lock4(back);
    put16(pixels, lastPixel, 0x001F);
    unlock4(back);
    EXPECT_EQ(back->uploadDeferred, 1);
    EXPECT_EQ(gpuPixels(back).at(0), before);

    // Called directly in place of a draw. The one call must deliver pixel 0 from the first round
    // and pixel 8191 from the second, and clear the deferral, the forced upload and the lock.
    completeDeferredUpload(back);
    EXPECT_EQ(back->uploadDeferred, 0);
    EXPECT_EQ(back->forcedUpload, 0);
    EXPECT_EQ(back->isLocked, 0);
    Picture drawn = gpuPixels(back);
    EXPECT_EQ(argbText(drawn.at(0)), argbText(red));
    EXPECT_EQ(argbText(drawn.at(lastPixel)), argbText(blue));

    // Through IDirectDrawSurface the same back buffer is uploaded at once.
    pixels = lock1(back);
    put16(pixels, 1, 0x07E0);
    unlock1(back, pixels);
    EXPECT_EQ(back->uploadDeferred, 0);
    EXPECT_EQ(argbText(gpuPixels(back).at(1)), argbText(green));

    // The front buffer goes to the screen through the presentation.
    InterlockedExchange(&deviceRecord.presentPending, 0);
    pixels = lock4(front);
    put16(pixels, 0, 0xFFFF);
    unlock4(front);
    EXPECT_EQ(deviceRecord.presentPending, 1);
    // The front buffer is unlocked through the same version as the back buffer was at first, yet
    // nothing is postponed: being the primary, it raises presentPending instead.
    EXPECT_EQ(front->uploadDeferred, 0);
}

TEST_F(Upload, CompressedSurfacesAreCopiedWholeAtEveryUnlock)
{
    const struct {
        const char *name;
        DWORD fourCC;
        // Bytes for one block of 4 x 4 pixels.
        DWORD blockBytes;
    } cases[] = {
        {"DXT1", MAKEFOURCC('D', 'X', 'T', '1'), 8},
        {"DXT3", MAKEFOURCC('D', 'X', 'T', '3'), 16},
        {"DXT5", MAKEFOURCC('D', 'X', 'T', '5'), 16},
    };
    constexpr DWORD width = 16, height = 8;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_TEXTURE, width, height), fourCCFormat(c.fourCC)));
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(surface->sysmemTexture, nullptr);
        // A row here is a row of blocks, four pixels high. 16 x 8 pixels make 4 x 2 blocks: 32
        // bytes a row and 64 in total for DXT1, 64 and 128 for DXT3 and DXT5.
        const DWORD rowBytes = width / 4 * c.blockBytes, blockRows = height / 4;
        BYTE *pixels = lock4(surface);
        // 7 is odd, so the byte values repeat only after 256 steps. The 128 bytes at most
        // therefore differ from one another, and a shifted or swapped row cannot match.
        for (DWORD i = 0; i < rowBytes * blockRows; ++i)
            pixels[i] = BYTE(i * 7 + 1);
        unlock4(surface);
        EXPECT_EQ(surface->isLocked, 0);
        d9::D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->sysmemTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Compared row by row, because the texture's Pitch can be larger than rowBytes while the
        // surface's rows are packed.
        for (DWORD row = 0; row < blockRows; ++row)
            EXPECT_EQ(memcmp(static_cast<BYTE *>(locked.pBits) + row * locked.Pitch,
                             pixels + row * rowBytes, rowBytes),
                      0)
                << "block row " << row;
        surface->sysmemTexture->UnlockRect(0);
    }
}

// levels counts the top one too: size 64 with 5 levels gives 64, 32, 16, 8 and 4.
DDSURFACEDESC2 mipChain(DWORD size, DWORD levels)
{
    DDSURFACEDESC2 desc = withFormat(sizedDescriptor(DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, size, size), formatA8R8G8B8);
    desc.dwFlags |= DDSD_MIPMAPCOUNT;
    desc.dwMipMapCount = levels;
    return desc;
}

// A level's pixels go into the top level's staging texture, at the level it is in the chain.
TEST_F(Upload, MipLevelsLandInTheirLevelOfTheTopTexture)
{
    // Sizes are halved and rounded down, so 5 is followed by 2 and then 1. The chains from 96 and
    // 80 pass through odd sizes and end at 1 x 1; the first one stops at 4.
    const struct {
        const char *name;
        DWORD size, levels;
    } cases[] = {
        {"64: 32, 16, 8, 4", 64, 5},
        {"96: 48, 24, 12, 6, 3, 1", 96, 7},
        {"80: 40, 20, 10, 5, 2, 1", 80, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceObject *top = make(mipChain(c.size, c.levels));
        ASSERT_NE(top, nullptr);
        ASSERT_NE(top->sysmemTexture, nullptr);
        ASSERT_EQ(top->sysmemTexture->GetLevelCount(), c.levels);
        SurfaceObject *level = top;
        // nextMipLevel leads to the next smaller level. The step after the last level may give
        // null, but index ends the loop before that pointer is used.
        for (UINT index = 0; index < c.levels; ++index, level = level->nextMipLevel) {
            ASSERT_NE(level, nullptr) << "level " << index;
            const DWORD w = level->surfaceDesc.dwWidth, h = level->surfaceDesc.dwHeight;
            // Each level has its own colour, so pixels that land in the wrong level are noticed.
            // Level 6 gets 0x070E151C; no byte carries into its neighbour.
            const DWORD color = 0x01020304u * (index + 1);
            BYTE *pixels = lock4(level);
            // A wrong width or row length would misplace the last pixel. In a 1 x 1 level its
            // index is 0.
            put32(pixels, size_t(w) * h - 1, color);
            unlock4(level);
            const Picture staged = staging(top->sysmemTexture, index);
            ASSERT_EQ(staged.width, w) << "level " << index;
            EXPECT_EQ(argbText(staged.at(w - 1, h - 1)), argbText(color)) << "level " << index;
        }
    }
}

// A surface made before the device shows its pixels once its objects are made: the
// re-creation's own Lock and Unlock convert everything.
TEST_F(Upload, ReCreationUploadsThePixelsTheSurfaceHad)
{
    constexpr DWORD width = 100, height = 50;
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height), formatR5G6B5));
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface *base = surface;
    // The two IIDs act as commands and not as requests for an interface: this one drops the device
    // objects, as the null renderTarget shows, and the later one makes them again. The 1 is a
    // plain value, not the address of a result.
    base->QueryInterface(ReleaseResourcesIID, reinterpret_cast<void **>(1));
    ASSERT_EQ(surface->renderTarget, nullptr);
    // Written straight into pixelMemory, with no Lock, while the render target is gone. 100
    // divided by 3 leaves 1, so each row starts one colour later than the row above and a row
    // offset would show.
    for (DWORD i = 0; i < width * height; ++i)
        put16(surface->pixelMemory, i, i % 3 == 0 ? 0xF800 : i % 3 == 1 ? 0x07E0 : 0x001F);
    base->QueryInterface(RecreateResourcesIID, reinterpret_cast<void **>(1));
    ASSERT_NE(surface->renderTarget, nullptr);
    EXPECT_EQ(surface->isLocked, 0);
    const Picture drawn = gpuPixels(surface);
    ASSERT_EQ(drawn.pixels.size(), size_t(width) * height);
    for (DWORD i = 0; i < width * height; ++i) {
        const DWORD want = i % 3 == 0 ? red : i % 3 == 1 ? green : blue;
        if (drawn.at(i) != want) {
            ADD_FAILURE() << "pixel " << i << " is " << argbText(drawn.at(i));
            // One report is enough; a failed conversion could otherwise print 5000 of them.
            break;
        }
    }
}

// Without objects or a device, Lock and Unlock only hand the memory out and take it back.
TEST_F(Upload, PlainSurfacesAndSurfacesWithoutADeviceUploadNothing)
{
    SurfaceObject *plain = make(sizedDescriptor(DDSCAPS_SYSTEMMEMORY, 32, 32));
    SurfaceObject *screen = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 32, 32));
    ASSERT_TRUE(plain && screen);
    EXPECT_EQ(plain->renderTarget, nullptr);
    put16(lock4(plain), 0, 0x1234);
    unlock4(plain);
    EXPECT_EQ(plain->isLocked, 0);
    // Written through lock4 and read through lock1: both versions hand out the same memory.
    EXPECT_EQ(get16(lock1(plain), 0), 0x1234);
    unlock1(plain);

    // Kept so that it can be put back at the end, as later tests need the device. The checks in
    // between are EXPECTs, which do not leave the test early.
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    deviceRecord.direct3DDevice9 = nullptr;
    // Claims that the GPU holds newer pixels. The mark still being 1 after the Lock shows that no
    // read-back took place.
    screen->gpuWritten = 1;
    put16(lock4(screen), 0, 0x1234);
    EXPECT_EQ(screen->gpuWritten, 1);  // no read-back without a device
    unlock4(screen);
    EXPECT_EQ(screen->isLocked, 0);
    deviceRecord.direct3DDevice9 = device;
}

// Replaces TestCooperativeLevel. The device is an explicit first argument and the call is stdcall,
// so the function fits a slot in the COM method table.
HRESULT STDMETHODCALLTYPE deviceIsLost(d9::IDirect3DDevice9 *)
{
    return D3DERR_DEVICELOST;
}

// The primary surface finds the device lost: the caller's descriptor is filled all the same,
// and the surface is not locked. Other surfaces do not ask.
TEST_F(Upload, LockOfThePrimaryOnALostDeviceAnswersSurfaceLost)
{
    SurfaceObject *primary = make(sizedDescriptor(DDSCAPS_PRIMARYSURFACE, 64, 48));
    SurfaceObject *offscreen = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 64, 48));
    ASSERT_TRUE(primary && offscreen);
    // The hook lasts until the end of the test, so the off-screen surface at the end is locked on
    // the same lost device.
    MethodHook lost(deviceRecord.direct3DDevice9, deviceTestCooperativeLevelIndex, reinterpret_cast<void *>(&deviceIsLost),
                    deviceMethodCount);
    InterlockedExchange(&deviceRecord.deviceLost, 0);
    for (int version : {1, 7}) {
        SCOPED_TRACE(version);
        // Zeroed for each version, so lpSurface and dwWidth must come from this Lock even though
        // it fails.
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        // The older Lock takes the shorter descriptor. The two structures have the same layout up
        // to lpSurface, so one desc serves both calls.
        HRESULT result = version == 1
                             ? static_cast<IDirectDrawSurface *>(primary)->Lock(nullptr, reinterpret_cast<DDSURFACEDESC *>(&desc), 0, nullptr)
                             : static_cast<IDirectDrawSurface7 *>(primary)->Lock(nullptr, &desc, 0, nullptr);
        EXPECT_EQ(result, DDERR_SURFACELOST);
        EXPECT_EQ(deviceRecord.deviceLost, 1);
        EXPECT_EQ(desc.lpSurface, primary->pixelMemory);
        EXPECT_EQ(desc.dwWidth, 64u);
        EXPECT_EQ(primary->isLocked, 0);
        // Reset so that the next version has to raise the flag itself.
        InterlockedExchange(&deviceRecord.deviceLost, 0);
    }
    EXPECT_NE(lock4(offscreen), nullptr);
    EXPECT_EQ(deviceRecord.deviceLost, 0);
    unlock4(offscreen);
}

// Unlock runs without taking apiLock only for the exact internal value: a pointer the game
// passes may have the same bit set.
TEST_F(Upload, OnlyTheInternalValueSkipsTheLock)
{
    SurfaceObject *surface = make(sizedDescriptor(DDSCAPS_SYSTEMMEMORY, 8, 8));
    ASSERT_NE(surface, nullptr);
    const struct {
        const char *name;
        // 0x10000040 contains the bit of 0x10000000, so a check of that bit alone would skip the
        // lock for it; comparing the whole value does not.
        ULONG_PTR argument;
        bool waits;
    } cases[] = {
        {"the internal value", 0x10000000, false},
        {"a pointer with the bit set", 0x10000040, true},
        {"no pointer", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        volatile LONG done = 0;
        // Held by this thread while the other one calls Unlock, so a call that needs apiLock
        // cannot finish before lock.unlock().
        ApiLockGuard lock;
        std::thread other([&] {
            static_cast<IDirectDrawSurface *>(surface)->Unlock(reinterpret_cast<void *>(c.argument));
            InterlockedExchange(&done, 1);
        });
        // Waits at most 50 * 10 = 500 ms and stops early once the call has returned. The cases
        // that are meant to block use up the full time.
        for (int i = 0; i < 50 && !done; ++i)
            Sleep(10);
        EXPECT_EQ(done == 0, c.waits);
        // Must come before join: the other thread may be blocked on this lock, and joining first
        // would hang. The check above is an EXPECT so that join is reached, since destroying a
        // joinable std::thread ends the process.
        lock.unlock();
        other.join();
        EXPECT_EQ(done, 1);
    }
}

} // namespace

// The game's own buffer has no copy to compare with: every Unlock converts every row, also what was
// written outside any Lock, and a later device draw is read back into the buffer.
TEST_F(Upload, TheGamesOwnBufferIsConvertedWholeAtEveryUnlock)
{
    constexpr DWORD width = 64, height = 48;
    std::vector<WORD> buffer(size_t(width) * height, 0xF800);
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, width, height), formatR5G6B5));
    ASSERT_NE(surface, nullptr);
    // Starts from the surface's present descriptor, so size and format stay the same and just the
    // memory is exchanged.
    DDSURFACEDESC2 given = surface->surfaceDesc;
    given.dwFlags |= DDSD_LPSURFACE;
    given.lpSurface = buffer.data();
    ASSERT_EQ(static_cast<IDirectDrawSurface7 *>(surface)->SetSurfaceDesc(&given, 0), DD_OK);

    EXPECT_EQ(lock4(surface), reinterpret_cast<BYTE *>(buffer.data()));
    // Nothing was written between Lock and Unlock, yet the red from the buffer's construction must
    // reach the GPU up to the last pixel.
    unlock4(surface);
    EXPECT_EQ(surface->isLocked, 0);
    EXPECT_EQ(gpuPixels(surface).at(width * height - 1), red);

    // Written before the Lock, through the buffer the game keeps.
    buffer[10] = 0x001F;
    lock1(surface);
    // The second write falls inside the Lock, the first came before it, and both must arrive.
    // Pixel 11, next to the first, stays red.
    buffer[width * height - 1] = 0x07E0;
    unlock1(surface);
    for (const Picture &picture : {staging(surface), gpuPixels(surface)}) {
        EXPECT_EQ(picture.at(10), blue);
        EXPECT_EQ(picture.at(width * height - 1), green);
        EXPECT_EQ(picture.at(11), red);
    }

    // Turns pixels 0 to 3 of the first row green on the GPU alone. The next round must bring them
    // into the buffer as 0x07E0, while buffer[10], outside the rectangle, keeps its blue.
    clearOnGpu(surface, {0, 0, 4, 1}, green);
    lock4(surface);
    unlock4(surface);
    EXPECT_EQ(buffer[0], 0x07E0) << "the device's drawing is read back into the game's buffer";
    EXPECT_EQ(buffer[10], 0x001F);
}
