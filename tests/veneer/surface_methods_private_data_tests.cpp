// Private data, the uniqueness value and the priority of a surface.
#include <cstring>
#include <set>

#include "guard_page.h"
#include "surface_methods_support.h"

namespace {

using PrivateData = DirectDrawFixture;

// The tags differ in Data1 alone, by n: tag 0 has 0x5EC0DA7A and tag 1 has 0x5EC0DA7B. A lookup
// must compare that field to tell them apart, and every n gives a distinct tag.
GUID tagNumber(DWORD n)
{
    GUID tag = {0x5EC0DA7A, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    tag.Data1 += n;
    return tag;
}

// Stores eight bytes and reads them back into buffers of different sizes, checking the result
// code, the size reported and which bytes were touched.
TEST_F(PrivateData, StoredCopiesComeBack)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    const GUID tag = tagNumber(0);
    BYTE data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(surface->SetPrivateData(tag, data, sizeof(data), 0), DD_OK);
    // The record holds a copy, not the caller's buffer.
    memset(data, 0, sizeof(data));

    const struct {
        const char *name;
        DWORD bufferSize;
        HRESULT result;
        // What the size variable holds after the call. Too small a buffer gets the size needed, so
        // 7 becomes 8; a large enough one leaves the caller's value, so 64 stays 64.
        DWORD sizeAfter;
        bool copied;
    } cases[] = {
        {"a buffer of one byte", 1, DDERR_MOREDATA, 8, false},
        {"a buffer of no bytes", 0, DDERR_MOREDATA, 8, false},
        {"one byte short", 7, DDERR_MOREDATA, 8, false},
        {"exactly the size", 8, DD_OK, 8, true},
        {"a larger buffer: its size is left as it was", 64, DD_OK, 64, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All 64 bytes exist whatever size is reported to the call, so buffer[8] can be read even
        // when the size given is 8. The fill 0xEE occurs nowhere in the record, which makes any
        // write visible.
        BYTE buffer[64];
        memset(buffer, 0xEE, sizeof(buffer));
        DWORD size = c.bufferSize;
        EXPECT_EQ(surface->GetPrivateData(tag, buffer, &size), c.result);
        EXPECT_EQ(size, c.sizeAfter);
        const BYTE expected[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        if (c.copied) {
            EXPECT_EQ(memcmp(buffer, expected, 8), 0);
            EXPECT_EQ(buffer[8], 0xEE) << "no more than the record's size is written";
        } else {
            // A buffer that is too small gets nothing at all, not the first part of the record.
            EXPECT_EQ(buffer[0], 0xEE);
        }
    }
    DWORD size = 8;
    BYTE buffer[8];
    // The size would fit, so the unknown tag is the only reason left for this refusal.
    EXPECT_EQ(surface->GetPrivateData(tagNumber(1), buffer, &size), DDERR_NOTFOUND);
    EXPECT_EQ(surface->GetPrivateData(tag, nullptr, &size), E_INVALIDARG);
    EXPECT_EQ(surface->GetPrivateData(tag, buffer, nullptr), E_INVALIDARG);
    surface->Release();
}

// Checks that storing under a used tag replaces the record, and that a surface holds at most 100
// records.
TEST_F(PrivateData, OneTagOneRecord)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    const GUID tag = tagNumber(0);
    BYTE first[16] = {0x11};
    DWORD second = 0xCAFEF00D;
    ASSERT_EQ(surface->SetPrivateData(tag, first, sizeof(first), 0), DD_OK);
    ASSERT_EQ(surface->SetPrivateData(tag, &second, sizeof(second), 0), DD_OK);
    // The first record had 16 bytes and this buffer has 4. Success shows the old length was
    // replaced along with the data; otherwise the answer would be DDERR_MOREDATA.
    DWORD seen = 0, size = sizeof(seen);
    ASSERT_EQ(surface->GetPrivateData(tag, &seen, &size), DD_OK);
    EXPECT_EQ(seen, 0xCAFEF00Du);

    // 99 more tags fit beside it, so the tag kept one record; the 101st distinct tag does not.
    for (DWORD n = 1; n < 100; n++)
        ASSERT_EQ(surface->SetPrivateData(tagNumber(n), &n, sizeof(n), 0), DD_OK) << n;
    DWORD extra = 100;
    // Tags 0 to 99 fill the 100 entries, so tag 100 finds no room.
    EXPECT_EQ(surface->SetPrivateData(tagNumber(100), &extra, sizeof(extra), 0), E_OUTOFMEMORY);
    // The size goes in as the buffer's length and can come back changed, so it is set again before
    // each read.
    size = sizeof(seen);
    EXPECT_EQ(surface->GetPrivateData(tagNumber(100), &seen, &size), DDERR_NOTFOUND);
    // A tag already stored still takes new data while every entry is in use.
    EXPECT_EQ(surface->SetPrivateData(tagNumber(50), &extra, sizeof(extra), 0), DD_OK);
    size = sizeof(seen);
    ASSERT_EQ(surface->GetPrivateData(tagNumber(50), &seen, &size), DD_OK);
    // Tag 50 held the value 50 from the loop, so reading 100 shows the data was really replaced.
    EXPECT_EQ(seen, 100u);

    // Freeing one makes room for another.
    EXPECT_EQ(surface->FreePrivateData(tagNumber(7)), DD_OK);
    EXPECT_EQ(surface->FreePrivateData(tagNumber(7)), DDERR_NOTFOUND);
    size = sizeof(seen);
    EXPECT_EQ(surface->GetPrivateData(tagNumber(7), &seen, &size), DDERR_NOTFOUND);
    // This is the tag refused above. Freeing tag 7 brought the count down to 99, so it now fits.
    EXPECT_EQ(surface->SetPrivateData(tagNumber(100), &extra, sizeof(extra), 0), DD_OK);
    // The surface's last Release frees every record.
    surface->Release();
}

// Goes through the edge cases of the data pointer and length, using versions 4 and 7 in turn so
// that what one stores the other must find.
TEST_F(PrivateData, WhatIsRefusedOrStoredAsGiven)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface4 *fourth = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&fourth)), S_OK);
    const GUID tag = tagNumber(3);

    EXPECT_EQ(surface->SetPrivateData(tag, nullptr, 4, 0), E_INVALIDARG);
    // A null pointer is refused even with a length of zero. An empty record needs a valid pointer,
    // as the call with none below shows.
    EXPECT_EQ(surface->SetPrivateData(tag, nullptr, 0, 0), E_INVALIDARG);
    DWORD size = 4;
    BYTE buffer[4];
    // The refused calls must not have left an empty record under the tag.
    EXPECT_EQ(surface->GetPrivateData(tag, buffer, &size), DDERR_NOTFOUND);
    EXPECT_EQ(surface->FreePrivateData(tag), DDERR_NOTFOUND);

    // No bytes at all.
    BYTE none = 0;
    ASSERT_EQ(surface->SetPrivateData(tag, &none, 0, 0), DD_OK);
    size = 4;
    EXPECT_EQ(fourth->GetPrivateData(tag, buffer, &size), DD_OK);
    // The record is empty, so the buffer counts as large enough and its size stays 4 rather than
    // dropping to 0.
    EXPECT_EQ(size, 4u);

    // Exactly as many bytes as the caller has: reading one more would fault.
    GuardedBuffer given(13);
    memset(given.bytes(), 0x5A, given.length());
    ASSERT_EQ(fourth->SetPrivateData(tag, given.bytes(), DWORD(given.length()), 0), DD_OK);
    BYTE back[13] = {};
    size = sizeof(back);
    ASSERT_EQ(surface->GetPrivateData(tag, back, &size), DD_OK);
    // Index 12 is the last of the 13 bytes. The length is no multiple of 4, so a copy in whole
    // words would lose this byte or read past the end.
    EXPECT_EQ(back[12], 0x5A);

    // An interface pointer is kept as bytes: it gets no reference.
    IDirectDrawClipper *clipper = nullptr;
    ASSERT_EQ(dd7->CreateClipper(0, &clipper, nullptr), DD_OK);
    const ULONG before = referenceCount(clipper);
    // The address of the variable is passed, so the bytes stored are the pointer's value, and
    // reading them back gives the same clipper. Since the record takes no reference, whoever
    // stores a pointer this way must keep the object alive.
    ASSERT_EQ(surface->SetPrivateData(tag, &clipper, sizeof(clipper), DDSPD_IUNKNOWNPOINTER), DD_OK);
    EXPECT_EQ(referenceCount(clipper), before);
    IDirectDrawClipper *stored = nullptr;
    size = sizeof(stored);
    ASSERT_EQ(surface->GetPrivateData(tag, &stored, &size), DD_OK);
    EXPECT_EQ(stored, clipper);
    EXPECT_EQ(surface->FreePrivateData(tag), DD_OK);
    // Freeing the record does not release the object either; doing so would take away the test's
    // own reference.
    EXPECT_EQ(referenceCount(clipper), before);
    clipper->Release();

    fourth->Release();
    surface->Release();
}

// Reads the value, makes unrelated changes and expects it unmoved, then asks for new values.
TEST_F(PrivateData, UniquenessValueChangesOnlyWhenAsked)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    // Starts outside the accepted range, so the check below also shows that the call wrote
    // something.
    DWORD value = 0xFFFFFFFF;
    ASSERT_EQ(surface->GetUniquenessValue(&value), DD_OK);
    EXPECT_LE(value, 32767u) << "a value of the C library's rand()";
    EXPECT_EQ(surface->GetUniquenessValue(nullptr), E_INVALIDARG);

    // Other changes leave it alone.
    DDCOLORKEY key = colorKey(1, 1);
    ASSERT_EQ(surface->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    ASSERT_EQ(surface->SetPriority(9), DD_OK);
    DWORD again = 0;
    ASSERT_EQ(surface->GetUniquenessValue(&again), DD_OK);
    EXPECT_EQ(again, value);

    std::set<DWORD> seen{value};
    for (int i = 0; i < 8; i++) {
        ASSERT_EQ(surface->ChangeUniquenessValue(), DD_OK);
        ASSERT_EQ(surface->GetUniquenessValue(&again), DD_OK);
        EXPECT_LE(again, 32767u);
        seen.insert(again);
    }
    // The values are random and two in a row may be equal, so no single change is required to
    // differ. It is enough that the nine readings are not all the same.
    EXPECT_GT(seen.size(), 1u);
    surface->Release();
}

// The surface stores the priority without limiting or interpreting it, so the extremes of a DWORD
// must come back unchanged.
TEST_F(PrivateData, PriorityIsKeptAsGiven)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_TEXTURE, 8, 8));
    ASSERT_NE(surface, nullptr);
    // A start value other than zero shows that the default of 0 was written by the call.
    DWORD priority = 0xDEAD;
    ASSERT_EQ(surface->GetPriority(&priority), DD_OK);
    EXPECT_EQ(priority, 0u);
    // Ending with 0 shows that a priority once raised can be set back to the default.
    for (DWORD given : {DWORD(1), DWORD(0x7FFFFFFF), DWORD(0xFFFFFFFF), DWORD(0)}) {
        SCOPED_TRACE(given);
        ASSERT_EQ(surface->SetPriority(given), DD_OK);
        ASSERT_EQ(surface->GetPriority(&priority), DD_OK);
        EXPECT_EQ(priority, given);
    }
    EXPECT_EQ(surface->GetPriority(nullptr), E_INVALIDARG);
    // Level of detail is not served.
    DWORD lod = 0;
    EXPECT_EQ(surface->SetLOD(1), E_NOTIMPL);
    EXPECT_EQ(surface->GetLOD(&lod), E_NOTIMPL);
    surface->Release();
}

} // namespace
