#pragma once
// What the soak programs share: how many cycles to run, the process's committed memory, and
// the GDI handles a cycle was handed, all of which must be gone once the cycle released
// everything.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <ddraw.h>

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

inline DWORD freeVideoMemory(IDirectDraw7 *directDraw)
{
    DDSCAPS2 caps = {};
    DWORD total = 0, free = 0;
    EXPECT_EQ(directDraw->GetAvailableVidMem(&caps, &total, &free), DD_OK);
    return free;
}

} // namespace leak_soak
