// Arguments a game with bugs passes to the DirectDraw object and its surfaces, on a device
// that is up and showing: each call is refused with the documented error and leaves the
// window, the device, the recorded mode, the surfaces and the screen as they were.
#include "flip_support.h"

#include <functional>
#include <vector>

namespace {

using namespace flip_support;

// Size given to startDevice and to the plain surface. The BltFast cases count their offsets from
// it: a 16 pixel wide sprite placed at appWidth - 8 = 632 would end at 648, past 640.
constexpr DWORD appWidth = 640, appHeight = 480;

// Hands out one address for two roles, the outer object of refused creations and the surface of a
// refused Flip. The block is zeroed, so a COM call through it would load a null table pointer and
// fault instead of passing quietly.
BYTE *notASurfaceBlock()
{
    static BYTE block[64] = {};
    return block;
}

// Starts each test of this group from a running windowed device, because a refusal has to be shown
// against state that could be damaged.
class BadInput : public GameFixture {
protected:
    // The level starts as DDSCL_NORMAL, so the refused calls for DDSCL_EXCLUSIVE ask for a real
    // change of level.
    void SetUp() override { startDevice(L"windowed", DDSCL_NORMAL, appWidth, appHeight); }
};

// What a refused call must leave alone.
struct Snapshot {
    // Differs from the first snapshot if a refused SetCooperativeLevel replaces the window's
    // procedure.
    LONG_PTR windowProcedure;
    RECT client;
    // Filled from the shorter DDSURFACEDESC of the first interface, so just the leading part holds
    // data and the rest stays zero.
    DDSURFACEDESC2 mode;
    // The two memory pointers are compared and printed as addresses, not read through. A refused
    // Flip that still exchanged the buffers' memory would change them.
    void *frontMemory;
    void *backMemory;
    // Holds the flags of all four kinds of colour key, source and destination, blit and overlay,
    // not the source key alone.
    DWORD sourceKeyFlags;
    // A sum over the pixels of the off-screen surface that refused copies aim at.
    DWORD plainPixels;
    // Entries of the 16-colour palette, which the refused SetEntries calls could have written in
    // part before noticing the range.
    PALETTEENTRY smallPalette[16];
    BYTE clipList[36];
    BYTE windowClipList[36];

    // Of the mode, just width, height and bit count take part; its other members may differ
    // without failing a case. The arrays are compared byte for byte, which works because
    // snapshot() zeroes the structure first, so bytes that no call wrote are equal.
    bool operator==(const Snapshot &o) const
    {
        return windowProcedure == o.windowProcedure && EqualRect(&client, &o.client) &&
               mode.dwWidth == o.mode.dwWidth && mode.dwHeight == o.mode.dwHeight &&
               mode.ddpfPixelFormat.dwRGBBitCount == o.mode.ddpfPixelFormat.dwRGBBitCount &&
               frontMemory == o.frontMemory && backMemory == o.backMemory && sourceKeyFlags == o.sourceKeyFlags &&
               plainPixels == o.plainPixels && memcmp(smallPalette, o.smallPalette, sizeof smallPalette) == 0 &&
               memcmp(clipList, o.clipList, sizeof clipList) == 0 &&
               memcmp(windowClipList, o.windowClipList, sizeof windowClipList) == 0;
    }
};

// GoogleTest prints snapshots through this operator when a comparison fails. It shows a selection:
// one palette entry stands for sixteen, and the window clipper's list is left out, so two unequal
// snapshots can print alike.
std::ostream &operator<<(std::ostream &out, const Snapshot &s)
{
    // std::hex stays in force from the key flags through the palette entry, so entry 15 of an
    // untouched palette, whose red is 240, prints as f0. std::dec comes back before the clip list
    // bound.
    return out << "{procedure " << reinterpret_cast<void *>(s.windowProcedure) << ", client " << s.client.right << "x"
               << s.client.bottom << ", mode " << s.mode.dwWidth << "x" << s.mode.dwHeight << "x"
               << s.mode.ddpfPixelFormat.dwRGBBitCount << ", front " << s.frontMemory << ", back "
               << s.backMemory << ", key flags " << std::hex << s.sourceKeyFlags << ", pixel sum "
               << s.plainPixels << ", palette entry 15 " << DWORD(s.smallPalette[15].peRed) << ", clip list bound "
               << std::dec << reinterpret_cast<const RGNDATAHEADER *>(s.clipList)->rcBound.right << "}";
}

// A region of one rectangle, and the ways a game's region can be malformed.
struct OneRectRegion {
    // The rectangle must follow the header directly, since the structure is cast to RGNDATA, whose
    // buffer begins right after its header.
    RGNDATAHEADER header;
    RECT rect;
};

// Builds a well-formed region whose bounds equal its one rectangle. The malformed regions of the
// test start from it and spoil one thing each, apart from the garbage one.
OneRectRegion oneRectRegion(RECT rect)
{
    // The header's four numbers are its own size, the type, a count of 1 and the byte size of the
    // rectangle data, which is one RECT.
    return {{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1, sizeof(RECT), rect}, rect};
}

// What a refused creation hands out: nothing.
template <typename DirectDraw, typename Descriptor, typename Surface>
HRESULT createRefused(DirectDraw *directDraw, Descriptor desc, IUnknown *outer, Surface *)
{
    // The unnamed last parameter serves to deduce the surface type, so one template covers the
    // interface versions. The descriptor arrives by value, so a call that writes to it can't alter
    // the one used by other cases.
    Surface *made = nullptr;
    const HRESULT result = directDraw->CreateSurface(&desc, &made, outer);
    EXPECT_EQ(made, nullptr);
    // A surface made by mistake is released here, so that one failed case doesn't leave an extra
    // surface alive for the cases after it.
    if (made)
        made->Release();
    return result;
}

// GetCaps into a structure that claims a size; nothing past dwSize may be written when it is
// refused, nothing at all.
HRESULT capsOfSize(IDirectDraw7 *directDraw, DWORD size, bool emulationToo)
{
    // The buffers are larger than any size the cases claim (0, 8 and 500), so a write that trusts
    // the claimed size still lands in bytes that are checked.
    std::vector<BYTE> driver(600, 0xEE), emulation(600, 0xEE);
    // The first four bytes are dwSize, the one member GetCaps needs in order to judge the
    // structure.
    memcpy(driver.data(), &size, 4);
    const DWORD good = sizeof(DDCAPS_DX7);
    // The emulation structure carries the right size, so a refusal can be blamed on the driver
    // structure alone.
    memcpy(emulation.data(), &good, 4);
    const HRESULT result = directDraw->GetCaps(reinterpret_cast<DDCAPS *>(driver.data()),
                                               emulationToo ? reinterpret_cast<DDCAPS *>(emulation.data()) : nullptr);
    // Starts behind dwSize, which was set on purpose. Both buffers have the same length and share
    // the loop; an emulation buffer that wasn't passed simply keeps its filler.
    for (size_t i = 4; i < driver.size(); ++i)
        if (driver[i] != 0xEE || emulation[i] != 0xEE) {
            // The first written byte is reported and the loop ends, so one overrun doesn't produce
            // hundreds of failures.
            ADD_FAILURE() << "byte " << i << " written";
            break;
        }
    return result;
}

// Builds valid objects first, then a table of calls that each spoil one argument, and takes a
// snapshot before the first call. After each call the snapshot is taken again and must equal the
// first. At the end a correct Flip shows that the device still presents.
TEST_F(BadInput, IsRefusedAndChangesNothing)
{
    IDirectDrawSurface7 *front = createSurface(flipChainDescriptor(1));
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *back = attachedBackBuffer(front);
    ASSERT_NE(back, nullptr);
    // A second chain supplies a back buffer that is a genuine surface but belongs to another front
    // buffer, so the refused Flip has to look at the chain and not just at the kind of object.
    IDirectDrawSurface7 *otherFront = createSurface(flipChainDescriptor(1));
    ASSERT_NE(otherFront, nullptr);
    IDirectDrawSurface7 *otherBack = attachedBackBuffer(otherFront);
    ASSERT_NE(otherBack, nullptr);
    // Also the pattern for the refused descriptors below, which copy it and change one property,
    // so that the refusal has a single cause.
    DDSURFACEDESC2 plainDesc = {};
    plainDesc.dwSize = sizeof(plainDesc);
    plainDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    plainDesc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    plainDesc.dwWidth = appWidth;
    plainDesc.dwHeight = appHeight;
    IDirectDrawSurface7 *plain = createSurface(plainDesc);
    ASSERT_NE(plain, nullptr);
    // Each QueryInterface adds a reference, which is given back at the end of the test. The older
    // interfaces are needed because the same mistake must be refused through each version the
    // table tries.
    IDirectDraw *first = nullptr;
    ASSERT_EQ(dd7->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&first)), DD_OK);
    IDirectDrawSurface *frontFirst = surfaceAs<IDirectDrawSurface>(front, IID_IDirectDrawSurface);
    ASSERT_NE(frontFirst, nullptr);

    IDirectDraw2 *second = nullptr;
    ASSERT_EQ(dd7->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&second)), DD_OK);
    IDirectDraw4 *fourth = nullptr;
    ASSERT_EQ(dd7->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void **>(&fourth)), DD_OK);
    IDirectDrawSurface *plainFirst = surfaceAs<IDirectDrawSurface>(plain, IID_IDirectDrawSurface);
    ASSERT_NE(plainFirst, nullptr);
    // The sprite is 16 x 16, so the corner case at width - 15 and height - 15 overhangs by exactly
    // one pixel on both sides.
    DDSURFACEDESC2 spriteDesc = plainDesc;
    spriteDesc.dwWidth = spriteDesc.dwHeight = 16;
    IDirectDrawSurface7 *sprite = createSurface(spriteDesc);
    ASSERT_NE(sprite, nullptr);
    IDirectDrawSurface *spriteFirst = surfaceAs<IDirectDrawSurface>(sprite, IID_IDirectDrawSurface);
    ASSERT_NE(spriteFirst, nullptr);
    // Surface and sprite get different colours, so that even a partly executed BltFast changes the
    // pixel sum.
    fillThrough<IDirectDrawSurface7, DDSURFACEDESC2>(plain, blue.rgb);
    fillThrough<IDirectDrawSurface7, DDSURFACEDESC2>(sprite, green.rgb);
    // Red rises and green falls with the index: entry 1 is {16, 239, 64} and entry 15 is {240, 15,
    // 64}. An entry written to the wrong place is therefore noticed.
    PALETTEENTRY sixteen[16];
    for (int i = 0; i < 16; ++i)
        sixteen[i] = {BYTE(i * 16), BYTE(255 - i * 16), 0x40, 0};
    // DDPCAPS_4BIT gives 16 entries, 0 to 15. Entries 10 to 16 overrun by one, and entry 16 is the
    // first one outside.
    IDirectDrawPalette *smallPalette = nullptr;
    ASSERT_EQ(dd7->CreatePalette(DDPCAPS_4BIT, sixteen, &smallPalette, nullptr), DD_OK);
    // This clipper holds a valid list before the refused calls, so a bad list that replaced or
    // cleared it would show in the snapshot.
    IDirectDrawClipper *listed = nullptr;
    ASSERT_EQ(dd7->CreateClipper(0, &listed, nullptr), DD_OK);
    OneRectRegion region = oneRectRegion({0, 0, 320, 240});
    ASSERT_EQ(listed->SetClipList(reinterpret_cast<RGNDATA *>(&region), 0), DD_OK);
    // Bound to a window, this clipper has to refuse even a well-formed list, which is what its
    // case passes.
    IDirectDrawClipper *windowed = nullptr;
    ASSERT_EQ(dd7->CreateClipper(0, &windowed, nullptr), DD_OK);
    ASSERT_EQ(windowed->SetHWnd(0, window), DD_OK);
    // A non-null outer object asks for aggregation. The creations must turn it down without
    // calling it, as it has no methods to call.
    IUnknown *outer = reinterpret_cast<IUnknown *>(notASurfaceBlock());
    DDSURFACEDESC2 widthZero = plainDesc;
    widthZero.dwWidth = 0;
    DDSURFACEDESC2 heightZero = plainDesc;
    heightZero.dwHeight = 0;
    // Each memory flag is valid alone; the contradiction is in asking for both.
    DDSURFACEDESC2 bothMemories = plainDesc;
    bothMemories.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY;
    // The format structure itself is filled correctly, with its size, flag and code, so the code
    // is what the refusal is about.
    DDSURFACEDESC2 unknownFourCC = plainDesc;
    unknownFourCC.dwFlags |= DDSD_PIXELFORMAT;
    unknownFourCC.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    unknownFourCC.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    unknownFourCC.ddpfPixelFormat.dwFourCC = MAKEFOURCC('Y', 'U', 'Y', '2');
    // The copy brings along the dwSize of the longer structure, so the size has to be set again
    // afterwards for the older interfaces to accept the descriptor.
    auto shortOf = [](const DDSURFACEDESC2 &desc) {
        DDSURFACEDESC out = {};
        memcpy(&out, &desc, sizeof(out));
        out.dwSize = sizeof(out);
        return out;
    };
    // Takes the region by value, so each call works on its own copy and the regions below stay as
    // they were built.
    auto setClipList = [](IDirectDrawClipper *clipper, OneRectRegion given) {
        return clipper->SetClipList(reinterpret_cast<RGNDATA *>(&given), 0);
    };
    // The count says four rectangles while the size field and the memory hold one. Believing the
    // count would read three rectangles past the end.
    OneRectRegion countPastSize = oneRectRegion({0, 0, 10, 10});
    countPastSize.header.nCount = 4;
    // The count is still 1; what is wrong is the type, which is not RDH_RECTANGLES.
    OneRectRegion notRectangles = oneRectRegion({0, 0, 10, 10});
    notRectangles.header.iType = 0;
    // Left and top are 10 while right and bottom are 0, so both the width and the height come out
    // negative.
    OneRectRegion inverted = oneRectRegion({10, 10, 0, 0});
    // Filled by a fixed formula and not at random, so a failure can be repeated. The first bytes
    // are 11, 48, 85 and 122, which makes the size field 0x7A55300B.
    OneRectRegion garbage;
    for (size_t i = 0; i < sizeof(garbage); ++i)
        reinterpret_cast<BYTE *>(&garbage)[i] = BYTE(i * 37 + 11);

    // The back buffer holds a frame that only a Flip would show.
    fillThrough<IDirectDrawSurface7, DDSURFACEDESC2>(back, red.rgb);
    // The screen must start black, or the later check that no red frame appeared would prove
    // nothing.
    ASSERT_TRUE(closeColours(screenPixel(window, appWidth / 2, appHeight / 2), black.rgb));

    // Plain memory that looks like no surface of ours: never dereferenced as one.
    BYTE *notASurface = notASurfaceBlock();
    HWND notAWindow = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7FFF0000));
    // An ordinary range, so that the flags are the sole reason to refuse the SetColorKey cases.
    DDCOLORKEY key = {5, 9};

    // The lambdas capture by reference and run later in the loop, so what they use has to stay
    // alive until then. Building the table calls nothing.
    const struct {
        const char *name;
        std::function<HRESULT()> call;
        HRESULT expected;
    } cases[] = {
        {"exclusive level without a window", [&] { return dd7->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN); }, DDERR_INVALIDPARAMS},
        {"exclusive level with a handle that is no window", [&] { return dd7->SetCooperativeLevel(notAWindow, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN); }, DDERR_INVALIDPARAMS},
        {"first interface, exclusive level without a window", [&] { return first->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE); }, DDERR_INVALIDPARAMS},
        {"mode of width 0", [&] { return dd7->SetDisplayMode(0, appHeight, 32, 0, 0); }, DDERR_INVALIDMODE},
        {"mode of height 0", [&] { return dd7->SetDisplayMode(appWidth, 0, 32, 0, 0); }, DDERR_INVALIDMODE},
        {"mode of depth 0", [&] { return dd7->SetDisplayMode(appWidth, appHeight, 0, 0, 0); }, DDERR_INVALIDMODE},
        {"first interface, mode of 0 x 0", [&] { return first->SetDisplayMode(0, 0, 16); }, DDERR_INVALIDMODE},
        {"colour key of no kind", [&] { return back->SetColorKey(0, &key); }, DDERR_INVALIDPARAMS},
        {"colour key of a colour space only", [&] { return back->SetColorKey(DDCKEY_COLORSPACE, &key); }, DDERR_INVALIDPARAMS},
        {"flip to memory that is no surface", [&] { return front->Flip(reinterpret_cast<IDirectDrawSurface7 *>(notASurface), DDFLIP_WAIT); }, DDERR_INVALIDPARAMS},
        {"flip to a surface outside the chain", [&] { return front->Flip(plain, DDFLIP_WAIT); }, DDERR_INVALIDPARAMS},
        {"flip to another chain's back buffer", [&] { return front->Flip(otherBack, DDFLIP_WAIT); }, DDERR_INVALIDPARAMS},
        {"flip to the front buffer itself", [&] { return front->Flip(front, DDFLIP_WAIT); }, DDERR_INVALIDPARAMS},
        {"first interface, flip to another chain's back buffer", [&] {
             // The first interface's Flip takes a first interface surface, so the target is
             // converted here. Its extra reference is released before the result is returned.
             IDirectDrawSurface *target = surfaceAs<IDirectDrawSurface>(otherBack, IID_IDirectDrawSurface);
             HRESULT result = frontFirst->Flip(target, DDFLIP_WAIT);
             target->Release();
             return result;
         }, DDERR_INVALIDPARAMS},
        {"DirectDrawCreateEx with an outer object", [&] {
             // Starts null, so the check after the call fails if an object was handed out together
             // with the error.
             void *made = nullptr;
             HRESULT result = DirectDrawCreateEx(nullptr, &made, IID_IDirectDraw7, outer);
             EXPECT_EQ(made, nullptr);
             return result;
         }, CLASS_E_NOAGGREGATION},
        {"DirectDrawCreate with an outer object", [&] {
             IDirectDraw *made = nullptr;
             HRESULT result = DirectDrawCreate(nullptr, &made, outer);
             EXPECT_EQ(made, nullptr);
             return result;
         }, CLASS_E_NOAGGREGATION},
        {"first interface, surface with an outer object", [&] { return createRefused(first, shortOf(plainDesc), outer, static_cast<IDirectDrawSurface *>(nullptr)); }, CLASS_E_NOAGGREGATION},
        {"second interface, surface with an outer object", [&] { return createRefused(second, shortOf(plainDesc), outer, static_cast<IDirectDrawSurface *>(nullptr)); }, CLASS_E_NOAGGREGATION},
        {"fourth interface, surface with an outer object", [&] { return createRefused(fourth, plainDesc, outer, static_cast<IDirectDrawSurface4 *>(nullptr)); }, CLASS_E_NOAGGREGATION},
        {"seventh interface, surface with an outer object", [&] { return createRefused(dd7, plainDesc, outer, static_cast<IDirectDrawSurface7 *>(nullptr)); }, CLASS_E_NOAGGREGATION},
        {"palette with an outer object", [&] {
             IDirectDrawPalette *made = nullptr;
             HRESULT result = dd7->CreatePalette(DDPCAPS_4BIT, sixteen, &made, outer);
             EXPECT_EQ(made, nullptr);
             return result;
         }, CLASS_E_NOAGGREGATION},
        {"clipper with an outer object", [&] {
             IDirectDrawClipper *made = nullptr;
             HRESULT result = dd7->CreateClipper(0, &made, outer);
             EXPECT_EQ(made, nullptr);
             return result;
         }, CLASS_E_NOAGGREGATION},
        {"surface of width 0", [&] { return createRefused(dd7, widthZero, nullptr, static_cast<IDirectDrawSurface7 *>(nullptr)); }, DDERR_INVALIDPARAMS},
        {"first interface, surface of height 0", [&] { return createRefused(first, shortOf(heightZero), nullptr, static_cast<IDirectDrawSurface *>(nullptr)); }, DDERR_INVALIDPARAMS},
        {"surface in system and video memory", [&] { return createRefused(dd7, bothMemories, nullptr, static_cast<IDirectDrawSurface7 *>(nullptr)); }, DDERR_INVALIDCAPS},
        {"fourth interface, surface in system and video memory", [&] { return createRefused(fourth, bothMemories, nullptr, static_cast<IDirectDrawSurface4 *>(nullptr)); }, DDERR_INVALIDCAPS},
        {"surface of an unknown FourCC", [&] { return createRefused(dd7, unknownFourCC, nullptr, static_cast<IDirectDrawSurface7 *>(nullptr)); }, DDERR_INVALIDPIXELFORMAT},
        {"second interface, surface of an unknown FourCC", [&] { return createRefused(second, shortOf(unknownFourCC), nullptr, static_cast<IDirectDrawSurface *>(nullptr)); }, DDERR_INVALIDPIXELFORMAT},
        {"caps of size 0", [&] { return capsOfSize(dd7, 0, false); }, DDERR_INVALIDPARAMS},
        {"caps of size 8", [&] { return capsOfSize(dd7, 8, false); }, DDERR_INVALIDPARAMS},
        {"caps of size 500, with good emulation caps", [&] { return capsOfSize(dd7, 500, true); }, DDERR_INVALIDPARAMS},
        {"unlock of a surface never locked", [&] { return plain->Unlock(nullptr); }, DDERR_NOTLOCKED},
        {"first interface, unlock of a surface never locked", [&] { return plainFirst->Unlock(nullptr); }, DDERR_NOTLOCKED},
        {"second unlock after one lock", [&] {
             // Leaves the surface unlocked, as it must, because the snapshot that follows takes a
             // Lock of its own. The Lock is read-only and no pixel is written, so the pixel sum
             // stays the same.
             DDSURFACEDESC2 desc = {};
             desc.dwSize = sizeof(desc);
             RECT part = {0, 0, 8, 8};
             EXPECT_EQ(plain->Lock(&part, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
             EXPECT_EQ(plain->Unlock(nullptr), DD_OK) << "NULL closes the Lock of a rectangle";
             return plain->Unlock(nullptr);
         }, DDERR_NOTLOCKED},
        {"BltFast past the right edge", [&] { return plain->BltFast(appWidth - 8, 0, sprite, nullptr, DDBLTFAST_WAIT); }, DDERR_INVALIDRECT},
        {"BltFast past the bottom edge, keyed", [&] { return plain->BltFast(0, appHeight - 1, sprite, nullptr, DDBLTFAST_SRCCOLORKEY); }, DDERR_INVALIDRECT},
        {"first interface, BltFast past the corner", [&] { return plainFirst->BltFast(appWidth - 15, appHeight - 15, spriteFirst, nullptr, DDBLTFAST_WAIT); }, DDERR_INVALIDRECT},
        {"16-colour palette, entries 10 to 16", [&] { return smallPalette->SetEntries(0, 10, 7, sixteen); }, DDERR_INVALIDPARAMS},
        {"16-colour palette, entry 16", [&] { return smallPalette->SetEntries(0, 16, 1, sixteen); }, DDERR_INVALIDPARAMS},
        {"clip list of more rectangles than its size holds", [&] { return setClipList(listed, countPastSize); }, DDERR_INVALIDCLIPLIST},
        {"clip list of no rectangles", [&] { return setClipList(listed, notRectangles); }, DDERR_INVALIDCLIPLIST},
        {"clip list of an inverted rectangle", [&] { return setClipList(listed, inverted); }, DDERR_INVALIDCLIPLIST},
        {"clip list of garbage", [&] { return setClipList(listed, garbage); }, DDERR_INVALIDCLIPLIST},
        {"clip list on a clipper that has a window", [&] { return setClipList(windowed, oneRectRegion({0, 0, 10, 10})); }, DDERR_CLIPPERISUSINGHWND},
    };

    // Reads the whole state through public calls and Windows itself. The snapshot locks and
    // unlocks the plain surface but must change nothing, since it runs before the first case and
    // after each one.
    auto snapshot = [&] {
        Snapshot s = {};
        s.windowProcedure = GetWindowLongPtrW(window, GWLP_WNDPROC);
        GetClientRect(window, &s.client);
        DDSURFACEDESC mode = {};
        mode.dwSize = sizeof(mode);
        EXPECT_EQ(first->GetDisplayMode(&mode), DD_OK);
        // The short and the long descriptor agree up to the caps, so width, height and bit count
        // land in the right members.
        memcpy(&s.mode, &mode, sizeof(mode));
        s.frontMemory = memoryOf(front);
        s.backMemory = memoryOf(back);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        EXPECT_EQ(back->GetSurfaceDesc(&desc), DD_OK);
        // Masks off the other descriptor flags, so that just a colour key that appears or
        // disappears on the back buffer counts.
        s.sourceKeyFlags = desc.dwFlags & (DDSD_CKSRCBLT | DDSD_CKDESTBLT | DDSD_CKSRCOVERLAY | DDSD_CKDESTOVERLAY);
        DDSURFACEDESC2 pixels = {};
        pixels.dwSize = sizeof(pixels);
        EXPECT_EQ(plain->Lock(nullptr, &pixels, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        for (DWORD y = 0; y < pixels.dwHeight; ++y) {
            // Rows are found by lPitch, as they may be longer than the visible width. The pixels
            // are read as DWORDs, so the surface has to be 32 bits deep.
            const DWORD *row = reinterpret_cast<const DWORD *>(static_cast<BYTE *>(pixels.lpSurface) + y * pixels.lPitch);
            for (DWORD x = 0; x < pixels.dwWidth; ++x)
                s.plainPixels = s.plainPixels * 31 + row[x];
        }
        // Has to balance the Lock above, or the cases that expect DDERR_NOTLOCKED would find the
        // surface locked.
        EXPECT_EQ(plain->Unlock(nullptr), DD_OK);
        EXPECT_EQ(smallPalette->GetEntries(0, 0, 16, s.smallPalette), DD_OK);
        DWORD size = sizeof(s.clipList);
        EXPECT_EQ(listed->GetClipList(nullptr, reinterpret_cast<RGNDATA *>(s.clipList), &size), DD_OK);
        size = sizeof(s.windowClipList);
        EXPECT_EQ(windowed->GetClipList(nullptr, reinterpret_cast<RGNDATA *>(s.windowClipList), &size), DD_OK);
        return s;
    };

    // One baseline serves the whole table, so a change made by one case also fails the cases after
    // it; the first failing name is the one to look at.
    const Snapshot before = snapshot();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
        // Window messages caused by the call are handled before the comparison, so that a delayed
        // effect on the window is seen too.
        pumpMessages();
        EXPECT_EQ(snapshot(), before);
    }
    // Nothing was presented: the back buffer's frame never reached the screen.
    Sleep(100);
    // The wait before this gives a frame presented late the time to reach the screen before it is
    // read.
    pumpMessages();
    DWORD seen = screenPixel(window, appWidth / 2, appHeight / 2);
    EXPECT_TRUE(closeColours(seen, black.rgb)) << "screen shows " << describeColour(seen);

    // The device still works: a Flip that names the chain's own back buffer shows its frame.
    EXPECT_EQ(front->Flip(back, DDFLIP_WAIT), DD_OK);
    // Red was painted into the back buffer before the table ran. Seeing it now also shows that the
    // black read above came from a screen able to change.
    EXPECT_SCREEN_COLOUR(window, appWidth / 2, appHeight / 2, red);

    // Gives back the references this test took, starting with the clippers and the palette and
    // ending with the front buffer, with the older interfaces before the surfaces they came from.
    windowed->Release();
    listed->Release();
    smallPalette->Release();
    spriteFirst->Release();
    plainFirst->Release();
    fourth->Release();
    second->Release();
    frontFirst->Release();
    first->Release();
    sprite->Release();
    plain->Release();
    otherBack->Release();
    otherFront->Release();
    back->Release();
    front->Release();
}

} // namespace
