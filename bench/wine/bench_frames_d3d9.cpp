// The same frames straight on Direct3D 9: the device a Direct3D 9 game of the same size would
// make (the library's own creation flags and back-buffer format), one DrawPrimitiveUP per draw
// and a Present per frame.
#include <windows.h>
#include <d3d9.h>

#include "bench_frames.h"
#include "bench_support.h"

#include <cstdio>

namespace frames {

namespace {

// Draws without presenting, so that runDirect3D9 can probe the back buffer before anything is
// shown and can put Present inside the timed call itself.
void drawFrame(IDirect3DDevice9 *device, const SceneGeometry &scene)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, clearColour, 1.0f, 0);
    device->BeginScene();
    const Vertex *vertices = scene.vertices.data();
    // DrawPrimitiveUP counts triangles, not vertices: with 6 vertices per draw it is passed 2, and
    // draw 3 starts at vertex 18. A scene of zero draws leaves only the clear.
    for (int i = 0; i < scene.draws; ++i)
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(scene.verticesPerDraw / 3),
                                vertices + i * scene.verticesPerDraw, sizeof(Vertex));
    device->EndScene();
}

// Any step that fails leaves the result at clearColour, so a failed read-back looks the same as a
// frame that drew nothing.
DWORD probe(IDirect3DDevice9 *device, DWORD width, DWORD height)
{
    DWORD pixel = clearColour;
    IDirect3DSurface9 *target = nullptr, *copy = nullptr;
    // GetRenderTargetData needs a system-memory surface of the target's own size and format, so
    // these arguments must match the back buffer that runDirect3D9 asks for.
    if (SUCCEEDED(device->GetRenderTarget(0, &target)) &&
        SUCCEEDED(device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(target, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            // Pitch is in bytes and may exceed width * 4, hence the byte arithmetic. At 640x480
            // the probe is pixel (319, 239), at 239 * Pitch + 1276.
            pixel = *reinterpret_cast<const DWORD *>(static_cast<const BYTE *>(locked.pBits) +
                                                     probeY(height) * locked.Pitch + probeX(width) * 4);
            copy->UnlockRect();
        }
    }
    if (copy)
        copy->Release();
    if (target)
        target->Release();
    return pixel;
}

} // namespace

SceneTimes runDirect3D9(const SceneGeometry (&scenes)[sceneCount], DWORD width, DWORD height, bool fullScreen)
{
    HWND window = bench::makeWindow(int(width), int(height),
                                    fullScreen ? WS_POPUP | WS_VISIBLE : WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    IDirect3D9 *direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9 *device = nullptr;
    SceneTimes ms;
    if (window && direct3D) {
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = width;
        p.BackBufferHeight = height;
        p.BackBufferFormat = D3DFMT_A8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = window;
        p.Windowed = fullScreen ? FALSE : TRUE;
        // With the default interval Present would wait for the vertical retrace, and the times
        // would show the refresh rate instead of the cost of a frame.
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        BENCH_CHECK(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                           D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &p,
                                           &device));
    }
    if (device) {
        bench::pumpMessages();
        // The triangles come already transformed and coloured, and no depth buffer is requested.
        // With culling off, their winding does not matter.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetFVF(vertexFormat);
        // Probed before the first Present, because D3DSWAPEFFECT_DISCARD leaves the back buffer's
        // contents undefined after one.
        drawFrame(device, scenes[largeDraws]);
        reportIfNothingDrawn(fullScreen ? "D3D9, full screen" : "D3D9, in a window", probe(device, width, height));
        for (const SceneGeometry &scene : scenes)
            ms.push_back(bench::msPerCall([&] {
                drawFrame(device, scene);
                device->Present(nullptr, nullptr, nullptr, nullptr);
            }));
        device->Release();
    }
    if (direct3D)
        direct3D->Release();
    if (window)
        DestroyWindow(window);
    bench::pumpMessages();
    return ms;
}

} // namespace frames
