// Soak: the whole life of a game's DirectDraw session, over and over. Each cycle creates a
// DirectDraw object, sets an 8-bit mode, builds a primary surface with two back buffers, a
// palette, a clipper and off-screen surfaces of three depths, writes them through Lock and
// GDI, flips, and releases everything. After every cycle the video memory counter is back
// at its start, no DC or bitmap the cycle was handed is alive, and after a warm-up the
// process's committed memory does not grow. VENEER_SOAK_CYCLES sets the count (default 50).
// A windowed primary that follows its window as it grows gives its memory back the same way.
#include "leak_soak_support.h"

#include <iterator>

namespace {

using namespace game_window;

// Writes a byte pattern over the whole surface through Lock and Unlock and checks the first
// bytes of each row on the way.
void writeThroughLock(IDirectDrawSurface7 *surface, BYTE seed, const char *name)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK) << name;
    const DWORD rowBytes = desc.dwWidth * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
    for (DWORD y = 0; y < desc.dwHeight; ++y)
        memset(static_cast<BYTE *>(desc.lpSurface) + y * desc.lPitch, BYTE(seed + y), rowBytes);
    ASSERT_EQ(surface->Unlock(nullptr), DD_OK) << name;
}

// A filled rectangle through GetDC and ReleaseDC; the DC and its bitmap are noted.
void drawThroughDC(IDirectDrawSurface7 *surface, leak_soak::HandedOutHandles &handles, const char *name)
{
    HDC dc = nullptr;
    ASSERT_EQ(surface->GetDC(&dc), DD_OK) << name;
    ASSERT_NE(dc, nullptr) << name;
    handles.noteDC(dc);
    RECT r = {1, 1, 9, 7};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ASSERT_EQ(surface->ReleaseDC(dc), DD_OK) << name;
}

class SoakCycles : public leak_soak::SoakFixture {
protected:
    // One session; its handed-out GDI objects land in handles.
    void runCycle(leak_soak::HandedOutHandles &handles)
    {
        IDirectDraw7 *dd = nullptr;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(640, 480, 8, 0, 0), DD_OK);

        leak_soak::SessionSurfaces session{dd, {}};
        DDSURFACEDESC2 chain = {};
        chain.dwSize = sizeof(chain);
        chain.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        chain.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        chain.dwBackBufferCount = 2;
        IDirectDrawSurface7 *front = session.create(chain);
        ASSERT_NE(front, nullptr);
        DDSCAPS2 backCaps = {};
        backCaps.dwCaps = DDSCAPS_BACKBUFFER;
        IDirectDrawSurface7 *back = nullptr;
        ASSERT_EQ(front->GetAttachedSurface(&backCaps, &back), DD_OK);
        session.keep(back);
        DDSCAPS2 flipCaps = {};
        flipCaps.dwCaps = DDSCAPS_FLIP;
        IDirectDrawSurface7 *third = nullptr;
        ASSERT_EQ(back->GetAttachedSurface(&flipCaps, &third), DD_OK);
        session.keep(third);

        PALETTEENTRY entries[256];
        for (int i = 0; i < 256; ++i)
            entries[i] = {BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
        IDirectDrawPalette *palette = nullptr;
        ASSERT_EQ(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
        ASSERT_EQ(front->SetPalette(palette), DD_OK);
        IDirectDrawClipper *clipper = nullptr;
        ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
        ASSERT_EQ(clipper->SetHWnd(0, window), DD_OK);
        ASSERT_EQ(front->SetClipper(clipper), DD_OK);

        IDirectDrawSurface7 *offscreen[] = {
            session.create(leak_soak::surfaceDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 64, 48, 8)),
            session.create(leak_soak::surfaceDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 101, 37, 16)),
            session.create(leak_soak::surfaceDescriptor(DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, 64, 64, 32)),
            session.create(leak_soak::surfaceDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 33, 17, 32)),
        };
        for (IDirectDrawSurface7 *surface : offscreen)
            ASSERT_NE(surface, nullptr);
        ASSERT_EQ(offscreen[0]->SetPalette(palette), DD_OK);
        EXPECT_LT(leak_soak::freeVideoMemory(observer), videoMemoryAtStart) << "video-memory surfaces are counted";

        const char *names[] = {"8-bit off-screen", "16-bit off-screen", "32-bit texture", "32-bit system memory"};
        writeThroughLock(front, 1, "front");
        writeThroughLock(back, 2, "back buffer");
        for (size_t i = 0; i < std::size(offscreen); ++i) {
            writeThroughLock(offscreen[i], BYTE(3 + i), names[i]);
            drawThroughDC(offscreen[i], handles, names[i]);
        }
        drawThroughDC(front, handles, "front");
        drawThroughDC(back, handles, "back buffer");
        drawThroughDC(front, handles, "front, again");
        EXPECT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        pumpMessages();

        session.releaseAll();
        EXPECT_EQ(clipper->Release(), 0u);
        EXPECT_EQ(palette->Release(), 0u);
        EXPECT_EQ(dd->Release(), 0u);
        pumpMessages();
    }

    DWORD videoMemoryAtStart = 0;
};

TEST_F(SoakCycles, EveryCycleGivesBackWhatItTook)
{
    SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    const int cycles = leak_soak::MemoryTrend::warmUpCycles + leak_soak::cycleCount();
    videoMemoryAtStart = leak_soak::freeVideoMemory(observer);
    leak_soak::MemoryTrend memory;
    leak_soak::HandedOutHandles handles;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        runCycle(handles);
        if (HasFatalFailure() || HasFailure())
            return;
        EXPECT_EQ(leak_soak::freeVideoMemory(observer), videoMemoryAtStart);
        handles.expectAllGone(cycle);
        if (HasFailure())
            return;
        memory.afterCycle(cycle);
    }
    memory.expectNoGrowth(cycles);
}

// A windowed program that lets its primary follow the window, and sizes the window larger
// twice before it releases the primary: the memory of every size the primary took goes back
// with it, cycle after cycle, on one DirectDraw object.
TEST_F(SoakCycles, AWindowedPrimaryThatGrewWithItsWindowGivesBackItsMemory)
{
    auto sizeClient = [&](LONG clientWidth, LONG clientHeight) {
        RECT frame = {0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&frame, DWORD(GetWindowLongW(window, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(window, GWL_EXSTYLE)));
        SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER);
        pumpMessages();
    };
    // A Lock makes the primary follow its window; its size is what the Lock describes.
    SIZE_T largestBytes = 0;
    auto lockedWidth = [&](IDirectDrawSurface7 *surface) {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
        largestBytes = std::max<SIZE_T>(largestBytes, SIZE_T(desc.lPitch) * desc.dwHeight);
        return desc.dwWidth;
    };
    sizeClient(320, 240);
    IDirectDraw7 *dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    // The growth of committed memory per cycle, after a warm-up: Wine's GL driver takes and
    // gives back memory in steps of megabytes around the mode changes, so the middle one of
    // them is judged, which a steady leak raises and such steps do not. The bound is half of
    // what the largest size's pixels take.
    const int warmUp = 3, cycles = warmUp + leak_soak::cycleCount(20);
    std::vector<long long> growth;
    SIZE_T before = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        IDirectDrawSurface7 *primary = nullptr;
        ASSERT_EQ(dd->CreateSurface(&desc, &primary, nullptr), DD_OK);
        EXPECT_EQ(lockedWidth(primary), 320u);
        sizeClient(640, 480);
        EXPECT_EQ(lockedWidth(primary), 640u);
        sizeClient(1000, 700);
        EXPECT_EQ(lockedWidth(primary), 1000u);
        EXPECT_EQ(primary->Release(), 0u);
        sizeClient(320, 240);
        if (HasFailure())
            break;
        const SIZE_T after = leak_soak::pagefileUsage();
        if (cycle >= warmUp)
            growth.push_back(static_cast<long long>(after) - static_cast<long long>(before));
        before = after;
    }
    if (!growth.empty()) {
        std::sort(growth.begin(), growth.end());
        const long long middle = growth[growth.size() / 2];
        EXPECT_LT(middle, static_cast<long long>(largestBytes / 2))
            << "committed memory grew by " << middle << " bytes in the middle one of " << growth.size() << " cycles";
        printf("committed memory per cycle: %lld bytes in the middle, %lld at most\n", middle, growth.back());
    }
    EXPECT_EQ(dd->Release(), 0u);
}

} // namespace
