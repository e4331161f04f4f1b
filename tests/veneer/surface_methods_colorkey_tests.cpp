// Colour keys of a surface: which key SetColorKey picks from its flags, the single value it
// stores without DDCKEY_COLORSPACE, removal with no key, and what both refuse.
#include "surface_methods_support.h"

namespace {

using ColorKeys = DirectDrawFixture;

// Ties together the three forms in which one key appears, so the tests can loop over the four keys
// and check the method result, the descriptor flag and the descriptor field with the same code.
struct KeyFlag {
    const char *name;
    DWORD keyFlag;
    DWORD descriptorFlag;
    // A pointer to member: desc.*flag.key reads this key's field from any descriptor.
    DDCOLORKEY DDSURFACEDESC2::*key;
};

const KeyFlag keyFlags[] = {
    {"DESTBLT", DDCKEY_DESTBLT, DDSD_CKDESTBLT, &DDSURFACEDESC2::ddckCKDestBlt},
    {"DESTOVERLAY", DDCKEY_DESTOVERLAY, DDSD_CKDESTOVERLAY, &DDSURFACEDESC2::ddckCKDestOverlay},
    {"SRCBLT", DDCKEY_SRCBLT, DDSD_CKSRCBLT, &DDSURFACEDESC2::ddckCKSrcBlt},
    {"SRCOVERLAY", DDCKEY_SRCOVERLAY, DDSD_CKSRCOVERLAY, &DDSURFACEDESC2::ddckCKSrcOverlay},
};

struct SetCase {
    const char *name;
    // May name several keys at once, or none.
    DWORD setFlags;
    DDCOLORKEY given;
    // The key flag that ends up set (0: none), and what it holds.
    DWORD expectedKey;
    // Left empty in the refused cases, where no key is read back.
    DDCOLORKEY stored;
    // The accepted cases leave this out and get DD_OK.
    HRESULT result = DD_OK;
};

TEST_F(ColorKeys, SetColorKeyPicksOneKeyAndStoresIt)
{
    // Without DDCKEY_COLORSPACE the low value is stored twice, so (5, 9) becomes (5, 5); with it,
    // the range stays (5, 9). When several keys are named one wins and the others stay unset:
    // destination blit goes before source blit, and destination overlay before both source keys.
    const SetCase cases[] = {
        {"a single value without DDCKEY_COLORSPACE", DDCKEY_SRCBLT, colorKey(5, 9), DDCKEY_SRCBLT, colorKey(5, 5)},
        {"a range with DDCKEY_COLORSPACE", DDCKEY_SRCBLT | DDCKEY_COLORSPACE, colorKey(5, 9), DDCKEY_SRCBLT, colorKey(5, 9)},
        {"destination blit key", DDCKEY_DESTBLT, colorKey(0x1234, 0), DDCKEY_DESTBLT, colorKey(0x1234, 0x1234)},
        {"destination overlay key", DDCKEY_DESTOVERLAY | DDCKEY_COLORSPACE, colorKey(1, 2), DDCKEY_DESTOVERLAY, colorKey(1, 2)},
        {"source overlay key", DDCKEY_SRCOVERLAY, colorKey(7, 8), DDCKEY_SRCOVERLAY, colorKey(7, 7)},
        {"destination before source", DDCKEY_DESTBLT | DDCKEY_SRCBLT, colorKey(3, 4), DDCKEY_DESTBLT, colorKey(3, 3)},
        {"destination overlay before source blit", DDCKEY_SRCBLT | DDCKEY_DESTOVERLAY | DDCKEY_SRCOVERLAY,
         colorKey(6, 6), DDCKEY_DESTOVERLAY, colorKey(6, 6)},
        {"the creation replacement of source keys is not applied", DDCKEY_SRCBLT | DDCKEY_COLORSPACE,
         colorKey(0x3000, 0x3000), DDCKEY_SRCBLT, colorKey(0x3000, 0x3000)},
        {"no key flag: refused, nothing changes", DDCKEY_COLORSPACE, colorKey(1, 1), 0, {}, DDERR_INVALIDPARAMS},
        {"no flags at all: refused", 0, colorKey(1, 1), 0, {}, DDERR_INVALIDPARAMS},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new surface per case starts without keys, so a key found later was set by this call.
        IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
        ASSERT_NE(surface, nullptr);
        // The method takes a pointer to a non-const key, while the case is const.
        DDCOLORKEY given = c.given;
        EXPECT_EQ(surface->SetColorKey(c.setFlags, &given), c.result);
        const DDSURFACEDESC2 desc = describe(surface);
        for (const KeyFlag &flag : keyFlags) {
            SCOPED_TRACE(flag.name);
            // Recognisable values that no case stores, so a write to the output can be told from
            // none.
            DDCOLORKEY seen = colorKey(0xDEAD, 0xBEEF);
            // An expectedKey of 0 matches no entry, so a refused call is checked for the absence
            // of all four keys.
            if (flag.keyFlag == c.expectedKey) {
                ASSERT_EQ(surface->GetColorKey(flag.keyFlag, &seen), DD_OK);
                EXPECT_EQ(seen.dwColorSpaceLowValue, c.stored.dwColorSpaceLowValue);
                EXPECT_EQ(seen.dwColorSpaceHighValue, c.stored.dwColorSpaceHighValue);
                EXPECT_TRUE(desc.dwFlags & flag.descriptorFlag);
                EXPECT_EQ((desc.*flag.key).dwColorSpaceHighValue, c.stored.dwColorSpaceHighValue);
            } else {
                EXPECT_EQ(surface->GetColorKey(flag.keyFlag, &seen), DDERR_NOCOLORKEY);
                EXPECT_EQ(seen.dwColorSpaceLowValue, 0xDEADu) << "nothing is written without a key";
                EXPECT_FALSE(desc.dwFlags & flag.descriptorFlag);
            }
        }
        surface->Release();
    }
}

TEST_F(ColorKeys, NoKeyGivenRemovesTheKey)
{
    for (const KeyFlag &flag : keyFlags) {
        SCOPED_TRACE(flag.name);
        IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
        ASSERT_NE(surface, nullptr);
        DDCOLORKEY key = colorKey(40, 50);
        // The source blit key is set first as a bystander. In the pass where it is itself the key
        // under test, the next line just sets it again to the same range.
        ASSERT_EQ(surface->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, &key), DD_OK);
        ASSERT_EQ(surface->SetColorKey(flag.keyFlag | DDCKEY_COLORSPACE, &key), DD_OK);

        EXPECT_EQ(surface->SetColorKey(flag.keyFlag, nullptr), DD_OK);
        DDCOLORKEY seen = {};
        EXPECT_EQ(surface->GetColorKey(flag.keyFlag, &seen), DDERR_NOCOLORKEY);
        const DDSURFACEDESC2 desc = describe(surface);
        EXPECT_FALSE(desc.dwFlags & flag.descriptorFlag);
        // Removal clears the stored values as well as the flag, so the descriptor does not carry
        // the old 40 and 50.
        EXPECT_EQ((desc.*flag.key).dwColorSpaceLowValue, 0u);
        EXPECT_EQ((desc.*flag.key).dwColorSpaceHighValue, 0u);
        if (flag.keyFlag != DDCKEY_SRCBLT) {
            // The other keys stay.
            EXPECT_EQ(surface->GetColorKey(DDCKEY_SRCBLT, &seen), DD_OK);
            EXPECT_EQ(seen.dwColorSpaceHighValue, 50u);
        }
        // Removing a key that is not there is no error.
        EXPECT_EQ(surface->SetColorKey(flag.keyFlag, nullptr), DD_OK);
        // Naming no key at all is.
        EXPECT_EQ(surface->SetColorKey(0, nullptr), DDERR_INVALIDPARAMS);
        surface->Release();
    }
}

TEST_F(ColorKeys, GetColorKeyWantsExactlyOneKey)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    DDCOLORKEY key = colorKey(1, 2);
    // With all four keys present, a refusal below must come from the flags; a missing key would
    // answer DDERR_NOCOLORKEY instead.
    for (const KeyFlag &flag : keyFlags)
        ASSERT_EQ(surface->SetColorKey(flag.keyFlag | DDCKEY_COLORSPACE, &key), DD_OK);
    const struct {
        const char *name;
        DWORD flags;
    } refused[] = {
        {"no flag", 0},
        {"DDCKEY_COLORSPACE alone", DDCKEY_COLORSPACE},
        {"a key with DDCKEY_COLORSPACE", DDCKEY_SRCBLT | DDCKEY_COLORSPACE},
        {"two keys", DDCKEY_SRCBLT | DDCKEY_DESTBLT},
        {"all four keys", DDCKEY_SRCBLT | DDCKEY_DESTBLT | DDCKEY_SRCOVERLAY | DDCKEY_DESTOVERLAY},
        {"an unknown bit", 0x20},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        DDCOLORKEY seen = colorKey(9, 9);
        EXPECT_EQ(surface->GetColorKey(c.flags, &seen), E_INVALIDARG);
        // The output keeps its 9, so a refused call writes nothing, even where one of the named
        // keys exists.
        EXPECT_EQ(seen.dwColorSpaceLowValue, 9u);
    }
    for (const KeyFlag &flag : keyFlags) {
        SCOPED_TRACE(flag.name);
        // The key is present here, so the null output is the sole reason for the refusal.
        EXPECT_EQ(surface->GetColorKey(flag.keyFlag, nullptr), E_INVALIDARG);
    }
    surface->Release();
}

// One surface is reached through three interfaces: the key is set through version 3, read through
// versions 7 and 1, and removed through version 1. A key stored per interface would fail at one of
// these steps.
TEST_F(ColorKeys, EveryInterfaceVersionSeesTheSameKeys)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface *first = nullptr;
    IDirectDrawSurface3 *third = nullptr;
    // Each successful QueryInterface adds a reference, which the Release calls at the end give
    // back.
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&first)), S_OK);
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(&third)), S_OK);

    DDCOLORKEY key = colorKey(0x1F, 0x3F);
    ASSERT_EQ(third->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, &key), DD_OK);
    DDCOLORKEY seen = {};
    ASSERT_EQ(surface->GetColorKey(DDCKEY_SRCBLT, &seen), DD_OK);
    EXPECT_EQ(seen.dwColorSpaceHighValue, 0x3Fu);

    // The version-1 descriptor reports the source key where the two layouts agree.
    DDSURFACEDESC shortDesc = {};
    // The size must be set before the call, since a structure that claims to be too small is
    // refused.
    shortDesc.dwSize = sizeof(shortDesc);
    ASSERT_EQ(first->GetSurfaceDesc(&shortDesc), DD_OK);
    EXPECT_TRUE(shortDesc.dwFlags & DDSD_CKSRCBLT);
    EXPECT_EQ(shortDesc.ddckCKSrcBlt.dwColorSpaceLowValue, 0x1Fu);
    EXPECT_EQ(shortDesc.ddckCKSrcBlt.dwColorSpaceHighValue, 0x3Fu);

    EXPECT_EQ(first->SetColorKey(DDCKEY_SRCBLT, nullptr), DD_OK);
    // The removal through version 1 must be visible through version 3.
    EXPECT_EQ(third->GetColorKey(DDCKEY_SRCBLT, &seen), DDERR_NOCOLORKEY);
    third->Release();
    first->Release();
    surface->Release();
}

} // namespace
