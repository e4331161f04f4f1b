// Arguments a game with bugs passes to the DirectDraw object and its surfaces, on a device
// that is up and showing: each call is refused with the documented error and leaves the
// window, the device, the recorded mode, the surfaces and the screen as they were.
#include "flip_support.h"

#include <functional>

namespace {

using namespace flip_support;

constexpr DWORD appWidth = 640, appHeight = 480;

// Starts the device before each test in a window at 640 x 480, so the refused calls meet a device
// that is running.
class BadInput : public GameFixture {
protected:
    void SetUp() override { startDevice(L"windowed", DDSCL_NORMAL, appWidth, appHeight); }
};

// What a refused call must leave alone.
struct Snapshot {
    LONG_PTR windowProcedure;
    RECT client;
    DDSURFACEDESC2 mode;
    void *frontMemory;
    void *backMemory;
    DWORD sourceKeyFlags;

    // Two snapshots match when the listed values match; of the mode that is width, height and bit
    // count, so other descriptor fields may differ without failing a case. EXPECT_EQ needs this
    // operator and prints through the stream operator below.
    bool operator==(const Snapshot &o) const
    {
        return windowProcedure == o.windowProcedure && EqualRect(&client, &o.client) &&
               mode.dwWidth == o.mode.dwWidth && mode.dwHeight == o.mode.dwHeight &&
               mode.ddpfPixelFormat.dwRGBBitCount == o.mode.ddpfPixelFormat.dwRGBBitCount &&
               frontMemory == o.frontMemory && backMemory == o.backMemory && sourceKeyFlags == o.sourceKeyFlags;
    }
};

// Prints a snapshot when EXPECT_EQ fails. The client rectangle from GetClientRect starts at 0, 0,
// so its right and bottom are its width and height.
std::ostream &operator<<(std::ostream &out, const Snapshot &s)
{
    return out << "{procedure " << reinterpret_cast<void *>(s.windowProcedure) << ", client " << s.client.right << "x"
               << s.client.bottom << ", mode " << s.mode.dwWidth << "x" << s.mode.dwHeight << "x"
               << s.mode.ddpfPixelFormat.dwRGBBitCount << ", front " << s.frontMemory << ", back "
               << s.backMemory << ", key flags " << std::hex << s.sourceKeyFlags << "}";
}

TEST_F(BadInput, IsRefusedAndChangesNothing)
{
    IDirectDrawSurface7 *front = createSurface(flipChainDescriptor(1));
    ASSERT_NE(front, nullptr);
    IDirectDrawSurface7 *back = attachedBackBuffer(front);
    ASSERT_NE(back, nullptr);
    // A second chain supplies a back buffer that is a real one but belongs to another front
    // buffer.
    IDirectDrawSurface7 *otherFront = createSurface(flipChainDescriptor(1));
    ASSERT_NE(otherFront, nullptr);
    IDirectDrawSurface7 *otherBack = attachedBackBuffer(otherFront);
    ASSERT_NE(otherBack, nullptr);
    DDSURFACEDESC2 plainDesc = {};
    plainDesc.dwSize = sizeof(plainDesc);
    plainDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    plainDesc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    // Takes the size the device was started with, which leaves its place outside the chain as the
    // reason to refuse a Flip to it.
    plainDesc.dwWidth = appWidth;
    plainDesc.dwHeight = appHeight;
    IDirectDrawSurface7 *plain = createSurface(plainDesc);
    ASSERT_NE(plain, nullptr);
    IDirectDraw *first = nullptr;
    ASSERT_EQ(dd7->QueryInterface(IID_IDirectDraw, reinterpret_cast<void **>(&first)), DD_OK);
    IDirectDrawSurface *frontFirst = surfaceAs<IDirectDrawSurface>(front, IID_IDirectDrawSurface);
    ASSERT_NE(frontFirst, nullptr);

    // The back buffer holds a frame that only a Flip would show.
    fillThrough<IDirectDrawSurface7, DDSURFACEDESC2>(back, red.rgb);
    // The final check relies on this black start: red on the screen would mean that some refused
    // call had presented the back buffer.
    ASSERT_TRUE(closeColours(screenPixel(window, appWidth / 2, appHeight / 2), black.rgb));

    // Plain memory that looks like no surface of ours: never dereferenced as one.
    static BYTE notASurface[64] = {};
    HWND notAWindow = reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x7FFF0000));
    DDCOLORKEY key = {5, 9};

    // The calls are stored and run later, one between two snapshots. The lambdas capture the
    // surfaces by reference, so they must run before the releases at the end of the test.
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
             // The first interface's Flip takes a first-interface target. The result is kept until
             // the extra reference on otherBack has been given back, so that the case leaves the
             // count as it found it.
             IDirectDrawSurface *target = surfaceAs<IDirectDrawSurface>(otherBack, IID_IDirectDrawSurface);
             HRESULT result = frontFirst->Flip(target, DDFLIP_WAIT);
             target->Release();
             return result;
         }, DDERR_INVALIDPARAMS},
    };

    auto snapshot = [&] {
        Snapshot s = {};
        s.windowProcedure = GetWindowLongPtrW(window, GWLP_WNDPROC);
        GetClientRect(window, &s.client);
        DDSURFACEDESC mode = {};
        mode.dwSize = sizeof(mode);
        EXPECT_EQ(first->GetDisplayMode(&mode), DD_OK);
        // Copies a short descriptor into the long one. The two layouts agree up to the caps, and
        // width, height and pixel format, which the comparison reads, lie before them.
        memcpy(&s.mode, &mode, sizeof(mode));
        s.frontMemory = memoryOf(front);
        s.backMemory = memoryOf(back);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        EXPECT_EQ(back->GetSurfaceDesc(&desc), DD_OK);
        // Both refused SetColorKey calls go to back, so a key recorded in spite of the refusal
        // would show in these flags.
        s.sourceKeyFlags = desc.dwFlags & (DDSD_CKSRCBLT | DDSD_CKDESTBLT | DDSD_CKSRCOVERLAY | DDSD_CKDESTOVERLAY);
        return s;
    };

    // Taken once and compared after each case, so a change that stays also fails the cases after
    // it; the first failing trace names the call that made it.
    const Snapshot before = snapshot();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
        // Messages that the call left in the queue are handled first, so their effects are part of
        // the comparison.
        pumpMessages();
        EXPECT_EQ(snapshot(), before);
    }
    // Nothing was presented: the back buffer's frame never reached the screen.
    Sleep(100);
    pumpMessages();
    DWORD seen = screenPixel(window, appWidth / 2, appHeight / 2);
    EXPECT_TRUE(closeColours(seen, black.rgb)) << "screen shows " << describeColour(seen);

    // The device still works: a Flip that names the chain's own back buffer shows its frame.
    EXPECT_EQ(front->Flip(back, DDFLIP_WAIT), DD_OK);
    // Red here also shows that the refused calls left the back buffer's frame intact and that the
    // black reading above came from a working screen.
    EXPECT_SCREEN_COLOUR(window, appWidth / 2, appHeight / 2, red);

    frontFirst->Release();
    first->Release();
    plain->Release();
    otherBack->Release();
    otherFront->Release();
    back->Release();
    front->Release();
}

} // namespace
