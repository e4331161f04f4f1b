// A program's own pixel buffer as a surface's memory, through the built ddraw.dll in a
// window: the sequence of a game library's windowed video driver (IDirectDraw2 and
// IDirectDrawSurface3, the buffer handed over with SetSurfaceDesc), and the same buffer
// given to CreateSurface.
#include "blt_screen_support.h"
#include "com_holder.h"
#include "surface_descriptors.h"

namespace {

using namespace screen_support;

constexpr DWORD width = 640, height = 480;
constexpr WORD red565 = 0xF800, green565 = 0x07E0, blue565 = 0x001F;

// The program's buffer: committed memory of its own, released only after the surface.
struct ProgramBuffer {
    explicit ProgramBuffer(size_t bytes)
        : pixels(static_cast<WORD *>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))),
          bytes(bytes)
    {
    }
    ~ProgramBuffer() { VirtualFree(pixels, 0, MEM_RELEASE); }
    bool stillCommitted() const
    {
        MEMORY_BASIC_INFORMATION region = {};
        return VirtualQuery(pixels, &region, sizeof region) && region.State == MEM_COMMIT &&
               region.RegionSize >= bytes;
    }
    WORD *pixels;
    size_t bytes;
};

const DDPIXELFORMAT rgb565 = rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0);

DDSURFACEDESC shortOffscreenDescriptor()
{
    return shortDescriptor(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, width, height));
}

// Where Lock puts the surface's pixels.
template <typename Surface>
void *lockedMemory(Surface *surface)
{
    DDSURFACEDESC locked = {};
    locked.dwSize = sizeof(locked);
    EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(surface->Unlock(locked.lpSurface), DD_OK);
    return locked.lpSurface;
}

class CallerMemoryOnScreen : public ScreenFixture {
protected:
    void startWithMode()
    {
        startDevice(width, height, 16);
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirectDraw2, directDraw2.outVoid()), DD_OK);
    }
    // The program's own start, without SetDisplayMode: a window whose client area has the
    // picture's size, and the NORMAL level; the primary's creation sets the mode up.
    void startWindowedProgram()
    {
        window = makeGameWindow(40, 30);
        ASSERT_NE(window, nullptr);
        sizeClientArea(width, height);
        IDirectDraw *first = nullptr;
        ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
        ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, directDraw2.outVoid()), DD_OK);
        ASSERT_EQ(first->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&directDraw)), DD_OK);
        first->Release();
        ASSERT_EQ(directDraw2->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    }
    void TearDown() override
    {
        clipper.reset();
        directDraw2.reset();
        ScreenFixture::TearDown();
    }

    // The primary with a clipper on the window, as a windowed program makes it.
    void makePrimaryWithClipper(ComHolder<IDirectDrawSurface> &primary)
    {
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        ASSERT_EQ(directDraw2->CreateSurface(&desc, primary.out(), nullptr), DD_OK);
        ASSERT_EQ(directDraw2->CreateClipper(0, clipper.out(), nullptr), DD_OK);
        ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
        ASSERT_EQ(primary->SetClipper(clipper.get()), DD_OK);
    }

    // Red on the left, green on the right, a blue square top left.
    static void drawPicture(WORD *pixels)
    {
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x)
                pixels[y * width + x] = x < 64 && y < 64 ? blue565 : x < width / 2 ? red565 : green565;
    }

    void expectPictureOnScreen()
    {
        EXPECT_SCREEN_COLOUR(window, 100, 200, red);
        EXPECT_SCREEN_COLOUR(window, 500, 300, green);
        EXPECT_SCREEN_COLOUR(window, 10, 10, blue);
        EXPECT_SCREEN_COLOUR(window, 639, 479, green);
    }

    void sizeClientArea(DWORD clientWidth, DWORD clientHeight)
    {
        // From the window's style as it is now, as such a program sizes its window.
        RECT frame = {0, 0, LONG(clientWidth), LONG(clientHeight)};
        AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(window, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongW(window, GWL_EXSTYLE)));
        SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER);
        pumpMessages();
    }
    static DWORD widthOf(IDirectDrawSurface *surface)
    {
        DDSURFACEDESC desc = {};
        desc.dwSize = sizeof(desc);
        EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
        return desc.dwWidth;
    }

    ComHolder<IDirectDraw2> directDraw2;
    ComHolder<IDirectDrawClipper> clipper;
};

TEST_F(CallerMemoryOnScreen, TheProgramsBufferGivenWithSetSurfaceDescIsLockedAndBlittedToTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(startWindowedProgram());
    ProgramBuffer buffer(size_t(width) * height * 2);
    ASSERT_NE(buffer.pixels, nullptr);
    {
        ComHolder<IDirectDrawSurface> primary;
        makePrimaryWithClipper(primary);
        DDSURFACEDESC primaryDesc = {};
        primaryDesc.dwSize = sizeof(primaryDesc);
        ASSERT_EQ(primary->GetSurfaceDesc(&primaryDesc), DD_OK);
        EXPECT_EQ(primaryDesc.dwWidth, width);
        EXPECT_EQ(primaryDesc.dwHeight, height);
        ASSERT_EQ(primaryDesc.ddpfPixelFormat.dwRGBBitCount, 16u) << "the program's surface has the primary's format";

        ComHolder<IDirectDrawSurface> created;
        DDSURFACEDESC desc = shortOffscreenDescriptor();
        ASSERT_EQ(directDraw2->CreateSurface(&desc, created.out(), nullptr), DD_OK);
        ComHolder<IDirectDrawSurface3> offscreen;
        ASSERT_EQ(created->QueryInterface(IID_IDirectDrawSurface3, offscreen.outVoid()), DD_OK);

        DDSURFACEDESC given = {};
        given.dwSize = sizeof(given);
        ASSERT_EQ(offscreen->GetSurfaceDesc(&given), DD_OK);
        given.dwFlags |= DDSD_LPSURFACE | DDSD_PITCH;
        given.lpSurface = buffer.pixels;
        given.lPitch = LONG(width * 2);
        ASSERT_EQ(offscreen->SetSurfaceDesc(&given, 0), DD_OK);

        DDSURFACEDESC locked = {};
        locked.dwSize = sizeof(locked);
        ASSERT_EQ(offscreen->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(locked.lpSurface, buffer.pixels) << "Lock hands out the program's buffer";
        EXPECT_EQ(locked.lPitch, LONG(width * 2));
        drawPicture(static_cast<WORD *>(locked.lpSurface));
        ASSERT_EQ(offscreen->Unlock(locked.lpSurface), DD_OK);

        RECT onScreen = clientOnScreen(window, {0, 0, LONG(width), LONG(height)});
        ASSERT_EQ(primary->Blt(&onScreen, reinterpret_cast<IDirectDrawSurface *>(offscreen.get()), nullptr,
                               DDBLT_WAIT, nullptr),
                  DD_OK);
        expectPictureOnScreen();

        // The next frame goes into the buffer without a Lock, as the program's own drawing does.
        for (DWORD y = 0; y < 64; ++y)
            for (DWORD x = 0; x < 64; ++x)
                buffer.pixels[y * width + x] = green565;
        ASSERT_EQ(primary->Blt(&onScreen, reinterpret_cast<IDirectDrawSurface *>(offscreen.get()), nullptr,
                               DDBLT_WAIT, nullptr),
                  DD_OK);
        EXPECT_SCREEN_COLOUR(window, 10, 10, green);
    }
    EXPECT_TRUE(buffer.stillCommitted()) << "the library freed the program's buffer";
    EXPECT_EQ(buffer.pixels[0], green565);
}

TEST_F(CallerMemoryOnScreen, TheProgramsBufferGivenToCreateSurfaceIsTheSurfacesMemory)
{
    ASSERT_NO_FATAL_FAILURE(startWithMode());
    ProgramBuffer buffer(size_t(width) * height * 2);
    ASSERT_NE(buffer.pixels, nullptr);
    drawPicture(buffer.pixels);
    {
        ComHolder<IDirectDrawSurface> primary;
        makePrimaryWithClipper(primary);

        DDSURFACEDESC2 asked = withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, width, height), rgb565);
        asked.dwFlags |= DDSD_LPSURFACE | DDSD_PITCH;
        asked.lpSurface = buffer.pixels;
        asked.lPitch = LONG(width * 2);
        DDSURFACEDESC desc = shortDescriptor(asked);
        ComHolder<IDirectDrawSurface> offscreen;
        ASSERT_EQ(directDraw2->CreateSurface(&desc, offscreen.out(), nullptr), DD_OK);
        EXPECT_EQ(lockedMemory(offscreen.get()), buffer.pixels);

        // A fill of the surface lands in the buffer.
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = blue565;
        RECT corner = {600, 440, 640, 480};
        ASSERT_EQ(offscreen->Blt(&corner, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        EXPECT_EQ(buffer.pixels[479 * width + 639], blue565);
        EXPECT_EQ(buffer.pixels[479 * width + 599], green565);

        RECT onScreen = clientOnScreen(window, {0, 0, LONG(width), LONG(height)});
        ASSERT_EQ(primary->Blt(&onScreen, offscreen.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
        EXPECT_SCREEN_COLOUR(window, 100, 200, red);
        EXPECT_SCREEN_COLOUR(window, 10, 10, blue);
        EXPECT_SCREEN_COLOUR(window, 639, 479, blue);
        EXPECT_SCREEN_COLOUR(window, 500, 300, green);
    }
    EXPECT_TRUE(buffer.stillCommitted());
}

// Such a program changes its picture's size by releasing its surfaces, sizing its window to
// the new picture and making a new primary: the mode follows, so that the whole picture shows.
TEST_F(CallerMemoryOnScreen, AWindowedProgramsNewPrimaryFollowsItsResizedWindow)
{
    ASSERT_NO_FATAL_FAILURE(startWindowedProgram());
    for (DWORD pictureWidth : {640u, 320u, 800u}) {
        SCOPED_TRACE(pictureWidth);
        const DWORD pictureHeight = pictureWidth * 3 / 4;
        sizeClientArea(pictureWidth, pictureHeight);
        ComHolder<IDirectDrawSurface> primary;
        makePrimaryWithClipper(primary);
        EXPECT_EQ(widthOf(primary.get()), pictureWidth);

        ComHolder<IDirectDrawSurface> picture;
        DDSURFACEDESC desc = shortDescriptor(withFormat(
            sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, pictureWidth, pictureHeight), rgb565));
        ASSERT_EQ(directDraw2->CreateSurface(&desc, picture.out(), nullptr), DD_OK);
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = red565;
        ASSERT_EQ(picture->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
        RECT rightHalf = {LONG(pictureWidth / 2), 0, LONG(pictureWidth), LONG(pictureHeight)};
        fx.dwFillColor = green565;
        ASSERT_EQ(picture->Blt(&rightHalf, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);

        RECT onScreen = clientOnScreen(window, {0, 0, LONG(pictureWidth), LONG(pictureHeight)});
        ASSERT_EQ(primary->Blt(&onScreen, picture.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
        EXPECT_SCREEN_COLOUR(window, int(pictureWidth / 2) - 3, int(pictureHeight / 2), red);
        EXPECT_SCREEN_COLOUR(window, int(pictureWidth / 2) + 3, int(pictureHeight / 2), green);
        EXPECT_SCREEN_COLOUR(window, int(pictureWidth) - 2, int(pictureHeight) - 2, green);
        clipper.reset();
    }
}

// A program that makes its window without a client area, its primary and the clipper, and
// only then sizes the window to its picture: the first frame blitted to the client area shows
// whole, and so does a frame after the window is resized. No surface of 0 x 0 is made, and
// while nothing can show the primary a blit onto it says so.
TEST_F(CallerMemoryOnScreen, APrimaryMadeBeforeTheProgramSizesItsWindowShowsItsFirstFrame)
{
    window = makeGameWindow(40, 30);
    ASSERT_NE(window, nullptr);
    SetWindowLongW(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    pumpMessages();
    RECT client = {};
    GetClientRect(window, &client);
    ASSERT_TRUE(IsRectEmpty(&client)) << "the window starts with a client area";
    IDirectDraw *first = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &first, nullptr), DD_OK);
    ASSERT_EQ(first->QueryInterface(IID_IDirectDraw2, directDraw2.outVoid()), DD_OK);
    ASSERT_EQ(first->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&directDraw)), DD_OK);
    first->Release();
    ASSERT_EQ(directDraw2->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    ComHolder<IDirectDrawSurface> primary;
    ASSERT_NO_FATAL_FAILURE(makePrimaryWithClipper(primary));
    DDSURFACEDESC made = {};
    made.dwSize = sizeof(made);
    ASSERT_EQ(primary->GetSurfaceDesc(&made), DD_OK);
    EXPECT_GT(made.dwWidth, 0u);
    EXPECT_GT(made.dwHeight, 0u);

    ComHolder<IDirectDrawSurface> picture;
    DDSURFACEDESC desc = shortOffscreenDescriptor();
    ASSERT_EQ(directDraw2->CreateSurface(&desc, picture.out(), nullptr), DD_OK);
    DDSURFACEDESC locked = {};
    locked.dwSize = sizeof(locked);
    ASSERT_EQ(picture->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    ASSERT_EQ(locked.lPitch, LONG(width * 2));
    drawPicture(static_cast<WORD *>(locked.lpSurface));
    ASSERT_EQ(picture->Unlock(locked.lpSurface), DD_OK);

    RECT nowhere = clientOnScreen(window, {0, 0, 0, 0});
    EXPECT_EQ(primary->Blt(&nowhere, picture.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(primary->Blt(nullptr, picture.get(), nullptr, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(primary->BltFast(0, 0, picture.get(), nullptr, DDBLTFAST_WAIT), DDERR_INVALIDRECT);

    sizeClientArea(width, height);
    RECT onScreen = clientOnScreen(window, {0, 0, LONG(width), LONG(height)});
    ASSERT_EQ(primary->Blt(&onScreen, picture.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
    expectPictureOnScreen();
    EXPECT_EQ(widthOf(primary.get()), width);

    // The window made larger, then smaller again: the picture, stretched onto the new client
    // area, shows whole each time.
    for (const SIZE client : {SIZE{800, 600}, SIZE{320, 240}}) {
        SCOPED_TRACE(client.cx);
        sizeClientArea(client.cx, client.cy);
        onScreen = clientOnScreen(window, {0, 0, client.cx, client.cy});
        ASSERT_EQ(primary->Blt(&onScreen, picture.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK);
        EXPECT_SCREEN_COLOUR(window, client.cx * 5 / 32, client.cy * 5 / 12, red);
        EXPECT_SCREEN_COLOUR(window, client.cx * 25 / 32, client.cy * 5 / 8, green);
        EXPECT_SCREEN_COLOUR(window, client.cx / 64, client.cy / 48, blue);
        EXPECT_SCREEN_COLOUR(window, client.cx - 2, client.cy - 2, green);
        EXPECT_EQ(widthOf(primary.get()), DWORD(client.cx));
    }
}

// A mode the program asked for stays when its window has another size.
TEST_F(CallerMemoryOnScreen, APrimaryKeepsTheModeTheProgramAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(startWithMode());
    sizeClientArea(320, 240);
    ComHolder<IDirectDrawSurface> primary;
    makePrimaryWithClipper(primary);
    EXPECT_EQ(widthOf(primary.get()), width);
}

// Where the settings size the window otherwise (the emulated screen shown at the desktop's
// size), a new primary keeps the program's mode until the program sizes its window anew.
TEST_F(CallerMemoryOnScreen, ANewPrimaryFollowsOnlyTheProgramsOwnSizingOfItsWindow)
{
    game_window::SettingsFile atDesktopSize{{L"presentation", L"windowed"}, {L"display", L"desktop"}};
    ASSERT_NO_FATAL_FAILURE(startWindowedProgram());
    {
        ComHolder<IDirectDrawSurface> primary;
        makePrimaryWithClipper(primary);
        EXPECT_EQ(widthOf(primary.get()), width);
        clipper.reset();
    }
    RECT placed = {};
    GetClientRect(window, &placed);
    ASSERT_NE(DWORD(placed.right), width) << "the settings show the screen at another size";
    {
        ComHolder<IDirectDrawSurface> primary;
        makePrimaryWithClipper(primary);
        EXPECT_EQ(widthOf(primary.get()), width);
        clipper.reset();
    }
    sizeClientArea(320, 240);
    ComHolder<IDirectDrawSurface> primary;
    makePrimaryWithClipper(primary);
    EXPECT_EQ(widthOf(primary.get()), 320u);
}

} // namespace
