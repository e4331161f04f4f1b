#pragma once
// What the version 2 and 3 device tests share beyond the version-7 fixture: the IDirect3D2
// and IDirect3D3 interfaces, devices, viewports, lights and materials made through them, and
// an untransformed triangle lit by point lights far in front of it.
#include "device7_support.h"

#include <cstring>

namespace device3_support {

using namespace device7_support;

// D3DVERTEX: position, normal, texture coordinates (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1).
struct ModelVertex {
    float x, y, z, nx, ny, nz, tu, tv;
};
constexpr DWORD modelVertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// With identity matrices: the top-left half of the screen, facing the viewer (-z), wound
// clockwise on the screen.
inline void topLeftModelTriangle(ModelVertex (&vertices)[3])
{
    vertices[0] = {-1, 1, 0.5f, 0, 0, -1, 0, 0};
    vertices[1] = {1, 1, 0.5f, 0, 0, -1, 1, 0};
    vertices[2] = {-1, -1, 0.5f, 0, 0, -1, 0, 1};
}

// A point light so far in front that it meets every vertex of the screen head on.
inline D3DLIGHT2 farPointLight(float r, float g, float b)
{
    D3DLIGHT2 light = {};
    light.dwSize = sizeof(light);
    light.dltType = D3DLIGHT_POINT;
    light.dcvColor = {{r}, {g}, {b}, {1}};
    light.dvPosition.z = -1000;
    light.dvRange = 100000;
    light.dvAttenuation0 = 1;
    light.dwFlags = D3DLIGHT_ACTIVE;
    return light;
}

inline D3DMATRIX identityMatrix()
{
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

inline D3DMATERIAL materialRecord(D3DCOLORVALUE diffuse, D3DCOLORVALUE emissive = {})
{
    D3DMATERIAL material = {};
    material.dwSize = sizeof(material);
    material.dcvDiffuse = diffuse;
    material.dcvEmissive = emissive;
    return material;
}

class ObjectDeviceFixture : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D3, reinterpret_cast<void **>(&direct3D3)), S_OK);
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&direct3D2)), S_OK);
    }
    void TearDown() override
    {
        // Devices first, then what they drew with, then the surfaces of the fixture.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            (*it)->Release();
        objects.clear();
        if (direct3D3)
            direct3D3->Release();
        if (direct3D2)
            direct3D2->Release();
        direct3D3 = nullptr;
        direct3D2 = nullptr;
        DeviceFixture::TearDown();
    }

    template <typename T>
    T *keep(T *object)
    {
        if (object)
            objects.push_back(object);
        return object;
    }
    template <typename T>
    T *interfaceOf(IUnknown *object, REFIID iid)
    {
        T *answer = nullptr;
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void **>(&answer)), S_OK);
        return keep(answer);
    }
    IDirectDrawSurface4 *surface4(IDirectDrawSurface7 *surface)
    {
        return interfaceOf<IDirectDrawSurface4>(surface, IID_IDirectDrawSurface4);
    }
    // The flip chain's back buffer, which a device can draw into.
    IDirectDrawSurface7 *createBackBuffer()
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        desc.dwBackBufferCount = 1;
        IDirectDrawSurface7 *primary = createSurface(desc);
        if (!primary)
            return nullptr;
        DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
        IDirectDrawSurface7 *back = nullptr;
        EXPECT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
        return keep(back);
    }
    // An 8 x 8 texture of one X8R8G8B8 colour.
    IDirectDrawSurface7 *solidTexture(DWORD rgb)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.dwWidth = desc.dwHeight = 8;
        desc.ddpfPixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, {32}, {0xFF0000}, {0xFF00}, {0xFF}, {0}};
        IDirectDrawSurface7 *texture = createSurface(desc);
        if (!texture)
            return nullptr;
        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof(locked);
        EXPECT_EQ(texture->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        if (!locked.lpSurface)
            return texture;
        for (DWORD y = 0; y < 8; ++y)
            for (DWORD x = 0; x < 8; ++x)
                reinterpret_cast<DWORD *>(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch)[x] = rgb;
        EXPECT_EQ(texture->Unlock(nullptr), DD_OK);
        return texture;
    }
    IDirect3DDevice3 *createDevice3(IDirectDrawSurface7 *target)
    {
        IDirect3DDevice3 *device = nullptr;
        EXPECT_EQ(direct3D3->CreateDevice(IID_IDirect3DHALDevice, target ? surface4(target) : nullptr, &device, nullptr), DD_OK);
        return keep(device);
    }
    // A viewport over the whole render target, made current on the device.
    template <typename Device>
    IDirect3DViewport3 *currentViewport(Device *device, DWORD w = width, DWORD h = height)
    {
        IDirect3DViewport3 *viewport = nullptr;
        EXPECT_EQ(direct3D3->CreateViewport(&viewport, nullptr), DD_OK);
        if (!viewport)
            return nullptr;
        keep(viewport);
        D3DVIEWPORT2 record = {sizeof(record), 0, 0, w, h, -1, 1, 2, 2, 0, 1};
        EXPECT_EQ(viewport->SetViewport2(&record), DD_OK);
        makeCurrent(device, viewport);
        return viewport;
    }
    static void makeCurrent(IDirect3DDevice3 *device, IDirect3DViewport3 *viewport)
    {
        EXPECT_EQ(device->AddViewport(viewport), DD_OK);
        EXPECT_EQ(device->SetCurrentViewport(viewport), DD_OK);
    }
    // One viewport object serves all three versions through one method table.
    static void makeCurrent(IDirect3DDevice2 *device, IDirect3DViewport3 *viewport)
    {
        EXPECT_EQ(device->AddViewport(reinterpret_cast<IDirect3DViewport2 *>(viewport)), DD_OK);
        EXPECT_EQ(device->SetCurrentViewport(reinterpret_cast<IDirect3DViewport2 *>(viewport)), DD_OK);
    }
    IDirect3DLight *addLight(IDirect3DViewport3 *viewport, D3DLIGHT2 record)
    {
        IDirect3DLight *light = nullptr;
        EXPECT_EQ(direct3D3->CreateLight(&light, nullptr), DD_OK);
        if (!light)
            return nullptr;
        keep(light);
        EXPECT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&record)), DD_OK);
        EXPECT_EQ(viewport->AddLight(light), DD_OK);
        return light;
    }
    IDirect3DMaterial3 *createMaterial(const D3DMATERIAL &record)
    {
        IDirect3DMaterial3 *material = nullptr;
        EXPECT_EQ(direct3D3->CreateMaterial(&material, nullptr), DD_OK);
        if (!material)
            return nullptr;
        keep(material);
        D3DMATERIAL copy = record;
        EXPECT_EQ(material->SetMaterial(&copy), DD_OK);
        return material;
    }
    template <typename Device>
    void identityTransforms(Device *device)
    {
        D3DMATRIX m = identityMatrix();
        for (D3DTRANSFORMSTATETYPE type : {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION})
            EXPECT_EQ(device->SetTransform(type, &m), DD_OK);
    }

    IDirect3D3 *direct3D3 = nullptr;
    IDirect3D2 *direct3D2 = nullptr;
    std::vector<IUnknown *> objects;
};

} // namespace device3_support
