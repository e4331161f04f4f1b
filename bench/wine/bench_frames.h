#pragma once
// The frames of the whole-frame benchmark, shared by the side that draws them through the
// library (a version-7 device) and the side that draws them straight on Direct3D 9. Neither
// the DirectDraw nor the Direct3D 9 headers come in here: the two cannot share a file.
#include <windows.h>

#include <vector>

namespace frames {

// A pre-transformed, coloured vertex: D3DFVF_XYZRHW | D3DFVF_DIFFUSE on both sides.
struct Vertex {
    float x, y, z, rhw;
    DWORD colour;
};
constexpr DWORD vertexFormat = 0x004 | 0x040;

enum Scene { smallDraws, largeDraws, emptyFrame, sceneCount };
extern const char *const sceneNames[sceneCount];

// One scene: `draws` calls of a triangle list of `verticesPerDraw` vertices each, taken one
// after the other from `vertices`.
struct SceneGeometry {
    std::vector<Vertex> vertices;
    int draws = 0;
    int verticesPerDraw = 6;
};
SceneGeometry makeScene(Scene scene, DWORD width, DWORD height);

// The colour every frame is cleared to.
constexpr DWORD clearColour = 0xFF203040;

// A pixel that every large draw covers: a frame of large draws that leaves it at the clear
// colour drew nothing, and its times would mean nothing.
constexpr DWORD probeX(DWORD width) { return width / 2 - 1; }
constexpr DWORD probeY(DWORD height) { return height / 2 - 1; }
void reportIfNothingDrawn(const char *run, DWORD probed);

// Milliseconds per frame of each scene, empty when the side could not be set up.
using SceneTimes = std::vector<double>;

// Through the library: a full-screen flip chain with the device on its back buffer, presented
// by Flip; or a window with the device on an off-screen 3D surface, presented by Blt onto the
// primary.
SceneTimes runVeneerFlip(const SceneGeometry (&scenes)[sceneCount], DWORD width, DWORD height);
SceneTimes runVeneerBlt(const SceneGeometry (&scenes)[sceneCount], DWORD width, DWORD height);

// Straight on Direct3D 9: its own device of the same size, full screen or in a window.
SceneTimes runDirect3D9(const SceneGeometry (&scenes)[sceneCount], DWORD width, DWORD height,
                        bool fullScreen);

} // namespace frames
