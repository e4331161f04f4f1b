// The version-2 device as a game uses it: made through IDirect3D2::CreateDevice, drawing
// the three fixed vertex types exactly as a version-7 device draws the same scene, its
// texture formats, its texture handle after a new Direct3D 9 device, and its capability
// record. Pixels are read back through Lock.
#include "device3_support.h"

#include <cstring>

namespace {

using namespace device3_support;

// Three floats, three DWORDs and two floats make 32 bytes. The order matches the D3DFVF_XYZ,
// RESERVED1, DIFFUSE, SPECULAR and TEX1 format that the version-7 side is given for the same
// array, so a field moved here would make the two devices read different vertices.
struct LitVertex { // D3DLVERTEX
    float x, y, z;
    DWORD reserved, colour, specular;
    float tu, tv;
};
// Also 32 bytes, but four of the floats are the position: sx and sy are pixels and rhw stands
// where LitVertex has its reserved DWORD. The matching format begins with D3DFVF_XYZRHW, which
// makes Direct3D skip transforming and lighting.
struct TransformedVertex { // D3DTLVERTEX
    float sx, sy, sz, rhw;
    DWORD colour, specular;
    float tu, tv;
};

// Adds version-2 creation to the fixture. What the helpers make goes through the fixture's lists,
// and tests that loop over cases empty those lists themselves between rounds.
class Device2 : public ObjectDeviceFixture {
protected:
    IDirect3DDevice2 *createDevice2(IDirectDrawSurface7 *target)
    {
        // IDirect3D2::CreateDevice takes a version-1 surface, so the version-7 target is first
        // asked for that interface. A null target is passed on as a null surface.
        IDirectDrawSurface *surface = target ? interfaceOf<IDirectDrawSurface>(target, IID_IDirectDrawSurface) : nullptr;
        IDirect3DDevice2 *device = nullptr;
        // An EXPECT, because a GoogleTest ASSERT cannot be used in a function that returns a
        // value. The test goes on after a failure here, so callers check the returned pointer
        // themselves.
        EXPECT_EQ(direct3D2->CreateDevice(IID_IDirect3DHALDevice, surface, &device), DD_OK);
        return keep(device);
    }
    // A viewport whose background is blue, current on the device.
    IDirect3DViewport3 *blueViewport(IDirect3DDevice2 *device)
    {
        // This version's Clear takes no colour: it fills with the diffuse colour of the viewport's
        // background material, here (0, 0, 1, 1). Tests clear through this viewport and then look
        // for blue where nothing was drawn.
        IDirect3DViewport3 *viewport = currentViewport(device);
        IDirect3DMaterial3 *background = createMaterial(materialRecord({{0}, {0}, {1}, {1}}));
        EXPECT_EQ(viewport->SetBackground(handleOf(background, device)), DD_OK);
        return viewport;
    }
    // A material's handle, asked for as a game of this version asks: through its
    // IDirect3DMaterial2, for the device.
    D3DMATERIALHANDLE handleOf(IDirect3DMaterial3 *material, IDirect3DDevice2 *device)
    {
        // IDirect3DMaterial3::GetHandle wants a version-3 device, so a version-2 device has to go
        // through the older interface of the same material.
        IDirect3DMaterial2 *material2 = interfaceOf<IDirect3DMaterial2>(material, IID_IDirect3DMaterial2);
        D3DMATERIALHANDLE handle = 0;
        // If the interface could not be had, the handle stays 0 and the caller's next check has to
        // show it.
        if (material2)
            EXPECT_EQ(material2->GetHandle(device, &handle), DD_OK);
        return handle;
    }
};

// Each vertex type against the same vertices drawn by a version-7 device with the vertex
// format that type stands for: D3DVERTEX lit (by an emissive material), D3DLVERTEX with its
// own colours, D3DTLVERTEX on the screen as given.
TEST_F(Device2, EachVertexTypeDrawsAsVersion7DrawsTheSameScene)
{
    // With identity transforms, -1 to 1 spans the whole viewport, so these three corners cover its
    // upper left half. They run clockwise on the screen, which the default culling keeps.
    const LitVertex lit[3] = {{-1, 1, 0.5f, 0, argb(green), 0, 0, 0},
                              {1, 1, 0.5f, 0, argb(green), 0, 0, 0},
                              {-1, -1, 0.5f, 0, argb(green), 0, 0, 0}};
    // Screen pixels, no transform. The point checked for this case is (12, 12): at x = 12 the top
    // edge is at about y = 10.2, and at y = 12 the left edge is at about x = 10.3, so the point is
    // just inside the first corner.
    const TransformedVertex transformed[3] = {{10, 10, 0.5f, 1, argb(red), 0, 0, 0},
                                              {250, 30, 0.5f, 1, argb(red), 0, 0, 0},
                                              {40, 200, 0.5f, 1, argb(red), 0, 0, 0}};
    ModelVertex model[3];
    topLeftModelTriangle(model);
    // No light is added in this test, so the lit triangle gets its colour from the emissive term:
    // red 1 and green 1 give yellow.
    const D3DCOLORVALUE yellowEmissive = {{1}, {1}, {0}, {1}};
    // Each row pairs the version-2 vertex type with the flexible vertex format that must describe
    // the same bytes. The last three fields are the colour expected and a pixel inside that row's
    // triangle.
    struct Case {
        const char *name;
        D3DVERTEXTYPE type;
        DWORD fvf;
        const void *vertices;
        NamedColour inside;
        DWORD insideX, insideY;
    } cases[] = {
        {"D3DVERTEX", D3DVT_VERTEX, modelVertexFormat, model, yellow, 40, 40},
        {"D3DLVERTEX", D3DVT_LVERTEX, D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, lit, green, 40, 40},
        {"D3DTLVERTEX", D3DVT_TLVERTEX, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, transformed, red, 12, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One target for each device, so that the two pictures can be compared pixel by pixel
        // afterwards.
        IDirectDrawSurface7 *target2 = createRenderTarget();
        IDirectDrawSurface7 *target7 = createRenderTarget();
        ASSERT_TRUE(target2 && target7);

        IDirect3DDevice2 *device2 = createDevice2(target2);
        ASSERT_NE(device2, nullptr);
        IDirect3DViewport3 *viewport = blueViewport(device2);
        identityTransforms(device2);
        ASSERT_EQ(device2->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
        // The material is selected for all three types, but it must show only on D3DVERTEX: the
        // other two carry their own colours, and are expected green and red in spite of the yellow
        // emissive.
        IDirect3DMaterial3 *material = createMaterial(materialRecord({{0}, {0}, {0}, {1}}, yellowEmissive));
        ASSERT_EQ(device2->SetLightState(D3DLIGHTSTATE_MATERIAL, handleOf(material, device2)), DD_OK);
        D3DRECT all = {0, 0, LONG(width), LONG(height)};
        ASSERT_EQ(viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
        ASSERT_EQ(device2->BeginScene(), DD_OK);
        // The cast is there because DrawPrimitive takes a plain void pointer. The count is of
        // vertices, not triangles.
        ASSERT_EQ(device2->DrawPrimitive(D3DPT_TRIANGLELIST, c.type, const_cast<void *>(c.vertices), 3, 0), DD_OK);
        ASSERT_EQ(device2->EndScene(), DD_OK);
        // The version-2 picture is read before the version-7 device exists, so creating or using
        // that device can have no part in it.
        const SurfacePixels drawn2 = lockedPixels(target2);

        IDirect3DDevice7 *device7 = createDevice(target7);
        ASSERT_NE(device7, nullptr);
        // The version-7 device is given the same three identity matrices as the version-2 one, so
        // that equal model coordinates land on equal pixels.
        D3DMATRIX m = identityMatrix();
        for (D3DTRANSFORMSTATETYPE type : {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION})
            ASSERT_EQ(device7->SetTransform(type, &m), DD_OK);
        ASSERT_EQ(device7->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
        // Version 7's SetMaterial turns lighting on by itself: only the lit scene sets one.
        if (c.type == D3DVT_VERTEX) {
            D3DMATERIAL7 material7 = {};
            material7.emissive = yellowEmissive;
            ASSERT_EQ(device7->SetMaterial(&material7), DD_OK);
        }
        // The state is set to the opposite of the wanted value first, so the next call is a real
        // change whichever value the device held before. For D3DVERTEX that is off and then on,
        // for the other two on and then off.
        ASSERT_EQ(device7->SetRenderState(D3DRENDERSTATE_LIGHTING, c.type != D3DVT_VERTEX), DD_OK);
        ASSERT_EQ(device7->SetRenderState(D3DRENDERSTATE_LIGHTING, c.type == D3DVT_VERTEX), DD_OK);
        // Version 7 passes the clear colour directly, and a count of 0 with no rectangles means
        // the whole viewport. The blue has to equal the background material's, or every pixel
        // outside the triangle would count as different.
        ASSERT_EQ(device7->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
        ASSERT_EQ(device7->BeginScene(), DD_OK);
        ASSERT_EQ(device7->DrawPrimitive(D3DPT_TRIANGLELIST, c.fvf, const_cast<void *>(c.vertices), 3, 0), DD_OK);
        ASSERT_EQ(device7->EndScene(), DD_OK);
        const SurfacePixels drawn7 = lockedPixels(target7);

        EXPECT_PIXEL_COLOUR(drawn2, c.insideX, c.insideY, c.inside);
        EXPECT_PIXEL_COLOUR(drawn2, 300, 220, blue);
        // The sizes must agree before the loop below reads both pictures with the same
        // coordinates.
        ASSERT_EQ(drawn2.data.size(), drawn7.data.size());
        // Differences are counted instead of checked one by one, so a wrong picture gives one
        // message with a number and not one for each pixel. Each comparison adds 0 or 1.
        size_t differing = 0;
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x)
                differing += rgbAt(drawn2, x, y) != rgbAt(drawn7, x, y);
        EXPECT_EQ(differing, 0u) << "pixels that differ from the version-7 scene, which shows "
                                 << describeColour(rgbAt(drawn7, c.insideX, c.insideY)) << " inside and "
                                 << describeColour(rgbAt(drawn7, 300, 220)) << " outside";

        // The next case makes its own devices and surfaces. These are released first, devices
        // before the other objects and those last made first, and both lists are cleared, because
        // the next round would otherwise release the same pointers again.
        for (IDirect3DDevice7 *made : devices)
            made->Release();
        devices.clear();
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            (*it)->Release();
        objects.clear();
    }
}

// A scene of textured D3DVERTEX meshes, as a game of either version draws it: version 2 with
// DrawIndexedPrimitive(D3DVT_VERTEX) and the texture's handle, version 3 with a vertex
// buffer of D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 and SetTexture. Without a material
// nothing is lit and the texture shows as it is; with a material selected and a light both
// light it.
TEST_F(Device2, VersionsTwoAndThreeLightTheSameTexturedSceneAlike)
{
    ModelVertex model[3];
    topLeftModelTriangle(model);
    WORD indices[3] = {0, 1, 2};
    // In the lit case the red light on the white material gives (1, 0, 0), and modulating that by
    // the yellow texture (1, 1, 0) gives (1, 0, 0), so red is expected. A yellow pixel there would
    // mean that the light was ignored.
    const struct {
        const char *name;
        bool lit;
        NamedColour inside;
    } cases[] = {
        {"no light, no material", false, yellow},
        {"a red light on a white material", true, red},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Indexed by version - 2, and kept outside the version loop so that both pictures are
        // still there to compare when it ends.
        SurfacePixels drawn[2];
        for (int version : {2, 3}) {
            SCOPED_TRACE("version " + std::to_string(version));
            IDirectDrawSurface7 *target = createRenderTarget();
            ASSERT_NE(target, nullptr);
            IDirect3DTexture2 *texture = interfaceOf<IDirect3DTexture2>(solidTexture(yellow.rgb), IID_IDirect3DTexture2);
            ASSERT_NE(texture, nullptr);
            // Just one of the two pointers is set in each round, and the code below chooses its
            // calls by which one it is.
            IDirect3DDevice2 *device2 = version == 2 ? createDevice2(target) : nullptr;
            IDirect3DDevice3 *device3 = version == 3 ? createDevice3(target) : nullptr;
            ASSERT_TRUE(device2 || device3);
            IDirect3DViewport3 *viewport = device2 ? blueViewport(device2) : currentViewport(device3);
            ASSERT_NE(viewport, nullptr);
            // blueViewport takes a version-2 device, so the version-3 round makes the same blue
            // background here. IDirect3DMaterial3 can give a version-3 device its handle directly.
            if (device3) {
                IDirect3DMaterial3 *background = createMaterial(materialRecord({{0}, {0}, {1}, {1}}));
                D3DMATERIALHANDLE handle = 0;
                ASSERT_EQ(background->GetHandle(device3, &handle), DD_OK);
                ASSERT_EQ(viewport->SetBackground(handle), DD_OK);
            }
            if (c.lit) {
                // The light and the material go in together. The unlit case adds neither, and so
                // tests a D3DVERTEX draw with no material selected.
                addLight(viewport, farPointLight(1, 0, 0));
                IDirect3DMaterial3 *material = createMaterial(materialRecord({{1}, {1}, {1}, {1}}));
                D3DMATERIALHANDLE handle = device2 ? handleOf(material, device2) : 0;
                if (device3)
                    ASSERT_EQ(material->GetHandle(device3, &handle), DD_OK);
                ASSERT_EQ(device2 ? device2->SetLightState(D3DLIGHTSTATE_MATERIAL, handle)
                                  : device3->SetLightState(D3DLIGHTSTATE_MATERIAL, handle),
                          DD_OK);
            }
            D3DRECT all = {0, 0, LONG(width), LONG(height)};
            ASSERT_EQ(viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
            if (device2) {
                identityTransforms(device2);
                ASSERT_EQ(device2->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
                D3DTEXTUREHANDLE handle = 0;
                // Version 2 binds a texture by a number that stands for it, while the version-3
                // branch passes the interface pointer itself to SetTexture.
                ASSERT_EQ(texture->GetHandle(device2, &handle), DD_OK);
                keep(texture); // the version-2 handle holds a reference of its own
                ASSERT_EQ(device2->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle), DD_OK);
                // Modulate multiplies the texture by the lit vertex colour, which the red result
                // depends on. The version-3 branch sets no blend, as modulate is already the
                // default of texture stage 0.
                ASSERT_EQ(device2->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE), DD_OK);
                ASSERT_EQ(device2->BeginScene(), DD_OK);
                ASSERT_EQ(device2->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, model, 3, indices, 3, 0), DD_OK);
                ASSERT_EQ(device2->EndScene(), DD_OK);
            } else {
                identityTransforms(device3);
                ASSERT_EQ(device3->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
                // Size, no capability flags, the vertex format, and room for three vertices. The
                // format has to describe ModelVertex exactly, since the array is copied in as raw
                // bytes below.
                D3DVERTEXBUFFERDESC desc = {sizeof(desc), 0, modelVertexFormat, 3};
                IDirect3DVertexBuffer *buffer = nullptr;
                ASSERT_EQ(direct3D3->CreateVertexBuffer(&desc, &buffer, 0, nullptr), DD_OK);
                keep(buffer);
                void *memory = nullptr;
                // The vertices have to be in the buffer, and the buffer unlocked, before the draw
                // uses it.
                ASSERT_EQ(buffer->Lock(DDLOCK_WAIT, &memory, nullptr), DD_OK);
                memcpy(memory, model, sizeof model);
                ASSERT_EQ(buffer->Unlock(), DD_OK);
                ASSERT_EQ(device3->SetTexture(0, texture), DD_OK);
                ASSERT_EQ(device3->BeginScene(), DD_OK);
                ASSERT_EQ(device3->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, indices, 3, 0), DD_OK);
                ASSERT_EQ(device3->EndScene(), DD_OK);
                // The texture is unbound before the loop below releases it together with the
                // device, so the device does not go into that release with the texture still
                // bound.
                ASSERT_EQ(device3->SetTexture(0, nullptr), DD_OK);
            }
            drawn[version - 2] = lockedPixels(target);
            EXPECT_PIXEL_COLOUR(drawn[version - 2], 40, 40, c.inside);
            EXPECT_PIXEL_COLOUR(drawn[version - 2], 300, 220, blue);
            // Both versions start from newly made objects. Releasing in reverse order lets go of
            // the later objects before the ones they were made from.
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                (*it)->Release();
            objects.clear();
        }
        ASSERT_EQ(drawn[0].data.size(), drawn[1].data.size());
        size_t differing = 0;
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = 0; x < width; ++x)
                differing += rgbAt(drawn[0], x, y) != rgbAt(drawn[1], x, y);
        EXPECT_EQ(differing, 0u) << "pixels where versions 2 and 3 differ";
    }
}

// Direct3D 9's lighting is one for the process: a draw of version 7 or 3 after a lit draw of
// version 2 is lit only as its own version says.
TEST_F(Device2, DrawsOfOtherVersionsAfterALitVersion2DrawKeepTheirOwnLighting)
{
    // Every device in this test draws into this one target, so each check must read the pixels
    // before the next clear.
    IDirectDrawSurface7 *target = createRenderTarget();
    ASSERT_NE(target, nullptr);
    IDirect3DDevice2 *device2 = createDevice2(target);
    ASSERT_NE(device2, nullptr);
    IDirect3DViewport3 *viewport = blueViewport(device2);
    // A red light on a white material makes the version-2 triangle red, a colour that cannot be
    // mistaken for the green the other versions draw.
    addLight(viewport, farPointLight(1, 0, 0));
    IDirect3DMaterial3 *material = createMaterial(materialRecord({{1}, {1}, {1}, {1}}));
    ASSERT_EQ(device2->SetLightState(D3DLIGHTSTATE_MATERIAL, handleOf(material, device2)), DD_OK);
    identityTransforms(device2);
    ASSERT_EQ(device2->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
    ModelVertex model[3];
    topLeftModelTriangle(model);
    // The devices share one target, as Direct3D 9 has one render target at a time.
    auto drawLitVersion2 = [&]() {
        // An ASSERT that fails inside this lambda leaves only the lambda, not the test. The
        // failure is still recorded.
        D3DRECT all = {0, 0, LONG(width), LONG(height)};
        ASSERT_EQ(viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
        ASSERT_EQ(device2->BeginScene(), DD_OK);
        ASSERT_EQ(device2->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_VERTEX, model, 3, 0), DD_OK);
        ASSERT_EQ(device2->EndScene(), DD_OK);
        // Red here shows that the version-2 draw really was lit. Without that, the green checks
        // further down would prove nothing about lighting carried over.
        EXPECT_PIXEL_COLOUR(lockedPixels(target), 40, 40, red);
    };
    drawLitVersion2();
    // Seven fields of four bytes, 28 in all, in the order of the format declared below. The normal
    // makes the vertices fit for lighting, and the green diffuse shows only if they are not lit: a
    // red light has no green in it to give.
    struct ColouredNormalVertex {
        float x, y, z, nx, ny, nz;
        DWORD diffuse;
    } coloured[3];
    for (int i = 0; i < 3; ++i)
        coloured[i] = {model[i].x, model[i].y, model[i].z, 0, 0, -1, argb(green)};
    const DWORD colouredFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;

    {
        SCOPED_TRACE("version 7 with LIGHTING off");
        IDirect3DDevice7 *device7 = createDevice(target);
        ASSERT_NE(device7, nullptr);
        D3DMATRIX m = identityMatrix();
        for (D3DTRANSFORMSTATETYPE type : {D3DTRANSFORMSTATE_WORLD, D3DTRANSFORMSTATE_VIEW, D3DTRANSFORMSTATE_PROJECTION})
            ASSERT_EQ(device7->SetTransform(type, &m), DD_OK);
        ASSERT_EQ(device7->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
        ASSERT_EQ(device7->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), DD_OK);
        // This order is the point of the test. LIGHTING was turned off on the version-7 device
        // above and is not set again, so the lit version-2 draw comes between the setting and its
        // use, and the version-7 draw has to bring its own state back.
        drawLitVersion2();
        ASSERT_EQ(device7->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
        ASSERT_EQ(device7->BeginScene(), DD_OK);
        ASSERT_EQ(device7->DrawPrimitive(D3DPT_TRIANGLELIST, colouredFormat, coloured, 3, 0), DD_OK);
        ASSERT_EQ(device7->EndScene(), DD_OK);
        EXPECT_PIXEL_COLOUR(lockedPixels(target), 40, 40, green);
        // A count of 0 shows that nothing else holds the device. The list is then cleared because
        // it still has the pointer that was just released.
        EXPECT_EQ(device7->Release(), 0u);
        devices.clear();
    }
    {
        SCOPED_TRACE("version 3 with D3DDP_DONOTLIGHT");
        // Here the lit draw comes before the version-3 device is even made, so that device starts
        // while the process is still set up for lighting.
        drawLitVersion2();
        IDirect3DDevice3 *device3 = createDevice3(target);
        ASSERT_NE(device3, nullptr);
        IDirect3DViewport3 *viewport3 = currentViewport(device3);
        D3DRECT all = {0, 0, LONG(width), LONG(height)};
        ASSERT_EQ(viewport3->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
        ASSERT_EQ(device3->BeginScene(), DD_OK);
        // Version 3 turns lighting off for one draw by this flag, where version 7 did it by a
        // render state. The vertices and their format are the same as before.
        ASSERT_EQ(device3->DrawPrimitive(D3DPT_TRIANGLELIST, colouredFormat, coloured, 3, D3DDP_DONOTLIGHT), DD_OK);
        ASSERT_EQ(device3->EndScene(), DD_OK);
        EXPECT_PIXEL_COLOUR(lockedPixels(target), 40, 40, green);
    }
}

// A texture handle that names none of our surfaces (a texture released since, or a value
// that was never a handle) is kept as the game set it and draws as no texture would; it is
// never looked into.
TEST_F(Device2, ATextureHandleThatNamesNoSurfaceDrawsUntextured)
{
    // Real memory whose address is used below as a handle that GetHandle did not give out. It is
    // declared outside the loop so that it lives through both versions.
    BYTE notASurface[256] = {};
    for (int version : {2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        IDirectDrawSurface7 *target = createRenderTarget();
        ASSERT_NE(target, nullptr);
        IDirect3DDevice2 *device2 = version == 2 ? createDevice2(target) : nullptr;
        IDirect3DDevice3 *device3 = version == 3 ? createDevice3(target) : nullptr;
        ASSERT_TRUE(device2 || device3);
        auto setRenderState = [&](D3DRENDERSTATETYPE state, DWORD value) {
            return device2 ? device2->SetRenderState(state, value) : device3->SetRenderState(state, value);
        };
        auto getRenderState = [&](D3DRENDERSTATETYPE state) {
            // Starts as a value that neither handle is expected to have, so a call that returned
            // DD_OK without writing anything would show up in the comparison.
            DWORD value = 0xDEADBEEF;
            EXPECT_EQ(device2 ? device2->GetRenderState(state, &value) : device3->GetRenderState(state, &value), DD_OK);
            return value;
        };
        IDirect3DViewport3 *viewport = device2 ? blueViewport(device2) : currentViewport(device3);
        ASSERT_NE(viewport, nullptr);
        ASSERT_EQ(setRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
        ASSERT_EQ(setRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE), DD_OK);

        // A texture whose handle the game keeps after releasing it, with every reference the
        // interfaces and the handle held.
        DDSURFACEDESC2 desc = withFormat(sizedDescriptor(DDSCAPS_TEXTURE, 8, 8),
                                         rgbFormat(32, DDPF_RGB, 0xFF0000, 0x00FF00, 0x0000FF, 0));
        IDirectDrawSurface7 *texture7 = nullptr;
        // Neither this surface nor its texture interface is handed to keep, because the test
        // releases both down to zero itself and the clean-up loop must not release them again.
        ASSERT_EQ(directDraw->CreateSurface(&desc, &texture7, nullptr), DD_OK);
        IDirect3DTexture2 *texture = nullptr;
        ASSERT_EQ(texture7->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void **>(&texture)), S_OK);
        D3DTEXTUREHANDLE released = 0;
        // In the version-3 round device2 is null, and GetHandle is still expected to give a
        // handle.
        ASSERT_EQ(texture->GetHandle(device2, &released), DD_OK);
        // The handle holds a reference too, so one Release is not enough: the loop goes on until
        // the interface's count is 0. The surface's own interface still has its one reference
        // after that, which the next line drops.
        while (texture->Release() > 0) {
        }
        EXPECT_EQ(texture7->Release(), 0u);

        // The pixel checked is (30, 30), well inside since 30 + 30 is less than 200. The white
        // vertices show unchanged if no texture is applied, while a texture would be multiplied
        // into them.
        const TransformedVertex vertices[3] = {{0, 0, 0.5f, 1, argb(white), 0, 0, 0},
                                               {200, 0, 0.5f, 1, argb(white), 0, 1, 0},
                                               {0, 200, 0.5f, 1, argb(white), 0, 0, 1}};
        for (DWORD handle : {released, DWORD(reinterpret_cast<UINT_PTR>(notASurface))}) {
            EXPECT_EQ(setRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle), DD_OK);
            // The handle must read back as it was set, even though it names nothing that can be
            // drawn with.
            EXPECT_EQ(getRenderState(D3DRENDERSTATE_TEXTUREHANDLE), handle);
            D3DRECT all = {0, 0, LONG(width), LONG(height)};
            // Cleared before each draw, or the white triangle left by the first handle would also
            // satisfy the check for the second.
            ASSERT_EQ(viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
            if (device2) {
                ASSERT_EQ(device2->BeginScene(), DD_OK);
                ASSERT_EQ(device2->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, const_cast<TransformedVertex *>(vertices), 3, 0), DD_OK);
                ASSERT_EQ(device2->EndScene(), DD_OK);
            } else {
                ASSERT_EQ(device3->BeginScene(), DD_OK);
                ASSERT_EQ(device3->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1,
                                                 const_cast<TransformedVertex *>(vertices), 3, 0),
                          DD_OK);
                ASSERT_EQ(device3->EndScene(), DD_OK);
            }
            EXPECT_PIXEL_COLOUR(lockedPixels(target), 30, 30, white);
        }
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            (*it)->Release();
        objects.clear();
    }
}

TEST_F(Device2, EnumTextureFormatsOffersSixAndStopsWhenTold)
{
    IDirect3DDevice2 *device = createDevice2(createRenderTarget());
    ASSERT_NE(device, nullptr);
    // The callback's context: the formats in the order they came, and the count at which to stop
    // the enumeration.
    struct Seen {
        std::vector<DDSURFACEDESC> formats;
        size_t stopAfter;
    };
    // A static member function of a local class gives a plain function pointer with the CALLBACK
    // convention, and everything it needs comes in through context.
    struct Callback {
        static HRESULT CALLBACK record(DDSURFACEDESC *desc, void *context)
        {
            Seen *seen = static_cast<Seen *>(context);
            // The description is copied, because the pointer need not stay good after the callback
            // returns.
            seen->formats.push_back(*desc);
            return seen->formats.size() == seen->stopAfter ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
        }
    };
    const LPD3DENUMTEXTUREFORMATSCALLBACK callback = Callback::record;
    // 100 is more than the formats offered, so the callback does not cancel and the whole list is
    // seen.
    Seen all = {{}, 100};
    ASSERT_EQ(device->EnumTextureFormats(callback, &all), DD_OK);
    ASSERT_EQ(all.formats.size(), 6u);
    // Both tables follow the order of enumeration, so a change of order fails as well as a change
    // of format. The masks stand for no alpha, one bit (0x8000), four bits (0xF000) and eight bits
    // (0xFF000000).
    const DWORD bits[6] = {16, 16, 16, 16, 32, 32};
    const DWORD alpha[6] = {0, 0, 0x8000, 0xF000, 0, 0xFF000000};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("format " + std::to_string(i + 1));
        EXPECT_EQ(all.formats[i].dwSize, sizeof(DDSURFACEDESC));
        EXPECT_EQ(all.formats[i].dwFlags, DWORD(DDSD_CAPS | DDSD_PIXELFORMAT));
        EXPECT_EQ(all.formats[i].ddsCaps.dwCaps, DWORD(DDSCAPS_TEXTURE));
        EXPECT_EQ(all.formats[i].ddpfPixelFormat.dwRGBBitCount, bits[i]);
        EXPECT_EQ(all.formats[i].ddpfPixelFormat.dwRGBAlphaBitMask, alpha[i]);
    }
    // The callback cancels on its second call, so exactly two formats arrive. Being stopped by the
    // callback still counts as success.
    Seen two = {{}, 2};
    ASSERT_EQ(device->EnumTextureFormats(callback, &two), DD_OK);
    EXPECT_EQ(two.formats.size(), 2u);
    EXPECT_EQ(device->EnumTextureFormats(nullptr, nullptr), E_INVALIDARG);
}

// A texture bound through D3DRENDERSTATE_TEXTUREHANDLE is bound again on a new Direct3D 9
// device, so that the same handle set again (which the setter skips as unchanged) still
// draws the texture rather than white.
TEST_F(Device2, TheTextureHandleSurvivesANewDirect3D9Device)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    IDirect3DDevice2 *device = createDevice2(target);
    ASSERT_NE(device, nullptr);
    IDirect3DViewport3 *viewport = blueViewport(device);
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);

    IDirectDrawSurface7 *texture7 = solidTexture(green.rgb);
    ASSERT_NE(texture7, nullptr);
    IDirect3DTexture2 *texture = interfaceOf<IDirect3DTexture2>(texture7, IID_IDirect3DTexture2);
    D3DTEXTUREHANDLE handle = 0;
    ASSERT_EQ(texture->GetHandle(device, &handle), DD_OK);
    keep(texture); // the version-2 handle holds a reference of its own

    const TransformedVertex vertices[3] = {{0, 0, 0.5f, 1, argb(white), 0, 0, 0},
                                           {200, 0, 0.5f, 1, argb(white), 0, 1, 0},
                                           {0, 200, 0.5f, 1, argb(white), 0, 0, 1}};
    auto drawTextured = [&]() {
        // The handle is set on every call, also when it has not changed. An ASSERT that fails in
        // here leaves only the lambda.
        ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, handle), DD_OK);
        D3DRECT all = {0, 0, LONG(width), LONG(height)};
        ASSERT_EQ(viewport->Clear(1, &all, D3DCLEAR_TARGET), DD_OK);
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, const_cast<TransformedVertex *>(vertices), 3, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
    };
    drawTextured();
    // The vertices are white, so green can come only from the texture. White here or after the
    // mode change would mean that the texture was not bound.
    EXPECT_PIXEL_COLOUR(lockedPixels(target), 30, 30, green);

    // The change of display mode is what brings the new Direct3D 9 device. The messages it causes
    // are handled before the next draw.
    ASSERT_EQ(directDraw->SetDisplayMode(400, 300, 32, 0, 0), DD_OK);
    pumpMessages();
    // ZENABLE, the viewport and its background are not set again, so this draw also depends on
    // those having been carried over.
    drawTextured();
    EXPECT_PIXEL_COLOUR(lockedPixels(target), 30, 30, green);
}

TEST_F(Device2, CapsInterfacesAndStatesOfItsOwnVersion)
{
    IDirectDrawSurface7 *back = createBackBuffer();
    ASSERT_NE(back, nullptr);
    IDirect3DDevice2 *device = createDevice2(back);
    ASSERT_NE(device, nullptr);
    DWORD value = 0;
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATE_SPECULARENABLE, &value), DD_OK);
    EXPECT_EQ(value, DWORD(TRUE)) << "made on a surface of a chain";

    // Larger than any size used here and filled with a marker byte, so that a write past the end
    // of the answer can be seen.
    BYTE hardware[300];
    memset(hardware, 0xCD, sizeof hardware);
    // The caller claims a record of 252 bytes. The device answers with its own 204-byte layout,
    // puts 204 in dwSize, and must leave byte 204, the first one after it, as it was.
    const DWORD size = 252;
    memcpy(hardware, &size, 4);
    ASSERT_EQ(device->GetCaps(reinterpret_cast<D3DDEVICEDESC *>(hardware), nullptr), DD_OK);
    const D3DDEVICEDESC *desc = reinterpret_cast<const D3DDEVICEDESC *>(hardware);
    EXPECT_EQ(desc->dwSize, 204u);
    EXPECT_EQ(desc->dwDeviceZBufferBitDepth, DWORD(DDBD_16));
    EXPECT_EQ(desc->dwMaxTextureWidth, 256u);
    EXPECT_EQ(hardware[204], 0xCD) << "nothing past its own layout";

    IDirectDrawSurface *target = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&target), DD_OK);
    IDirectDrawSurface3 *surface3 = interfaceOf<IDirectDrawSurface3>(back, IID_IDirectDrawSurface3);
    // The version-1 and version-3 surface interfaces are expected to be one pointer.
    // GetRenderTarget added a reference, which the Release below gives back.
    EXPECT_EQ(static_cast<void *>(target), static_cast<void *>(surface3));
    target->Release();

    // Set to something other than null, so that the null check below proves that the failed query
    // wrote to it.
    void *answer = reinterpret_cast<void *>(1);
    EXPECT_EQ(device->QueryInterface(IID_IDirect3DDevice3, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    // Each ask for the version-1 interface makes a device of its own, drawing into the same
    // target; this device's count is left alone.
    IDirect3DDevice *first = nullptr, *second = nullptr;
    ASSERT_EQ(device->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void **>(&first)), DD_OK);
    ASSERT_EQ(device->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void **>(&second)), DD_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(static_cast<void *>(first), static_cast<void *>(second));
    EXPECT_NE(static_cast<void *>(first), static_cast<void *>(device));
    D3DDEVICEDESC version1 = {}, software = {};
    // Both records offer the full structure size, and the version-1 device cuts the answer down to
    // its own 172 bytes. A size of 100, tried next, is less than that and is refused.
    version1.dwSize = software.dwSize = sizeof version1;
    EXPECT_EQ(first->GetCaps(&version1, &software), DD_OK);
    EXPECT_EQ(version1.dwSize, 172u);
    version1.dwSize = 100;
    EXPECT_EQ(first->GetCaps(&version1, nullptr), DDERR_INVALIDPARAMS) << "below the DirectX 3 layout";
    // Each version-1 device goes away at its first Release, so the two do not share a count.
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(first->Release(), 0u);
    // AddRef gives 2, so the count was still 1 after both queries and both releases.
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    // The three vertex types have the values 1 to 3, so 4 is the first one past them.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, static_cast<D3DVERTEXTYPE>(4), &value, 0, 0), DDERR_INVALIDPARAMS)
        << "a vertex type without a format";

    // Each field that can differ has its own value where possible, so swapped extents would be
    // noticed. All fields are four bytes wide, which leaves no padding to upset the memcmp.
    D3DCLIPSTATUS status = {D3DCLIPSTATUS_EXTENTS2, 0, 1, 2, 3, 4, 0, 1}, back2 = {};
    EXPECT_EQ(device->SetClipStatus(&status), DD_OK);
    EXPECT_EQ(device->GetClipStatus(&back2), DD_OK);
    EXPECT_EQ(memcmp(&status, &back2, sizeof status), 0);
    // Version 7's TEXTUREFACTOR is past this version's states: stored only.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, 0x12345678), DD_OK);
    EXPECT_EQ(device->GetRenderState(D3DRENDERSTATE_TEXTUREFACTOR, &value), DD_OK);
    EXPECT_EQ(value, 0x12345678u);
}

} // namespace

namespace {

// A version-2 program sets its viewport through SetViewport2 and reads it back through
// GetViewport to size its Clear: both forms are one viewport.
TEST_F(Device2, OneViewportAnswersInBothFormsAndClearsWhatGetViewportSays)
{
    IDirectDrawSurface7 *target = createRenderTarget();
    ASSERT_NE(target, nullptr);
    IDirect3DDevice2 *device = createDevice2(target);
    ASSERT_NE(device, nullptr);
    IDirect3DViewport3 *viewport = blueViewport(device);
    ASSERT_NE(viewport, nullptr);
    // In order: position (40, 30), size 200 by 100, a clip volume from (-1, 1) that is 2 wide and
    // 2 high, and depth 0 to 1.
    D3DVIEWPORT2 set2 = {sizeof set2, 40, 30, 200, 100, -1, 1, 2, 2, 0, 1};
    ASSERT_EQ(viewport->SetViewport2(&set2), DD_OK);

    D3DVIEWPORT read = {};
    read.dwSize = sizeof read;
    ASSERT_EQ(viewport->GetViewport(&read), DD_OK);
    EXPECT_EQ(read.dwX, 40u);
    EXPECT_EQ(read.dwY, 30u);
    EXPECT_EQ(read.dwWidth, 200u);
    EXPECT_EQ(read.dwHeight, 100u);
    // The scale is the size in pixels over the clip size: 200 / 2 = 100 across and 100 / 2 = 50
    // down. The clip volume runs from -1 to 1, so dvMaxX is 1.
    EXPECT_FLOAT_EQ(read.dvScaleX, 100.0f);
    EXPECT_FLOAT_EQ(read.dvScaleY, 50.0f);
    EXPECT_FLOAT_EQ(read.dvMaxX, 1.0f);
    EXPECT_FLOAT_EQ(read.dvMaxZ, 1.0f);
    // D3DVIEWPORT gives a size while D3DRECT wants corners, so this is (40, 30) to (240, 130). The
    // two pixels checked below lie five in from opposite corners of it.
    D3DRECT rect = {{LONG(read.dwX)}, {LONG(read.dwY)}, {LONG(read.dwX + read.dwWidth)}, {LONG(read.dwY + read.dwHeight)}};
    ASSERT_EQ(viewport->Clear(1, &rect, D3DCLEAR_TARGET), DD_OK);
    const SurfacePixels pixels = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(pixels, 45, 35, blue);
    EXPECT_PIXEL_COLOUR(pixels, 235, 125, blue);

    // The other way round: a D3DVIEWPORT whose scales keep the pixels square.
    D3DVIEWPORT set1 = {sizeof set1, 8, 16, 160, 80, 40, 40, 2, 1, 0, 1};
    ASSERT_EQ(viewport->SetViewport(&set1), DD_OK);
    D3DVIEWPORT2 read2 = {};
    read2.dwSize = sizeof read2;
    ASSERT_EQ(viewport->GetViewport2(&read2), DD_OK);
    EXPECT_EQ(read2.dwX, 8u);
    EXPECT_EQ(read2.dwY, 16u);
    EXPECT_EQ(read2.dwWidth, 160u);
    EXPECT_EQ(read2.dwHeight, 80u);
    // The clip volume is worked out from the scales and is centred on 0: 160 / 40 = 4 wide, so it
    // starts at -2, and 80 / 40 = 2 high, so its top is at 1.
    EXPECT_FLOAT_EQ(read2.dvClipX, -2.0f);
    EXPECT_FLOAT_EQ(read2.dvClipY, 1.0f);
    EXPECT_FLOAT_EQ(read2.dvClipWidth, 4.0f);
    EXPECT_FLOAT_EQ(read2.dvClipHeight, 2.0f);
    // The record still has the first viewport's numbers, a scale of 100 and a maximum of 1, so the
    // checks below pass only if this call writes the new ones.
    read.dwSize = sizeof read;
    ASSERT_EQ(viewport->GetViewport(&read), DD_OK);
    EXPECT_FLOAT_EQ(read.dvScaleX, 40.0f) << "the scales come back as they were set";
    EXPECT_FLOAT_EQ(read.dvMaxX, 2.0f);
}

} // namespace
