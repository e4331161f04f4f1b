// ProcessVertices' vertex loop on buffers and a viewport of the library: the screen positions
// of a known transform, the lights of the viewport's list, fog and the clip extents.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/api_lock.h"
#include "device_state_test_device.h"
#include "direct3d/vertex_buffer.h"
#include "direct3d/viewport.h"

namespace {

// Runs two known vertices from one library buffer through processFrom into a buffer of screen
// vertices and checks the values that land there. SetUp fills the source, floods the destination
// with a marker byte and gives the viewport its mapping. A test then sets lights, lightStates or
// clip, calls process, and reads the results back with processed. process builds its state from
// those members at the moment of the call, so they have to be set before it. The fog test looks at
// the draw batch and the device's render state instead.
struct SourceVertex {
    float x, y, z, nx, ny, nz, tu, tv;
};
// Copied to and from raw buffer bytes, so the field order must follow the destination's vertex
// format: position with rhw, diffuse, specular, then one texture pair.
struct ProcessedVertex {
    float sx, sy, sz, rhw;
    DWORD diffuse, specular;
    float tu, tv;
};

D3DMATRIX identity()
{
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1;
    return m;
}

class VertexProcessing : public testdevice::Direct3D9TestDevice {
protected:
    void SetUp() override
    {
        testdevice::Direct3D9TestDevice::SetUp();
        ApiLockGuard lock;
        D3DVERTEXBUFFERDESC from = {sizeof(from), 0, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 2};
        // Room for three vertices while process writes two, so a test can leave one untouched and
        // check it.
        D3DVERTEXBUFFERDESC to = {sizeof(to), 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, 3};
        ASSERT_EQ(VertexBufferObject::create(from, &source), DD_OK);
        ASSERT_EQ(VertexBufferObject::create(to, &destination), DD_OK);
        // The normals point opposite ways along z: a light at z = 5 reaches the first vertex and
        // is behind the second.
        const SourceVertex vertices[2] = {{0, 0, 0.5f, 0, 0, 1, 0.25f, 0.75f},
                                          {0.5f, 0.5f, 0.5f, 0, 0, -1, 1, 0}};
        memcpy(source->vertices, vertices, sizeof vertices);
        memset(destination->vertices, 0xAB, destination->size);
        viewport = ViewportObject::create();
        ASSERT_NE(viewport, nullptr);
        // The clip window runs from x = -1 and from y = 1 downwards, 2 wide and 2 high. So x = 0.5
        // maps to (0.5 + 1) / 2 * 640 = 480 and y = 0.5 to (1 - 0.5) / 2 * 480 = 120.
        viewport->viewport = {sizeof(D3DVIEWPORT2), 0, 0, 640, 480, -1, 1, 2, 2, 0, 1};
        lightStates[D3DLIGHTSTATE_FOGMODE] = D3DFOG_NONE;
    }
    void TearDown() override
    {
        // The viewport goes before the lights: its list still refers to them, and the loop below
        // releases each one until it is freed.
        if (viewport)
            viewport->Release();
        for (LightObject *light : lights)
            while (light->Release() > 0) {
            }
        if (source)
            source->Release();
        if (destination)
            destination->Release();
        testdevice::Direct3D9TestDevice::TearDown();
    }

    void addPointLight(float z)
    {
        D3DLIGHT2 record = {};
        record.dwSize = sizeof(record);
        record.dltType = D3DLIGHT_POINT;
        record.dcvColor.r = 1;
        record.dcvColor.g = 0.5f;
        record.dcvColor.a = 1;
        record.dvPosition.z = z;
        record.dvRange = 10;
        record.dvAttenuation0 = 1;
        record.dwFlags = D3DLIGHT_ACTIVE;
        LightObject *light = LightObject::create();
        // Stored before the assertions, so TearDown releases the light even when one of them
        // fails.
        lights.push_back(light);
        ASSERT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&record)), DD_OK);
        ASSERT_EQ(viewport->AddLight(light), DD_OK);
    }

    // The index counts from the start of the destination buffer, not from the destIndex given to
    // process.
    ProcessedVertex processed(DWORD index) const
    {
        ProcessedVertex vertex;
        memcpy(&vertex, destination->vertices + index * destination->stride, sizeof vertex);
        return vertex;
    }

    // Takes both source vertices from index 0 and writes them at destIndex and the slot after it.
    void process(DWORD op, DWORD destIndex, bool withViewport = true)
    {
        ApiLockGuard lock;
        ProcessingDeviceState state = viewportProcessingState(withViewport ? viewport : nullptr, lightStates, &clip);
        const D3DMATRIX m = identity();
        destination->processFrom(*source, 0, destIndex, 2, op, m, m, m, state);
    }

    VertexBufferObject *source = nullptr, *destination = nullptr;
    ViewportObject *viewport = nullptr;
    std::vector<LightObject *> lights;
    // Indexed by D3DLIGHTSTATE value; float states are held as their bit patterns.
    DWORD lightStates[16] = {};
    D3DCLIPSTATUS clip = {};
};

TEST_F(VertexProcessing, IdentityTransformsLandOnTheViewportUnlit)
{
    // The extents start inside out, minimum 1000 and maximum -1000, so the first vertex replaces
    // both.
    clip = {D3DCLIPSTATUS_EXTENTS2, 0, 1000, -1000, 1000, -1000, 0, 0};
    process(D3DVOP_TRANSFORM | D3DVOP_EXTENTS, 1);
    const ProcessedVertex centre = processed(1), quarter = processed(2);
    EXPECT_FLOAT_EQ(centre.sx, 320);
    EXPECT_FLOAT_EQ(centre.sy, 240);
    EXPECT_FLOAT_EQ(centre.sz, 0.5f);
    EXPECT_FLOAT_EQ(centre.rhw, 1);
    EXPECT_FLOAT_EQ(quarter.sx, 480);
    EXPECT_FLOAT_EQ(quarter.sy, 120);
    EXPECT_EQ(centre.diffuse, 0xFF000000u);
    EXPECT_EQ(centre.specular, 0xFF000000u);
    EXPECT_FLOAT_EQ(centre.tu, 0.25f);
    EXPECT_FLOAT_EQ(centre.tv, 0.75f);
    EXPECT_EQ(destination->vertices[0], 0xAB) << "vertex 0 lies before the range";
    EXPECT_FLOAT_EQ(clip.minx, 320);
    EXPECT_FLOAT_EQ(clip.maxx, 480);
    EXPECT_FLOAT_EQ(clip.miny, 120);
    EXPECT_FLOAT_EQ(clip.maxy, 240);
}

TEST_F(VertexProcessing, ActivePointLightsOfTheViewportLightTheVertices)
{
    addPointLight(5);
    addPointLight(5);
    lightStates[D3DLIGHTSTATE_FOGMODE] = D3DFOG_LINEAR;
    float start = 0, end = 1;
    // Copies the float's bits; a plain assignment would store the integer 1 for 1.0f.
    memcpy(&lightStates[D3DLIGHTSTATE_FOGSTART], &start, 4);
    memcpy(&lightStates[D3DLIGHTSTATE_FOGEND], &end, 4);
    process(D3DVOP_TRANSFORM | D3DVOP_LIGHT, 0);
    // Green is 0xFE = 254, twice the 127 that 0.5 gives when truncated. Fog at z = 0.5 is (1 -
    // 0.5) / (1 - 0), again 127, in specular's top byte.
    EXPECT_EQ(processed(0).diffuse, 0xFFFFFE00u) << "two lights, red clamped";
    EXPECT_EQ(processed(0).specular, 127u << 24) << "linear fog halfway";
    EXPECT_EQ(processed(1).diffuse, 0xFF000000u) << "normal facing away";
}

TEST_F(VertexProcessing, WithoutAViewportThereIsNoScreenMappingAndNoLight)
{
    addPointLight(5);
    process(D3DVOP_TRANSFORM | D3DVOP_LIGHT, 0, false);
    // Only the sign of y changes here: 0.5 comes out as -0.5, with no scaling to pixels.
    EXPECT_FLOAT_EQ(processed(1).sx, 0.5f);
    EXPECT_FLOAT_EQ(processed(1).sy, -0.5f);
    EXPECT_FLOAT_EQ(processed(1).rhw, 1);
    EXPECT_EQ(processed(0).diffuse, 0xFF000000u);
}

// Processed vertices carry their fog themselves, so the table fog goes; a triangle batched
// before is drawn under the table fog it was meant for, before the state changes.
TEST_F(VertexProcessing, TableFogGoesOnlyOnceWhatWasBatchedUnderItIsDrawn)
{
    // process takes the lock again on this thread, so the guard has to nest.
    ApiLockGuard lock;
    const ProcessedVertex triangle[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                         {32, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                         {0, 32, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0}};
    ASSERT_EQ(appendToBatch(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1,
                            triangle, 3),
              DD_OK);
    // Shows the triangle is still waiting; without this the zero after process would prove
    // nothing.
    ASSERT_EQ(drawBatch.vertexCount, 3u);
    deviceRecord.direct3DDevice9->SetRenderState(d9::D3DRS_FOGTABLEMODE, d9::D3DFOG_LINEAR);
    lightStates[D3DLIGHTSTATE_FOGMODE] = D3DFOG_LINEAR;
    const float start = 0, end = 1;
    memcpy(&lightStates[D3DLIGHTSTATE_FOGSTART], &start, 4);
    memcpy(&lightStates[D3DLIGHTSTATE_FOGEND], &end, 4);
    process(D3DVOP_TRANSFORM, 0);
    EXPECT_EQ(drawBatch.vertexCount, 0u) << "the batch was drawn before the table fog went";
    // Starts at a value that is no fog mode, so a read that fails cannot pass for D3DFOG_NONE.
    DWORD tableFog = 0xDEADBEEF;
    deviceRecord.direct3DDevice9->GetRenderState(d9::D3DRS_FOGTABLEMODE, &tableFog);
    EXPECT_EQ(tableFog, DWORD(d9::D3DFOG_NONE));
}

} // namespace
