// RestoreAllSurfaces on a device of its own whose TestCooperativeLevel is made to answer as a
// lost device does: the Reset sees nothing of the default pool left, the textures and render
// targets hold their pixels again, and the game's render target is bound with its own Z
// buffer and viewport. A Reset that fails leaves the device lost until the next call.
#include <vector>

#include "device_method_hook.h"
#include "device_state_test_device.h"
#include "directdraw/directdraw.h"
#include "directdraw/surface.h"

namespace {

// Drives RestoreAllSurfaces and TestCooperativeLevel on a real Direct3D 9 device whose method
// table is patched in two places. A test sets deviceRecord.deviceLost and cooperativeAnswer, makes
// the call, then compares deviceLost, the surfaces' Direct3D objects and what watchedReset noted
// in resetSight. watchedReset runs in the middle of the restore, just before the real Reset, so it
// sees a state that is gone again when the call returns. The replacement functions receive nothing
// but the method's own arguments, so they share their state with the tests through file-level
// variables, which SetUp sets back before it installs the hooks.
constexpr size_t deviceResetIndex = 16;

HRESULT cooperativeAnswer = D3D_OK;
// A COM method gets its object as the first argument, so signature and calling convention must
// match the table entry this replaces.
HRESULT STDMETHODCALLTYPE answerCooperativeLevel(d9::IDirect3DDevice9 *)
{
    return cooperativeAnswer;
}

// What the device holds when Reset is called.
struct ResetSight {
    int calls = 0;
    // This flag and noStageTexture are only ever cleared by watchedReset, so one bad Reset keeps
    // them false for the rest of the test; the other three are written anew on every call.
    bool surfacesHoldNothing = true;
    bool effectGone = true;
    bool targetIsBackBuffer = false;
    bool noDepthSurface = false;
    bool noStageTexture = true;
};
ResetSight resetSight;
// watchedReset reaches the real Reset through this pointer, so it must be set for as long as the
// patched table is in use.
MethodHook *resetHook = nullptr;
bool resetFails = false;

// A single non-null pointer is enough: a surface counts as empty only when all eight are null.
bool holdsDeviceObjects(const SurfaceObject &s)
{
    return s.renderTarget || s.sysmemSurface || s.resolveTarget || s.renderTarget565 || s.sysmem565 ||
           s.resolveTarget565 || s.texture || s.sysmemTexture;
}

using ResetFunction = HRESULT(STDMETHODCALLTYPE *)(d9::IDirect3DDevice9 *, d9::D3DPRESENT_PARAMETERS *);

// Records first and decides afterwards, so a Reset that is made to fail is counted and inspected
// like one that goes through.
HRESULT STDMETHODCALLTYPE watchedReset(d9::IDirect3DDevice9 *device, d9::D3DPRESENT_PARAMETERS *parameters)
{
    ++resetSight.calls;
    // Slots below count can be empty, hence the null check before the surface is looked at.
    for (LONG slot = 0; slot < surfaceTable.count; ++slot)
        if (surfaceTable.slots[slot] && holdsDeviceObjects(*surfaceTable.slots[slot]))
            resetSight.surfacesHoldNothing = false;
    resetSight.effectGone = deviceRecord.presentEffect == nullptr && deviceRecord.depthReadbackTarget == nullptr;
    d9::IDirect3DSurface9 *target = nullptr, *backBuffer = nullptr, *depth = nullptr;
    device->GetRenderTarget(0, &target);
    device->GetBackBuffer(0, 0, d9::D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    // Without the check for null, two failed queries would compare equal and pass as a bound back
    // buffer.
    resetSight.targetIsBackBuffer = target && target == backBuffer;
    // With no depth surface bound the query itself fails, so a failure and a null pointer mean the
    // same here.
    resetSight.noDepthSurface = FAILED(device->GetDepthStencilSurface(&depth)) || !depth;
    // Each of the three queries added a reference. They must be given back before the real Reset
    // below, which fails while anyone still holds the back buffer.
    for (IUnknown *held : {static_cast<IUnknown *>(target), static_cast<IUnknown *>(backBuffer),
                           static_cast<IUnknown *>(depth)})
        if (held)
            held->Release();
    // GetTexture adds a reference as well, and a texture kept alive by this check could itself
    // make the Reset fail.
    for (DWORD stage = 0; stage < 8; ++stage) {
        d9::IDirect3DBaseTexture9 *texture = nullptr;
        device->GetTexture(stage, &texture);
        if (texture) {
            resetSight.noStageTexture = false;
            texture->Release();
        }
    }
    // Returns without touching the device, so the next attempt meets the same device and can
    // succeed.
    if (resetFails)
        return D3DERR_INVALIDCALL;
    // originalAt reads the table that was there before this hook; device->Reset would go through
    // the patched entry and call this function again without end.
    return resetHook->originalAt<ResetFunction>(deviceResetIndex)(device, parameters);
}

class DeviceReset : public testdevice::Direct3D9TestDevice {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(lookUpWriteWatchOnce());
        Direct3D9TestDevice::SetUp();
        owner = DirectDrawObject::create();
        ASSERT_NE(owner, nullptr);
        // A new DirectDraw object forgets the cooperative window.
        gameWindowRecord.gameWindow = window;
        // What SetDisplayMode would have recorded for this device.
        d9::IDirect3DSwapChain9 *swapChain = nullptr;
        // GetSwapChain adds a reference, which is released as soon as the parameters have been
        // copied out.
        ASSERT_EQ(deviceRecord.direct3DDevice9->GetSwapChain(0, &swapChain), D3D_OK);
        swapChain->GetPresentParameters(&deviceRecord.presentParameters);
        swapChain->Release();
        deviceRecord.clipTransformedVertices = 1;
        resetSight = ResetSight();
        resetFails = false;
        cooperativeAnswer = D3D_OK;
        cooperativeHook = new MethodHook(deviceRecord.direct3DDevice9, deviceTestCooperativeLevelIndex,
                                         reinterpret_cast<void *>(&answerCooperativeLevel), deviceMethodCount);
        // This second hook copies the table the first one installed, so its copy holds both
        // replacements, and the table it will put back is the first hook's copy.
        resetHook = new MethodHook(deviceRecord.direct3DDevice9, deviceResetIndex, reinterpret_cast<void *>(&watchedReset),
                                   deviceMethodCount);
    }
    void TearDown() override
    {
        // The hooks go in the reverse order of their creation. If cooperativeHook went first, the
        // destructor of resetHook would afterwards point the device at a table that is already
        // freed.
        delete resetHook;
        resetHook = nullptr;
        delete cooperativeHook;
        cooperativeHook = nullptr;
        // The surfaces are released before the DirectDraw object they were created with, the last
        // one made first.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            static_cast<IDirectDrawSurface *>(*it)->Release();
        made.clear();
        // It may point at one of the surfaces just released, and the record outlives the fixture.
        drawingState.currentRenderTarget = nullptr;
        // A test that stops at a failed assertion can leave this at 1, which would make the next
        // test start with a lost device.
        InterlockedExchange(&deviceRecord.deviceLost, 0);
        if (owner)
            static_cast<IDirectDraw *>(owner)->Release();
        Direct3D9TestDevice::TearDown();
    }

    // Returns a square surface, or null after a recorded failure. The caps choose the pixel
    // format: 16-bit depth for a Z buffer, 32-bit colour with alpha for everything else. The
    // fixture keeps the reference in made, so a test must not release the result.
    SurfaceObject *makeSurface(DWORD caps, DWORD side)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = caps;
        desc.dwWidth = desc.dwHeight = side;
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        if (caps & DDSCAPS_ZBUFFER) {
            desc.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
            desc.ddpfPixelFormat.dwZBufferBitDepth = 16;
            desc.ddpfPixelFormat.dwZBitMask = 0xFFFF;
        } else {
            desc.ddpfPixelFormat.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
            desc.ddpfPixelFormat.dwRGBBitCount = 32;
            desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
            desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
            desc.ddpfPixelFormat.dwBBitMask = 0xFF;
            desc.ddpfPixelFormat.dwRGBAlphaBitMask = 0xFF000000;
        }
        SurfaceObject *surface = nullptr;
        // SurfaceObject::create is called directly here and not through a DirectDraw interface, so
        // the test takes the lock itself, and only for that call.
        ApiLockGuard lock;
        HRESULT created = SurfaceObject::create(owner, nullptr, desc, side, side, 32, &surface);
        lock.unlock();
        EXPECT_EQ(created, DD_OK);
        if (surface)
            made.push_back(surface);
        return surface;
    }

    // Writes the pixels through Lock and Unlock, which uploads them.
    void paint(SurfaceObject *surface, DWORD (*colourAt)(DWORD x, DWORD y))
    {
        IDirectDrawSurface7 *seventh = surface;
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(seventh->Lock(nullptr, &desc, 0, nullptr), DD_OK);
        for (DWORD y = 0; y < desc.dwHeight; ++y)
            for (DWORD x = 0; x < desc.dwWidth; ++x)
                static_cast<DWORD *>(desc.lpSurface)[y * desc.dwWidth + x] = colourAt(x, y);
        ASSERT_EQ(seventh->Unlock(nullptr), DD_OK);
    }

    HRESULT restoreAllSurfaces() { return static_cast<IDirectDraw4 *>(owner)->RestoreAllSurfaces(); }

    // Stretches the texture over the whole back buffer with direct device calls, so the pixels
    // show what the texture holds. It replaces the bound render target, depth surface and draw
    // states without putting them back, so whatever a test wants to know about those must be read
    // before.
    void drawTexture(d9::IDirect3DTexture9 *texture)
    {
        struct Vertex {
            float x, y, z, rhw, u, v;
        };
        const float w = float(width), h = float(height);
        // Strip order: upper left, upper right, lower left, lower right, with texture coordinates
        // running from 0 to 1 across the target.
        const Vertex quad[4] = {{0, 0, 0, 1, 0, 0}, {w, 0, 0, 1, 1, 0}, {0, h, 0, 1, 0, 1}, {w, h, 0, 1, 1, 1}};
        d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
        d9::IDirect3DSurface9 *backBuffer = nullptr;
        device->GetBackBuffer(0, 0, d9::D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        device->SetRenderTarget(0, backBuffer);
        // The device keeps its own reference to the bound target, so this one can go at once.
        backBuffer->Release();
        device->SetDepthStencilSurface(nullptr);
        // Shaders, culling, depth test, lighting and blending are switched off because each could
        // change or hide the texture's colours.
        device->SetPixelShader(nullptr);
        device->SetVertexShader(nullptr);
        device->SetRenderState(d9::D3DRS_CULLMODE, d9::D3DCULL_NONE);
        device->SetRenderState(d9::D3DRS_ZENABLE, FALSE);
        device->SetRenderState(d9::D3DRS_LIGHTING, FALSE);
        device->SetRenderState(d9::D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetTexture(0, texture);
        // Stage 0 passes the texture's colour on unchanged and stage 1 ends the chain, so no
        // vertex colour is mixed in.
        device->SetTextureStageState(0, d9::D3DTSS_COLOROP, d9::D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, d9::D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, d9::D3DTSS_COLOROP, d9::D3DTOP_DISABLE);
        // Point sampling keeps the border between two colours sharp; a linear filter would blend
        // them there.
        device->SetSamplerState(0, d9::D3DSAMP_MINFILTER, d9::D3DTEXF_POINT);
        device->SetSamplerState(0, d9::D3DSAMP_MAGFILTER, d9::D3DTEXF_POINT);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        // Green is in neither half of the test texture, so a quad that was not drawn cannot pass
        // for a correct one.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
        device->BeginScene();
        device->DrawPrimitiveUP(d9::D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        device->EndScene();
    }

    // One pixel of a render target, read back exactly.
    DWORD renderTargetPixel(d9::IDirect3DSurface9 *target, UINT x, UINT y)
    {
        // GetRenderTargetData needs a system-memory surface of the same size and format, so the
        // target must be width by height in A8R8G8B8.
        d9::IDirect3DSurface9 *copy = nullptr;
        // This value is returned unchanged when any of the three steps below fails.
        DWORD pixel = 0xDEADBEEF;
        if (SUCCEEDED(deviceRecord.direct3DDevice9->CreateOffscreenPlainSurface(width, height, d9::D3DFMT_A8R8G8B8,
                                                                   d9::D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(deviceRecord.direct3DDevice9->GetRenderTargetData(target, copy))) {
            d9::D3DLOCKED_RECT locked;
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                // Rows are Pitch bytes apart, which can be more than width * 4; each pixel takes
                // four bytes.
                pixel = testdevice::rgb(*reinterpret_cast<DWORD *>(static_cast<BYTE *>(locked.pBits) +
                                                                  y * locked.Pitch + x * 4));
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        return pixel;
    }

    DirectDrawObject *owner = nullptr;
    MethodHook *cooperativeHook = nullptr;
    // Every surface from makeSurface, in order of creation; TearDown releases them.
    std::vector<SurfaceObject *> made;
};

// Made for a texture eight pixels wide: columns 0 to 3 are red, 4 to 7 blue.
DWORD halvesRedBlue(DWORD x, DWORD)
{
    return x < 4 ? 0xFFFF0000 : 0xFF0000FF;
}

DWORD allYellow(DWORD, DWORD)
{
    return 0xFFFFFF00;
}

// Binds a target, its Z buffer, a texture and a viewport, forces one reset, and checks the device
// at the moment of Reset and again after the restore.
TEST_F(DeviceReset, ResetFindsNothingOfTheDefaultPoolAndEverySurfaceComesBack)
{
    SurfaceObject *texture = makeSurface(DDSCAPS_TEXTURE, 8);
    SurfaceObject *target = makeSurface(DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN, width);
    SurfaceObject *ownDepth = makeSurface(DDSCAPS_ZBUFFER, width);
    // The second pair is never bound. It is there so that a restore taking any depth surface it
    // finds, instead of the one attached to the target, would bind the wrong one.
    SurfaceObject *other = makeSurface(DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN, width);
    SurfaceObject *otherDepth = makeSurface(DDSCAPS_ZBUFFER, width);
    ASSERT_TRUE(texture && target && ownDepth && other && otherDepth);
    paint(texture, halvesRedBlue);
    paint(target, allYellow);
    IDirectDrawSurface7 *targetSeventh = target, *otherSeventh = other;
    ASSERT_EQ(targetSeventh->AddAttachedSurface(ownDepth), DD_OK);
    // Attached later and later in the table: the last depth surface a scan would meet.
    ASSERT_EQ(otherSeventh->AddAttachedSurface(otherDepth), DD_OK);
    // The game draws into target, in a viewport of its own, with its texture on stage 0.
    drawingState.currentRenderTarget = target;
    deviceRecord.direct3DDevice9->SetRenderTarget(0, target->renderTarget);
    deviceRecord.direct3DDevice9->SetDepthStencilSurface(ownDepth->renderTarget);
    deviceRecord.direct3DDevice9->SetTexture(0, texture->texture);
    const d9::D3DVIEWPORT9 gameViewport = {8, 4, 40, 30, 0.0f, 1.0f};
    // Set after the render target, because SetRenderTarget resets the viewport to the full size of
    // the target. The restore has to mind the same order, or the comparison further down fails.
    deviceRecord.direct3DDevice9->SetViewport(&gameViewport);

    // Both are needed for a Reset: the loss already noted in the record, and a device that answers
    // that it is ready to be reset.
    InterlockedExchange(&deviceRecord.deviceLost, 1);
    cooperativeAnswer = D3DERR_DEVICENOTRESET;
    EXPECT_EQ(restoreAllSurfaces(), DD_OK);
    cooperativeAnswer = D3D_OK;

    // Has to hold before the flags mean anything: surfacesHoldNothing, effectGone and
    // noStageTexture start out true and would pass if Reset had never been called.
    ASSERT_EQ(resetSight.calls, 1);
    EXPECT_TRUE(resetSight.surfacesHoldNothing);
    EXPECT_TRUE(resetSight.effectGone);
    EXPECT_TRUE(resetSight.targetIsBackBuffer) << "no surface's render target stays bound";
    EXPECT_TRUE(resetSight.noDepthSurface) << "no surface's depth surface stays bound";
    EXPECT_TRUE(resetSight.noStageTexture) << "no surface's texture stays bound";
    EXPECT_EQ(deviceRecord.deviceLost, 0);

    d9::IDirect3DSurface9 *boundTarget = nullptr, *boundDepth = nullptr;
    deviceRecord.direct3DDevice9->GetRenderTarget(0, &boundTarget);
    deviceRecord.direct3DDevice9->GetDepthStencilSurface(&boundDepth);
    // Rules out that the next comparison succeeds with null on both sides.
    EXPECT_NE(target->renderTarget, nullptr);
    EXPECT_EQ(boundTarget, target->renderTarget) << "the game's render target is bound again";
    EXPECT_EQ(boundDepth, ownDepth->renderTarget) << "with its own Z buffer, not the last one in the table";
    if (boundTarget)
        boundTarget->Release();
    if (boundDepth)
        boundDepth->Release();
    d9::D3DVIEWPORT9 viewport = {};
    deviceRecord.direct3DDevice9->GetViewport(&viewport);
    EXPECT_EQ(viewport.X, gameViewport.X);
    EXPECT_EQ(viewport.Y, gameViewport.Y);
    EXPECT_EQ(viewport.Width, gameViewport.Width);
    EXPECT_EQ(viewport.Height, gameViewport.Height);

    // The render target holds its pixels again: the reset's clear did not wipe them.
    DWORD seen = renderTargetPixel(target->renderTarget, 20, 20);
    // The pixel (20, 20) lies inside the game's viewport, columns 8 to 47 and rows 4 to 33, so a
    // clear limited to that viewport would show here too.
    EXPECT_TRUE(testdevice::closeColors(seen, 0xFFFF00)) << "render target: " << testdevice::colorText(seen);
    // The texture shows what it held before, without a Lock by the game.
    drawTexture(texture->texture);
    // The texture's halves meet at the middle of the target, so the probes at 24 and 40 lie on
    // either side of the border.
    const struct {
        UINT x, y;
        DWORD expected;
    } probes[] = {{8, 8, 0xFF0000}, {24, 56, 0xFF0000}, {40, 8, 0x0000FF}, {60, 60, 0x0000FF}};
    for (const auto &probe : probes) {
        seen = pixelAt(probe.x, probe.y);
        EXPECT_TRUE(testdevice::closeColors(seen, probe.expected))
            << "texture at " << probe.x << "," << probe.y << ": expected " << testdevice::colorText(probe.expected)
            << ", got " << testdevice::colorText(seen);
    }
}

// The red pixel at the end shows that the texture's contents outlive a failed attempt, although
// its Direct3D texture was released for it.
TEST_F(DeviceReset, AFailedResetLeavesTheDeviceLostAndTheNextCallTriesAgain)
{
    SurfaceObject *texture = makeSurface(DDSCAPS_TEXTURE, 8);
    ASSERT_NE(texture, nullptr);
    paint(texture, halvesRedBlue);
    InterlockedExchange(&deviceRecord.deviceLost, 1);
    cooperativeAnswer = D3DERR_DEVICENOTRESET;
    resetFails = true;
    // The call reports DD_OK even though the Reset failed; only deviceLost and the missing texture
    // tell the difference.
    EXPECT_EQ(restoreAllSurfaces(), DD_OK);
    EXPECT_EQ(resetSight.calls, 1);
    EXPECT_EQ(deviceRecord.deviceLost, 1);
    EXPECT_EQ(texture->texture, nullptr) << "what was released for the Reset stays released";

    resetFails = false;
    // cooperativeAnswer still says the device is ready to be reset, so this call makes the second
    // attempt.
    EXPECT_EQ(restoreAllSurfaces(), DD_OK);
    EXPECT_EQ(resetSight.calls, 2);
    EXPECT_EQ(deviceRecord.deviceLost, 0);
    ASSERT_NE(texture->texture, nullptr);
    cooperativeAnswer = D3D_OK;
    drawTexture(texture->texture);
    DWORD seen = pixelAt(8, 8);
    EXPECT_TRUE(testdevice::closeColors(seen, 0xFF0000)) << testdevice::colorText(seen);
}

// Each row sets both inputs itself, so the rows do not depend on their order. In the last one the
// flag is cleared without a Reset, because the device already answers that it is usable.
TEST_F(DeviceReset, NoResetUnlessTheLostDeviceIsReadyForIt)
{
    SurfaceObject *texture = makeSurface(DDSCAPS_TEXTURE, 8);
    ASSERT_NE(texture, nullptr);
    d9::IDirect3DTexture9 *before = texture->texture;
    const struct {
        const char *name;
        LONG lostBefore;
        HRESULT answer;
        LONG lostAfter;
    } cases[] = {
        {"nothing noticed the loss", 0, D3DERR_DEVICENOTRESET, 0},
        {"the device cannot be reset yet", 1, D3DERR_DEVICELOST, 1},
        {"the device is usable again", 1, D3D_OK, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InterlockedExchange(&deviceRecord.deviceLost, c.lostBefore);
        cooperativeAnswer = c.answer;
        EXPECT_EQ(restoreAllSurfaces(), DD_OK);
        EXPECT_EQ(deviceRecord.deviceLost, c.lostAfter);
        EXPECT_EQ(resetSight.calls, 0);
        // The same pointer as before the loop shows that the texture was neither released nor made
        // anew.
        EXPECT_EQ(texture->texture, before) << "the surfaces keep their objects";
    }
}

TEST_F(DeviceReset, TestCooperativeLevelReportsALostDeviceOnlyWithAMinimisedWindow)
{
    IDirectDraw4 *fourth = owner;
    cooperativeAnswer = D3DERR_DEVICELOST;
    ShowWindow(window, SW_SHOWNORMAL);
    // The lost device is hidden from the game here, and deviceLost stays 0; with the window
    // minimised the same answer is reported and sets the flag.
    EXPECT_EQ(fourth->TestCooperativeLevel(), DD_OK);
    EXPECT_EQ(deviceRecord.deviceLost, 0);
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));
    EXPECT_EQ(fourth->TestCooperativeLevel(), DDERR_NOEXCLUSIVEMODE);
    EXPECT_EQ(deviceRecord.deviceLost, 1);
    cooperativeAnswer = D3D_OK;
    // The window is still minimised, so it is the device's answer that decides: being minimised
    // alone is no error.
    EXPECT_EQ(fourth->TestCooperativeLevel(), DD_OK);
    ShowWindow(window, SW_RESTORE);
}

} // namespace
