// The 2D path as a DirectDraw game drives it, on a full-screen flip chain (a primary with one
// back buffer) in an exclusive display mode: colour fills of one pixel, of a sprite's size and
// of the whole screen, a colour-keyed BltFast of a 32x32 sprite, Lock and Unlock, a Flip alone,
// and a frame of 100 small fills, 100 sprites and a Flip, in milliseconds per call.
//
//   bench_2d.exe [WxHxBPP ...] [--interface 3|7|both]
//
// Version 3 is what a game library of the IDirectDraw2 era calls (its back buffer is
// converted and uploaded at every Unlock); version 7 postpones that upload to the Flip.
// Display modes other than the screen's own need a Wine virtual desktop.
#include <windows.h>
#include <ddraw.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using bench::msPerCall;
using bench::Timing;

struct Mode {
    DWORD width, height, bits;
    std::string name() const
    {
        return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits);
    }
};

// The two generations of interfaces a game may use, with what differs between them.
struct Version3 {
    using DirectDraw = IDirectDraw2;
    using Surface = IDirectDrawSurface3;
    using Descriptor = DDSURFACEDESC;
    using Caps = DDSCAPS;
    static constexpr const char *name = "IDirectDrawSurface3";
    static DirectDraw *create()
    {
        // DirectDrawCreate only hands out the first interface, so the later one is queried from
        // it. The query takes its own reference, which is why the first can be released at once.
        // If the query fails, answer is still null and the caller sees a failure.
        IDirectDraw *first = nullptr;
        if (FAILED(DirectDrawCreate(nullptr, &first, nullptr)))
            return nullptr;
        DirectDraw *answer = nullptr;
        first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void **>(&answer));
        first->Release();
        return answer;
    }
    // Same pattern as create: make the first-generation surface, query the later interface, drop
    // the first reference. The caller owns the result and must release it; null means failure.
    static Surface *createSurface(DirectDraw *dd, Descriptor &desc)
    {
        IDirectDrawSurface *first = nullptr;
        if (FAILED(dd->CreateSurface(&desc, &first, nullptr)))
            return nullptr;
        Surface *answer = nullptr;
        first->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(&answer));
        first->Release();
        return answer;
    }
};

// Offers the same aliases and static functions as Version3, which is all FlipChainBench relies on.
// Here the creation calls return the wanted interface directly, so no query is needed.
struct Version7 {
    using DirectDraw = IDirectDraw7;
    using Surface = IDirectDrawSurface7;
    using Descriptor = DDSURFACEDESC2;
    using Caps = DDSCAPS2;
    static constexpr const char *name = "IDirectDrawSurface7";
    static DirectDraw *create()
    {
        DirectDraw *answer = nullptr;
        if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&answer), IID_IDirectDraw7, nullptr)))
            return nullptr;
        return answer;
    }
    static Surface *createSurface(DirectDraw *dd, Descriptor &desc)
    {
        Surface *answer = nullptr;
        if (FAILED(dd->CreateSurface(&desc, &answer, nullptr)))
            return nullptr;
        return answer;
    }
};

// One figure per row; the rows are the same for every mode and interface.
enum Row { fill1x1, fill32, fillScreen, bltFast32, lockUnlock, flipAlone, frame100, rowCount };
// Indexed by Row: a new row needs its enumerator and its text at the same position, and a
// measurement in FlipChainBench::run.
const char *const rowNames[rowCount] = {
    "1x1 colour fill",
    "32x32 colour fill",
    "whole-screen colour fill",
    "32x32 colour-keyed BltFast",
    "Lock + Unlock of the back buffer",
    "Flip alone",
    "frame: 100 32x32 fills + 100 sprites + Flip",
};

// Fills cycle through three colours, so that every fill changes the pixels it covers: a fill
// that leaves the surface as it was could be skipped, and would time nothing a game does.
struct Colours {
    DWORD fills[3], sprite, key;
};

// Pixel values are written in the surface's own layout. The 16-bit set is 5-6-5: the key 0xF81F is
// full red and blue, the same magenta as 0x00FF00FF in 32 bits.
Colours coloursFor(DWORD bits)
{
    if (bits == 16)
        return {{0x07E0, 0xFFE0, 0x07FF}, 0x001F, 0xF81F};
    return {{0x0000FF00, 0x00FFFF00, 0x0000FFFF}, 0x000000FF, 0x00FF00FF};
}

// Measures one mode through one interface generation V. Call start, then run only if start
// answered true, then stop in either case, because a failed start can leave a window, a device or
// surfaces behind.
template <typename V>
class FlipChainBench {
public:
    using Surface = typename V::Surface;
    using Descriptor = typename V::Descriptor;

    bool start(const Mode &mode)
    {
        this->mode = mode;
        colours = coloursFor(mode.bits);
        window = bench::makeWindow(int(mode.width), int(mode.height));
        dd = V::create();
        if (!window || !dd)
            return false;
        // Exclusive full-screen cooperation has to come first: DirectDraw ties both the mode
        // change and the flippable primary to it.
        if (FAILED(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) ||
            FAILED(dd->SetDisplayMode(mode.width, mode.height, mode.bits, 0, 0))) {
            fprintf(stderr, "%s: the display mode %s is not available\n", V::name, mode.name().c_str());
            return false;
        }
        bench::pumpMessages();

        Descriptor desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
        desc.dwBackBufferCount = 1;
        primary = V::createSurface(dd, desc);
        if (!primary)
            return false;
        typename V::Caps caps = {};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        // The back buffer was created along with the primary and is only looked up here. The
        // lookup adds a reference, which stop gives back.
        BENCH_CHECK(primary->GetAttachedSurface(&caps, &back));
        sprite = createSprite();
        return back && sprite;
    }

    // Surfaces go before the DirectDraw object that made them. Members not reached by start are
    // still null here.
    void stop()
    {
        bench::release(sprite);
        bench::release(back);
        bench::release(primary);
        bench::endDisplay(dd, window);
    }

    // Returns milliseconds per call, indexed by Row. The rows share one surface chain and the
    // running fillCount, so their order affects which colours a row starts with.
    std::vector<double> run()
    {
        std::vector<double> ms(rowCount);
        // Right and bottom are exclusive, so this covers the single pixel at (5, 7).
        const RECT pixel = {5, 7, 6, 8};
        ms[fill1x1] = msPerCall([&] { fill(&pixel); });
        ms[fill32] = msPerCall([&] { fill32At(positions); });
        ms[fillScreen] = msPerCall([&] { fill(nullptr); });
        ms[bltFast32] = msPerCall([&] { spriteAt(positions); });
        // Times the bare pair, without writing a pixel. The descriptor is rebuilt for each call
        // because Lock fills it in and needs dwSize set beforehand.
        ms[lockUnlock] = msPerCall([&] {
            Descriptor desc = {};
            desc.dwSize = sizeof(desc);
            if (SUCCEEDED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)))
                back->Unlock(nullptr);
        });
        ms[flipAlone] = msPerCall([&] { primary->Flip(nullptr, DDFLIP_WAIT); });
        // One call here is 200 blits and a Flip, so it gets its own warm-up and minimum call
        // count.
        Timing frameTiming;
        frameTiming.warmUp = 2;
        frameTiming.minCalls = 5;
        ms[frame100] = msPerCall(
            [&] {
                // Built anew from the same start value for each frame, so the frames cover the
                // same places and their times are comparable.
                bench::Positions framePositions(777);
                for (int i = 0; i < 100; ++i)
                    fill32At(framePositions);
                for (int i = 0; i < 100; ++i)
                    spriteAt(framePositions);
                // After the flip, back still names the chain's back buffer: DirectDraw exchanges
                // the memory behind the surfaces, not the interface pointers.
                primary->Flip(nullptr, DDFLIP_WAIT);
            },
            frameTiming);
        return ms;
    }

private:
    // Makes the 32x32 source for spriteAt and returns it with the caller as owner, or null if the
    // surface cannot be created. It reads colours and mode, so start must set both first.
    Surface *createSprite()
    {
        Descriptor desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
        desc.dwWidth = 32;
        desc.dwHeight = 32;
        Surface *surface = V::createSurface(dd, desc);
        if (!surface)
            return nullptr;
        // A disc on the key colour, as sprites are drawn.
        Descriptor locked = {};
        locked.dwSize = sizeof(locked);
        if (SUCCEEDED(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr))) {
            for (int y = 0; y < 32; ++y) {
                // lPitch is the distance between rows in bytes and may exceed the width of the
                // pixels, so rows are stepped in bytes and cast afterwards.
                BYTE *row = static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch;
                for (int x = 0; x < 32; ++x) {
                    // Radius 14 around (16, 16), edge excluded: in the middle row x = 3 gives 169
                    // < 196 and is inside, x = 2 gives 196 and keeps the key colour. The disc
                    // spans 3 to 29.
                    const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 14 * 14;
                    const DWORD value = inside ? colours.sprite : colours.key;
                    if (mode.bits == 16)
                        reinterpret_cast<WORD *>(row)[x] = WORD(value);
                    else
                        reinterpret_cast<DWORD *>(row)[x] = value;
                }
            }
            surface->Unlock(nullptr);
        }
        // A colour key is a range from low to high; equal ends make it a single colour.
        DDCOLORKEY key = {colours.key, colours.key};
        BENCH_CHECK(surface->SetColorKey(DDCKEY_SRCBLT, &key));
        return surface;
    }

    // A null rect fills the whole surface. The cast is there because Blt takes a non-const
    // pointer.
    void fill(const RECT *rect)
    {
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        // The count runs on across calls. As 100 % 3 is 1, the next frame's fills start one colour
        // further on, so the repeated places of frame100 still change colour.
        fx.dwFillColor = colours.fills[fillCount++ % 3];
        back->Blt(const_cast<RECT *>(rect), nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    void fill32At(bench::Positions &at)
    {
        // Subtracting the square's size keeps it on the surface: at width 640 the bound is 608,
        // and 608 + 32 = 640. Without a clipper, DirectDraw refuses a rectangle that sticks out.
        const LONG x = LONG(at.next(mode.width - 32)), y = LONG(at.next(mode.height - 32));
        const RECT rect = {x, y, x + 32, y + 32};
        fill(&rect);
    }
    // BltFast does not clip, so the position is bounded as in fill32At. The flag applies the
    // source key that createSprite set, leaving the pixels around the disc untouched.
    void spriteAt(bench::Positions &at)
    {
        RECT whole = {0, 0, 32, 32};
        back->BltFast(at.next(mode.width - 32), at.next(mode.height - 32), sprite, &whole,
                      DDBLTFAST_SRCCOLORKEY | DDBLTFAST_WAIT);
    }

    Mode mode = {};
    Colours colours = {};
    unsigned fillCount = 0;
    bench::Positions positions;
    HWND window = nullptr;
    typename V::DirectDraw *dd = nullptr;
    Surface *primary = nullptr;
    Surface *back = nullptr;
    Surface *sprite = nullptr;
};

// An empty result means the setup failed; main then prints "-" in that column and skips its goals.
template <typename V>
std::vector<double> measure(const Mode &mode)
{
    FlipChainBench<V> bench;
    std::vector<double> ms;
    if (bench.start(mode))
        ms = bench.run();
    bench.stop();
    return ms;
}

bool parseMode(const char *text, Mode &mode)
{
    unsigned w = 0, h = 0, b = 0;
    char end = 0;
    // The extra %c catches trailing text: "640x480x16" converts three items, "640x480x16z" four
    // and "640x480" two, and only three is accepted. mode is written on success alone.
    if (sscanf(text, "%ux%ux%u%c", &w, &h, &b, &end) != 3 || !w || !h || (b != 16 && b != 32 && b != 8))
        return false;
    mode = {w, h, b};
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bench::requireVeneer();
    std::vector<Mode> modes;
    bool version3 = true, version7 = true;
    for (int i = 1; i < argc; ++i) {
        Mode mode;
        if (!strcmp(argv[i], "--interface") && i + 1 < argc) {
            const std::string which = argv[++i];
            version3 = which == "3" || which == "both";
            version7 = which == "7" || which == "both";
        } else if (parseMode(argv[i], mode)) {
            modes.push_back(mode);
        } else {
            fprintf(stderr, "usage: bench_2d.exe [WxHxBPP ...] [--interface 3|7|both]\n");
            return 2;
        }
    }
    if (modes.empty())
        modes = {{640, 480, 16}, {1024, 768, 32}};

    // Fills at the GPU's pace, not the vertical retrace's, and no multisampled targets.
    bench::SettingsFile settingsFile{{L"presentation", L"application"}, {L"display", L"application"},
                                     {L"scaling", L"fit"}, {L"vsync", L"disabled"},
                                     {L"antialiasing", L"disabled"}};

    printf("2D path on a full-screen flip chain (primary + 1 back buffer), ms per call\n\n");
    for (const Mode &mode : modes) {
        // The first header cell is the mode's name, so columns[c] belongs to header[c + 1]. Each
        // push to header needs its matching push to columns.
        std::vector<std::string> header = {mode.name()};
        std::vector<std::vector<double>> columns;
        if (version3) {
            header.push_back(Version3::name);
            columns.push_back(measure<Version3>(mode));
        }
        if (version7) {
            header.push_back(Version7::name);
            columns.push_back(measure<Version7>(mode));
        }
        bench::Table table(header);
        for (int r = 0; r < rowCount; ++r) {
            std::vector<std::string> row = {rowNames[r]};
            for (const auto &column : columns)
                row.push_back(column.empty() ? "-" : bench::fixed(column[r], 3));
            table.add(row);
        }
        table.print();
        for (size_t c = 0; c < columns.size(); ++c) {
            const auto &ms = columns[c];
            if (ms.empty())
                continue;
            const std::string where = mode.name() + " " + header[c + 1];
            // With 0.01 ms for one pixel and 0.5 ms for the screen the share is 2 %, within the
            // limit of 5. A cost that does not shrink with the filled area pushes it up.
            bench::printGoal(where + ", 1x1 fill as a share of a whole-screen fill",
                             100.0 * ms[fill1x1] / ms[fillScreen], " %", true, 5);
            // A frame of 3 ms against a Flip of 2 ms gives 1.5x, within the limit of 2.
            bench::printGoal(where + ", 100+100 frame as a multiple of a Flip alone",
                             ms[frame100] / ms[flipAlone], "x", true, 2);
        }
        printf("\n");
    }
    fflush(stdout);
    return 0;
}
