// What the game's own writes into a locked surface cost, against the same writes into plain
// memory, into write-watched memory that is no surface, and into memory whose pages are made
// read-only and given back on the first write (what a write watch built on memory protection
// does). Two write patterns: every pixel of the surface, as a game draws its screen, and one
// write per page, which leaves only what each page costs.
//
//   bench_locked_writes.exe [WxHxBPP] [--only NAME] [--rounds N]
//
// --only runs one kind of memory for a long while and prints nothing else, so that a tracer
// attached from outside (strace -c) sees that kind alone.
#include <windows.h>
#include <ddraw.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using bench::fixed;
using bench::median;
using bench::nowMs;

typedef UINT(WINAPI *GetWriteWatchFn)(DWORD, PVOID, SIZE_T, PVOID *, ULONG_PTR *, ULONG *);
typedef UINT(WINAPI *ResetWriteWatchFn)(LPVOID, SIZE_T);
GetWriteWatchFn getWriteWatch;
ResetWriteWatchFn resetWriteWatch;

DWORD pageSize = 4096;

struct Geometry {
    DWORD width = 640, height = 480, bits = 16;
    SIZE_T bytes() const { return SIZE_T(width) * height * (bits / 8); }
    SIZE_T pages() const { return (bytes() + pageSize - 1) / pageSize; }
    std::string name() const
    {
        return std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(bits);
    }
};

// The game's drawing: every pixel of every row, a value that changes from pixel to pixel. Not
// inlined, so that every kind of memory runs the very same loop.
__attribute__((noinline)) void writeEveryPixel(BYTE *pixels, const Geometry &g, LONG pitch, DWORD seed)
{
    for (DWORD y = 0; y < g.height; ++y) {
        BYTE *row = pixels + SSIZE_T(y) * pitch;
        if (g.bits == 8) {
            for (DWORD x = 0; x < g.width; ++x)
                row[x] = BYTE(x ^ y ^ seed);
        } else if (g.bits == 16) {
            WORD *p = reinterpret_cast<WORD *>(row);
            for (DWORD x = 0; x < g.width; ++x)
                p[x] = WORD(x ^ y ^ seed);
        } else {
            DWORD *p = reinterpret_cast<DWORD *>(row);
            for (DWORD x = 0; x < g.width; ++x)
                p[x] = x ^ (y << 8) ^ seed;
        }
    }
}

__attribute__((noinline)) void writeOnePerPage(BYTE *pixels, SIZE_T bytes, DWORD seed)
{
    for (SIZE_T offset = 0; offset + sizeof(DWORD) <= bytes; offset += pageSize)
        *reinterpret_cast<volatile DWORD *>(pixels + offset) = DWORD(offset) ^ seed;
}

enum Pattern { everyPixel, onePerPage, patternCount };

// One kind of memory: what happens before a round (untimed, like the game's Lock: it hands out
// the memory and may set its pitch), and what happens after it (untimed, like Unlock).
struct Memory {
    const char *shortName; // for --only
    const char *name;
    std::function<BYTE *(LONG &pitch)> begin;
    std::function<void()> end;
};

// Memory whose pages are read-only until written: the handler gives a page back its write
// access at its first write, which is what a user-mode write watch does.
BYTE *guardedBlock;
SIZE_T guardedBytes;

LONG CALLBACK giveWriteAccess(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD &record = *info->ExceptionRecord;
    if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2 ||
        record.ExceptionInformation[0] != 1)
        return EXCEPTION_CONTINUE_SEARCH;
    BYTE *address = reinterpret_cast<BYTE *>(record.ExceptionInformation[1]);
    if (address < guardedBlock || address >= guardedBlock + guardedBytes)
        return EXCEPTION_CONTINUE_SEARCH;
    BYTE *page = guardedBlock + (SIZE_T(address - guardedBlock) / pageSize) * pageSize;
    DWORD old = 0;
    VirtualProtect(page, pageSize, PAGE_READWRITE, &old);
    return EXCEPTION_CONTINUE_EXECUTION;
}

BYTE *allocate(SIZE_T bytes, DWORD extraType)
{
    BYTE *block = static_cast<BYTE *>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT | extraType, PAGE_READWRITE));
    if (block)
        memset(block, 0, bytes); // committed and mapped before anything is timed
    return block;
}

// The change detection a surface could use instead of the write watch: the pages that differ
// from a copy kept since the last conversion, copied into it as they are found.
SIZE_T findAndCopyChangedPages(const BYTE *pixels, BYTE *copy, SIZE_T bytes)
{
    SIZE_T changed = 0;
    for (SIZE_T offset = 0; offset < bytes; offset += pageSize) {
        const SIZE_T length = bytes - offset < pageSize ? bytes - offset : pageSize;
        const std::uint32_t *a = reinterpret_cast<const std::uint32_t *>(pixels + offset);
        const std::uint32_t *b = reinterpret_cast<const std::uint32_t *>(copy + offset);
        std::uint32_t difference = 0;
        for (SIZE_T i = 0; i < length / 4; i += 4)
            difference |= (a[i] ^ b[i]) | (a[i + 1] ^ b[i + 1]) | (a[i + 2] ^ b[i + 2]) | (a[i + 3] ^ b[i + 3]);
        if (difference) {
            memcpy(copy + offset, pixels + offset, length);
            ++changed;
        }
    }
    return changed;
}

class Surfaces {
public:
    bool start(const Geometry &g)
    {
        window = bench::makeWindow(int(g.width), int(g.height), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        if (!window ||
            FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr)) ||
            FAILED(dd->SetCooperativeLevel(window, DDSCL_NORMAL)) ||
            FAILED(dd->SetDisplayMode(g.width, g.height, g.bits, 0, 0)))
            return false;
        bench::pumpMessages();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        BENCH_CHECK(dd->CreateSurface(&desc, &primary, nullptr));
        if (g.bits == 8 && primary) {
            PALETTEENTRY entries[256];
            for (int i = 0; i < 256; ++i)
                entries[i] = {BYTE(i), BYTE(255 - i), BYTE(i * 7), 0};
            BENCH_CHECK(dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr));
            if (palette)
                BENCH_CHECK(primary->SetPalette(palette));
        }
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = g.width;
        desc.dwHeight = g.height;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        BENCH_CHECK(dd->CreateSurface(&desc, &offscreen3D, nullptr));
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
        BENCH_CHECK(dd->CreateSurface(&desc, &videoMemory, nullptr));
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        BENCH_CHECK(dd->CreateSurface(&desc, &systemMemory, nullptr));
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        BENCH_CHECK(dd->CreateSurface(&desc, &texture, nullptr));
        if (palette && texture)
            BENCH_CHECK(texture->SetPalette(palette));
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = 3;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
        BENCH_CHECK(dd->CreateSurface(&desc, &mipmapped, nullptr));
        if (palette && mipmapped)
            BENCH_CHECK(mipmapped->SetPalette(palette));
        // A block-compressed texture of as many bytes as the others: DXT5 takes a byte a pixel.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = g.width * (g.bits / 8);
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.ddpfPixelFormat = {};
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
        desc.ddpfPixelFormat.dwFourCC = MAKEFOURCC('D', 'X', 'T', '5');
        BENCH_CHECK(dd->CreateSurface(&desc, &compressed, nullptr));
        // A Z buffer of the mode's pixel size (16 bits under an 8-bit mode: the writes then
        // fill the first half of each row).
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.dwWidth = g.width;
        desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
        desc.ddpfPixelFormat = {};
        desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
        desc.ddpfPixelFormat.dwZBufferBitDepth = g.bits == 32 ? 32 : 16;
        desc.ddpfPixelFormat.dwZBitMask = g.bits == 32 ? 0x00FFFFFF : 0xFFFF;
        BENCH_CHECK(dd->CreateSurface(&desc, &zBuffer, nullptr));
        // A kind that could not be made shows as a failed row.
        return primary && offscreen3D && systemMemory;
    }
    void stop()
    {
        bench::release(zBuffer);
        bench::release(compressed);
        bench::release(mipmapped);
        bench::release(texture);
        bench::release(systemMemory);
        bench::release(videoMemory);
        bench::release(offscreen3D);
        bench::release(primary);
        bench::release(palette);
        bench::endDisplay(dd, window);
    }

    HWND window = nullptr;
    IDirectDraw7 *dd = nullptr;
    IDirectDrawPalette *palette = nullptr;
    IDirectDrawSurface7 *primary = nullptr, *offscreen3D = nullptr, *videoMemory = nullptr,
                        *systemMemory = nullptr, *texture = nullptr, *mipmapped = nullptr,
                        *compressed = nullptr, *zBuffer = nullptr;
};

// Lock and Unlock of a surface around the writes; their own times are kept apart.
struct LockedSurface {
    const char *name;
    IDirectDrawSurface7 *surface;
    double lockMs = 0, unlockMs = 0;
    int rounds = 0;
    BYTE *lock(LONG &pitch)
    {
        if (!surface)
            return nullptr;
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        const double start = nowMs();
        HRESULT result = surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        lockMs += nowMs() - start;
        ++rounds;
        // A compressed surface reports its linear size there: its bytes are written as rows of
        // the caller's pitch.
        if (SUCCEEDED(result) && !(desc.dwFlags & DDSD_LINEARSIZE))
            pitch = desc.lPitch;
        return SUCCEEDED(result) ? static_cast<BYTE *>(desc.lpSurface) : nullptr;
    }
    void unlock()
    {
        if (!surface)
            return;
        const double start = nowMs();
        surface->Unlock(nullptr);
        unlockMs += nowMs() - start;
    }
};

// The median time of the writes of one pattern over `rounds` rounds, each between begin and
// end, and the median time of the whole round (begin, writes and end: a game's Lock, drawing
// and Unlock).
struct RoundTimes {
    double writesMs = -1, roundMs = -1;
};

RoundTimes timeWrites(Memory &memory, Pattern pattern, const Geometry &g, int rounds)
{
    std::vector<double> writes, whole;
    for (int round = 0; round < rounds; ++round) {
        LONG pitch = LONG(g.width * (g.bits / 8));
        const double roundStart = nowMs();
        BYTE *pixels = memory.begin(pitch);
        if (!pixels)
            return {};
        const double start = nowMs();
        if (pattern == everyPixel)
            writeEveryPixel(pixels, g, pitch, DWORD(round));
        else
            writeOnePerPage(pixels, g.bytes(), DWORD(round) * 2654435761u);
        writes.push_back(nowMs() - start);
        memory.end();
        whole.push_back(nowMs() - roundStart);
    }
    return {median(writes), median(whole)};
}

struct Figures {
    RoundTimes times[patternCount];
};

bool parseGeometry(const char *text, Geometry &g)
{
    unsigned w = 0, h = 0, b = 0;
    char end = 0;
    if (sscanf(text, "%ux%ux%u%c", &w, &h, &b, &end) != 3 || w < 16 || h < 16 || (b != 8 && b != 16 && b != 32))
        return false;
    g.width = w;
    g.height = h;
    g.bits = b;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bench::requireVeneer();
    Geometry g;
    std::string only;
    int rounds = 30;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = atoi(argv[++i]);
        else if (!parseGeometry(argv[i], g)) {
            fprintf(stderr, "usage: bench_locked_writes.exe [WxHxBPP] [--only NAME] [--rounds N]\n");
            return 2;
        }
    }
    if (rounds < 1)
        rounds = 1;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    pageSize = system.dwPageSize;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    getWriteWatch = reinterpret_cast<GetWriteWatchFn>(GetProcAddress(kernel, "GetWriteWatch"));
    resetWriteWatch = reinterpret_cast<ResetWriteWatchFn>(GetProcAddress(kernel, "ResetWriteWatch"));
    if (!getWriteWatch || !resetWriteWatch) {
        fprintf(stderr, "no write-watch functions\n");
        return 1;
    }

    bench::SettingsFile settingsFile{{L"presentation", L"windowed"}, {L"display", L"application"},
                                     {L"scaling", L"fit"}, {L"antialiasing", L"disabled"}};
    Surfaces surfaces;
    if (!surfaces.start(g)) {
        fprintf(stderr, "the surfaces of %s could not be made\n", g.name().c_str());
        surfaces.stop();
        return 1;
    }

    const SIZE_T bytes = g.bytes();
    BYTE *plain = allocate(bytes, 0);
    BYTE *watched = allocate(bytes, MEM_WRITE_WATCH);
    BYTE *watchedKept = allocate(bytes, MEM_WRITE_WATCH);
    guardedBytes = bytes;
    guardedBlock = allocate(bytes, 0);
    BYTE *copy = allocate(bytes, 0);
    std::vector<PVOID> addresses(g.pages() + 1);
    AddVectoredExceptionHandler(1, giveWriteAccess);

    std::vector<LockedSurface> locked = {
        {"primary surface (IDirectDrawSurface7)", surfaces.primary},
        {"off-screen 3D surface", surfaces.offscreen3D},
        {"off-screen video-memory surface (no 3D)", surfaces.videoMemory},
        {"system-memory surface (no Direct3D 9 objects)", surfaces.systemMemory},
        {"texture", surfaces.texture},
        {"mipmapped texture, top level", surfaces.mipmapped},
        {"DXT5 texture of as many bytes", surfaces.compressed},
        {"Z buffer", surfaces.zBuffer},
    };
    const char *lockedShortNames[] = {"primary", "3d", "video", "sysmem", "texture", "mipmap", "dxt", "zbuffer"};
    double resetMs = 0, getMs = 0, protectMs = 0, compareMs = 0;
    int resets = 0, gets = 0, protects = 0, compares = 0;
    SIZE_T changedSeen = 0;

    std::vector<Memory> kinds = {
        {"plain", "plain VirtualAlloc memory", [&](LONG &) { return plain; }, [] {}},
        {"watch", "write-watched memory, watch reset before each round",
         [&](LONG &) {
             const double start = nowMs();
             resetWriteWatch(watched, bytes);
             resetMs += nowMs() - start;
             ++resets;
             return watched;
         },
         [&] {
             ULONG_PTR count = addresses.size();
             ULONG size = 0;
             const double start = nowMs();
             getWriteWatch(0, watched, bytes, addresses.data(), &count, &size);
             getMs += nowMs() - start;
             ++gets;
         }},
        {"watch-kept", "write-watched memory, watch never reset", [&](LONG &) { return watchedKept; }, [] {}},
        {"protect", "read-only pages, write access given back on the first write",
         [&](LONG &) {
             DWORD old = 0;
             const double start = nowMs();
             VirtualProtect(guardedBlock, bytes, PAGE_READONLY, &old);
             protectMs += nowMs() - start;
             ++protects;
             return guardedBlock;
         },
         [] {}},
        {"compare", "plain memory, then changed pages found by comparison with a copy",
         [&](LONG &) { return plain; },
         [&] {
             const double start = nowMs();
             changedSeen = findAndCopyChangedPages(plain, copy, bytes);
             compareMs += nowMs() - start;
             ++compares;
         }},
    };
    std::vector<std::string> lockedNames;
    for (LockedSurface &surface : locked)
        lockedNames.push_back(std::string("locked ") + surface.name);
    for (size_t i = 0; i < locked.size(); ++i) {
        LockedSurface *surface = &locked[i];
        kinds.push_back({lockedShortNames[i], lockedNames[i].c_str(),
                         [surface](LONG &pitch) { return surface->lock(pitch); }, [surface] { surface->unlock(); }});
    }

    if (!only.empty()) {
        for (size_t k = 0; k < kinds.size(); ++k)
            if (only == kinds[k].shortName) {
                const double start = nowMs();
                const double ms = timeWrites(kinds[k], everyPixel, g, rounds).writesMs;
                fprintf(stderr, "%s: %d rounds, %.3f ms per round of writes, %.0f ms in all\n", kinds[k].name,
                        rounds, ms, nowMs() - start);
                surfaces.stop();
                return 0;
            }
        fprintf(stderr, "--only takes one of: plain watch watch-kept protect compare");
        for (const char *name : lockedShortNames)
            fprintf(stderr, " %s", name);
        fprintf(stderr, "\n");
        surfaces.stop();
        return 2;
    }

    std::vector<Figures> figures(kinds.size());
    // The patterns alternate over the kinds, so that a change in the machine's load falls on
    // all of them alike.
    for (int pattern = 0; pattern < patternCount; ++pattern)
        for (size_t k = 0; k < kinds.size(); ++k)
            figures[k].times[pattern] = timeWrites(kinds[k], Pattern(pattern), g, rounds);

    const double pages = double(g.pages());
    printf("Writes into %s (%lu bytes, %.0f pages of %lu bytes), median of %d rounds\n\n", g.name().c_str(),
           static_cast<unsigned long>(bytes), pages, static_cast<unsigned long>(pageSize), rounds);
    bench::Table table({"memory", "every pixel ms", "x plain", "1 write/page ms", "us/page over plain",
                        "whole round ms"});
    const RoundTimes &plainEvery = figures[0].times[everyPixel], &plainPerPage = figures[0].times[onePerPage];
    for (size_t k = 0; k < kinds.size(); ++k) {
        const RoundTimes &every = figures[k].times[everyPixel], &perPage = figures[k].times[onePerPage];
        table.add({kinds[k].name, fixed(every.writesMs, 3), fixed(every.writesMs / plainEvery.writesMs, 1),
                   fixed(perPage.writesMs, 3), fixed((perPage.writesMs - plainPerPage.writesMs) * 1000.0 / pages, 2),
                   fixed(every.roundMs, 3)});
    }
    table.print();
    printf("(whole round: what happens before the writes, the writes of every pixel and what happens after\n"
           " them; for a surface its Lock, the game's drawing and its Unlock)\n");

    printf("\nWhat happens around the writes, ms per call (mean over both patterns)\n\n");
    bench::Table around({"call", "ms"});
    auto mean = [](double total, int count) { return count ? total / count : 0.0; };
    around.add({"ResetWriteWatch over the block", fixed(mean(resetMs, resets), 3)});
    around.add({"GetWriteWatch over the block", fixed(mean(getMs, gets), 3)});
    around.add({"VirtualProtect(PAGE_READONLY) over the block", fixed(mean(protectMs, protects), 3)});
    around.add({"comparison with the copy and copy of changed pages", fixed(mean(compareMs, compares), 3)});
    for (const LockedSurface &surface : locked) {
        around.add({std::string("Lock of the ") + surface.name, fixed(mean(surface.lockMs, surface.rounds), 3)});
        around.add({std::string("Unlock of the ") + surface.name, fixed(mean(surface.unlockMs, surface.rounds), 3)});
    }
    around.print();
    printf("\n(the comparison found %lu of %.0f pages changed in its last round)\n",
           static_cast<unsigned long>(changedSeen), pages);

    surfaces.stop();
    fflush(stdout);
    return 0;
}
