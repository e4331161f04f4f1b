// Flip on a device of its own, with the presentation effect of the built ddraw.dll: what the
// game set on the device survives a Flip (its viewport, its scene), the new back buffer is
// the render target, and a Present that finds the device lost exchanges nothing.
#include <string>
#include <vector>

#include "device_method_hook.h"
#include "device_state_test_device.h"
#include "directdraw/directdraw.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

namespace {

// Slots count from zero through the method table of IDirect3DDevice9, the three IUnknown methods
// taking 0 to 2. The number must follow the interface's declaration order; any other slot would
// replace a method with a different signature.
constexpr size_t devicePresentIndex = 17;

// Called through the method table, so it needs Present's exact parameters and calling convention,
// with the device as an explicit first argument. Only the return code reports a loss: the device
// itself keeps working, so a test can still query it afterwards.
HRESULT STDMETHODCALLTYPE presentFindsTheDeviceLost(d9::IDirect3DDevice9 *, const RECT *, const RECT *, HWND,
                                                    const RGNDATA *)
{
    return D3DERR_DEVICELOST;
}

// The effect lives in the library's resources: the built ddraw.dll beside the program, mapped
// as data only, so that none of its code runs here.
HMODULE mapLibraryResources()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    // Keeps the last separator: "C:\t\a.exe" becomes "C:\t\". Without a separator, npos + 1 wraps
    // to 0, the whole string goes and the bare file name is loaded.
    folder.erase(folder.find_last_of("\\/") + 1);
    return LoadLibraryExA((folder + "ddraw.dll").c_str(), nullptr,
                          LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

// Builds the library's objects directly around the test device and fills the global records
// (deviceRecord, settings, drawingState, gameWindowRecord) by hand. Those records outlive a single
// test, so whatever a test leaves in them has to be put back in TearDown.
class FlipOnDevice : public testdevice::Direct3D9TestDevice {
protected:
    // The base class goes first because the effect is created on its device. A failed ASSERT
    // returns from here at once; googletest then skips the test body but still runs TearDown,
    // which is why the members start as null and are tested there.
    void SetUp() override
    {
        ASSERT_TRUE(lookUpWriteWatchOnce());
        Direct3D9TestDevice::SetUp();
        owner = DirectDrawObject::create();
        ASSERT_NE(owner, nullptr);
        gameWindowRecord.gameWindow = window;
        resources = mapLibraryResources();
        ASSERT_NE(resources, nullptr);
        ASSERT_EQ(d9::D3DXCreateEffectFromResourceA(deviceRecord.direct3DDevice9, resources, MAKEINTRESOURCEA(1), nullptr,
                                                    nullptr, 0, nullptr, &deviceRecord.presentEffect, nullptr),
                  D3D_OK);
        // Equal sizes, a scale of 1 and no offset make the picture cover the whole back buffer.
        // This is the unscaled case; the letterbox test overrides the size and offsets after
        // SetUp.
        settings.appWidth = settings.displayWidth = width;
        settings.appHeight = settings.displayHeight = height;
        settings.scalingSetting = ScalingSetting::fit;
        settings.fitScaleX = settings.fitScaleY = 1.0f;
        settings.fitOffsetX = settings.fitOffsetY = 0;
        drawingState.renderTargetIsBackBuffer = true;

        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_BACKBUFFERCOUNT;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        desc.dwWidth = width;
        desc.dwHeight = height;
        // One back buffer makes a chain of two surfaces, so a Flip is a plain swap. The first test
        // relies on this when it expects each surface to hold the other's former render target.
        desc.dwBackBufferCount = 1;
        // The surface is created by a direct call and not through an interface method, so the
        // fixture takes the API lock itself. It is released before the assertion and before a test
        // calls Flip.
        ApiLockGuard lock;
        HRESULT created = SurfaceObject::create(owner, nullptr, desc, width, height, 32, &front);
        lock.unlock();
        ASSERT_EQ(created, DD_OK);
        // Borrowed from the front surface: no reference is taken here and TearDown releases only
        // the front.
        back = front->backBuffer;
        ASSERT_NE(back, nullptr);
    }
    // Undoes SetUp from the users to the used: the scene, the surfaces and the effect go while the
    // device still exists, and the resource module is unmapped last. Each step is guarded because
    // SetUp may have stopped halfway.
    void TearDown() override
    {
        if (drawingState.insideScene && deviceRecord.direct3DDevice9)
            deviceRecord.direct3DDevice9->EndScene();
        drawingState.insideScene = false;
        if (front)
            static_cast<IDirectDrawSurface *>(front)->Release();
        if (deviceRecord.presentEffect)
            deviceRecord.presentEffect->Release();
        // The record is global, so a pointer left here would dangle into the next test.
        deviceRecord.presentEffect = nullptr;
        // The lost-device test leaves this flag at 1; without the reset the next test would start
        // with a device marked lost.
        InterlockedExchange(&deviceRecord.deviceLost, 0);
        if (owner)
            static_cast<IDirectDraw *>(owner)->Release();
        Direct3D9TestDevice::TearDown();
        if (resources)
            FreeLibrary(resources);
    }

    // The cast picks the version 7 interface among those the surface object implements. A null
    // target asks for the next surface in the chain, here the only back buffer.
    HRESULT flip() { return static_cast<IDirectDrawSurface7 *>(front)->Flip(nullptr, DDFLIP_WAIT); }

    // The game is between BeginScene and EndScene.
    void beginGameScene()
    {
        ASSERT_EQ(deviceRecord.direct3DDevice9->BeginScene(), D3D_OK);
        // BeginScene was called straight on the device, so the flag is set by hand to match. If
        // BeginScene fails, the ASSERT returns first and TearDown has no scene to end.
        drawingState.insideScene = true;
    }
    // Direct3D 9 has no query for an open scene, but EndScene fails outside one. A successful
    // probe closes the scene, so it is begun again to leave the device as it was found.
    bool sceneOpen()
    {
        if (FAILED(deviceRecord.direct3DDevice9->EndScene()))
            return false;
        deviceRecord.direct3DDevice9->BeginScene();
        return true;
    }

    // GetRenderTarget adds a reference, which is dropped at once. The result is meant for
    // comparing addresses, not for keeping; it is null if the device reports no target.
    d9::IDirect3DSurface9 *boundTarget()
    {
        d9::IDirect3DSurface9 *target = nullptr;
        deviceRecord.direct3DDevice9->GetRenderTarget(0, &target);
        if (target)
            target->Release();
        return target;
    }

    DirectDrawObject *owner = nullptr;
    HMODULE resources = nullptr;
    SurfaceObject *front = nullptr;
    SurfaceObject *back = nullptr;
};

TEST_F(FlipOnDevice, TheGamesViewportAndSceneSurviveAndTheNewBackBufferIsTheRenderTarget)
{
    d9::IDirect3DSurface9 *frontTarget = front->renderTarget;
    d9::IDirect3DSurface9 *backTarget = back->renderTarget;
    ASSERT_NE(frontTarget, nullptr);
    ASSERT_EQ(boundTarget(), backTarget);
    // Differs from the full target in position and size. SetRenderTarget resets the viewport to
    // the whole target, so a Flip that switched targets without restoring it would give (0, 0, 64,
    // 64) here.
    const d9::D3DVIEWPORT9 gameViewport = {8, 4, 40, 30, 0.0f, 1.0f};
    deviceRecord.direct3DDevice9->SetViewport(&gameViewport);
    beginGameScene();

    ASSERT_EQ(flip(), DD_OK);
    EXPECT_EQ(front->renderTarget, backTarget);
    EXPECT_EQ(back->renderTarget, frontTarget);
    EXPECT_EQ(boundTarget(), frontTarget) << "the game draws on into the new back buffer";
    d9::D3DVIEWPORT9 viewport = {};
    deviceRecord.direct3DDevice9->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, gameViewport.X);
    EXPECT_EQ(viewport.Y, gameViewport.Y);
    EXPECT_EQ(viewport.Width, gameViewport.Width);
    EXPECT_EQ(viewport.Height, gameViewport.Height);
    EXPECT_TRUE(sceneOpen()) << "the scene ended for Present is begun again";
}

TEST_F(FlipOnDevice, APresentThatFindsTheDeviceLostExchangesNothing)
{
    BYTE *frontMemory = front->pixelMemory, *backMemory = back->pixelMemory;
    d9::IDirect3DSurface9 *frontTarget = front->renderTarget;
    beginGameScene();
    {
        // The inner block ends the hook's life right after the Flip, before the device is
        // examined.
        MethodHook lost(deviceRecord.direct3DDevice9, devicePresentIndex, reinterpret_cast<void *>(&presentFindsTheDeviceLost),
                        deviceMethodCount);
        EXPECT_EQ(flip(), DDERR_SURFACELOST);
    }
    EXPECT_EQ(deviceRecord.deviceLost, 1);
    EXPECT_EQ(front->pixelMemory, frontMemory);
    EXPECT_EQ(back->pixelMemory, backMemory);
    // The descriptor holds the address a second time, so an exchange that touched only one of the
    // two would show here.
    EXPECT_EQ(front->surfaceDesc.lpSurface, frontMemory);
    EXPECT_EQ(front->renderTarget, frontTarget);
    EXPECT_FALSE(sceneOpen()) << "no scene is begun after a lost Present";
    // With no scene open on the device, TearDown must not try to end one.
    drawingState.insideScene = false;
}

} // namespace

namespace {

// What one Flip sends to the device, counted through a copy of the device's method table:
// render-target switches, clears (with the rectangles they name), viewports, and state
// changes that set a value the device already held (of the sampler states, the addressing).
// One recorder at a time.
constexpr size_t deviceStretchRectIndex = 34;
constexpr size_t deviceSetRenderTargetIndex = 37;
constexpr size_t deviceClearIndex = 43;
constexpr size_t deviceSetViewportIndex = 47;
constexpr size_t deviceSetRenderStateIndex = 57;
// The two Get slots are never replaced; the recorder calls them to learn the value held before a
// Set.
constexpr size_t deviceGetRenderStateIndex = 58;
constexpr size_t deviceGetSamplerStateIndex = 68;
constexpr size_t deviceSetSamplerStateIndex = 69;

// A repeated change counts in both numbers: setting a held render state raises renderStates and
// repeatedRenderStates. The repeated counts are therefore part of the totals, not an addition to
// them.
struct DeviceCalls {
    int stretchRects = 0, renderTargets = 0, clears = 0, viewports = 0;
    int renderStates = 0, repeatedRenderStates = 0, samplerStates = 0, repeatedSamplerStates = 0;
    std::vector<RECT> clearedRects; // a whole-target clear is recorded as {0, 0, -1, -1}
};

// Points this one device at a private copy of its method table, so the original table is never
// written. Each replacement counts its call and forwards it unchanged, returning the device's own
// result. The replacements are static and find their recorder through current, hence the limit of
// one.
class DeviceCallRecorder {
public:
    explicit DeviceCallRecorder(d9::IDirect3DDevice9 *device)
        : object(reinterpret_cast<void ***>(device)), original(*object), table(original, original + deviceMethodCount)
    {
        // Set before the new table is installed, so no replacement can run while this is null.
        current = this;
        table[deviceStretchRectIndex] = reinterpret_cast<void *>(&stretchRect);
        table[deviceSetRenderTargetIndex] = reinterpret_cast<void *>(&setRenderTarget);
        table[deviceClearIndex] = reinterpret_cast<void *>(&clear);
        table[deviceSetViewportIndex] = reinterpret_cast<void *>(&setViewport);
        table[deviceSetRenderStateIndex] = reinterpret_cast<void *>(&setRenderState);
        table[deviceSetSamplerStateIndex] = reinterpret_cast<void *>(&setSamplerState);
        *object = table.data();
    }
    // The device gets its own table back before the members are destroyed; otherwise it would go
    // on calling through the freed vector.
    ~DeviceCallRecorder()
    {
        *object = original;
        current = nullptr;
    }
    DeviceCallRecorder(const DeviceCallRecorder &) = delete;
    DeviceCallRecorder &operator=(const DeviceCallRecorder &) = delete;

    DeviceCalls calls;

private:
    // Reads the saved table, not the patched copy, where a replacement would find itself and
    // recurse. Function must match the slot's real signature, as the cast checks nothing.
    template <typename Function>
    static Function originalAt(size_t index) { return reinterpret_cast<Function>(current->original[index]); }

    static HRESULT STDMETHODCALLTYPE stretchRect(d9::IDirect3DDevice9 *device, d9::IDirect3DSurface9 *source,
                                                 const RECT *sourceRect, d9::IDirect3DSurface9 *destination,
                                                 const RECT *destinationRect, d9::D3DTEXTUREFILTERTYPE filter)
    {
        ++current->calls.stretchRects;
        using Function = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, d9::IDirect3DSurface9 *, const RECT *,
                                                      d9::IDirect3DSurface9 *, const RECT *, d9::D3DTEXTUREFILTERTYPE);
        return originalAt<Function>(deviceStretchRectIndex)(device, source, sourceRect, destination,
                                                            destinationRect, filter);
    }
    static HRESULT STDMETHODCALLTYPE setRenderTarget(d9::IDirect3DDevice9 *device, DWORD index,
                                                     d9::IDirect3DSurface9 *target)
    {
        ++current->calls.renderTargets;
        using Function = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, DWORD, d9::IDirect3DSurface9 *);
        return originalAt<Function>(deviceSetRenderTargetIndex)(device, index, target);
    }
    static HRESULT STDMETHODCALLTYPE clear(d9::IDirect3DDevice9 *device, DWORD count, const d9::D3DRECT *rects,
                                           DWORD flags, D3DCOLOR colour, float z, DWORD stencil)
    {
        ++current->calls.clears;
        if (!rects)
            current->calls.clearedRects.push_back({0, 0, -1, -1});
        // One call may name several rectangles: a clear of two bands adds 1 to clears and two
        // entries here. The test of rects keeps a null list from being read whatever count says.
        for (DWORD i = 0; rects && i < count; ++i)
            current->calls.clearedRects.push_back({rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
        using Function = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, DWORD, const d9::D3DRECT *, DWORD,
                                                      D3DCOLOR, float, DWORD);
        return originalAt<Function>(deviceClearIndex)(device, count, rects, flags, colour, z, stencil);
    }
    static HRESULT STDMETHODCALLTYPE setViewport(d9::IDirect3DDevice9 *device, const d9::D3DVIEWPORT9 *viewport)
    {
        ++current->calls.viewports;
        using Function = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, const d9::D3DVIEWPORT9 *);
        return originalAt<Function>(deviceSetViewportIndex)(device, viewport);
    }
    static HRESULT STDMETHODCALLTYPE setRenderState(d9::IDirect3DDevice9 *device, d9::D3DRENDERSTATETYPE state,
                                                    DWORD value)
    {
        ++current->calls.renderStates;
        DWORD held = 0;
        using Get = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, d9::D3DRENDERSTATETYPE, DWORD *);
        // The held value has to be read before the Set is forwarded; afterwards it would equal the
        // new one every time. If the read fails, the change counts in the total only.
        if (SUCCEEDED(originalAt<Get>(deviceGetRenderStateIndex)(device, state, &held)) && held == value)
            ++current->calls.repeatedRenderStates;
        using Set = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, d9::D3DRENDERSTATETYPE, DWORD);
        return originalAt<Set>(deviceSetRenderStateIndex)(device, state, value);
    }
    static HRESULT STDMETHODCALLTYPE setSamplerState(d9::IDirect3DDevice9 *device, DWORD sampler,
                                                     d9::D3DSAMPLERSTATETYPE state, DWORD value)
    {
        ++current->calls.samplerStates;
        DWORD held = 0;
        using Get = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, DWORD, d9::D3DSAMPLERSTATETYPE, DWORD *);
        // Only the addressing is the presentation's own: the effect's pass applies its sampler's
        // filters each time, whatever the stage holds.
        const bool addressing = state == d9::D3DSAMP_ADDRESSU || state == d9::D3DSAMP_ADDRESSV;
        if (addressing && SUCCEEDED(originalAt<Get>(deviceGetSamplerStateIndex)(device, sampler, state, &held)) &&
            held == value)
            ++current->calls.repeatedSamplerStates;
        using Set = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, DWORD, d9::D3DSAMPLERSTATETYPE, DWORD);
        return originalAt<Set>(deviceSetSamplerStateIndex)(device, sampler, state, value);
    }

    static DeviceCallRecorder *current;
    // A COM object begins with the pointer to its method table, which is what object points at.
    // Members are initialised in declaration order, and original reads through object while table
    // copies from original, so this order must stay.
    void ***object;
    void **original;
    std::vector<void *> table;
};
DeviceCallRecorder *DeviceCallRecorder::current = nullptr;

// The calls of a Flip after a first one: the effect records what it saves on its first Begin.
DeviceCalls callsOfOneFlip(SurfaceObject *front)
{
    auto *surface = static_cast<IDirectDrawSurface7 *>(front);
    EXPECT_EQ(surface->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // Attached only after the first Flip, so that one goes uncounted. Two flips also bring the
    // two-surface chain back to its starting arrangement.
    DeviceCallRecorder recorder(deviceRecord.direct3DDevice9);
    EXPECT_EQ(surface->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    return recorder.calls;
}

TEST_F(FlipOnDevice, AnUnscaledFrameIsOneCopyAndOneSwitchToTheNewBackBuffer)
{
    const DeviceCalls calls = callsOfOneFlip(front);
    EXPECT_EQ(calls.stretchRects, 1) << "the back buffer's picture onto the swap chain's";
    EXPECT_EQ(calls.renderTargets, 1) << "to the game's new back buffer";
    EXPECT_EQ(calls.viewports, 1) << "the game's viewport, after the switch";
    EXPECT_EQ(calls.clears, 0) << "the picture covers the whole back buffer";
    EXPECT_EQ(calls.renderStates, 0);
    EXPECT_EQ(calls.samplerStates, 0);
}

// The picture placed smaller on the back buffer goes through the presentation draw.
TEST_F(FlipOnDevice, ALetterboxedFrameClearsOnlyTheBandsAndChangesOnlyStatesNotHeld)
{
    // A 40x30 picture at (12, 17) on the 64x64 back buffer.
    settings.appWidth = 40;
    // The bands are even: (64 - 40) / 2 = 12 on the left and right, (64 - 30) / 2 = 17 above and
    // below.
    settings.appHeight = 30;
    settings.fitOffsetX = 12;
    settings.fitOffsetY = 17;
    // The game's states as a version-7 game leaves them for pre-transformed draws.
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_ZENABLE, d9::D3DZB_FALSE);
    // These calls are made before the recorder is attached, so they are not among the counted
    // states.
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_LIGHTING, FALSE);
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_CULLMODE, d9::D3DCULL_NONE);
    const DeviceCalls calls = callsOfOneFlip(front);
    EXPECT_EQ(calls.stretchRects, 1) << "the back buffer into the presentation texture";
    EXPECT_EQ(calls.renderTargets, 2) << "onto the swap chain's back buffer, and back to the game's new back buffer";
    EXPECT_EQ(calls.viewports, 1) << "the game's viewport, once, after the last switch";
    EXPECT_EQ(calls.repeatedRenderStates, 0) << "of " << calls.renderStates << " render states";
    EXPECT_EQ(calls.repeatedSamplerStates, 0) << "of " << calls.samplerStates << " sampler states";
    // Of the quad's eleven states, the device holds all but three (depth writes, the depth
    // function, clipping) as the quad needs them: those three are set and put back.
    EXPECT_EQ(calls.renderStates, 6);

    // A single call has to name all the bands; their rectangles are checked pixel by pixel below.
    EXPECT_EQ(calls.clears, 1);
    // Every pixel outside the picture is cleared exactly once, none inside.
    for (LONG y = 0; y < LONG(height); ++y)
        for (LONG x = 0; x < LONG(width); ++x) {
            int cleared = 0;
            // Edges are half-open, as in a RECT. A whole-target clear, marked by its negative
            // right edge, counts for every pixel and so fails at the first one inside the picture;
            // overlapping bands would give 2.
            for (const RECT &r : calls.clearedRects)
                cleared += (r.right < 0 || (x >= r.left && x < r.right && y >= r.top && y < r.bottom)) ? 1 : 0;
            // The picture ends at 12 + 40 = 52 and 17 + 30 = 47: pixel (51, 46) is inside, (52,
            // 46) is in the right band.
            const bool inside = x >= 12 && x < 52 && y >= 17 && y < 47;
            ASSERT_EQ(cleared, inside ? 0 : 1) << "pixel (" << x << ", " << y << ")";
        }
}

} // namespace
