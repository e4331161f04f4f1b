// The parts of a surface no export shows yet: its Direct3D 9 objects on a device of the
// test's own making, their release and re-creation, the whole re-upload,
// the surface table and the resolver of surface pointers.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "device_method_hook.h"
#include "surface_descriptors.h"
#include "test_device_support.h"
#include "common/api_lock.h"
#include "common/platform.h"
#include "directdraw/directdraw.h"
#include "directdraw/palette.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

namespace {

// The tests make surfaces directly with SurfaceObject::create, outside DirectDraw's own
// CreateSurface in all but the last test, and read the surface's fields to see which Direct3D 9
// objects and table entries it got. The order of device and surface matters: a surface made while
// deviceRecord has a device gets its Direct3D objects at once, one made before gets them only
// through a QueryInterface with RecreateResourcesIID. deviceRecord, settings, surfaceTable and
// gameWindowRecord are process-wide, so what one test leaves in them is there for the next. The
// API lock is set up once, ahead of every test, by a global test environment.
class LockEnvironment : public testing::Environment {
public:
    void SetUp() override { initialiseApiLock(); }
};
// The initialiser registers the environment while the program's globals are being constructed,
// which is before RUN_ALL_TESTS, so SetUp runs ahead of the first test. GoogleTest owns the object
// from then on and deletes it; the pointer must not be deleted here.
testing::Environment *const lockEnvironment = testing::AddGlobalTestEnvironment(new LockEnvironment);

// Works on its own copy of the descriptor, so calls nest: the size and caps from sizedDescriptor
// pass through and the pixel format is added. The channel masks are filled in only for 32 bits
// without a FourCC; for a DXT1 format or a 16-bit Z buffer they stay 0.
DDSURFACEDESC2 withPixelFormat(DDSURFACEDESC2 desc, DWORD flags, DWORD bits, DWORD fourCC = 0)
{
    // Added to the flags already there. Overwriting them would drop the caps, width and height
    // bits, and the surface would then count as one without a size.
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat = {};
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = flags;
    // In DDPIXELFORMAT this field shares its storage with dwZBufferBitDepth, so the same
    // assignment gives a Z buffer its depth: 16 with DDPF_ZBUFFER describes a 16-bit Z buffer.
    desc.ddpfPixelFormat.dwRGBBitCount = bits;
    desc.ddpfPixelFormat.dwFourCC = fourCC;
    if (bits == 32 && !fourCC) {
        desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
        desc.ddpfPixelFormat.dwBBitMask = 0xFF;
        desc.ddpfPixelFormat.dwRGBAlphaBitMask = 0xFF000000;
    }
    return desc;
}

// The count includes the top level: 7 for a 64 by 64 texture names the levels 64, 32, 16, 8, 4, 2
// and 1. The mip-map and complex caps go in together with the count, as DirectDraw asks of a mip
// chain.
DDSURFACEDESC2 withMips(DDSURFACEDESC2 desc, DWORD count)
{
    desc.dwFlags |= DDSD_MIPMAPCOUNT;
    desc.dwMipMapCount = count;
    desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    return desc;
}

// Gives each test a new owner but no device. A test calls createDevice itself, as the moment of
// that call relative to make decides whether a surface starts with its Direct3D objects.
class SurfaceInternals : public testing::Test {
protected:
    void SetUp() override
    {
        owner = DirectDrawObject::create();
        ASSERT_NE(owner, nullptr);
    }
    void TearDown() override
    {
        // Runs after tests that never made a device too, with window still null. The surfaces are
        // expected to be released by the test body before this point.
        destroyDevice();
        static_cast<IDirectDraw *>(owner)->Release();
    }

    // The 64, 48 and bits stand in for what a descriptor leaves out: one without a size becomes 64
    // wide, one without a pixel format takes the format for bits. A failed creation is recorded
    // without ending the test and gives null, so callers assert on the pointer before they use it.
    SurfaceObject *make(const DDSURFACEDESC2 &desc, DWORD bits = 16)
    {
        SurfaceObject *surface = nullptr;
        EXPECT_EQ(SurfaceObject::create(owner, nullptr, desc, 64, 48, bits, &surface), DD_OK);
        return surface;
    }

    void createDevice()
    {
        createWindowedTestDevice("SurfaceInternals", 160, 120, &window);
    }
    void destroyDevice() { destroyWindowedTestDevice(&window); }

    DirectDrawObject *owner = nullptr;
    HWND window = nullptr;
};

// GetDesc takes no reference, so nothing has to be released. The zeroed descriptor makes a failed
// call read as D3DFMT_UNKNOWN, which then fails the caller's comparison.
d9::D3DFORMAT formatOf(d9::IDirect3DSurface9 *surface)
{
    d9::D3DSURFACE_DESC desc = {};
    surface->GetDesc(&desc);
    return desc.Format;
}

// Level 0 is enough to ask, since all levels of a texture share one format.
d9::D3DFORMAT formatOf(d9::IDirect3DTexture9 *texture)
{
    d9::D3DSURFACE_DESC desc = {};
    texture->GetLevelDesc(0, &desc);
    return desc.Format;
}

// One kind of surface and what it must own. renderTargets asks for the staging surface and the
// 5-6-5 pair, textures for the staging texture; either one implies texture. A nonzero depthFormat
// implies renderTarget alone. textureFormat and levels are compared only where a texture exists,
// so the values in the Z buffer rows are not looked at.
struct KindCase {
    const char *name;
    DDSURFACEDESC2 desc;
    bool renderTargets, textures;
    // Direct3D 9 format numbers: 21 is D3DFMT_A8R8G8B8, 23 is D3DFMT_R5G6B5, 75 is D3DFMT_D24S8
    // and 80 is D3DFMT_D16. For a compressed texture the number is the FourCC itself.
    DWORD d3dFormat, depthFormat;
    d9::D3DFORMAT textureFormat;
    DWORD levels;
};

TEST_F(SurfaceInternals, EachKindGetsItsDirect3D9Objects)
{
    // Has to come before the first make: without a device every Direct3D pointer checked below
    // would be null.
    createDevice();
    const DWORD dxt1 = MAKEFOURCC('D', 'X', 'T', '1');
    // Rows without a pixel format take make's default of 16 bits and therefore expect d3dFormat
    // 23, while their textures are still 32-bit. 24-bit and 32-bit Z buffers share one depth
    // format, 75.
    const KindCase cases[] = {
        {"primary surface", DDSURFACEDESC2{sizeof(DDSURFACEDESC2)}, true, false, 23, 0, d9::D3DFMT_A8R8G8B8, 1},
        {"off-screen 3D surface", withPixelFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 32, 16), DDPF_RGB | DDPF_ALPHAPIXELS, 32),
         true, false, 21, 0, d9::D3DFMT_A8R8G8B8, 1},
        {"16-bit texture samples as 32-bit", sizedDescriptor(DDSCAPS_TEXTURE, 32, 32), false, true, 23, 0, d9::D3DFMT_A8R8G8B8, 1},
        {"mip-mapped texture: the top level's mip count", withMips(withPixelFormat(sizedDescriptor(DDSCAPS_TEXTURE, 64, 64), DDPF_RGB | DDPF_ALPHAPIXELS, 32), 7),
         false, true, 21, 0, d9::D3DFMT_A8R8G8B8, 7},
        {"DXT1 texture", withPixelFormat(sizedDescriptor(DDSCAPS_TEXTURE, 16, 16), DDPF_FOURCC, 0, dxt1), false, true, dxt1, 0, d9::D3DFORMAT(dxt1), 1},
        {"16-bit Z buffer", withPixelFormat(sizedDescriptor(DDSCAPS_ZBUFFER, 32, 32), DDPF_ZBUFFER, 16), false, false, 80, 80, d9::D3DFMT_UNKNOWN, 0},
        {"24-bit Z buffer", withPixelFormat(sizedDescriptor(DDSCAPS_ZBUFFER | DDSCAPS_3DDEVICE, 32, 32), DDPF_ZBUFFER, 24), false, false, 75, 75, d9::D3DFMT_UNKNOWN, 0},
        {"32-bit Z buffer", withPixelFormat(sizedDescriptor(DDSCAPS_ZBUFFER, 32, 32), DDPF_ZBUFFER, 32), false, false, 75, 75, d9::D3DFMT_UNKNOWN, 0},
        {"plain system-memory surface", sizedDescriptor(DDSCAPS_SYSTEMMEMORY, 32, 32), false, false, 23, 0, d9::D3DFMT_UNKNOWN, 0},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceObject *surface = make(c.desc);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->d3dFormat, c.d3dFormat);
        EXPECT_EQ(surface->depthFourCC, c.depthFormat);
        EXPECT_EQ(surface->sysmemSurface != nullptr, c.renderTargets);
        EXPECT_EQ(surface->renderTarget565 != nullptr, c.renderTargets);
        EXPECT_EQ(surface->sysmem565 != nullptr, c.renderTargets);
        // Resolve targets only with multisampling, which the settings do not ask for here.
        EXPECT_EQ(surface->resolveTarget, nullptr);
        EXPECT_EQ(surface->resolveTarget565, nullptr);
        EXPECT_EQ(surface->sysmemTexture != nullptr, c.textures);
        EXPECT_EQ(surface->texture != nullptr, c.renderTargets || c.textures);
        // A Z buffer keeps its depth surface in the same field as a colour target, so the field is
        // set for both kinds. The 16-bit Z buffer row, for one, expects a renderTarget but no
        // texture and no sysmemSurface.
        EXPECT_EQ(surface->renderTarget != nullptr, c.renderTargets || c.depthFormat != 0);
        if (c.renderTargets) {
            EXPECT_EQ(formatOf(surface->renderTarget), d9::D3DFMT_A8R8G8B8);
            EXPECT_EQ(formatOf(surface->renderTarget565), d9::D3DFMT_R5G6B5);
        }
        if (c.depthFormat) {
            EXPECT_EQ(DWORD(formatOf(surface->renderTarget)), c.depthFormat);
        }
        if (surface->texture) {
            EXPECT_EQ(formatOf(surface->texture), c.textureFormat);
            EXPECT_EQ(surface->texture->GetLevelCount(), c.levels);
        }
        if (surface->sysmemTexture) {
            EXPECT_EQ(formatOf(surface->sysmemTexture), c.textureFormat);
        }
        // Gives back the only reference, so each kind is gone before the next is made.
        surface->Release();
    }
}

// Walks through the antialiasing choices and checks that the three multisampled ones, and no
// others, give a primary surface its two resolve targets.
TEST_F(SurfaceInternals, MultisampledSettingsAddResolveTargets)
{
    createDevice();
    const struct {
        AntialiasingSetting setting;
        bool resolveTargets;
    } cases[] = {
        {AntialiasingSetting::application, false}, {AntialiasingSetting::msaa2x, true},
        {AntialiasingSetting::msaa4x, true}, {AntialiasingSetting::msaa8x, true},
        {AntialiasingSetting::disabled, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(unsigned(c.setting));
        // Set before make, because the resolve targets are decided while the surface is being
        // created.
        settings.antialiasingSetting = c.setting;
        SurfaceObject *screen = make(DDSURFACEDESC2{sizeof(DDSURFACEDESC2)});
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->resolveTarget != nullptr, c.resolveTargets);
        EXPECT_EQ(screen->resolveTarget565 != nullptr, c.resolveTargets);
        if (screen->resolveTarget) {
            d9::D3DSURFACE_DESC desc = {};
            screen->resolveTarget->GetDesc(&desc);
            // A resolve target receives the averaged samples, so it must itself be single-sampled.
            EXPECT_EQ(desc.MultiSampleType, d9::D3DMULTISAMPLE_NONE);
        }
        // Only the 8-sample choice multisamples the surface's own target (which a device
        // without 8 samples then cannot make).
        if (c.setting != AntialiasingSetting::msaa8x) {
            ASSERT_NE(screen->renderTarget, nullptr);
            d9::D3DSURFACE_DESC desc = {};
            screen->renderTarget->GetDesc(&desc);
            EXPECT_EQ(desc.MultiSampleType, d9::D3DMULTISAMPLE_NONE);
        }
        screen->Release();
    }
    // settings outlives the test. Left at a multisampled value it would make later tests find
    // resolve targets where they expect none.
    settings.antialiasingSetting = AntialiasingSetting::application;
}

// Builds a front buffer with two back buffers and checks which of the three the device draws into,
// and that all of them name the front as their root.
TEST_F(SurfaceInternals, TheFirstBackBufferBecomesTheRenderTarget)
{
    createDevice();
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    // The chain this asks for is linked through backBuffer: front, first back buffer, second back
    // buffer.
    desc.dwBackBufferCount = 2;
    SurfaceObject *front = make(desc);
    ASSERT_NE(front, nullptr);
    ASSERT_NE(front->backBuffer, nullptr);
    ASSERT_NE(front->backBuffer->backBuffer, nullptr);
    EXPECT_EQ(front->rootSurface, front);
    EXPECT_EQ(front->backBuffer->rootSurface, front);
    EXPECT_EQ(front->backBuffer->backBuffer->rootSurface, front);
    d9::IDirect3DSurface9 *target = nullptr;
    ASSERT_EQ(deviceRecord.direct3DDevice9->GetRenderTarget(0, &target), D3D_OK);
    EXPECT_EQ(target, front->backBuffer->renderTarget);
    // GetRenderTarget added a reference. Kept, it would hold the back buffer's target alive after
    // the chain is gone.
    target->Release();
    // The device lets go of the chain's render target before the chain goes.
    d9::IDirect3DSurface9 *own = nullptr;
    deviceRecord.direct3DDevice9->CreateRenderTarget(160, 120, d9::D3DFMT_A8R8G8B8, d9::D3DMULTISAMPLE_NONE, 0,
                                        FALSE, &own, nullptr);
    deviceRecord.direct3DDevice9->SetRenderTarget(0, own);
    // SetRenderTarget took a reference of its own, so the device is now the only holder of the
    // replacement and frees it when it is done.
    own->Release();
    front->Release();
}

// Takes three kinds of surface through their states: made without a device, given their objects
// afterwards, and stripped of them again. The private interface IDs act as commands here:
// QueryInterface answers S_OK but hands out nothing that would need a Release.
TEST_F(SurfaceInternals, ResourcesAreDroppedAndMadeAgain)
{
    SurfaceObject *texture = make(withMips(withPixelFormat(sizedDescriptor(DDSCAPS_TEXTURE, 32, 32), DDPF_RGB | DDPF_ALPHAPIXELS, 32), 3));
    SurfaceObject *screen = make(DDSURFACEDESC2{sizeof(DDSURFACEDESC2)});
    SurfaceObject *depth = make(withPixelFormat(sizedDescriptor(DDSCAPS_ZBUFFER, 32, 32), DDPF_ZBUFFER, 16));
    ASSERT_TRUE(texture && screen && depth);
    // Made before any device: nothing yet, and the Z buffer keeps its pixel format's d3dFormat.
    for (SurfaceObject *s : {texture, screen, depth})
        EXPECT_EQ(s->texture == nullptr && s->renderTarget == nullptr, true);
    // Remembered because re-creation reports the depth format through depthFourCC only. d3dFormat
    // must come out as it went in, unlike for a Z buffer made when the device already exists,
    // where both are 80.
    const DWORD depthFormatBefore = depth->d3dFormat;

    createDevice();
    // The output pointer is the value 1, never written.
    for (SurfaceObject *s : {texture, screen, depth})
        EXPECT_EQ(static_cast<IDirectDrawSurface *>(s)->QueryInterface(RecreateResourcesIID, reinterpret_cast<void **>(1)), S_OK);
    EXPECT_NE(texture->texture, nullptr);
    EXPECT_NE(texture->sysmemTexture, nullptr);
    // The level count was asked for before there was a device, so it must have been kept in the
    // surface until now.
    EXPECT_EQ(texture->texture->GetLevelCount(), 3u);
    EXPECT_NE(screen->renderTarget, nullptr);
    EXPECT_NE(screen->texture, nullptr);
    EXPECT_NE(depth->renderTarget, nullptr);
    EXPECT_EQ(depth->depthFourCC, 80u);
    EXPECT_EQ(depth->d3dFormat, depthFormatBefore);

    for (SurfaceObject *s : {texture, screen, depth}) {
        // Taken before the release so that a surface which frees its pixels and allocates new ones
        // is caught by the changed address.
        BYTE *pixels = s->pixelMemory;
        EXPECT_EQ(static_cast<IDirectDrawSurface *>(s)->QueryInterface(ReleaseResourcesIID, reinterpret_cast<void **>(1)), S_OK);
        EXPECT_EQ(s->renderTarget, nullptr);
        EXPECT_EQ(s->sysmemSurface, nullptr);
        EXPECT_EQ(s->renderTarget565, nullptr);
        EXPECT_EQ(s->sysmem565, nullptr);
        EXPECT_EQ(s->texture, nullptr);
        EXPECT_EQ(s->sysmemTexture, nullptr);
        // The pixels and the descriptor stay for the re-creation.
        EXPECT_EQ(s->pixelMemory, pixels);
        EXPECT_EQ(s->surfaceDesc.lpSurface, pixels);
    }
    for (SurfaceObject *s : {texture, screen, depth})
        s->Release();
}

// The staging copy a re-upload fills: a render target's system-memory surface, or level 0 of
// a texture's system-memory texture.
struct LockedStaging {
    // Holds no reference. The surface has to outlive this object, which is why the re-upload test
    // closes the inner block before it releases the surface.
    SurfaceObject *surface;
    d9::D3DLOCKED_RECT locked = {};
    // Stays false when the surface has no staging copy or the lock fails; locked is then empty and
    // row must not be called.
    bool ok = false;
    // The texture is tried first, and the destructor makes the same choice in the same order. The
    // two must stay in step, or an object would be unlocked that was never locked.
    explicit LockedStaging(SurfaceObject *s) : surface(s)
    {
        if (surface->sysmemTexture)
            ok = SUCCEEDED(surface->sysmemTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
        else if (surface->sysmemSurface)
            ok = SUCCEEDED(surface->sysmemSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    }
    ~LockedStaging()
    {
        if (ok && surface->sysmemTexture)
            surface->sysmemTexture->UnlockRect(0);
        else if (ok)
            surface->sysmemSurface->UnlockRect();
    }
    // Steps by the driver's pitch, which may be larger than the bytes in a row. The row number is
    // widened to a signed pointer-sized type before the multiplication.
    const BYTE *row(DWORD y) const { return static_cast<const BYTE *>(locked.pBits) + SSIZE_T(y) * locked.Pitch; }
};

// Nothing watches the pixels: the re-upload after a new device converts every pixel of every
// kind all the same, also those the game wrote without a Lock (a block-compressed surface as
// its blocks).
TEST_F(SurfaceInternals, ReUploadConvertsEveryPixel)
{
    createDevice();
    const DWORD dxt5 = MAKEFOURCC('D', 'X', 'T', '5');
    const struct {
        const char *name;
        DDSURFACEDESC2 desc;
        bool compressed;
    } cases[] = {
        {"32-bit primary", withPixelFormat(sizedDescriptor(DDSCAPS_PRIMARYSURFACE, 256, 128), DDPF_RGB, 32), false},
        {"32-bit texture", withPixelFormat(sizedDescriptor(DDSCAPS_TEXTURE, 200, 100), DDPF_RGB | DDPF_ALPHAPIXELS, 32), false},
        {"DXT5 texture, whose bit count is 0", withPixelFormat(sizedDescriptor(DDSCAPS_TEXTURE, 256, 256), DDPF_FOURCC, 0, dxt5), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceObject *surface = make(c.desc);
        ASSERT_NE(surface, nullptr);
        // Read back from the surface rather than from the case, so the loop bounds follow the size
        // the surface really took.
        const DWORD width = surface->surfaceDesc.dwWidth, height = surface->surfaceDesc.dwHeight;
        // A row of 4-byte pixels, or a DXT5 block row: a 16-byte block for every 4 pixels,
        // covering 4 rows.
        const DWORD rowBytes = width * 4, rows = c.compressed ? height / 4 : height;
        // Writes straight into the surface's memory with a pattern of period 7. A row of 1024 or
        // 800 bytes leaves a remainder of 2, so the next row starts two steps further on and a
        // copy with a wrong pitch or a shifted row shows up.
        for (DWORD i = 0; i < rowBytes * rows; ++i)
            surface->pixelMemory[i] = BYTE(0x30 + i % 7);
        // Both marks are raised so that finding them at 0 afterwards shows the re-creation lowered
        // them.
        surface->gpuWritten = 1;
        InterlockedExchange(&deviceRecord.presentPending, 1);
        // The two commands in this order are what a lost device amounts to for a surface: its
        // objects go, its pixels stay, and new objects are filled from the pixels.
        static_cast<IDirectDrawSurface *>(surface)->QueryInterface(ReleaseResourcesIID, reinterpret_cast<void **>(1));
        static_cast<IDirectDrawSurface *>(surface)->QueryInterface(RecreateResourcesIID, reinterpret_cast<void **>(1));
        EXPECT_EQ(surface->gpuWritten, 0);
        EXPECT_EQ(deviceRecord.presentPending, 0);
        {
            LockedStaging staging(surface);
            ASSERT_TRUE(staging.ok);
            // Stops after five bad bytes, so a completely wrong upload does not print one failure
            // for each of its bytes.
            int wrong = 0;
            for (DWORD y = 0; y < rows && wrong < 5; ++y)
                for (DWORD x = 0; x < rowBytes && wrong < 5; ++x) {
                    // The alpha bytes of a converted pixel are the conversion's.
                    if (!c.compressed && x % 4 == 3)
                        continue;
                    // The surface's own memory is taken as tightly packed, with rowBytes from row
                    // to row, while the staging copy goes by its own pitch.
                    const BYTE got = staging.row(y)[x], wanted = surface->pixelMemory[y * rowBytes + x];
                    if (got != wanted) {
                        ADD_FAILURE() << "byte " << x << " of row " << y << " is " << int(got) << ", not " << int(wanted);
                        ++wrong;
                    }
                }
        }
        surface->Release();
    }
}

// Asks the resolver about every address a game could hold for one surface, then about addresses
// that are no surface, and last about the same surface after its deletion.
TEST_F(SurfaceInternals, TheResolverKnowsEveryInterfaceOfALiveSurfaceAndNothingElse)
{
    SurfaceObject *surface = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    // Each cast selects a different base of the object and may give a different address; the
    // proxies are separate pointers again. All of them must lead back to the same surface.
    const void *forms[] = {
        static_cast<IDirectDrawSurface *>(surface), static_cast<IDirectDrawSurface2 *>(surface),
        static_cast<IDirectDrawSurface3 *>(surface), static_cast<IDirectDrawSurface4 *>(surface),
        static_cast<IDirectDrawSurface7 *>(surface), static_cast<IDirect3DTexture *>(surface),
        static_cast<IDirect3DTexture2 *>(surface), static_cast<IDirectDrawGammaControl *>(surface),
        surface->surface2Proxy, surface->surface3Proxy, surface->surface4Proxy, surface->surface7Proxy,
        surface->gammaControlProxy,
    };
    for (const void *form : forms)
        EXPECT_EQ(surfaceFromInterface(form), surface);
    // Null, an object of another kind, the surface's pixel memory and an address one byte inside
    // the object: each must be refused without being called through.
    EXPECT_EQ(surfaceFromInterface(nullptr), nullptr);
    EXPECT_EQ(surfaceFromInterface(owner), nullptr);
    EXPECT_EQ(surfaceFromInterface(surface->pixelMemory), nullptr);
    EXPECT_EQ(surfaceFromInterface(reinterpret_cast<const BYTE *>(surface) + 1), nullptr);
    // The addresses in forms dangle from here on. They are handed over as plain values, and the
    // resolver must answer null for them.
    surface->Release();
    for (const void *form : forms)
        EXPECT_EQ(surfaceFromInterface(form), nullptr);
}

// Looks only below surfaceTable.count and answers -1 for a surface without an entry. A surface
// entered more than once is reported at its lowest slot.
LONG slotOf(SurfaceObject *surface)
{
    for (LONG i = 0; i < surfaceTable.count; i++)
        if (surfaceTable.slots[i] == surface)
            return i;
    return -1;
}

TEST_F(SurfaceInternals, TheNewestPrimarySurfaceComesFirstInTheTable)
{
    SurfaceObject *plain = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    SurfaceObject *older = make(DDSURFACEDESC2{sizeof(DDSURFACEDESC2)});
    SurfaceObject *between = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    SurfaceObject *newer = make(DDSURFACEDESC2{sizeof(DDSURFACEDESC2)});
    ASSERT_TRUE(plain && older && between && newer);
    // Made in the order plain, older, between, newer, they must stand as plain, newer, between,
    // older: the newer primary comes before the older one, and the plain surfaces keep their
    // order. Positions are compared with each other, not with fixed numbers.
    EXPECT_LT(slotOf(plain), slotOf(newer));
    EXPECT_LT(slotOf(newer), slotOf(between));
    EXPECT_LT(slotOf(between), slotOf(older));
    // Read before the Release, as afterwards the surface can no longer be found in the table.
    const LONG freed = slotOf(plain);
    plain->Release();
    EXPECT_EQ(surfaceTable.slots[freed], nullptr);
    // The freed slot is the first one a new surface takes.
    SurfaceObject *again = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    EXPECT_EQ(slotOf(again), freed);
    for (SurfaceObject *s : {again, older, between, newer})
        s->Release();
}

// What another thread could do between a surface's final Release and its deletion, done from
// a step in between that calls out: the Release of its attached Z buffer, which the surface
// gives back outside apiLock through the form that attached it.
struct DyingSurfaceProbe {
    SurfaceObject *front = nullptr;
    // An address to compare and to resolve; nothing calls through it, since the object is being
    // destroyed.
    const void *dying = nullptr;
    // The Z buffer's real Release, which the hook must still call or the dying surface's reference
    // would never be given back.
    ULONG(STDMETHODCALLTYPE *zBufferRelease)(IDirectDrawSurface7 *) = nullptr;
    // Tells a hook that never ran from one that found nothing: resolved and inTable start at the
    // very values the test expects.
    bool ran = false;
    SurfaceObject *resolved = nullptr;
    HRESULT attachedAnswer = DD_OK;
    bool inTable = false;
};
// Global because the hook is entered through a method table and gets nothing but the interface
// pointer.
DyingSurfaceProbe dyingProbe;

// Runs in the place of the Z buffer's Release and tries three ways to reach the dying surface: the
// resolver, the front's attachment list and the surface table. It records the answers and leaves
// the checks to the test.
ULONG STDMETHODCALLTYPE probeWhileSurfaceDies(IDirectDrawSurface7 *zBuffer)
{
    dyingProbe.ran = true;
    dyingProbe.resolved = surfaceFromInterface(dyingProbe.dying);
    DDSCAPS caps = {DDSCAPS_BACKBUFFER};
    IDirectDrawSurface *attached = nullptr;
    dyingProbe.attachedAnswer =
        static_cast<IDirectDrawSurface *>(dyingProbe.front)->GetAttachedSurface(&caps, &attached);
    // A successful lookup would have added a reference, which is given back here.
    if (attached)
        attached->Release();
    for (LONG i = 0; i < surfaceTable.count; i++)
        if (surfaceTable.slots[i] && static_cast<IDirectDrawSurface *>(surfaceTable.slots[i]) == dyingProbe.dying)
            dyingProbe.inTable = true;
    return dyingProbe.zBufferRelease(zBuffer);
}

// Chains three surfaces, front to back to Z buffer, so that the last Release of the middle one has
// to release the Z buffer and enters the hook on the way.
TEST_F(SurfaceInternals, ADyingSurfaceIsOutOfEveryLookupBeforeItsFinalReleaseLeavesTheLock)
{
    SurfaceObject *front = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    SurfaceObject *back = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_BACKBUFFER, 8, 8));
    SurfaceObject *zBuffer = make(sizedDescriptor(DDSCAPS_ZBUFFER, 8, 8));
    ASSERT_TRUE(front && back && zBuffer);
    IDirectDrawSurface *backInterface = back;
    // The front takes a reference on back. Together with the one from make its count is 2, so the
    // two Releases below answer 1 and then 0.
    ASSERT_EQ(static_cast<IDirectDrawSurface *>(front)->AddAttachedSurface(backInterface), DD_OK);
    IDirectDrawSurface7 *zBuffer7 = zBuffer->surface7Proxy;
    ASSERT_EQ(static_cast<IDirectDrawSurface7 *>(back->surface7Proxy)->AddAttachedSurface(zBuffer7), DD_OK);
    {
        // The test keeps its own reference on the Z buffer, so that the dying surface's
        // Release of it deletes nothing under the hook.
        constexpr size_t releaseIndex = 2, surface7MethodCount = 49;
        MethodHook hook(zBuffer7, releaseIndex, reinterpret_cast<void *>(&probeWhileSurfaceDies),
                        surface7MethodCount);
        dyingProbe = {};
        dyingProbe.front = front;
        dyingProbe.dying = backInterface;
        // Must be filled in before the first backInterface->Release(), since the probe ends by
        // calling through it.
        dyingProbe.zBufferRelease = hook.originalAt<decltype(dyingProbe.zBufferRelease)>(releaseIndex);
        // A game that releases more often than it holds: the front's reference goes too, and
        // the front still points at the surface when its count reaches 0.
        EXPECT_EQ(backInterface->Release(), 1u);
        EXPECT_EQ(backInterface->Release(), 0u);
    }
    ASSERT_TRUE(dyingProbe.ran);
    EXPECT_EQ(dyingProbe.resolved, nullptr);
    EXPECT_EQ(dyingProbe.attachedAnswer, DDERR_NOTFOUND);
    EXPECT_FALSE(dyingProbe.inTable);
    // The front has to forget the deleted surface, or its own Release further down would reach for
    // it.
    EXPECT_EQ(front->backBuffer, nullptr);
    zBuffer->Release();
    front->Release();
}

// Fills the table so that a new surface finds no slot, and checks that it is created, sized,
// resolved and released all the same.
TEST_F(SurfaceInternals, WithEverySlotTakenASurfaceWorksButIsEnteredNowhere)
{
    SurfaceObject *filler = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(filler, nullptr);
    const LONG fillerSlot = slotOf(filler);
    // Remembers just the slots taken here, so that clearing them leaves the filler's own entry and
    // those of other surfaces alone.
    std::vector<LONG> filled;
    for (LONG i = 0; i < surfaceTableSlots; i++) {
        if (!surfaceTable.slots[i]) {
            surfaceTable.slots[i] = filler;
            filled.push_back(i);
        }
    }
    surfaceTable.count = surfaceTableSlots;
    SurfaceObject *outside = make(DDSURFACEDESC2{sizeof(DDSURFACEDESC2)});
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(slotOf(outside), -1);
    EXPECT_EQ(outside->surfaceDesc.dwWidth, 64u);
    // Resolving an interface must not depend on the table, as this surface has no entry in it.
    EXPECT_EQ(surfaceFromInterface(static_cast<IDirectDrawSurface7 *>(outside->surface7Proxy)), outside);
    outside->Release();
    for (LONG i : filled)
        surfaceTable.slots[i] = nullptr;
    EXPECT_EQ(slotOf(filler), fillerSlot);
    filler->Release();
}

// Checks who takes over the primary surface's palette at creation: an 8-bit off-screen surface
// without a pixel format does, a second primary and a surface that names its format do not.
TEST_F(SurfaceInternals, EightBitOffscreenSurfacesBorrowThePrimarySurfacesPalette)
{
    PaletteObject *palette = PaletteObject::create(DDPCAPS_8BIT, nullptr);
    ASSERT_NE(palette, nullptr);
    SurfaceObject *screen = make(DDSURFACEDESC2{sizeof(DDSURFACEDESC2)}, 8);
    ASSERT_NE(screen, nullptr);
    // 41 is D3DFMT_P8, the format of palette indices.
    EXPECT_EQ(screen->d3dFormat, 41u);
    // Set before the off-screen surface is made, because borrowing happens during creation.
    screen->palette = palette;
    SurfaceObject *offscreen = make(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8), 8);
    SurfaceObject *secondScreen = make(DDSURFACEDESC2{sizeof(DDSURFACEDESC2)}, 8);
    SurfaceObject *given = make(withPixelFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8), DDPF_RGB | DDPF_PALETTEINDEXED8, 8), 8);
    ASSERT_TRUE(offscreen && secondScreen && given);
    EXPECT_EQ(offscreen->palette, palette);
    EXPECT_EQ(offscreen->surfaceDesc.ddpfPixelFormat.dwFlags, DWORD(DDPF_RGB | DDPF_PALETTEINDEXED8));
    // 0xE0 is the top three bits of a byte.
    EXPECT_EQ(offscreen->surfaceDesc.ddpfPixelFormat.dwRBitMask, 0xE0u);
    EXPECT_EQ(secondScreen->palette, nullptr);
    // Only a surface whose pixel format is the default borrows.
    EXPECT_EQ(given->palette, nullptr);
    for (SurfaceObject *s : {offscreen, secondScreen, given, screen})
        s->Release();
    palette->Release();
}

// Sets up by hand the state of a process that has a cooperative level but no device, then compares
// what version 1 and version 7 answer and which size a surface without one receives.
TEST_F(SurfaceInternals, CreateSurfaceAtACooperativeLevelWithoutADevice)
{
    createDevice();
    // The device is not there (gone, or never made) while a level is set.
    deviceRecord.direct3DDevice9->Release();
    deviceRecord.direct3DDevice9 = nullptr;
    // Kept aside with its reference while the record is empty, to be put back for the half of the
    // test that needs an IDirect3D9.
    d9::IDirect3D9 *direct3D = deviceRecord.direct3D9;
    deviceRecord.direct3D9 = nullptr;
    owner->cooperativeLevelFlags = DDSCL_NORMAL;
    gameWindowRecord.gameWindow = window;
    // What the library's load would have found: the screen's mode at 16 bits.
    settings.appWidth = 640;
    settings.appHeight = 480;
    settings.appBitsPerPixel = 16;

    DDSURFACEDESC textureDesc = {};
    textureDesc.dwSize = sizeof(textureDesc);
    textureDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    textureDesc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    textureDesc.dwWidth = textureDesc.dwHeight = 8;
    IDirectDrawSurface *surface1 = nullptr;
    // Version 1 serves no texture at the normal level before any IDirect3D9 exists ...
    EXPECT_EQ(static_cast<IDirectDraw *>(owner)->CreateSurface(&textureDesc, &surface1, nullptr),
              DDERR_NOCOOPERATIVELEVELSET);
    EXPECT_EQ(surface1, nullptr);
    // ... the later versions do, and so does version 1 once there is one.
    DDSURFACEDESC2 textureDesc2 = longSurfaceDescriptor(textureDesc);
    IDirectDrawSurface7 *surface7 = nullptr;
    ASSERT_EQ(static_cast<IDirectDraw7 *>(owner)->CreateSurface(&textureDesc2, &surface7, nullptr), DD_OK);
    surface7->Release();
    deviceRecord.direct3D9 = direct3D;
    ASSERT_EQ(static_cast<IDirectDraw *>(owner)->CreateSurface(&textureDesc, &surface1, nullptr), DD_OK);
    surface1->Release();

    // A windowed level sizes surfaces without a size of their own by the window's client area,
    // a full-screen one by the application mode.
    RECT client = {};
    // The client area is measured rather than assumed, as the window's frame takes a part of the
    // size it was created with.
    GetClientRect(window, &client);
    const struct {
        DWORD level, width, height;
    } cases[] = {
        {DDSCL_NORMAL, DWORD(client.right), DWORD(client.bottom)},
        {DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE, settings.appWidth, settings.appHeight},
    };
    for (const auto &c : cases) {
        owner->cooperativeLevelFlags = c.level;
        DDSURFACEDESC2 primary = {};
        // With no flag set the descriptor gives neither caps nor size, so width and height can
        // come only from the cooperative level.
        primary.dwSize = sizeof(primary);
        ASSERT_EQ(static_cast<IDirectDraw7 *>(owner)->CreateSurface(&primary, &surface7, nullptr), DD_OK);
        SurfaceObject *made = surfaceFromInterface(surface7);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->surfaceDesc.dwWidth, c.width);
        EXPECT_EQ(made->surfaceDesc.dwHeight, c.height);
        surface7->Release();
    }
    // The record still names the test's window, which TearDown is about to destroy.
    resetGameWindowRecord();
}

} // namespace
