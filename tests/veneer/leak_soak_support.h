#pragma once
// What the soak programs share: how many cycles to run, the process's committed memory, and
// the GDI handles a cycle was handed, all of which must be gone once the cycle released
// everything.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <ddraw.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace leak_soak {

// VENEER_SOAK_CYCLES (or --soak-cycles=N on the command line) gives the count; CI runs the
// default, scripts/soak a thousand.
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

// Committed memory after each cycle. The first cycles fill caches of the platform (fonts,
// the GL driver, the heap's own free lists) and are not judged; after them the growth must
// stay under a fixed bound however many cycles run, so that any per-cycle leak shows in a
// long run.
class MemoryTrend {
public:
    explicit MemoryTrend(int cycles) : warmUp(cycles < 20 ? cycles / 2 : 10) {}
    void afterCycle(int cycle)
    {
        if (cycle + 1 == warmUp)
            baseline = pagefileUsage();
        last = pagefileUsage();
    }
    void expectNoGrowth(int cycles) const
    {
        if (cycles <= warmUp)
            return;
        const long long growth = static_cast<long long>(last) - static_cast<long long>(baseline);
        EXPECT_LE(growth, toleranceBytes)
            << "committed memory grew by " << growth << " bytes over cycles " << warmUp + 1 << " to " << cycles
            << " (" << growth / (cycles - warmUp) << " bytes per cycle)";
        printf("memory: %lld bytes of growth over %d cycles after a warm-up of %d\n", growth, cycles - warmUp,
               warmUp);
    }

private:
    static constexpr long long toleranceBytes = 2 * 1024 * 1024;
    int warmUp;
    SIZE_T baseline = 0, last = 0;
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

inline DWORD freeVideoMemory(IDirectDraw7 *directDraw)
{
    DDSCAPS2 caps = {};
    DWORD total = 0, free = 0;
    EXPECT_EQ(directDraw->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    return free;
}

} // namespace leak_soak
