// Flip through the built ddraw.dll in a window: the back buffer's frame reaches the screen at
// once, the front buffer takes over its memory (two back buffers rotate), postponed uploads
// of IDirectDrawSurface4 and 7 are completed, and what cannot flip or trade is refused.
#include "flip_support.h"

namespace {

using namespace flip_support;

constexpr DWORD appWidth = 640, appHeight = 480;

// Fills the back buffer through one interface version and flips its front buffer through
// the same version.
struct InterfaceVersion {
    const char *name;
    HRESULT (*fillAndFlip)(IDirectDrawSurface7 *front, IDirectDrawSurface7 *back, DWORD rgb);
    // Writes into the back buffer through this version's Lock: a row at the top only.
    void (*fillTopRows)(IDirectDrawSurface7 *back, DWORD rgb);
    HRESULT (*flip)(IDirectDrawSurface7 *front);
};

template <typename Interface, typename Descriptor>
HRESULT fillAndFlipAs(IDirectDrawSurface7 *front, IDirectDrawSurface7 *back, REFIID iid, DWORD rgb)
{
    Interface *frontAs = surfaceAs<Interface>(front, iid);
    Interface *backAs = surfaceAs<Interface>(back, iid);
    if (!frontAs || !backAs)
        return E_NOINTERFACE;
    fillThrough<Interface, Descriptor>(backAs, rgb);
    HRESULT result = frontAs->Flip(nullptr, DDFLIP_WAIT);
    backAs->Release();
    frontAs->Release();
    return result;
}

template <typename Interface, typename Descriptor>
void fillTopRowsAs(IDirectDrawSurface7 *back, REFIID iid, DWORD rgb)
{
    Interface *backAs = surfaceAs<Interface>(back, iid);
    ASSERT_NE(backAs, nullptr);
    Descriptor desc = {};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(backAs->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    DWORD *pixels = static_cast<DWORD *>(desc.lpSurface);
    for (DWORD x = 0; x < desc.dwWidth; ++x)
        pixels[x] = rgb;
    ASSERT_EQ(backAs->Unlock(nullptr), DD_OK);
    backAs->Release();
}

template <typename Interface>
HRESULT flipAs(IDirectDrawSurface7 *front, REFIID iid)
{
    Interface *frontAs = surfaceAs<Interface>(front, iid);
    if (!frontAs)
        return E_NOINTERFACE;
    HRESULT result = frontAs->Flip(nullptr, 0);
    frontAs->Release();
    return result;
}

#define VERSION(label, Interface, Descriptor, iid)                                                     \
    InterfaceVersion                                                                                   \
    {                                                                                                  \
        label,                                                                                         \
            [](IDirectDrawSurface7 *f, IDirectDrawSurface7 *b, DWORD rgb) {                            \
                return fillAndFlipAs<Interface, Descriptor>(f, b, iid, rgb);                           \
            },                                                                                         \
            [](IDirectDrawSurface7 *b, DWORD rgb) { fillTopRowsAs<Interface, Descriptor>(b, iid, rgb); }, \
            [](IDirectDrawSurface7 *f) { return flipAs<Interface>(f, iid); }                           \
    }

const InterfaceVersion interfaceVersions[] = {
    VERSION("IDirectDrawSurface", IDirectDrawSurface, DDSURFACEDESC, IID_IDirectDrawSurface),
    VERSION("IDirectDrawSurface2", IDirectDrawSurface2, DDSURFACEDESC, IID_IDirectDrawSurface2),
    VERSION("IDirectDrawSurface3", IDirectDrawSurface3, DDSURFACEDESC, IID_IDirectDrawSurface3),
    VERSION("IDirectDrawSurface4", IDirectDrawSurface4, DDSURFACEDESC2, IID_IDirectDrawSurface4),
    VERSION("IDirectDrawSurface7", IDirectDrawSurface7, DDSURFACEDESC2, IID_IDirectDrawSurface7),
};

const InterfaceVersion &versionNamed(const char *name)
{
    for (const InterfaceVersion &version : interfaceVersions)
        if (strcmp(version.name, name) == 0)
            return version;
    return interfaceVersions[0];
}

class Flip : public GameFixture {
protected:
    void SetUp() override { startDevice(L"windowed", DDSCL_NORMAL, appWidth, appHeight); }

    // A flip chain, its back buffers in chain order; released by the test.
    IDirectDrawSurface7 *createChain(DWORD backBufferCount)
    {
        return createSurface(flipChainDescriptor(backBufferCount));
    }
};

TEST_F(Flip, ShowsTheBackBuffersFrameAndTradesMemoryInEveryVersion)
{
    for (const InterfaceVersion &version : interfaceVersions) {
        SCOPED_TRACE(version.name);
        IDirectDrawSurface7 *front = createChain(1);
        ASSERT_NE(front, nullptr);
        IDirectDrawSurface7 *back = attachedBackBuffer(front);
        ASSERT_NE(back, nullptr);
        void *frontMemory = memoryOf(front), *backMemory = memoryOf(back);

        ASSERT_EQ(version.fillAndFlip(front, back, red.rgb), DD_OK);
        EXPECT_SCREEN_COLOUR(window, appWidth / 2, appHeight / 2, red);
        EXPECT_EQ(memoryOf(front), backMemory) << "the front buffer holds the frame just shown";
        EXPECT_EQ(memoryOf(back), frontMemory) << "the next frame goes into the other memory";
        EXPECT_EQ(firstPixelOf(front), red.rgb);

        ASSERT_EQ(version.fillAndFlip(front, back, blue.rgb), DD_OK);
        EXPECT_SCREEN_COLOUR(window, 10, appHeight - 10, blue);
        EXPECT_EQ(memoryOf(front), frontMemory);
        EXPECT_EQ(memoryOf(back), backMemory);
        EXPECT_EQ(firstPixelOf(front), blue.rgb);
        back->Release();
        front->Release();
    }
}

// A back buffer's pixels written before its Lock reach the screen with the postponed upload
// too: IDirectDrawSurface4's Flip converts the whole surface, IDirectDrawSurface7's every
// page that differs from what was converted last.
TEST_F(Flip, CompletesPostponedUploadsWithThePixelsWrittenBeforeTheLock)
{
    const struct {
        const char *version;
        NamedColour belowTheWrittenRows;
    } cases[] = {
        {"IDirectDrawSurface4", red},
        {"IDirectDrawSurface7", red},
    };
    const InterfaceVersion &immediate = versionNamed("IDirectDrawSurface");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        const InterfaceVersion &version = versionNamed(c.version);
        IDirectDrawSurface7 *front = createChain(1);
        ASSERT_NE(front, nullptr);
        IDirectDrawSurface7 *back = attachedBackBuffer(front);
        ASSERT_NE(back, nullptr);
        // Through IDirectDrawSurface the upload is at once: both render targets hold green.
        ASSERT_EQ(immediate.fillAndFlip(front, back, green.rgb), DD_OK);
        ASSERT_EQ(immediate.fillAndFlip(front, back, green.rgb), DD_OK);
        EXPECT_SCREEN_COLOUR(window, appWidth / 2, appHeight / 2, green);

        // Red written without a Lock; then Lock, blue into the top row, Unlock: the upload
        // waits for the Flip.
        DWORD *pixels = static_cast<DWORD *>(memoryOf(back));
        for (DWORD i = 0; i < appWidth * appHeight; ++i)
            pixels[i] = red.rgb;
        version.fillTopRows(back, blue.rgb);
        ASSERT_EQ(version.flip(front), DD_OK);
        EXPECT_SCREEN_COLOUR(window, appWidth / 2, 0, blue);
        EXPECT_SCREEN_COLOUR(window, appWidth / 2, appHeight - 10, c.belowTheWrittenRows);
        back->Release();
        front->Release();
    }
}

// Front <- first <- second <- front: every Flip shows the first back buffer's frame, and the
// front buffer then holds the frame on the screen.
TEST_F(Flip, TwoBackBuffersRotateSoThatTheFrontHoldsTheFrameOnTheScreen)
{
    IDirectDrawSurface7 *front = createChain(2);
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *first = attachedBackBuffer(front);
    ASSERT_NE(first, nullptr);
    IDirectDrawSurface7 *second = attachedBackBuffer(first);
    ASSERT_NE(second, nullptr);
    void *memory[3] = {memoryOf(front), memoryOf(first), memoryOf(second)};

    const NamedColour frames[] = {red, green, blue, yellow};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(frames[i].name);
        fillThrough<IDirectDrawSurface7, DDSURFACEDESC2>(first, frames[i].rgb);
        ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        EXPECT_SCREEN_COLOUR(window, appWidth / 2, appHeight / 2, frames[i]);
        EXPECT_EQ(firstPixelOf(front), frames[i].rgb) << "a Lock of the front buffer shows the screen's frame";
        // After flip i + 1 the front holds what was the first back buffer's memory i + 1
        // flips ago, counting round the three.
        EXPECT_EQ(memoryOf(front), memory[(i + 1) % 3]);
        EXPECT_EQ(memoryOf(first), memory[(i + 2) % 3]);
        EXPECT_EQ(memoryOf(second), memory[(i + 3) % 3]);
    }
    second->Release();
    first->Release();
    front->Release();
}

TEST_F(Flip, SurfacesThatAreNoFrontBufferOfAChainAreNotFlippable)
{
    IDirectDrawSurface7 *front = createChain(1);
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *back = attachedBackBuffer(front);
    DDSURFACEDESC2 plainDesc = {};
    plainDesc.dwSize = sizeof(plainDesc);
    plainDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    plainDesc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    plainDesc.dwWidth = 64;
    plainDesc.dwHeight = 64;
    IDirectDrawSurface7 *plain = createSurface(plainDesc);
    DDSURFACEDESC2 primaryDesc = {};
    primaryDesc.dwSize = sizeof(primaryDesc);
    primaryDesc.dwFlags = DDSD_CAPS;
    primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7 *lonePrimary = createSurface(primaryDesc);

    const struct {
        const char *name;
        IDirectDrawSurface7 *surface;
    } cases[] = {
        {"the back buffer of a chain", back},
        {"an off-screen surface", plain},
        {"a primary surface without a chain", lonePrimary},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.surface, nullptr);
        void *before = memoryOf(c.surface);
        EXPECT_EQ(c.surface->Flip(nullptr, DDFLIP_WAIT), DDERR_NOTFLIPPABLE);
        IDirectDrawSurface *first = surfaceAs<IDirectDrawSurface>(c.surface, IID_IDirectDrawSurface);
        EXPECT_EQ(first->Flip(nullptr, 0), DDERR_NOTFLIPPABLE);
        first->Release();
        EXPECT_EQ(memoryOf(c.surface), before);
    }
    lonePrimary->Release();
    plain->Release();
    back->Release();
    front->Release();
}

TEST_F(Flip, AnExchangeWithADetachedOrDifferentlySizedBackBufferIsRefused)
{
    // Two back buffers, the second detached from the first.
    IDirectDrawSurface7 *front = createChain(2);
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *first = attachedBackBuffer(front);
    IDirectDrawSurface7 *second = attachedBackBuffer(first);
    ASSERT_EQ(first->DeleteAttachedSurface(0, second), DD_OK);
    void *frontMemory = memoryOf(front), *firstMemory = memoryOf(first);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_INVALIDPARAMS);
    EXPECT_EQ(memoryOf(front), frontMemory);
    EXPECT_EQ(memoryOf(first), firstMemory);
    second->Release();
    first->Release();
    front->Release();

    // One back buffer, replaced by a smaller one.
    front = createChain(1);
    ASSERT_NE(front, nullptr);
    DDSURFACEDESC2 smallDesc = {};
    smallDesc.dwSize = sizeof(smallDesc);
    smallDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    smallDesc.ddsCaps.dwCaps = DDSCAPS_BACKBUFFER | DDSCAPS_3DDEVICE;
    smallDesc.dwWidth = 320;
    smallDesc.dwHeight = 240;
    IDirectDrawSurface7 *small = createSurface(smallDesc);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(front->AddAttachedSurface(small), DD_OK);
    frontMemory = memoryOf(front);
    void *smallMemory = memoryOf(small);
    EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DDERR_INVALIDPARAMS);
    EXPECT_EQ(memoryOf(front), frontMemory);
    EXPECT_EQ(memoryOf(small), smallMemory);
    small->Release();
    front->Release();
}

// What GDI drew into the front buffer's DC reaches its memory before the memory moves on.
TEST_F(Flip, ReleasesTheFrontBuffersDeviceContextFirst)
{
    IDirectDrawSurface7 *front = createChain(1);
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *back = attachedBackBuffer(front);
    ASSERT_NE(back, nullptr);
    HDC dc = nullptr;
    ASSERT_EQ(front->GetDC(&dc), DD_OK);
    RECT all = {0, 0, LONG(appWidth), LONG(appHeight)};
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    GdiFlush();

    fillThrough<IDirectDrawSurface7, DDSURFACEDESC2>(back, red.rgb);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_SCREEN_COLOUR(window, appWidth / 2, appHeight / 2, red);
    EXPECT_EQ(firstPixelOf(back), blue.rgb) << "the front buffer's former memory holds what GDI drew";
    HDC again = nullptr;
    EXPECT_EQ(front->GetDC(&again), DD_OK) << "the DC was given back";
    if (again)
        front->ReleaseDC(again);
    back->Release();
    front->Release();
}

} // namespace
