// What a surface reports about itself (GetCaps, GetPixelFormat, GetSurfaceDesc in both
// descriptor forms) and what SetSurfaceDesc may change without a buffer of the game's: never
// the memory the surface has.
#include <cstring>

#include "guard_page.h"
#include "surface_methods_support.h"

namespace {

using Descriptors = DirectDrawFixture;

constexpr DWORD rgb = DDPF_RGB;
constexpr DWORD rgba = DDPF_RGB | DDPF_ALPHAPIXELS;

TEST_F(Descriptors, GetCapsInBothForms)
{
    DDSURFACEDESC2 desc = sizedDescriptor(DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 16, 16);
    desc.ddsCaps.dwCaps2 = DDSCAPS2_HINTSTATIC;
    // Distinct values, so that exchanged or dropped fields are noticed.
    desc.ddsCaps.dwCaps3 = 0x11;
    desc.ddsCaps.dwCaps4 = 0x22;
    IDirectDrawSurface7 *surface = create7(desc);
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface *first = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&first)), S_OK);

    DDSCAPS2 caps2 = {};
    ASSERT_EQ(surface->GetCaps(&caps2), DD_OK);
    // Compared for equality, not by bit, so a capability added by the library would fail too.
    EXPECT_EQ(caps2.dwCaps, DWORD(DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY));
    EXPECT_EQ(caps2.dwCaps2, DWORD(DDSCAPS2_HINTSTATIC));
    EXPECT_EQ(caps2.dwCaps3, 0x11u);
    EXPECT_EQ(caps2.dwCaps4, 0x22u);

    // The version-1 form is one DWORD: nothing is written past it.
    GuardedBuffer caps(sizeof(DDSCAPS));
    ASSERT_EQ(first->GetCaps(caps.as<DDSCAPS>()), DD_OK);
    EXPECT_EQ(caps.as<DDSCAPS>()->dwCaps, DWORD(DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY));

    EXPECT_EQ(surface->GetCaps(nullptr), E_INVALIDARG);
    EXPECT_EQ(first->GetCaps(nullptr), E_INVALIDARG);
    first->Release();
    surface->Release();
}

// Formats of several kinds, palettised, with and without alpha, and FourCC, are created and read
// back through the oldest and the newest interface.
TEST_F(Descriptors, GetPixelFormatReportsTheWholeFormat)
{
    const struct {
        const char *name;
        DDPIXELFORMAT format;
    } cases[] = {
        {"8-bit palettised", rgbFormat(8, rgb | DDPF_PALETTEINDEXED8, 0, 0, 0, 0)},
        {"R5G6B5", rgbFormat(16, rgb, 0xF800, 0x07E0, 0x001F, 0)},
        {"X1R5G5B5", rgbFormat(16, rgb, 0x7C00, 0x03E0, 0x001F, 0)},
        {"A4R4G4B4", rgbFormat(16, rgba, 0x0F00, 0x00F0, 0x000F, 0xF000)},
        {"A8R8G8B8", rgbFormat(32, rgba, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
        {"DXT5", fourCCFormat(fourCC('D', 'X', 'T', '5'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7 *surface = create7(offscreenDescriptor(16, 16, c.format, DDSCAPS_TEXTURE));
        ASSERT_NE(surface, nullptr);
        IDirectDrawSurface *first = nullptr;
        ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&first)), S_OK);
        for (int version : {1, 7}) {
            SCOPED_TRACE(version);
            // The caller's dwSize is overwritten with the format's own.
            GuardedBuffer seen(sizeof(DDPIXELFORMAT));
            // The filler makes a field that the method skips differ from the zeros or masks
            // expected there.
            memset(seen.bytes(), 0xCC, seen.length());
            seen.as<DDPIXELFORMAT>()->dwSize = 0;
            HRESULT result = version == 1 ? first->GetPixelFormat(seen.as<DDPIXELFORMAT>())
                                          : surface->GetPixelFormat(seen.as<DDPIXELFORMAT>());
            ASSERT_EQ(result, DD_OK);
            // Compares the whole structure, dwSize included: the 0 set above must have become the
            // format's own size.
            EXPECT_EQ(memcmp(seen.bytes(), &c.format, sizeof(DDPIXELFORMAT)), 0);
        }
        EXPECT_EQ(first->GetPixelFormat(nullptr), E_INVALIDARG);
        EXPECT_EQ(surface->GetPixelFormat(nullptr), E_INVALIDARG);
        first->Release();
        surface->Release();
    }
}

// A surface with something in every field that GetSurfaceDesc reports.
DDSURFACEDESC2 richDescriptor()
{
    // At 24 pixels of 4 bytes the pitch is 96, the value the tests expect. dwCaps2 and
    // dwTextureStage exist just in the long form, which lets the tests tell what the short form
    // leaves alone.
    DDSURFACEDESC2 desc = withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 24, 10),
                                     rgbFormat(32, rgba, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    // The two keys and the alpha depth count only when their flags are set.
    desc.dwFlags |= DDSD_CKSRCBLT | DDSD_CKDESTBLT | DDSD_ALPHABITDEPTH;
    desc.ddckCKSrcBlt = colorKey(1, 2);
    desc.ddckCKDestBlt = colorKey(3, 4);
    desc.dwAlphaBitDepth = 8;
    desc.ddsCaps.dwCaps2 = DDSCAPS2_HINTDYNAMIC;
    desc.dwTextureStage = 3;
    return desc;
}

TEST_F(Descriptors, GetSurfaceDescInTheShortForm)
{
    IDirectDrawSurface7 *surface = create7(richDescriptor());
    ASSERT_NE(surface, nullptr);
    // The long form of the same surface is the reference for the fields whose values the test does
    // not fix itself, such as the memory address.
    const DDSURFACEDESC2 full = describe(surface);
    IDirectDrawSurface *first = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&first)), S_OK);

    // Exactly 108 bytes, ending where an inaccessible page begins.
    GuardedBuffer exact(sizeof(DDSURFACEDESC));
    // Filler again: dwReserved must be written as 0, not left at 0xCCCCCCCC.
    memset(exact.bytes(), 0xCC, exact.length());
    exact.as<DDSURFACEDESC>()->dwSize = sizeof(DDSURFACEDESC);
    ASSERT_EQ(first->GetSurfaceDesc(exact.as<DDSURFACEDESC>()), DD_OK);
    const DDSURFACEDESC &seen = *exact.as<DDSURFACEDESC>();
    EXPECT_EQ(seen.dwSize, sizeof(DDSURFACEDESC));
    EXPECT_EQ(seen.dwReserved, 0u);
    EXPECT_EQ(seen.dwFlags, full.dwFlags);
    EXPECT_EQ(seen.dwWidth, 24u);
    EXPECT_EQ(seen.dwHeight, 10u);
    EXPECT_EQ(seen.lPitch, 96);
    EXPECT_EQ(seen.dwAlphaBitDepth, 8u);
    EXPECT_EQ(seen.lpSurface, full.lpSurface);
    EXPECT_EQ(seen.ddckCKSrcBlt.dwColorSpaceHighValue, 2u);
    EXPECT_EQ(seen.ddckCKDestBlt.dwColorSpaceLowValue, 3u);
    EXPECT_EQ(memcmp(&seen.ddpfPixelFormat, &full.ddpfPixelFormat, sizeof(DDPIXELFORMAT)), 0);
    EXPECT_EQ(seen.ddsCaps.dwCaps, full.ddsCaps.dwCaps);

    // A larger structure gets the short form; the bytes past it stay as they were.
    DDSURFACEDESC2 larger;
    memset(&larger, 0xCC, sizeof(larger));
    larger.dwSize = sizeof(DDSURFACEDESC2);
    ASSERT_EQ(first->GetSurfaceDesc(reinterpret_cast<DDSURFACEDESC *>(&larger)), DD_OK);
    // The caller's larger size is replaced by the size of what was written, 124 becoming 108.
    EXPECT_EQ(larger.dwSize, sizeof(DDSURFACEDESC));
    // dwCaps2 is the first field after the short form's 108 bytes, so it catches a write that is
    // even one DWORD too long.
    EXPECT_EQ(larger.ddsCaps.dwCaps2, 0xCCCCCCCCu);
    EXPECT_EQ(larger.dwTextureStage, 0xCCCCCCCCu);

    EXPECT_EQ(first->GetSurfaceDesc(nullptr), E_INVALIDARG);
    first->Release();
    surface->Release();
}

TEST_F(Descriptors, GetSurfaceDescInTheLongForm)
{
    IDirectDrawSurface7 *surface = create7(richDescriptor());
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface4 *fourth = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&fourth)), S_OK);
    // Versions 4 and 7 share the long structure and must answer alike.
    for (int version : {4, 7}) {
        SCOPED_TRACE(version);
        GuardedBuffer exact(sizeof(DDSURFACEDESC2));
        memset(exact.bytes(), 0xCC, exact.length());
        exact.as<DDSURFACEDESC2>()->dwSize = sizeof(DDSURFACEDESC2);
        HRESULT result = version == 4 ? fourth->GetSurfaceDesc(exact.as<DDSURFACEDESC2>())
                                      : surface->GetSurfaceDesc(exact.as<DDSURFACEDESC2>());
        ASSERT_EQ(result, DD_OK);
        const DDSURFACEDESC2 &seen = *exact.as<DDSURFACEDESC2>();
        EXPECT_EQ(seen.dwSize, sizeof(DDSURFACEDESC2));
        EXPECT_EQ(seen.dwWidth, 24u);
        EXPECT_EQ(seen.ddsCaps.dwCaps2, DWORD(DDSCAPS2_HINTDYNAMIC));
        EXPECT_EQ(seen.dwTextureStage, 3u);
        // lPitch shares its storage with dwLinearSize, so the flag is needed to say which of the
        // two it holds.
        EXPECT_TRUE(seen.dwFlags & DDSD_PITCH);
        EXPECT_EQ(seen.lPitch, 96);
        EXPECT_NE(seen.lpSurface, nullptr);
    }
    EXPECT_EQ(fourth->GetSurfaceDesc(nullptr), E_INVALIDARG);
    fourth->Release();
    surface->Release();
}

// A structure that says it is smaller than the form is refused and left untouched; the
// library never writes past the caller's dwSize.
TEST_F(Descriptors, GetSurfaceDescWritesNoMoreThanTheCallersSize)
{
    IDirectDrawSurface7 *surface = create7(richDescriptor());
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface *first = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&first)), S_OK);
    const struct {
        const char *name;
        bool longForm;
        DWORD dwSize;
    } cases[] = {
        {"short form, dwSize 0", false, 0},
        {"short form, one byte short", false, sizeof(DDSURFACEDESC) - 1},
        {"short form, dwSize of a pixel format", false, sizeof(DDPIXELFORMAT)},
        {"long form, dwSize 0", true, 0},
        {"long form, the short form's size", true, sizeof(DDSURFACEDESC)},
        {"long form, one byte short", true, sizeof(DDSURFACEDESC2) - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // As many bytes as the caller says it has, then an inaccessible page.
        GuardedBuffer given(c.dwSize < sizeof(DWORD) ? sizeof(DWORD) : c.dwSize);
        memset(given.bytes(), 0xCC, given.length());
        *given.as<DWORD>() = c.dwSize;
        HRESULT result = c.longForm ? surface->GetSurfaceDesc(given.as<DDSURFACEDESC2>())
                                    : first->GetSurfaceDesc(given.as<DDSURFACEDESC>());
        // DirectDraw defines DDERR_INVALIDPARAMS as E_INVALIDARG, so this is the same value the
        // null tests expect.
        EXPECT_EQ(result, DDERR_INVALIDPARAMS);
        EXPECT_EQ(*given.as<DWORD>(), c.dwSize);
        // Starts behind dwSize, which was checked above. With a claimed size of 0 the buffer is
        // just those 4 bytes and the loop does not run.
        for (size_t i = sizeof(DWORD); i < given.length(); i++)
            ASSERT_EQ(given.bytes()[i], 0xCC) << "byte " << i << " was written";
    }
    first->Release();
    surface->Release();
}

// A case is a small edit to a valid descriptor plus the outcome. The edits are lambdas without
// captures, which convert to plain function pointers.
struct SetCase {
    const char *name;
    // Applied to the surface's own descriptor before it is given back.
    void (*change)(DDSURFACEDESC2 &);
    HRESULT result;
    // Accepted: the width, height and pitch the surface then reports.
    DWORD width, height;
    // The size and pitch are zero in the refused cases, where they are not looked at.
    LONG pitch;
};

TEST_F(Descriptors, SetSurfaceDescStaysWithinTheSurfacesMemory)
{
    // The surface is 32 by 16 with a pitch of 64, so 2 bytes per pixel. Shrinking to 10 by 5
    // repacks the rows at 10 * 2 = 20 bytes. Going to 64 by 8 is refused although it also needs
    // 1024 bytes, so width and height are each limited, not just their product.
    const SetCase cases[] = {
        {"caps and a colour key change", [](DDSURFACEDESC2 &d) {
             d.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
             d.dwFlags |= DDSD_CKSRCBLT;
             d.ddckCKSrcBlt = colorKey(0x77, 0x77);
         }, DD_OK, 32, 16, 64},
        {"the game's own memory with a pitch the rows do not have", [](DDSURFACEDESC2 &d) {
             // Static, so the address in the descriptor is still valid when SetSurfaceDesc is
             // called after the lambda has returned.
             static BYTE gameMemory[64];
             d.dwFlags |= DDSD_LPSURFACE;
             d.lpSurface = gameMemory;
             d.lPitch = 4096;
         }, DDERR_INVALIDPARAMS, 0, 0, 0},
        {"a pitch alone is the surface's own", [](DDSURFACEDESC2 &d) { d.lPitch = 4096; }, DD_OK, 32, 16, 64},
        {"a linear size instead of the pitch", [](DDSURFACEDESC2 &d) {
             // The two flags are exchanged because they describe the same field. The surface
             // answers with its own pitch of 64 and the pitch flag.
             d.dwFlags = (d.dwFlags & ~DDSD_PITCH) | DDSD_LINEARSIZE;
             d.dwLinearSize = 1 << 30;
         }, DD_OK, 32, 16, 64},
        {"smaller: the rows are packed for the new width", [](DDSURFACEDESC2 &d) {
             d.dwWidth = 10;
             d.dwHeight = 5;
         }, DD_OK, 10, 5, 20},
        {"wider", [](DDSURFACEDESC2 &d) { d.dwWidth = 33; }, DDERR_INVALIDPARAMS, 0, 0, 0},
        {"taller", [](DDSURFACEDESC2 &d) { d.dwHeight = 17; }, DDERR_INVALIDPARAMS, 0, 0, 0},
        {"as many bytes, but wider", [](DDSURFACEDESC2 &d) {
             d.dwWidth = 64;
             d.dwHeight = 8;
         }, DDERR_INVALIDPARAMS, 0, 0, 0},
        {"deeper pixels", [](DDSURFACEDESC2 &d) {
             d.ddpfPixelFormat = rgbFormat(32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0);
         }, DDERR_INVALIDPARAMS, 0, 0, 0},
        {"shallower pixels", [](DDSURFACEDESC2 &d) {
             d.ddpfPixelFormat = rgbFormat(8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0, 0);
         }, DDERR_INVALIDPARAMS, 0, 0, 0},
        {"a FourCC", [](DDSURFACEDESC2 &d) {
             d.ddpfPixelFormat = fourCCFormat(fourCC('D', 'X', 'T', '1'));
             // The bit count matches the surface's 16 bits, so the refusal must come from the
             // FourCC and not from a change of depth.
             d.ddpfPixelFormat.dwRGBBitCount = 16;
         }, DDERR_INVALIDPARAMS, 0, 0, 0},
        {"nothing but zeros", [](DDSURFACEDESC2 &d) {
             d = {};
             // A correct size takes the request past the size check, so the refusal is about the
             // content.
             d.dwSize = sizeof(d);
         }, DDERR_INVALIDPARAMS, 0, 0, 0},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 32, 16));
        ASSERT_NE(surface, nullptr);
        const DDSURFACEDESC2 before = describe(surface);
        // Starting from the surface's own descriptor leaves the case's edit as the only
        // difference.
        DDSURFACEDESC2 given = before;
        c.change(given);
        ASSERT_EQ(surface->SetSurfaceDesc(&given, 0), c.result);
        const DDSURFACEDESC2 after = describe(surface);
        if (c.result != DD_OK) {
            // The comparison covers the whole descriptor, so a refusal halfway through must not
            // have stored part of the new values.
            EXPECT_EQ(memcmp(&after, &before, sizeof(after)), 0) << "a refused descriptor changes nothing";
        } else {
            EXPECT_EQ(after.dwSize, sizeof(DDSURFACEDESC2));
            // The address stays the same even after shrinking: the surface keeps its memory and
            // uses less of it.
            EXPECT_EQ(after.lpSurface, before.lpSurface);
            EXPECT_EQ(after.dwWidth, c.width);
            EXPECT_EQ(after.dwHeight, c.height);
            EXPECT_EQ(after.lPitch, c.pitch);
            // Exactly one of the two flags may be set, since both describe one field.
            EXPECT_EQ(after.dwFlags & (DDSD_PITCH | DDSD_LINEARSIZE), DWORD(DDSD_PITCH));
            // The rest is the game's.
            EXPECT_EQ(after.ddsCaps.dwCaps, given.ddsCaps.dwCaps);
            EXPECT_EQ(after.ddckCKSrcBlt.dwColorSpaceLowValue, given.ddckCKSrcBlt.dwColorSpaceLowValue);
            // The flags outside the pitch pair come back as they were given.
            EXPECT_EQ(after.dwFlags & ~(DDSD_PITCH | DDSD_LINEARSIZE), given.dwFlags & ~(DDSD_PITCH | DDSD_LINEARSIZE));
        }
        surface->Release();
    }
}

// The limit is the current size, not the size at creation. After shrinking from 32 to 16 pixels,
// asking for 32 is refused even though the surface was created that wide.
TEST_F(Descriptors, SetSurfaceDescCannotGrowBackPastWhatItShrankTo)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 32, 16));
    ASSERT_NE(surface, nullptr);
    DDSURFACEDESC2 desc = describe(surface);
    desc.dwWidth = 16;
    ASSERT_EQ(surface->SetSurfaceDesc(&desc, 0), DD_OK);
    desc.dwWidth = 32;
    // The descriptor still says 32 here, so the width is read back from the surface, not from
    // desc.
    EXPECT_EQ(surface->SetSurfaceDesc(&desc, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(describe(surface).dwWidth, 16u);
    surface->Release();
}

TEST_F(Descriptors, SetSurfaceDescOfABlockCompressedSurface)
{
    IDirectDrawSurface7 *surface =
        create7(offscreenDescriptor(16, 16, fourCCFormat(fourCC('D', 'X', 'T', '1')), DDSCAPS_TEXTURE));
    ASSERT_NE(surface, nullptr);
    DDSURFACEDESC2 desc = describe(surface);
    // 8 by 8 pixels are 2 by 2 blocks of 8 bytes, hence the 32 bytes expected below.
    desc.dwWidth = desc.dwHeight = 8;
    // A size that does not fit the surface, to show that the library works out its own instead of
    // storing the caller's.
    desc.dwLinearSize = 12345;
    ASSERT_EQ(surface->SetSurfaceDesc(&desc, 0), DD_OK);
    DDSURFACEDESC2 after = describe(surface);
    EXPECT_EQ(after.dwFlags & (DDSD_PITCH | DDSD_LINEARSIZE), DWORD(DDSD_LINEARSIZE));
    EXPECT_EQ(after.dwLinearSize, 32u) << "four DXT1 blocks";
    surface->Release();
}

// A short descriptor is read from the surface, edited and given back. The result is checked in the
// long form, since the short one could not show whether dwCaps2 and dwTextureStage survived.
TEST_F(Descriptors, SetSurfaceDescInTheShortForm)
{
    IDirectDrawSurface7 *surface = create7(richDescriptor());
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface3 *third = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(&third)), S_OK);

    DDSURFACEDESC shortDesc = {};
    shortDesc.dwSize = sizeof(shortDesc);
    ASSERT_EQ(third->GetSurfaceDesc(&shortDesc), DD_OK);
    shortDesc.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE;
    // Less than the 10 rows the surface has; a larger height would be refused.
    shortDesc.dwHeight = 4;
    // A copy that ends at an inaccessible page, so reading the argument as a long descriptor would
    // fault.
    GuardedBuffer given(sizeof(DDSURFACEDESC));
    memcpy(given.bytes(), &shortDesc, sizeof(shortDesc));
    ASSERT_EQ(third->SetSurfaceDesc(given.as<DDSURFACEDESC>(), 0), DD_OK);

    const DDSURFACEDESC2 after = describe(surface);
    // The surface keeps its descriptor in the long form, so the short dwSize must not be taken
    // over from the caller.
    EXPECT_EQ(after.dwSize, sizeof(DDSURFACEDESC2));
    EXPECT_EQ(after.dwHeight, 4u);
    EXPECT_TRUE(after.ddsCaps.dwCaps & DDSCAPS_3DDEVICE);
    // What the short form does not have stays.
    EXPECT_EQ(after.ddsCaps.dwCaps2, DWORD(DDSCAPS2_HINTDYNAMIC));
    EXPECT_EQ(after.dwTextureStage, 3u);

    // One byte below the short form is already refused, although the memory behind it is complete.
    shortDesc.dwSize = sizeof(DDSURFACEDESC) - 1;
    EXPECT_EQ(third->SetSurfaceDesc(&shortDesc, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(third->SetSurfaceDesc(nullptr, 0), E_INVALIDARG);
    third->Release();
    surface->Release();
}

TEST_F(Descriptors, SetSurfaceDescReadsNoMoreThanTheCallersSize)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 32, 16));
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface4 *fourth = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&fourth)), S_OK);
    const DDSURFACEDESC2 before = describe(surface);
    // The sizes are nothing at all, the short form, and one byte less than the long form. The
    // middle one matters because a short descriptor is valid for the older interfaces but not for
    // versions 4 and 7.
    for (DWORD size : {DWORD(0), DWORD(sizeof(DDSURFACEDESC)), DWORD(sizeof(DDSURFACEDESC2) - 1)}) {
        SCOPED_TRACE(size);
        // Only dwSize bytes are there: reading one more faults.
        GuardedBuffer given(size < sizeof(DWORD) ? sizeof(DWORD) : size);
        // Copies as much of a valid descriptor as fits, then replaces its size, so the size is the
        // one thing wrong with the part that can be read.
        memcpy(given.bytes(), &before, given.length());
        *given.as<DWORD>() = size;
        EXPECT_EQ(surface->SetSurfaceDesc(given.as<DDSURFACEDESC2>(), 0), DDERR_INVALIDPARAMS);
        EXPECT_EQ(fourth->SetSurfaceDesc(given.as<DDSURFACEDESC2>(), 0), DDERR_INVALIDPARAMS);
    }
    EXPECT_EQ(surface->SetSurfaceDesc(nullptr, 0), E_INVALIDARG);
    const DDSURFACEDESC2 after = describe(surface);
    // After the six refused sizes and the null pointer, the surface still reports exactly what it
    // did at the start.
    EXPECT_EQ(memcmp(&after, &before, sizeof(after)), 0);
    fourth->Release();
    surface->Release();
}

} // namespace
