// Blt onto the primary surface through the built ddraw.dll, in a window: copies and colour
// fills reach the screen, the primary's rectangles are screen coordinates, a sprite partly
// off the screen shows its visible part at its own scale, and a back buffer blitted into
// shows after Flip.
#include "blt_screen_support.h"

namespace {

using namespace screen_support;

constexpr DWORD width = 640, height = 480;
constexpr WORD red565 = 0xF800, green565 = 0x07E0, blue565 = 0x001F, yellow565 = 0xFFE0;

class BltOnScreen : public ScreenFixture {
protected:
    void SetUp() override { startDevice(width, height, 16); }
};

TEST_F(BltOnScreen, ACopyOntoThePrimaryAppearsOnScreen)
{
    IDirectDrawSurface7 *primary = createPrimary();
    IDirectDrawSurface7 *picture = createOffscreen(width, height);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(picture, nullptr);
    // Red on the left, green on the right, with a blue square top left.
    WORD *pixels = reinterpret_cast<WORD *>(memoryOf(picture));
    for (DWORD y = 0; y < height; ++y)
        for (DWORD x = 0; x < width; ++x)
            pixels[y * width + x] = x < 64 && y < 64 ? blue565 : x < width / 2 ? red565 : green565;

    RECT onScreen = clientOnScreen(window, {0, 0, LONG(width), LONG(height)});
    ASSERT_EQ(primary->Blt(&onScreen, picture, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_SCREEN_COLOUR(window, 100, 200, red);
    EXPECT_SCREEN_COLOUR(window, 500, 300, green);
    EXPECT_SCREEN_COLOUR(window, 10, 10, blue);
    EXPECT_SCREEN_COLOUR(window, 639, 479, green);

    // A later, smaller copy changes only its rectangle: the rest stays on the screen.
    RECT strip = {0, 0, 64, 64};
    RECT stripOnScreen = clientOnScreen(window, {300, 400, 364, 464});
    ASSERT_EQ(primary->Blt(&stripOnScreen, picture, &strip, 0, nullptr), DD_OK);
    EXPECT_SCREEN_COLOUR(window, 330, 430, blue);
    EXPECT_SCREEN_COLOUR(window, 100, 200, red);
}

TEST_F(BltOnScreen, AColourFillOfThePrimaryAppearsOnScreen)
{
    IDirectDrawSurface7 *primary = createPrimary();
    ASSERT_NE(primary, nullptr);
    fillClientRect(primary, {0, 0, LONG(width), LONG(height)}, blue565);
    EXPECT_SCREEN_COLOUR(window, 320, 240, blue);
    fillClientRect(primary, {200, 150, 300, 250}, yellow565);
    EXPECT_SCREEN_COLOUR(window, 250, 200, yellow);
    EXPECT_SCREEN_COLOUR(window, 199, 200, blue);
    EXPECT_SCREEN_COLOUR(window, 300, 250, blue);
}

TEST_F(BltOnScreen, ASpriteHangingOverTheEdgeShowsItsVisiblePartUnscaled)
{
    IDirectDrawSurface7 *primary = createPrimary();
    IDirectDrawSurface7 *sprite = createOffscreen(64, 32);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(sprite, nullptr);
    fillClientRect(primary, {0, 0, LONG(width), LONG(height)}, 0);
    // Red on the left half, green on the right: half of it hangs past the right edge.
    WORD *pixels = reinterpret_cast<WORD *>(memoryOf(sprite));
    for (DWORD y = 0; y < 32; ++y)
        for (DWORD x = 0; x < 64; ++x)
            pixels[y * 64 + x] = x < 32 ? red565 : green565;
    RECT onScreen = clientOnScreen(window, {LONG(width) - 32, 100, LONG(width) + 32, 132});
    ASSERT_EQ(primary->Blt(&onScreen, sprite, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // Squeezed into the visible half it would show green at the edge.
    EXPECT_SCREEN_COLOUR(window, width - 30, 110, red);
    EXPECT_SCREEN_COLOUR(window, width - 2, 110, red);
    EXPECT_SCREEN_COLOUR(window, width - 40, 110, black);

    // BltFast does not clip: past the corner of an off-screen surface of the screen's size it
    // copies nothing and says so; up to the corner it copies.
    IDirectDrawSurface7 *screen = createOffscreen(width, height);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->BltFast(width - 16, height - 16, sprite, nullptr, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
    SurfacePixels copied = lockedPixels(screen);
    ASSERT_EQ(copied.width, width);
    for (DWORD x = width - 16; x < width; ++x)
        EXPECT_NE(copied.at(x, height - 1), red565) << "column " << x;
    RECT corner = {0, 0, 16, 16};
    ASSERT_EQ(screen->BltFast(width - 16, height - 16, sprite, &corner, DDBLTFAST_WAIT), DD_OK);
    copied = lockedPixels(screen);
    for (DWORD x = width - 16; x < width; ++x)
        EXPECT_EQ(copied.at(x, height - 1), red565) << "column " << x;
}

TEST_F(BltOnScreen, InAWindowThePrimarysRectanglesAreScreenCoordinates)
{
    IDirectDrawSurface7 *primary = createPrimary();
    ASSERT_NE(primary, nullptr);
    fillClientRect(primary, {0, 0, LONG(width), LONG(height)}, 0);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    ASSERT_GT(origin.x, 0) << "the window's client area does not start at the screen's origin";
    ASSERT_GT(origin.y, 0);

    // No rectangle: the whole surface, as screen coordinates, clamped to the surface.
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = red565;
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    const SurfacePixels pixels = lockedPixels(primary);
    ASSERT_EQ(pixels.width, width);
    const LONG filledWidth = LONG(width) - origin.x, filledHeight = LONG(height) - origin.y;
    int wrong = 0;
    for (DWORD y = 0; y < height && wrong < 5; ++y)
        for (DWORD x = 0; x < width && wrong < 5; ++x) {
            const DWORD want = LONG(x) < filledWidth && LONG(y) < filledHeight ? red565 : 0;
            if (pixels.at(x, y) != want) {
                ++wrong;
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << pixels.at(x, y) << ", expected " << want;
            }
        }
    EXPECT_SCREEN_COLOUR(window, 0, 0, red);
    EXPECT_SCREEN_COLOUR(window, filledWidth, filledHeight, black);
}

// A source rectangle on the primary is in screen coordinates as well: a copy from the
// window's rectangle reads what a copy onto that rectangle wrote.
TEST_F(BltOnScreen, InAWindowThePrimarysSourceRectangleIsScreenCoordinatesToo)
{
    IDirectDrawSurface7 *primary = createPrimary();
    ASSERT_NE(primary, nullptr);
    IDirectDrawSurface7 *copy = createOffscreen(20, 20);
    ASSERT_NE(copy, nullptr);
    fillClientRect(primary, {0, 0, LONG(width), LONG(height)}, 0);
    const RECT square = {10, 10, 30, 30};
    fillClientRect(primary, square, red565);

    RECT onScreen = clientOnScreen(window, square);
    ASSERT_EQ(copy->Blt(nullptr, primary, &onScreen, DDBLT_WAIT, nullptr), DD_OK);
    const SurfacePixels copied = lockedPixels(copy);
    ASSERT_EQ(copied.width, 20u);
    int wrong = 0;
    for (DWORD y = 0; y < 20; ++y)
        for (DWORD x = 0; x < 20; ++x)
            if (copied.at(x, y) != red565 && ++wrong <= 3)
                ADD_FAILURE() << "(" << x << ", " << y << ") is " << std::hex << copied.at(x, y);

    // Onto the primary from the primary, one rectangle to the next on the screen.
    const RECT beside = {40, 10, 60, 30};
    RECT besideOnScreen = clientOnScreen(window, beside);
    ASSERT_EQ(primary->Blt(&besideOnScreen, primary, &onScreen, DDBLT_WAIT, nullptr), DD_OK);
    const SurfacePixels screen = lockedPixels(primary);
    EXPECT_EQ(screen.at(45, 15), red565);
    EXPECT_EQ(screen.at(35, 15), 0u);
}

TEST_F(BltOnScreen, ABackBufferBlittedIntoShowsAfterFlipInEveryVersion)
{
    IDirectDrawSurface7 *front = createFlipChain();
    ASSERT_NE(front, nullptr);
    DDSCAPS2 caps = {};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface7 *back = nullptr;
    ASSERT_EQ(front->GetAttachedSurface(&caps, &back), DD_OK);
    surfaces.push_back(back);
    IDirectDrawSurface7 *picture = createOffscreen(width, height);
    ASSERT_NE(picture, nullptr);
    WORD *pixels = reinterpret_cast<WORD *>(memoryOf(picture));

    IDirectDrawSurface *back1 = nullptr;
    IDirectDrawSurface4 *back4 = nullptr;
    ASSERT_EQ(back->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&back1)), S_OK);
    ASSERT_EQ(back->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&back4)), S_OK);
    IDirectDrawSurface *picture1 = nullptr;
    IDirectDrawSurface4 *picture4 = nullptr;
    ASSERT_EQ(picture->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&picture1)), S_OK);
    ASSERT_EQ(picture->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&picture4)), S_OK);
    const struct {
        const char *name;
        WORD colour;
        NamedColour shown;
        HRESULT (*blit)(IDirectDrawSurface *, IDirectDrawSurface4 *, IDirectDrawSurface7 *, IDirectDrawSurface *,
                        IDirectDrawSurface4 *, IDirectDrawSurface7 *);
    } versions[] = {
        // A back buffer's rectangles are its own, also in a window.
        {"IDirectDrawSurface", red565, red,
         [](IDirectDrawSurface *b, IDirectDrawSurface4 *, IDirectDrawSurface7 *, IDirectDrawSurface *p,
            IDirectDrawSurface4 *, IDirectDrawSurface7 *) { return b->Blt(nullptr, p, nullptr, DDBLT_WAIT, nullptr); }},
        // Through the later versions the upload waits for the Flip.
        {"IDirectDrawSurface4", green565, green,
         [](IDirectDrawSurface *, IDirectDrawSurface4 *b, IDirectDrawSurface7 *, IDirectDrawSurface *,
            IDirectDrawSurface4 *p, IDirectDrawSurface7 *) { return b->BltFast(0, 0, p, nullptr, DDBLTFAST_WAIT); }},
        {"IDirectDrawSurface7", blue565, blue,
         [](IDirectDrawSurface *, IDirectDrawSurface4 *, IDirectDrawSurface7 *b, IDirectDrawSurface *,
            IDirectDrawSurface4 *, IDirectDrawSurface7 *p) { return b->Blt(nullptr, p, nullptr, 0, nullptr); }},
    };
    for (const auto &version : versions) {
        SCOPED_TRACE(version.name);
        for (DWORD i = 0; i < width * height; ++i)
            pixels[i] = version.colour;
        ASSERT_EQ(version.blit(back1, back4, back, picture1, picture4, picture), DD_OK);
        ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        EXPECT_SCREEN_COLOUR(window, 320, 240, version.shown);
        EXPECT_SCREEN_COLOUR(window, 639, 0, version.shown);
    }
    picture4->Release();
    picture1->Release();
    back4->Release();
    back1->Release();
}

} // namespace
