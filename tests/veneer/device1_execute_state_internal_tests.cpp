// What Execute leaves in the shared device state, on a Direct3D 9 device of the test's own: the
// execute buffer's own TEXTUREMAPBLEND and filter translations, the colour-key step of lines
// and triangles, and a device made on no surface.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device_state_test_device.h"
#include "direct3d/device1.h"
#include "direct3d/execute_buffer_object.h"
#include "directdraw/surface.h"

namespace {

// Each test gets its own device and execute buffer, but the asserts read the globals deviceShadow,
// drawingState and deviceRecord. State set by one executeStates call stays in force for the next
// call in the same test, and several tests build on that, so the order of calls matters.
class ExecuteStateTest : public testdevice::Direct3D9TestDevice {
protected:
    void SetUp() override
    {
        Direct3D9TestDevice::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the code below would run with no Direct3D 9 device.
        if (HasFatalFailure())
            return;
        ApiLockGuard lock;
        device = Direct3DDeviceObject::create(nullptr);
        ASSERT_NE(device, nullptr);
        // A device on no surface sets up nothing: the shadow gets its defaults here.
        Direct3DDevice7Object *defaults = Direct3DDevice7Object::create(nullptr, nullptr);
        ASSERT_NE(defaults, nullptr);
        // Only what create does to the shadow is wanted, so the object is dropped at once.
        defaults->Release();
        D3DEXECUTEBUFFERDESC desc = {};
        desc.dwSize = sizeof desc;
        ASSERT_EQ(ExecuteBufferObject::create(desc, &buffer), DD_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, hence the null checks. The base goes last,
        // after everything built on top of its device has been released.
        if (buffer)
            buffer->Release();
        for (SurfaceObject *surface : surfaces)
            static_cast<IDirectDrawSurface *>(surface)->Release();
        if (device)
            device->Release();
        Direct3D9TestDevice::TearDown();
    }

    // Render states, then one triangle over the whole target.
    HRESULT executeStates(std::initializer_list<std::pair<DWORD, DWORD>> states, bool triangle = true)
    {
        // The buffer holds the vertices at offset 0 and the instructions right behind them. With
        // one state and the triangle that is 96 bytes of vertices, then 4 + 8 for the state and 4
        // + 8 for the triangle, 120 in all.
        std::vector<BYTE> bytes;
        auto append = [&](const void *p, size_t n) {
            bytes.insert(bytes.end(), static_cast<const BYTE *>(p), static_cast<const BYTE *>(p) + n);
        };
        // The corners span the half of a 64 by 64 area where x + y is below 64: pixel (4, 4) is
        // covered and (60, 60) is not.
        const D3DTLVERTEX vertices[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                         {64, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
                                         {0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1}};
        append(vertices, sizeof vertices);
        D3DINSTRUCTION header = {D3DOP_STATERENDER, sizeof(D3DSTATE), WORD(states.size())};
        append(&header, sizeof header);
        for (const auto &state : states) {
            // Same layout as D3DSTATE: the state's number first, then its value.
            DWORD record[2] = {state.first, state.second};
            append(record, sizeof record);
        }
        if (triangle) {
            D3DINSTRUCTION draw = {D3DOP_TRIANGLE, sizeof(D3DTRIANGLE), 1};
            append(&draw, sizeof draw);
            // Three vertex indices, then the flags word that completes a D3DTRIANGLE.
            const WORD numbers[4] = {0, 1, 2, 0};
            append(numbers, sizeof numbers);
        }
        memcpy(buffer->memory, bytes.data(), bytes.size());
        D3DEXECUTEDATA data = {};
        data.dwSize = sizeof data;
        data.dwVertexCount = 3;
        data.dwInstructionOffset = sizeof vertices;
        // No D3DOP_EXIT is appended, so this length alone marks the end of the stream; in the
        // 120-byte example it is 24.
        data.dwInstructionLength = DWORD(bytes.size() - sizeof vertices);
        buffer->SetExecuteData(&data);
        return device->Execute(buffer, nullptr, 0);
    }

    SurfaceObject *texture565(bool keyed)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        // The flag alone makes the surface keyed; the key values below are filled in either way.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (keyed ? DDSD_CKSRCBLT : 0);
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.dwWidth = desc.dwHeight = 16;
        desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
        desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
        desc.ddpfPixelFormat.dwRGBBitCount = 16;
        desc.ddpfPixelFormat.dwRBitMask = 0xF800;
        desc.ddpfPixelFormat.dwGBitMask = 0x07E0;
        desc.ddpfPixelFormat.dwBBitMask = 0x001F;
        // 0xF81F is full red, no green and full blue in 565, and low equal to high makes the range
        // a single colour.
        desc.ddckCKSrcBlt.dwColorSpaceLowValue = desc.ddckCKSrcBlt.dwColorSpaceHighValue = 0xF81F;
        SurfaceObject *surface = nullptr;
        ApiLockGuard lock;
        EXPECT_EQ(SurfaceObject::create(nullptr, nullptr, desc, 16, 16, 16, &surface), DD_OK);
        // The fixture owns the reference and releases it in TearDown, so tests must not. A failed
        // create returns null, which callers have to check.
        if (surface)
            surfaces.push_back(surface);
        return surface;
    }
    // The texture handle is the surface's address, so it is good only while the fixture holds the
    // surface, and a DWORD keeps it whole only where pointers are 32 bits wide.
    static DWORD handleOf(SurfaceObject *surface) { return DWORD(reinterpret_cast<uintptr_t>(surface)); }

    const uint32_t *stage0() const { return deviceShadow.textureStageShadow[0]; }

    Direct3DDeviceObject *device = nullptr;
    ExecuteBufferObject *buffer = nullptr;
    std::vector<SurfaceObject *> surfaces;
};

struct BlendCase {
    const char *name;
    DWORD blend;
    // ADD is the row where the two differ: colours are summed, while SELECTARG2 takes alpha from
    // the diffuse colour alone.
    uint32_t colorOp, alphaOp;
};

TEST_F(ExecuteStateTest, TextureMapBlendSetsStageZeroFromTheBuffersOwnTableWithoutATexture)
{
    const BlendCase cases[] = {
        {"DECAL", D3DTBLEND_DECAL, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1},
        {"MODULATE", D3DTBLEND_MODULATE, D3DTOP_MODULATE, D3DTOP_MODULATE},
        {"ADD", D3DTBLEND_ADD, D3DTOP_ADD, D3DTOP_SELECTARG2},
        {"MODULATEALPHA", D3DTBLEND_MODULATEALPHA, D3DTOP_MODULATE, D3DTOP_MODULATE},
        {"COPY", D3DTBLEND_COPY, D3DTOP_SELECTARG1, D3DTOP_SELECTARG1},
    };
    for (const BlendCase &c : cases) {
        ASSERT_EQ(executeStates({{D3DRENDERSTATE_TEXTUREMAPBLEND, c.blend}}, false), DD_OK) << c.name;
        EXPECT_EQ(stage0()[D3DTSS_COLOROP], c.colorOp) << c.name;
        EXPECT_EQ(stage0()[D3DTSS_ALPHAOP], c.alphaOp) << c.name;
        EXPECT_EQ(stage0()[D3DTSS_COLORARG1], uint32_t(D3DTA_TEXTURE)) << c.name;
        EXPECT_EQ(stage0()[D3DTSS_ALPHAARG2], uint32_t(D3DTA_DIFFUSE)) << c.name;
    }
    // The values the buffer's table does not know leave stage 0 as it is.
    ASSERT_EQ(executeStates({{D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECALALPHA}}, false), DD_OK);
    // COPY, the last row of the table, left SELECTARG1 here, so this check depends on the order of
    // the cases. The render state shadow still records the value that was not translated.
    EXPECT_EQ(stage0()[D3DTSS_COLOROP], uint32_t(D3DTOP_SELECTARG1));
    EXPECT_EQ(deviceShadow.renderStateShadow[D3DRENDERSTATE_TEXTUREMAPBLEND], DWORD(D3DTBLEND_DECALALPHA));
}

TEST_F(ExecuteStateTest, MipFiltersOfTextureMinBecomeLinearWithoutAnisotropy)
{
    ASSERT_EQ(executeStates({{D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_MIPLINEAR}}, false), DD_OK);
    // Starts at 0, which is not D3DTEXF_LINEAR, so a failed read cannot pass.
    DWORD filter = 0;
    deviceRecord.direct3DDevice9->GetSamplerState(0, d9::D3DSAMP_MINFILTER, &filter);
    EXPECT_EQ(filter, DWORD(d9::D3DTEXF_LINEAR));
    // The shadow keeps the older numbering, where 2 is D3DTFN_LINEAR.
    EXPECT_EQ(stage0()[D3DTSS_MINFILTER], 2u);
}

TEST_F(ExecuteStateTest, LinesAndTrianglesKeyATextureWithASourceKeyAndOnlyThat)
{
    SurfaceObject *keyed = texture565(true);
    SurfaceObject *plain = texture565(false);
    ASSERT_NE(keyed, nullptr);
    ASSERT_NE(plain, nullptr);

    // Binding alone loads no key; the draw does.
    ASSERT_EQ(executeStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(keyed)}}, false), DD_OK);
    EXPECT_FALSE(drawingState.colorKeyActive);
    // The texture is still bound from the call before. The draw turns the key test on although
    // COLORKEYENABLE is FALSE: the surface having a source key is what counts.
    ASSERT_EQ(executeStates({{D3DRENDERSTATE_COLORKEYENABLE, FALSE}}), DD_OK);
    EXPECT_TRUE(drawingState.colorKeyActive);
    float lower[4] = {}, upper[4] = {};
    deviceRecord.direct3DDevice9->GetPixelShaderConstantF(4, lower, 1);
    deviceRecord.direct3DDevice9->GetPixelShaderConstantF(5, upper, 1);
    // The key's 31, 0, 31 widen to 255, 0, 255. The upper bound lies 0.5 above the lower in red,
    // green and blue, while the fourth component is 255 in both.
    const float expectedLower[4] = {255, 0, 255, 255}, expectedUpper[4] = {255.5f, 0.5f, 255.5f, 255};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(lower[i], expectedLower[i]) << "c4[" << i << "]";
        EXPECT_FLOAT_EQ(upper[i], expectedUpper[i]) << "c5[" << i << "]";
    }

    // A texture without a key switches the test off and leaves the bounds alone.
    ASSERT_EQ(executeStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(plain)}}), DD_OK);
    EXPECT_FALSE(drawingState.colorKeyActive);
    deviceRecord.direct3DDevice9->GetPixelShaderConstantF(4, lower, 1);
    EXPECT_FLOAT_EQ(lower[1], 0.0f);
}

TEST_F(ExecuteStateTest, ADeviceOnNoSurfaceDrawsIntoTheCurrentTargetAndMarksNothing)
{
    clear(0xFF0000FF);
    // With culling and depth test off, neither can reject the triangle.
    ASSERT_EQ(executeStates({{D3DRENDERSTATE_CULLMODE, D3DCULL_NONE}, {D3DRENDERSTATE_ZENABLE, FALSE}}), DD_OK);
    EXPECT_EQ(pixelAt(4, 4), 0xFFFFFFu);
    // Outside the triangle the blue of the clear remains, which shows the draw did not fill or
    // clear the rest.
    EXPECT_EQ(pixelAt(60, 60), 0x0000FFu);
    EXPECT_EQ(device->liveRenderTarget(), nullptr);
}

} // namespace
