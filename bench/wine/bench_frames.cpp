// The whole-frame benchmark: the same frames drawn through the library by a version-7 device
// (presented by Flip of a full-screen flip chain, and by Blt of an off-screen 3D surface onto
// the primary in a window) and straight on Direct3D 9 with its own device of the same size,
// full screen and in a window. The four runs alternate, round after round, so that a change in
// the machine's load falls on all of them; the table gives the median of the rounds.
//
//   bench_frames.exe [--rounds N] [--size WxH]
//
// Full-screen modes other than the screen's own need a Wine virtual desktop.
#include "bench_frames.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_support.h"

namespace frames {

const char *const sceneNames[sceneCount] = {"2,000 small draws", "200 large draws", "empty frame"};

namespace {

void addQuad(std::vector<Vertex> &vertices, float x0, float y0, float x1, float y1, DWORD colour)
{
    const Vertex corners[4] = {{x0, y0, 0.5f, 1.0f, colour},
                               {x1, y0, 0.5f, 1.0f, colour},
                               {x0, y1, 0.5f, 1.0f, colour},
                               {x1, y1, 0.5f, 1.0f, colour}};
    for (int index : {0, 1, 2, 1, 3, 2})
        vertices.push_back(corners[index]);
}

} // namespace

SceneGeometry makeScene(Scene scene, DWORD width, DWORD height)
{
    SceneGeometry geometry;
    bench::Positions at(4242);
    switch (scene) {
    case smallDraws:
        // Sprite-sized quads, each its own draw call, as a game draws its particles and icons.
        geometry.draws = 2000;
        for (int i = 0; i < geometry.draws; ++i) {
            const float x = float(at.next(width - 8)), y = float(at.next(height - 8));
            addQuad(geometry.vertices, x, y, x + 8, y + 8, 0xFF000000 | (at.next(0x1000000)));
        }
        break;
    case largeDraws:
        // Quarter-screen quads: the frame's time goes into filling pixels.
        geometry.draws = 200;
        for (int i = 0; i < geometry.draws; ++i) {
            const float x = float(at.next(width / 2)), y = float(at.next(height / 2));
            addQuad(geometry.vertices, x, y, x + float(width / 2), y + float(height / 2),
                    0xFF000000 | (at.next(0x1000000)));
        }
        break;
    default:
        break;
    }
    return geometry;
}

void reportIfNothingDrawn(const char *run, DWORD probed)
{
    if ((probed & 0xFFFFFF) == (clearColour & 0xFFFFFF))
        fprintf(stderr, "warning: %s drew nothing (its pixel kept the clear colour): its times mean nothing\n", run);
}

} // namespace frames

namespace {

struct Run {
    const char *name;
    frames::SceneTimes (*run)(const frames::SceneGeometry (&)[frames::sceneCount], DWORD, DWORD);
};

frames::SceneTimes direct3D9FullScreen(const frames::SceneGeometry (&scenes)[frames::sceneCount], DWORD w, DWORD h)
{
    return frames::runDirect3D9(scenes, w, h, true);
}

frames::SceneTimes direct3D9Windowed(const frames::SceneGeometry (&scenes)[frames::sceneCount], DWORD w, DWORD h)
{
    return frames::runDirect3D9(scenes, w, h, false);
}

enum RunIndex { veneerFlip, d3d9FullScreen, veneerBlt, d3d9Windowed, runCount };
const Run runs[runCount] = {
    {"Veneer, Flip", frames::runVeneerFlip},
    {"D3D9, full screen", direct3D9FullScreen},
    {"Veneer, Blt in a window", frames::runVeneerBlt},
    {"D3D9, in a window", direct3D9Windowed},
};

} // namespace

int main(int argc, char **argv)
{
    bench::requireVeneer();
    int rounds = 3;
    DWORD width = 640, height = 480;
    for (int i = 1; i < argc; ++i) {
        unsigned w = 0, h = 0;
        if (!strcmp(argv[i], "--rounds") && i + 1 < argc) {
            rounds = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--size") && i + 1 < argc && sscanf(argv[++i], "%ux%u", &w, &h) == 2 && w >= 64 &&
                   h >= 64) {
            width = w;
            height = h;
        } else {
            fprintf(stderr, "usage: bench_frames.exe [--rounds N] [--size WxH]\n");
            return 2;
        }
    }
    if (rounds < 1)
        rounds = 1;

    frames::SceneGeometry scenes[frames::sceneCount];
    for (int s = 0; s < frames::sceneCount; ++s)
        scenes[s] = frames::makeScene(frames::Scene(s), width, height);

    // times[run][scene] collects one figure per round.
    std::vector<double> times[runCount][frames::sceneCount];
    for (int round = 0; round < rounds; ++round) {
        for (int r = 0; r < runCount; ++r) {
            const frames::SceneTimes ms = runs[r].run(scenes, width, height);
            if (ms.size() != frames::sceneCount) {
                fprintf(stderr, "round %d: %s could not be set up\n", round + 1, runs[r].name);
                continue;
            }
            for (int s = 0; s < frames::sceneCount; ++s)
                times[r][s].push_back(ms[s]);
        }
        fprintf(stderr, "round %d of %d done\n", round + 1, rounds);
    }

    auto figure = [&](int r, int s) { return bench::median(times[r][s]); };
    auto cell = [&](int r, int s) { return times[r][s].empty() ? std::string("-") : bench::fixed(figure(r, s), 3); };
    auto ratio = [&](int a, int b, int s) {
        return times[a][s].empty() || times[b][s].empty() ? std::string("-")
                                                          : bench::fixed(figure(a, s) / figure(b, s), 2);
    };

    printf("Whole frames at %lux%lu, ms per frame (median of %d alternating rounds)\n\n",
           static_cast<unsigned long>(width), static_cast<unsigned long>(height), rounds);
    bench::Table table({"scene", runs[veneerFlip].name, runs[d3d9FullScreen].name, "ratio", runs[veneerBlt].name,
                        runs[d3d9Windowed].name, "ratio"});
    for (int s = 0; s < frames::sceneCount; ++s)
        table.add({frames::sceneNames[s], cell(veneerFlip, s), cell(d3d9FullScreen, s),
                   ratio(veneerFlip, d3d9FullScreen, s), cell(veneerBlt, s), cell(d3d9Windowed, s),
                   ratio(veneerBlt, d3d9Windowed, s)});
    table.print();
    printf("\n");

    auto goal = [&](const char *what, int a, int b, int s, double limit) {
        if (times[a][s].empty() || times[b][s].empty())
            return;
        bench::printGoal(what, figure(a, s) / figure(b, s), "x D3D9", true, limit);
    };
    goal("small draws (Flip)", veneerFlip, d3d9FullScreen, frames::smallDraws, 1.0);
    goal("Blt presentation, small draws", veneerBlt, d3d9Windowed, frames::smallDraws, 1.5);
    goal("Blt presentation, large draws", veneerBlt, d3d9Windowed, frames::largeDraws, 1.5);
    goal("Blt presentation, empty frame", veneerBlt, d3d9Windowed, frames::emptyFrame, 1.5);
    goal("empty frame (Flip)", veneerFlip, d3d9FullScreen, frames::emptyFrame, 1.2);
    fflush(stdout);
    return 0;
}
