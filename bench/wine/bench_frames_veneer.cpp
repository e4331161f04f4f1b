// The frames drawn through the library, as a Direct3D 7 game draws them: a version-7 device on
// the back buffer of a full-screen flip chain, or on an off-screen 3D surface that is Blt onto
// the primary in a window.
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdio>

#include "bench_frames.h"
#include "bench_support.h"

namespace frames {

namespace {

// The settings a player who wants the game's own picture would choose: no scaling filter, no
// multisampling, no wait for the vertical retrace.
struct VeneerSettings : bench::SettingsFile {
    VeneerSettings()
        : bench::SettingsFile{{L"presentation", L"application"}, {L"display", L"application"},
                              {L"scaling", L"fit"}, {L"vsync", L"disabled"},
                              {L"antialiasing", L"disabled"}}
    {
    }
};

// Call one of the two start methods first, and go on to draw, probe and present only if it
// returned true. Both leave the surface to render to in `target`, the back buffer of the chain or
// a surface of its own, so draw and probe work alike for either. A start that fails part-way
// leaves what it made to the destructor.
class VeneerFrames {
public:
    ~VeneerFrames() { stop(); }

    bool startFlipChain(DWORD width, DWORD height)
    {
        window = bench::makeWindow(int(width), int(height));
        if (!window || !createDirectDraw(DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN, width, height))
            return false;
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        // DDSCAPS_3DDEVICE on the chain lets createDevice use its back buffer as a render target.
        // One back buffer makes a chain of two surfaces, created and flipped together.
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        desc.dwBackBufferCount = 1;
        if (FAILED(dd->CreateSurface(&desc, &primary, nullptr)))
            return false;
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        // GetAttachedSurface adds a reference, so stop releases `target` here just as it does the
        // separately created surface of startWindowed.
        if (FAILED(primary->GetAttachedSurface(&caps, &target)))
            return false;
        return createDevice();
    }

    bool startWindowed(DWORD width, DWORD height)
    {
        window = bench::makeWindow(int(width), int(height), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        if (!window || !createDirectDraw(DDSCL_NORMAL, width, height))
            return false;
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        if (FAILED(dd->CreateSurface(&desc, &primary, nullptr)))
            return false;
        // The primary covers the whole screen. The clipper keeps bltToWindow to the visible part
        // of the window, so that it does not paint over windows lying on top. Failing to create
        // one does not stop the setup.
        if (SUCCEEDED(dd->CreateClipper(0, &clipper, nullptr))) {
            clipper->SetHWnd(0, window);
            primary->SetClipper(clipper);
        }
        // Cleared so that nothing from the primary's description carries over into the off-screen
        // one.
        desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        // A hardware device cannot render into system memory, so the surface is asked for in video
        // memory.
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        desc.dwWidth = width;
        desc.dwHeight = height;
        if (FAILED(dd->CreateSurface(&desc, &target, nullptr)))
            return false;
        return createDevice();
    }

    // Releases in the reverse order of dependence: the device before the surface it renders to,
    // and the DirectDraw object and window last.
    void stop()
    {
        bench::release(device);
        bench::release(direct3D);
        bench::release(target);
        bench::release(clipper);
        bench::release(primary);
        bench::endDisplay(dd, window);
    }

    void draw(const SceneGeometry &scene)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, clearColour, 1.0f, 0);
        device->BeginScene();
        const Vertex *vertices = scene.vertices.data();
        // Unlike Direct3D 9's call, this one takes the number of vertices: 6 stand for two
        // triangles. The stride follows from the vertex format, 16 bytes of position and 4 of
        // colour, which is exactly sizeof(Vertex). The const_cast is there because the parameter
        // is a non-const pointer.
        for (int i = 0; i < scene.draws; ++i)
            device->DrawPrimitive(D3DPT_TRIANGLELIST, vertexFormat,
                                  const_cast<Vertex *>(vertices + i * scene.verticesPerDraw),
                                  DWORD(scene.verticesPerDraw), 0);
        device->EndScene();
    }
    // The render target's pixel that the large draws cover, read back through Lock.
    DWORD probe(DWORD width, DWORD height)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        // A failed Lock returns the clear colour, which the caller takes for a frame that drew
        // nothing.
        if (FAILED(target->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr)))
            return clearColour;
        DWORD pixel = clearColour;
        // The address below assumes 4 bytes per pixel; at any other depth the result stays at the
        // clear colour.
        if (desc.ddpfPixelFormat.dwRGBBitCount == 32)
            pixel = *reinterpret_cast<const DWORD *>(static_cast<const BYTE *>(desc.lpSurface) +
                                                     probeY(height) * desc.lPitch + probeX(width) * 4);
        target->Unlock(nullptr);
        return pixel;
    }
    // Flip exchanges the memory behind the surfaces, not the objects, so `target` remains the back
    // buffer and the device needs no new render target. DDFLIP_WAIT retries while an earlier flip
    // is pending instead of returning an error.
    void flip() { primary->Flip(nullptr, DDFLIP_WAIT); }
    void bltToWindow()
    {
        // Blt onto the primary takes screen coordinates, so the client area is looked up for each
        // frame. The null source rectangle means all of `target`, which is stretched if the two
        // sizes differ.
        RECT onScreen = bench::clientRectOnScreen(window);
        primary->Blt(&onScreen, target, nullptr, DDBLT_WAIT, nullptr);
    }

private:
    // The cooperative level has to come before the mode change, since exclusive mode depends on
    // it. The mode is 32-bit, the depth that probe can read.
    bool createDirectDraw(DWORD cooperativeFlags, DWORD width, DWORD height)
    {
        if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&dd), IID_IDirectDraw7, nullptr)) ||
            FAILED(dd->SetCooperativeLevel(window, cooperativeFlags)) ||
            FAILED(dd->SetDisplayMode(width, height, 32, 0, 0)))
            return false;
        bench::pumpMessages();
        return true;
    }
    bool createDevice()
    {
        if (FAILED(dd->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3D))) ||
            FAILED(direct3D->CreateDevice(IID_IDirect3DHALDevice, target, &device)))
            return false;
        // The same three states as on the Direct3D 9 side, so that both sides ask for the same
        // work per triangle.
        device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        return true;
    }

    HWND window = nullptr;
    IDirectDraw7 *dd = nullptr;
    IDirectDrawSurface7 *primary = nullptr;
    IDirectDrawSurface7 *target = nullptr;
    IDirectDrawClipper *clipper = nullptr;
    IDirect3D7 *direct3D = nullptr;
    IDirect3DDevice7 *device = nullptr;
};

} // namespace

namespace {

// presentByFlip: the device draws into the back buffer of a full-screen flip chain, shown by
// Flip; otherwise into an off-screen 3D surface Blt onto the primary in a window.
SceneTimes runVeneer(const SceneGeometry (&scenes)[sceneCount], DWORD width, DWORD height, bool presentByFlip)
{
    // Declared before `veneer`, so the settings exist before DirectDraw is created and outlive it:
    // locals are destroyed in reverse order.
    VeneerSettings settingsFile;
    VeneerFrames veneer;
    if (!(presentByFlip ? veneer.startFlipChain(width, height) : veneer.startWindowed(width, height)))
        return {};
    // Must come before the first flip, after which `target` would hold the other buffer of the
    // chain and no longer this frame.
    veneer.draw(scenes[largeDraws]);
    reportIfNothingDrawn(presentByFlip ? "Veneer, Flip" : "Veneer, Blt", veneer.probe(width, height));
    SceneTimes ms;
    // The times are pushed in the order of the Scene enum, so a Scene value indexes the result.
    // Each timed call covers both drawing and presenting.
    for (const SceneGeometry &scene : scenes)
        ms.push_back(bench::msPerCall([&] {
            veneer.draw(scene);
            if (presentByFlip)
                veneer.flip();
            else
                veneer.bltToWindow();
        }));
    return ms;
}

} // namespace

SceneTimes runVeneerFlip(const SceneGeometry (&scenes)[sceneCount], DWORD width, DWORD height)
{
    return runVeneer(scenes, width, height, true);
}

SceneTimes runVeneerBlt(const SceneGeometry (&scenes)[sceneCount], DWORD width, DWORD height)
{
    return runVeneer(scenes, width, height, false);
}

} // namespace frames
