// The shadow device state on a Direct3D 9 device of the test's own: its defaults, its replay
// into a new device, the lifetime of the defaults over several devices, and the translation
// of render states, texture-stage states, textures, transforms and the material.
#include <gtest/gtest.h>

#include <vector>

#include "device_state_test_device.h"
#include "guard_page.h"
#include "direct3d/device3.h"
#include "direct3d/device7.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

namespace {

// Render states carry floats as their raw bits in a DWORD. The copy keeps the bits where a cast
// would convert the number: 1.0f gives 0x3F800000, not 1.
uint32_t floatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

class DeviceStateTest : public testdevice::Direct3D9TestDevice {
protected:
    // Releases each device until its count reaches 0, so a reference that a failed test left
    // behind cannot keep a device alive into the next test. Entries nulled by release() are
    // skipped. This comes before the base TearDown because the devices use its Direct3D 9 device.
    void TearDown() override
    {
        for (Direct3DDevice7Object *device : devices)
            while (device && device->Release() != 0) {
            }
        devices.clear();
        Direct3D9TestDevice::TearDown();
    }

    // A device as CreateDevice or a replay makes it, with no render target.
    Direct3DDevice7Object *newDevice()
    {
        // The lock is needed because create is called directly. The pointer is recorded even if it
        // is null, which TearDown allows for.
        ApiLockGuard lock;
        Direct3DDevice7Object *device = Direct3DDevice7Object::create(nullptr, nullptr);
        devices.push_back(device);
        return device;
    }

    // Clears the entry in the list before the call, so TearDown does not touch the freed object.
    // The caller must hold the only reference, since anything but a count of 0 fails the test.
    void release(Direct3DDevice7Object *device)
    {
        for (auto &held : devices)
            if (held == device)
                held = nullptr;
        EXPECT_EQ(device->Release(), 0u);
    }

    // Asks Direct3D 9 directly, past the shadow. The odd start value is none that the tests
    // expect, so a read that fails shows up as a mismatch and does not pass for 0.
    DWORD direct3D9State(d9::D3DRENDERSTATETYPE state)
    {
        DWORD value = 0xDEADBEEF;
        deviceRecord.direct3DDevice9->GetRenderState(state, &value);
        return value;
    }

    DWORD samplerState(DWORD sampler, d9::D3DSAMPLERSTATETYPE state)
    {
        DWORD value = 0xDEADBEEF;
        deviceRecord.direct3DDevice9->GetSamplerState(sampler, state, &value);
        return value;
    }

    // Reads a state as a game would, through the device's own GetRenderState, which answers from
    // the shadow. Comparing it with direct3D9State tells whether a state was merely kept or also
    // passed on.
    DWORD shadowed(Direct3DDevice7Object *device, DWORD state)
    {
        DWORD value = 0xDEADBEEF;
        EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value), DD_OK);
        return value;
    }

    DWORD stageShadowed(Direct3DDevice7Object *device, DWORD stage, DWORD state)
    {
        DWORD value = 0xDEADBEEF;
        EXPECT_EQ(device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state),
                                               &value),
                  DD_OK);
        return value;
    }

    // Queues one triangle without going through DrawPrimitive, so a test can tell by vertexCount
    // whether a later call flushed: 3 means untouched, 0 means drawn. An ASSERT that fails in here
    // leaves only this helper, and the calling test goes on.
    void putATriangleInTheBatch()
    {
        const float vertices[3][5] = {{0, 0, 0.5f, 1, 0}, {1, 0, 0.5f, 1, 0}, {0, 1, 0.5f, 1, 0}};
        ApiLockGuard lock;
        ASSERT_EQ(appendToBatch(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, vertices, 3),
                  DD_OK);
        ASSERT_EQ(drawBatch.vertexCount, 3u);
    }

    // Holds one reference to each device made by newDevice, with null for those already released.
    std::vector<Direct3DDevice7Object *> devices;
};

TEST_F(DeviceStateTest, TheFirstDeviceStartsFromTheDefaults)
{
    Direct3DDevice7Object *device = newDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(deviceShadow.shadowInitialised);
    EXPECT_EQ(shadowed(device, D3DRENDERSTATE_LIGHTING), 0u);
    EXPECT_EQ(shadowed(device, D3DRENDERSTATE_ZENABLE), 1u);
    EXPECT_EQ(shadowed(device, D3DRENDERSTATE_TEXTUREFACTOR), 0xFFFFFFFFu);
    // The fog end is the bit pattern of 1.0f, and the Direct3D 9 check further down expects the
    // same DWORD, so it is passed on without conversion.
    EXPECT_EQ(shadowed(device, D3DRENDERSTATE_FOGEND), 0x3F800000u);
    EXPECT_EQ(stageShadowed(device, 0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(stageShadowed(device, 1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    // The default coordinate index is the stage's own number, unlike most defaults, which do not
    // depend on the stage.
    EXPECT_EQ(stageShadowed(device, 3, D3DTSS_TEXCOORDINDEX), 3u);
    D3DMATRIX projection = {};
    ASSERT_EQ(device->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection), DD_OK);
    EXPECT_EQ(projection._22, 65528.0f);
    EXPECT_EQ(projection._44, 0.0f);

    // What reached Direct3D 9.
    EXPECT_EQ(direct3D9State(d9::D3DRS_CULLMODE), 3u);
    EXPECT_EQ(direct3D9State(d9::D3DRS_LIGHTING), 0u);
    EXPECT_EQ(direct3D9State(d9::D3DRS_FOGEND), 0x3F800000u);
    EXPECT_EQ(direct3D9State(d9::D3DRS_POINTSIZE_MAX), floatBits(1.0f));
    EXPECT_EQ(direct3D9State(d9::D3DRS_MULTISAMPLEANTIALIAS), 0u);
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_MIPFILTER), DWORD(d9::D3DTEXF_NONE));
    EXPECT_EQ(samplerState(5, d9::D3DSAMP_ADDRESSU), DWORD(d9::D3DTADDRESS_WRAP));
    d9::D3DMATRIX direct3D9Projection = {};
    deviceRecord.direct3DDevice9->GetTransform(d9::D3DTS_PROJECTION, &direct3D9Projection);
    EXPECT_EQ(direct3D9Projection._22, 65528.0f);
    // SetMaterial switches Direct3D 9's lighting on, as the material test below shows. The replay
    // also sends the material, so lighting is checked once more after it.
    d9::D3DMATERIAL9 material = {};
    deviceRecord.direct3DDevice9->GetMaterial(&material);
    EXPECT_EQ(material.Diffuse.r, 1.0f);
    EXPECT_EQ(material.Ambient.a, 1.0f);
    // The replayed material does not switch lighting on.
    EXPECT_EQ(direct3D9State(d9::D3DRS_LIGHTING), 0u);
    EXPECT_FALSE(drawingState.stateReplayActive);
    EXPECT_FALSE(drawingState.shaderStateDirty) << "the replay ends with a flush that selects the shader";
    EXPECT_NE(deviceCaches.pixelShaderCache[firstGeneratedPixelShader].shader, nullptr);
}

// Changes one state of each kind through the first device, swaps the Direct3D 9 device underneath,
// and expects creation of a second device to bring everything back. The first device stays alive
// throughout, which keeps the shadow from being reset to the defaults.
TEST_F(DeviceStateTest, AnotherDeviceReplaysTheShadowIntoANewDirect3D9Device)
{
    Direct3DDevice7Object *first = newDevice();
    ASSERT_EQ(first->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x123456), DD_OK);
    ASSERT_EQ(first->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR), DD_OK);
    ASSERT_EQ(first->SetTextureStageState(2, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP), DD_OK);
    D3DMATRIX view = {};
    view._11 = 2.0f;
    view._22 = 3.0f;
    view._33 = 4.0f;
    view._44 = 1.0f;
    ASSERT_EQ(first->SetTransform(D3DTRANSFORMSTATE_VIEW, &view), DD_OK);

    // As a display-mode change does: a new Direct3D 9 device, then a replay.
    releaseDevice();
    createDevice();
    // Makes sure the new Direct3D 9 device does not hold the fog colour already. Otherwise the
    // check after the replay would prove nothing.
    ASSERT_NE(direct3D9State(d9::D3DRS_FOGCOLOR), 0x123456u);
    Direct3DDevice7Object *second = newDevice();
    EXPECT_EQ(direct3D9State(d9::D3DRS_FOGCOLOR), 0x123456u);
    EXPECT_EQ(shadowed(second, D3DRENDERSTATE_FOGCOLOR), 0x123456u);
    EXPECT_EQ(samplerState(2, d9::D3DSAMP_ADDRESSU), DWORD(d9::D3DTADDRESS_CLAMP));
    // TEXTUREMAG is not replayed itself, but the stage-0 filter it set is.
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_MAGFILTER), DWORD(d9::D3DTEXF_LINEAR));
    d9::D3DMATRIX replayed = {};
    deviceRecord.direct3DDevice9->GetTransform(d9::D3DTS_VIEW, &replayed);
    EXPECT_EQ(replayed._11, 2.0f);
    EXPECT_EQ(replayed._33, 4.0f);
}

// The shadow belongs to all devices together. With first gone, second still lives, so third
// inherits the fog colour 0x111111. Once second and third are released no device is left, the flag
// drops, and fourth writes the defaults again: the fog colour returns to 0, while the fog density,
// which the defaults do not cover, keeps 0.25.
TEST_F(DeviceStateTest, OnlyTheLastReleaseLetsTheNextDeviceStartFromTheDefaults)
{
    Direct3DDevice7Object *first = newDevice();
    Direct3DDevice7Object *second = newDevice();
    ASSERT_EQ(first->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x111111), DD_OK);
    ASSERT_EQ(first->SetRenderState(D3DRENDERSTATE_FOGDENSITY, floatBits(0.25f)), DD_OK);
    release(first);
    EXPECT_TRUE(deviceShadow.shadowInitialised) << "a device still lives";
    Direct3DDevice7Object *third = newDevice();
    EXPECT_EQ(shadowed(third, D3DRENDERSTATE_FOGCOLOR), 0x111111u);
    EXPECT_EQ(direct3D9State(d9::D3DRS_FOGCOLOR), 0x111111u);

    release(second);
    release(third);
    EXPECT_FALSE(deviceShadow.shadowInitialised);
    Direct3DDevice7Object *fourth = newDevice();
    EXPECT_EQ(shadowed(fourth, D3DRENDERSTATE_FOGCOLOR), 0u) << "a default again";
    EXPECT_EQ(shadowed(fourth, D3DRENDERSTATE_FOGDENSITY), floatBits(0.25f)) << "not a default";
}

// Setting a texture-stage state clears the legacy blend, as a later test shows. The replay sends
// stage states too, so it has to leave TEXTUREMAPBLEND and the shader key built from it as they
// were.
TEST_F(DeviceStateTest, TheLegacyBlendAndTheReplayFlagSurviveAReplay)
{
    Direct3DDevice7Object *first = newDevice();
    ASSERT_EQ(first->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATEALPHA), DD_OK);
    const ShaderKey before = currentShaderKey();
    newDevice();
    EXPECT_EQ(shadowed(first, D3DRENDERSTATE_TEXTUREMAPBLEND), DWORD(D3DTBLEND_MODULATEALPHA));
    EXPECT_TRUE(currentShaderKey() == before);
    EXPECT_FALSE(drawingState.stateReplayActive);

    // A replay started while one is already under way leaves the flag as it found it.
    drawingState.stateReplayActive = true;
    first->replayShadowState();
    EXPECT_TRUE(drawingState.stateReplayActive);
    drawingState.stateReplayActive = false;
}

// A game may release its DirectDraw object before the surfaces it made: a device made on
// such a surface replays the shared state without looking into the object that is gone
// (here memory that cannot be read).
TEST_F(DeviceStateTest, ADeviceOnASurfaceWhoseOwnerIsGoneNeverReadsTheOwner)
{
    ASSERT_TRUE(lookUpWriteWatchOnce());
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    desc.dwWidth = desc.dwHeight = 16;
    SurfaceObject *surface = nullptr;
    {
        ApiLockGuard lock;
        ASSERT_EQ(SurfaceObject::create(nullptr, nullptr, desc, 16, 16, 32, &surface), DD_OK);
    }
    // A buffer of zero bytes leaves nothing readable at its address, so the first read of any
    // member through owner would fault at once.
    GuardedBuffer goneOwner(0);
    surface->owner = reinterpret_cast<DirectDrawObject *>(goneOwner.bytes());
    Direct3DDevice3Object *device = nullptr;
    {
        ApiLockGuard lock;
        device = Direct3DDevice3Object::create(nullptr, surface->surface4Proxy);
    }
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(deviceShadow.shadowInitialised) << "the state was replayed all the same";
    // Takes the unreadable address away before the device and the surface are released, so that
    // neither release can follow it.
    surface->owner = nullptr;
    EXPECT_EQ(device->Release(), 0u);
    static_cast<IDirectDrawSurface *>(surface)->Release();
}

// A handle is only ever compared with our surfaces: one that names none, like handle 0,
// binds the white texture; the shadow keeps what the game set.
TEST_F(DeviceStateTest, TextureHandlesThatNameNoSurfaceBindTheWhiteTexture)
{
    Direct3DDevice7Object *device = newDevice();
    // Zeroed memory that can be read but is no surface: looking into it would not crash, so only a
    // comparison with the known surfaces rejects it reliably.
    DWORD notASurface[64] = {};
    // Handle 0 comes last, after a different value, because setting a value the shadow already
    // holds is skipped and would bind nothing.
    for (DWORD handle : {DWORD(reinterpret_cast<uintptr_t>(notASurface)), DWORD(0xFFFF0000), DWORD(0)}) {
        SCOPED_TRACE(handle);
        // Empties the stage behind the device's back, so that finding the white texture there
        // shows this very call bound it.
        deviceRecord.direct3DDevice9->SetTexture(0, nullptr);
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle), DD_OK);
        EXPECT_EQ(shadowed(device, D3DRENDERSTATE_TEXTUREHANDLE), handle);
        d9::IDirect3DBaseTexture9 *bound = nullptr;
        deviceRecord.direct3DDevice9->GetTexture(0, &bound);
        EXPECT_EQ(bound, static_cast<d9::IDirect3DBaseTexture9 *>(deviceRecord.whiteTexture));
        if (bound)
            bound->Release();
    }
}

TEST_F(DeviceStateTest, RenderStatesReachTheirDirect3D9Counterparts)
{
    Direct3DDevice7Object *device = newDevice();
    // Same numbers.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE), DD_OK);
    EXPECT_EQ(direct3D9State(d9::D3DRS_ZENABLE), 0u);
    // State 42 is not passed on under its own number: it lands in D3DRS_ALPHABLENDENABLE, which is
    // 27 in Direct3D 9.
    ASSERT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(42), TRUE), DD_OK);
    EXPECT_EQ(direct3D9State(d9::D3DRS_ALPHABLENDENABLE), 1u);
    // Sampler states of stage 0, mirrored in the stage shadow.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP), DD_OK);
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_ADDRESSU), DWORD(d9::D3DTADDRESS_CLAMP));
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_ADDRESSV), DWORD(d9::D3DTADDRESS_CLAMP));
    EXPECT_EQ(stageShadowed(device, 0, D3DTSS_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
    // Only a true WRAPU writes the address mode. Setting it to FALSE leaves the clamp chosen
    // above, and setting it to TRUE replaces the clamp with wrap.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_WRAPU, FALSE), DD_OK);
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_ADDRESSU), DWORD(d9::D3DTADDRESS_CLAMP));
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_WRAPU, TRUE), DD_OK);
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_ADDRESSU), DWORD(d9::D3DTADDRESS_WRAP));
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR), DD_OK);
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_MINFILTER), DWORD(d9::D3DTEXF_LINEAR));
    EXPECT_EQ(stageShadowed(device, 0, D3DTSS_MINFILTER), DWORD(D3DTFN_LINEAR));
    // Unlike the filter and address states above, the anisotropy reaches the sampler without being
    // mirrored: stage 0's shadow stays at 1 while the sampler has 4.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ANISOTROPY, 4), DD_OK);
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_MAXANISOTROPY), 4u);
    EXPECT_EQ(stageShadowed(device, 0, D3DTSS_MAXANISOTROPY), 1u);
    // Shadow only.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_STENCILENABLE, TRUE), DD_OK);
    EXPECT_EQ(direct3D9State(d9::D3DRS_STENCILENABLE), 0u);
    EXPECT_EQ(shadowed(device, D3DRENDERSTATE_STENCILENABLE), 1u);
    // ZBIAS keeps the caller's integer in the shadow.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZBIAS, 2), DD_OK);
    EXPECT_EQ(direct3D9State(d9::D3DRS_DEPTHBIAS), depthBiasFromZBias(2));
    EXPECT_EQ(shadowed(device, D3DRENDERSTATE_ZBIAS), 2u);

    DWORD value = 0;
    // Reads accept states 1 to 152 and refuse 0 and 153. A write to 153 answers DD_OK all the
    // same, so a successful SetRenderState does not mean the state can be read back.
    EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(0), &value), E_INVALIDARG);
    EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(153), &value), E_INVALIDARG);
    EXPECT_EQ(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(152), &value), DD_OK);
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATE_ZENABLE, nullptr), E_INVALIDARG);
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(153), 1), DD_OK);
}

TEST_F(DeviceStateTest, AnUnchangedValueIsSkippedAndAChangedOneFlushesFirst)
{
    Direct3DDevice7Object *device = newDevice();
    putATriangleInTheBatch();
    // Both values are the defaults the new device started with, so neither call changes anything.
    // Skipping them keeps triangles together in one batch.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), DD_OK);
    EXPECT_EQ(drawBatch.vertexCount, 3u) << "nothing changed, nothing flushed";
    // Here the value differs, and the queued triangle must be drawn under the old depth setting
    // before the new one takes effect.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0), DD_OK);
    EXPECT_EQ(drawBatch.vertexCount, 0u);
    putATriangleInTheBatch();
    ASSERT_EQ(device->SetTextureStageState(3, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR), DD_OK);
    EXPECT_EQ(drawBatch.vertexCount, 0u);
    // A sampler change alone marks the shader state as dirty, so that the next flush looks at it
    // again.
    EXPECT_TRUE(drawingState.shaderStateDirty);
}

TEST_F(DeviceStateTest, TextureStageStatesReachSamplersAndStageStates)
{
    Direct3DDevice7Object *device = newDevice();
    // The old filter numbers do not all match those of Direct3D 9. The anisotropic magnification
    // filter goes from 5 to 3, and the mip filters shift by one: LINEAR from 3 to 2 and NONE from
    // 1 to 0. The Gaussian cubic filter comes out as POINT. ADDRESS stands for both directions and
    // is checked on V.
    struct Case {
        DWORD state, value;
        d9::D3DSAMPLERSTATETYPE sampler;
        DWORD expected;
    } cases[] = {
        {D3DTSS_MAGFILTER, D3DTFG_GAUSSIANCUBIC, d9::D3DSAMP_MAGFILTER, d9::D3DTEXF_POINT},
        {D3DTSS_MAGFILTER, D3DTFG_ANISOTROPIC, d9::D3DSAMP_MAGFILTER, d9::D3DTEXF_ANISOTROPIC},
        {D3DTSS_MINFILTER, D3DTFN_LINEAR, d9::D3DSAMP_MINFILTER, d9::D3DTEXF_LINEAR},
        {D3DTSS_MIPFILTER, D3DTFP_LINEAR, d9::D3DSAMP_MIPFILTER, d9::D3DTEXF_LINEAR},
        {D3DTSS_MIPFILTER, D3DTFP_NONE, d9::D3DSAMP_MIPFILTER, d9::D3DTEXF_NONE},
        {D3DTSS_MAXANISOTROPY, 4, d9::D3DSAMP_MAXANISOTROPY, 4},
        {D3DTSS_ADDRESS, D3DTADDRESS_MIRROR, d9::D3DSAMP_ADDRESSV, d9::D3DTADDRESS_MIRROR},
        {D3DTSS_BORDERCOLOR, 0x00ABCDEF, d9::D3DSAMP_BORDERCOLOR, 0x00ABCDEF},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(device->SetTextureStageState(4, static_cast<D3DTEXTURESTAGESTATETYPE>(c.state), c.value), DD_OK);
        EXPECT_EQ(samplerState(4, c.sampler), c.expected) << "state " << c.state << " value " << c.value;
        // The shadow must hold the untranslated number, since the game reads it back in its own
        // numbering.
        EXPECT_EQ(stageShadowed(device, 4, c.state), c.value) << "the shadow keeps the caller's value";
    }
    // The coordinate index is still a stage state in Direct3D 9, so it is read from there and not
    // from a sampler.
    ASSERT_EQ(device->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 5), DD_OK);
    DWORD index = 0;
    deviceRecord.direct3DDevice9->GetTextureStageState(2, d9::D3DTSS_TEXCOORDINDEX, &index);
    EXPECT_EQ(index, 5u);

    // A stage state set by hand takes over from the legacy blend, so TEXTUREMAPBLEND reads 0
    // afterwards. The change is made on stage 5 to show that this does not depend on stage 0.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_ADD), DD_OK);
    ASSERT_EQ(device->SetTextureStageState(5, D3DTSS_COLORARG2, D3DTA_SPECULAR), DD_OK);
    EXPECT_EQ(shadowed(device, D3DRENDERSTATE_TEXTUREMAPBLEND), 0u);

    DWORD value = 0;
    // Stages run from 0 to 7 and the state numbers stop below 25, with 0 refused as well. Both
    // setter and getter check these limits, which keeps an index outside the shadow arrays from
    // being used.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), E_INVALIDARG);
    EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(25), 1), E_INVALIDARG);
    EXPECT_EQ(device->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(0), 1), E_INVALIDARG);
    EXPECT_EQ(device->GetTextureStageState(8, D3DTSS_COLOROP, &value), E_INVALIDARG);
    EXPECT_EQ(device->GetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(25), &value), E_INVALIDARG);
    EXPECT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP, nullptr), E_INVALIDARG);
}

TEST_F(DeviceStateTest, TheAnisotropicAndAntialiasingChoicesOfTheSettings)
{
    // The settings are global. They are changed before the device is made because its first replay
    // reads the antialiasing choice, and the saved copy is put back at the end for the tests that
    // follow.
    const Settings saved = settings;
    settings.anisotropicSetting = AnisotropicSetting::enabled;
    settings.antialiasingSetting = AntialiasingSetting::msaa4x;
    Direct3DDevice7Object *device = newDevice();
    EXPECT_EQ(direct3D9State(d9::D3DRS_MULTISAMPLEANTIALIAS), 1u);

    // With the setting enabled, a linear minification filter is raised to anisotropic at 16, while
    // the shadow still reports LINEAR. Magnification stays linear, a requested anisotropy of 4
    // becomes 16, and a point filter is left alone, so only minification that the game wanted
    // smooth is changed.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR), DD_OK);
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_MINFILTER), DWORD(d9::D3DTEXF_ANISOTROPIC));
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_MAXANISOTROPY), 16u);
    EXPECT_EQ(stageShadowed(device, 0, D3DTSS_MINFILTER), DWORD(D3DTFN_LINEAR));
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR), DD_OK);
    EXPECT_EQ(samplerState(0, d9::D3DSAMP_MAGFILTER), DWORD(d9::D3DTEXF_LINEAR));
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_MAXANISOTROPY, 4), DD_OK);
    EXPECT_EQ(samplerState(1, d9::D3DSAMP_MAXANISOTROPY), 16u);
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTFN_POINT), DD_OK);
    EXPECT_EQ(samplerState(1, d9::D3DSAMP_MINFILTER), DWORD(d9::D3DTEXF_POINT));

    settings.anisotropicSetting = AnisotropicSetting::application;
    // The value is 5 because the shadow already holds 4 from above, and setting 4 again would be
    // skipped as unchanged, leaving 16 in the sampler.
    ASSERT_EQ(device->SetTextureStageState(1, D3DTSS_MAXANISOTROPY, 5), DD_OK);
    EXPECT_EQ(samplerState(1, d9::D3DSAMP_MAXANISOTROPY), 5u);
    settings = saved;
}

TEST_F(DeviceStateTest, SetTextureBindsTheWhiteTextureForNone)
{
    Direct3DDevice7Object *device = newDevice();
    // Set by hand so that the next call can be seen to clear it: a null texture resets the flag
    // even when the stage number is refused.
    device->textureBound = true;
    EXPECT_EQ(device->SetTexture(8, nullptr), E_INVALIDARG);
    EXPECT_FALSE(device->textureBound);
    // Takes the white texture off the stage first, so the check below sees this call's bind and
    // not the one made by the replay.
    deviceRecord.direct3DDevice9->SetTexture(3, nullptr);
    EXPECT_EQ(device->SetTexture(3, nullptr), DD_OK);
    d9::IDirect3DBaseTexture9 *bound = nullptr;
    deviceRecord.direct3DDevice9->GetTexture(3, &bound);
    EXPECT_EQ(bound, static_cast<d9::IDirect3DBaseTexture9 *>(deviceRecord.whiteTexture));
    if (bound)
        bound->Release();
    // The output starts as a pointer that is not null, to show that GetTexture writes null for an
    // empty stage and never gives the white texture away to the game.
    IDirectDrawSurface7 *texture = reinterpret_cast<IDirectDrawSurface7 *>(1);
    EXPECT_EQ(device->GetTexture(3, &texture), DD_OK);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(device->GetTexture(8, &texture), E_INVALIDARG);
    EXPECT_EQ(device->GetTexture(0, nullptr), E_INVALIDARG);

    // An unknown surface pointer is an error here, whereas an unknown texture handle is accepted
    // and draws with the white texture.
    DWORD notASurface[64] = {};
    EXPECT_EQ(device->SetTexture(1, reinterpret_cast<IDirectDrawSurface7 *>(notASurface)),
              DDERR_INVALIDPARAMS);
}

TEST_F(DeviceStateTest, TransformsAndTheMaterial)
{
    Direct3DDevice7Object *device = newDevice();
    D3DMATRIX matrix = {};
    matrix._11 = matrix._22 = matrix._33 = matrix._44 = 1.0f;
    matrix._41 = 7.0f;
    ASSERT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD1, &matrix), DD_OK);
    d9::D3DMATRIX world1 = {};
    // The extra world matrices moved: WORLD1 is 4 in the old numbering and 256 + 1 = 257 in
    // Direct3D 9, so the number must be translated.
    deviceRecord.direct3DDevice9->GetTransform(static_cast<d9::D3DTRANSFORMSTATETYPE>(257), &world1);
    EXPECT_EQ(world1._41, 7.0f);
    D3DMATRIX answered = {};
    ASSERT_EQ(device->GetTransform(D3DTRANSFORMSTATE_WORLD1, &answered), DD_OK);
    EXPECT_EQ(answered._41, 7.0f);
    // 24 is the first number past the eight texture matrices, 16 to 23. The getter refuses it too,
    // so no slot beyond the table is reached.
    EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(24), &matrix), E_INVALIDARG);
    EXPECT_EQ(device->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(24), &answered), E_INVALIDARG);
    EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATE_WORLD, nullptr), E_INVALIDARG);

    D3DMATERIAL7 material = {};
    material.diffuse.r = 0.5f;
    ASSERT_EQ(device->SetMaterial(&material), DD_OK);
    // Setting a material turns lighting on in Direct3D 9 only. The shadow keeps the game's own
    // LIGHTING value of 0, so for this state the two may differ on purpose.
    EXPECT_EQ(direct3D9State(d9::D3DRS_LIGHTING), 1u);
    EXPECT_EQ(shadowed(device, D3DRENDERSTATE_LIGHTING), 0u);
    EXPECT_EQ(deviceShadow.materialShadow.diffuse.r, 0.5f);
}

TEST_F(DeviceStateTest, QueryInterfaceServesOnlyTheVersion7Device)
{
    Direct3DDevice7Object *device = newDevice();
    // Starts as a pointer that is not null, so the refused request can be seen to clear it.
    void *out = reinterpret_cast<void *>(1);
    EXPECT_EQ(device->QueryInterface(IID_IDirect3DDevice3, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(device->QueryInterface(IID_IDirect3DDevice7, &out), DD_OK);
    EXPECT_EQ(out, static_cast<IDirect3DDevice7 *>(device));
    // The successful query added a reference, and giving it back leaves the one from creation,
    // which TearDown releases.
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(device->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

} // namespace

// Each version translates render states up to its own last one; the later states are kept
// in the shadow, where every version reads them, and never reach Direct3D 9.
TEST_F(DeviceStateTest, EachVersionTranslatesRenderStatesUpToItsOwnLastOne)
{
    // Pairs a version with a state on either side of its limit. LIGHTING and AMBIENT appear with
    // several versions, so the same value is passed on by version 7 and only stored by the earlier
    // ones.
    struct Case {
        const char *name;
        const DeviceProfile &profile;
        DWORD state;
        DWORD value;
        bool reachesDirect3D9;
    };
    const Case cases[] = {
        {"version 2, RANGEFOGENABLE (its last)", device2Profile, D3DRENDERSTATE_RANGEFOGENABLE, 1, true},
        {"version 2, TEXTUREFACTOR", device2Profile, D3DRENDERSTATE_TEXTUREFACTOR, 0x12345678, false},
        {"version 2, LIGHTING", device2Profile, D3DRENDERSTATE_LIGHTING, 1, false},
        {"version 3, WRAP7 (its last)", device3Profile, D3DRENDERSTATE_WRAP7, 1, true},
        {"version 3, LIGHTING", device3Profile, D3DRENDERSTATE_LIGHTING, 1, false},
        {"version 7, LIGHTING", device7Profile, D3DRENDERSTATE_LIGHTING, 1, true},
        {"version 3, AMBIENT", device3Profile, D3DRENDERSTATE_AMBIENT, 0x404040, false},
        {"version 7, AMBIENT", device7Profile, D3DRENDERSTATE_AMBIENT, 0x404040, true},
    };
    // This device does the replays, and by staying alive it also keeps the shadow from being given
    // up when each case's core, which lives for one pass of the loop, is destroyed.
    Direct3DDevice7Object *replayer = newDevice();
    ASSERT_NE(replayer, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Start each case from the defaults, in the shadow and in Direct3D 9.
        writeShadowDefaults(deviceShadow.renderStateShadow, deviceShadow.textureStageShadow,
                            reinterpret_cast<float(&)[transformShadowSize][matrixFloats]>(deviceShadow.transformShadow),
                            reinterpret_cast<float(&)[materialFloats]>(deviceShadow.materialShadow));
        replayer->replayShadowState();
        // The state number is used unchanged for Direct3D 9, so a state belongs in the table only
        // if both numberings agree on it.
        const DWORD before = direct3D9State(static_cast<d9::D3DRENDERSTATETYPE>(c.state));
        // If the value were there already, a state that was passed on could not be told from one
        // that was held back.
        ASSERT_NE(before, c.value);

        ApiLockGuard lock;
        int front = 0;
        DeviceCore core(c.profile, &front);
        EXPECT_EQ(core.applyRenderState(c.state, c.value), DD_OK);
        DWORD stored = 0;
        // Read without naming a version: the shadow is common to all, so even a state the version
        // does not translate has to come back as it was set.
        EXPECT_EQ(DeviceCore::readRenderState(c.state, &stored), DD_OK);
        EXPECT_EQ(stored, c.value);
        EXPECT_EQ(direct3D9State(static_cast<d9::D3DRENDERSTATETYPE>(c.state)),
                  c.reachesDirect3D9 ? c.value : before);
    }
}

TEST_F(DeviceStateTest, TheRegistryFindsEveryLiveDeviceByItsInterfaceAndVersion)
{
    ApiLockGuard lock;
    // The registry compares addresses and does not look behind them, so three plain ints can serve
    // as the interface pointers.
    int fronts[3] = {};
    EXPECT_EQ(liveDevices::count(), 0u);
    {
        // A core enters the registry when constructed and leaves it when destroyed, so the braces
        // decide which devices are live. The count goes from 3 to 2 when the version 7 core's
        // block ends, and to 0 after the outer one.
        DeviceCore version2(device2Profile, &fronts[0]);
        DeviceCore version3(device3Profile, &fronts[1]);
        {
            DeviceCore version7(device7Profile, &fronts[2]);
            EXPECT_EQ(liveDevices::count(), 3u);
            EXPECT_EQ(liveDevices::find(&fronts[2], DeviceVersion::seven), &version7);
        }
        EXPECT_EQ(liveDevices::find(&fronts[0], DeviceVersion::two), &version2);
        EXPECT_EQ(liveDevices::find(&fronts[1], DeviceVersion::three), &version3);
        // A pointer is only ever recognised as the version it was handed out as.
        EXPECT_EQ(liveDevices::find(&fronts[1], DeviceVersion::two), nullptr);
        EXPECT_EQ(liveDevices::find(&fronts[2], DeviceVersion::seven), nullptr) << "released";
        EXPECT_EQ(liveDevices::find(nullptr, DeviceVersion::three), nullptr);
        EXPECT_EQ(liveDevices::count(), 2u);
        // These cores were built directly and have replayed nothing, so the flag is raised by hand
        // to let the last destructor be seen to lower it.
        deviceShadow.shadowInitialised = true;
    }
    EXPECT_EQ(liveDevices::count(), 0u);
    EXPECT_FALSE(deviceShadow.shadowInitialised) << "the last device of any version lets the defaults return";
}
