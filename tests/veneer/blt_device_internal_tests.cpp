// Blt on a device of the test's own: colour fills and copies onto render targets in memory
// and the staging copy, reaching the GPU once at the next draw or Flip, with the game's
// viewport and render target kept and nothing read back that the device did not draw; depth
// fills at the Z buffer's own depth; copies into textures uploaded; compressed sources; and
// render targets the device drew into read back before they are copied.
#include "device_method_hook.h"
#include "surface_lock_support.h"
#include "direct3d/draw_batch.h"

using namespace locktest;

namespace {

// Google Test takes ownership of a registered environment, so nothing here deletes it. The pointer
// exists only so that the registration runs during static initialisation, before the tests start.
testing::Environment *const lockEnvironment = testing::AddGlobalTestEnvironment(new LockEnvironment);

using BltOnDevice = LockFixture;

// Position of Clear in the device's method table. Both hooks on that method use it, to install
// themselves and to find the original again, and a wrong value would call another method with
// Clear's arguments.
constexpr size_t deviceClearIndex = 43;

// SurfaceObject converts to more than one DirectDraw surface interface. The cast picks the version
// 7 one, so that Blt and BltFast take version 7 arguments; two tests use the plain
// IDirectDrawSurface instead.
IDirectDrawSurface7 *as7(SurfaceObject *surface) { return static_cast<IDirectDrawSurface7 *>(surface); }

// The fill is a raw pixel value in the destination's own format, not an ARGB colour: 0xF800 is red
// on an R5G6B5 surface, while on a palettised one the value selects a palette entry.
DDBLTFX fillEffects(DWORD fill)
{
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = fill;
    return fx;
}

// Comparing the floats exactly is fine here, because the depths are only stored and read back,
// never calculated, and 0.25 and 0.75 have exact binary forms.
bool sameViewport(const d9::D3DVIEWPORT9 &a, const d9::D3DVIEWPORT9 &b)
{
    return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height && a.MinZ == b.MinZ &&
           a.MaxZ == b.MaxZ;
}

// Spans x 4 to 34 and y 4 to 24, deliberately unlike a full-surface viewport. The rectangles
// filled below reach past its edges, so a clear confined to it would miss part of them.
const d9::D3DVIEWPORT9 gameViewport = {4, 4, 30, 20, 0.25f, 0.75f};

TEST_F(BltOnDevice, AColourFillOfARenderTargetLandsOnTheGpuAndInMemoryAndKeepsTheGamesState)
{
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 64, 48), formatR5G6B5));
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->renderTarget, nullptr);
    // The device drew into a corner first; the fill must not lose it.
    clearOnGpu(surface, {0, 0, 8, 8}, 0xFF00FF00);
    // Set after the helper's clear and straight before the Blt, so the viewport read afterwards
    // shows what the Blt itself left behind.
    ASSERT_EQ(deviceRecord.direct3DDevice9->SetViewport(&gameViewport), D3D_OK);

    RECT area = {10, 10, 40, 30};
    // In R5G6B5, 0x8410 holds red 16, green 32 and blue 16. Widened to eight bits by repeating the
    // top bits, 16 gives 128 + 4 = 0x84 and 32 gives 128 + 2 = 0x82, hence the 0x848284 expected
    // below.
    DDBLTFX fx = fillEffects(0x8410);
    ASSERT_EQ(as7(surface)->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);

    d9::D3DVIEWPORT9 viewport = {};
    deviceRecord.direct3DDevice9->GetViewport(&viewport);
    EXPECT_TRUE(sameViewport(viewport, gameViewport))
        << "viewport " << viewport.X << ", " << viewport.Y << ", " << viewport.Width << " x " << viewport.Height;
    // GetRenderTarget adds a reference to the surface it returns, which has to be released even
    // though only the pointer is compared.
    d9::IDirect3DSurface9 *target = nullptr;
    deviceRecord.direct3DDevice9->GetRenderTarget(0, &target);
    EXPECT_EQ(target, deviceBackBuffer);
    if (target)
        target->Release();

    // The render target receives the fill when a draw needs it.
    completeDeferredUpload(surface);
    const Picture gpu = gpuPixels(surface);
    // Three points tell the regions apart: (20, 20) lies in the fill, (2, 2) in the corner the
    // device drew, and (50, 40) in neither. The mask drops alpha, which R5G6B5 does not store.
    EXPECT_EQ(argbText(gpu.at(20, 20) & 0xFFFFFF), argbText(0x848284));
    EXPECT_EQ(argbText(gpu.at(2, 2) & 0xFFFFFF), argbText(0x00FF00));
    EXPECT_EQ(argbText(gpu.at(50, 40) & 0xFFFFFF), argbText(0));
    EXPECT_EQ(argbText(staging(surface).at(20, 20) & 0xFFFFFF), argbText(0x848284));
    // The index is y * width + x in 16-bit pixels, which relies on rows of 64 pixels following
    // each other without padding.
    EXPECT_EQ(get16(surface->pixelMemory, 20 * 64 + 20), 0x8410);
    EXPECT_EQ(get16(surface->pixelMemory, 2 * 64 + 2), 0x07E0) << "what the device drew was read back first";
    EXPECT_EQ(get16(surface->pixelMemory, 40 * 64 + 50), 0);
    EXPECT_EQ(surface->isLocked, 0) << "the fill leaves no lock open";
}

TEST_F(BltOnDevice, AnEightBitColourFillTakesThePalettesColour)
{
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 32, 32), formatP8));
    ASSERT_NE(surface, nullptr);
    PALETTEENTRY entries[256] = {};
    // The members run red, green, blue, flags, so entry 5 is 0x112233. The other entries stay
    // black, and a fill through a wrong index would show as black.
    entries[5] = {0x11, 0x22, 0x33, 0};
    surface->palette = makePalette(entries);
    // Only the low byte counts for an 8-bit pixel: 0x105 must be stored as 5. The null rectangle
    // in the Blt means the whole surface, which is why the last pixel is checked too.
    DDBLTFX fx = fillEffects(0x105);
    ASSERT_EQ(as7(surface)->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    completeDeferredUpload(surface);
    EXPECT_EQ(argbText(gpuPixels(surface).at(31, 31) & 0xFFFFFF), argbText(0x112233));
    EXPECT_EQ(surface->pixelMemory[0], 5);
    EXPECT_EQ(surface->pixelMemory[32 * 32 - 1], 5);
}

// What the blits asked of the device: read-backs, uploads and clears.
struct TransferCounts {
    int readBacks = 0, uploads = 0, clears = 0;
};
// Kept at namespace scope because the replacement methods are plain functions called through the
// device's table, with no argument that could carry a counter or a hook to them.
TransferCounts transfers;
MethodHook *readBackHook = nullptr, *uploadHook = nullptr, *countedClearHook = nullptr;
constexpr size_t deviceUpdateSurfaceIndex = 30, deviceGetRenderTargetDataIndex = 32;

// Stands in for a COM method, so the device comes first as an explicit argument and the calling
// convention must match. It counts the call, then passes it to the original found through
// readBackHook, which must be set while the hook is installed.
HRESULT STDMETHODCALLTYPE countReadBack(d9::IDirect3DDevice9 *device, d9::IDirect3DSurface9 *from, d9::IDirect3DSurface9 *to)
{
    ++transfers.readBacks;
    using Call = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, d9::IDirect3DSurface9 *, d9::IDirect3DSurface9 *);
    return readBackHook->originalAt<Call>(deviceGetRenderTargetDataIndex)(device, from, to);
}

HRESULT STDMETHODCALLTYPE countUpload(d9::IDirect3DDevice9 *device, d9::IDirect3DSurface9 *from, const RECT *fromRect,
                                      d9::IDirect3DSurface9 *to, const POINT *at)
{
    ++transfers.uploads;
    using Call = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, d9::IDirect3DSurface9 *, const RECT *,
                                              d9::IDirect3DSurface9 *, const POINT *);
    return uploadHook->originalAt<Call>(deviceUpdateSurfaceIndex)(device, from, fromRect, to, at);
}

HRESULT STDMETHODCALLTYPE countClear(d9::IDirect3DDevice9 *device, DWORD count, const d9::D3DRECT *rects, DWORD flags,
                                     D3DCOLOR color, float z, DWORD stencil)
{
    ++transfers.clears;
    using Clear = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, DWORD, const d9::D3DRECT *, DWORD, D3DCOLOR,
                                               float, DWORD);
    return countedClearHook->originalAt<Clear>(deviceClearIndex)(device, count, rects, flags, color, z, stencil);
}

// Counts the device's transfers while it lives.
class TransferCounter {
public:
    // The hooks go in first and the pointers to them are set afterwards, so the device must not be
    // called between the two. Zeroing the counts last makes each counter start afresh. The
    // pointers and counts are shared, so only one counter may live at a time.
    TransferCounter()
        : readBack(deviceRecord.direct3DDevice9, deviceGetRenderTargetDataIndex, reinterpret_cast<void *>(&countReadBack), deviceMethodCount),
          upload(deviceRecord.direct3DDevice9, deviceUpdateSurfaceIndex, reinterpret_cast<void *>(&countUpload), deviceMethodCount),
          clear(deviceRecord.direct3DDevice9, deviceClearIndex, reinterpret_cast<void *>(&countClear), deviceMethodCount)
    {
        readBackHook = &readBack;
        uploadHook = &upload;
        countedClearHook = &clear;
        transfers = {};
    }
    // Runs before the member hooks are destroyed. Until they are, the replacements are still in
    // the table with null pointers behind them, so no device call may come in between.
    ~TransferCounter() { readBackHook = uploadHook = countedClearHook = nullptr; }

private:
    // Destroyed in the reverse order, each putting back the table it found.
    MethodHook readBack, upload, clear;
};

// Small blits cost their own pixels: a render target whose memory is current is neither
// cleared nor read back, and all the blits of a frame reach it in one upload. Only after the
// device drew into it is it read back, once, before the next blit.
TEST_F(BltOnDevice, SmallBlitsOntoARenderTargetReadNothingBackAndUploadOnceForTheDraw)
{
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 64, 48), formatR5G6B5));
    SurfaceObject *sprite = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 4, 4), formatR5G6B5));
    ASSERT_TRUE(surface && sprite && surface->renderTarget);
    // The sixteen pixels are written as one run, which fits because a row of four 16-bit pixels
    // takes exactly 8 bytes and the next row is taken to follow directly.
    BYTE *spritePixels = lock4(sprite);
    for (int i = 0; i < 16; ++i)
        put16(spritePixels, i, i == 0 ? 0xF81F : 0x001F);  // the key colour in the corner
    unlock4(sprite);
    // Low and high ends are equal, so the key is the single value 0xF81F and not a range.
    DDCOLORKEY key = {0xF81F, 0xF81F};
    ASSERT_EQ(as7(sprite)->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);

    {
        TransferCounter counter;
        // The fills make a red line from (0, 0) to (9, 0). The sprites stand side by side from x =
        // 0 to 39 in rows 10 to 13, so no blit covers another.
        for (LONG i = 0; i < 10; ++i) {
            RECT pixel = {i, 0, i + 1, 1};
            DDBLTFX fx = fillEffects(0xF800);
            ASSERT_EQ(as7(surface)->Blt(&pixel, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
            ASSERT_EQ(as7(surface)->BltFast(4 * DWORD(i), 10, as7(sprite), nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
        }
        // Checked before the upload is asked for: up to here the twenty blits must have worked in
        // memory alone, without a single Clear for the fills.
        EXPECT_EQ(transfers.readBacks, 0);
        EXPECT_EQ(transfers.uploads, 0);
        EXPECT_EQ(transfers.clears, 0);
        completeDeferredUpload(surface);
        EXPECT_EQ(transfers.uploads, 1) << "one upload carries every blit";
        completeDeferredUpload(surface);
        EXPECT_EQ(transfers.uploads, 1) << "nothing is left to upload";
    }
    // Read once the counter is gone, so that whatever the helper asks of the device stays out of
    // the counts.
    const Picture gpu = gpuPixels(surface);
    EXPECT_EQ(argbText(gpu.at(9, 0) & 0xFFFFFF), argbText(0xFF0000));
    EXPECT_EQ(argbText(gpu.at(10, 0) & 0xFFFFFF), argbText(0));
    // The tenth sprite starts at (36, 10). (37, 11) is one of its blue pixels, and (36, 10) is its
    // keyed corner, where the black underneath must remain.
    EXPECT_EQ(argbText(gpu.at(37, 11) & 0xFFFFFF), argbText(0x0000FF));
    EXPECT_EQ(argbText(gpu.at(36, 10) & 0xFFFFFF), argbText(0)) << "the key colour is not copied";

    // The device draws: the next blit reads its drawing back first, and only once.
    clearOnGpu(surface, {60, 40, 64, 48}, 0xFF00FF00);
    {
        // Created after the helper's clear, so the counts cover the blits alone.
        TransferCounter counter;
        RECT pixel = {0, 47, 1, 48};
        DDBLTFX fx = fillEffects(0x001F);
        ASSERT_EQ(as7(surface)->Blt(&pixel, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        ASSERT_EQ(as7(surface)->Blt(&pixel, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        EXPECT_GE(transfers.readBacks, 1);
        // Taken after both fills. How many read-backs they needed between them is left open, but
        // the BltFast that follows must add none, since memory is current again by then.
        const int afterFirst = transfers.readBacks;
        ASSERT_EQ(as7(surface)->BltFast(0, 0, as7(sprite), nullptr, 0), DD_OK);
        EXPECT_EQ(transfers.readBacks, afterFirst);
        EXPECT_EQ(transfers.uploads, 0);
    }
    // No blit touches (63, 47), which lies inside the rectangle the device cleared. Green can have
    // reached memory only by the read-back.
    EXPECT_EQ(get16(surface->pixelMemory, 47 * 64 + 63), 0x07E0) << "what the device drew is in memory";
    completeDeferredUpload(surface);
    const Picture after = gpuPixels(surface);
    // The device's green has to survive the upload as well: had memory not been brought up to date
    // first, old pixels would have been written over it.
    EXPECT_EQ(argbText(after.at(63, 47) & 0xFFFFFF), argbText(0x00FF00));
    EXPECT_EQ(argbText(after.at(0, 47) & 0xFFFFFF), argbText(0x0000FF));
    EXPECT_EQ(argbText(after.at(9, 0) & 0xFFFFFF), argbText(0xFF0000));
}

TEST_F(BltOnDevice, ATwentyFourBitColourFillTakesTheLowThreeBytes)
{
    const DDPIXELFORMAT formatR8G8B8 = rgbFormat(24, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0);
    // A width of 33 makes a row of 99 bytes, not a multiple of four, so any row padding wrongly
    // assumed would shift the pixels checked.
    SurfaceObject *surface = make(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 33, 8), formatR8G8B8));
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->renderTarget, nullptr);
    RECT area = {1, 2, 32, 7};
    // The top byte has no place in a 24-bit pixel and must be dropped, which leaves 0x123456,
    // stored lowest byte first as 56 34 12.
    DDBLTFX fx = fillEffects(0xFF123456);
    ASSERT_EQ(as7(surface)->Blt(&area, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    completeDeferredUpload(surface);
    EXPECT_EQ(argbText(gpuPixels(surface).at(31, 6) & 0xFFFFFF), argbText(0x123456));
    EXPECT_EQ(argbText(gpuPixels(surface).at(0, 0) & 0xFFFFFF), argbText(0));
    // The right and bottom edges of a RECT are excluded, so (31, 6) is the last pixel filled. Its
    // offset is (6 * 33 + 31) * 3 = 687, and last[3] is the first byte of pixel (32, 6).
    const BYTE *last = surface->pixelMemory + (6 * 33 + 31) * 3;
    EXPECT_EQ(last[0], 0x56);
    EXPECT_EQ(last[1], 0x34);
    EXPECT_EQ(last[2], 0x12);
    EXPECT_EQ(last[3], 0) << "the pixel beyond the rectangle is not written";
    EXPECT_EQ(surface->pixelMemory[0], 0);
}

TEST_F(BltOnDevice, AColourFillOfThePrimaryIsPresentedLikeACopy)
{
    SurfaceObject *primary = make(sizedDescriptor(DDSCAPS_PRIMARYSURFACE, 64, 48));
    ASSERT_NE(primary, nullptr);
    // Cleared after the surface is made, so that the 1 seen later comes from the fill and not from
    // creating the primary.
    InterlockedExchange(&deviceRecord.presentPending, 0);
    DDBLTFX fx = fillEffects(0xF800);
    IDirectDrawSurface *first = primary;
    ASSERT_EQ(first->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    EXPECT_EQ(deviceRecord.presentPending, 1);
    EXPECT_EQ(argbText(staging(primary).at(63, 47)), argbText(0xFFFF0000)) << "converted into the staging copy";
}

// What the depth fill asked of the device.
struct ClearCall {
    int calls = 0;
    DWORD count = 0;
    d9::D3DRECT rect = {};
    DWORD flags = 0;
    // Starts outside the valid range of 0 to 1, so a depth that was never recorded cannot pass for
    // a real one.
    float z = -1;
    // Holds a reference of its own, released by the next recorded clear or by the test.
    d9::IDirect3DSurface9 *depth = nullptr;
    d9::D3DVIEWPORT9 viewport = {};
};
ClearCall clearCall;
MethodHook *clearHook = nullptr;

// Notes the depth surface and viewport in force at the moment of the Clear. They have to be caught
// here, because the Blt puts the game's state back before it returns.
HRESULT STDMETHODCALLTYPE recordClear(d9::IDirect3DDevice9 *device, DWORD count, const d9::D3DRECT *rects,
                                      DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    ++clearCall.calls;
    clearCall.count = count;
    if (rects && count)
        clearCall.rect = rects[0];
    clearCall.flags = flags;
    clearCall.z = z;
    if (clearCall.depth)
        clearCall.depth->Release();
    // Set to null before asking again: with no depth surface bound the call fails, and the pointer
    // just released must not be left behind.
    clearCall.depth = nullptr;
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
    // The expected depth is the fill divided by the largest value of the format. For 16 bits,
    // 0x8000 / 65535 is about 0.5000076, far enough from 0.5 for the 1e-6 tolerance to catch a
    // division by 65536. The fill beyond 24 bits gives 1.0 whether it is masked or limited to the
    // range.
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
        ASSERT_EQ(deviceRecord.direct3DDevice9->SetViewport(&gameViewport), D3D_OK);
        // This overwrites the depth pointer without releasing it, so each round must have released
        // its reference before the next begins.
        clearCall = {};
        {
            // The hook lives just around the Blt, so clears made while setting up or checking are
            // not recorded.
            MethodHook hook(deviceRecord.direct3DDevice9, deviceClearIndex, reinterpret_cast<void *>(&recordClear), deviceMethodCount);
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
        EXPECT_NEAR(clearCall.z, c.z, 1e-6);
        // The tolerance above would let through a value slightly over 1, which Direct3D does not
        // accept as a clear depth.
        EXPECT_LE(clearCall.z, 1.0f);
        EXPECT_EQ(clearCall.count, 1u);
        EXPECT_EQ(clearCall.rect.x1, 2);
        EXPECT_EQ(clearCall.rect.y1, 3);
        EXPECT_EQ(clearCall.rect.x2, 40);
        EXPECT_EQ(clearCall.rect.y2, 30);
        EXPECT_EQ(clearCall.depth, zBuffer->renderTarget) << "the Z buffer filled is the destination";
        // Direct3D 9 clips the rectangles of a Clear to the viewport. Under the game's, the area
        // from (2, 3) to (40, 30) would shrink to (4, 4) to (34, 24); 160 x 120 leaves room for
        // the whole 64 x 48 buffer.
        EXPECT_EQ(clearCall.viewport.X, 0u) << "the clear is not held inside the game's viewport";
        EXPECT_EQ(clearCall.viewport.Width, 160u);
        EXPECT_EQ(clearCall.viewport.Height, 120u);
        if (clearCall.depth)
            clearCall.depth->Release();
        clearCall.depth = nullptr;

        d9::D3DVIEWPORT9 viewport = {};
        deviceRecord.direct3DDevice9->GetViewport(&viewport);
        EXPECT_TRUE(sameViewport(viewport, gameViewport));
        d9::IDirect3DSurface9 *depth = nullptr;
        deviceRecord.direct3DDevice9->GetDepthStencilSurface(&depth);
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
    // Upper sixteen rows red, lower sixteen blue, so an upload that was partial or upside down
    // would show at (5, 5) or (31, 31).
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
    // The characters DXT1 as a little-endian code. Each 4 x 4 block takes 8 bytes, so the 8 x 8
    // source holds 4 blocks in 32 bytes.
    const DWORD dxt1 = 0x31545844;
    SurfaceObject *source = make(withFormat(sizedDescriptor(DDSCAPS_TEXTURE, 8, 8), fourCCFormat(dxt1)));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->sysmemTexture, nullptr);
    // Four red blocks: both end colours R5G6B5 red, every index 0.
    BYTE *blocks = lock4(source);
    for (int block = 0; block < 4; ++block) {
        // 0x00, 0xF8 is 0xF800 stored low byte first. Index 0 selects the first end colour, so all
        // sixteen pixels of a block are red.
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
    // The call still reports DD_OK although nothing is copied. 32 x 32 needs 64 blocks, or 512
    // bytes, against the source's 32, and the comparison with zeros counts on new surface memory
    // starting out as zero.
    ASSERT_EQ(as7(larger)->Blt(nullptr, as7(source), nullptr, 0, nullptr), DD_OK);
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
    // Both rectangles are 16 x 16, so pixels move without scaling: source (0, 0) lands on (8, 8)
    // and (15, 15) on (23, 23), while (7, 7) stays just outside.
    RECT from = {0, 0, 16, 16}, to = {8, 8, 24, 24};
    ASSERT_EQ(as7(destination)->Blt(&to, as7(source), &from, DDBLT_WAIT, nullptr), DD_OK);
    // Back to 0 once the read-back has made the source's memory as new as its render target; a
    // later copy can then use the memory directly.
    EXPECT_EQ(source->gpuWritten, 0);
    EXPECT_EQ(argbText(get32(destination->pixelMemory, 8 * 32 + 8)), argbText(0xFF0000FF));
    EXPECT_EQ(argbText(get32(destination->pixelMemory, 23 * 32 + 23)), argbText(0xFF0000FF));
    EXPECT_EQ(argbText(get32(destination->pixelMemory, 7 * 32 + 7)), argbText(0));
}

} // namespace
