/*
 * Supports benchmark programs with a clock, a window, a temporary settings file, timing and text
 * output. The timing loop runs a caller's step in batches, reads the clock after each call and
 * hands one average per batch to the median, while the message pump runs between batches so that
 * the window stays responsive. A settings file exists from its object's construction to its
 * destruction, so code that reads it has to run in between. Table and goal output share one number
 * format and flush stdout when done.
 */
#include "bench_support.h"

#include <ddraw.h>

#include <algorithm>
#include <cstdio>

#include "loaded_module.h"

namespace bench {

double nowMs()
{
    // Worked out once, since the counter's frequency is fixed while the system runs: 10,000,000
    // ticks a second give 10,000 ticks a millisecond.
    static const double ticksPerMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return double(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / ticksPerMs;
}

void requireVeneer()
{
    // An import of the library, so that it is surely mapped before it is looked at.
    volatile auto create = &DirectDrawCreate;
    (void)create;
    std::string why;
    if (!loadedDdrawIsVeneer(&why)) {
        fprintf(stderr, "refusing to run: %s\n", why.c_str());
        // TerminateProcess skips the C runtime's own cleanup, so the reason is pushed out first.
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
}

HWND makeWindow(int width, int height, DWORD style)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VeneerBenchGame";
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassW(&windowClass);
        registered = true;
    }
    // AdjustWindowRect may move left and top below zero to make room for a frame, hence the
    // subtractions in the window's size.
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowW(L"VeneerBenchGame", L"bench", style, 0, 0, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                                nullptr);
    pumpMessages();
    return window;
}

void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

RECT clientRectOnScreen(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    // Right and bottom lie one past the last pixel, before and after the conversion.
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    ClientToScreen(window, &corners[0]);
    ClientToScreen(window, &corners[1]);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

namespace {

std::wstring iniPath()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // A full path is needed: the profile functions look for a bare file name in the Windows
    // directory.
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\vantune.ini";
}

} // namespace

SettingsFile::SettingsFile(std::initializer_list<std::pair<const wchar_t *, const wchar_t *>> values)
{
    // Keys left by an interrupted run would otherwise mix with the ones written here.
    DeleteFileW(iniPath().c_str());
    for (const auto &value : values)
        WritePrivateProfileStringW(L"vantune", value.first, value.second, iniPath().c_str());
}

SettingsFile::~SettingsFile()
{
    // Flushes the profile cache before the file goes.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, iniPath().c_str());
    DeleteFileW(iniPath().c_str());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For 1, 2, 3, 4 middle is 2, and the result is the mean of entries 1 and 2: 2.5.
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double msPerCall(const std::function<void()> &step, const Timing &timing)
{
    for (int i = 0; i < timing.warmUp; ++i)
        step();
    std::vector<double> perCall;
    for (int batch = 0; batch < timing.batches; ++batch) {
        pumpMessages();
        const double start = nowMs();
        double elapsed = 0;
        int calls = 0;
        // The step runs at least once, so the division below has a divisor. With the default
        // timing a 50 ms step stops after 10 calls, a 1 ms step after about 300.
        do {
            step();
            ++calls;
            elapsed = nowMs() - start;
        } while (calls < timing.minCalls || elapsed < timing.minMs);
        perCall.push_back(elapsed / calls);
    }
    return median(perCall);
}

std::string fixed(double value, int digits)
{
    char text[64];
    snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

void Table::print() const
{
    std::vector<size_t> widths;
    for (const auto &row : rows)
        for (size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i)
                widths.push_back(0);
            widths[i] = std::max(widths[i], row[i].size());
        }
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string line;
        for (size_t i = 0; i < rows[r].size(); ++i) {
            const std::string &cell = rows[r][i];
            const std::string pad(widths[i] - cell.size(), ' ');
            // The first column reads as text, the others as numbers.
            line += i == 0 ? cell + pad : "  " + pad + cell;
        }
        printf("%s\n", line.c_str());
        if (r == 0) {
            size_t total = 0;
            for (size_t w : widths)
                total += w + 2;
            // The first column has no gap before it: widths 4 and 6 add up to 14, and the rule is
            // 12 long.
            printf("%s\n", std::string(total - 2, '-').c_str());
        }
    }
    fflush(stdout);
}

void printGoal(const std::string &what, double value, const char *unit, bool atMost, double limit)
{
    // Compares the unrounded value, so 2.004 against at most 2 prints as 2.00 and is still not
    // met.
    const bool met = atMost ? value <= limit : value >= limit;
    printf("%s: %s%s (goal %s %s%s): %s\n", what.c_str(), fixed(value, 2).c_str(), unit,
           atMost ? "at most" : "at least", fixed(limit, 2).c_str(), unit, met ? "met" : "not met");
    fflush(stdout);
}

} // namespace bench
