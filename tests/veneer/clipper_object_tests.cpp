// Clippers through the built ddraw.dll: the window and clip list they record, GetClipList's
// buffer sizes, and their counting.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <cstring>

#include "guard_page.h"

namespace {

// Each test gets a fresh DirectDraw object and one clipper from the fixture, drives the clipper
// through its COM interface and compares what comes back with what went in. A clip list goes in as
// a header with its rectangles and comes out as a fixed 36 bytes: the 32-byte RGNDATAHEADER and 4
// bytes of rectangle data, enough for one rectangle's left. Buffers that end at an inaccessible
// page make an access past the end fault instead of going unnoticed. Reference counts are compared
// as exact numbers, so an extra or missing reference fails a test.
constexpr DWORD keptClipListBytes = 36;

class Clipper : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
        ASSERT_NE(clipper, nullptr);
    }
    void TearDown() override
    {
        // Either pointer can be null here: googletest runs TearDown even after a failed ASSERT in
        // SetUp, and a test that releases an object itself sets its pointer to nullptr to prevent
        // a second Release.
        if (clipper)
            clipper->Release();
        if (dd)
            dd->Release();
    }
    IDirectDraw *dd = nullptr;
    IDirectDrawClipper *clipper = nullptr;
};

// A region of two rectangles as a game builds it.
struct TwoRectRegion {
    RGNDATAHEADER rdh;
    RECT rects[2];
};

// The rectangles directly follow the header, as in RGNDATA, so the address of the struct can be
// passed as a region. nRgnSize counts the rectangles alone: 2 * 16 = 32 bytes.
TwoRectRegion twoRectRegion()
{
    TwoRectRegion region = {};
    region.rdh.dwSize = sizeof(RGNDATAHEADER);
    region.rdh.iType = RDH_RECTANGLES;
    region.rdh.nCount = 2;
    region.rdh.nRgnSize = sizeof(region.rects);
    // Wider than the two rectangles need (1, 2 to 7, 8); the tests expect it back unchanged, so a
    // bound recomputed from the rectangles would fail them.
    region.rdh.rcBound = {0, 0, 640, 480};
    region.rects[0] = {1, 2, 3, 4};
    region.rects[1] = {5, 6, 7, 8};
    return region;
}

TEST_F(Clipper, NewClipperHasNoWindowAndAnEmptyList)
{
    // Starts non-null so that the nullptr below can only come from the call; changed and the 0x55
    // fill serve the same purpose.
    HWND window = reinterpret_cast<HWND>(1);
    EXPECT_EQ(clipper->GetHWnd(&window), DD_OK);
    EXPECT_EQ(window, nullptr);
    WINBOOL changed = TRUE;
    EXPECT_EQ(clipper->IsClipListChanged(&changed), DD_OK);
    EXPECT_FALSE(changed);
    BYTE list[keptClipListBytes];
    memset(list, 0x55, sizeof(list));
    DWORD size = sizeof(list);
    EXPECT_EQ(clipper->GetClipList(nullptr, reinterpret_cast<RGNDATA *>(list), &size), DD_OK);
    EXPECT_EQ(size, keptClipListBytes);
    for (BYTE b : list)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(clipper->Initialize(dd, 0), E_NOTIMPL);
}

TEST_F(Clipper, RecordsItsWindow)
{
    // No real window: the handle has to be recorded as given, without a check that it exists.
    HWND given = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(clipper->SetHWnd(0, given), DD_OK);
    HWND window = nullptr;
    EXPECT_EQ(clipper->GetHWnd(&window), DD_OK);
    EXPECT_EQ(window, given);
}

TEST_F(Clipper, GetClipListHonoursTheSizeItIsGiven)
{
    TwoRectRegion region = twoRectRegion();
    ASSERT_EQ(clipper->SetClipList(reinterpret_cast<RGNDATA *>(&region), 0), DD_OK);

    // A NULL list asks for the size.
    DWORD size = 0;
    EXPECT_EQ(clipper->GetClipList(nullptr, nullptr, &size), DD_OK);
    EXPECT_EQ(size, keptClipListBytes);

    // Too small a buffer is refused and left alone, right up to an inaccessible page.
    for (DWORD small : {DWORD(0), DWORD(1), DWORD(32), keptClipListBytes - 1}) {
        // Size 0 still gets a one-byte buffer, so there is a byte to find untouched. At 32 the
        // header alone would fit, yet nothing may be copied in part.
        GuardedBuffer buffer(small ? small : 1);
        memset(buffer.bytes(), 0x55, buffer.length());
        DWORD given = small;
        EXPECT_EQ(clipper->GetClipList(nullptr, buffer.as<RGNDATA>(), &given), DDERR_REGIONTOOSMALL) << small;
        // A refusal leaves the caller's size as it was and does not report the 36 bytes needed.
        EXPECT_EQ(given, small);
        for (size_t i = 0; i < buffer.length(); i++)
            ASSERT_EQ(buffer.bytes()[i], 0x55) << "byte " << i << " of " << small;
    }

    // A buffer of the size asked for gets the header and the first bytes of the rectangles.
    GuardedBuffer exact(keptClipListBytes);
    DWORD given = keptClipListBytes;
    ASSERT_EQ(clipper->GetClipList(nullptr, exact.as<RGNDATA>(), &given), DD_OK);
    EXPECT_EQ(given, keptClipListBytes);
    // The header still says two rectangles, but only the first one's left, 1, follows it.
    EXPECT_EQ(memcmp(exact.bytes(), &region, keptClipListBytes), 0);

    // A larger one is written only as far as the list goes.
    BYTE large[64];
    memset(large, 0x55, sizeof(large));
    given = sizeof(large);
    ASSERT_EQ(clipper->GetClipList(nullptr, reinterpret_cast<RGNDATA *>(large), &given), DD_OK);
    EXPECT_EQ(given, keptClipListBytes);
    EXPECT_EQ(memcmp(large, &region, keptClipListBytes), 0);
    EXPECT_EQ(large[keptClipListBytes], 0x55);

    EXPECT_EQ(clipper->GetClipList(nullptr, exact.as<RGNDATA>(), nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(Clipper, SetClipListReadsNoFurtherThanTheRegionReaches)
{
    // A region without rectangles is a bare header, right before an inaccessible page.
    GuardedBuffer header(sizeof(RGNDATAHEADER));
    RGNDATAHEADER *rdh = header.as<RGNDATAHEADER>();
    *rdh = {};
    rdh->dwSize = sizeof(RGNDATAHEADER);
    rdh->iType = RDH_RECTANGLES;
    rdh->rcBound = {10, 20, 30, 40};
    // nCount and nRgnSize are 0, so reading a fixed 36 bytes here would run 4 bytes into the
    // inaccessible page.
    ASSERT_EQ(clipper->SetClipList(header.as<RGNDATA>(), 0), DD_OK);
    BYTE list[keptClipListBytes];
    DWORD size = sizeof(list);
    ASSERT_EQ(clipper->GetClipList(nullptr, reinterpret_cast<RGNDATA *>(list), &size), DD_OK);
    EXPECT_EQ(memcmp(list, rdh, sizeof(RGNDATAHEADER)), 0);
    // Bytes 32 to 35 have no rectangle behind them and must read as zero.
    for (size_t i = sizeof(RGNDATAHEADER); i < sizeof(list); i++)
        EXPECT_EQ(list[i], 0) << i;

    // A NULL list changes nothing.
    EXPECT_EQ(clipper->SetClipList(nullptr, 0), DD_OK);
    ASSERT_EQ(clipper->GetClipList(nullptr, reinterpret_cast<RGNDATA *>(list), &size), DD_OK);
    EXPECT_EQ(memcmp(list, rdh, sizeof(RGNDATAHEADER)), 0);
}

TEST_F(Clipper, NullOutputPointersAreRefused)
{
    EXPECT_EQ(clipper->GetHWnd(nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(clipper->IsClipListChanged(nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(dd->CreateClipper(0, nullptr, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(Clipper, QueryInterfaceAndCounting)
{
    for (const IID *iid : {&IID_IUnknown, &IID_IDirectDrawClipper}) {
        void *out = nullptr;
        ASSERT_EQ(clipper->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, clipper);
    }
    // A failed query must clear the output, hence the non-null start.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(clipper->QueryInterface(IID_IDirectDrawPalette, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(clipper->QueryInterface(IID_IDirectDrawClipper, nullptr), E_POINTER);
    // One reference from creation, two from the successful queries and this one make 4; the failed
    // queries added none. The three Releases leave the one that TearDown gives back.
    EXPECT_EQ(clipper->AddRef(), 4u);
    EXPECT_EQ(clipper->Release(), 3u);
    EXPECT_EQ(clipper->Release(), 2u);
    EXPECT_EQ(clipper->Release(), 1u);
}

TEST_F(Clipper, EveryDirectDrawVersionMakesThemAndTheyOutliveIt)
{
    IDirectDraw2 *dd2 = nullptr;
    IDirectDraw4 *dd4 = nullptr;
    IDirectDraw7 *dd7 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&dd2)), S_OK);
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void **>(&dd4)), S_OK);
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&dd7)), S_OK);
    IDirectDrawClipper *made[3] = {};
    ASSERT_EQ(dd2->CreateClipper(0, &made[0], nullptr), DD_OK);
    ASSERT_EQ(dd4->CreateClipper(0, &made[1], nullptr), DD_OK);
    ASSERT_EQ(dd7->CreateClipper(0, &made[2], nullptr), DD_OK);
    // Each version's interface reaches 0 by itself while dd stays usable, so the versions do not
    // share one count.
    EXPECT_EQ(dd2->Release(), 0u);
    EXPECT_EQ(dd4->Release(), 0u);
    EXPECT_EQ(dd7->Release(), 0u);
    // The clippers hold no reference on the DirectDraw object: its own Release frees it.
    clipper->Release();
    clipper = nullptr;
    EXPECT_EQ(dd->Release(), 0u);
    dd = nullptr;
    for (IDirectDrawClipper *c : made) {
        ASSERT_NE(c, nullptr);
        // Using the clipper after the last DirectDraw Release shows that it is still alive; its
        // own Release then ends at 0.
        EXPECT_EQ(c->SetHWnd(0, reinterpret_cast<HWND>(7)), DD_OK);
        EXPECT_EQ(c->Release(), 0u);
    }
}

} // namespace
