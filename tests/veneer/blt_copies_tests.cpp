// Blt and BltFast between system-memory surfaces, checked byte for byte against a model of
// each case: plain, overlapping, shrinking and magnifying copies, mirroring, the three
// colour keys, colour fills, at every depth from 8 to 32 bits; the clipping of rectangles,
// the refusal of copies between depths and what else is refused; BltFast's mapping onto
// Blt; every interface version.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "surface_support.h"

namespace {

// Gives the uncompressed format for a depth. Any value other than 8, 16 or 24 yields the 32-bit
// format, so callers have to pass one of the four depths they mean.
DDPIXELFORMAT formatOfDepth(DWORD bits)
{
    switch (bits) {
    case 8:
        // An 8-bit pixel is a palette index, so there are no colour masks to give.
        return rgbFormat(8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0, 0);
    case 16:
        // Five bits of red, six of green and five of blue fill the 16 bits without a gap.
        return rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0);
    case 24:
        // The same colour masks as at 32 bits; the difference is that a pixel takes three bytes,
        // which no single integer read can fetch.
        return rgbFormat(24, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0);
    default:
        return rgbFormat(32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0);
    }
}

// Depth 32 is handled apart, because shifting a 32-bit value by 32 is undefined in C++. For 16 the
// result is 0xFFFF.
DWORD maskOfDepth(DWORD bits) { return bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1; }

// The pixels of a surface, through the memory its descriptor names (system-memory surfaces
// without Direct3D objects are nothing but that memory).
struct Pixels {
    // Borrowed from the surface: copying a Pixels copies the pointer, so both copies show the same
    // live memory, and it must not be used once the surface is released.
    BYTE *bits = nullptr;
    // The last of the three is bytes per pixel, 1 to 4, and not the length of a row.
    DWORD width = 0, height = 0, bytes = 0;

    // Works for three-byte pixels because memcpy fills the low bytes of a zeroed value. With a
    // width of 64 at 24 bits, row 1 column 2 starts at byte (64 + 2) * 3 = 198. There is no pitch
    // in this sum, so rows must be packed, and no bounds are checked.
    DWORD get(DWORD y, DWORD x) const
    {
        DWORD value = 0;
        memcpy(&value, bits + (y * width + x) * bytes, bytes);
        return value;
    }
    // Stores the low bytes of the value and drops the rest, so a value wider than the depth is cut
    // and doesn't spill into the next pixel.
    void set(DWORD y, DWORD x, DWORD value) { memcpy(bits + (y * width + x) * bytes, &value, bytes); }
    // Unlike the structure itself, the vector is independent of the surface, which makes it fit
    // for comparing before and after.
    std::vector<BYTE> copy() const { return std::vector<BYTE>(bits, bits + width * height * bytes); }
};

// Takes address and size from the descriptor without a Lock. It is called again after a Blt so
// that the pixels are read where the surface then keeps them.
Pixels pixelsOf(IDirectDrawSurface7 *surface)
{
    const DDSURFACEDESC2 desc = describe(surface);
    // The functions of Pixels leave the pitch out, so this has to hold for them to hit the right
    // pixel. A row of 33 pixels at 16 bits must be 66 bytes, with no padding to a multiple of
    // four.
    EXPECT_EQ(desc.lPitch, LONG(desc.dwWidth * desc.ddpfPixelFormat.dwRGBBitCount / 8)) << "rows are packed";
    return {static_cast<BYTE *>(desc.lpSurface), desc.dwWidth, desc.dwHeight, desc.ddpfPixelFormat.dwRGBBitCount / 8};
}

// Distinct values in every pixel, 0 at the origin.
DWORD sourceValue(DWORD bits, DWORD y, DWORD x)
{
    // One step to the right adds 37 and one step down adds 521, so neighbours differ and a copy
    // shifted by one pixel shows. Row 0 begins 0, 37, 74, 111, 148.
    const DWORD mixed = y * 521 + x * 37;
    // The plain sum is small: the last pixel of 64 x 48 gives 26818, which leaves the upper bytes
    // zero. The multiplication spreads it over the deeper formats, so that errors in the upper
    // bytes are caught as well.
    return (bits >= 24 ? mixed * 2654435761u : mixed) & maskOfDepth(bits);
}

// Takes the pattern from another place and flips half of the bits, so that source and destination
// hold different pictures. At 16 bits the origin gives 53950, or 0xD2BE, and after the exclusive
// or 0x88E4, where the source has 0.
DWORD destinationValue(DWORD bits, DWORD y, DWORD x) { return sourceValue(bits, y + 100, x + 50) ^ (0x5A5A5A5A & maskOfDepth(bits)); }

// The Pixels is passed by value, yet the surface is written, because the copy points at the same
// memory. The depth must be that of the surface, as the value function cuts its result to it.
void paint(Pixels pixels, DWORD bits, DWORD (*value)(DWORD, DWORD, DWORD))
{
    for (DWORD y = 0; y < pixels.height; ++y)
        for (DWORD x = 0; x < pixels.width; ++x)
            pixels.set(y, x, value(bits, y, x));
}

// The surfaces of one case before the Blt, so that the model reads what the blitter read.
struct Before {
    // These still point at live memory that the Blt changes. The model uses just their width and
    // pixel size, and takes the values from the byte copies.
    Pixels source, destination;
    std::vector<BYTE> sourceBytes, destinationBytes;
    // Reads the saved bytes and not the surface. This matters when source and destination are one
    // surface, where the Blt overwrites part of what it read.
    DWORD sourceAt(DWORD y, DWORD x) const
    {
        DWORD value = 0;
        memcpy(&value, &sourceBytes[(y * source.width + x) * source.bytes], source.bytes);
        return value;
    }
    // The same for the destination, used wherever the Blt must have left a pixel alone.
    DWORD destinationAt(DWORD y, DWORD x) const
    {
        DWORD value = 0;
        memcpy(&value, &destinationBytes[(y * destination.width + x) * destination.bytes], destination.bytes);
        return value;
    }
};

// The source column or row a destination column or row reads: 16.16 steps, held on the last.
DWORD stepped(DWORD index, DWORD sourceSize, DWORD destinationSize)
{
    // The added 1 makes up for the division rounding down. For 3 onto 9 the quotient is 21845, and
    // three steps would reach 65535, still column 0; with 21846 they reach 65538, which is column
    // 1. The destination size must not be zero.
    const unsigned long long step = (static_cast<unsigned long long>(sourceSize) << 16) / destinationSize + 1;
    // Multiplied in 64 bits, so large sizes don't overflow. For 3 onto 10 the step is 19661 and
    // the ten columns read 0 0 0 0 1 1 1 2 2 2.
    const unsigned long long at = (index * step) >> 16;
    return at >= sourceSize ? sourceSize - 1 : DWORD(at);
}

// Left and top belong to the rectangle, right and bottom don't, so an empty rectangle holds no
// pixel. The coordinates are made signed first, because comparing them unsigned would turn a
// negative edge into a huge one.
bool inside(const RECT &rect, DWORD y, DWORD x)
{
    return LONG(x) >= rect.left && LONG(x) < rect.right && LONG(y) >= rect.top && LONG(y) < rect.bottom;
}

// Owns the surfaces of a test, so that a test which stops at a failed ASSERT still gives them
// back.
class Blitter : public DirectDrawFixture {
protected:
    // Runs after each test. The surfaces go first and the base fixture is torn down afterwards, so
    // nothing it cleans up is taken away while a surface still exists.
    void TearDown() override
    {
        for (IDirectDrawSurface7 *surface : made)
            if (surface)
                surface->Release();
        DirectDrawFixture::TearDown();
    }
    // The fixture keeps the reference, so tests must not release what they get here. The result
    // may be null and is to be checked before use.
    IDirectDrawSurface7 *surface(DWORD width, DWORD height, DWORD bits,
                                 DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY)
    {
        IDirectDrawSurface7 *made7 = create7(withFormat(sizedDescriptor(caps, width, height), formatOfDepth(bits)));
        // Stored even when creation failed, which is why TearDown skips null entries.
        made.push_back(made7);
        return made7;
    }
    std::vector<IDirectDrawSurface7 *> made;
};

// The table fills this by position, so moving or inserting a member shifts the values of each case
// after it.
struct CopyCase {
    const char *name;
    // Depths, and below them sizes, are given for both sides, though one surface case takes
    // everything from the source's numbers.
    DWORD sourceBits, destinationBits;
    DWORD sourceWidth, sourceHeight, destinationWidth, destinationHeight;
    // Source and destination are the same object; the destination's width and height are then not
    // used.
    bool oneSurface;
    // Decides whether the rectangle below is passed at all. When false, Blt gets a null pointer,
    // which means the whole surface.
    bool withSourceRect;
    RECT sourceRect;
    bool withDestinationRect;
    RECT destinationRect;
    DWORD flags;
    // Goes into the DDBLTFX and has an effect just when the flags contain DDBLT_DDFX.
    DWORD ddfx;
    // This and the fill colour are handed over in each case, but count only under the flag that
    // asks for them.
    DDCOLORKEY overrideKey;
    DWORD fillColor;
    // Colour keys set on the surfaces (an empty range: none).
    bool sourceKeySet;
    // The boolean before it decides whether the key is set. A range of {0, 0} is no sign of
    // absence, since it would be a valid key for the value 0.
    DDCOLORKEY sourceKey;
    bool destinationKeySet;
    DDCOLORKEY destinationKey;
    // The destination pixel after the Blt.
    std::function<DWORD(const Before &, DWORD y, DWORD x)> expected;
};

// Each case paints its surfaces, saves their bytes, sets the keys, runs one Blt and then compares
// every destination pixel with what the case's lambda computes from the saved bytes. The order
// matters: saving before painting, or after the Blt, would give the model the wrong picture.
TEST_F(Blitter, CopiesAndFillsByteForByte)
{
    // Fills the rectangle slot of cases that pass none; its zeroes are not handed to Blt.
    const RECT whole = {};
    // Both are 20 x 14, so this is a move without scaling, by 6 to the right and 6 down.
    const RECT sub = {4, 6, 24, 20}, subTarget = {10, 12, 30, 26};
    // A shift of 10 in both directions leaves 90 x 90 pixels that are read and written. Copying
    // from the top left onwards would read pixels already overwritten.
    const RECT overlapFrom = {0, 0, 100, 100}, overlapTo = {10, 10, 110, 110};
    // 17 x 5 pixels from column 3, so that neither the start nor the length suits a fill working
    // in whole words.
    const RECT fillArea = {3, 4, 20, 9};
    const DDCOLORKEY none = {};
    const CopyCase cases[] = {
        {"plain copy of a sub-rectangle", 16, 16, 64, 48, 64, 48, false, true, sub, true, subTarget, 0, 0, none, 0,
         false, none, false, none,
         [&](const Before &b, DWORD y, DWORD x) {
             // The target's corner, row 12 column 10, reads the source's corner, row 6 column 4.
             // Pixels outside must still hold the old destination.
             return inside(subTarget, y, x) ? b.sourceAt(y - 12 + 6, x - 10 + 4) : b.destinationAt(y, x);
         }},
        {"whole surfaces without rectangles", 32, 32, 40, 30, 40, 30, false, false, whole, false, whole, DDBLT_WAIT, 0,
         none, 0, false, none, false, none, [](const Before &b, DWORD y, DWORD x) { return b.sourceAt(y, x); }},
        {"overlapping copy within one surface", 8, 8, 120, 120, 120, 120, true, true, overlapFrom, true, overlapTo, 0,
         0, none, 0, false, none, false, none,
         [&](const Before &b, DWORD y, DWORD x) {
             // Outside the target the old picture is the source's own, as there is one surface.
             // Row 15 column 15 must show what row 5 column 5 held before the Blt.
             return inside(overlapTo, y, x) ? b.sourceAt(y - 10, x - 10) : b.sourceAt(y, x);
         }},
        {"640 x 480 shrunk to 320 x 240", 16, 16, 640, 480, 320, 240, false, false, whole, false, whole, 0, 0, none, 0,
         false, none, false, none, [](const Before &b, DWORD y, DWORD x) { return b.sourceAt(2 * y, 2 * x); }},
        {"3 x 2 magnified to 10 x 7", 8, 8, 3, 2, 10, 7, false, false, whole, false, whole, 0, 0, none, 0, false, none,
         false, none,
         [](const Before &b, DWORD y, DWORD x) { return b.sourceAt(stepped(y, 2, 7), stepped(x, 3, 10)); }},
        {"mirrored left to right, black copied too", 16, 16, 33, 9, 33, 9, false, false, whole, false, whole,
         DDBLT_DDFX, DDBLTFX_MIRRORLEFTRIGHT, none, 0, false, none, false, none,
         [](const Before &b, DWORD y, DWORD x) { return b.sourceAt(y, 32 - x); }},
        {"mirrored upside down", 32, 32, 17, 12, 17, 12, false, false, whole, false, whole, DDBLT_DDFX,
         DDBLTFX_MIRRORUPDOWN, none, 0, false, none, false, none,
         [](const Before &b, DWORD y, DWORD x) { return b.sourceAt(11 - y, x); }},
        {"mirrored both ways", 8, 8, 16, 16, 16, 16, false, false, whole, false, whole, DDBLT_DDFX,
         DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN, none, 0, false, none, false, none,
         [](const Before &b, DWORD y, DWORD x) { return b.sourceAt(15 - y, 15 - x); }},
        {"source colour key", 16, 16, 64, 20, 64, 20, false, false, whole, false, whole, DDBLT_KEYSRC, 0, none, 0, true,
         {37, 37 * 3}, false, none,
         [](const Before &b, DWORD y, DWORD x) {
             // Both ends of the key range belong to it. In row 0 the values 37, 74 and 111 of
             // columns 1 to 3 are left out and the destination stays, while 0 and 148 beside them
             // are copied.
             const DWORD s = b.sourceAt(y, x);
             return s >= 37 && s <= 111 ? b.destinationAt(y, x) : s;
         }},
        {"source key flag on a source without a key", 16, 16, 64, 20, 64, 20, false, false, whole, false, whole,
         DDBLT_KEYSRC, 0, none, 0, false, none, false, none,
         [](const Before &b, DWORD y, DWORD x) { return b.sourceAt(y, x); }},
        {"destination colour key", 8, 8, 50, 40, 50, 40, false, false, whole, false, whole, DDBLT_KEYDEST, 0, none, 0,
         false, none, true, {0x40, 0x7F},
         [](const Before &b, DWORD y, DWORD x) {
             // The test is on the old destination: where it lies within 0x40 to 0x7F the source is
             // written, and elsewhere the destination stays.
             const DWORD d = b.destinationAt(y, x);
             return d >= 0x40 && d <= 0x7F ? b.sourceAt(y, x) : d;
         }},
        {"override key at equal size, low 24 bits", 32, 32, 30, 30, 30, 30, false, false, whole, false, whole,
         DDBLT_KEYSRCOVERRIDE, 0, {0xFF000000, 0xFF7FFFFF}, 0, false, none, false, none,
         [](const Before &b, DWORD y, DWORD x) {
             // The top byte of a 32-bit pixel takes no part in the comparison. A source of
             // 0x12400000 counts as 0x400000, falls within the key and isn't copied. A pixel that
             // is copied arrives with its top byte.
             const DWORD s = b.sourceAt(y, x);
             return (s & 0xFFFFFF) <= 0x7FFFFF ? b.destinationAt(y, x) : s;
         }},
        {"colour fill of a sub-rectangle", 16, 16, 8, 8, 40, 20, false, false, whole, true, fillArea, DDBLT_COLORFILL,
         0, none, 0x1BEEF, false, none, false, none,
         [&](const Before &b, DWORD y, DWORD x) { return inside(fillArea, y, x) ? 0xBEEF : b.destinationAt(y, x); }},
        {"colour fill of a whole 32-bit surface", 32, 32, 8, 8, 13, 7, false, false, whole, false, whole,
         DDBLT_COLORFILL, 0, none, 0x80FF4020, false, none, false, none,
         [](const Before &, DWORD, DWORD) { return 0x80FF4020; }},
        {"24-bit plain copy of a sub-rectangle", 24, 24, 64, 48, 64, 48, false, true, sub, true, subTarget, 0, 0,
         none, 0, false, none, false, none,
         [&](const Before &b, DWORD y, DWORD x) {
             // The same move as at 16 bits, but in three-byte pixels: rows start at byte 12 in the
             // source and at byte 30 in the destination, and are 60 bytes long.
             return inside(subTarget, y, x) ? b.sourceAt(y - 12 + 6, x - 10 + 4) : b.destinationAt(y, x);
         }},
        {"24-bit 3 x 2 magnified to 10 x 7 and mirrored", 24, 24, 3, 2, 10, 7, false, false, whole, false, whole,
         DDBLT_DDFX, DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN, none, 0, false, none, false, none,
         [](const Before &b, DWORD y, DWORD x) { return b.sourceAt(1 - stepped(y, 2, 7), 2 - stepped(x, 3, 10)); }},
        {"24-bit overlapping copy within one surface, pixel by pixel", 24, 24, 120, 120, 120, 120, true, true,
         overlapFrom, true, overlapTo, DDBLT_DDFX, 0, none, 0, false, none, false, none,
         [&](const Before &b, DWORD y, DWORD x) {
             // DDBLT_DDFX is given with no effect chosen, so the result has to be that of the
             // plain overlapping copy.
             return inside(overlapTo, y, x) ? b.sourceAt(y - 10, x - 10) : b.sourceAt(y, x);
         }},
        {"24-bit source colour key", 24, 24, 64, 20, 64, 20, false, false, whole, false, whole, DDBLT_KEYSRC, 0, none,
         0, true, {0x400000, 0xBFFFFF}, false, none,
         [](const Before &b, DWORD y, DWORD x) {
             // The range covers the middle half of the 24-bit values, so a good share of the
             // pixels falls on either side, and each comparison has to take all three bytes
             // together.
             const DWORD s = b.sourceAt(y, x);
             return s >= 0x400000 && s <= 0xBFFFFF ? b.destinationAt(y, x) : s;
         }},
        {"24-bit destination colour key", 24, 24, 50, 40, 50, 40, false, false, whole, false, whole, DDBLT_KEYDEST, 0,
         none, 0, false, none, true, {0x000000, 0x7FFFFF},
         [](const Before &b, DWORD y, DWORD x) {
             // The key's lower end is 0, which no unsigned value can fall below, so the upper end
             // alone decides.
             const DWORD d = b.destinationAt(y, x);
             return d <= 0x7FFFFF ? b.sourceAt(y, x) : d;
         }},
        {"24-bit colour fill of a sub-rectangle", 24, 24, 8, 8, 41, 20, false, false, whole, true, fillArea,
         DDBLT_COLORFILL, 0, none, 0xFF123456, false, none, false, none,
         [&](const Before &b, DWORD y, DWORD x) { return inside(fillArea, y, x) ? 0x123456 : b.destinationAt(y, x); }},
    };
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7 *source = surface(c.sourceWidth, c.sourceHeight, c.sourceBits);
        // In a one surface case this is the same pointer, and surface() isn't called again, so
        // TearDown releases it once.
        IDirectDrawSurface7 *destination =
            c.oneSurface ? source : surface(c.destinationWidth, c.destinationHeight, c.destinationBits);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(destination, nullptr);
        Before before;
        // Taken before painting because painting goes through these pointers.
        before.source = pixelsOf(source);
        before.destination = pixelsOf(destination);
        paint(before.source, c.sourceBits, sourceValue);
        // Painting here in a one surface case would wipe out the source picture just written.
        if (!c.oneSurface)
            paint(before.destination, c.destinationBits, destinationValue);
        // From here on the surfaces may change; the expected values come from these copies.
        before.sourceBytes = before.source.copy();
        before.destinationBytes = before.destination.copy();
        // DDCKEY_COLORSPACE says that the key is a range and not a single colour. The cast is
        // needed because SetColorKey takes a pointer that isn't const while the table is constant.
        if (c.sourceKeySet) {
            ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, const_cast<DDCOLORKEY *>(&c.sourceKey)), DD_OK);
        }
        if (c.destinationKeySet) {
            ASSERT_EQ(destination->SetColorKey(DDCKEY_DESTBLT | DDCKEY_COLORSPACE,
                                               const_cast<DDCOLORKEY *>(&c.destinationKey)),
                      DD_OK);
        }

        // Passed in each case, also where no flag refers to it, so that one call serves the whole
        // table.
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwDDFX = c.ddfx;
        fx.ddckSrcColorkey = c.overrideKey;
        fx.dwFillColor = c.fillColor;
        // Blt takes pointers to rectangles that aren't const, so it gets copies and the table
        // stays unchanged.
        RECT sourceRect = c.sourceRect, destinationRect = c.destinationRect;
        // A colour fill has no source, so null is passed and the source surface of such a case
        // goes unused.
        const bool fill = (c.flags & DDBLT_COLORFILL) != 0;
        ASSERT_EQ(destination->Blt(c.withDestinationRect ? &destinationRect : nullptr, fill ? nullptr : source,
                                   c.withSourceRect ? &sourceRect : nullptr, c.flags, &fx),
                  DD_OK);

        // The descriptor is asked again after the Blt, and the row length is checked once more on
        // the way.
        const Pixels after = pixelsOf(destination);
        // The comparison stops after five wrong pixels, since a copy that is wrong as a whole
        // would otherwise report thousands.
        int wrong = 0;
        for (DWORD y = 0; y < after.height && wrong < 5; ++y)
            for (DWORD x = 0; x < after.width && wrong < 5; ++x) {
                // Cut to the destination's depth, as get() can't return more than that. In the
                // fills the cut is also what is being tested: 0x1BEEF must arrive as 0xBEEF in a
                // 16-bit pixel.
                const DWORD want = c.expected(before, y, x) & maskOfDepth(c.destinationBits);
                if (after.get(y, x) != want) {
                    ++wrong;
                    ADD_FAILURE() << "row " << y << " column " << x << ": " << std::hex << after.get(y, x)
                                  << ", expected " << want;
                }
            }
    }
}

// Cutting a rectangle on one side has to cut the other in proportion. Each case states the
// rectangles left after clipping, and the pixels are compared with a copy between those.
TEST_F(Blitter, RectanglesAreClippedToBothSurfacesOrRefused)
{
    IDirectDrawSurface7 *source = surface(64, 48, 16);
    IDirectDrawSurface7 *destination = surface(64, 48, 16);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    // Painted once, because no case writes to the source; the destination is painted anew for
    // each.
    paint(pixelsOf(source), 16, sourceValue);
    const Pixels target = pixelsOf(destination);

    struct Case {
        const char *name;
        RECT sourceRect, destinationRect;
        HRESULT result;
        // The rectangles after clipping, for the model of what was copied.
        RECT readFrom, writtenTo;
    };
    // In the magnified case 8 of 20 target rows remain, so 10 * 8 / 20 = 4 source rows are read.
    // Where both reach out, the source loses 4 on the left and 4 at the bottom, the target 10 on
    // the right and 2 at the top; each cut moves the other side too, leaving 10 x 6. A left edge
    // of 64 is already outside, as columns end at 63.
    const Case cases[] = {
        {"source above and left of the surface moves the destination", {-10, -10, 20, 20}, {0, 0, 30, 30}, DD_OK,
         {0, 0, 20, 20}, {10, 10, 30, 30}},
        {"destination beyond the right edge cuts the source", {0, 0, 24, 10}, {50, 0, 74, 10}, DD_OK,
         {0, 0, 14, 10}, {50, 0, 64, 10}},
        {"magnified twice beyond the bottom: the source loses half as many rows", {8, 0, 18, 10}, {0, 40, 10, 60},
         DD_OK, {8, 0, 18, 4}, {0, 40, 10, 48}},
        {"destination and source both reach out", {-4, 40, 20, 52}, {50, -2, 74, 10}, DD_OK, {0, 42, 10, 48},
         {54, 0, 64, 6}},
        {"destination entirely left of the surface", {0, 0, 20, 10}, {-30, 0, -10, 10}, DDERR_INVALIDRECT, {}, {}},
        {"destination below the surface", {0, 0, 20, 10}, {0, 48, 20, 58}, DDERR_INVALIDRECT, {}, {}},
        {"source entirely right of the surface", {64, 0, 80, 10}, {0, 0, 16, 10}, DDERR_INVALIDRECT, {}, {}},
        {"empty destination", {0, 0, 20, 10}, {5, 5, 5, 15}, DDERR_INVALIDRECT, {}, {}},
        {"inverted source", {20, 0, 10, 10}, {0, 0, 10, 10}, DDERR_INVALIDRECT, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Brings back the old picture, so that pixels written by the case before can't pass as
        // written by this one.
        paint(target, 16, destinationValue);
        RECT sourceRect = c.sourceRect, destinationRect = c.destinationRect;
        EXPECT_EQ(destination->Blt(&destinationRect, source, &sourceRect, DDBLT_WAIT, nullptr), c.result);
        const Pixels from = pixelsOf(source);
        // Refused cases have empty rectangles, so these sizes are 0 there. They are not divided
        // by, since the model scales just when the result is DD_OK.
        const LONG readWidth = c.readFrom.right - c.readFrom.left, readHeight = c.readFrom.bottom - c.readFrom.top;
        const LONG width = c.writtenTo.right - c.writtenTo.left, height = c.writtenTo.bottom - c.writtenTo.top;
        int wrong = 0;
        for (DWORD y = 0; y < target.height && wrong < 5; ++y)
            for (DWORD x = 0; x < target.width && wrong < 5; ++x) {
                // The unchanged pixel is the default, which covers both the area around a copy and
                // the whole surface after a refusal.
                DWORD want = destinationValue(16, y, x);
                if (c.result == DD_OK && inside(c.writtenTo, y, x))
                    want = from.get(c.readFrom.top + stepped(y - c.writtenTo.top, readHeight, height),
                                    c.readFrom.left + stepped(x - c.writtenTo.left, readWidth, width));
                if (target.get(y, x) != want) {
                    ++wrong;
                    ADD_FAILURE() << "row " << y << " column " << x << ": " << std::hex << target.get(y, x)
                                  << ", expected " << want;
                }
            }
    }
}

// The pixels of a surface as Lock hands them out, one value each, row after row.
std::vector<DWORD> lockedValues(IDirectDrawSurface7 *surface)
{
    // Goes through Lock and not through the descriptor's pointer, so the result is what a game
    // would see.
    std::vector<DWORD> values;
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
    // After a failed Lock there is no memory to read and nothing to unlock; the caller gets an
    // empty list, which won't equal a real one.
    if (!desc.lpSurface)
        return values;
    const DWORD bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
    for (DWORD y = 0; y < desc.dwHeight; ++y)
        for (DWORD x = 0; x < desc.dwWidth; ++x) {
            DWORD value = 0;
            // Steps by the locked pitch, so unlike Pixels this also holds for padded rows. The
            // copy of just the pixel's bytes keeps the unused high ones at zero.
            memcpy(&value, static_cast<const BYTE *>(desc.lpSurface) + y * desc.lPitch + x * bytes, bytes);
            values.push_back(value);
        }
    EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
    return values;
}

// Turns the values 0, 1 and 2 into "0 1 2", so that a failed comparison shows the whole row as
// text. An empty list gives an empty text.
std::string valuesText(const std::vector<DWORD> &values)
{
    std::string text;
    for (DWORD value : values)
        text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

// A sprite of four pixels with the values 1 to 4 is drawn onto a cleared row of eight. The part
// outside has to be cut away, not squeezed into what remains visible.
TEST_F(Blitter, ASpritePartlyOffTheSurfaceShowsItsVisiblePartUnscaled)
{
    struct Case {
        const char *name;
        bool fast;
        RECT to;
        DWORD ddfx;
        // The whole row after the drawing, so pixels written beside the sprite are noticed as
        // well.
        const char *expected;
    };
    // Mirrored, the sprite reads 4 3 2 1. Over the right edge its first two pixels remain, 4 3,
    // and over the left edge its last two, 2 1. Cutting the source before mirroring would give the
    // wrong pair. Magnified twice it reads 1 1 2 2 3 3 4 4, of which the first four fit.
    const Case cases[] = {
        {"hanging over the right edge", false, {6, 0, 10, 1}, 0, "0 0 0 0 0 0 1 2"},
        {"hanging over the left edge", false, {-2, 0, 2, 1}, 0, "3 4 0 0 0 0 0 0"},
        {"mirrored over the right edge", false, {6, 0, 10, 1}, DDBLTFX_MIRRORLEFTRIGHT, "0 0 0 0 0 0 4 3"},
        {"mirrored over the left edge", false, {-2, 0, 2, 1}, DDBLTFX_MIRRORLEFTRIGHT, "2 1 0 0 0 0 0 0"},
        {"magnified twice over the right edge", false, {4, 0, 12, 1}, 0, "0 0 0 0 1 1 2 2"},
    };
    // The values 1 to 4 fit into eight bits, so one expected text holds for all four depths.
    for (DWORD bits : {8u, 16u, 24u, 32u})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + " bits");
            IDirectDrawSurface7 *sprite = surface(4, 1, bits);
            IDirectDrawSurface7 *screen = surface(8, 1, bits);
            ASSERT_NE(sprite, nullptr);
            ASSERT_NE(screen, nullptr);
            Pixels spritePixels = pixelsOf(sprite);
            for (DWORD x = 0; x < 4; ++x)
                spritePixels.set(0, x, x + 1);
            // Eight pixels of bits / 8 bytes each, which is the whole one-row surface.
            memset(pixelsOf(screen).bits, 0, 8 * bits / 8);
            RECT to = c.to;
            DDBLTFX fx = {};
            fx.dwSize = sizeof(fx);
            fx.dwDDFX = c.ddfx;
            if (c.fast)
                ASSERT_EQ(screen->BltFast(DWORD(to.left), DWORD(to.top), sprite, nullptr, DDBLTFAST_WAIT), DD_OK);
            else
                ASSERT_EQ(screen->Blt(&to, sprite, nullptr, c.ddfx ? DDBLT_DDFX : DDBLT_WAIT, &fx), DD_OK);
            EXPECT_EQ(valuesText(lockedValues(screen)), c.expected);
        }
}

// For each pair, three ways of copying are tried: a plain Blt, a keyed and scaled Blt, and a keyed
// BltFast. The destination must read the same after all of them.
TEST_F(Blitter, ACopyBetweenDepthsIsRefusedAndChangesNothing)
{
    const struct {
        DWORD from, to;
    } pairs[] = {{8, 16}, {16, 8}, {16, 32}, {32, 16}, {24, 32}, {32, 24}, {8, 24}};
    for (const auto &pair : pairs) {
        SCOPED_TRACE(std::to_string(pair.from) + " onto " + std::to_string(pair.to) + " bits");
        IDirectDrawSurface7 *source = surface(16, 8, pair.from);
        IDirectDrawSurface7 *destination = surface(16, 8, pair.to);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(destination, nullptr);
        paint(pixelsOf(source), pair.from, sourceValue);
        paint(pixelsOf(destination), pair.to, destinationValue);
        // Saved after painting, so that a refused call which cleared or filled the surface would
        // show.
        const std::vector<DWORD> before = lockedValues(destination);
        DDCOLORKEY key = {0, 0};
        // Gives the keyed calls a key to work with, so that the difference in depth is what
        // remains to refuse.
        ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
        // As a target this is half as wide as the source, so the Blt would have to shrink; as
        // BltFast's source rectangle it is copied at its own size.
        RECT half = {0, 0, 8, 8};
        EXPECT_EQ(destination->Blt(nullptr, source, nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDPIXELFORMAT);
        EXPECT_EQ(destination->Blt(&half, source, nullptr, DDBLT_KEYSRC, nullptr), DDERR_INVALIDPIXELFORMAT);
        EXPECT_EQ(destination->BltFast(0, 0, source, &half, DDBLTFAST_SRCCOLORKEY), DDERR_INVALIDPIXELFORMAT);
        EXPECT_EQ(lockedValues(destination), before);
    }
}

TEST_F(Blitter, RefusalsAndTheirResults)
{
    // Both surfaces have the same size and depth, so that each refusal below comes from the
    // argument under test.
    IDirectDrawSurface7 *source = surface(16, 16, 16);
    IDirectDrawSurface7 *destination = surface(16, 16, 16);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    paint(pixelsOf(destination), 16, destinationValue);
    // Compared after the first group of calls, including the one that succeeds with nothing to do.
    const std::vector<BYTE> untouched = pixelsOf(destination).copy();

    // Flags that read the DDBLTFX, without one.
    for (DWORD flags : {DWORD(DDBLT_COLORFILL), DWORD(DDBLT_DEPTHFILL), DWORD(DDBLT_DDFX), DWORD(DDBLT_KEYSRCOVERRIDE)})
        EXPECT_EQ(destination->Blt(nullptr, source, nullptr, flags, nullptr), DDERR_INVALIDPARAMS) << std::hex << flags;
    // A pointer that is no surface of the library is not read.
    struct NotASurface {
        // A surface begins with a pointer to its method table. This one is null, so calling a
        // method through the object would fault.
        void *table = nullptr;
    } stranger;
    EXPECT_EQ(destination->Blt(nullptr, reinterpret_cast<IDirectDrawSurface7 *>(&stranger), nullptr, 0, nullptr),
              E_INVALIDARG);
    // No source and no fill: nothing to do.
    EXPECT_EQ(destination->Blt(nullptr, nullptr, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // One comparison covers all the Blt calls above, as none of them may have written a pixel.
    EXPECT_EQ(pixelsOf(destination).copy(), untouched);

    // Unlike Blt, which returns DD_OK without a source, BltFast refuses a null source.
    EXPECT_EQ(destination->BltFast(0, 0, nullptr, nullptr, 0), E_INVALIDARG);
    // The width is 0 and the height 4; one side without extent is enough to make the rectangle
    // invalid.
    RECT empty = {4, 4, 4, 8};
    EXPECT_EQ(destination->BltFast(0, 0, source, &empty, 0), DDERR_INVALIDRECT);
    // A position outside the surface is no rectangle in it; BltFast does not clip, so one
    // that reaches past an edge is none either.
    EXPECT_EQ(destination->BltFast(40, 0, source, nullptr, 0), DDERR_INVALIDRECT);
    // The position is unsigned, and this value is what -16 becomes. Adding the source width of 16
    // in 32 bits wraps to 0, so a check of the right edge alone could mistake it for a fit.
    EXPECT_EQ(destination->BltFast(0xFFFFFFF0, 0, source, nullptr, 0), DDERR_INVALIDRECT);
    // Eight pixels each way on a 16 pixel surface: position 9 ends at 17 and is refused, while
    // position 8 ends at 16 and fits exactly.
    RECT quarter = {0, 0, 8, 8};
    EXPECT_EQ(destination->BltFast(9, 0, source, &quarter, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
    EXPECT_EQ(destination->BltFast(0, 9, source, &quarter, DDBLTFAST_SRCCOLORKEY), DDERR_INVALIDRECT);
    // The whole source is as large as the destination, so any offset other than 0 reaches past the
    // edge.
    EXPECT_EQ(destination->BltFast(1, 1, source, nullptr, 0), DDERR_INVALIDRECT);
    EXPECT_EQ(destination->BltFast(8, 8, source, &quarter, 0), DD_OK) << "up to the corner";
    paint(pixelsOf(destination), 16, destinationValue);
    EXPECT_EQ(pixelsOf(destination).copy(), untouched);

    IDirectDrawSurface *first = nullptr;
    IDirectDrawSurface2 *second = nullptr;
    IDirectDrawSurface3 *third = nullptr;
    IDirectDrawSurface4 *fourth = nullptr;
    ASSERT_EQ(destination->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&first)), S_OK);
    ASSERT_EQ(destination->QueryInterface(IID_IDirectDrawSurface2, reinterpret_cast<void **>(&second)), S_OK);
    ASSERT_EQ(destination->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(&third)), S_OK);
    ASSERT_EQ(destination->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&fourth)), S_OK);
    // The batch is otherwise empty. Each of the five interface versions must answer E_NOTIMPL,
    // whatever it is given.
    DDBLTBATCH batch = {};
    EXPECT_EQ(first->BltBatch(&batch, 1, 0), E_NOTIMPL);
    EXPECT_EQ(second->BltBatch(&batch, 1, 0), E_NOTIMPL);
    EXPECT_EQ(third->BltBatch(&batch, 1, 0), E_NOTIMPL);
    EXPECT_EQ(fourth->BltBatch(&batch, 1, 0), E_NOTIMPL);
    EXPECT_EQ(destination->BltBatch(&batch, 1, 0), E_NOTIMPL);
    // Gives back just the four interfaces asked for here; destination itself belongs to the
    // fixture.
    first->Release();
    second->Release();
    third->Release();
    fourth->Release();
}

// Runs the same copy through BltFast and Blt onto two equal surfaces and compares their bytes.
// What a right copy looks like is settled by the tests of Blt, so this one needs no model of its
// own.
TEST_F(Blitter, BltFastIsBltWithTheSourceRectanglesSizeAndOneColourKey)
{
    IDirectDrawSurface7 *source = surface(20, 20, 8);
    ASSERT_NE(source, nullptr);
    paint(pixelsOf(source), 8, sourceValue);
    // A range wide enough that some source pixels are left out and some copied, so that ignoring
    // the key changes the result.
    DDCOLORKEY sourceKey = {0, 0x60};
    ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT | DDCKEY_COLORSPACE, &sourceKey), DD_OK);

    struct Case {
        const char *name;
        // The flags for BltFast; the member after it holds the Blt flags that must have the same
        // effect.
        DWORD trans;
        DWORD bltFlags;
        bool withRect;
    };
    // With both key flags set, the source key wins and the destination key is ignored, so the Blt
    // beside it asks for DDBLT_KEYSRC alone.
    const Case cases[] = {
        {"both keys: only the source key", DDBLTFAST_SRCCOLORKEY | DDBLTFAST_DESTCOLORKEY, DDBLT_KEYSRC, true},
        {"destination key", DDBLTFAST_DESTCOLORKEY, DDBLT_KEYDEST, true},
        {"no key, waiting", DDBLTFAST_NOCOLORKEY | DDBLTFAST_WAIT, DDBLT_WAIT, true},
        {"the whole source", DDBLTFAST_NOCOLORKEY, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7 *byFast = surface(40, 40, 8);
        IDirectDrawSurface7 *byBlt = surface(40, 40, 8);
        ASSERT_NE(byFast, nullptr);
        ASSERT_NE(byBlt, nullptr);
        DDCOLORKEY destinationKey = {0x20, 0x90};
        // Both targets get the same picture and the same key, so a difference afterwards can come
        // from the copy alone.
        for (IDirectDrawSurface7 *target : {byFast, byBlt}) {
            paint(pixelsOf(target), 8, destinationValue);
            ASSERT_EQ(target->SetColorKey(DDCKEY_DESTBLT | DDCKEY_COLORSPACE, &destinationKey), DD_OK);
        }
        RECT sourceRect = {2, 3, 12, 13};
        // Starts at the position given to BltFast and is 10 x 10 like the source rectangle. Blt
        // scales when sizes differ, so the two must match.
        RECT destinationRect = {5, 5, 15, 15};
        // The 20 x 20 counterpart for the case that copies the whole source. Passing null to Blt
        // instead would stretch the source over all 40 x 40 pixels.
        RECT wholeAt = {5, 5, 25, 25};
        EXPECT_EQ(byFast->BltFast(5, 5, source, c.withRect ? &sourceRect : nullptr, c.trans), DD_OK);
        EXPECT_EQ(byBlt->Blt(c.withRect ? &destinationRect : &wholeAt, source, c.withRect ? &sourceRect : nullptr,
                             c.bltFlags, nullptr),
                  DD_OK);
        EXPECT_EQ(pixelsOf(byFast).copy(), pixelsOf(byBlt).copy());
        EXPECT_NE(pixelsOf(byFast).copy(), std::vector<BYTE>(pixelsOf(byFast).copy().size(), 0));
    }
}

// Copies between the same two surfaces through each of the five interface versions, with Blt and
// with BltFast. Source and target pointers are of the same version in each call, as the method
// signatures demand.
TEST_F(Blitter, EveryInterfaceVersionCopies)
{
    IDirectDrawSurface7 *source7 = surface(24, 16, 32);
    ASSERT_NE(source7, nullptr);
    paint(pixelsOf(source7), 32, sourceValue);
    // Both surfaces have equal size, depth and packed rows, so a full copy has to reproduce these
    // bytes exactly.
    const std::vector<BYTE> expected = pixelsOf(source7).copy();

    // Paints the destination again before each of the two copies; otherwise BltFast could do
    // nothing and pass on the picture Blt left behind.
    auto check = [&](const char *name, IDirectDrawSurface7 *destination, auto blit, auto blitFast) {
        SCOPED_TRACE(name);
        paint(pixelsOf(destination), 32, destinationValue);
        EXPECT_EQ(blit(), DD_OK);
        EXPECT_EQ(pixelsOf(destination).copy(), expected) << "Blt";
        paint(pixelsOf(destination), 32, destinationValue);
        EXPECT_EQ(blitFast(), DD_OK);
        EXPECT_EQ(pixelsOf(destination).copy(), expected) << "BltFast";
    };
    // Returns an untyped pointer, so the cast at the call must name the interface that belongs to
    // the IID. Each call adds a reference, which is released at the end of the test.
    auto as = [](IUnknown *object, REFIID iid) {
        void *out = nullptr;
        EXPECT_EQ(object->QueryInterface(iid, &out), S_OK);
        return out;
    };
    IDirectDrawSurface7 *destination = surface(24, 16, 32);
    ASSERT_NE(destination, nullptr);

    auto *source1 = static_cast<IDirectDrawSurface *>(as(source7, IID_IDirectDrawSurface));
    auto *target1 = static_cast<IDirectDrawSurface *>(as(destination, IID_IDirectDrawSurface));
    check("IDirectDrawSurface", destination, [&] { return target1->Blt(nullptr, source1, nullptr, 0, nullptr); },
          [&] { return target1->BltFast(0, 0, source1, nullptr, 0); });
    auto *source2 = static_cast<IDirectDrawSurface2 *>(as(source7, IID_IDirectDrawSurface2));
    auto *target2 = static_cast<IDirectDrawSurface2 *>(as(destination, IID_IDirectDrawSurface2));
    check("IDirectDrawSurface2", destination, [&] { return target2->Blt(nullptr, source2, nullptr, 0, nullptr); },
          [&] { return target2->BltFast(0, 0, source2, nullptr, 0); });
    auto *source3 = static_cast<IDirectDrawSurface3 *>(as(source7, IID_IDirectDrawSurface3));
    auto *target3 = static_cast<IDirectDrawSurface3 *>(as(destination, IID_IDirectDrawSurface3));
    check("IDirectDrawSurface3", destination, [&] { return target3->Blt(nullptr, source3, nullptr, 0, nullptr); },
          [&] { return target3->BltFast(0, 0, source3, nullptr, 0); });
    auto *source4 = static_cast<IDirectDrawSurface4 *>(as(source7, IID_IDirectDrawSurface4));
    auto *target4 = static_cast<IDirectDrawSurface4 *>(as(destination, IID_IDirectDrawSurface4));
    check("IDirectDrawSurface4", destination, [&] { return target4->Blt(nullptr, source4, nullptr, 0, nullptr); },
          [&] { return target4->BltFast(0, 0, source4, nullptr, 0); });
    // The latest version needs no conversion, as the fixture's surfaces are already of that type.
    check("IDirectDrawSurface7", destination, [&] { return destination->Blt(nullptr, source7, nullptr, 0, nullptr); },
          [&] { return destination->BltFast(0, 0, source7, nullptr, 0); });
    // The list is typed as IUnknown because the eight pointers have four different types. The two
    // surfaces themselves stay with the fixture.
    for (IUnknown *object : std::initializer_list<IUnknown *>{source1, target1, source2, target2, source3, target3,
                                                              source4, target4})
        object->Release();
}

// DDBLT_KEYDESTOVERRIDE takes the destination key from the DDBLTFX: a copy over a surface
// holding a square of that colour changes only the square, whether or not the surface has a
// key of its own, through the first and the latest interface.
TEST_F(Blitter, ADestinationKeyOverrideWritesOnlyOverTheKeyColour)
{
    constexpr DWORD side = 40;
    // 10 x 10 pixels, which is the 100 expected to change at the end.
    const RECT square = {12, 9, 22, 19};
    for (DWORD bits : {8u, 16u, 32u})
        for (bool throughVersion1 : {true, false}) {
            SCOPED_TRACE(std::to_string(bits) + (throughVersion1 ? " bits, IDirectDrawSurface" : " bits, IDirectDrawSurface7"));
            IDirectDrawSurface7 *source = surface(side, side, bits);
            IDirectDrawSurface7 *destination = surface(side, side, bits);
            ASSERT_NE(source, nullptr);
            ASSERT_NE(destination, nullptr);
            // Both values fit into eight bits, so the mask leaves them as they are at each depth
            // tried here.
            const DWORD key = 0x5A & maskOfDepth(bits), other = 0x33 & maskOfDepth(bits);
            Pixels to = pixelsOf(destination);
            for (DWORD y = 0; y < side; ++y)
                for (DWORD x = 0; x < side; ++x)
                    to.set(y, x, inside(square, y, x) ? key : other);
            Pixels from = pixelsOf(source);
            // The values run from 0x80 to 0xBF, so none equals the key 0x5A or the surrounding
            // 0x33, and a copied pixel can be told from an old one.
            for (DWORD y = 0; y < side; ++y)
                for (DWORD x = 0; x < side; ++x)
                    from.set(y, x, 0x80 + (x + y) % 64);
            // The surface's own key, which the override stands in for.
            DDCOLORKEY ownKey = {other, other};
            // Deliberately set to the surrounding colour. If Blt used this key and not the
            // override, the 1500 pixels around the square would change and the square would stay.
            ASSERT_EQ(destination->SetColorKey(DDCKEY_DESTBLT, &ownKey), DD_OK);

            DDBLTFX fx = {};
            fx.dwSize = sizeof(fx);
            // Low and high end are equal, so the key is one exact colour and not a range.
            fx.ddckDestColorkey = {key, key};
            if (throughVersion1) {
                IDirectDrawSurface *source1 = nullptr, *destination1 = nullptr;
                ASSERT_EQ(source->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&source1)), S_OK);
                ASSERT_EQ(destination->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&destination1)), S_OK);
                // The DDBLTFX structure is the same for both interface versions, so one fx serves
                // both branches.
                EXPECT_EQ(destination1->Blt(nullptr, source1, nullptr, DDBLT_KEYDESTOVERRIDE | DDBLT_WAIT, &fx), DD_OK);
                destination1->Release();
                source1->Release();
            } else {
                EXPECT_EQ(destination->Blt(nullptr, source, nullptr, DDBLT_KEYDESTOVERRIDE | DDBLT_WAIT, &fx), DD_OK);
            }
            to = pixelsOf(destination);
            int changed = 0, wrong = 0;
            for (DWORD y = 0; y < side; ++y)
                for (DWORD x = 0; x < side; ++x) {
                    // Source and destination have the same size, so a pixel of the square takes
                    // the source value of its own position.
                    const DWORD want = inside(square, y, x) ? 0x80 + (x + y) % 64 : other;
                    // Counts pixels that differ from the surrounding colour. An untouched square
                    // of 0x5A would count too, so it is the comparison with the wanted value that
                    // proves the copy.
                    changed += to.get(y, x) != other;
                    // The count of wrong pixels goes on while the messages stop after three, so
                    // the loop still visits each pixel and the total of changed ones stays right.
                    if (to.get(y, x) != want && ++wrong <= 3)
                        ADD_FAILURE() << "row " << y << " column " << x << ": " << std::hex << to.get(y, x)
                                      << ", expected " << want;
                }
            EXPECT_EQ(changed, 100) << "only the square of the key colour changes";
        }
}

TEST_F(Blitter, ATextureDestinationIsCopiedInto)
{
    IDirectDrawSurface7 *source = surface(32, 32, 16);
    // Differs from the source in its caps alone, DDSCAPS_TEXTURE in place of
    // DDSCAPS_OFFSCREENPLAIN, so a failure points at how texture surfaces are handled.
    IDirectDrawSurface7 *texture = surface(32, 32, 16, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(texture, nullptr);
    paint(pixelsOf(source), 16, sourceValue);
    EXPECT_EQ(texture->Blt(nullptr, source, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Size, depth and row length are the same on both sides, so the raw bytes can be compared
    // without a model.
    EXPECT_EQ(pixelsOf(texture).copy(), pixelsOf(source).copy());
}

} // namespace
