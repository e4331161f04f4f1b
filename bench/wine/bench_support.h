#pragma once
// What the Wine benchmarks share: a clock, the check that the loaded ddraw.dll is ours, a game
// window, the settings file beside the program, repeated timing and the printed tables.
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace bench {

double nowMs();

// Ends the process with status 3 unless the ddraw.dll that answered the program's imports is
// this project's library: a figure measured on Wine's own ddraw would mean nothing.
void requireVeneer();

// A visible top-level window whose client area is width x height at the screen's origin.
HWND makeWindow(int width, int height, DWORD style = WS_POPUP | WS_VISIBLE);
void pumpMessages();

// Releases a COM object and forgets it; nothing when it is already gone.
template <typename Interface>
void release(Interface *&object)
{
    if (object)
        object->Release();
    object = nullptr;
}

// Gives the display mode back and releases the DirectDraw object, then destroys the game
// window, as a game ends.
template <typename DirectDraw>
void endDisplay(DirectDraw *&directDraw, HWND &window)
{
    if (directDraw)
        directDraw->RestoreDisplayMode();
    release(directDraw);
    if (window)
        DestroyWindow(window);
    window = nullptr;
    pumpMessages();
}

// The position of a window's client area on the screen, as the primary's rectangles take it
// in a window.
RECT clientRectOnScreen(HWND window);

// vantune.ini beside the program ([vantune] key=value lines) for one run, removed after it.
class SettingsFile {
public:
    SettingsFile(std::initializer_list<std::pair<const wchar_t *, const wchar_t *>> values);
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;
};

// Milliseconds per call of step, as the median of `batches` batches; each batch runs the step
// until it has made at least minCalls calls and spent at least minMs, after `warmUp` untimed
// calls. Between batches the message queue is emptied, as a game's loop does.
struct Timing {
    int warmUp = 3;
    int minCalls = 10;
    double minMs = 300;
    int batches = 3;
};
double msPerCall(const std::function<void()> &step, const Timing &timing = {});

double median(std::vector<double> values);

// A small deterministic sequence for positions, so that every run draws the same frame.
class Positions {
public:
    explicit Positions(unsigned seed = 12345) : state(seed) {}
    unsigned next(unsigned below)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % below;
    }

private:
    unsigned state;
};

// "12.345" with the given digits after the point.
std::string fixed(double value, int digits = 3);

// A table printed with aligned columns: the first row is the header.
class Table {
public:
    explicit Table(std::vector<std::string> header) { rows.push_back(std::move(header)); }
    void add(std::vector<std::string> row) { rows.push_back(std::move(row)); }
    void print() const;

private:
    std::vector<std::vector<std::string>> rows;
};

// A goal line: "<what>: <value> (goal <relation> <limit>): met" or "not met".
void printGoal(const std::string &what, double value, const char *unit, bool atMost, double limit);

} // namespace bench

// Fails loudly but keeps the process alive for the rest of the table.
#define BENCH_CHECK(expression)                                                                  \
    do {                                                                                         \
        HRESULT bench_result_ = (expression);                                                    \
        if (FAILED(bench_result_))                                                               \
            fprintf(stderr, "%s:%d: %s answered 0x%08lX\n", __FILE__, __LINE__, #expression,    \
                    static_cast<unsigned long>(bench_result_));                                  \
    } while (0)
