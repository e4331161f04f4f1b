// Palettes through the built ddraw.dll: their entries, the range checks of both entry
// methods, the colour table read only as far as the game's table reaches, and counting.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <cstring>

#include "guard_page.h"

// Global, where the comparisons of the test framework find them.
inline bool operator==(const PALETTEENTRY &a, const PALETTEENTRY &b)
{
    // An entry is four BYTE fields without padding, so memcmp compares exactly the colour and the
    // flags. An entry with the right colour but other peFlags counts as different.
    return memcmp(&a, &b, sizeof(a)) == 0;
}

// The int casts matter: a BYTE is an unsigned char and would otherwise be printed as a character
// instead of a number.
inline std::ostream &operator<<(std::ostream &out, const PALETTEENTRY &e)
{
    return out << "{" << int(e.peRed) << "," << int(e.peGreen) << "," << int(e.peBlue) << ","
               << int(e.peFlags) << "}";
}

namespace {

// The flags byte takes part in every comparison. It is 0 in red and black but 0xFF in white, so a
// forced last entry must read back as four 0xFF bytes.
constexpr PALETTEENTRY red = {0xFF, 0, 0, 0};
constexpr PALETTEENTRY black = {0, 0, 0, 0};
constexpr PALETTEENTRY white = {0xFF, 0xFF, 0xFF, 0xFF};

// Used with the entry's index as level, so that a colour read back tells which entry it came from.
// Level must lie in 0 to 255, as the casts keep only the low byte. The flags are 0, so grey(255)
// is not equal to white.
PALETTEENTRY grey(int level)
{
    return {BYTE(level), BYTE(level), BYTE(level), 0};
}

class Palette : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK); }
    // dd is null when creation failed, and also when a test has released the object itself and
    // cleared the pointer.
    void TearDown() override
    {
        if (dd)
            dd->Release();
    }

    // Returns the palette with one reference that the caller must release. The check does not stop
    // the test, since ASSERT macros cannot be used in a function that returns a value, so callers
    // test the result for null themselves. The const_cast is there because CreatePalette takes a
    // pointer to non-const entries.
    IDirectDrawPalette *make(DWORD caps, const PALETTEENTRY *table)
    {
        IDirectDrawPalette *palette = nullptr;
        EXPECT_EQ(dd->CreatePalette(caps, const_cast<PALETTEENTRY *>(table), &palette, nullptr), DD_OK);
        return palette;
    }

    // The parameter is a reference to an array of exactly 256 entries, so a shorter buffer does
    // not compile.
    void entries(IDirectDrawPalette *palette, PALETTEENTRY (&out)[256])
    {
        ASSERT_EQ(palette->GetEntries(0, 0, 256, out), DD_OK);
    }

    IDirectDraw *dd = nullptr;
};

TEST_F(Palette, FirstAndLastEntryStayBlackAndWhiteUnlessAllow256)
{
    PALETTEENTRY table[256];
    for (auto &e : table)
        e = red;
    // The source table is red throughout, so black at entry 0 and white at entry 255 can only come
    // from the palette's own rule. The third case shows that DDPCAPS_PRIMARYSURFACE does not lift
    // that rule.
    const struct { DWORD caps; PALETTEENTRY first, last; } cases[] = {
        {DDPCAPS_8BIT, black, white},
        {DDPCAPS_8BIT | DDPCAPS_ALLOW256, red, red},
        {DDPCAPS_8BIT | DDPCAPS_PRIMARYSURFACE, black, white},
    };
    for (const auto &c : cases) {
        IDirectDrawPalette *palette = make(c.caps, table);
        ASSERT_NE(palette, nullptr);
        PALETTEENTRY got[256];
        entries(palette, got);
        EXPECT_EQ(got[0], c.first) << "caps " << std::hex << c.caps;
        EXPECT_EQ(got[255], c.last) << "caps " << std::hex << c.caps;
        // The neighbours of both ends keep the table's red, so no more than entries 0 and 255 are
        // forced.
        EXPECT_EQ(got[1], red) << "caps " << std::hex << c.caps;
        EXPECT_EQ(got[254], red) << "caps " << std::hex << c.caps;

        // SetEntries keeps the rule as well.
        ASSERT_EQ(palette->SetEntries(0, 0, 256, table), DD_OK);
        entries(palette, got);
        EXPECT_EQ(got[0], c.first) << "after SetEntries, caps " << std::hex << c.caps;
        EXPECT_EQ(got[255], c.last) << "after SetEntries, caps " << std::hex << c.caps;
        DWORD caps = 0;
        EXPECT_EQ(palette->GetCaps(&caps), DD_OK);
        EXPECT_EQ(caps, c.caps);
        // A count of 0 here shows that none of the calls above left a reference behind.
        EXPECT_EQ(palette->Release(), 0u);
    }
}

TEST_F(Palette, EntryRangesAreCheckedWithoutWrappingAround)
{
    PALETTEENTRY table[256];
    for (int i = 0; i < 256; i++)
        table[i] = grey(i);
    // With DDPCAPS_ALLOW256 the ends are not forced, so entry i can be expected to be grey(i) for
    // all 256.
    IDirectDrawPalette *palette = make(DDPCAPS_8BIT | DDPCAPS_ALLOW256, table);
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY replacement[256];
    for (auto &e : replacement)
        e = red;

    // A range is accepted when base is at most 256 and count at most 256 - base. So 256+0 is an
    // empty range at the very end and passes, 257+0 is refused although it is empty, and 250+10
    // would reach 260.
    const struct { DWORD base, count; HRESULT result; } cases[] = {
        {0, 256, DD_OK},
        {255, 1, DD_OK},
        {256, 0, DD_OK},
        {250, 10, DDERR_INVALIDPARAMS},
        {0, 257, DDERR_INVALIDPARAMS},
        {257, 0, DDERR_INVALIDPARAMS},
        // base + count wraps round to 1 and to 0 in 32 bits.
        {0xFFFFFFFF, 2, DDERR_INVALIDPARAMS},
        {1, 0xFFFFFFFF, DDERR_INVALIDPARAMS},
        {0x80000000, 0x80000000, DDERR_INVALIDPARAMS},
    };
    for (const auto &c : cases) {
        PALETTEENTRY out[256];
        // The marker has unequal channels and so matches no grey; if it survives in out[0],
        // nothing was copied there.
        for (auto &e : out)
            e = {1, 2, 3, 4};
        EXPECT_EQ(palette->GetEntries(0, c.base, c.count, out), c.result) << c.base << "+" << c.count;
        // 256+0 succeeds without delivering an entry, so there is no colour to expect in out[0].
        if (c.result == DD_OK && c.count > 0) {
            EXPECT_EQ(out[0], grey(c.base)) << c.base << "+" << c.count;
        }
        if (c.result != DD_OK) {
            EXPECT_EQ(out[0], (PALETTEENTRY{1, 2, 3, 4})) << "nothing copied for " << c.base << "+" << c.count;
        }
    }
    // Refused ranges change nothing.
    for (const auto &c : cases) {
        // An accepted range would write red over the greys that the loop below compares with.
        if (c.result == DD_OK)
            continue;
        EXPECT_EQ(palette->SetEntries(0, c.base, c.count, replacement), c.result) << c.base << "+" << c.count;
        PALETTEENTRY got[256];
        entries(palette, got);
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(got[i], grey(i)) << "entry " << i << " after " << c.base << "+" << c.count;
    }
    // 250+6 ends exactly at 256, the longest range that fits from there. Entry 249 must stay grey,
    // which fixes where the write begins.
    EXPECT_EQ(palette->SetEntries(0, 250, 6, replacement), DD_OK);
    PALETTEENTRY got[256];
    entries(palette, got);
    EXPECT_EQ(got[249], grey(249));
    EXPECT_EQ(got[250], red);
    EXPECT_EQ(got[255], red);

    // The range 0+1 is valid, so the null pointer alone causes the refusal.
    EXPECT_EQ(palette->GetEntries(0, 0, 1, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(palette->SetEntries(0, 0, 1, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(palette->GetCaps(nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(palette->Initialize(dd, 0, table), E_NOTIMPL);
    palette->Release();
}

TEST_F(Palette, EntriesAreReadAndWrittenOnlyWithinTheGamesTables)
{
    PALETTEENTRY table[256];
    for (int i = 0; i < 256; i++)
        table[i] = grey(i);
    IDirectDrawPalette *palette = make(DDPCAPS_8BIT | DDPCAPS_ALLOW256, table);
    ASSERT_NE(palette, nullptr);
    // Room for exactly three entries, 12 bytes. Touching a fourth would fault instead of passing
    // unnoticed.
    GuardedBuffer three(3 * sizeof(PALETTEENTRY));
    EXPECT_EQ(palette->GetEntries(0, 253, 3, three.as<PALETTEENTRY>()), DD_OK);
    EXPECT_EQ(three.as<PALETTEENTRY>()[2], grey(255));
    memcpy(three.bytes(), table, three.length());
    // Entries 10 to 12 come from elements 0 to 2 of the buffer. The base applies to the palette
    // alone; applied to the buffer too, it would reach past its end.
    EXPECT_EQ(palette->SetEntries(0, 10, 3, three.as<PALETTEENTRY>()), DD_OK);
    palette->Release();
}

TEST_F(Palette, ColourTableIsReadOnlyAsFarAsItsSizeFlagSays)
{
    // Each table ends where an inaccessible page begins.
    const struct { DWORD caps; DWORD entries; DWORD entrySize; } cases[] = {
        {DDPCAPS_1BIT, 2, 4},
        {DDPCAPS_2BIT, 4, 4},
        {DDPCAPS_4BIT, 16, 4},
        {DDPCAPS_8BIT, 256, 4},
        {DDPCAPS_4BIT | DDPCAPS_8BITENTRIES, 16, 1},
        {DDPCAPS_1BIT | DDPCAPS_8BITENTRIES, 2, 1},
    };
    for (const auto &c : cases) {
        // The size is the entry count times the entry size: 2 * 4 = 8 bytes for a plain 1-bit
        // table, but 16 * 1 = 16 bytes for a 4-bit table with DDPCAPS_8BITENTRIES.
        GuardedBuffer table(c.entries * c.entrySize);
        memset(table.bytes(), 0x40, table.length());
        // DDPCAPS_ALLOW256 keeps the forced black and white out of the byte comparison below.
        IDirectDrawPalette *palette = make(c.caps | DDPCAPS_ALLOW256, table.as<PALETTEENTRY>());
        ASSERT_NE(palette, nullptr) << "caps " << std::hex << c.caps;
        PALETTEENTRY got[256];
        entries(palette, got);
        // What the table held arrives; what lies beyond it starts black.
        const BYTE *bytes = reinterpret_cast<const BYTE *>(got);
        // The comparison goes by bytes because one-byte entries arrive unexpanded: 16 of them fill
        // got[0] to got[3], and the remaining 1008 bytes are 0.
        for (DWORD i = 0; i < 256 * 4; i++)
            ASSERT_EQ(bytes[i], i < table.length() ? 0x40 : 0) << "byte " << i << " caps " << std::hex << c.caps;
        palette->Release();
    }
}

TEST_F(Palette, CreationRefusesMissingPointers)
{
    PALETTEENTRY table[256] = {};
    EXPECT_EQ(dd->CreatePalette(DDPCAPS_8BIT, table, nullptr, nullptr), DDERR_INVALIDPARAMS);
    IDirectDrawPalette *palette = nullptr;
    EXPECT_EQ(dd->CreatePalette(DDPCAPS_8BIT, nullptr, &palette, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(palette, nullptr);
}

TEST_F(Palette, EveryDirectDrawVersionMakesThemAndTheyOutliveIt)
{
    PALETTEENTRY table[256];
    for (int i = 0; i < 256; i++)
        table[i] = grey(i);
    IDirectDraw2 *dd2 = nullptr;
    IDirectDraw4 *dd4 = nullptr;
    IDirectDraw7 *dd7 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&dd2)), S_OK);
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void **>(&dd4)), S_OK);
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&dd7)), S_OK);
    IDirectDrawPalette *palettes[4] = {};
    ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT, table, &palettes[0], nullptr), DD_OK);
    ASSERT_EQ(dd2->CreatePalette(DDPCAPS_8BIT, table, &palettes[1], nullptr), DD_OK);
    ASSERT_EQ(dd4->CreatePalette(DDPCAPS_8BIT, table, &palettes[2], nullptr), DD_OK);
    ASSERT_EQ(dd7->CreatePalette(DDPCAPS_8BIT, table, &palettes[3], nullptr), DD_OK);
    // The palettes hold no reference on the DirectDraw object.
    EXPECT_EQ(dd2->Release(), 0u);
    EXPECT_EQ(dd4->Release(), 0u);
    EXPECT_EQ(dd7->Release(), 0u);
    EXPECT_EQ(dd->Release(), 0u);
    // Keeps TearDown from releasing the object a second time.
    dd = nullptr;
    for (IDirectDrawPalette *palette : palettes) {
        ASSERT_NE(palette, nullptr);
        PALETTEENTRY got[256];
        entries(palette, got);
        // These palettes lack DDPCAPS_ALLOW256, so an entry away from both ends is compared.
        EXPECT_EQ(got[7], grey(7));
        EXPECT_EQ(palette->Release(), 0u);
    }
}

TEST_F(Palette, QueryInterfaceAndCounting)
{
    PALETTEENTRY table[256] = {};
    IDirectDrawPalette *palette = make(DDPCAPS_8BIT, table);
    ASSERT_NE(palette, nullptr);
    for (const IID *iid : {&IID_IUnknown, &IID_IDirectDrawPalette}) {
        void *out = nullptr;
        ASSERT_EQ(palette->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, palette);
    }
    // A non-null start value, so that the null found afterwards proves the refused query cleared
    // it.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(palette->QueryInterface(IID_IDirectDrawClipper, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(palette->QueryInterface(IID_IDirectDrawPalette, nullptr), E_POINTER);
    // One reference from creation and two from the loop make 3, and the refused queries add none,
    // so AddRef returns 4.
    EXPECT_EQ(palette->AddRef(), 4u);
    EXPECT_EQ(palette->Release(), 3u);
    EXPECT_EQ(palette->Release(), 2u);
    EXPECT_EQ(palette->Release(), 1u);
    EXPECT_EQ(palette->Release(), 0u);
}

} // namespace
