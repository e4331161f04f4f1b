// What CreateSurface makes of a descriptor in each DirectDraw version: the caps, size and
// pixel-format defaults, the packed layout of the memory, and what it refuses.
#include <cstring>
#include <string>

#include "guard_page.h"
#include "surface_support.h"

namespace {

using Creation = DirectDrawFixture;

constexpr DWORD rgb = DDPF_RGB;
constexpr DWORD rgba = DDPF_RGB | DDPF_ALPHAPIXELS;

// The caps are compared whole, so a case also has to list the flags that creation adds, such as
// DDSCAPS_SYSTEMMEMORY when the caller names no kind of memory.
struct DefaultsCase {
    const char *name;
    DDSURFACEDESC2 given;
    DWORD caps;
    // 0: the application mode's size.
    DWORD width, height;
    DDPIXELFORMAT format;
};

TEST_F(Creation, CapsAndPixelFormatDefaults)
{
    // The application mode before any SetDisplayMode: the screen's size at 16 bits.
    ASSERT_EQ(appBits, 16u);
    const DDPIXELFORMAT defaultFormat = rgbFormat(16, rgb, 0xF800, 0x07E0, 0x001F, 0);
    const DDPIXELFORMAT argb = rgbFormat(32, rgba, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    DDPIXELFORMAT zFormat = {};
    zFormat.dwSize = sizeof(zFormat);
    zFormat.dwFlags = DDPF_ZBUFFER;
    zFormat.dwZBufferBitDepth = 24;
    zFormat.dwZBitMask = 0xFFFFFF;

    const DefaultsCase cases[] = {
        {"nothing but dwSize: a primary surface", descriptor(0, 0),
         DDSCAPS_PRIMARYSURFACE | DDSCAPS_SYSTEMMEMORY | DDSCAPS_3DDEVICE, 0, 0, defaultFormat},
        {"caps given without DDSD_CAPS are kept", descriptor(0, DDSCAPS_OFFSCREENPLAIN),
         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 0, 0, defaultFormat},
        {"DDSD_CAPS with caps 0", descriptor(DDSD_CAPS, 0), DDSCAPS_SYSTEMMEMORY, 0, 0, defaultFormat},
        {"exactly system memory becomes off-screen plain", descriptor(DDSD_CAPS, DDSCAPS_SYSTEMMEMORY),
         DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN, 0, 0, defaultFormat},
        {"a primary surface can render", descriptor(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY),
         DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE, 0, 0, defaultFormat},
        {"video-memory texture", withFormat(sizedDescriptor(DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, 64, 32), argb),
         DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, 64, 32, argb},
        {"a Z buffer cannot render", withFormat(sizedDescriptor(DDSCAPS_ZBUFFER | DDSCAPS_3DDEVICE, 32, 16), zFormat),
         DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY, 32, 16, zFormat},
        {"off-screen 3D surface", sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 20, 10),
         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY, 20, 10, defaultFormat},
        {"8-bit format kept as given", withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8),
                                                  rgbFormat(8, rgb | DDPF_PALETTEINDEXED8, 0, 0, 0, 0)),
         DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 8, 8, rgbFormat(8, rgb | DDPF_PALETTEINDEXED8, 0, 0, 0, 0)},
        {"DXT3 texture", withFormat(sizedDescriptor(DDSCAPS_TEXTURE, 16, 16), fourCCFormat(fourCC('D', 'X', 'T', '3'))),
         DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 16, 16, fourCCFormat(fourCC('D', 'X', 'T', '3'))},
    };
    for (const DefaultsCase &c : cases) {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7 *surface = create7(c.given);
        ASSERT_NE(surface, nullptr);
        DDSURFACEDESC2 desc = describe(surface);
        EXPECT_EQ(desc.dwSize, sizeof(DDSURFACEDESC2));
        EXPECT_EQ(desc.ddsCaps.dwCaps, c.caps);
        DWORD width = c.width ? c.width : appWidth, height = c.height ? c.height : appHeight;
        EXPECT_EQ(desc.dwWidth, width);
        EXPECT_EQ(desc.dwHeight, height);
        EXPECT_EQ(desc.dwFlags & (DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT),
                  DWORD(DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT));
        EXPECT_EQ(memcmp(&desc.ddpfPixelFormat, &c.format, sizeof(DDPIXELFORMAT)), 0)
            << "flags " << std::hex << desc.ddpfPixelFormat.dwFlags << " bits "
            << desc.ddpfPixelFormat.dwRGBBitCount << " fourCC " << desc.ddpfPixelFormat.dwFourCC
            << " masks " << desc.ddpfPixelFormat.dwRBitMask << " " << desc.ddpfPixelFormat.dwGBitMask
            << " " << desc.ddpfPixelFormat.dwBBitMask << " " << desc.ddpfPixelFormat.dwRGBAlphaBitMask;
        EXPECT_NE(desc.lpSurface, nullptr);
        DDPIXELFORMAT format = {};
        format.dwSize = sizeof(format);
        ASSERT_EQ(surface->GetPixelFormat(&format), DD_OK);
        EXPECT_EQ(memcmp(&format, &desc.ddpfPixelFormat, sizeof(format)), 0);
        DDSCAPS2 caps = {};
        ASSERT_EQ(surface->GetCaps(&caps), DD_OK);
        EXPECT_EQ(caps.dwCaps, c.caps);
        EXPECT_EQ(surface->Release(), 0u);
    }
}

TEST_F(Creation, RowsArePackedWhateverPitchTheCallerNames)
{
    // The pitch is width * bits / 8 without rounding to four bytes: 13 pixels at 8 bits give 13,
    // 10 pixels at 24 bits give 30, and 33 pixels at 32 bits give 132.
    const struct {
        const char *name;
        DWORD width, height;
        DDPIXELFORMAT format;
        LONG pitch;
    } cases[] = {
        {"16-bit", 100, 7, rgbFormat(16, rgb, 0xF800, 0x07E0, 0x001F, 0), 200},
        {"8-bit", 13, 5, rgbFormat(8, rgb | DDPF_PALETTEINDEXED8, 0, 0, 0, 0), 13},
        {"24-bit", 10, 3, rgbFormat(24, rgb, 0xFF0000, 0xFF00, 0xFF, 0), 30},
        {"32-bit", 33, 2, rgbFormat(32, rgba, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 132},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDSURFACEDESC2 given = withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, c.width, c.height), c.format);
        // A pitch far beyond the row, without a buffer of the caller's, is not used.
        given.dwFlags |= DDSD_PITCH;
        given.lPitch = 100000;
        IDirectDrawSurface7 *surface = create7(given);
        ASSERT_NE(surface, nullptr);
        DDSURFACEDESC2 desc = describe(surface);
        EXPECT_TRUE(desc.dwFlags & DDSD_PITCH);
        EXPECT_EQ(desc.lPitch, c.pitch);
        // Every row of the reported layout is there to write.
        memset(desc.lpSurface, 0x5A, size_t(desc.lPitch) * desc.dwHeight);
        EXPECT_EQ(surface->Release(), 0u);
    }
}

TEST_F(Creation, BlockCompressedSurfacesAreSizedByBlocks)
{
    // Each side is rounded up to whole blocks of 4 pixels, and a block takes 8 bytes in DXT1 and
    // 16 in the other formats. 6x6 makes 2 * 2 blocks, 32 bytes in DXT1; 5x9 makes 2 * 3 blocks,
    // 96 bytes in DXT4.
    const struct {
        const char *name;
        DWORD code, width, height, linearSize;
    } cases[] = {
        {"256x256 DXT1", fourCC('D', 'X', 'T', '1'), 256, 256, 32768},
        {"256x256 DXT5", fourCC('D', 'X', 'T', '5'), 256, 256, 65536},
        {"6x6 DXT1: four blocks", fourCC('D', 'X', 'T', '1'), 6, 6, 32},
        {"1x1 DXT2: one block", fourCC('D', 'X', 'T', '2'), 1, 1, 16},
        {"5x9 DXT4", fourCC('D', 'X', 'T', '4'), 5, 9, 96},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDSURFACEDESC2 given = withFormat(sizedDescriptor(DDSCAPS_TEXTURE, c.width, c.height), fourCCFormat(c.code));
        given.dwFlags |= DDSD_PITCH;
        // No row of blocks is 7 bytes long, so this value would stand out if creation took it
        // over.
        given.lPitch = 7;
        IDirectDrawSurface7 *surface = create7(given);
        ASSERT_NE(surface, nullptr);
        DDSURFACEDESC2 desc = describe(surface);
        EXPECT_TRUE(desc.dwFlags & DDSD_LINEARSIZE);
        // lPitch and dwLinearSize share one place in the descriptor, so the flags alone tell a
        // reader which of them is meant. Only one of the two may be set.
        EXPECT_FALSE(desc.dwFlags & DDSD_PITCH);
        EXPECT_EQ(desc.dwLinearSize, c.linearSize);
        EXPECT_EQ(desc.ddpfPixelFormat.dwFourCC, c.code);
        // Writes every byte the description promises, so a block allocated smaller than its linear
        // size would be written past its end.
        memset(desc.lpSurface, 0xA5, desc.dwLinearSize);
        EXPECT_EQ(surface->Release(), 0u);
    }
}

TEST_F(Creation, SourceColourKeysInTheOldMagentaRangeBecomeWhite)
{
    // The key is replaced only when both ends lie within 0x2167 to 0x428D, the limits included.
    // The middle cases miss it by one, with 0x2166 as the low end or 0x428E as the high end, and
    // then neither value changes.
    const struct {
        DWORD low, high, expectedLow, expectedHigh;
    } cases[] = {
        {0x2167, 0x428D, 0xFFFF, 0xFFFF},
        {0x3000, 0x3000, 0xFFFF, 0xFFFF},
        {0x2166, 0x3000, 0x2166, 0x3000},
        {0x3000, 0x428E, 0x3000, 0x428E},
        {0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.low << "/" << c.high);
        // No format is given, so the surface takes the 16-bit default, in which 0xFFFF is white.
        DDSURFACEDESC2 given = sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 4, 4);
        given.dwFlags |= DDSD_CKSRCBLT;
        given.ddckCKSrcBlt = {c.low, c.high};
        IDirectDrawSurface7 *surface = create7(given);
        ASSERT_NE(surface, nullptr);
        DDSURFACEDESC2 desc = describe(surface);
        EXPECT_EQ(desc.ddckCKSrcBlt.dwColorSpaceLowValue, c.expectedLow);
        EXPECT_EQ(desc.ddckCKSrcBlt.dwColorSpaceHighValue, c.expectedHigh);
        surface->Release();
    }
}

TEST_F(Creation, VersionOneDescriptorReachesTheSurfaceAndComesBackAsIDirectDrawSurface3)
{
    DDSURFACEDESC given = {};
    given.dwSize = sizeof(given);
    given.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_CKSRCBLT | DDSD_PIXELFORMAT;
    given.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    given.dwWidth = 40;
    given.dwHeight = 30;
    // The value lies below 0x2167, so the replacement of old magenta keys does not touch it and it
    // has to come back as given.
    given.ddckCKSrcBlt = {0x1234, 0x1234};
    given.ddpfPixelFormat = rgbFormat(32, rgba, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // IDirectDraw2 begins with the methods of IDirectDraw in the same order and takes the same
    // descriptor, so after the cast one loop body serves both versions.
    for (IDirectDraw *version : {dd, reinterpret_cast<IDirectDraw *>(dd2)}) {
        IDirectDrawSurface *surface = nullptr;
        ASSERT_EQ(version->CreateSurface(&given, &surface, nullptr), DD_OK);
        ASSERT_NE(surface, nullptr);
        IDirectDrawSurface3 *third = nullptr;
        ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(&third)), S_OK);
        // The older interfaces are one and the same pointer, so asking for version 3 may not
        // produce a second object.
        EXPECT_EQ(static_cast<void *>(third), static_cast<void *>(surface));
        // The query added a reference, which has to go back before the release at the end of the
        // loop can report 0.
        third->Release();
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        ASSERT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
        EXPECT_EQ(desc.dwSize, sizeof(DDSURFACEDESC));
        EXPECT_EQ(desc.dwWidth, 40u);
        // 40 pixels at 32 bits are 160 bytes, so the format of the short descriptor was used and
        // not the 16-bit default, which would give 80.
        EXPECT_EQ(desc.lPitch, 160);
        EXPECT_TRUE(desc.dwFlags & DDSD_CKSRCBLT);
        EXPECT_EQ(desc.ddckCKSrcBlt.dwColorSpaceLowValue, 0x1234u);
        EXPECT_EQ(desc.ddsCaps.dwCaps, DWORD(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY));
        EXPECT_EQ(surface->Release(), 0u);
    }
}

TEST_F(Creation, RefusesWhatItCannotServe)
{
    const DDSURFACEDESC2 plain = sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 64, 64);
    DDSURFACEDESC2 backBuffers17 = descriptor(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                              DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    // One more than the 16 that TheLargestCountsThatFitAreServed has accepted.
    backBuffers17.dwBackBufferCount = 17;
    DDSURFACEDESC2 mips8 = sizedDescriptor(DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 64, 64);
    mips8.dwFlags |= DDSD_MIPMAPCOUNT;
    // From 64x64 the sizes run 64, 32, 16, 8, 4, 2, 1, which is seven levels, so an eighth has
    // nothing left to halve. 8x1 in turn ends after four.
    mips8.dwMipMapCount = 8;
    DDSURFACEDESC2 mips5Of8x1 = sizedDescriptor(DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 8, 1);
    mips5Of8x1.dwFlags |= DDSD_MIPMAPCOUNT;
    mips5Of8x1.dwMipMapCount = 5;
    // The last three sizes are chosen so that 32-bit arithmetic would wrap to something small.
    // 0x10000 rows of 0x40000 bytes make 2^34, and a row of 0x40000000 pixels at 4 bytes makes
    // exactly 2^32; both leave 0 in 32 bits. Adding 3 to 0xFFFFFFFF to round up to whole blocks
    // wraps to 2, which is no block at all.
    const struct {
        const char *name;
        DDSURFACEDESC2 desc;
        HRESULT result;
    } cases[] = {
        {"4 bits per pixel", withFormat(plain, rgbFormat(4, rgb | DDPF_PALETTEINDEXED4, 0, 0, 0, 0)), DDERR_INVALIDPIXELFORMAT},
        {"1 bit per pixel", withFormat(plain, rgbFormat(1, rgb | DDPF_PALETTEINDEXED1, 0, 0, 0, 0)), DDERR_INVALIDPIXELFORMAT},
        {"no bits per pixel", withFormat(plain, rgbFormat(0, rgb, 0, 0, 0, 0)), DDERR_INVALIDPIXELFORMAT},
        {"17 back buffers", backBuffers17, DDERR_INVALIDPARAMS},
        {"8 mip levels of 64x64", mips8, DDERR_INVALIDPARAMS},
        {"5 mip levels of 8x1", mips5Of8x1, DDERR_INVALIDPARAMS},
        {"rows past 4 GiB", withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 0x10000, 0x10000),
                                        rgbFormat(32, rgb, 0xFF0000, 0xFF00, 0xFF, 0)), DDERR_INVALIDPARAMS},
        {"a pitch past 4 GiB", withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 0x40000000, 1),
                                           rgbFormat(32, rgb, 0xFF0000, 0xFF00, 0xFF, 0)), DDERR_INVALIDPARAMS},
        {"blocks past 4 GiB", withFormat(sizedDescriptor(DDSCAPS_TEXTURE, 0xFFFFFFFF, 0xFFFFFFFF),
                                          fourCCFormat(fourCC('D', 'X', 'T', '1'))), DDERR_INVALIDPARAMS},
    };
    const DWORD before = freeVideoMemory();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDSURFACEDESC2 desc = c.desc;
        // Starting from a marker instead of null shows that the refused call itself clears the
        // pointer.
        IDirectDrawSurface7 *surface7 = reinterpret_cast<IDirectDrawSurface7 *>(1);
        EXPECT_EQ(dd7->CreateSurface(&desc, &surface7, nullptr), c.result);
        EXPECT_EQ(surface7, nullptr);
        // Versions 4 and 7 take the same DDSURFACEDESC2, so one table can hold both to the same
        // results.
        IDirectDrawSurface4 *surface4 = reinterpret_cast<IDirectDrawSurface4 *>(1);
        EXPECT_EQ(dd4->CreateSurface(&desc, &surface4, nullptr), c.result);
        EXPECT_EQ(surface4, nullptr);
    }
    EXPECT_EQ(freeVideoMemory(), before);
}

TEST_F(Creation, TheLargestCountsThatFitAreServed)
{
    DDSURFACEDESC2 chain = descriptor(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                      DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    // 16 back buffers and, below, 7 levels of 64x64 are each one less than a count that
    // RefusesWhatItCannotServe sees turned away. Together the two tests pin the limits from both
    // sides.
    chain.dwBackBufferCount = 16;
    DDSURFACEDESC2 mips = sizedDescriptor(DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 64, 64);
    mips.dwFlags |= DDSD_MIPMAPCOUNT;
    mips.dwMipMapCount = 7;
    for (DDSURFACEDESC2 *desc : {&chain, &mips}) {
        IDirectDrawSurface7 *surface = create7(*desc);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->Release(), 0u);
    }
}

TEST_F(Creation, NullArgumentsAndWrongSizes)
{
    DDSURFACEDESC2 desc2 = sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 4, 4);
    DDSURFACEDESC desc1 = {};
    // Only the size is set, which is already enough for a primary surface, so in the call that
    // uses this descriptor the null result pointer is the one thing wrong.
    desc1.dwSize = sizeof(desc1);
    IDirectDrawSurface *surface1 = nullptr;
    IDirectDrawSurface4 *surface4 = nullptr;
    IDirectDrawSurface7 *surface7 = nullptr;
    EXPECT_EQ(dd->CreateSurface(nullptr, &surface1, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd->CreateSurface(&desc1, nullptr, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd4->CreateSurface(nullptr, &surface4, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd4->CreateSurface(&desc2, nullptr, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd7->CreateSurface(nullptr, &surface7, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd7->CreateSurface(&desc2, nullptr, nullptr), DDERR_INVALIDPARAMS);

    // A version-2 descriptor given to version 1, and the other way round.
    EXPECT_EQ(dd->CreateSurface(reinterpret_cast<DDSURFACEDESC *>(&desc2), &surface1, nullptr), DDERR_INVALIDPARAMS);
    // All of a DDSURFACEDESC2 is really there, but dwSize claims the shorter form. The stated size
    // alone has to lead to the refusal, in version 4 as in version 7.
    DDSURFACEDESC2 short2 = desc2;
    short2.dwSize = sizeof(DDSURFACEDESC);
    EXPECT_EQ(dd7->CreateSurface(&short2, &surface7, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd4->CreateSurface(&short2, &surface4, nullptr), DDERR_INVALIDPARAMS);

    // The size is checked before anything else is read: a descriptor that holds only its
    // dwSize and ends at an inaccessible page.
    GuardedBuffer tiny(sizeof(DWORD));
    *tiny.as<DWORD>() = sizeof(DWORD);
    EXPECT_EQ(dd->CreateSurface(tiny.as<DDSURFACEDESC>(), &surface1, nullptr), DDERR_INVALIDPARAMS);
    // Four bytes is the size of neither descriptor form, so both versions have to refuse, and a
    // read of any field after dwSize would run into the inaccessible page.
    EXPECT_EQ(dd7->CreateSurface(tiny.as<DDSURFACEDESC2>(), &surface7, nullptr), DDERR_INVALIDPARAMS);

    // A version-1 descriptor that ends at an inaccessible page is read to its end and no further.
    GuardedBuffer exact(sizeof(DDSURFACEDESC));
    // The buffer is cleared first so that the fields not set below are 0 and cannot pass for a
    // request.
    memset(exact.bytes(), 0, exact.length());
    exact.as<DDSURFACEDESC>()->dwSize = sizeof(DDSURFACEDESC);
    exact.as<DDSURFACEDESC>()->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    exact.as<DDSURFACEDESC>()->dwWidth = exact.as<DDSURFACEDESC>()->dwHeight = 8;
    exact.as<DDSURFACEDESC>()->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    // DDSURFACEDESC is shorter than DDSURFACEDESC2, so a library that copied the longer length
    // from the caller would fault here. The assertion stops the test on failure, because the next
    // line uses the surface.
    ASSERT_EQ(dd->CreateSurface(exact.as<DDSURFACEDESC>(), &surface1, nullptr), DD_OK);
    EXPECT_EQ(surface1->Release(), 0u);
}

} // namespace
