// What lights, materials and viewports send to Direct3D 9, read back from a device of the
// test's own: the index each light gets, the lighting states, the light and material records,
// the viewport, and the colour a viewport clears to.
#include <gtest/gtest.h>

#include <vector>

#include "device_state_test_device.h"
#include "direct3d/viewport.h"

using testdevice::colorText;

namespace {

// Drives lights, materials and viewports inside the library and compares what the Direct3D 9
// device then reports. Tests build a record with pointLight, hand it to addLight, which sets it on
// a new light and adds that to the fixture's viewport, and read the outcome through enabled,
// deviceLight and state. The x position serves as a tag that tells which light sits at which
// device index. The fixture owns the creation reference of every light in its list, so a test that
// frees one itself must also take it out of the list.
D3DLIGHT2 pointLight(float x, DWORD flags)
{
    D3DLIGHT2 light = {};
    light.dwSize = sizeof(light);
    light.dltType = D3DLIGHT_POINT;
    light.dcvColor.r = 1.0f;
    light.dcvColor.g = 0.5f;
    light.dcvColor.b = 0.25f;
    light.dcvColor.a = 1.0f;
    light.dvPosition.x = x;
    light.dvRange = 50.0f;
    light.dvAttenuation0 = 1.0f;
    light.dwFlags = flags;
    return light;
}

class ViewportLightDevice : public testdevice::Direct3D9TestDevice {
protected:
    void SetUp() override
    {
        testdevice::Direct3D9TestDevice::SetUp();
        viewport = ViewportObject::create();
    }
    void TearDown() override
    {
        // The viewport first: it lets go of its lights, which keep the list's references.
        if (viewport)
            viewport->Release();
        // Releases until the count is 0, so references a failed test left behind go too.
        for (LightObject *light : lights) {
            while (light->Release() > 0) {
            }
        }
        testdevice::Direct3D9TestDevice::TearDown();
    }

    // The record is set before the light joins the list, because adding makes the light active
    // whatever its flags said. The pointer returned is borrowed: the lights vector keeps the
    // reference.
    LightObject *addLight(D3DLIGHT2 record)
    {
        LightObject *light = LightObject::create();
        lights.push_back(light);
        // EXPECT rather than ASSERT, since a function that returns a value cannot use the fatal
        // form.
        EXPECT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&record)), DD_OK);
        EXPECT_EQ(viewport->AddLight(light), DD_OK);
        return light;
    }

    BOOL enabled(DWORD index)
    {
        // Starts FALSE, so an index the device has no light for reads as off when the call fails
        // without writing.
        BOOL on = FALSE;
        deviceRecord.direct3DDevice9->GetLightEnable(index, &on);
        return on;
    }
    d9::D3DLIGHT9 deviceLight(DWORD index)
    {
        d9::D3DLIGHT9 light = {};
        EXPECT_EQ(deviceRecord.direct3DDevice9->GetLight(index, &light), D3D_OK) << "light " << index;
        return light;
    }
    DWORD state(d9::D3DRENDERSTATETYPE type)
    {
        // Neither TRUE nor FALSE, so a read that fails cannot match an expected state.
        DWORD value = 0xDEAD;
        deviceRecord.direct3DDevice9->GetRenderState(type, &value);
        return value;
    }

    ViewportObject *viewport = nullptr;
    std::vector<LightObject *> lights;
};

TEST_F(ViewportLightDevice, ActiveLightsTakeTheIndicesFromOne)
{
    // Light i carries x = i + 1, which is also the index it should get; index 0 stays off.
    for (int i = 0; i < 3; ++i)
        addLight(pointLight(float(i + 1), D3DLIGHT_ACTIVE));
    for (DWORD index = 1; index <= 3; ++index) {
        EXPECT_TRUE(enabled(index)) << "light " << index;
        EXPECT_EQ(deviceLight(index).Position.x, float(index)) << "light " << index;
    }
    EXPECT_FALSE(enabled(0));
    EXPECT_EQ(state(d9::D3DRS_LIGHTING), DWORD(TRUE));
    EXPECT_EQ(state(d9::D3DRS_NORMALIZENORMALS), DWORD(TRUE));
}

TEST_F(ViewportLightDevice, ANinthActiveLightGetsItsOwnIndex)
{
    for (int i = 0; i < 9; ++i)
        addLight(pointLight(float(i + 1), D3DLIGHT_ACTIVE));
    // Light 8 is checked as well, to show that the ninth did not take over its slot.
    EXPECT_EQ(deviceLight(8).Position.x, 8.0f);
    EXPECT_EQ(deviceLight(9).Position.x, 9.0f);
    EXPECT_TRUE(enabled(9));
}

// Switching a light off, or taking it out of the list, moves no other light: each keeps its
// one index, and no index stays enabled with another light's values.
TEST_F(ViewportLightDevice, ALightKeepsItsIndexWhenAnEarlierOneGoesDark)
{
    LightObject *first = addLight(pointLight(1.0f, D3DLIGHT_ACTIVE));
    LightObject *second = addLight(pointLight(2.0f, D3DLIGHT_ACTIVE));
    addLight(pointLight(3.0f, D3DLIGHT_ACTIVE));
    // A full D3DLIGHT2 without D3DLIGHT_ACTIVE is what switches a light off while it stays in the
    // list.
    D3DLIGHT2 off = pointLight(1.0f, 0);
    ASSERT_EQ(first->SetLight(reinterpret_cast<D3DLIGHT *>(&off)), DD_OK);
    // The new x of 5 must arrive at index 2 although index 1 is dark by now; an index counted from
    // the active lights would be 1.
    D3DLIGHT2 moved = pointLight(5.0f, D3DLIGHT_ACTIVE);
    ASSERT_EQ(second->SetLight(reinterpret_cast<D3DLIGHT *>(&moved)), DD_OK);
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(2));
    EXPECT_EQ(deviceLight(2).Position.x, 5.0f);
    EXPECT_TRUE(enabled(3));
    EXPECT_EQ(deviceLight(3).Position.x, 3.0f);

    // Deleting is the second way to leave a gap: the third light must stay at 3 and not move down
    // to 2.
    ASSERT_EQ(viewport->DeleteLight(second), DD_OK);
    EXPECT_FALSE(enabled(2));
    EXPECT_TRUE(enabled(3));
    EXPECT_EQ(deviceLight(3).Position.x, 3.0f);
}

// A viewport that goes away takes its lights out of Direct3D 9's lighting with it.
TEST_F(ViewportLightDevice, AReleasedViewportSwitchesItsLightsOff)
{
    addLight(pointLight(1.0f, D3DLIGHT_ACTIVE));
    ASSERT_TRUE(enabled(1));
    EXPECT_EQ(viewport->Release(), 0u);
    // TearDown would otherwise release the freed viewport again; the list is cleared below for the
    // same reason.
    viewport = nullptr;
    EXPECT_FALSE(enabled(1));
    EXPECT_EQ(lights[0]->Release(), 0u) << "the list's reference was given back";
    lights.clear();
}

TEST_F(ViewportLightDevice, TheDirect3D9LightRecord)
{
    D3DLIGHT2 point = pointLight(1.0f, D3DLIGHT_ACTIVE);
    // A range of 0 is replaced for a point light, while the spot light further down keeps its 0.
    point.dvRange = 0.0f;
    // The alpha given here does not reach the device, where Diffuse.a is expected to be 0.
    point.dcvColor.a = 0.5f;
    point.dvFalloff = 2.0f;
    point.dvAttenuation1 = 0.25f;
    point.dvAttenuation2 = 0.125f;
    addLight(point);
    D3DLIGHT2 spot = pointLight(2.0f, D3DLIGHT_ACTIVE);
    spot.dltType = D3DLIGHT_SPOT;
    spot.dvRange = 0.0f;
    spot.dvTheta = 0.5f;
    spot.dvPhi = 1.0f;
    addLight(spot);

    d9::D3DLIGHT9 first = deviceLight(1);
    uint32_t rangeBits = 0;
    // Compares the bits, so the range must be that exact float and not merely one close to it.
    memcpy(&rangeBits, &first.Range, sizeof rangeBits);
    EXPECT_EQ(rangeBits, 0x5F7FFFFFu);
    EXPECT_EQ(first.Type, d9::D3DLIGHT_POINT);
    EXPECT_EQ(first.Diffuse.r, 1.0f);
    EXPECT_EQ(first.Diffuse.g, 0.5f);
    EXPECT_EQ(first.Diffuse.b, 0.25f);
    EXPECT_EQ(first.Diffuse.a, 0.0f);
    // The record has a single colour, which goes to Diffuse; Specular and Ambient are sampled to
    // show that they stay 0.
    for (float component : {first.Specular.r, first.Specular.a, first.Ambient.g, first.Ambient.a})
        EXPECT_EQ(component, 0.0f);
    EXPECT_EQ(first.Falloff, 2.0f);
    EXPECT_EQ(first.Attenuation0, 1.0f);
    EXPECT_EQ(first.Attenuation1, 0.25f);
    EXPECT_EQ(first.Attenuation2, 0.125f);

    d9::D3DLIGHT9 second = deviceLight(2);
    EXPECT_EQ(second.Type, d9::D3DLIGHT_SPOT);
    EXPECT_EQ(second.Range, 0.0f);
    EXPECT_EQ(second.Theta, 0.5f);
    EXPECT_EQ(second.Phi, 1.0f);
}

TEST_F(ViewportLightDevice, SwitchingTheOnlyLightOffTurnsLightingOff)
{
    LightObject *light = addLight(pointLight(1.0f, 0));
    EXPECT_TRUE(enabled(1)) << "added lights are active";
    // The same record as before, but now the light is in a list, so its missing active flag takes
    // effect.
    D3DLIGHT2 off = pointLight(1.0f, 0);
    EXPECT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&off)), DD_OK);
    EXPECT_FALSE(enabled(1));
    EXPECT_EQ(state(d9::D3DRS_LIGHTING), DWORD(FALSE));
    EXPECT_EQ(state(d9::D3DRS_NORMALIZENORMALS), DWORD(FALSE));

    // A D3DLIGHT carries no flags: it is active again.
    D3DLIGHT2 on = pointLight(1.0f, 0);
    // With the shorter size the zero in dwFlags lies beyond the record and is not taken as "off".
    on.dwSize = sizeof(D3DLIGHT);
    EXPECT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&on)), DD_OK);
    EXPECT_TRUE(enabled(1));
    EXPECT_EQ(state(d9::D3DRS_LIGHTING), DWORD(TRUE));
}

// The lighting state depends on the whole list: the first light going dark must not turn it off
// while the second is active.
TEST_F(ViewportLightDevice, LightingStaysOnWhileALaterLightIsActive)
{
    LightObject *first = addLight(pointLight(1.0f, D3DLIGHT_ACTIVE));
    addLight(pointLight(2.0f, D3DLIGHT_ACTIVE));
    D3DLIGHT2 off = pointLight(1.0f, 0);
    EXPECT_EQ(first->SetLight(reinterpret_cast<D3DLIGHT *>(&off)), DD_OK);
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(2));
    EXPECT_EQ(state(d9::D3DRS_LIGHTING), DWORD(TRUE));
}

TEST_F(ViewportLightDevice, DeleteLightSwitchesOffItsOwnLightOnly)
{
    addLight(pointLight(1.0f, D3DLIGHT_ACTIVE));
    LightObject *second = addLight(pointLight(2.0f, D3DLIGHT_ACTIVE));
    EXPECT_EQ(viewport->DeleteLight(second), DD_OK);
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2));
    EXPECT_EQ(state(d9::D3DRS_LIGHTING), DWORD(TRUE));
    EXPECT_EQ(viewport->DeleteLight(lights[0]), DD_OK);
    EXPECT_FALSE(enabled(1));
    EXPECT_EQ(state(d9::D3DRS_LIGHTING), DWORD(FALSE));
}

TEST_F(ViewportLightDevice, SetMaterialBecomesTheDirect3D9Material)
{
    MaterialObject *material = MaterialObject::create();
    D3DMATERIAL record = {};
    record.dwSize = sizeof(record);
    // Each colour component is a union of its own in D3DCOLORVALUE, hence the inner braces.
    record.dcvDiffuse = {{0.5f}, {0.25f}, {1.0f}, {1.0f}};
    record.dcvAmbient = {{0.125f}, {0.0f}, {0.0f}, {0.5f}};
    record.dcvEmissive = {{0.0f}, {0.75f}, {0.0f}, {0.0f}};
    record.dvPower = 4.0f;
    // Forced off first, so that TRUE afterwards can come only from SetMaterial.
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_LIGHTING, FALSE);
    EXPECT_EQ(material->SetMaterial(&record), DD_OK);
    d9::D3DMATERIAL9 set = {};
    deviceRecord.direct3DDevice9->GetMaterial(&set);
    EXPECT_EQ(set.Diffuse.g, 0.25f);
    EXPECT_EQ(set.Ambient.a, 0.5f);
    EXPECT_EQ(set.Emissive.g, 0.75f);
    EXPECT_EQ(set.Power, 4.0f);
    EXPECT_EQ(state(d9::D3DRS_LIGHTING), DWORD(TRUE));

    // During a replay the material is set, the lighting state left alone.
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_LIGHTING, FALSE);
    // Set around a single call. The check between is an EXPECT, so the flag is cleared even when
    // it fails and does not leak into later tests.
    drawingState.stateReplayActive = true;
    record.dvPower = 2.0f;
    EXPECT_EQ(material->SetMaterial(&record), DD_OK);
    drawingState.stateReplayActive = false;
    deviceRecord.direct3DDevice9->GetMaterial(&set);
    EXPECT_EQ(set.Power, 2.0f);
    EXPECT_EQ(state(d9::D3DRS_LIGHTING), DWORD(FALSE));
    static_cast<IDirect3DMaterial *>(material)->Release();
}

TEST_F(ViewportLightDevice, BothViewportRecordsBecomeTheDirect3D9Viewport)
{
    D3DVIEWPORT first = {};
    first.dwSize = sizeof(first);
    first.dwX = 4;
    first.dwY = 8;
    first.dwWidth = 32;
    first.dwHeight = 16;
    first.dvMinZ = 0.25f;
    first.dvMaxZ = 0.75f;
    EXPECT_EQ(viewport->SetViewport(&first), DD_OK);
    d9::D3DVIEWPORT9 set = {};
    deviceRecord.direct3DDevice9->GetViewport(&set);
    EXPECT_EQ(set.X, 4u);
    EXPECT_EQ(set.Y, 8u);
    EXPECT_EQ(set.Width, 32u);
    EXPECT_EQ(set.Height, 16u);
    EXPECT_EQ(set.MinZ, 0.25f);
    EXPECT_EQ(set.MaxZ, 0.75f);

    D3DVIEWPORT2 second = {};
    second.dwSize = sizeof(second);
    // dwX, dwY and dvMinZ stay 0 here, so an X of 0 on the device shows that the earlier 4 is
    // gone.
    second.dwWidth = 64;
    second.dwHeight = 64;
    second.dvMaxZ = 1.0f;
    EXPECT_EQ(viewport->SetViewport2(&second), DD_OK);
    deviceRecord.direct3DDevice9->GetViewport(&set);
    EXPECT_EQ(set.X, 0u);
    EXPECT_EQ(set.Width, 64u);
    D3DVIEWPORT asFirst = {};
    asFirst.dwSize = sizeof(asFirst);
    EXPECT_EQ(viewport->GetViewport(&asFirst), DD_OK);
    EXPECT_EQ(asFirst.dwX, 0u) << "SetViewport2 replaces the one viewport";
    EXPECT_EQ(asFirst.dwWidth, 64u);
}

TEST_F(ViewportLightDevice, ClearUsesTheBackgroundMaterialsDiffuseColour)
{
    // A viewport clears only once it belongs to a device.
    int front = 0;
    DeviceCore device(device3Profile, &front);
    viewport->attachDevice(&device);
    MaterialObject *material = MaterialObject::create();
    D3DMATERIAL record = {};
    record.dwSize = sizeof(record);
    record.dcvDiffuse = {{1.0f}, {0.5f}, {0.0f}, {1.0f}};
    ASSERT_EQ(material->SetMaterial(&record), DD_OK);

    // The half green gives 0.5 * 255 = 127.5, truncated to 0x7F, hence 0xFF7F00.
    const struct {
        const char *name;
        bool withBackground;
        DWORD expected;
    } cases[] = {
        {"background material", true, 0xFF7F00},
        {"no background", false, 0x000000},
    };
    for (const auto &c : cases) {
        // Written directly, because SetBackground refuses a handle of 0 and so cannot remove a
        // background.
        viewport->backgroundMaterial = 0;
        if (c.withBackground) {
            ASSERT_EQ(viewport->SetBackground(material->handle()), DD_OK);
        }
        // Fills the target with a colour that no case expects, so a Clear that does nothing is
        // noticed.
        clear(0x123456);
        EXPECT_EQ(viewport->Clear(0, nullptr, D3DCLEAR_TARGET), DD_OK);
        DWORD pixels[height][width];
        ASSERT_TRUE(readBack(pixels));
        EXPECT_EQ(testdevice::rgb(pixels[10][10]), c.expected)
            << c.name << ": " << colorText(pixels[10][10]) << " instead of " << colorText(c.expected);
    }

    clear(0x123456);
    // Clear2 brings its own colour. No background is set at this point, so Clear would have given
    // black.
    EXPECT_EQ(viewport->Clear2(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), DD_OK);
    DWORD pixels[height][width];
    ASSERT_TRUE(readBack(pixels));
    EXPECT_EQ(testdevice::rgb(pixels[5][5]), 0x00FF00u) << colorText(pixels[5][5]);

    // A released background material clears to black, as none would.
    ASSERT_EQ(viewport->SetBackground(material->handle()), DD_OK);
    // Drops the material's last reference while the viewport still stores its handle; the Clear
    // below has to notice that the handle no longer names a live material.
    static_cast<IDirect3DMaterial *>(material)->Release();
    clear(0x123456);
    EXPECT_EQ(viewport->Clear(0, nullptr, D3DCLEAR_TARGET), DD_OK);
    ASSERT_TRUE(readBack(pixels));
    EXPECT_EQ(testdevice::rgb(pixels[5][5]), 0x000000u) << colorText(pixels[5][5]);
}

TEST_F(ViewportLightDevice, ALightInTwoListsKeepsTheLinkToTheLaterOne)
{
    LightObject *light = addLight(pointLight(1.0f, D3DLIGHT_ACTIVE));
    ViewportObject *later = ViewportObject::create();
    // The light now has three references, its creator's and one from each list, but a single
    // attachedViewport, which follows the latest AddLight.
    ASSERT_EQ(later->AddLight(light), DD_OK);
    EXPECT_EQ(light->attachedViewport, later);
    // Taken out of the first list, it stays in the later one, still linked.
    EXPECT_EQ(viewport->DeleteLight(light), DD_OK);
    EXPECT_EQ(light->attachedViewport, later);
    EXPECT_EQ(later->lights[0], light);
    // The later viewport gone, the light is linked to nothing.
    EXPECT_EQ(later->Release(), 0u);
    EXPECT_EQ(light->attachedViewport, nullptr);
    // With no viewport linked, SetLight has just the record to store and must still succeed.
    D3DLIGHT2 record = pointLight(3.0f, D3DLIGHT_ACTIVE);
    EXPECT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&record)), DD_OK);
}

} // namespace
