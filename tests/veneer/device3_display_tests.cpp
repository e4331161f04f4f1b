// The version-3 device as a game uses it: made through IDirect3D3::CreateDevice, drawing a
// triangle lit by the point lights of its viewport with the material its light state
// selects, vertex buffers, ProcessVertices, its capability records, and a scene that a new
// Direct3D 9 device draws exactly as before. Pixels are read back through Lock.
#include "device3_support.h"
#include "guard_page.h"

#include <cstring>
#include <functional>

namespace {

using namespace device3_support;

// The background material's diffuse is 1, 0.5, 0. Half of 255 is 127.5 and the channel expected on
// screen is the truncated 0x7F, which matters because one test compares this colour bit for bit.
constexpr NamedColour orange = {"orange (the background material)", 0x00FF7F00};
// A blue and a green light added together on a white material.
constexpr NamedColour cyan = {"cyan", 0x0000FFFF};
// Half a green light plus a quarter of ambient light: 0x40 / 255 is about 0.25, the sum is about
// 0.75, and that times 255 gives 191, which is 0xBF.
constexpr NamedColour litGreen = {"green at three quarters", 0x0000BF00};

// litScene builds the state and clearAndDraw renders one frame with it, so a test changes lights,
// materials or light states between the two and then reads the target back. No light is added
// here: a test that wants one adds it to scene.viewport itself.
class Device3 : public ObjectDeviceFixture {
protected:
    // A device on the target with a current viewport whose background is orange, a white
    // material selected through the light state, identity transforms and no depth test.
    struct Scene {
        // Null when the device could not be made. The other two members are then null as well, so
        // tests check this one before they touch the scene. The struct holds plain pointers and
        // releases nothing.
        IDirect3DDevice3 *device;
        IDirect3DViewport3 *viewport;
        // The white material litScene selects. A test that selects another through the light state
        // leaves this one alive but out of use.
        IDirect3DMaterial3 *material;
    };
    Scene litScene(IDirectDrawSurface7 *target)
    {
        Scene scene = {};
        scene.device = createDevice3(target);
        if (!scene.device)
            return scene;
        scene.viewport = currentViewport(scene.device);
        // Red, green, blue, alpha. Each component has its own braces because the components of
        // D3DCOLORVALUE are unions.
        IDirect3DMaterial3 *background = createMaterial(materialRecord({{1}, {0.5f}, {0}, {1}}));
        // One variable serves both materials in turn: the background's handle is handed to the
        // viewport before the second GetHandle overwrites it.
        D3DMATERIALHANDLE handle = 0;
        EXPECT_EQ(background->GetHandle(scene.device, &handle), DD_OK);
        EXPECT_EQ(scene.viewport->SetBackground(handle), DD_OK);
        scene.material = createMaterial(materialRecord({{1}, {1}, {1}, {1}}));
        EXPECT_EQ(scene.material->GetHandle(scene.device, &handle), DD_OK);
        EXPECT_EQ(scene.device->SetLightState(D3DLIGHTSTATE_MATERIAL, handle), DD_OK);
        // Without a depth test the clears need no more than D3DCLEAR_TARGET, and a later draw
        // simply covers an earlier one.
        EXPECT_EQ(scene.device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
        identityTransforms(scene.device);
        return scene;
    }
    // The ASSERT macros return from this helper, not from the test that called it: after a failure
    // here the test goes on to its pixel checks with the failure already recorded.
    void clearAndDraw(const Scene &scene)
    {
        // A single rectangle over the whole target. Clear takes no colour argument: it paints with
        // the viewport's background material, hence the orange the tests look for outside the
        // triangle.
        D3DRECT all = {0, 0, LONG(width), LONG(height)};
        ASSERT_EQ(scene.viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
        ModelVertex vertices[3];
        topLeftModelTriangle(vertices);
        ASSERT_EQ(scene.device->BeginScene(), DD_OK);
        ASSERT_EQ(scene.device->DrawPrimitive(D3DPT_TRIANGLELIST, modelVertexFormat, vertices, 3, 0), DD_OK);
        ASSERT_EQ(scene.device->EndScene(), DD_OK);
    }
};

TEST_F(Device3, PointLightsLightTheTriangleOnABackBufferAndAnOffscreenTarget)
{
    // Blue, green, red, added in that order, so that each further light turns on one more channel.
    const D3DLIGHT2 lights[3] = {farPointLight(0, 0, 1), farPointLight(0, 1, 0), farPointLight(1, 0, 0)};
    // Indexed by lightCount - 1: one light gives blue, blue and green give cyan, and all three
    // give white, since the material reflects every channel in full.
    const NamedColour litColours[3] = {blue, cyan, white};
    for (bool backBuffer : {false, true}) {
        for (unsigned lightCount = 1; lightCount <= 3; ++lightCount) {
            SCOPED_TRACE(std::string(backBuffer ? "back buffer, " : "off-screen, ") + std::to_string(lightCount) + " lights");
            // Target and device are made anew for each of the six cases, so lights added for one
            // case cannot brighten the next.
            IDirectDrawSurface7 *target = backBuffer ? createBackBuffer() : createRenderTarget();
            ASSERT_NE(target, nullptr);
            Scene scene = litScene(target);
            ASSERT_NE(scene.device, nullptr);
            for (unsigned i = 0; i < lightCount; ++i)
                addLight(scene.viewport, lights[i]);
            clearAndDraw(scene);

            SurfacePixels pixels = lockedPixels(target);
            // The mask drops the top byte, which is not part of the colour under test.
            EXPECT_EQ(pixels.at(300, 220) & 0xFFFFFF, orange.rgb) << "the background, exactly";
            EXPECT_PIXEL_COLOUR(pixels, 40, 40, litColours[lightCount - 1]);
            // Each case starts from nothing of the one before.
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                (*it)->Release();
            // The loop above goes from the newest object to the oldest, so users go before what
            // they were made from. The list still holds the released pointers afterwards, and
            // emptying it keeps the next case's loop from releasing them a second time.
            objects.clear();
        }
    }
}

// One material has one handle through all its interfaces; the light state MATERIAL selects
// which material lights, and another material's SetMaterial then changes nothing on screen.
TEST_F(Device3, TheMaterialLightStateSelectsTheMaterialThatLights)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    Scene scene = litScene(target);
    ASSERT_NE(scene.device, nullptr);
    // A white light, so the pixel shows the selected material's own colour.
    addLight(scene.viewport, farPointLight(1, 1, 1));
    IDirect3DMaterial3 *red3 = createMaterial(materialRecord({{1}, {0}, {0}, {1}}));
    IDirect3DMaterial3 *green3 = createMaterial(materialRecord({{0}, {1}, {0}, {1}}));
    D3DMATERIALHANDLE handle3 = 0, handle2 = 0, handle1 = 0, greenHandle = 0;
    ASSERT_EQ(red3->GetHandle(scene.device, &handle3), DD_OK);
    // These two are other interfaces of the object behind red3, not new materials, which is why
    // their handles can be compared with handle3.
    IDirect3DMaterial2 *red2 = interfaceOf<IDirect3DMaterial2>(red3, IID_IDirect3DMaterial2);
    IDirect3DMaterial *red1 = interfaceOf<IDirect3DMaterial>(red3, IID_IDirect3DMaterial);
    // Asked for on behalf of any device, the handle is the same.
    ASSERT_EQ(red2->GetHandle(reinterpret_cast<IDirect3DDevice2 *>(scene.device), &handle2), DD_OK);
    // The cast changes only the static type: the same version-3 device goes in.
    ASSERT_EQ(red1->GetHandle(reinterpret_cast<IDirect3DDevice *>(scene.device), &handle1), DD_OK);
    EXPECT_EQ(handle2, handle3);
    EXPECT_EQ(handle1, handle3);
    ASSERT_EQ(green3->GetHandle(scene.device, &greenHandle), DD_OK);

    ASSERT_EQ(scene.device->SetLightState(D3DLIGHTSTATE_MATERIAL, handle3), DD_OK);
    D3DMATERIAL blueRecord = materialRecord({{0}, {0}, {1}, {1}});
    // The material called green becomes blue while red is selected. The first draw must still be
    // red, and the second, after green's handle is selected, must show this new record.
    ASSERT_EQ(green3->SetMaterial(&blueRecord), DD_OK) << "not the selected material";
    clearAndDraw(scene);
    EXPECT_PIXEL_COLOUR(lockedPixels(target), 40, 40, red);

    ASSERT_EQ(scene.device->SetLightState(D3DLIGHTSTATE_MATERIAL, greenHandle), DD_OK);
    clearAndDraw(scene);
    // The green material's record is the one it was given last, while not selected.
    EXPECT_PIXEL_COLOUR(lockedPixels(target), 40, 40, blue);

    // The read-back after the refused handle must still give greenHandle, so a bad value has to be
    // rejected before the stored one is replaced.
    DWORD value = 0;
    EXPECT_EQ(scene.device->GetLightState(D3DLIGHTSTATE_MATERIAL, &value), DD_OK);
    EXPECT_EQ(value, greenHandle);
    EXPECT_EQ(scene.device->SetLightState(D3DLIGHTSTATE_MATERIAL, 0x1234), DDERR_INVALIDPARAMS)
        << "a handle that names no material";
    EXPECT_EQ(scene.device->GetLightState(D3DLIGHTSTATE_MATERIAL, &value), DD_OK);
    EXPECT_EQ(value, greenHandle) << "and it changed nothing";

    ASSERT_EQ(scene.device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0x00404040), DD_OK);
    EXPECT_EQ(scene.device->GetLightState(D3DLIGHTSTATE_AMBIENT, &value), DD_OK);
    EXPECT_EQ(value, 0x00404040u);
    // Only the result code is checked here, not the value read.
    EXPECT_EQ(scene.device->GetLightState(D3DLIGHTSTATE_FOGDENSITY, &value), DD_OK);
    // Reading is stricter than writing: COLORVERTEX can be set but not read, and type 9, one past
    // COLORVERTEX, is refused by the getter while the setter further down answers DD_OK and
    // ignores it.
    EXPECT_EQ(scene.device->GetLightState(D3DLIGHTSTATE_COLORVERTEX, &value), E_INVALIDARG);
    EXPECT_EQ(scene.device->GetLightState(static_cast<D3DLIGHTSTATETYPE>(9), &value), E_INVALIDARG);
    EXPECT_EQ(scene.device->GetLightState(D3DLIGHTSTATE_AMBIENT, nullptr), E_INVALIDARG);
    EXPECT_EQ(scene.device->SetLightState(static_cast<D3DLIGHTSTATETYPE>(9), 1), DD_OK);
}

// D3DLIGHTSTATE_COLORVERTEX reaches Direct3D 9: without it the lit colour of vertices that
// carry a diffuse colour comes from the material instead.
TEST_F(Device3, ColorVertexDecidesWhereTheLitDiffuseComesFrom)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    Scene scene = litScene(target);
    ASSERT_NE(scene.device, nullptr);
    addLight(scene.viewport, farPointLight(1, 1, 1));
    // The members must stand in the order the vertex format implies: position, normal, diffuse.
    // The normals point along -z, towards the light, so the faces are fully lit.
    struct ColouredModelVertex {
        float x, y, z, nx, ny, nz;
        DWORD diffuse;
    } vertices[3] = {{-1, 1, 0.5f, 0, 0, -1, argb(green)}, {1, 1, 0.5f, 0, 0, -1, argb(green)},
                     {-1, -1, 0.5f, 0, 0, -1, argb(green)}};
    const DWORD format = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
    // With the state on, white light on the green vertex colour gives green; with it off, the
    // white material supplies the diffuse and the result is white.
    for (BOOL colourVertex : {TRUE, FALSE}) {
        SCOPED_TRACE(colourVertex ? "COLORVERTEX on" : "COLORVERTEX off");
        ASSERT_EQ(scene.device->SetLightState(D3DLIGHTSTATE_COLORVERTEX, colourVertex), DD_OK);
        // There is no clear between the two passes. Both draw the same triangle with the depth
        // test off, so the second replaces every pixel of the first.
        ASSERT_EQ(scene.device->BeginScene(), DD_OK);
        ASSERT_EQ(scene.device->DrawPrimitive(D3DPT_TRIANGLELIST, format, vertices, 3, 0), DD_OK);
        ASSERT_EQ(scene.device->EndScene(), DD_OK);
        EXPECT_PIXEL_COLOUR(lockedPixels(target), 40, 40, colourVertex ? green : white);
    }
}

// DrawIndexedPrimitiveVB has no start vertex: the indices name the buffer's own vertices,
// and none may lie past them.
TEST_F(Device3, IndexedVertexBufferDrawTakesTheBuffersOwnVertices)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    Scene scene = litScene(target);
    ASSERT_NE(scene.device, nullptr);
    // Room for six vertices, so the valid indices are 0 to 5.
    D3DVERTEXBUFFERDESC desc = {sizeof(desc), 0, screenVertexFormat, 6};
    IDirect3DVertexBuffer *buffer = nullptr;
    ASSERT_EQ(direct3D3->CreateVertexBuffer(&desc, &buffer, 0, nullptr), DD_OK);
    keep(buffer);
    ScreenVertex *vertices = nullptr;
    ASSERT_EQ(buffer->Lock(DDLOCK_WAIT, reinterpret_cast<void **>(&vertices), nullptr), DD_OK);
    // All six start as red decoys near the far corner, and then 0, 5 and 2 get the real yellow
    // corners. A draw that ignored the indices and took vertices 0, 1 and 2 would stretch a
    // triangle to (300, 230) and cover the pixel at (150, 150), which is checked for background
    // below.
    for (int i = 0; i < 6; ++i)
        vertices[i] = {300, 230, 0.5f, 1, argb(red)};
    vertices[0] = {0, 0, 0.5f, 1, argb(yellow)};
    vertices[5] = {200, 0, 0.5f, 1, argb(yellow)};
    vertices[2] = {0, 200, 0.5f, 1, argb(yellow)};

    WORD indices[3] = {0, 5, 2};
    // Issued while the buffer is still locked, which is why the Unlock comes after it. Moving the
    // Unlock up would lose this case.
    EXPECT_EQ(scene.device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, indices, 3, 0), D3DERR_VERTEXBUFFERLOCKED);
    ASSERT_EQ(buffer->Unlock(), DD_OK);
    // Index 6 is the first one past the six vertices; the other two are valid.
    WORD pastTheEnd[3] = {0, 6, 2};
    EXPECT_EQ(scene.device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, pastTheEnd, 3, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(scene.device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, nullptr, indices, 3, 0), E_INVALIDARG);
    // A count past the limits is refused before one index is read: only six of them lie
    // before the inaccessible page.
    GuardedBuffer fewIndices(6 * sizeof(WORD));
    // Zero is a valid index, so the contents give no reason to refuse the call and only the count
    // can.
    memset(fewIndices.bytes(), 0, fewIndices.length());
    // 0x30000 is 196608 indices, a whole number of triangles (65536), so the refusal cannot be
    // blamed on a leftover index. Reading past the sixth would touch the guarded page and fault.
    EXPECT_EQ(scene.device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, fewIndices.as<WORD>(), 0x30000, 0),
              DDERR_INVALIDPARAMS);

    // Cleared after the refused draws, so the pixels below show the work of the one accepted draw.
    D3DRECT all = {0, 0, LONG(width), LONG(height)};
    ASSERT_EQ(scene.viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
    ASSERT_EQ(scene.device->BeginScene(), DD_OK);
    ASSERT_EQ(scene.device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, indices, 3, 0), DD_OK);
    ASSERT_EQ(scene.device->EndScene(), DD_OK);
    SurfacePixels pixels = lockedPixels(target);
    // The hypotenuse runs from (200, 0) to (0, 200). 30 + 30 is below 200 and lies inside, 150 +
    // 150 is above it and lies outside, and (310, 235) would show any stray use of the decoys.
    EXPECT_PIXEL_COLOUR(pixels, 30, 30, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 150, 150, orange);
    EXPECT_PIXEL_COLOUR(pixels, 310, 235, orange);
}

// A draw is lit only when its vertices have a normal and it is not given D3DDP_DONOTLIGHT,
// whatever the draw before it was: each case follows a lit draw in the same scene.
TEST_F(Device3, EachDrawIsLitOnlyWhenItsVerticesHaveANormalAndItMayBeLit)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    Scene scene = litScene(target);
    ASSERT_NE(scene.device, nullptr);
    addLight(scene.viewport, farPointLight(1, 1, 1));
    // Drawn first in every case so that lighting is on when the draw under test begins. A lighting
    // state left over from it would show in the second triangle.
    ModelVertex lit[3];
    topLeftModelTriangle(lit);
    struct ColouredVertex {
        float x, y, z;
        DWORD diffuse;
    };
    struct ColouredNormalVertex {
        float x, y, z, nx, ny, nz;
        DWORD diffuse;
    };
    // The bottom-right half of the screen; the normals face away from the light, so that
    // lit they are black.
    const ColouredVertex plain[3] = {{1, 1, 0.5f, argb(green)}, {1, -1, 0.5f, argb(green)}, {-1, -1, 0.5f, argb(green)}};
    // With the normal along +z the angle to the light is past 90 degrees, the diffuse term clamps
    // to zero, and the green vertex colour disappears. Black therefore means lit, and green means
    // the vertex colour passed through unlit.
    const ColouredNormalVertex withNormal[3] = {{1, 1, 0.5f, 0, 0, 1, argb(green)},
                                                {1, -1, 0.5f, 0, 0, 1, argb(green)},
                                                {-1, -1, 0.5f, 0, 0, 1, argb(green)}};
    const struct {
        const char *name;
        DWORD fvf;
        // Untyped because the two vertex layouts differ in size; fvf tells DrawPrimitive how to
        // step through them, so the two members must be changed together.
        const void *vertices;
        DWORD flags;
        NamedColour expected;
    } cases[] = {
        {"no normal, D3DDP_DONOTLIGHT", D3DFVF_XYZ | D3DFVF_DIFFUSE, plain, D3DDP_DONOTLIGHT, green},
        {"no normal", D3DFVF_XYZ | D3DFVF_DIFFUSE, plain, 0, green},
        {"normal, D3DDP_DONOTLIGHT", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, withNormal, D3DDP_DONOTLIGHT, green},
        {"normal, lit", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, withNormal, 0, black},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        D3DRECT all = {0, 0, LONG(width), LONG(height)};
        ASSERT_EQ(scene.viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
        ASSERT_EQ(scene.device->BeginScene(), DD_OK);
        ASSERT_EQ(scene.device->DrawPrimitive(D3DPT_TRIANGLELIST, modelVertexFormat, lit, 3, 0), DD_OK);
        // The cast is needed because DrawPrimitive takes a pointer to non-const data.
        ASSERT_EQ(scene.device->DrawPrimitive(D3DPT_TRIANGLELIST, c.fvf, const_cast<void *>(c.vertices), 3, c.flags), DD_OK);
        ASSERT_EQ(scene.device->EndScene(), DD_OK);
        SurfacePixels pixels = lockedPixels(target);
        // The first triangle is checked too: the draw that follows must not change how the lit one
        // came out.
        EXPECT_PIXEL_COLOUR(pixels, 40, 40, white);
        EXPECT_PIXEL_COLOUR(pixels, width - 40, height - 40, c.expected);
    }
}

// Input that the methods refuse with their documented error, leaving everything as it was.
TEST_F(Device3, BadInputIsAnsweredWithItsErrorAndChangesNothing)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    Scene scene = litScene(target);
    ASSERT_NE(scene.device, nullptr);
    const D3DLIGHT2 lightRecord = farPointLight(1, 1, 1);
    IDirect3DLight *light = addLight(scene.viewport, lightRecord);
    // Created but not added to a viewport, for the DeleteLight case.
    IDirect3DLight *neverAdded = nullptr;
    ASSERT_EQ(direct3D3->CreateLight(&neverAdded, nullptr), DD_OK);
    keep(neverAdded);
    IDirect3DViewport3 *onNoDevice = nullptr;
    ASSERT_EQ(direct3D3->CreateViewport(&onNoDevice, nullptr), DD_OK);
    keep(onNoDevice);
    D3DRECT all = {0, 0, LONG(width), LONG(height)};
    // Sets the orange background before the refused calls run. The frame at the end is drawn over
    // it without another clear, so a refused call that painted the target would be seen.
    ASSERT_EQ(scene.viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);

    const GUID madeUp = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    // The pointer itself is volatile, so the compiler may not assume its value where the reference
    // is formed from it.
    const GUID *volatile noGuid = nullptr;
    auto createDevice7 = [&](const GUID &type) {
        // Starts as a non-null dummy, so finding null afterwards proves that the failing call
        // wrote to the output.
        IDirect3DDevice7 *device = reinterpret_cast<IDirect3DDevice7 *>(1);
        const HRESULT result = direct3D->CreateDevice(type, target, &device);
        EXPECT_EQ(device, nullptr);
        return result;
    };
    auto createVertexBuffer = [&](DWORD size) {
        // The size goes into dwSize as given while the other fields stay valid, so dwSize is the
        // only reason for a refusal.
        D3DVERTEXBUFFERDESC desc = {size, 0, D3DFVF_XYZ, 3};
        IDirect3DVertexBuffer *buffer = reinterpret_cast<IDirect3DVertexBuffer *>(1);
        const HRESULT result = direct3D3->CreateVertexBuffer(&desc, &buffer, 0, nullptr);
        EXPECT_EQ(buffer, nullptr);
        return result;
    };
    // Changes the type and the red component together. If SetLight stored any part of the record
    // before checking the type, the read-back would show red 0 or a type other than point.
    auto setLightOfType = [&](DWORD type) {
        D3DLIGHT2 record = lightRecord;
        record.dltType = static_cast<D3DLIGHTTYPE>(type);
        record.dcvColor.r = 0;
        const HRESULT result = light->SetLight(reinterpret_cast<D3DLIGHT *>(&record));
        D3DLIGHT2 kept = {};
        // GetLight is told through dwSize how large a record it may fill, so this must be set
        // before the call.
        kept.dwSize = sizeof(kept);
        EXPECT_EQ(light->GetLight(reinterpret_cast<D3DLIGHT *>(&kept)), DD_OK);
        EXPECT_EQ(kept.dltType, D3DLIGHT_POINT);
        EXPECT_EQ(kept.dcvColor.r, 1.0f);
        return result;
    };
    // The calls are stored as functions and run one after another in the loop below, not while the
    // table is built. They capture by reference, so they act on the live objects of this test.
    const struct {
        const char *name;
        HRESULT expected;
        std::function<HRESULT()> call;
    } cases[] = {
        {"IDirect3D7::CreateDevice of the ramp device, which version 7 has not", DDERR_INVALIDPARAMS,
         [&] { return createDevice7(IID_IDirect3DRampDevice); }},
        {"IDirect3D7::CreateDevice of a GUID that names no device", DDERR_INVALIDPARAMS,
         [&] { return createDevice7(madeUp); }},
        {"IDirect3D7::CreateDevice of no GUID", DDERR_INVALIDPARAMS, [&] { return createDevice7(*noGuid); }},
        {"CreateVertexBuffer with dwSize 0", DDERR_INVALIDPARAMS, [&] { return createVertexBuffer(0); }},
        {"CreateVertexBuffer with dwSize short of the record", DDERR_INVALIDPARAMS,
         [&] { return createVertexBuffer(sizeof(D3DVERTEXBUFFERDESC) - 4); }},
        {"BeginScene inside a scene", D3DERR_SCENE_IN_SCENE,
         [&] {
             // The refused second BeginScene must neither end the open scene nor nest a new one:
             // one EndScene has to be enough for the next BeginScene to succeed. The scene is
             // closed again at the end so that later cases start outside one.
             EXPECT_EQ(scene.device->BeginScene(), DD_OK);
             const HRESULT second = scene.device->BeginScene();
             EXPECT_EQ(scene.device->EndScene(), DD_OK);
             EXPECT_EQ(scene.device->BeginScene(), DD_OK) << "the scene ended once";
             EXPECT_EQ(scene.device->EndScene(), DD_OK);
             return second;
         }},
        {"IDirect3DLight::SetLight of type 0", DDERR_INVALIDPARAMS, [&] { return setLightOfType(0); }},
        {"IDirect3DLight::SetLight of type 4 (parallel point)", DDERR_INVALIDPARAMS, [&] { return setLightOfType(4); }},
        {"IDirect3DMaterial::GetHandle for no device", DDERR_INVALIDPARAMS,
         [&] {
             // Unlike the create calls, which null their output, a refused GetHandle leaves the
             // variable as it was, so the marker value must survive.
             D3DMATERIALHANDLE handle = 0x5555;
             const HRESULT result = scene.material->GetHandle(nullptr, &handle);
             EXPECT_EQ(handle, 0x5555u);
             return result;
         }},
        {"IDirect3DViewport::DeleteLight of a light never added", DDERR_INVALIDPARAMS,
         [&] {
             const HRESULT result = scene.viewport->DeleteLight(neverAdded);
             // AddRef followed by Release reads the reference count. A result of 1 means the
             // refused DeleteLight did not drop a reference it had not been given.
             neverAdded->AddRef();
             EXPECT_EQ(neverAdded->Release(), 1u);
             return result;
         }},
        {"IDirect3DViewport::Clear of a viewport on no device", D3DERR_VIEWPORTHASNODEVICE,
         [&] { return onNoDevice->Clear(1, &all, D3DCLEAR_TARGET); }},
        {"IDirect3DViewport3::Clear2 of a viewport on no device", D3DERR_VIEWPORTHASNODEVICE,
         [&] { return onNoDevice->Clear2(1, &all, D3DCLEAR_TARGET, argb(red), 1.0f, 0); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
    // Nothing was cleared, and the light still lights as it did.
    ModelVertex vertices[3];
    // clearAndDraw is not used here because its clear would wipe out the evidence left by the
    // cases above.
    topLeftModelTriangle(vertices);
    ASSERT_EQ(scene.device->BeginScene(), DD_OK);
    ASSERT_EQ(scene.device->DrawPrimitive(D3DPT_TRIANGLELIST, modelVertexFormat, vertices, 3, 0), DD_OK);
    ASSERT_EQ(scene.device->EndScene(), DD_OK);
    SurfacePixels pixels = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(pixels, 300, 220, orange);
    EXPECT_PIXEL_COLOUR(pixels, 40, 40, white);
}

// Laid out for modelVertexFormat, whose buffers are filled from it byte for byte: position,
// normal, one pair of texture coordinates.
struct SourceVertex {
    float x, y, z, nx, ny, nz, tu, tv;
};
// Matches processedFormat member for member, 32 bytes in all, so that whole buffers can be copied
// out and compared with memcmp. Padding or a changed order would break both.
struct ProcessedVertex {
    float sx, sy, sz, rhw;
    DWORD diffuse, specular;
    float tu, tv;
};
constexpr DWORD processedFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
// The normals point along +z, which faces the light the test places at z = 5.
const SourceVertex processingSource[2] = {{0, 0, 0.5f, 0, 0, 1, 0.25f, 0.75f}, {0.5f, 0.5f, 0.5f, 0, 0, 1, 1, 0}};

// Works with both vertex buffer interfaces. Lock is not asked for the size, so the caller must
// keep bytes within the buffer.
template <typename Buffer>
void fill(Buffer *buffer, const void *data, size_t bytes)
{
    void *memory = nullptr;
    ASSERT_EQ(buffer->Lock(DDLOCK_WAIT, &memory, nullptr), DD_OK);
    memcpy(memory, data, bytes);
    ASSERT_EQ(buffer->Unlock(), DD_OK);
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If Lock gives no
// memory the result is count zeroed vertices, and the caller's comparisons then fail instead of
// reading through null.
template <typename Buffer>
std::vector<ProcessedVertex> contents(Buffer *buffer, DWORD count)
{
    std::vector<ProcessedVertex> vertices(count);
    void *memory = nullptr;
    EXPECT_EQ(buffer->Lock(DDLOCK_WAIT, &memory, nullptr), DD_OK);
    if (memory)
        memcpy(vertices.data(), memory, count * sizeof(ProcessedVertex));
    buffer->Unlock();
    return vertices;
}

// ProcessVertices with identity matrices, a 640 x 480 viewport and a point light, through a
// version-3 device and IDirect3DVertexBuffer, then through a version-7 device and
// IDirect3DVertexBuffer7: the same vertices.
TEST_F(Device3, ProcessVerticesTransformsAndLightsThroughBothVersions)
{
    // The target is as large as the viewport: a viewport past it is refused.
    IDirectDrawSurface7 *target = createRenderTarget(640, 480);
    IDirect3DDevice3 *device3 = createDevice3(target);
    ASSERT_NE(device3, nullptr);
    identityTransforms(device3);
    IDirect3DViewport3 *viewport = currentViewport(device3, 640, 480);
    // The clip rectangle starts at -1, 1 and is 2 by 2, so x from -1 to 1 covers the full width
    // and y runs downwards from 1: sx = (x + 1) * 320, sy = (1 - y) * 240.
    D3DVIEWPORT2 record = {sizeof(record), 0, 0, 640, 480, -1, 1, 2, 2, 0, 1};
    ASSERT_EQ(viewport->SetViewport2(&record), DD_OK);
    D3DLIGHT2 light = farPointLight(1, 0.5f, 0);
    // Moves the light to the side the normals face, with a range that reaches from z = 5 back to
    // the vertices at z = 0.5.
    light.dvPosition.z = 5;
    light.dvRange = 10;
    addLight(viewport, light);

    // Room for two vertices, as many as processingSource has. EXPECT is used since the lambda
    // returns a value, so the caller checks the pointers itself.
    auto create3 = [&](DWORD fvf) {
        D3DVERTEXBUFFERDESC desc = {sizeof(desc), 0, fvf, 2};
        IDirect3DVertexBuffer *buffer = nullptr;
        EXPECT_EQ(direct3D3->CreateVertexBuffer(&desc, &buffer, 0, nullptr), DD_OK);
        return keep(buffer);
    };
    IDirect3DVertexBuffer *source3 = create3(modelVertexFormat);
    IDirect3DVertexBuffer *destination3 = create3(processedFormat);
    ASSERT_TRUE(source3 && destination3);
    fill(source3, processingSource, sizeof processingSource);
    // A pattern that no expected result contains, so any write by the refused call shows.
    const std::vector<BYTE> untouched(2 * sizeof(ProcessedVertex), 0xAB);
    fill(destination3, untouched.data(), untouched.size());

    // The destination is given as its own source. Its vertices are already transformed, so the
    // format is refused as an input.
    EXPECT_EQ(destination3->ProcessVertices(D3DVOP_TRANSFORM | D3DVOP_LIGHT, 0, 2, destination3, 0, device3, 0),
              D3DERR_INVALIDVERTEXFORMAT);
    std::vector<ProcessedVertex> refused = contents(destination3, 2);
    EXPECT_EQ(memcmp(refused.data(), untouched.data(), untouched.size()), 0) << "a refused call writes nothing";

    ASSERT_EQ(destination3->ProcessVertices(D3DVOP_TRANSFORM | D3DVOP_LIGHT, 0, 2, source3, 0, device3, 0), DD_OK);
    const std::vector<ProcessedVertex> through3 = contents(destination3, 2);
    // Vertex 0 at the origin lands in the middle, (320, 240). Vertex 1 at (0.5, 0.5) gives 1.5 *
    // 320 = 480 and 0.5 * 240 = 120. Identity matrices leave w at 1, so rhw is 1 and z passes
    // through.
    EXPECT_FLOAT_EQ(through3[0].sx, 320);
    EXPECT_FLOAT_EQ(through3[0].sy, 240);
    EXPECT_FLOAT_EQ(through3[0].sz, 0.5f);
    EXPECT_FLOAT_EQ(through3[0].rhw, 1);
    EXPECT_FLOAT_EQ(through3[1].sx, 480);
    EXPECT_FLOAT_EQ(through3[1].sy, 120);
    // No material is set on this device, and the vertex shows the light's 1, 0.5, 0 unchanged as
    // FF, 7F, 00. Vertex 1's lighting is checked only through the byte comparisons further down.
    EXPECT_EQ(through3[0].diffuse, 0xFFFF7F00u) << "the light's colour";
    EXPECT_EQ(through3[0].specular, 0xFF000000u);
    EXPECT_FLOAT_EQ(through3[0].tu, 0.25f);

    IDirect3DDevice7 *device7 = createDevice(target);
    ASSERT_NE(device7, nullptr);
    D3DMATRIX m = identityMatrix();
    for (D3DTRANSFORMSTATETYPE type : {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION})
        ASSERT_EQ(device7->SetTransform(type, &m), DD_OK);
    // This record has no clip rectangle, so the version-3 viewport above must use the standard -1
    // to 1 range for the two results to agree.
    D3DVIEWPORT7 viewport7 = {0, 0, 640, 480, 0, 1};
    ASSERT_EQ(device7->SetViewport(&viewport7), DD_OK);
    D3DLIGHT7 light7 = {};
    light7.dltType = D3DLIGHT_POINT;
    light7.dcvDiffuse = light.dcvColor;
    light7.dvPosition = light.dvPosition;
    light7.dvRange = light.dvRange;
    // The record starts zeroed and attenuation divides by the sum of its three terms, so the
    // constant one must be set; at 1 the light does not fade with distance inside its range.
    light7.dvAttenuation0 = 1;
    ASSERT_EQ(device7->SetLight(0, &light7), DD_OK);
    ASSERT_EQ(device7->LightEnable(0, TRUE), DD_OK);
    auto create7 = [&](DWORD fvf) {
        D3DVERTEXBUFFERDESC desc = {sizeof(desc), 0, fvf, 2};
        IDirect3DVertexBuffer7 *buffer = nullptr;
        EXPECT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), DD_OK);
        return keep(buffer);
    };
    IDirect3DVertexBuffer7 *source7 = create7(modelVertexFormat);
    IDirect3DVertexBuffer7 *destination7 = create7(processedFormat);
    ASSERT_TRUE(source7 && destination7);
    fill(source7, processingSource, sizeof processingSource);
    ASSERT_EQ(destination7->ProcessVertices(D3DVOP_TRANSFORM | D3DVOP_LIGHT, 0, 2, source7, 0, device7, 0), DD_OK);
    const std::vector<ProcessedVertex> through7 = contents(destination7, 2);
    // Compares all 64 bytes, so even a last-bit difference in a float between the two paths fails.
    EXPECT_EQ(memcmp(through7.data(), through3.data(), 2 * sizeof(ProcessedVertex)), 0);

    // The strided form reads the same vertices from their arrays.
    fill(destination7, untouched.data(), untouched.size());
    // The destination was refilled with the pattern just above, so a match cannot be left over
    // from the previous call. Arrays that are not named here stay null.
    D3DDRAWPRIMITIVESTRIDEDDATA strided = {};
    // Each entry points at the first vertex's member and steps by the whole 32-byte vertex:
    // positions start at byte 0, normals at 12, texture coordinates at 24.
    strided.position = {const_cast<float *>(&processingSource[0].x), sizeof(SourceVertex)};
    strided.normal = {const_cast<float *>(&processingSource[0].nx), sizeof(SourceVertex)};
    strided.textureCoords[0] = {const_cast<float *>(&processingSource[0].tu), sizeof(SourceVertex)};
    ASSERT_EQ(destination7->ProcessVerticesStrided(D3DVOP_TRANSFORM | D3DVOP_LIGHT, 0, 2, &strided, modelVertexFormat, device7, 0), DD_OK);
    const std::vector<ProcessedVertex> stridedResult = contents(destination7, 2);
    EXPECT_EQ(memcmp(stridedResult.data(), through3.data(), 2 * sizeof(ProcessedVertex)), 0);
}

// GetCaps writes as much of the description as the caller's record says it holds: games
// built with older headers pass the DirectX 3 or 5 sizes.
TEST_F(Device3, GetCapsWritesNoFurtherThanTheCallersSize)
{
    IDirect3DDevice3 *device = createDevice3(createRenderTarget());
    ASSERT_NE(device, nullptr);
    // A size above the full 252 bytes is accepted but clamped, so 300 gives 252 written, while 100
    // is refused outright.
    struct Case {
        DWORD size;
        HRESULT expected;
        DWORD written;
    } cases[] = {{172, DD_OK, 172}, {204, DD_OK, 204}, {252, DD_OK, 252}, {300, DD_OK, 252}, {100, DDERR_INVALIDPARAMS, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE("dwSize " + std::to_string(c.size));
        // Larger than the biggest size claimed, so the marker byte after the record is still
        // inside the array.
        BYTE hardware[400], emulation[400];
        memset(hardware, 0xCD, sizeof hardware);
        memset(emulation, 0xCD, sizeof emulation);
        // The first four bytes of the record are its dwSize, the input GetCaps reads.
        memcpy(hardware, &c.size, 4);
        memcpy(emulation, &c.size, 4);
        ASSERT_EQ(device->GetCaps(reinterpret_cast<D3DDEVICEDESC *>(hardware), reinterpret_cast<D3DDEVICEDESC *>(emulation)), c.expected);
        if (FAILED(c.expected)) {
            EXPECT_EQ(hardware[4], 0xCD) << "nothing written";
            continue;
        }
        const D3DDEVICEDESC *desc = reinterpret_cast<const D3DDEVICEDESC *>(hardware);
        // The size is written back as the amount filled: 300 goes in and 252 comes out.
        EXPECT_EQ(desc->dwSize, c.written);
        EXPECT_EQ(desc->dwFlags, 0x7FFu);
        EXPECT_EQ(desc->dpcTriCaps.dwRasterCaps, 0x100u);
        EXPECT_EQ(desc->dwDeviceZBufferBitDepth, 0x600u);
        // For the 300 case this is byte 252, inside the size the caller claimed but past what
        // GetCaps fills.
        EXPECT_EQ(hardware[c.written], 0xCD) << "the byte past the record";
        EXPECT_EQ(emulation[8], 0) << "the emulation record is zeroed";
        EXPECT_EQ(emulation[c.written], 0xCD) << "the byte past the emulation record";
    }
    EXPECT_EQ(device->GetCaps(nullptr, nullptr), E_INVALIDARG);
}

// The getters hand out what a COM caller releases, and nothing the game released itself.
TEST_F(Device3, GettersHandOutReferencesToLiveObjectsOnly)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    IDirect3DDevice3 *device = createDevice3(target);
    ASSERT_NE(device, nullptr);
    IDirect3DViewport3 *viewport = currentViewport(device);
    IDirect3DViewport3 *current = nullptr;
    ASSERT_EQ(device->GetCurrentViewport(&current), DD_OK);
    EXPECT_EQ(current, viewport);
    // The count goes to 3 and Release reports 2. There is no third holder in that count, so being
    // current on the device does not show up as a reference.
    viewport->AddRef();
    EXPECT_EQ(viewport->Release(), 2u) << "the game's reference and GetCurrentViewport's";
    current->Release();

    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.dwWidth = desc.dwHeight = 8;
    IDirectDrawSurface7 *texture7 = nullptr;
    ASSERT_EQ(directDraw->CreateSurface(&desc, &texture7, nullptr), DD_OK);
    IDirect3DTexture2 *texture = nullptr;
    ASSERT_EQ(texture7->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void **>(&texture)), S_OK);
    ASSERT_EQ(device->SetTexture(0, texture), DD_OK);
    IDirect3DTexture2 *bound = nullptr;
    ASSERT_EQ(device->GetTexture(0, &bound), DD_OK);
    EXPECT_EQ(bound, texture);
    // Three references go in turn: the one from GetTexture, the one from QueryInterface and the
    // one from CreateSurface. Stage 0 is not reset, so the next GetTexture has to notice by itself
    // that the object is gone.
    bound->Release();
    texture->Release();
    texture7->Release();
    // Non-null beforehand, so the null below must have been written by the call.
    bound = reinterpret_cast<IDirect3DTexture2 *>(1);
    ASSERT_EQ(device->GetTexture(0, &bound), DD_OK);
    EXPECT_EQ(bound, nullptr) << "a released texture is not handed back";
    // Stages run from 0 to 7, so 8 is the first one refused.
    EXPECT_EQ(device->GetTexture(8, &bound), E_INVALIDARG);
}

// Render states past version 3's last one are stored and read back but never reach
// Direct3D 9, not even through the replay of a new Direct3D 9 device; the rest of the scene
// (lights, material, viewport, light states, the stage's texture) draws as before.
TEST_F(Device3, ANewDirect3D9DeviceDrawsTheSceneAsBefore)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    Scene scene = litScene(target);
    ASSERT_NE(scene.device, nullptr);
    // Lit by half a green light and a quarter of ambient light, the green texture shows at
    // three quarters; unlit, or under a white ambient light, it would show in full.
    addLight(scene.viewport, farPointLight(1, 0.5f, 0));
    D3DMATERIAL record = materialRecord({{1}, {1}, {1}, {1}});
    // The ambient light only shows if the material reflects it. The light's red is already full
    // and the ambient adds a quarter to green: 0.5 + 0.25 = 0.75.
    record.dcvAmbient = {{1}, {1}, {1}, {1}};
    IDirect3DMaterial3 *material = createMaterial(record);
    D3DMATERIALHANDLE handle = 0;
    ASSERT_EQ(material->GetHandle(scene.device, &handle), DD_OK);
    // Replaces the white material from litScene, which has no ambient reflection set here.
    ASSERT_EQ(scene.device->SetLightState(D3DLIGHTSTATE_MATERIAL, handle), DD_OK);
    // A quarter of ambient light through the light state; version 7's LIGHTING (137) and
    // AMBIENT (139) are stored, yet the scene stays lit and its ambient light a quarter.
    ASSERT_EQ(scene.device->SetLightState(D3DLIGHTSTATE_AMBIENT, 0x00404040), DD_OK);
    ASSERT_EQ(scene.device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), DD_OK);
    ASSERT_EQ(scene.device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0x00FFFFFF), DD_OK);
    // Starts as TRUE so that reading FALSE proves the getter wrote the stored value.
    DWORD value = TRUE;
    EXPECT_EQ(scene.device->GetRenderState(D3DRENDERSTATE_LIGHTING, &value), DD_OK);
    EXPECT_EQ(value, DWORD(FALSE));

    // A green texture modulates the lit colour.
    IDirectDrawSurface7 *texture7 = solidTexture(green.rgb);
    ASSERT_NE(texture7, nullptr);
    IDirect3DTexture2 *texture = interfaceOf<IDirect3DTexture2>(texture7, IID_IDirect3DTexture2);
    ASSERT_EQ(scene.device->SetTexture(0, texture), DD_OK);

    clearAndDraw(scene);
    const SurfacePixels before = lockedPixels(target);
    // The lit colour is about 1, 0.75, 0.25. The green texture multiplies red and blue by zero and
    // leaves 0.75 of green.
    EXPECT_PIXEL_COLOUR(before, 40, 40, litGreen);
    EXPECT_PIXEL_COLOUR(before, 300, 220, orange);

    // A new display mode makes a new Direct3D 9 device and replays the shared state into it.
    ASSERT_EQ(directDraw->SetDisplayMode(400, 300, 32, 0, 0), DD_OK);
    // Lets the window handle the messages of the mode change before the next draw.
    pumpMessages();
    // Nothing is set again between the two frames: lights, material, texture and background must
    // all come from the state kept by the objects.
    clearAndDraw(scene);
    const SurfacePixels after = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(after, 40, 40, litGreen);
    EXPECT_PIXEL_COLOUR(after, 300, 220, orange);
    // The stored render state must survive the change too, although it does not affect the
    // picture.
    EXPECT_EQ(scene.device->GetRenderState(D3DRENDERSTATE_LIGHTING, &value), DD_OK);
    EXPECT_EQ(value, DWORD(FALSE));
}

TEST_F(Device3, QueryInterfaceServesOnlyVersion3)
{
    IDirect3DDevice3 *device = createDevice3(createRenderTarget());
    ASSERT_NE(device, nullptr);
    // A failed QueryInterface must null its output, which the dummy value makes visible.
    void *answer = reinterpret_cast<void *>(1);
    EXPECT_EQ(device->QueryInterface(IID_IDirect3DDevice7, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(device->QueryInterface(IID_IDirect3DDevice3, &answer), S_OK);
    EXPECT_EQ(answer, device);
    // Gives back the reference that the successful QueryInterface added.
    device->Release();
    // All six calls run while the list is built, before the first check. They are passed nulls and
    // zeros, so E_NOTIMPL has to come ahead of any argument error.
    for (HRESULT result : {device->Begin(D3DPT_TRIANGLELIST, 0, 0), device->Vertex(nullptr), device->End(0),
                           device->NextViewport(nullptr, nullptr, 0), device->MultiplyTransform(D3DTRANSFORMSTATE_WORLD, nullptr),
                           device->ComputeSphereVisibility(nullptr, nullptr, 0, 0, nullptr)})
        EXPECT_EQ(result, E_NOTIMPL);
}

} // namespace
