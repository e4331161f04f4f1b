#pragma once
// What the soak programs share: how many cycles to run, the process's committed memory, and
// the GDI handles a cycle was handed, all of which must be gone once the cycle released
// everything.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <ddraw.h>

#include "game_window_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace leak_soak {

// VENEER_SOAK_CYCLES (or --soak-cycles=N on the command line) gives the count of judged
// cycles after the warm-up; the test run takes the default, scripts/soak a thousand.
inline int cycleCount(int byDefault = 50)
{
    int count = 0;
    const wchar_t *line = GetCommandLineW();
    if (const wchar_t *at = wcsstr(line, L"--soak-cycles="))
        count = _wtoi(at + wcslen(L"--soak-cycles="));
    if (count <= 0) {
        char text[32] = "";
        if (GetEnvironmentVariableA("VENEER_SOAK_CYCLES", text, sizeof text))
            count = atoi(text);
    }
    return count > 0 ? count : byDefault;
}

inline SIZE_T pagefileUsage()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PagefileUsage;
}

// Committed memory after each cycle. Under Wine every new Direct3D 9 device that presents
// leaves memory behind in the GL driver until about sixty devices have been made, after
// which it levels off: the cycles before that are a warm-up, run but not judged. After it the
// growth must stay under a fixed bound however many cycles run, so that any leak of the
// library's own shows in a long run.
class MemoryTrend {
public:
    static constexpr int warmUpCycles = 60;
    void afterCycle(int cycle)
    {
        if (cycle + 1 == warmUpCycles)
            baseline = pagefileUsage();
        last = pagefileUsage();
        if (cycle + 1 >= warmUpCycles)
            peak = std::max(peak, last);
        // The course of a long run, for telling a steady leak from the platform's steps.
        if ((cycle + 1) % 100 == 0)
            printf("after %d cycles: %llu bytes committed\n", cycle + 1, static_cast<unsigned long long>(last));
    }
    // cycles: how many ran, the warm-up included.
    void expectNoGrowth(int cycles) const
    {
        if (cycles <= warmUpCycles)
            return;
        const long long growth = static_cast<long long>(last) - static_cast<long long>(baseline);
        EXPECT_LE(growth, toleranceBytes)
            << "committed memory grew by " << growth << " bytes over cycles " << warmUpCycles + 1 << " to "
            << cycles << " (" << growth / (cycles - warmUpCycles) << " bytes per cycle)";
        printf("committed memory after the warm-up: %llu bytes, at the end: %llu (peak %llu) after %d judged cycles\n",
               static_cast<unsigned long long>(baseline), static_cast<unsigned long long>(last),
               static_cast<unsigned long long>(peak), cycles - warmUpCycles);
    }

private:
    static constexpr long long toleranceBytes = 4 * 1024 * 1024;
    SIZE_T baseline = 0, last = 0, peak = 0;
};

// GDI objects a cycle was handed: none may outlive it.
struct HandedOutHandles {
    std::vector<HGDIOBJ> handles;
    // The DC and the bitmap selected into it, while the DC is out.
    void noteDC(HDC dc)
    {
        handles.push_back(dc);
        if (HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP))
            handles.push_back(bitmap);
    }
    void expectAllGone(int cycle)
    {
        for (size_t i = 0; i < handles.size(); ++i)
            EXPECT_EQ(GetObjectType(handles[i]), 0u)
                << "cycle " << cycle << ": GDI object " << handles[i] << " (#" << i << ") outlived the cycle";
        handles.clear();
    }
};

// A surface of one size and depth: 8 bits palette-indexed, 16 bits 565, 32 bits with alpha.
inline DDSURFACEDESC2 surfaceDescriptor(DWORD caps, DWORD width, DWORD height, DWORD bits)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = caps;
    desc.dwWidth = width;
    desc.dwHeight = height;
    DDPIXELFORMAT &f = desc.ddpfPixelFormat;
    f.dwSize = sizeof(f);
    f.dwRGBBitCount = bits;
    if (bits == 8) {
        f.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    } else if (bits == 16) {
        f.dwFlags = DDPF_RGB;
        f.dwRBitMask = 0xF800;
        f.dwGBitMask = 0x07E0;
        f.dwBBitMask = 0x001F;
    } else {
        f.dwFlags = DDPF_RGB | DDPF_ALPHAPIXELS;
        f.dwRBitMask = 0xFF0000;
        f.dwGBitMask = 0xFF00;
        f.dwBBitMask = 0xFF;
        f.dwRGBAlphaBitMask = 0xFF000000;
    }
    return desc;
}

inline DWORD freeVideoMemory(IDirectDraw7 *directDraw)
{
    DDSCAPS2 caps = {};
    DWORD total = 0, free = 0;
    EXPECT_EQ(directDraw->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    return free;
}

// The surfaces a session made, released last first at its end.
struct SessionSurfaces {
    IDirectDraw7 *directDraw;
    std::vector<IUnknown *> made;

    IDirectDrawSurface7 *create(DDSURFACEDESC2 desc)
    {
        IDirectDrawSurface7 *surface = nullptr;
        EXPECT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
        if (surface)
            made.push_back(surface);
        return surface;
    }
    void keep(IUnknown *surface) { made.push_back(surface); }
    void releaseAll()
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            (*it)->Release();
        made.clear();
    }
};

// The game's window for all cycles, and a DirectDraw object that lives across them only to
// read the video memory counter.
class SoakFixture : public testing::Test {
protected:
    void SetUp() override
    {
        window = game_window::makeGameWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&observer), IID_IDirectDraw7, nullptr),
                  DD_OK);
    }
    void TearDown() override
    {
        if (observer)
            observer->Release();
        DestroyWindow(window);
        game_window::pumpMessages();
    }
    HWND window = nullptr;
    IDirectDraw7 *observer = nullptr;
};

} // namespace leak_soak
