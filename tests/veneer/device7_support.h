#pragma once
// What the version-7 device tests share: a display mode in a window, IDirect3D7 of the
// DirectDraw object, 3D-capable surfaces, devices made on them, pre-transformed triangles and
// the pixels of the render target read back through Lock.
#include "blt_screen_support.h"

#include <d3d.h>

#include "surface_descriptors.h"

namespace device7_support {

using namespace screen_support;

// A pre-transformed, coloured vertex (D3DFVF_XYZRHW | D3DFVF_DIFFUSE).
struct ScreenVertex {
    float x, y, z, rhw;
    DWORD colour;
};
constexpr DWORD screenVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

inline DWORD argb(const NamedColour &colour)
{
    return 0xFF000000 | colour.rgb;
}

// A triangle over the top-left half of the rectangle (x0, y0)-(x1, y1), wound clockwise on the
// screen so that the default culling keeps it.
inline void topLeftTriangle(ScreenVertex (&vertices)[3], float x0, float y0, float x1, float y1, float z,
                            DWORD colour)
{
    vertices[0] = {x0, y0, z, 1.0f, colour};
    vertices[1] = {x1, y0, z, 1.0f, colour};
    vertices[2] = {x0, y1, z, 1.0f, colour};
}

class DeviceFixture : public ScreenFixture {
protected:
    static constexpr DWORD width = 320, height = 240;

    void SetUp() override
    {
        startDevice(width, height, 32);
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3D)), S_OK);
    }
    void TearDown() override
    {
        for (auto it = devices.rbegin(); it != devices.rend(); ++it)
            (*it)->Release();
        devices.clear();
        if (direct3D)
            direct3D->Release();
        direct3D = nullptr;
        ScreenFixture::TearDown();
    }

    // An off-screen surface the device can draw into, in video memory.
    IDirectDrawSurface7 *createRenderTarget(DWORD w = width, DWORD h = height, DWORD extraCaps = DDSCAPS_3DDEVICE)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | extraCaps;
        desc.dwWidth = w;
        desc.dwHeight = h;
        return createSurface(desc);
    }
    // A 32-bit RGB texture; with DDSCAPS_3DDEVICE in extraCaps one the device can draw into.
    IDirectDrawSurface7 *createRgbTexture(DWORD w, DWORD h, DWORD extraCaps = 0)
    {
        return createSurface(withFormat(sizedDescriptor(DDSCAPS_TEXTURE | extraCaps, w, h),
                                        rgbFormat(32, DDPF_RGB, 0xFF0000, 0x00FF00, 0x0000FF, 0)));
    }
    // A 16-bit Z buffer of the render target's size, attached to it.
    IDirectDrawSurface7 *attachZBuffer(IDirectDrawSurface7 *target, DWORD w = width, DWORD h = height)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
        desc.dwWidth = w;
        desc.dwHeight = h;
        desc.ddpfPixelFormat.dwSize = sizeof(desc.ddpfPixelFormat);
        desc.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
        desc.ddpfPixelFormat.dwZBufferBitDepth = 16;
        desc.ddpfPixelFormat.dwZBitMask = 0xFFFF;
        IDirectDrawSurface7 *depth = createSurface(desc);
        if (depth)
            EXPECT_EQ(target->AddAttachedSurface(depth), DD_OK);
        return depth;
    }
    IDirect3DDevice7 *createDevice(IDirectDrawSurface7 *target)
    {
        IDirect3DDevice7 *device = nullptr;
        EXPECT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
        if (device)
            devices.push_back(device);
        return device;
    }
    // A device made and handed back by the test itself (for the tests of its own Release).
    IDirect3DDevice7 *createLooseDevice(IDirectDrawSurface7 *target)
    {
        IDirect3DDevice7 *device = nullptr;
        EXPECT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);
        return device;
    }

    IDirect3D7 *direct3D = nullptr;
    std::vector<IDirect3DDevice7 *> devices;
};

// Pixels of a 32-bit render target as 0x00RRGGBB.
inline DWORD rgbAt(const SurfacePixels &pixels, DWORD x, DWORD y)
{
    return pixels.at(x, y) & 0xFFFFFF;
}

#define EXPECT_PIXEL_COLOUR(pixels, x, y, colour)                                                           \
    do {                                                                                                   \
        DWORD seen_ = device7_support::rgbAt(pixels, x, y);                                                \
        EXPECT_TRUE(screen_support::closeColours(seen_, (colour).rgb))                                     \
            << "pixel (" << (x) << ", " << (y) << "): expected " << (colour).name << " "                    \
            << screen_support::describeColour((colour).rgb) << ", saw " << screen_support::describeColour(seen_); \
    } while (0)

} // namespace device7_support
