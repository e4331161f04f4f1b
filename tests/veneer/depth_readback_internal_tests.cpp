// Lock of a Z buffer the device drew into, on a device of the test's own: the device's depth
// comes back into pixelMemory at the Z buffer's own bit depth, the device's state is left as
// it was, and the depth texture the first read-back makes is the one the device draws into.
#include "depth_test_support.h"

using namespace depthtest;

namespace {

testing::Environment *const lockEnvironment = testing::AddGlobalTestEnvironment(new LockEnvironment);

using DepthReadBack = DepthFixture;

// Within a few steps of the Z buffer's scale: the depth goes through a 24-bit depth texture
// and a float on its way back.
bool closeDepth(DWORD got, DWORD want, DWORD bytes)
{
    const DWORD tolerance = bytes == 2 ? 2 : 512;
    return (got > want ? got - want : want - got) <= tolerance;
}

TEST_F(DepthReadBack, LockShowsTheDevicesDepthAtTheZBuffersOwnBitDepth)
{
    for (const DepthForm &form : depthForms) {
        SCOPED_TRACE(form.name);
        makeTargetWithZBuffer(form.bits, form.stencilBits);
        if (HasFatalFailure())
            return;
        const DWORD bytes = form.bits / 8, largest = largestDepth(bytes);

        // The first read-back: the depth becomes a texture that starts cleared to 1.0, and the
        // device goes on drawing into it.
        clearDepth(RECT{0, 0, LONG(width), LONG(height)}, 0.5f);
        BYTE *pixels = lock4(zBuffer);
        EXPECT_EQ(zBuffer->gpuWritten, 0);
        EXPECT_EQ(zBuffer->depthFourCC, MAKEFOURCC('I', 'N', 'T', 'Z'));
        ASSERT_NE(zBuffer->texture, nullptr);
        EXPECT_EQ(deviceDepth(), zBuffer->renderTarget) << "the device draws into the depth texture";
        EXPECT_EQ(depthAt(pixels, bytes, 0), largest);
        EXPECT_EQ(depthAt(pixels, bytes, size_t(width) * height - 1), largest);
        unlock4(zBuffer);

        // The device's depth: a quarter on the left, three quarters drawn over the right.
        clearDepth(RECT{0, 0, LONG(width), LONG(height)}, 0.25f);
        const RECT right = {LONG(width) / 2, 0, LONG(width), LONG(height)};
        drawRectangle(right, 0.75f, 0xFF00FF00, d9::D3DCMP_ALWAYS, TRUE);
        pixels = lock4(zBuffer);
        const DWORD quarter = DWORD(0.25f * float(largest)), threeQuarters = DWORD(0.75f * float(largest));
        int wrong = 0;
        for (DWORD y = 0; y < height && wrong < 5; ++y)
            for (DWORD x = 0; x < width && wrong < 5; ++x) {
                const DWORD want = x < width / 2 ? quarter : threeQuarters;
                const DWORD got = depthAt(pixels, bytes, size_t(y) * width + x);
                if (!closeDepth(got, want, bytes)) {
                    ADD_FAILURE() << "depth at (" << x << ", " << y << ") is " << got << ", expected " << want;
                    ++wrong;
                }
                if (bytes == 4 && pixels[(size_t(y) * width + x) * 4 + 3] != 0) {
                    ADD_FAILURE() << "stencil byte at (" << x << ", " << y << ") is not 0";
                    ++wrong;
                }
            }
        // What the read-back wrote is no change of the game's: nothing is written back.
        unlock4(zBuffer);
        EXPECT_EQ(zBuffer->isLocked, 1);
    }
}

// A wireframe game reads back every pixel's depth, not only the edges of the copy's quad,
// and keeps its fill mode.
TEST_F(DepthReadBack, AWireframeGameReadsBackTheWholeDepth)
{
    makeTargetWithZBuffer(16, 0);
    if (HasFatalFailure())
        return;
    const RECT whole = {0, 0, LONG(width), LONG(height)};
    // The first read-back makes the depth texture; the second leaves a quarter in the copy.
    lock4(zBuffer);
    unlock4(zBuffer);
    clearDepth(whole, 0.25f);
    lock4(zBuffer);
    unlock4(zBuffer);

    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    device->SetRenderState(d9::D3DRS_FILLMODE, d9::D3DFILL_WIREFRAME);
    clearDepth(whole, 0.75f);
    BYTE *pixels = lock4(zBuffer);
    const DWORD want = DWORD(0.75f * 65535.0f);
    int wrong = 0;
    for (DWORD y = 0; y < height && wrong < 5; ++y)
        for (DWORD x = 0; x < width && wrong < 5; ++x) {
            const DWORD got = depthAt(pixels, 2, size_t(y) * width + x);
            if (!closeDepth(got, want, 2)) {
                ADD_FAILURE() << "depth at (" << x << ", " << y << ") is " << got << ", expected " << want;
                ++wrong;
            }
        }
    unlock4(zBuffer);
    DWORD fillMode = 0;
    device->GetRenderState(d9::D3DRS_FILLMODE, &fillMode);
    EXPECT_EQ(fillMode, DWORD(d9::D3DFILL_WIREFRAME));
    device->SetRenderState(d9::D3DRS_FILLMODE, d9::D3DFILL_SOLID);
}

TEST_F(DepthReadBack, TheDevicesStateIsLeftAsItWas)
{
    makeTargetWithZBuffer(16, 0);
    if (HasFatalFailure())
        return;
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    const d9::D3DVIEWPORT9 gameViewport = {4, 6, 40, 30, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&gameViewport), D3D_OK);
    device->SetTexture(0, nullptr);
    device->SetRenderState(d9::D3DRS_ZFUNC, d9::D3DCMP_LESSEQUAL);
    device->SetRenderState(d9::D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(d9::D3DRS_STENCILENABLE, TRUE);
    device->SetSamplerState(0, d9::D3DSAMP_MINFILTER, d9::D3DTEXF_LINEAR);
    device->SetPixelShader(nullptr);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first read-back" : "later read-back");
        zBuffer->gpuWritten = 1;
        lock4(zBuffer);
        d9::D3DVIEWPORT9 viewport = {};
        device->GetViewport(&viewport);
        EXPECT_EQ(viewport.X, gameViewport.X);
        EXPECT_EQ(viewport.Y, gameViewport.Y);
        EXPECT_EQ(viewport.Width, gameViewport.Width);
        EXPECT_EQ(viewport.Height, gameViewport.Height);
        d9::IDirect3DBaseTexture9 *texture = nullptr;
        device->GetTexture(0, &texture);
        EXPECT_EQ(texture, nullptr) << "stage 0 keeps the game's texture";
        if (texture)
            texture->Release();
        d9::IDirect3DSurface9 *renderTarget = nullptr;
        device->GetRenderTarget(0, &renderTarget);
        EXPECT_EQ(renderTarget, target->renderTarget);
        if (renderTarget)
            renderTarget->Release();
        EXPECT_EQ(deviceDepth(), zBuffer->renderTarget);
        DWORD value = 0;
        device->GetRenderState(d9::D3DRS_ZFUNC, &value);
        EXPECT_EQ(value, DWORD(d9::D3DCMP_LESSEQUAL));
        device->GetRenderState(d9::D3DRS_ALPHABLENDENABLE, &value);
        EXPECT_EQ(value, DWORD(TRUE));
        device->GetRenderState(d9::D3DRS_STENCILENABLE, &value);
        EXPECT_EQ(value, DWORD(TRUE));
        device->GetSamplerState(0, d9::D3DSAMP_MINFILTER, &value);
        EXPECT_EQ(value, DWORD(d9::D3DTEXF_LINEAR));
        d9::IDirect3DPixelShader9 *shader = nullptr;
        device->GetPixelShader(&shader);
        EXPECT_EQ(shader, nullptr);
        if (shader)
            shader->Release();
        unlock4(zBuffer);
    }
}

// After the first read-back the depth texture is the Z buffer's depth surface for every
// path: a depth fill lands where the next read-back looks.
TEST_F(DepthReadBack, ADepthFillAfterTheFirstReadBackIsReadBack)
{
    makeTargetWithZBuffer(16, 0);
    if (HasFatalFailure())
        return;
    turnIntoDepthTexture();
    if (HasFatalFailure())
        return;
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillDepth = 0x4000;
    RECT left = {0, 0, 16, LONG(height)};
    ASSERT_EQ(static_cast<IDirectDrawSurface7 *>(zBuffer)->Blt(&left, nullptr, nullptr,
                                                               DDBLT_DEPTHFILL | DDBLT_WAIT, &fx),
              DD_OK);
    EXPECT_EQ(zBuffer->gpuWritten, 1);
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(static_cast<IDirectDrawSurface *>(zBuffer)->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    const BYTE *pixels = static_cast<const BYTE *>(desc.lpSurface);
    EXPECT_LE(depthAt(pixels, 2, 0) > 0x4000 ? depthAt(pixels, 2, 0) - 0x4000 : 0x4000 - depthAt(pixels, 2, 0), 2u);
    EXPECT_EQ(depthAt(pixels, 2, 20), 0xFFFFu);
    static_cast<IDirectDrawSurface *>(zBuffer)->Unlock(nullptr);
}

// A Z buffer read back while the device draws with another leaves the device's depth alone.
TEST_F(DepthReadBack, AZBufferNotInUseLeavesTheDevicesDepthAlone)
{
    makeTargetWithZBuffer(16, 0);
    if (HasFatalFailure())
        return;
    SurfaceObject *other = make(zBufferDesc(width, height, 16, 0));
    ASSERT_NE(other, nullptr);
    other->gpuWritten = 1;
    BYTE *pixels = lock4(other);
    EXPECT_EQ(deviceDepth(), zBuffer->renderTarget);
    ASSERT_NE(other->texture, nullptr);
    EXPECT_EQ(depthAt(pixels, 2, 0), 0xFFFFu);
    unlock4(other);
}

TEST_F(DepthReadBack, OddSizesWriteOnlyInsideTheSurface)
{
    constexpr DWORD oddWidth = 33, oddHeight = 17;
    SurfaceObject *odd = make(zBufferDesc(oddWidth, oddHeight, 16, 0));
    ASSERT_NE(odd, nullptr);
    const DWORD used = oddWidth * oddHeight * 2;
    ASSERT_GT(odd->pixelMemoryBytes, used);
    BYTE *pixels = lock4(odd);
    memset(pixels + used, 0xAB, odd->pixelMemoryBytes - used);
    unlock4(odd);
    odd->gpuWritten = 1;
    pixels = lock4(odd);
    EXPECT_EQ(depthAt(pixels, 2, 0), 0xFFFFu);
    EXPECT_EQ(depthAt(pixels, 2, size_t(oddWidth) * oddHeight - 1), 0xFFFFu);
    for (DWORD i = used; i < odd->pixelMemoryBytes; ++i)
        ASSERT_EQ(pixels[i], 0xAB) << "byte " << i << " past the pixels was written";
    unlock4(odd);
}

// Read-back surfaces made for a smaller mode than the Z buffer cannot hold its depth:
// nothing is converted (and nothing read past the copy), the pixels stay as they were.
TEST_F(DepthReadBack, ACopyTooSmallForTheZBufferConvertsNothing)
{
    struct Case {
        const char *name;
        DWORD appWidth, appHeight;
    };
    const Case cases[] = {
        {"too narrow", 60, 120},
        {"too low", 160, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        deviceRecord.depthReadbackTarget->Release();
        deviceRecord.depthReadbackCopy->Release();
        deviceRecord.depthReadbackTarget = deviceRecord.depthReadbackCopy = nullptr;
        settings.appWidth = c.appWidth;
        settings.appHeight = c.appHeight;
        createDepthReadbackSurfaces();
        ASSERT_NE(deviceRecord.depthReadbackCopy, nullptr);
        makeTargetWithZBuffer(16, 0);
        if (HasFatalFailure())
            return;
        turnIntoDepthTexture();
        if (HasFatalFailure())
            return;
        BYTE *pixels = lock4(zBuffer);
        for (DWORD i = 0; i < width * height; ++i)
            putDepth(pixels, 2, i, 0x1234);
        unlock4(zBuffer);
        clearDepth(RECT{0, 0, LONG(width), LONG(height)}, 0.5f);
        pixels = lock4(zBuffer);
        EXPECT_EQ(zBuffer->gpuWritten, 0);
        EXPECT_EQ(depthAt(pixels, 2, 0), 0x1234u);
        EXPECT_EQ(depthAt(pixels, 2, size_t(width) * height - 1), 0x1234u);
        unlock4(zBuffer);
    }
}

// Without a depth format readable as a texture, on the reference device, or for a depth the
// layout does not describe, the read-back changes nothing but still counts as done.
TEST_F(DepthReadBack, NothingIsReadWhereNoDepthCanBeRead)
{
    struct Case {
        const char *name;
        DepthTextureFormat textureFormat;
        bool referenceDevice;
        DWORD bits;
    };
    const DepthTextureFormat available = deviceRecord.depthTextureFormat;
    const Case cases[] = {
        {"no depth-texture format", DepthTextureFormat::none, false, 16},
        {"reference device", available, true, 16},
        {"8-bit depth", available, false, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        deviceRecord.depthTextureFormat = c.textureFormat;
        deviceRecord.useReferenceDevice = c.referenceDevice;
        SurfaceObject *z = make(zBufferDesc(width, height, c.bits, 0));
        ASSERT_NE(z, nullptr);
        const DWORD bytes = c.bits / 8;
        BYTE *pixels = lock4(z);
        memset(pixels, 0x5A, size_t(width) * height * bytes);
        unlock4(z);
        z->gpuWritten = 1;
        pixels = lock4(z);
        EXPECT_EQ(z->gpuWritten, 0);
        EXPECT_EQ(z->texture, nullptr);
        EXPECT_EQ(pixels[0], 0x5A);
        EXPECT_EQ(pixels[size_t(width) * height * bytes - 1], 0x5A);
        unlock4(z);
        EXPECT_EQ(z->isLocked, 1) << "the read-back is no change of the game's";
    }
    deviceRecord.depthTextureFormat = available;
    deviceRecord.useReferenceDevice = false;
}

// The first read-back with multisampling chosen gives it up for the screen's render targets,
// keeping what was drawn into them.
TEST_F(DepthReadBack, MultisamplingStopsAtTheFirstReadBack)
{
    settings.antialiasingSetting = AntialiasingSetting::msaa2x;
    SurfaceObject *primary = make(withFormat(sizedDescriptor(DDSCAPS_PRIMARYSURFACE, width, height), formatA8R8G8B8), 32);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(primary->renderTarget, nullptr);
    d9::IDirect3DSurface9 *before = primary->renderTarget;
    ASSERT_EQ(deviceRecord.direct3DDevice9->ColorFill(primary->renderTarget, nullptr, 0xFF3366CC), D3D_OK);
    makeTargetWithZBuffer(16, 0);
    if (HasFatalFailure())
        return;
    turnIntoDepthTexture();
    EXPECT_EQ(settings.antialiasingSetting, AntialiasingSetting::application);
    ASSERT_NE(primary->renderTarget, nullptr);
    EXPECT_NE(primary->renderTarget, before);
    d9::D3DSURFACE_DESC desc = {};
    primary->renderTarget->GetDesc(&desc);
    EXPECT_EQ(desc.MultiSampleType, d9::D3DMULTISAMPLE_NONE);
    EXPECT_EQ(argbText(gpuPixels(primary).at(5, 5)), argbText(0xFF3366CC));
    DWORD value = TRUE;
    deviceRecord.direct3DDevice9->GetRenderState(d9::D3DRS_MULTISAMPLEANTIALIAS, &value);
    EXPECT_EQ(value, DWORD(FALSE));
}

} // namespace
