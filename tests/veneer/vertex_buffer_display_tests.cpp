// Vertex buffers made through IDirect3D7 and IDirect3D3: filled through Lock, drawn by a
// version-7 device, described, reference-counted, and the arguments they refuse.
#include "device7_support.h"

#include <cstring>

namespace {

using namespace device7_support;

// Both formats come to 32 bytes a vertex: 12 + 12 + 8 for position, normal and one texture pair
// here, and 16 + 4 + 4 + 8 for position with rhw, two colours and a texture pair below.
constexpr DWORD untransformedFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD processedFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

class VertexBuffers : public DeviceFixture {
protected:
    // The buffers go before the base fixture is torn down, while the objects they were created
    // from are still held.
    void TearDown() override
    {
        for (IDirect3DVertexBuffer7 *buffer : buffers)
            buffer->Release();
        buffers.clear();
        DeviceFixture::TearDown();
    }

    // The fixture keeps the only reference and drops it in TearDown, so a test must not release
    // the returned buffer itself. A failed creation is reported and gives null.
    IDirect3DVertexBuffer7 *createBuffer(DWORD fvf, DWORD vertexCount, DWORD caps = 0)
    {
        D3DVERTEXBUFFERDESC desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwCaps = caps;
        desc.dwFVF = fvf;
        desc.dwNumVertices = vertexCount;
        IDirect3DVertexBuffer7 *buffer = nullptr;
        EXPECT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), DD_OK);
        if (buffer)
            buffers.push_back(buffer);
        return buffer;
    }

    // A buffer of screen vertices holding `count` of them from `vertices`.
    IDirect3DVertexBuffer7 *filledBuffer(const ScreenVertex *vertices, DWORD count)
    {
        IDirect3DVertexBuffer7 *buffer = createBuffer(screenVertexFormat, count);
        if (!buffer)
            return nullptr;
        void *data = nullptr;
        DWORD size = 0;
        EXPECT_EQ(buffer->Lock(DDLOCK_WAIT, &data, &size), DD_OK);
        // The size Lock reports must be exactly vertex count times stride, which also shows that
        // ScreenVertex matches screenVertexFormat.
        EXPECT_EQ(size, count * sizeof(ScreenVertex));
        if (data)
            memcpy(data, vertices, count * sizeof(ScreenVertex));
        EXPECT_EQ(buffer->Unlock(), DD_OK);
        return buffer;
    }

    // With depth testing off and the target cleared to blue, a pixel that still reads blue
    // afterwards was not drawn. The depth of 0.5 in the test vertices then has no influence on the
    // result.
    IDirect3DDevice7 *clearedDevice(IDirectDrawSurface7 *surface)
    {
        IDirect3DDevice7 *device = createDevice(surface);
        if (!device)
            return nullptr;
        EXPECT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
        return device;
    }

    std::vector<IDirect3DVertexBuffer7 *> buffers;
};

TEST_F(VertexBuffers, DrawsPretransformedVerticesFilledThroughLock)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    ASSERT_NE(surface, nullptr);
    IDirect3DDevice7 *device = clearedDevice(surface);
    ASSERT_NE(device, nullptr);
    // Vertex 0 is never drawn: the draw starts at vertex 1.
    ScreenVertex vertices[4];
    vertices[0] = {0, 0, 0.5f, 1, argb(green)};
    // The helper wants an array of exactly three vertices, so the cast presents elements 1 to 3 as
    // one.
    topLeftTriangle(*reinterpret_cast<ScreenVertex(*)[3]>(&vertices[1]), 0, 0, 200, 200, 0.5f, argb(red));
    IDirect3DVertexBuffer7 *buffer = filledBuffer(vertices, 4);
    ASSERT_NE(buffer, nullptr);

    ASSERT_EQ(device->BeginScene(), DD_OK);
    // Start 1 and count 3 use vertices 1 to 3, which ends exactly at the buffer's end: 1 + 3 = 4.
    ASSERT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 1, 3, 0), DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    // The slanted edge runs where x + y = 200: 90 + 90 = 180 lies inside it and stays red, while
    // 150 + 150 = 300 lies beyond it and keeps the clear colour.
    EXPECT_PIXEL_COLOUR(pixels, 10, 10, red);
    EXPECT_PIXEL_COLOUR(pixels, 90, 90, red);
    EXPECT_PIXEL_COLOUR(pixels, 150, 150, blue);
}

TEST_F(VertexBuffers, IndexedDrawTakesIndicesFromTheStartVertex)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    ASSERT_NE(surface, nullptr);
    IDirect3DDevice7 *device = clearedDevice(surface);
    ASSERT_NE(device, nullptr);
    // A square from 100,100 to 200,200 in yellow, after two vertices the draw skips.
    ScreenVertex vertices[6] = {
        {0, 0, 0.5f, 1, argb(green)},          {300, 0, 0.5f, 1, argb(green)},
        {100, 100, 0.5f, 1, argb(yellow)},     {200, 100, 0.5f, 1, argb(yellow)},
        {100, 200, 0.5f, 1, argb(yellow)},     {200, 200, 0.5f, 1, argb(yellow)},
    };
    IDirect3DVertexBuffer7 *buffer = filledBuffer(vertices, 6);
    ASSERT_NE(buffer, nullptr);
    // Indices count from the start vertex, so with a start of 2 index 0 means vertices[2] at
    // 100,100 and index 3 means vertices[5] at 200,200. Both triangles wind clockwise on screen,
    // so culling treats them alike.
    WORD indices[6] = {0, 1, 2, 2, 1, 3};

    ASSERT_EQ(device->BeginScene(), DD_OK);
    // The range starts at vertex 2 and spans 4 vertices, which just fits the 6 in the buffer; the
    // 6 after the index array is the number of indices.
    ASSERT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 2, 4, indices, 6, 0), DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 110, 110, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 190, 190, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 50, 50, blue);
    // This pixel catches indices taken from vertex 0. The first triangle would then be 0,0, 300,0
    // and 100,100, whose right edge is at x = 260 on row 20, so 250,20 would be covered.
    EXPECT_PIXEL_COLOUR(pixels, 250, 20, blue);
}

TEST_F(VertexBuffers, LockedOrForeignBuffersAndRangesPastTheEndAreNotDrawn)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    ASSERT_NE(surface, nullptr);
    IDirect3DDevice7 *device = clearedDevice(surface);
    ASSERT_NE(device, nullptr);
    ScreenVertex triangle[3];
    topLeftTriangle(triangle, 0, 0, 200, 200, 0.5f, argb(red));
    IDirect3DVertexBuffer7 *buffer = filledBuffer(triangle, 3);
    ASSERT_NE(buffer, nullptr);
    WORD indices[3] = {0, 1, 2};
    // Sixteen null pointers stand where an object would have its vtable pointer, so any virtual
    // call through it would crash. The draw has to recognise that the pointer is not one of its
    // buffers without calling it.
    void *notABuffer[16] = {};
    IDirect3DVertexBuffer7 *foreign = reinterpret_cast<IDirect3DVertexBuffer7 *>(notABuffer);

    ASSERT_EQ(device->BeginScene(), DD_OK);
    // ddraw.h defines DDERR_INVALIDPARAMS as E_INVALIDARG, so the two names used in these checks
    // are the same HRESULT.
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLELIST, nullptr, 0, 3, 0), E_INVALIDARG);
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, nullptr, 0, 3, indices, 3, 0), E_INVALIDARG);
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLELIST, foreign, 0, 3, 0), DDERR_INVALIDPARAMS);
    // Vertices 1 to 3 are asked for, but the last one is 2: 1 + 3 = 4 is more than the 3 held.
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 1, 3, 0), DDERR_INVALIDPARAMS);
    // In 32 bits 0xFFFFFFFF + 3 wraps round to 2, which would pass a plain comparison of the sum
    // with the vertex count.
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0xFFFFFFFFu, 3, 0), DDERR_INVALIDPARAMS);
    // The declared range of 4 vertices is what is refused here, since the indices themselves go no
    // higher than 2.
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 4, indices, 3, 0),
              DDERR_INVALIDPARAMS);

    void *data = nullptr;
    // The size pointer may be null. The lock stays held through the draws below, which have valid
    // ranges and so can only be refused for the lock.
    ASSERT_EQ(buffer->Lock(0, &data, nullptr), DD_OK);
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 3, 0), D3DERR_VERTEXBUFFERLOCKED);
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 3, indices, 3, 0),
              D3DERR_VERTEXBUFFERLOCKED);
    ASSERT_EQ(device->EndScene(), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    // Every draw in the scene would have put red here, so blue shows that none of the refused
    // calls reached the target.
    EXPECT_PIXEL_COLOUR(pixels, 10, 10, blue);
    ASSERT_EQ(buffer->Unlock(), DD_OK);
}

// Two successful Locks followed by a single Unlock must leave the buffer drawable. If locks were
// counted, the draw would return D3DERR_VERTEXBUFFERLOCKED instead.
TEST_F(VertexBuffers, LockDoesNotNestAndReportsTheSize)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    ASSERT_NE(surface, nullptr);
    IDirect3DDevice7 *device = clearedDevice(surface);
    ASSERT_NE(device, nullptr);
    ScreenVertex triangle[3];
    topLeftTriangle(triangle, 0, 0, 200, 200, 0.5f, argb(red));
    IDirect3DVertexBuffer7 *buffer = filledBuffer(triangle, 3);
    ASSERT_NE(buffer, nullptr);

    void *first = nullptr, *second = nullptr;
    EXPECT_EQ(buffer->Lock(0, nullptr, nullptr), E_INVALIDARG);
    ASSERT_EQ(buffer->Lock(0, &first, nullptr), DD_OK);
    ASSERT_EQ(buffer->Lock(0, &second, nullptr), DD_OK);
    EXPECT_EQ(first, second) << "the memory never moves";
    ASSERT_EQ(buffer->Unlock(), DD_OK);
    ASSERT_EQ(device->BeginScene(), DD_OK);
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLELIST, buffer, 0, 3, 0), DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);
    SurfacePixels pixels = lockedPixels(surface);
    // Red also shows that the vertices written by filledBuffer survived the later locks, which
    // wrote nothing.
    EXPECT_PIXEL_COLOUR(pixels, 10, 10, red);
}

TEST_F(VertexBuffers, StridesFollowTheVertexFormat)
{
    // Strides add up from the format: XYZ with three texture pairs is 12 + 3 * 8 = 36, and XYZB1
    // adds one 4-byte blend weight, 12 + 4 + 8 = 24. A texture set is two floats unless a
    // TEXCOORDSIZE flag says otherwise, so the last two cases give 12 + 12 = 24 and 12 + 4 = 16.
    struct StrideCase {
        const char *name;
        DWORD fvf;
        DWORD stride;
    } cases[] = {
        {"XYZ|TEX3", D3DFVF_XYZ | D3DFVF_TEX3, 36},
        {"XYZB1|TEX1", D3DFVF_XYZB1 | D3DFVF_TEX1, 24},
        {"XYZRHW|DIFFUSE|SPECULAR|TEX1", processedFormat, 32},
        {"XYZ|NORMAL|TEX1", untransformedFormat, 32},
        {"XYZ|TEX1, three-float set", D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 24},
        {"XYZ|TEX1, one-float set", D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE1(0), 16},
    };
    for (const StrideCase &c : cases) {
        IDirect3DVertexBuffer7 *buffer = createBuffer(c.fvf, 5);
        ASSERT_NE(buffer, nullptr) << c.name;
        void *data = nullptr;
        DWORD size = 0;
        ASSERT_EQ(buffer->Lock(0, &data, &size), DD_OK) << c.name;
        // Lock reports the size of the whole buffer, so the stride shows through it: five vertices
        // of 36 bytes must give 180.
        EXPECT_EQ(size, 5 * c.stride) << c.name;
        buffer->Unlock();
    }
}

TEST_F(VertexBuffers, CreationIsCheckedAndDescribedAsGiven)
{
    D3DVERTEXBUFFERDESC desc = {};
    desc.dwSize = 12345; // reported back as given
    desc.dwCaps = D3DVBCAPS_WRITEONLY;
    desc.dwFVF = screenVertexFormat;
    desc.dwNumVertices = 7;
    // A non-null start value makes it visible that a refused creation sets the output to null;
    // from null the check further down would prove nothing.
    IDirect3DVertexBuffer7 *buffer = reinterpret_cast<IDirect3DVertexBuffer7 *>(1);
    EXPECT_EQ(direct3D->CreateVertexBuffer(nullptr, &buffer, 0), E_INVALIDARG);
    EXPECT_EQ(direct3D->CreateVertexBuffer(&desc, nullptr, 0), E_INVALIDARG);

    D3DVERTEXBUFFERDESC huge = desc;
    // 0x20000000 * 20 is 0x280000000, which cut to 32 bits leaves 0x80000000. The size must
    // therefore be checked before it is narrowed, or a buffer much too small could be made.
    huge.dwNumVertices = 0x20000000; // 20 bytes each: past 32 bits
    EXPECT_EQ(direct3D->CreateVertexBuffer(&huge, &buffer, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(buffer, nullptr);

    ASSERT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), DD_OK);
    ASSERT_NE(buffer, nullptr);
    // The description is read into a structure whose dwSize is 0, so the call must not depend on
    // the caller filling it in.
    D3DVERTEXBUFFERDESC seen = {};
    EXPECT_EQ(buffer->GetVertexBufferDesc(nullptr), E_INVALIDARG);
    ASSERT_EQ(buffer->GetVertexBufferDesc(&seen), DD_OK);
    EXPECT_EQ(seen.dwSize, 12345u);
    EXPECT_EQ(seen.dwCaps, DWORD(D3DVBCAPS_WRITEONLY));
    EXPECT_EQ(seen.dwFVF, screenVertexFormat);
    EXPECT_EQ(seen.dwNumVertices, 7u);
    EXPECT_EQ(buffer->Optimize(nullptr, 0), DD_OK);
    // This buffer was made directly and not through createBuffer, so TearDown does not know it and
    // the test has to release it.
    EXPECT_EQ(buffer->Release(), 0u) << "the one release of the version-7 interface frees it";
}

// Each interface version has its own reference count, and the buffer lives until both have reached
// 0. The numbers returned by Release below are therefore counts for one interface, not for the
// whole object.
TEST_F(VertexBuffers, BothInterfacesKeepTheBufferAlive)
{
    IDirect3DVertexBuffer7 *buffer = nullptr;
    D3DVERTEXBUFFERDESC desc = {sizeof(desc), 0, screenVertexFormat, 3};
    ASSERT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), DD_OK);
    IDirect3DVertexBuffer *older = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_IDirect3DVertexBuffer, reinterpret_cast<void **>(&older)), S_OK);
    IDirect3DVertexBuffer7 *again = nullptr;
    ASSERT_EQ(older->QueryInterface(IID_IDirect3DVertexBuffer7, reinterpret_cast<void **>(&again)), S_OK);
    // Going to the older interface and back must give the same version-7 pointer, now with two
    // references: one from creation and one from this query.
    EXPECT_EQ(again, buffer);
    IUnknown *unknown = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IDirect3DDevice7, reinterpret_cast<void **>(&unknown)), E_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
    EXPECT_EQ(older->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    // The version-7 count falls from 2 to 1 and then to 0, while the older interface keeps its own
    // single reference.
    EXPECT_EQ(again->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
    // The older interface still holds the buffer.
    D3DVERTEXBUFFERDESC seen = {};
    ASSERT_EQ(older->GetVertexBufferDesc(&seen), DD_OK);
    EXPECT_EQ(seen.dwNumVertices, 3u);
    EXPECT_EQ(older->Release(), 0u);
}

TEST_F(VertexBuffers, ProcessVerticesChecksItsArgumentsFirst)
{
    IDirect3D3 *direct3D3 = nullptr;
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D3, reinterpret_cast<void **>(&direct3D3)), S_OK);
    // Creates a buffer through the older interface. The fixture's list holds version-7 pointers
    // only, so these buffers are released at the end of the test.
    auto create3 = [&](DWORD fvf, DWORD count) {
        D3DVERTEXBUFFERDESC desc = {sizeof(desc), 0, fvf, count};
        IDirect3DVertexBuffer *buffer = nullptr;
        EXPECT_EQ(direct3D3->CreateVertexBuffer(&desc, &buffer, 0, nullptr), DD_OK);
        return buffer;
    };
    IDirect3DVertexBuffer *source = create3(untransformedFormat, 4);
    IDirect3DVertexBuffer *destination = create3(processedFormat, 4);
    // Clearing one flag from an otherwise valid format makes the missing part the only reason for
    // refusal.
    IDirect3DVertexBuffer *noSpecular = create3(processedFormat & ~D3DFVF_SPECULAR, 4);
    IDirect3DVertexBuffer *noNormal = create3(untransformedFormat & ~D3DFVF_NORMAL, 4);
    ASSERT_TRUE(source && destination && noSpecular && noNormal);
    // Never looked into: every refusal below comes before the device is used.
    void *notADevice[16] = {};
    IDirect3DDevice3 *device = reinterpret_cast<IDirect3DDevice3 *>(notADevice);

    // Each row departs from an acceptable call in one respect. The buffers hold 4 vertices, so
    // source start 1 with count 4 ends at 5, and destination start 2 with count 3 does too,
    // although that count fits the source. In the last row 1 + 0xFFFFFFFF wraps to 0, which a
    // plain sum would accept.
    struct ProcessCase {
        const char *name;
        IDirect3DVertexBuffer *destination;
        DWORD op, destIndex, count;
        IDirect3DVertexBuffer *source;
        DWORD sourceIndex;
        IDirect3DDevice3 *device;
        HRESULT expected;
    } cases[] = {
        {"no source", destination, D3DVOP_TRANSFORM, 0, 4, nullptr, 0, device, E_INVALIDARG},
        {"no device", destination, D3DVOP_TRANSFORM, 0, 4, source, 0, nullptr, E_INVALIDARG},
        {"no transform", destination, D3DVOP_LIGHT, 0, 4, source, 0, device, E_INVALIDARG},
        {"destination without specular", noSpecular, D3DVOP_TRANSFORM, 0, 4, source, 0, device,
         D3DERR_INVALIDVERTEXFORMAT},
        {"source without normal", destination, D3DVOP_TRANSFORM, 0, 4, noNormal, 0, device,
         D3DERR_INVALIDVERTEXFORMAT},
        {"source range past the end", destination, D3DVOP_TRANSFORM, 0, 4, source, 1, device,
         DDERR_INVALIDPARAMS},
        {"destination range past the end", destination, D3DVOP_TRANSFORM, 2, 3, source, 0, device,
         DDERR_INVALIDPARAMS},
        {"wrapping count", destination, D3DVOP_TRANSFORM, 1, 0xFFFFFFFFu, source, 1, device,
         DDERR_INVALIDPARAMS},
    };
    for (const ProcessCase &c : cases)
        EXPECT_EQ(c.destination->ProcessVertices(c.op, c.destIndex, c.count, c.source, c.sourceIndex,
                                                 c.device, 0),
                  c.expected)
            << c.name;

    // The version-7 forms make the same checks before they write anything.
    IDirect3DVertexBuffer7 *destination7 = nullptr;
    ASSERT_EQ(destination->QueryInterface(IID_IDirect3DVertexBuffer7, reinterpret_cast<void **>(&destination7)), S_OK);
    void *data = nullptr;
    ASSERT_EQ(destination7->Lock(0, &data, nullptr), DD_OK);
    // Fills all four 32-byte vertices with a marker, so that a write by one of the refused calls
    // can be noticed afterwards.
    memset(data, 0xAB, 4 * 32);
    ASSERT_EQ(destination7->Unlock(), DD_OK);
    IDirect3DDevice7 *device7 = reinterpret_cast<IDirect3DDevice7 *>(notADevice);
    // The buffer serves as its own source here; its format has transformed positions and no
    // normals, so it cannot be transformed again.
    EXPECT_EQ(destination7->ProcessVertices(D3DVOP_TRANSFORM, 0, 4, destination7, 0, device7, 0),
              D3DERR_INVALIDVERTEXFORMAT) << "a processed source";
    // The source is just as unsuitable as in the call before, yet the result is E_INVALIDARG: the
    // null device is noticed before the format.
    EXPECT_EQ(destination7->ProcessVertices(D3DVOP_TRANSFORM, 0, 4, destination7, 0, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(destination7->ProcessVerticesStrided(D3DVOP_TRANSFORM, 0, 4, nullptr, 0, nullptr, 0), E_INVALIDARG);
    D3DDRAWPRIMITIVESTRIDEDDATA strided = {};
    // The structure holds only null arrays as well, so this result shows that the format is
    // checked before the arrays.
    EXPECT_EQ(destination7->ProcessVerticesStrided(D3DVOP_TRANSFORM, 0, 4, &strided, D3DFVF_XYZ, device7, 0),
              D3DERR_INVALIDVERTEXFORMAT) << "a format without normals";
    EXPECT_EQ(destination7->ProcessVerticesStrided(D3DVOP_TRANSFORM, 0, 4, &strided, untransformedFormat, device7, 0),
              DDERR_INVALIDPARAMS) << "no arrays";
    EXPECT_EQ(destination7->Optimize(nullptr, 0), DD_OK);
    ASSERT_EQ(destination7->Lock(0, &data, nullptr), DD_OK);
    // The first and the last of the 128 bytes still carry the marker, at offsets 0 and 127.
    EXPECT_EQ(static_cast<BYTE *>(data)[0], 0xAB);
    EXPECT_EQ(static_cast<BYTE *>(data)[4 * 32 - 1], 0xAB);
    destination7->Unlock();
    // A proxy handed out by QueryInterface holds no creation reference: the buffer lives on.
    EXPECT_EQ(destination7->Release(), 0u);
    D3DVERTEXBUFFERDESC seen = {};
    EXPECT_EQ(destination->GetVertexBufferDesc(&seen), DD_OK);
    EXPECT_EQ(seen.dwFVF, processedFormat);

    // A count of 0 for each also shows that the refused calls kept no reference to a source or
    // destination.
    for (IDirect3DVertexBuffer *buffer : {source, destination, noSpecular, noNormal})
        EXPECT_EQ(buffer->Release(), 0u);
    direct3D3->Release();
}

} // namespace
