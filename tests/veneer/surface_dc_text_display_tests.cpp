// GetDC and ReleaseDC through the built ddraw.dll: text drawn with GDI on an 8-bit and a
// 16-bit primary surface reaches its memory and the screen, a palette change between two
// GetDC calls is honoured, the device context always shows the surface's current pixels and
// gives back exactly what GDI drew (also on 24-bit surfaces), and a foreign HDC or a second
// GetDC breaks nothing.
#include "blt_screen_support.h"

namespace {

using namespace screen_support;

constexpr DWORD width = 640, height = 480;
constexpr WORD red565 = 0xF800, blue565 = 0x001F, white565 = 0xFFFF;

// A font that draws whole pixels only (GDI smooths text by default).
HFONT sharpFont()
{
    return CreateFontW(-24, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
}

// Draws the text in the colour on a transparent background and says where it may have drawn.
RECT drawText(HDC dc, int x, int y, const wchar_t *text, COLORREF colour)
{
    HFONT font = sharpFont();
    HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    const int length = int(wcslen(text));
    SIZE extent = {};
    GetTextExtentPoint32W(dc, text, length, &extent);
    EXPECT_TRUE(TextOutW(dc, x, y, text, length));
    SelectObject(dc, previous);
    DeleteObject(font);
    // Bold glyphs may reach a little past their advance.
    return {x - 4, y - 4, x + extent.cx + 8, y + extent.cy + 4};
}

bool within(const RECT &rect, DWORD x, DWORD y)
{
    return LONG(x) >= rect.left && LONG(x) < rect.right && LONG(y) >= rect.top && LONG(y) < rect.bottom;
}

struct Census {
    int inside = 0;       // pixels of the expected value inside the text's box
    int elsewhere = 0;    // pixels of neither value, or the drawn value outside the box
    POINT first = {-1, -1};
};

// Every pixel holds the background or, inside the box, the drawn value.
Census countText(const SurfacePixels &pixels, const RECT &box, DWORD drawn, DWORD background)
{
    Census census;
    for (DWORD y = 0; y < pixels.height; ++y)
        for (DWORD x = 0; x < pixels.width; ++x) {
            const DWORD value = pixels.at(x, y);
            if (value == drawn && within(box, x, y)) {
                if (census.inside++ == 0)
                    census.first = {LONG(x), LONG(y)};
            } else if (value != background) {
                ++census.elsewhere;
            }
        }
    return census;
}

DWORD rgbOf(COLORREF colour) { return GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour); }

// A system-memory surface of 24 or 32 bits, red in the high bits.
DDSURFACEDESC2 rgbOffscreen(DWORD wide, DWORD high, DWORD bits)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = wide;
    desc.dwHeight = high;
    desc.ddpfPixelFormat.dwSize = sizeof(desc.ddpfPixelFormat);
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = bits;
    desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0xFF00;
    desc.ddpfPixelFormat.dwBBitMask = 0xFF;
    return desc;
}

class EightBitPrimary : public ScreenFixture {
protected:
    void SetUp() override { startDevice(width, height, 8); }
};

TEST_F(EightBitPrimary, TextReachesTheSurfaceAndTheScreenAndFollowsThePalette)
{
    IDirectDrawSurface7 *primary = createPrimary();
    ASSERT_NE(primary, nullptr);
    PALETTEENTRY entries[256] = {};
    entries[1] = {255, 0, 0, 0};
    entries[2] = {0, 255, 0, 0};
    entries[4] = {255, 255, 255, 0};
    IDirectDrawPalette *palette = createPalette(entries);
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(primary->SetPalette(palette), DD_OK);
    fillClientRect(primary, {0, 0, LONG(width), LONG(height)}, 0);

    HDC dc = nullptr;
    ASSERT_EQ(primary->GetDC(&dc), DD_OK);
    ASSERT_NE(dc, nullptr);
    const RECT firstBox = drawText(dc, 20, 20, L"HHHH", RGB(255, 0, 0));
    ASSERT_EQ(primary->ReleaseDC(dc), DD_OK);

    Census first = countText(lockedPixels(primary), firstBox, 1, 0);
    EXPECT_GT(first.inside, 40) << "the glyphs in palette index 1, the only red";
    EXPECT_EQ(first.elsewhere, 0) << "nothing but the glyphs changed";
    ASSERT_GE(first.first.x, 0);
    EXPECT_SCREEN_COLOUR(window, first.first.x, first.first.y, red);

    // Index 1 turns blue and index 5 is now the red one.
    PALETTEENTRY changed[5] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}, {255, 0, 0, 0}};
    ASSERT_EQ(palette->SetEntries(0, 1, 5, changed), DD_OK);
    EXPECT_SCREEN_COLOUR(window, first.first.x, first.first.y, blue);

    ASSERT_EQ(primary->GetDC(&dc), DD_OK);
    EXPECT_TRUE(closeColours(rgbOf(GetPixel(dc, first.first.x, first.first.y)), blue.rgb))
        << "the device context shows the new colours: " << describeColour(rgbOf(GetPixel(dc, first.first.x, first.first.y)));
    const RECT secondBox = drawText(dc, 20, 200, L"HHHH", RGB(255, 0, 0));
    ASSERT_EQ(primary->ReleaseDC(dc), DD_OK);

    const SurfacePixels after = lockedPixels(primary);
    Census second = countText(after, secondBox, 5, 0);
    EXPECT_GT(second.inside, 40) << "red is palette index 5 now";
    EXPECT_EQ(countText(after, firstBox, 1, 0).inside, first.inside) << "the first text keeps its index";
    ASSERT_GE(second.first.x, 0);
    EXPECT_SCREEN_COLOUR(window, second.first.x, second.first.y, red);
    EXPECT_SCREEN_COLOUR(window, first.first.x, first.first.y, blue);
}

TEST_F(EightBitPrimary, ASecondGetDCBeforeReleaseDCKeepsWhatTheFirstDrew)
{
    IDirectDrawSurface7 *primary = createPrimary();
    ASSERT_NE(primary, nullptr);
    PALETTEENTRY entries[256] = {};
    entries[4] = {255, 255, 255, 0};
    IDirectDrawPalette *palette = createPalette(entries);
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(primary->SetPalette(palette), DD_OK);
    fillClientRect(primary, {0, 0, LONG(width), LONG(height)}, 0);

    HDC first = nullptr, second = nullptr;
    ASSERT_EQ(primary->GetDC(&first), DD_OK);
    EXPECT_TRUE(SetPixelV(first, 3, 3, RGB(255, 255, 255)));
    ASSERT_EQ(primary->GetDC(&second), DD_OK);
    EXPECT_EQ(second, first) << "the same device context again";
    EXPECT_EQ(rgbOf(GetPixel(second, 3, 3)), white.rgb);
    EXPECT_TRUE(SetPixelV(second, 4, 3, RGB(255, 255, 255)));
    ASSERT_EQ(primary->ReleaseDC(second), DD_OK);
    const SurfacePixels pixels = lockedPixels(primary);
    EXPECT_EQ(pixels.at(3, 3), 4u);
    EXPECT_EQ(pixels.at(4, 3), 4u);
    EXPECT_EQ(pixels.at(5, 3), 0u);
}

class SixteenBitPrimary : public ScreenFixture {
protected:
    void SetUp() override { startDevice(width, height, 16); }
};

TEST_F(SixteenBitPrimary, TextChangesOnlyTheGlyphPixelsInMemoryAndOnScreen)
{
    IDirectDrawSurface7 *primary = createPrimary();
    ASSERT_NE(primary, nullptr);
    fillClientRect(primary, {0, 0, LONG(width), LONG(height)}, blue565);

    HDC dc = nullptr;
    ASSERT_EQ(primary->GetDC(&dc), DD_OK);
    EXPECT_TRUE(closeColours(rgbOf(GetPixel(dc, 5, 5)), blue.rgb)) << "the DC shows the surface's pixels";
    const RECT box = drawText(dc, 40, 40, L"Veneer", RGB(255, 255, 255));
    ASSERT_EQ(primary->ReleaseDC(dc), DD_OK);

    const SurfacePixels pixels = lockedPixels(primary);
    const Census text = countText(pixels, box, white565, blue565);
    EXPECT_GT(text.inside, 60);
    EXPECT_EQ(text.elsewhere, 0) << "only the glyph pixels changed";
    ASSERT_GE(text.first.x, 0);
    EXPECT_SCREEN_COLOUR(window, text.first.x, text.first.y, white);
    EXPECT_SCREEN_COLOUR(window, 5, 5, blue);

    // The second DC shows the surface as it is now, text included, and gives back nothing
    // when nothing is drawn.
    ASSERT_EQ(primary->GetDC(&dc), DD_OK);
    EXPECT_EQ(rgbOf(GetPixel(dc, text.first.x, text.first.y)), white.rgb);
    EXPECT_TRUE(closeColours(rgbOf(GetPixel(dc, 5, 5)), blue.rgb));
    ASSERT_EQ(primary->ReleaseDC(dc), DD_OK);
    EXPECT_EQ(lockedPixels(primary).data, pixels.data);
}

TEST_F(SixteenBitPrimary, ReleaseDCGivesBackExactlyWhatGdiDrew)
{
    // Odd width: each DIB row has two bytes of padding.
    IDirectDrawSurface7 *surface = createOffscreen(33, 40);
    ASSERT_NE(surface, nullptr);
    WORD *memory = reinterpret_cast<WORD *>(memoryOf(surface));
    for (DWORD i = 0; i < 33 * 40; ++i)
        memory[i] = 0x1111;

    HDC dc = nullptr;
    ASSERT_EQ(surface->GetDC(&dc), DD_OK);
    EXPECT_TRUE(SetPixelV(dc, 32, 1, RGB(255, 255, 255)));
    EXPECT_TRUE(SetPixelV(dc, 0, 2, RGB(255, 0, 0)));
    // A colour GDI turns into 0x506C, a value like any other.
    EXPECT_TRUE(SetPixelV(dc, 30, 30, RGB(82, 12, 99)));
    // Meanwhile the game writes a pixel itself: the release must not undo it.
    memory[10 * 33 + 10] = 0x2222;
    ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);

    for (DWORD y = 0; y < 40; ++y)
        for (DWORD x = 0; x < 33; ++x) {
            WORD want = 0x1111;
            if (x == 32 && y == 1)
                want = white565;
            else if (x == 0 && y == 2)
                want = red565;
            else if (x == 30 && y == 30)
                want = 0x506C;
            else if (x == 10 && y == 10)
                want = 0x2222;
            ASSERT_EQ(memory[y * 33 + x], want) << "(" << x << ", " << y << ")";
        }
}

TEST_F(SixteenBitPrimary, ThirtyTwoBitSurfacesShowTheirPixelsAndTakeGdisBack)
{
    IDirectDrawSurface7 *surface = createSurface(rgbOffscreen(20, 10, 32));
    ASSERT_NE(surface, nullptr);
    DWORD *memory = reinterpret_cast<DWORD *>(memoryOf(surface));
    for (DWORD i = 0; i < 200; ++i)
        memory[i] = 0xFF102030;
    HDC dc = nullptr;
    ASSERT_EQ(surface->GetDC(&dc), DD_OK);
    EXPECT_EQ(rgbOf(GetPixel(dc, 19, 9)), 0x102030u);
    EXPECT_TRUE(SetPixelV(dc, 19, 9, RGB(1, 2, 3)));
    ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);
    EXPECT_EQ(memory[199] & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(memory[198], 0xFF102030u) << "untouched pixels keep their top byte";
}

TEST_F(SixteenBitPrimary, TwentyFourBitSurfacesShowTheirPixelsAndTakeGdisBack)
{
    // An odd width: the DIB's rows are padded to whole words, the surface's are packed.
    constexpr DWORD wide = 21, high = 10;
    IDirectDrawSurface7 *surface = createSurface(rgbOffscreen(wide, high, 24));
    ASSERT_NE(surface, nullptr);
    BYTE *memory = memoryOf(surface);
    for (DWORD i = 0; i < wide * high; ++i) {
        memory[i * 3 + 0] = 0x30; // blue
        memory[i * 3 + 1] = 0x20; // green
        memory[i * 3 + 2] = 0x10; // red
    }
    HDC dc = nullptr;
    ASSERT_EQ(surface->GetDC(&dc), DD_OK);
    EXPECT_EQ(rgbOf(GetPixel(dc, 20, 9)), 0x102030u) << "the DC shows the surface's pixels";
    EXPECT_TRUE(SetPixelV(dc, 20, 9, RGB(1, 2, 3)));
    RECT bar = {0, 4, LONG(wide), 6};
    HBRUSH brush = CreateSolidBrush(RGB(0xAA, 0xBB, 0xCC));
    FillRect(dc, &bar, brush);
    DeleteObject(brush);
    ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);

    const SurfacePixels pixels = lockedPixels(surface);
    ASSERT_EQ(pixels.bytes, 3u);
    for (DWORD y = 0; y < high; ++y)
        for (DWORD x = 0; x < wide; ++x) {
            DWORD want = 0x102030;
            if (y == 4 || y == 5)
                want = 0xAABBCC;
            else if (x == 20 && y == 9)
                want = 0x010203;
            ASSERT_EQ(pixels.at(x, y), want) << "(" << x << ", " << y << ")";
        }
}

TEST_F(SixteenBitPrimary, AForeignHdcLeavesTheSurfacesDibIntact)
{
    IDirectDrawSurface7 *surface = createOffscreen(64, 64);
    ASSERT_NE(surface, nullptr);
    WORD *memory = reinterpret_cast<WORD *>(memoryOf(surface));
    EXPECT_EQ(surface->ReleaseDC(nullptr), E_INVALIDARG);

    HDC dc = nullptr;
    ASSERT_EQ(surface->GetDC(&dc), DD_OK);
    EXPECT_TRUE(SetPixelV(dc, 1, 1, RGB(255, 255, 255)));
    HDC stranger = CreateCompatibleDC(nullptr);
    ASSERT_EQ(surface->ReleaseDC(stranger), DD_OK);
    DeleteDC(stranger);
    EXPECT_EQ(memory[1 * 64 + 1], white565) << "what was drawn came back";

    // Round after round, the surface's DIB is still there to draw on.
    for (int round = 2; round < 6; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(surface->GetDC(&dc), DD_OK);
        HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
        DIBSECTION section = {};
        ASSERT_EQ(GetObjectW(bitmap, sizeof(section), &section), int(sizeof(section))) << "a DIB section is selected";
        EXPECT_NE(section.dsBm.bmBits, nullptr);
        EXPECT_EQ(section.dsBm.bmWidth, 64);
        EXPECT_TRUE(SetPixelV(dc, round, round, RGB(255, 0, 0)));
        ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);
        EXPECT_EQ(memory[round * 64 + round], red565);
    }
}

TEST_F(SixteenBitPrimary, ABltFromASurfaceWithItsDcOutTakesWhatGdiDrewAndKeepsTheDc)
{
    IDirectDrawSurface7 *source = createOffscreen(32, 32);
    IDirectDrawSurface7 *destination = createOffscreen(32, 32);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    HDC dc = nullptr;
    ASSERT_EQ(source->GetDC(&dc), DD_OK);
    EXPECT_TRUE(SetPixelV(dc, 7, 7, RGB(255, 255, 255)));
    ASSERT_EQ(destination->Blt(nullptr, source, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(reinterpret_cast<WORD *>(memoryOf(destination))[7 * 32 + 7], white565);

    // The game's HDC still works, and its release brings the next pixel.
    EXPECT_TRUE(SetPixelV(dc, 8, 8, RGB(255, 0, 0)));
    ASSERT_EQ(source->ReleaseDC(dc), DD_OK);
    const WORD *memory = reinterpret_cast<WORD *>(memoryOf(source));
    EXPECT_EQ(memory[7 * 32 + 7], white565);
    EXPECT_EQ(memory[8 * 32 + 8], red565);
}

TEST_F(SixteenBitPrimary, ABackBufferDrawnWithGdiShowsAfterFlipAndItsNextDcShowsItsNewPixels)
{
    IDirectDrawSurface7 *front = createFlipChain();
    ASSERT_NE(front, nullptr);
    DDSCAPS2 caps = {};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface7 *back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    surfaces.push_back(back);

    HDC dc = nullptr;
    ASSERT_EQ(back->GetDC(&dc), DD_OK);
    RECT whole = {0, 0, LONG(width), LONG(height)};
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &whole, brush);
    DeleteObject(brush);
    ASSERT_EQ(back->ReleaseDC(dc), DD_OK);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_SCREEN_COLOUR(window, 320, 240, green);

    // The back buffer now holds the other memory, still black: its DC shows that, not the
    // green its DIB held before.
    ASSERT_EQ(back->GetDC(&dc), DD_OK);
    EXPECT_EQ(rgbOf(GetPixel(dc, 320, 240)), black.rgb);
    const RECT box = drawText(dc, 100, 100, L"Flip", RGB(255, 255, 255));
    ASSERT_EQ(back->ReleaseDC(dc), DD_OK);
    const Census text = countText(lockedPixels(back), box, white565, 0);
    EXPECT_GT(text.inside, 20);
    EXPECT_EQ(text.elsewhere, 0);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    ASSERT_GE(text.first.x, 0);
    EXPECT_SCREEN_COLOUR(window, text.first.x, text.first.y, white);
    EXPECT_SCREEN_COLOUR(window, 5, 5, black);
}

} // namespace
