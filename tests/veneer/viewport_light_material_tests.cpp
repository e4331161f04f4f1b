// Lights, materials and viewports of Direct3D versions 1 to 3, through the built ddraw.dll:
// creation through IDirect3D, IDirect3D2 and IDirect3D3, their records, the light list of a
// viewport with the references it holds, and the answers to bad arguments. No display mode is
// set, so nothing reaches Direct3D 9 and every record is only stored.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <vector>

#include "surface_support.h"

namespace {

// Checks the public COM behaviour of lights, materials and viewports: reference counts, stored
// records and error codes. The fixture asks one DirectDraw object for three Direct3D versions, and
// newLight, newViewport and newDevice create through version 3 and hand the caller one reference.
// Tests give these back themselves and expect the last Release to return 0, so a reference kept by
// mistake shows up there. Out variables often start with a marker value, which tells a call that
// wrote nothing from one that wrote zero. Refused calls are followed by a read that shows the
// earlier state is still there.
ULONG countOf(IUnknown *object)
{
    object->AddRef();
    return object->Release();
}

// The four colour components all differ, so swapped channels would show, and the direction is not
// zero, so the record also suits spot and directional lights.
D3DLIGHT2 light2Record(D3DLIGHTTYPE type, DWORD flags)
{
    D3DLIGHT2 light = {};
    light.dwSize = sizeof(light);
    light.dltType = type;
    light.dcvColor.r = 1.0f;
    light.dcvColor.g = 0.5f;
    light.dcvColor.b = 0.25f;
    light.dcvColor.a = 0.75f;
    light.dvPosition.x = 1.0f;
    light.dvDirection.z = 1.0f;
    light.dvRange = 100.0f;
    light.dvAttenuation0 = 1.0f;
    light.dwFlags = flags;
    return light;
}

// Asks with a full D3DLIGHT2. A light last set from a plain D3DLIGHT does not write dwFlags, and
// then this returns the 0xDEADBEEF marker rather than any real flags.
DWORD flagsOf(IDirect3DLight *light)
{
    D3DLIGHT2 out = {};
    out.dwSize = sizeof(out);
    out.dwFlags = 0xDEADBEEF;
    EXPECT_EQ(light->GetLight(reinterpret_cast<D3DLIGHT *>(&out)), DD_OK);
    return out.dwFlags;
}

class Direct3DObjects : public DirectDrawFixture {
protected:
    void SetUp() override
    {
        DirectDrawFixture::SetUp();
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D, reinterpret_cast<void **>(&d3d1)), S_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D2, reinterpret_cast<void **>(&d3d2)), S_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D3, reinterpret_cast<void **>(&d3d3)), S_OK);
    }
    void TearDown() override
    {
        // Cast to IUnknown so the list has one element type. Null entries are skipped, because
        // SetUp can stop after any of the three queries.
        for (IUnknown *i : {static_cast<IUnknown *>(d3d3), static_cast<IUnknown *>(d3d2),
                            static_cast<IUnknown *>(d3d1)})
            if (i)
                i->Release();
        DirectDrawFixture::TearDown();
    }

    // The caller owns the one reference. The check is an EXPECT because the function returns a
    // value, so a failed creation comes back as null.
    IDirect3DLight *newLight()
    {
        IDirect3DLight *light = nullptr;
        EXPECT_EQ(d3d3->CreateLight(&light, nullptr), DD_OK);
        return light;
    }
    IDirect3DViewport3 *newViewport()
    {
        IDirect3DViewport3 *viewport = nullptr;
        EXPECT_EQ(d3d3->CreateViewport(&viewport, nullptr), DD_OK);
        return viewport;
    }
    // A version-3 device on no surface, which no display mode is needed for.
    IDirect3DDevice3 *newDevice()
    {
        IDirect3DDevice3 *device = nullptr;
        EXPECT_EQ(d3d3->CreateDevice(IID_IDirect3DHALDevice, nullptr, &device, nullptr), DD_OK);
        return device;
    }

    IDirect3D *d3d1 = nullptr;
    IDirect3D2 *d3d2 = nullptr;
    IDirect3D3 *d3d3 = nullptr;
};

TEST_F(Direct3DObjects, EveryVersionCreatesEachObjectWithOneReference)
{
    IDirect3DLight *lights[3] = {};
    EXPECT_EQ(d3d1->CreateLight(&lights[0], nullptr), DD_OK);
    EXPECT_EQ(d3d2->CreateLight(&lights[1], nullptr), DD_OK);
    EXPECT_EQ(d3d3->CreateLight(&lights[2], nullptr), DD_OK);
    IDirect3DViewport *viewport1 = nullptr;
    IDirect3DViewport2 *viewport2 = nullptr;
    IDirect3DViewport3 *viewport3 = nullptr;
    EXPECT_EQ(d3d1->CreateViewport(&viewport1, nullptr), DD_OK);
    EXPECT_EQ(d3d2->CreateViewport(&viewport2, nullptr), DD_OK);
    EXPECT_EQ(d3d3->CreateViewport(&viewport3, nullptr), DD_OK);
    IDirect3DMaterial *material1 = nullptr;
    IDirect3DMaterial2 *material2 = nullptr;
    IDirect3DMaterial3 *material3 = nullptr;
    EXPECT_EQ(d3d1->CreateMaterial(&material1, nullptr), DD_OK);
    EXPECT_EQ(d3d2->CreateMaterial(&material2, nullptr), DD_OK);
    EXPECT_EQ(d3d3->CreateMaterial(&material3, nullptr), DD_OK);

    // Held as IUnknown, so the count and the final Release can be checked in one loop for all
    // nine.
    std::vector<IUnknown *> objects = {lights[0], lights[1], lights[2], viewport1, viewport2,
                                       viewport3, material1, material2, material3};
    for (size_t i = 0; i < objects.size(); ++i) {
        ASSERT_NE(objects[i], nullptr) << "object " << i;
        EXPECT_EQ(countOf(objects[i]), 1u) << "object " << i;
    }

    // Each material is handed out through the interface of its creator's version.
    const IID *materialIids[] = {&IID_IDirect3DMaterial, &IID_IDirect3DMaterial2, &IID_IDirect3DMaterial3};
    IUnknown *materials[] = {material1, material2, material3};
    for (int i = 0; i < 3; ++i) {
        void *same = nullptr;
        EXPECT_EQ(materials[i]->QueryInterface(*materialIids[i], &same), S_OK);
        EXPECT_EQ(same, materials[i]) << "material of version " << i + 1;
        // Gives back the reference QueryInterface added; otherwise the last loop would see 1
        // instead of 0.
        materials[i]->Release();
    }
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(objects[i]->Release(), 0u) << "object " << i;
}

TEST_F(Direct3DObjects, CreationRefusesNullOutput)
{
    // A missing out pointer answers E_INVALIDARG here, unlike QueryInterface on the objects, which
    // answers E_POINTER.
    EXPECT_EQ(d3d1->CreateLight(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(d3d3->CreateLight(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(d3d1->CreateMaterial(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(d3d2->CreateMaterial(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(d3d3->CreateMaterial(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(d3d1->CreateViewport(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(d3d2->CreateViewport(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(d3d3->CreateViewport(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Direct3DObjects, QueryInterfaceServesEachObjectsOwnInterfaces)
{
    IDirect3DLight *light = newLight();
    IDirect3DViewport3 *viewport = newViewport();
    IDirect3DMaterial3 *material = nullptr;
    ASSERT_EQ(d3d3->CreateMaterial(&material, nullptr), DD_OK);

    // All versions of the viewport interface are the same pointer, so each query returns the
    // viewport itself and raises its one count from 1 to 2.
    for (const IID *iid : {&IID_IUnknown, &IID_IDirect3DViewport, &IID_IDirect3DViewport2, &IID_IDirect3DViewport3}) {
        void *out = nullptr;
        EXPECT_EQ(viewport->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, viewport);
        EXPECT_EQ(countOf(viewport), 2u);
        viewport->Release();
    }
    // Starts non-null, so the check below proves that a refused query clears the out pointer.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(light->QueryInterface(IID_IDirect3DViewport, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(light->QueryInterface(IID_IDirect3DLight, nullptr), E_POINTER);
    EXPECT_EQ(viewport->QueryInterface(IID_IDirect3DViewport, nullptr), E_POINTER);
    EXPECT_EQ(material->QueryInterface(IID_IDirect3DMaterial, nullptr), E_POINTER);

    // The three material interfaces are different bases sharing one count.
    IDirect3DMaterial *first = nullptr;
    IDirect3DMaterial2 *second = nullptr;
    ASSERT_EQ(material->QueryInterface(IID_IDirect3DMaterial, reinterpret_cast<void **>(&first)), S_OK);
    ASSERT_EQ(material->QueryInterface(IID_IDirect3DMaterial2, reinterpret_cast<void **>(&second)), S_OK);
    EXPECT_NE(static_cast<void *>(first), static_cast<void *>(material));
    EXPECT_NE(static_cast<void *>(second), static_cast<void *>(material));
    // One reference from creation and one from each of the two queries; Release through any of the
    // interfaces lowers the same number.
    EXPECT_EQ(countOf(material), 3u);
    EXPECT_EQ(first->Release(), 2u);
    EXPECT_EQ(second->Release(), 1u);

    // These methods exist only to answer E_NOTIMPL, and they do so for null arguments as well.
    EXPECT_EQ(light->Initialize(d3d1), E_NOTIMPL);
    EXPECT_EQ(viewport->Initialize(d3d1), E_NOTIMPL);
    EXPECT_EQ(viewport->TransformVertices(0, nullptr, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(viewport->LightElements(0, nullptr), E_NOTIMPL);

    EXPECT_EQ(light->Release(), 0u);
    EXPECT_EQ(viewport->Release(), 0u);
    EXPECT_EQ(material->Release(), 0u);
}

TEST_F(Direct3DObjects, MaterialRecordAndHandle)
{
    IDirect3DMaterial3 *material = nullptr;
    ASSERT_EQ(d3d3->CreateMaterial(&material, nullptr), DD_OK);
    IDirect3DMaterial *first = nullptr;
    IDirect3DMaterial2 *second = nullptr;
    ASSERT_EQ(material->QueryInterface(IID_IDirect3DMaterial, reinterpret_cast<void **>(&first)), S_OK);
    ASSERT_EQ(material->QueryInterface(IID_IDirect3DMaterial2, reinterpret_cast<void **>(&second)), S_OK);

    // The handle is the same whichever interface, and whichever device, asks.
    IDirect3DDevice3 *device = newDevice();
    ASSERT_NE(device, nullptr);
    D3DMATERIALHANDLE handles[3] = {};
    // The version-3 device is passed off as an older one by a cast, since the handle does not
    // depend on the device.
    EXPECT_EQ(first->GetHandle(reinterpret_cast<IDirect3DDevice *>(device), &handles[0]), DD_OK);
    EXPECT_EQ(second->GetHandle(reinterpret_cast<IDirect3DDevice2 *>(device), &handles[1]), DD_OK);
    EXPECT_EQ(material->GetHandle(device, &handles[2]), DD_OK);
    EXPECT_NE(handles[0], 0u);
    EXPECT_EQ(handles[0], handles[1]);
    EXPECT_EQ(handles[0], handles[2]);
    // The handle is the address of the material's IDirect3DMaterial base, which differs from the
    // version-3 pointer held in material.
    EXPECT_EQ(handles[0], D3DMATERIALHANDLE(reinterpret_cast<ULONG_PTR>(first)));
    // With both arguments null the answer is DDERR_INVALIDOBJECT and not the E_INVALIDARG of the
    // record calls.
    EXPECT_EQ(material->GetHandle(nullptr, nullptr), DDERR_INVALIDOBJECT);

    D3DMATERIAL set = {};
    set.dwSize = sizeof(set);
    set.dcvDiffuse = {{1.0f}, {0.5f}, {0.0f}, {1.0f}};
    set.dcvSpecular = {{0.25f}, {0.25f}, {0.25f}, {0.0f}};
    set.dvPower = 8.0f;
    // Names no texture; the value is stored and returned as it is.
    set.hTexture = 0x1234;
    set.dwRampSize = 16;
    // Written through version 2 and read through version 1, which shows that the interfaces share
    // one record.
    EXPECT_EQ(second->SetMaterial(&set), DD_OK);
    D3DMATERIAL got = {};
    got.dwSize = sizeof(got);
    EXPECT_EQ(first->GetMaterial(&got), DD_OK);
    EXPECT_EQ(memcmp(&got, &set, sizeof(set)), 0);

    EXPECT_EQ(material->SetMaterial(nullptr), E_INVALIDARG);
    EXPECT_EQ(material->GetMaterial(nullptr), E_INVALIDARG);
    // The size must match exactly: one DWORD less or more is refused, just like 0.
    for (DWORD size : {DWORD(0), DWORD(4), DWORD(sizeof(D3DMATERIAL) - 4), DWORD(sizeof(D3DMATERIAL) + 4)}) {
        D3DMATERIAL bad = set;
        bad.dwSize = size;
        // A marker for both directions: SetMaterial must not store it, and the refused GetMaterial
        // must not overwrite it.
        bad.dvPower = 99.0f;
        EXPECT_EQ(material->SetMaterial(&bad), E_INVALIDARG) << "dwSize " << size;
        EXPECT_EQ(material->GetMaterial(&bad), E_INVALIDARG) << "dwSize " << size;
        EXPECT_EQ(bad.dvPower, 99.0f) << "dwSize " << size;
    }
    // The 8.0 from the accepted call has survived all the refused ones.
    EXPECT_EQ(material->GetMaterial(&got), DD_OK);
    EXPECT_EQ(got.dvPower, 8.0f);
    EXPECT_EQ(first->Reserve(), E_NOTIMPL);
    EXPECT_EQ(first->Unreserve(), E_NOTIMPL);
    EXPECT_EQ(first->Initialize(d3d1), E_NOTIMPL);

    first->Release();
    second->Release();
    EXPECT_EQ(material->Release(), 0u);
    // The count reaches 0, so GetHandle took no reference on the device.
    EXPECT_EQ(device->Release(), 0u);
}

TEST_F(Direct3DObjects, LightRecordKeepsTheSizeItWasGiven)
{
    IDirect3DLight *light = newLight();

    // A D3DLIGHT fills 76 bytes and reads back as 76; the caller's dwFlags stays untouched.
    D3DLIGHT2 record = light2Record(D3DLIGHT_SPOT, 0);
    record.dwSize = sizeof(D3DLIGHT);
    EXPECT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&record)), DD_OK);
    D3DLIGHT2 out = {};
    // The caller offers room for a D3DLIGHT2, yet dwSize comes back as that of the D3DLIGHT last
    // set: the stored size wins over the one asked for.
    out.dwSize = sizeof(out);
    out.dwFlags = 0xDEADBEEF;
    EXPECT_EQ(light->GetLight(reinterpret_cast<D3DLIGHT *>(&out)), DD_OK);
    EXPECT_EQ(out.dwSize, sizeof(D3DLIGHT));
    EXPECT_EQ(out.dltType, D3DLIGHT_SPOT);
    EXPECT_EQ(out.dcvColor.a, 0.75f);
    EXPECT_EQ(out.dvRange, 100.0f);
    // The marker survives because dwFlags lies just past the 76 bytes that were copied.
    EXPECT_EQ(out.dwFlags, 0xDEADBEEFu);

    // A D3DLIGHT2 keeps its own flags; a D3DLIGHT caller gets the first 76 bytes of it.
    record = light2Record(D3DLIGHT_POINT, D3DLIGHT_NO_SPECULAR);
    EXPECT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&record)), DD_OK);
    EXPECT_EQ(flagsOf(light), DWORD(D3DLIGHT_NO_SPECULAR));
    D3DLIGHT shorter = {};
    shorter.dwSize = sizeof(shorter);
    EXPECT_EQ(light->GetLight(&shorter), DD_OK);
    EXPECT_EQ(shorter.dwSize, sizeof(D3DLIGHT));
    EXPECT_EQ(shorter.dltType, D3DLIGHT_POINT);

    EXPECT_EQ(light->SetLight(nullptr), E_INVALIDARG);
    EXPECT_EQ(light->GetLight(nullptr), E_INVALIDARG);
    // 75 and 84 lie just outside the two accepted sizes, 76 for D3DLIGHT and 80 for D3DLIGHT2,
    // which adds the dwFlags field.
    for (DWORD size : {DWORD(0), DWORD(4), DWORD(sizeof(D3DLIGHT) - 1), DWORD(sizeof(D3DLIGHT2) + 4), DWORD(0x10000)}) {
        D3DLIGHT2 bad = light2Record(D3DLIGHT_DIRECTIONAL, 0);
        bad.dwSize = size;
        EXPECT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&bad)), E_INVALIDARG) << "dwSize " << size;
        EXPECT_EQ(light->GetLight(reinterpret_cast<D3DLIGHT *>(&bad)), E_INVALIDARG) << "dwSize " << size;
        // The refused GetLight must leave even dwSize as the caller set it.
        EXPECT_EQ(bad.dwSize, size) << "dwSize " << size;
    }
    // Still the flags of the last accepted record, so none of the refused sizes stored anything.
    EXPECT_EQ(flagsOf(light), DWORD(D3DLIGHT_NO_SPECULAR));
    EXPECT_EQ(light->Release(), 0u);
}

TEST_F(Direct3DObjects, BothViewportFormsAreOneViewport)
{
    IDirect3DViewport3 *viewport = newViewport();
    D3DVIEWPORT first = {};
    first.dwSize = sizeof(first);
    first.dwX = 10;
    first.dwY = 20;
    first.dwWidth = 300;
    first.dwHeight = 200;
    // Together with the width of 300 this gives a clip width of 300 / 150 = 2 when the viewport is
    // read back in the other form.
    first.dvScaleX = 150.0f;
    first.dvMaxZ = 1.0f;
    EXPECT_EQ(viewport->SetViewport(&first), DD_OK);
    D3DVIEWPORT2 second = {};
    second.dwSize = sizeof(second);
    second.dwWidth = 640;
    second.dwHeight = 480;
    second.dvClipX = -1.0f;
    second.dvClipWidth = 2.0f;
    second.dvMinZ = 0.25f;
    EXPECT_EQ(viewport->SetViewport2(&second), DD_OK);

    // The second replaces the first; each form answers it.
    D3DVIEWPORT2 gotSecond = {};
    gotSecond.dwSize = sizeof(gotSecond);
    EXPECT_EQ(viewport->GetViewport2(&gotSecond), DD_OK);
    // Read in the form it was set, the record comes back byte for byte, dwSize included.
    EXPECT_EQ(memcmp(&gotSecond, &second, sizeof(second)), 0);
    D3DVIEWPORT gotFirst = {};
    gotFirst.dwSize = sizeof(gotFirst);
    EXPECT_EQ(viewport->GetViewport(&gotFirst), DD_OK);
    EXPECT_EQ(gotFirst.dwX, 0u);
    EXPECT_EQ(gotFirst.dwWidth, 640u);
    // Derived from the second form: half the width for a clip width of 2, so 640 / 2 = 320.
    EXPECT_EQ(gotFirst.dvScaleX, 320.0f);
    EXPECT_EQ(gotFirst.dvMinZ, 0.25f);
    EXPECT_EQ(viewport->SetViewport(&first), DD_OK);
    EXPECT_EQ(viewport->GetViewport(&gotFirst), DD_OK);
    EXPECT_EQ(gotFirst.dwX, 10u);
    // Set again in the first form, the scale returns as the 150 that was given.
    EXPECT_EQ(gotFirst.dvScaleX, 150.0f);
    EXPECT_EQ(viewport->GetViewport2(&gotSecond), DD_OK);
    EXPECT_EQ(gotSecond.dwWidth, 300u);
    EXPECT_EQ(gotSecond.dvClipWidth, 2.0f);

    EXPECT_EQ(viewport->SetViewport(nullptr), E_INVALIDARG);
    EXPECT_EQ(viewport->GetViewport(nullptr), E_INVALIDARG);
    EXPECT_EQ(viewport->SetViewport2(nullptr), E_INVALIDARG);
    EXPECT_EQ(viewport->GetViewport2(nullptr), E_INVALIDARG);
    // Both records are 44 bytes, so 40 and 48 miss by one DWORD on either side. As the sizes are
    // equal, dwSize cannot tell the two forms apart; the method called decides.
    for (DWORD size : {DWORD(0), DWORD(40), DWORD(48), DWORD(0xFFFF)}) {
        D3DVIEWPORT bad = first;
        bad.dwSize = size;
        // Must stay 77 after the refused GetViewport, and must not turn up in the stored viewport,
        // whose dwX is still 10 below.
        bad.dwX = 77;
        EXPECT_EQ(viewport->SetViewport(&bad), E_INVALIDARG) << "dwSize " << size;
        EXPECT_EQ(viewport->GetViewport(&bad), E_INVALIDARG) << "dwSize " << size;
        EXPECT_EQ(bad.dwX, 77u) << "dwSize " << size;
        D3DVIEWPORT2 bad2 = second;
        bad2.dwSize = size;
        EXPECT_EQ(viewport->SetViewport2(&bad2), E_INVALIDARG) << "dwSize " << size;
        EXPECT_EQ(viewport->GetViewport2(&bad2), E_INVALIDARG) << "dwSize " << size;
    }
    EXPECT_EQ(viewport->GetViewport(&gotFirst), DD_OK);
    EXPECT_EQ(gotFirst.dwX, 10u);

    // A viewport clears for the device it was added to; with that device but without a
    // Direct3D 9 device a clear has nothing to do and succeeds.
    EXPECT_EQ(viewport->Clear(0, nullptr, D3DCLEAR_TARGET), D3DERR_VIEWPORTHASNODEVICE);
    EXPECT_EQ(viewport->Clear2(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3DERR_VIEWPORTHASNODEVICE);
    IDirect3DDevice3 *device = newDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->AddViewport(viewport), DD_OK);
    EXPECT_EQ(viewport->Clear(0, nullptr, D3DCLEAR_TARGET), DD_OK);
    EXPECT_EQ(viewport->Clear2(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), DD_OK);
    // Leaving the device's list brings the error back, so the link has to be cleared here as well
    // as when the device is freed.
    ASSERT_EQ(device->DeleteViewport(viewport), DD_OK);
    EXPECT_EQ(viewport->Clear(0, nullptr, D3DCLEAR_TARGET), D3DERR_VIEWPORTHASNODEVICE);
    ASSERT_EQ(device->AddViewport(viewport), DD_OK);
    // Freed with the viewport still in its list. The device must unlink the viewport and give up
    // any reference it held, since the viewport's own Release has to return 0 at the end.
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(viewport->Clear(0, nullptr, D3DCLEAR_TARGET), D3DERR_VIEWPORTHASNODEVICE)
        << "the device it was added to is gone";
    EXPECT_EQ(viewport->Release(), 0u);
}

TEST_F(Direct3DObjects, BackgroundMaterialMustBeALiveMaterial)
{
    IDirect3DViewport3 *viewport = newViewport();
    // A marker: without a background GetBackground sets valid to FALSE and leaves the handle
    // variable alone.
    D3DMATERIALHANDLE handle = 0x5555;
    BOOL valid = TRUE;
    EXPECT_EQ(viewport->GetBackground(&handle, &valid), DD_OK);
    EXPECT_FALSE(valid);
    EXPECT_EQ(handle, 0x5555u);
    EXPECT_EQ(viewport->GetBackground(nullptr, &valid), E_INVALIDARG);
    EXPECT_EQ(viewport->GetBackground(&handle, nullptr), E_INVALIDARG);

    IDirect3DMaterial3 *material = nullptr;
    ASSERT_EQ(d3d3->CreateMaterial(&material, nullptr), DD_OK);
    IDirect3DDevice3 *device = newDevice();
    ASSERT_NE(device, nullptr);
    D3DMATERIALHANDLE materialHandle = 0;
    ASSERT_EQ(material->GetHandle(device, &materialHandle), DD_OK);
    // The device was needed just to ask for the handle, which stays usable after it is gone.
    EXPECT_EQ(device->Release(), 0u);

    EXPECT_EQ(viewport->SetBackground(0), E_INVALIDARG);
    EXPECT_EQ(viewport->SetBackground(0x5555), E_INVALIDARG);
    // Points 4 bytes into the same live material. It is refused, so a handle has to match exactly
    // and not merely lie inside an object.
    EXPECT_EQ(viewport->SetBackground(materialHandle + 4), E_INVALIDARG);
    EXPECT_EQ(viewport->SetBackground(materialHandle), DD_OK);
    EXPECT_EQ(viewport->GetBackground(&handle, &valid), DD_OK);
    EXPECT_TRUE(valid);
    EXPECT_EQ(handle, materialHandle);
    // The viewport holds no reference on its background.
    EXPECT_EQ(countOf(material), 1u);

    EXPECT_EQ(material->Release(), 0u);
    // The handle that worked a moment ago now names freed memory, so validity must come from what
    // the library knows to be alive and not from reading the address.
    EXPECT_EQ(viewport->SetBackground(materialHandle), E_INVALIDARG);
    EXPECT_EQ(viewport->Release(), 0u);
}

TEST_F(Direct3DObjects, BackgroundDepthSurfaces)
{
    IDirect3DViewport3 *viewport = newViewport();
    DDSURFACEDESC2 desc = sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8);
    IDirectDrawSurface4 *surface4 = nullptr;
    ASSERT_EQ(dd4->CreateSurface(&desc, &surface4, nullptr), DD_OK);
    IDirectDrawSurface *surface = nullptr;
    // A second interface to the same surface, with a reference of its own that is released near
    // the end.
    ASSERT_EQ(surface4->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&surface)), S_OK);
    // Taken after both references exist, so the later comparison isolates what the viewport adds,
    // which should be nothing.
    ULONG before = countOf(surface4);

    IDirectDrawSurface4 *got4 = nullptr;
    IDirectDrawSurface *got = nullptr;
    // Starts TRUE, so the check below shows that FALSE was really written.
    BOOL valid = TRUE;
    EXPECT_EQ(viewport->GetBackgroundDepth2(&got4, &valid), DD_OK);
    EXPECT_FALSE(valid);
    EXPECT_EQ(got4, nullptr);
    EXPECT_EQ(viewport->GetBackgroundDepth(&got, &valid), DD_OK);
    EXPECT_FALSE(valid);

    EXPECT_EQ(viewport->SetBackgroundDepth2(surface4), DD_OK);
    EXPECT_EQ(viewport->GetBackgroundDepth2(&got4, &valid), DD_OK);
    EXPECT_TRUE(valid);
    EXPECT_EQ(got4, surface4);
    // Version 1 and version 4 pointers lead to the same background; each getter answers with the
    // interface of its own form.
    EXPECT_EQ(viewport->SetBackgroundDepth(surface), DD_OK);
    EXPECT_EQ(viewport->GetBackgroundDepth(&got, &valid), DD_OK);
    EXPECT_TRUE(valid);
    EXPECT_EQ(got, surface);
    EXPECT_EQ(countOf(surface4), before);

    // Pointers the library did not hand out are refused, and never read.
    DWORD notASurface[64] = {};
    EXPECT_EQ(viewport->SetBackgroundDepth(reinterpret_cast<IDirectDrawSurface *>(notASurface)), E_INVALIDARG);
    EXPECT_EQ(viewport->SetBackgroundDepth2(reinterpret_cast<IDirectDrawSurface4 *>(notASurface)), E_INVALIDARG);
    EXPECT_EQ(viewport->SetBackgroundDepth(nullptr), E_INVALIDARG);
    EXPECT_EQ(viewport->SetBackgroundDepth2(nullptr), E_INVALIDARG);
    EXPECT_EQ(viewport->GetBackgroundDepth2(nullptr, &valid), E_INVALIDARG);
    EXPECT_EQ(viewport->GetBackgroundDepth2(&got4, nullptr), E_INVALIDARG);
    EXPECT_EQ(viewport->GetBackgroundDepth(nullptr, &valid), E_INVALIDARG);
    // After all the refusals the earlier background is still set. It was last set through the
    // version-1 call and is read here as version 4.
    EXPECT_EQ(viewport->GetBackgroundDepth2(&got4, &valid), DD_OK);
    EXPECT_EQ(got4, surface4);

    // A released surface is no background any more.
    surface->Release();
    surface4->Release();
    // Cleared by hand, so a stale pointer to the freed surface would be seen if the call wrote
    // one.
    got4 = nullptr;
    EXPECT_EQ(viewport->GetBackgroundDepth2(&got4, &valid), DD_OK);
    EXPECT_FALSE(valid);
    EXPECT_EQ(got4, nullptr);
    EXPECT_EQ(viewport->Release(), 0u);
}

TEST_F(Direct3DObjects, LightListHoldsAReferencePerLight)
{
    IDirect3DViewport3 *viewport = newViewport();
    IDirect3DLight *light = newLight();
    D3DLIGHT2 record = light2Record(D3DLIGHT_POINT, 0);
    ASSERT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&record)), DD_OK);
    // Outside a list the flags are kept as given; this is the baseline for the changes that
    // AddLight makes.
    EXPECT_EQ(flagsOf(light), 0u);

    EXPECT_EQ(viewport->AddLight(light), DD_OK);
    EXPECT_EQ(countOf(light), 2u);
    // The light's link to its viewport does not count as a reference, otherwise the two would keep
    // each other alive.
    EXPECT_EQ(countOf(viewport), 1u);
    // Added, the light is active whatever its flags said.
    EXPECT_EQ(flagsOf(light), DWORD(D3DLIGHT_ACTIVE | D3DLIGHT_NO_SPECULAR));

    EXPECT_EQ(viewport->DeleteLight(light), DD_OK);
    EXPECT_EQ(countOf(light), 1u);
    // DeleteLight takes both flags away again, the active one and D3DLIGHT_NO_SPECULAR.
    EXPECT_EQ(flagsOf(light), 0u);
    // Not in the list any more: refused, and nothing changes.
    EXPECT_EQ(viewport->DeleteLight(light), DDERR_INVALIDPARAMS);
    EXPECT_EQ(countOf(light), 1u);

    // A light added twice takes two slots and two references.
    EXPECT_EQ(viewport->AddLight(light), DD_OK);
    EXPECT_EQ(viewport->AddLight(light), DD_OK);
    // One reference of the test and two of the list. Each DeleteLight below removes a single slot
    // with its reference, so it takes two calls to get back to 1.
    EXPECT_EQ(countOf(light), 3u);
    EXPECT_EQ(viewport->DeleteLight(light), DD_OK);
    EXPECT_EQ(viewport->DeleteLight(light), DD_OK);
    EXPECT_EQ(countOf(light), 1u);

    EXPECT_EQ(viewport->AddLight(nullptr), E_INVALIDARG);
    EXPECT_EQ(viewport->DeleteLight(nullptr), E_INVALIDARG);
    DWORD notALight[16] = {};
    EXPECT_EQ(viewport->AddLight(reinterpret_cast<IDirect3DLight *>(notALight)), E_INVALIDARG);
    // DeleteLight answers as for any light that is not in the list, where AddLight reports a bad
    // argument.
    EXPECT_EQ(viewport->DeleteLight(reinterpret_cast<IDirect3DLight *>(notALight)), DDERR_INVALIDPARAMS);
    IDirect3DLight *none = nullptr;
    EXPECT_EQ(viewport->NextLight(light, &none, D3DNEXT_HEAD), DD_OK);
    // NextLight succeeds on an empty list without finding anything and leaves the variable as it
    // was.
    EXPECT_EQ(none, nullptr);

    EXPECT_EQ(light->Release(), 0u);
    EXPECT_EQ(viewport->Release(), 0u);
}

TEST_F(Direct3DObjects, NextLightWalksTheList)
{
    IDirect3DViewport3 *viewport = newViewport();
    IDirect3DLight *lights[3] = {newLight(), newLight(), newLight()};
    // Never dereferenced, just compared: while found still equals it, NextLight has written
    // nothing.
    IDirect3DLight *sentinel = reinterpret_cast<IDirect3DLight *>(0x1234);
    IDirect3DLight *found = sentinel;

    EXPECT_EQ(viewport->NextLight(lights[0], &found, D3DNEXT_TAIL), DD_OK);
    EXPECT_EQ(found, sentinel) << "TAIL of an empty list";
    EXPECT_EQ(viewport->NextLight(lights[0], &found, D3DNEXT_HEAD), DD_OK);
    EXPECT_EQ(found, sentinel) << "HEAD of an empty list";

    // Lights in slots 0 and 2: the middle one leaves a hole.
    for (IDirect3DLight *light : lights)
        ASSERT_EQ(viewport->AddLight(light), DD_OK);
    // The slot is emptied, not closed up, so walking from the first light has to skip slot 1 to
    // reach the third.
    ASSERT_EQ(viewport->DeleteLight(lights[1]), DD_OK);

    // An expected sentinel means that the call returns DD_OK but leaves the out variable alone.
    // This covers the end of the list, a light that is not in it, and flags that are not exactly
    // one direction.
    const struct {
        const char *name;
        IDirect3DLight *from;
        DWORD flags;
        IDirect3DLight *expected;
    } cases[] = {
        {"HEAD", lights[2], D3DNEXT_HEAD, lights[0]},
        {"NEXT from the first", lights[0], D3DNEXT_NEXT, lights[2]},
        {"NEXT from the last", lights[2], D3DNEXT_NEXT, sentinel},
        {"NEXT from one not in the list", lights[1], D3DNEXT_NEXT, sentinel},
        {"TAIL", lights[0], D3DNEXT_TAIL, lights[2]},
        {"HEAD without a reference light", nullptr, D3DNEXT_HEAD, lights[0]},
        {"TAIL without a reference light", nullptr, D3DNEXT_TAIL, lights[2]},
        {"HEAD and TAIL at once", lights[0], D3DNEXT_HEAD | D3DNEXT_TAIL, sentinel},
        {"no flag", lights[0], 0, sentinel},
    };
    for (const auto &c : cases) {
        // Reset for each case, or a result from the case before could pass for this one's.
        found = sentinel;
        EXPECT_EQ(viewport->NextLight(c.from, &found, c.flags), DD_OK) << c.name;
        EXPECT_EQ(found, c.expected) << c.name;
    }
    found = nullptr;
    EXPECT_EQ(viewport->NextLight(lights[0], &found, D3DNEXT_NEXT), DD_OK);
    EXPECT_EQ(found, lights[2]) << "an out variable that holds NULL";
    EXPECT_EQ(countOf(lights[2]), 2u) << "NextLight adds no reference";
    EXPECT_EQ(viewport->NextLight(lights[0], nullptr, D3DNEXT_HEAD), E_INVALIDARG);
    // HEAD and TAIL accept a null starting light, as the table shows; NEXT has nothing to search
    // from and refuses it.
    EXPECT_EQ(viewport->NextLight(nullptr, &found, D3DNEXT_NEXT), E_INVALIDARG) << "NEXT needs one";

    // The list's references have to go first, or the Release calls below would return 1 instead of
    // 0.
    ASSERT_EQ(viewport->DeleteLight(lights[0]), DD_OK);
    ASSERT_EQ(viewport->DeleteLight(lights[2]), DD_OK);
    for (IDirect3DLight *light : lights)
        EXPECT_EQ(light->Release(), 0u);
    EXPECT_EQ(viewport->Release(), 0u);
}

TEST_F(Direct3DObjects, AFullLightListTakesNoMore)
{
    IDirect3DViewport3 *viewport = newViewport();
    IDirect3DLight *light = newLight();
    // A light added repeatedly takes a new slot each time, so one object is enough to fill all
    // 256.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(viewport->AddLight(light), DD_OK) << i;
    EXPECT_EQ(countOf(light), 257u);
    IDirect3DLight *extra = newLight();
    // The 257th light is turned away silently: the call still returns DD_OK, and just its
    // unchanged count of 1 shows that it was not taken.
    EXPECT_EQ(viewport->AddLight(extra), DD_OK);
    EXPECT_EQ(countOf(extra), 1u);
    IDirect3DLight *found = nullptr;
    EXPECT_EQ(viewport->NextLight(light, &found, D3DNEXT_TAIL), DD_OK);
    // The last slot still holds the repeated light, so the extra one did not replace it.
    EXPECT_EQ(found, light);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(viewport->DeleteLight(light), DD_OK) << i;
    // 256 deletions give back 256 references: 257 - 256 = 1.
    EXPECT_EQ(countOf(light), 1u);
    EXPECT_EQ(extra->Release(), 0u);
    EXPECT_EQ(light->Release(), 0u);
    EXPECT_EQ(viewport->Release(), 0u);
}

TEST_F(Direct3DObjects, ALightOutlivesItsViewport)
{
    IDirect3DViewport3 *viewport = newViewport();
    IDirect3DLight *light = newLight();
    ASSERT_EQ(viewport->AddLight(light), DD_OK);
    // Returns 0 although the list is not empty, so a light in the list holds no reference on the
    // viewport.
    EXPECT_EQ(viewport->Release(), 0u);
    // The freed viewport gave back the list's reference, and the light no longer reaches it.
    EXPECT_EQ(countOf(light), 1u);
    D3DLIGHT2 record = light2Record(D3DLIGHT_DIRECTIONAL, D3DLIGHT_ACTIVE);
    // Would reach into freed memory if the light still kept its old viewport link.
    EXPECT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&record)), DD_OK);
    // Outside a list the flags are stored as given; D3DLIGHT_NO_SPECULAR is not added as it was on
    // joining one.
    EXPECT_EQ(flagsOf(light), DWORD(D3DLIGHT_ACTIVE));

    // Another viewport takes it as usual, and gives its reference back as it goes.
    IDirect3DViewport3 *next = newViewport();
    ASSERT_EQ(next->AddLight(light), DD_OK);
    EXPECT_EQ(countOf(light), 2u);
    EXPECT_EQ(next->Release(), 0u);
    // 0 here shows that neither of the two viewports kept a reference.
    EXPECT_EQ(light->Release(), 0u);
}

} // namespace
