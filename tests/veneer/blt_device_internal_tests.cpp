// Blt on a device of the test's own: colour fills of render targets on the GPU and in memory,
// closed by an Unlock like a copy, with the game's viewport and render target kept; depth
// fills at the Z buffer's own depth; copies into textures uploaded; compressed sources; and
// render targets the device drew into read back before they are copied.
#include "device_method_hook.h"
#include "surface_lock_support.h"

using namespace locktest;

namespace {

// The tests run on a live Direct3D 9 device. They call Blt through the DirectDraw interfaces and
// then look at the places where a result has to show: the render target on the GPU, the staging
// copy, and the surface's pixelMemory. The flags gpuWritten, isLocked and presentPending tell
// which of these is current and what the Blt left to be done. The depth test also hooks the
// device's Clear, and recordClear hands what it saw to the test through the globals clearCall and
// clearHook.
testing::Environment *const lockEnvironment = testing::AddGlobalTestEnvironment(new LockEnvironment);

using BltOnDevice = LockFixture;

// Clear's slot in the IDirect3DDevice9 method table, counted from QueryInterface at 0. The hook
// replaces whichever method sits there, so a wrong index would send another method's arguments to
// recordClear.
constexpr size_t deviceClearIndex = 43;

// SurfaceObject converts to more than one DirectDraw interface, so the cast decides whose Blt is
// called and adjusts the pointer to that base.
IDirectDrawSurface7 *as7(SurfaceObject *surface) { return static_cast<IDirectDrawSurface7 *>(surface); }

// The fill is a raw pixel value in the destination's own format, not an ARGB colour: 0x8410 for a
// 16-bit surface, a palette index for an 8-bit one.
DDBLTFX fillEffects(DWORD fill)
{
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = fill;
    return fx;
}

// The floats can be compared exactly, because 0.25 and 0.75 have exact binary forms and are
// expected back as they were set.
bool sameViewport(const d9::D3DVIEWPORT9 &a, const d9::D3DVIEWPORT9 &b)
{
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height && a.MinZ == b.MinZ &&
           a.MaxZ == b.MaxZ;
}

// Position, size and depth range all differ from a full-target viewport with range 0 to 1, so a
// Blt that puts back just some of the fields fails sameViewport.
const d9::D3DVIEWPORT9 gameViewport = {4, 4, 30, 20, 0.25f, 0.75f};

TEST_F(BltOnDevice, AColourFillOfARenderTargetLandsOnTheGpuAndInMemoryAndKeepsTheGamesState)
{
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 64, 48), formatR5G6B5));
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->renderTarget, nullptr);
    // The device drew into a corner first; the fill must not lose it.
    clearOnGpu(surface, {0, 0, 8, 8}, 0xFF00FF00);
    ASSERT_EQ(direct3DDevice9->SetViewport(&gameViewport), D3D_OK);

    RECT area = {10, 10, 40, 30};
    // As R5G6B5 this is red 16, green 32, blue 16. Widened to eight bits by repeating the high
    // bits, 16 becomes 0x84 and 32 becomes 0x82, hence the 0x848284 expected below.
    DDBLTFX fx = fillEffects(0x8410);
    ASSERT_EQ(as7(surface)->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);

    d9::D3DVIEWPORT9 viewport = {};
    direct3DDevice9->GetViewport(&viewport);
    EXPECT_TRUE(sameViewport(viewport, gameViewport))
        << "viewport " << viewport.X << ", " << viewport.Y << ", " << viewport.Width << " x " << viewport.Height;
    // GetRenderTarget adds a reference, which has to be released even though the pointer is just
    // compared.
    d9::IDirect3DSurface9 *target = nullptr;
    direct3DDevice9->GetRenderTarget(0, &target);
    EXPECT_EQ(target, deviceBackBuffer);
    if (target)
        target->Release();

    // Three probes: (20, 20) lies in the filled rectangle, (2, 2) in the corner drawn earlier, and
    // (50, 40) in neither. The mask drops alpha, which R5G6B5 does not store.
    const Picture gpu = gpuPixels(surface);
    EXPECT_EQ(argbText(gpu.at(20, 20) & 0xFFFFFF), argbText(0x848284));
    EXPECT_EQ(argbText(gpu.at(2, 2) & 0xFFFFFF), argbText(0x00FF00));
    EXPECT_EQ(argbText(gpu.at(50, 40) & 0xFFFFFF), argbText(0));
    EXPECT_EQ(argbText(staging(surface).at(20, 20) & 0xFFFFFF), argbText(0x848284));
    // Indexes count 16-bit pixels, row times width plus column, so rows are taken to follow each
    // other without padding.
    EXPECT_EQ(get16(surface->pixelMemory, 20 * 64 + 20), 0x8410);
    EXPECT_EQ(get16(surface->pixelMemory, 2 * 64 + 2), 0x07E0) << "what the device drew was read back first";
    EXPECT_EQ(get16(surface->pixelMemory, 40 * 64 + 50), 0);
    EXPECT_EQ(surface->isLocked, 0) << "the fill was closed by an Unlock";
}

TEST_F(BltOnDevice, AnEightBitColourFillTakesThePalettesColour)
{
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 32, 32), formatP8));
    ASSERT_NE(surface, nullptr);
    PALETTEENTRY entries[256] = {};
    entries[5] = {0x11, 0x22, 0x33, 0};
    surface->palette = makePalette(entries);
    // The value is wider than a pixel: the low byte, 5, picks the palette entry, and the 0x100
    // above it must be ignored.
    DDBLTFX fx = fillEffects(0x105);
    ASSERT_EQ(as7(surface)->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(argbText(gpuPixels(surface).at(31, 31) & 0xFFFFFF), argbText(0x112233));
    // Memory keeps the index while the GPU holds the looked-up colour. Checking the first and last
    // bytes shows that a null rectangle fills the whole surface.
    EXPECT_EQ(surface->pixelMemory[0], 5);
    EXPECT_EQ(surface->pixelMemory[32 * 32 - 1], 5);
}

TEST_F(BltOnDevice, ATwentyFourBitColourFillTakesTheLowThreeBytes)
{
    const DDPIXELFORMAT formatR8G8B8 = rgbFormat(24, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0);
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 33, 8), formatR8G8B8));
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->renderTarget, nullptr);
    // Right and bottom are exclusive, so the last pixel filled is (31, 6).
    RECT area = {1, 2, 32, 7};
    DDBLTFX fx = fillEffects(0xFF123456);
    ASSERT_EQ(as7(surface)->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(argbText(gpuPixels(surface).at(31, 6) & 0xFFFFFF), argbText(0x123456));
    EXPECT_EQ(argbText(gpuPixels(surface).at(0, 0) & 0xFFFFFF), argbText(0));
    // With 33 pixels of 3 bytes a row takes 99 bytes, not rounded up to a multiple of four. Pixel
    // (31, 6) therefore starts at (198 + 31) * 3 = 687, stored blue, green, red.
    const BYTE *last = surface->pixelMemory + (6 * 33 + 31) * 3;
    EXPECT_EQ(last[0], 0x56);
    EXPECT_EQ(last[1], 0x34);
    EXPECT_EQ(last[2], 0x12);
    // A fill that stored four bytes per pixel would leave the 0xFF from the top of the fill value
    // here.
    EXPECT_EQ(last[3], 0) << "the pixel beyond the rectangle is not written";
    EXPECT_EQ(surface->pixelMemory[0], 0);
}

TEST_F(BltOnDevice, AColourFillOfThePrimaryIsPresentedLikeACopy)
{
    SurfaceObject *primary = make(sizedDescriptor(DDSCAPS_PRIMARYSURFACE, 64, 48));
    ASSERT_NE(primary, nullptr);
    // presentPending is shared with the other tests, so it is reset here; the 1 found afterwards
    // then comes from this fill.
    InterlockedExchange(&presentPending, 0);
    DDBLTFX fx = fillEffects(0xF800);
    // Goes through the oldest surface interface, so that its Blt is exercised as well as the
    // version 7 one.
    IDirectDrawSurface *first = primary;
    ASSERT_EQ(first->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(presentPending, 1);
    EXPECT_EQ(argbText(staging(primary).at(63, 47)), argbText(0xFFFF0000)) << "converted into the staging copy";
}

// What the depth fill asked of the device.
struct ClearCall {
    int calls = 0;
    DWORD count = 0;
    d9::D3DRECT rect = {};
    DWORD flags = 0;
    // Starts outside the valid depth range of 0 to 1, so an unrecorded depth cannot pass for a
    // real one.
    float z = -1;
    // Holds a reference taken by recordClear, which the test must release before it resets the
    // struct.
    d9::IDirect3DSurface9 *depth = nullptr;
    d9::D3DVIEWPORT9 viewport = {};
};
ClearCall clearCall;
MethodHook *clearHook = nullptr;

// Stands in for the device's Clear. It notes the arguments and the state bound at that moment,
// since the Blt restores depth buffer and viewport before the test could look, and then calls the
// original so that the fill still takes place. It is a plain function without a context argument,
// which is why it works through globals.
HRESULT STDMETHODCALLTYPE recordClear(d9::IDirect3DDevice9 *device, DWORD count, const d9::D3DRECT *rects,
                                      DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    ++clearCall.calls;
    clearCall.count = count;
    if (rects && count)
        clearCall.rect = rects[0];
    clearCall.flags = flags;
    clearCall.z = z;
    // A second Clear within the same Blt would otherwise overwrite a pointer that still owns a
    // reference.
    if (clearCall.depth)
        clearCall.depth->Release();
    clearCall.depth = nullptr;
    // The getter adds a reference. The pointer was set to null first, so it stays null if no depth
    // buffer is bound.
    device->GetDepthStencilSurface(&clearCall.depth);
    device->GetViewport(&clearCall.viewport);
    using Clear = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, DWORD, const d9::D3DRECT *, DWORD, D3DCOLOR,
                                               float, DWORD);
    return clearHook->originalAt<Clear>(deviceClearIndex)(device, count, rects, flags, color, z, stencil);
}

DDPIXELFORMAT depthFormat(DWORD bits, DWORD mask)
{
    DDPIXELFORMAT format = {};
    format.dwSize = sizeof(format);
    format.dwFlags = DDPF_ZBUFFER;
    format.dwZBufferBitDepth = bits;
    format.dwZBitMask = mask;
    return format;
}

TEST_F(BltOnDevice, ADepthFillClearsTheZBufferAtItsOwnDepth)
{
    // The expected depth is the fill divided by the largest value the format holds, for example
    // 32768 / 65535, about 0.500008. In the fourth case the plain quotient would be about 256, so
    // the fill has to be brought into the 24-bit range first.
    const struct {
        const char *name;
        DWORD bits, mask, fill;
        double z;
    } cases[] = {
        {"16 bits, full", 16, 0xFFFF, 0xFFFF, 1.0},
        {"16 bits, half", 16, 0xFFFF, 0x8000, 0x8000 / 65535.0},
        {"24 bits, half", 24, 0xFFFFFF, 0x800000, 0x800000 / 16777215.0},
        {"24 bits, beyond its range", 24, 0xFFFFFF, 0xFFFFFFFF, 1.0},
        {"32 bits, half", 32, 0xFFFFFFFF, 0x80000000, 0x80000000 / 4294967295.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceObject *zBuffer = make(withFormat(sizedDescriptor(DDSCAPS_ZBUFFER, 64, 48), depthFormat(c.bits, c.mask)));
        ASSERT_NE(zBuffer, nullptr);
        ASSERT_NE(zBuffer->renderTarget, nullptr);
        ASSERT_EQ(direct3DDevice9->SetViewport(&gameViewport), D3D_OK);
        clearCall = {};
        {
            MethodHook hook(direct3DDevice9, deviceClearIndex, reinterpret_cast<void *>(&recordClear), deviceMethodCount);
            // Has to be set before the Blt, because recordClear uses it without a check.
            clearHook = &hook;
            RECT area = {2, 3, 40, 30};
            DDBLTFX fx = {};
            fx.dwSize = sizeof(fx);
            fx.dwFillDepth = c.fill;
            ASSERT_EQ(as7(zBuffer)->Blt(&area, nullptr, nullptr, DDBLT_DEPTHFILL | DDBLT_WAIT, &fx), DD_OK);
            clearHook = nullptr;
        }
        ASSERT_EQ(clearCall.calls, 1);
        EXPECT_EQ(clearCall.flags, DWORD(D3DCLEAR_ZBUFFER));
        // The device takes a float while the expectation is a double, hence the tolerance. The
        // next check closes the gap this leaves just above 1.
        EXPECT_NEAR(clearCall.z, c.z, 1e-6);
        EXPECT_LE(clearCall.z, 1.0f);
        EXPECT_EQ(clearCall.count, 1u);
        EXPECT_EQ(clearCall.rect.x1, 2);
        EXPECT_EQ(clearCall.rect.y1, 3);
        EXPECT_EQ(clearCall.rect.x2, 40);
        EXPECT_EQ(clearCall.rect.y2, 30);
        EXPECT_EQ(clearCall.depth, zBuffer->renderTarget) << "the Z buffer filled is the destination";
        EXPECT_EQ(clearCall.viewport.X, 0u) << "the clear is not held inside the game's viewport";
        // At 160 x 120 the viewport is larger than the 64 x 48 Z buffer, so it cannot clip the
        // rectangle.
        EXPECT_EQ(clearCall.viewport.Width, 160u);
        EXPECT_EQ(clearCall.viewport.Height, 120u);
        if (clearCall.depth)
            clearCall.depth->Release();
        clearCall.depth = nullptr;

        d9::D3DVIEWPORT9 viewport = {};
        direct3DDevice9->GetViewport(&viewport);
        EXPECT_TRUE(sameViewport(viewport, gameViewport));
        d9::IDirect3DSurface9 *depth = nullptr;
        direct3DDevice9->GetDepthStencilSurface(&depth);
        EXPECT_EQ(depth, nullptr) << "the device's own depth buffer (none) is back";
        if (depth)
            depth->Release();
        EXPECT_EQ(zBuffer->gpuWritten, 1) << "the device's depth is newer than the surface's memory";
        zBuffer->gpuWritten = 0;
    }
}

TEST_F(BltOnDevice, ACopyIntoATextureIsUploaded)
{
    SurfaceObject *source = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 32, 32));
    SurfaceObject *texture = make(withFormat(sizedDescriptor(DDSCAPS_TEXTURE, 32, 32), formatR5G6B5));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->sysmemTexture, nullptr);
    // Red in the upper 16 rows and blue in the lower, so the probes at (5, 5) and (31, 31) also
    // show that the rows arrive in order.
    for (DWORD i = 0; i < 32 * 32; ++i)
        put16(source->pixelMemory, i, i < 16 * 32 ? 0xF800 : 0x001F);
    IDirectDrawSurface *first = texture;
    ASSERT_EQ(first->Blt(nullptr, static_cast<IDirectDrawSurface *>(source), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(get16(texture->pixelMemory, 0), 0xF800);
    const Picture uploaded = staging(texture);
    EXPECT_EQ(argbText(uploaded.at(5, 5)), argbText(0xFFFF0000));
    EXPECT_EQ(argbText(uploaded.at(31, 31)), argbText(0xFF0000FF));
    EXPECT_EQ(texture->isLocked, 0);
}

TEST_F(BltOnDevice, CompressedSourcesAreCopiedWholeOrDecodedIntoARenderTarget)
{
    // The characters DXT1 with the first in the lowest byte. Each 4 x 4 block takes 8 bytes, so an
    // 8 x 8 surface holds 4 blocks, 32 bytes.
    const DWORD dxt1 = 0x31545844;
    SurfaceObject *source = make(withFormat(sizedDescriptor(DDSCAPS_TEXTURE, 8, 8), fourCCFormat(dxt1)));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->sysmemTexture, nullptr);
    // Four red blocks: both end colours R5G6B5 red, every index 0.
    BYTE *blocks = lock4(source);
    for (int block = 0; block < 4; ++block) {
        const BYTE red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
        memcpy(blocks + 8 * block, red, 8);
    }
    unlock4(source);

    SurfaceObject *sameSize = make(withFormat(sizedDescriptor(DDSCAPS_TEXTURE, 8, 8), fourCCFormat(dxt1)));
    ASSERT_NE(sameSize, nullptr);
    ASSERT_EQ(as7(sameSize)->Blt(nullptr, as7(source), nullptr, 0, nullptr), DD_OK);
    EXPECT_EQ(memcmp(sameSize->pixelMemory, source->pixelMemory, 32), 0);

    // A destination whose blocks need more bytes than the source holds gets none of them.
    SurfaceObject *larger = make(withFormat(sizedDescriptor(DDSCAPS_TEXTURE, 32, 32), fourCCFormat(dxt1)));
    ASSERT_NE(larger, nullptr);
    ASSERT_EQ(as7(larger)->Blt(nullptr, as7(source), nullptr, 0, nullptr), DD_OK);
    // A 32 x 32 surface has 64 blocks, 512 bytes, against the source's 32. The Blt still reports
    // DD_OK, so the untouched memory is the sign that nothing was copied.
    const std::vector<BYTE> zeros(512, 0);
    EXPECT_EQ(memcmp(larger->pixelMemory, zeros.data(), zeros.size()), 0);

    // A render target gets the decoded pixels, from the texture that holds the source's data,
    // and its memory follows.
    SurfaceObject *target = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 8, 8), formatA8R8G8B8));
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(as7(target)->Blt(nullptr, as7(source), nullptr, 0, nullptr), DD_OK);
    EXPECT_EQ(argbText(gpuPixels(target).at(7, 7) & 0xFFFFFF), argbText(0xFF0000));
    EXPECT_EQ(argbText(get32(target->pixelMemory, 0) & 0xFFFFFF), argbText(0xFF0000));
}

TEST_F(BltOnDevice, ARenderTargetTheDeviceDrewIntoIsReadBackBeforeItIsCopied)
{
    SurfaceObject *source = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 32, 32), formatA8R8G8B8));
    SurfaceObject *destination = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 32, 32), formatA8R8G8B8));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    clearOnGpu(source, {0, 0, 16, 16}, 0xFF0000FF);
    // Equal sizes, moved by 8: source (0, 0) lands on (8, 8) and (15, 15) on (23, 23), while (7,
    // 7) is just outside and must stay zero.
    RECT from = {0, 0, 16, 16}, to = {8, 8, 24, 24};
    ASSERT_EQ(as7(destination)->Blt(&to, as7(source), &from, DDBLT_WAIT, nullptr), DD_OK);
    // The destination lives in system memory, so the source's pixels had to come back from the
    // GPU, and its memory is current again.
    EXPECT_EQ(source->gpuWritten, 0);
    EXPECT_EQ(argbText(get32(destination->pixelMemory, 8 * 32 + 8)), argbText(0xFF0000FF));
    EXPECT_EQ(argbText(get32(destination->pixelMemory, 23 * 32 + 23)), argbText(0xFF0000FF));
    EXPECT_EQ(argbText(get32(destination->pixelMemory, 7 * 32 + 7)), argbText(0));
}

} // namespace
