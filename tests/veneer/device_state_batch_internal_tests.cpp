// The draw batch on a Direct3D 9 device of the test's own: draws that join, draws that
// flush, draws too large for the batch, the index checks and the pixel-centre shift of
// pre-transformed vertices, each seen in the pixels that reach the back buffer.
#include <gtest/gtest.h>

#include <vector>

#include "device_state_test_device.h"
#include "direct3d/device7.h"

using testdevice::closeColors;
using testdevice::colorText;

namespace {

// Sends draws through the Direct3D 7 device and checks them in two places: the counts and contents
// of drawBatch while the draw is still waiting, and the pixels once it has been sent. The counts
// tell whether a draw joined the waiting one, pushed it out and took its place, or went past the
// batch altogether. flush sends what is waiting and empties the batch, so drawBatch has to be
// inspected before it and waiting draws looked for on screen after it. The fixture starts each
// test on a black target with culling and depth off, so position and draw order alone decide what
// is visible.
constexpr DWORD fvfRhwDiffuse = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// The layout must match fvfRhwDiffuse: four position floats, then the diffuse colour, 20 bytes in
// all.
struct RhwVertex {
    float x, y, z, rhw;
    DWORD color;
};

// Appends two triangles, a b c and c b d, as six separate vertices. Existing contents are kept, so
// repeated calls build up one long list.
void addQuad(std::vector<RhwVertex> &vertices, float x0, float y0, float x1, float y1, DWORD color)
{
    const RhwVertex a = {x0, y0, 0.5f, 1.0f, color}, b = {x1, y0, 0.5f, 1.0f, color},
                    c = {x0, y1, 0.5f, 1.0f, color}, d = {x1, y1, 0.5f, 1.0f, color};
    for (const RhwVertex &v : {a, b, c, c, b, d})
        vertices.push_back(v);
}

// The four corners of a rectangle, for indexed draws: 0 1 2, 2 1 3.
std::vector<RhwVertex> corners(float x0, float y0, float x1, float y1, DWORD color)
{
    // The order, upper left, upper right, lower left, lower right, also forms a valid two-triangle
    // strip, which the strip test relies on.
    return {{x0, y0, 0.5f, 1.0f, color}, {x1, y0, 0.5f, 1.0f, color},
            {x0, y1, 0.5f, 1.0f, color}, {x1, y1, 0.5f, 1.0f, color}};
}
const WORD quadIndices[6] = {0, 1, 2, 2, 1, 3};

// The same constants serve as vertex colours and as expected pixels; their alpha byte is zero, and
// the clear adds its own.
constexpr DWORD background = 0x000000;
constexpr DWORD red = 0xFF0000;
constexpr DWORD green = 0x00FF00;
constexpr DWORD blue = 0x0000FF;

class DrawBatchTest : public testdevice::Device7TestDevice {
protected:
    void SetUp() override
    {
        Device7TestDevice::SetUp();
        // A fatal assertion in the base class only leaves the base's SetUp, so without this check
        // the lines below would use a device that may not exist.
        if (HasFatalFailure())
            return;
        drawWithoutCullingOrDepth();
        clear(0xFF000000 | background);
    }

    HRESULT draw(std::vector<RhwVertex> &vertices, DWORD type = D3DPT_TRIANGLELIST)
    {
        return device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(type), fvfRhwDiffuse,
                                     vertices.data(), DWORD(vertices.size()), 0);
    }

    HRESULT drawIndexed(std::vector<RhwVertex> &vertices, const WORD *indices, DWORD count)
    {
        // The interface takes a non-const index pointer, so the shared constant table needs the
        // cast.
        return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, fvfRhwDiffuse, vertices.data(),
                                            DWORD(vertices.size()), const_cast<WORD *>(indices),
                                            count, 0);
    }

    void expectPixel(UINT x, UINT y, DWORD expected, const char *what)
    {
        const DWORD actual = pixelAt(x, y);
        EXPECT_TRUE(closeColors(actual, expected))
            << what << " at (" << x << ", " << y << "): expected " << colorText(expected)
            << ", got " << colorText(actual);
    }
};

TEST_F(DrawBatchTest, TwoTriangleListsMergeIntoOneDrawAndBothRender)
{
    std::vector<RhwVertex> left, right;
    addQuad(left, 0, 0, 32, 64, red);
    addQuad(right, 32, 0, 64, 64, blue);
    ASSERT_EQ(draw(left), DD_OK);
    ASSERT_EQ(draw(right), DD_OK);
    // Six vertices and two triangles from each list, both still waiting.
    EXPECT_EQ(drawBatch.vertexCount, 12u);
    EXPECT_EQ(drawBatch.primitiveCount, 4u);
    flush();
    EXPECT_EQ(drawBatch.vertexCount, 0u);
    expectPixel(10, 30, red, "first list");
    expectPixel(50, 30, blue, "second list");
}

TEST_F(DrawBatchTest, SecondIndexedDrawRendersAtItsOwnVertices)
{
    std::vector<RhwVertex> left = corners(0, 0, 32, 64, red);
    std::vector<RhwVertex> right = corners(32, 0, 64, 64, green);
    ASSERT_EQ(drawIndexed(left, quadIndices, 6), DD_OK);
    ASSERT_EQ(drawIndexed(right, quadIndices, 6), DD_OK);
    // Fatal, because the entries read next exist only if both draws are in the batch.
    ASSERT_EQ(drawBatch.indexCount, 12u);
    // The second draw's indices count from its own first vertex, which is number 4 in the batch.
    // So 0 1 2 2 1 3 becomes 4 5 6 6 5 7: entry 6 is 4 and entry 11 is 7. Left as they were, they
    // would draw the left rectangle twice and leave the right half black.
    EXPECT_EQ(drawBatch.indices[6], 4);
    EXPECT_EQ(drawBatch.indices[11], 7);
    flush();
    expectPixel(10, 30, red, "first indexed draw");
    expectPixel(50, 30, green, "second indexed draw");
}

TEST_F(DrawBatchTest, IndexedAndUnindexedDrawsNeverShareABatch)
{
    std::vector<RhwVertex> plain, indexed = corners(32, 0, 64, 64, green);
    addQuad(plain, 0, 0, 32, 64, red);
    ASSERT_EQ(draw(plain), DD_OK);
    ASSERT_EQ(drawIndexed(indexed, quadIndices, 6), DD_OK);
    // The unindexed list was drawn; the indexed one starts a batch of its own.
    EXPECT_EQ(drawBatch.vertexCount, 4u);
    EXPECT_EQ(drawBatch.indexCount, 6u);
    // No vertices stand before this draw's own, so its indices are not moved.
    EXPECT_EQ(drawBatch.indices[0], 0);
    flush();
    expectPixel(10, 30, red, "unindexed list");
    expectPixel(50, 30, green, "indexed list");
}

// Vertices added to a strip would form extra triangles linking the two shapes, so each strip needs
// a draw of its own, even after another strip of the same format.
TEST_F(DrawBatchTest, StripsAreNeverExtended)
{
    std::vector<RhwVertex> list, strip = corners(0, 0, 32, 64, red);
    addQuad(list, 32, 0, 64, 64, blue);
    ASSERT_EQ(draw(list), DD_OK);
    ASSERT_EQ(draw(strip, D3DPT_TRIANGLESTRIP), DD_OK);
    // Four and not ten: the waiting list of six was sent when the strip arrived.
    EXPECT_EQ(drawBatch.vertexCount, 4u);
    EXPECT_EQ(drawBatch.primitiveCount, 2u);
    std::vector<RhwVertex> second = corners(0, 0, 16, 16, green);
    ASSERT_EQ(draw(second, D3DPT_TRIANGLESTRIP), DD_OK);
    // Still four and not eight, so the first strip was sent too.
    EXPECT_EQ(drawBatch.vertexCount, 4u);
    flush();
    expectPixel(50, 30, blue, "list");
    expectPixel(20, 40, red, "first strip");
    // The second strip lies over the corner of the first, so green here also shows that the draws
    // kept their order.
    expectPixel(8, 8, green, "second strip");
}

// A grid of one-pixel quads in two passes (a grey one, then the colours): the second pass
// crosses the batch's vertex bound part-way.
TEST_F(DrawBatchTest, ARunPastTheVertexBoundRendersCompletely)
{
    // Gives each pixel its own colour, so a shifted or missing quad shows up. For x = 10 and y = 3
    // it is 0x280C80: 40 in red, 12 in green.
    auto colorOf = [](UINT x, UINT y) { return DWORD((x * 4) << 16 | (y * 4) << 8 | 0x80); };
    DWORD vertexTotal = 0;
    // The grey pass lies under the coloured one. A quad lost from the second pass, or drawn too
    // early, leaves grey behind.
    for (int pass = 0; pass < 2; ++pass) {
        for (UINT y = 0; y < height; ++y) {
            std::vector<RhwVertex> row;
            for (UINT x = 0; x < width; ++x)
                addQuad(row, float(x), float(y), float(x + 1), float(y + 1),
                        0xFF000000 | (pass == 0 ? 0x808080 : colorOf(x, y)));
            ASSERT_EQ(draw(row), DD_OK);
            vertexTotal += DWORD(row.size());
            // Checked after every row: the batch must make room in time and never stand at its
            // limit.
            ASSERT_LT(drawBatch.vertexCount, batchVertexLimit);
        }
    }
    // Makes sure the run was long enough to be worth checking.
    ASSERT_GT(vertexTotal, 30000u);
    flush();
    static DWORD pixels[height][width];
    ASSERT_TRUE(readBack(pixels));
    int wrong = 0;
    // Every wrong pixel is counted, but only the first five are printed.
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            if (!closeColors(testdevice::rgb(pixels[y][x]), colorOf(x, y)) && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected "
                              << colorText(colorOf(x, y)) << ", got " << colorText(pixels[y][x]);
    EXPECT_EQ(wrong, 0);
}

TEST_F(DrawBatchTest, ADrawOfManyVerticesStartsABatchOfItsOwn)
{
    std::vector<RhwVertex> small;
    addQuad(small, 0, 0, 16, 16, red);
    ASSERT_EQ(draw(small), DD_OK);
    // A full-screen quad followed by degenerate triangles, 40,002 vertices in all.
    std::vector<RhwVertex> large;
    // Covers only the right half, so the small red draw stays visible at the left.
    addQuad(large, 32, 0, 64, 64, green);
    // The added vertices all lie on one point, so their triangles have no area and draw nothing.
    // 40,002 is a multiple of three, which leaves no partial triangle.
    large.resize(40002, RhwVertex{1, 1, 0.5f, 1, 0xFF0000FF});
    ASSERT_EQ(draw(large), DD_OK);
    // Without the six vertices of the small draw, which was sent first.
    EXPECT_EQ(drawBatch.vertexCount, 40002u);
    flush();
    expectPixel(8, 8, red, "small draw before");
    expectPixel(48, 30, green, "large draw");
}

// Eight four-float texture-coordinate sets make 148-byte vertices: 20,271 of them need more
// than the batch's 3,000,000 bytes.
TEST_F(DrawBatchTest, ADrawLargerThanTheBatchIsDrawnFromItsOwnCopy)
{
    // Position takes 16 bytes, the colour 4 and the eight sets 16 each: 16 + 4 + 128 = 148.
    DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX8;
    for (int set = 0; set < 8; ++set)
        fvf |= D3DFVF_TEXCOORDSIZE4(set);
    struct WideVertex {
        float x, y, z, rhw;
        DWORD color;
        float texture[8][4];
    };
    static_assert(sizeof(WideVertex) == 148, "four-float sets");
    // The next multiple of three above what fits: 3000000 / 148 is 20270, its remainder by three
    // is 2, and 20270 + 3 - 2 = 20271. That makes 3,000,108 bytes.
    const DWORD count = 3000000 / 148 + 3 - (3000000 / 148) % 3;
    std::vector<WideVertex> vertices(count, WideVertex{1, 1, 0.5f, 1, 0xFF0000FF, {}});
    std::vector<RhwVertex> quad;
    addQuad(quad, 0, 0, 64, 64, green);
    // The first six vertices become a green quad over the whole target; all the others lie on one
    // point and draw nothing.
    for (int i = 0; i < 6; ++i)
        vertices[i] = WideVertex{quad[i].x, quad[i].y, 0.5f, 1, quad[i].color, {}};
    // Stops the test if the batch's room grows past this draw, which would otherwise no longer
    // take the path being tested.
    ASSERT_GT(uint64_t(count) * 148, uint64_t(batchVertexByteRoom));

    std::vector<RhwVertex> before;
    addQuad(before, 0, 0, 8, 8, red);
    ASSERT_EQ(draw(before), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, fvf, vertices.data(), count, 0), DD_OK);
    // Zero also means that the small draw, waiting until then, has left the batch.
    EXPECT_EQ(drawBatch.vertexCount, 0u) << "drawn at once, past the batch";
    EXPECT_EQ(vertices[0].x, 0.0f) << "the game's vertices keep their coordinates";
    expectPixel(30, 30, green, "large draw");
}

TEST_F(DrawBatchTest, IndicesBeyondTheBatchRoomAreDrawnFromTheirOwnCopy)
{
    std::vector<RhwVertex> vertices = corners(0, 0, 64, 64, blue);
    std::vector<WORD> indices;
    // 18,000 is a multiple of six, so the loop ends on exactly that number. With only four
    // vertices, it is the indices alone that outgrow the batch.
    while (indices.size() < 18000)
        indices.insert(indices.end(), quadIndices, quadIndices + 6);
    ASSERT_EQ(drawIndexed(vertices, indices.data(), DWORD(indices.size())), DD_OK);
    EXPECT_EQ(drawBatch.indexCount, 0u);
    expectPixel(30, 30, blue, "indexed draw of 18,000 indices");
}

TEST_F(DrawBatchTest, IndicesPastTheirVerticesAreRefused)
{
    std::vector<RhwVertex> vertices = corners(0, 0, 64, 64, blue);
    // Four vertices allow indices 0 to 3, so the 4 at the end is the first invalid one.
    const WORD indices[6] = {0, 1, 2, 2, 1, 4};
    // The first triangle is valid, but the draw is refused as a whole and the batch stays empty.
    EXPECT_EQ(drawIndexed(vertices, indices, 6), DDERR_INVALIDPARAMS);
    EXPECT_EQ(drawBatch.vertexCount, 0u);
    EXPECT_EQ(drawBatch.indexCount, 0u);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, fvfRhwDiffuse, nullptr, 3, 0),
              DDERR_INVALIDPARAMS);
}

// Four vertices make one triangle; the stray vertex must not shift the next draw's triangles.
TEST_F(DrawBatchTest, APartialTriangleDoesNotShiftTheNextDraw)
{
    std::vector<RhwVertex> partial;
    addQuad(partial, 0, 0, 16, 16, red);
    partial.resize(4);
    std::vector<RhwVertex> quad;
    addQuad(quad, 32, 0, 64, 64, green);
    ASSERT_EQ(draw(partial), DD_OK);
    ASSERT_EQ(draw(quad), DD_OK);
    // Three vertices of the partial list and six of the quad. With the stray one kept it would be
    // ten, and each later triangle would begin one vertex too early.
    EXPECT_EQ(drawBatch.vertexCount, 9u);
    flush();
    // This probe and the next lie in different triangles of the quad, so both have to be intact.
    expectPixel(40, 60, green, "lower left of the second quad");
    expectPixel(60, 4, green, "upper right of the second quad");
}

// A quad from 10.3 to 20.3 covers the pixel centres 11 to 20 as it stands; moved by 0.49 it
// covers 10 to 19.
TEST_F(DrawBatchTest, PretransformedVerticesMoveOntoPixelCentres)
{
    std::vector<RhwVertex> quad;
    addQuad(quad, 10.3f, 10.3f, 20.3f, 20.3f, red);
    ASSERT_EQ(draw(quad), DD_OK);
    EXPECT_EQ(quad[0].x, 10.3f) << "the game's vertices keep their coordinates";
    float batched[2];
    // Reads x and y of the first vertex in the batch.
    memcpy(batched, drawBatch.vertices, sizeof batched);
    // 10.3 - 0.49 = 9.81, with a tolerance for float rounding.
    EXPECT_NEAR(batched[0], 9.81f, 1e-5);
    EXPECT_NEAR(batched[1], 9.81f, 1e-5);
    flush();
    expectPixel(10, 10, red, "first covered pixel");
    expectPixel(19, 19, red, "last covered pixel");
    // Column 20 would be red without the shift, just as column 10 would be black; the four probes
    // together fix all the edges.
    expectPixel(20, 15, background, "right of the quad");
    expectPixel(15, 20, background, "below the quad");
}

TEST_F(DrawBatchTest, UntransformedVerticesKeepTheirCoordinates)
{
    // floats is the vertex size counted in floats: three for the position, one for the blend
    // weight if there is one, and one for the colour. D3DFVF_XYZB1 (0x006) contains the bit of
    // D3DFVF_XYZRHW (0x004), so a check of that bit alone would shift these vertices by mistake.
    struct Case {
        DWORD fvf;
        unsigned floats;
    } cases[] = {{D3DFVF_XYZ | D3DFVF_DIFFUSE, 4}, {D3DFVF_XYZB1 | D3DFVF_DIFFUSE, 5}};
    for (const Case &c : cases) {
        float vertices[3][5] = {{10, 20, 0.5f, 0, 0}, {11, 20, 0.5f, 0, 0}, {10, 21, 0.5f, 0, 0}};
        std::vector<float> packed;
        // Copies only the first c.floats values of each row, so the vertices lie as close together
        // as the format demands.
        for (auto &v : vertices)
            packed.insert(packed.end(), v, v + c.floats);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, c.fvf, packed.data(), 3, 0), DD_OK);
        float batched[2];
        memcpy(batched, drawBatch.vertices, sizeof batched);
        EXPECT_EQ(batched[0], 10.0f) << "fvf " << c.fvf;
        EXPECT_EQ(batched[1], 20.0f) << "fvf " << c.fvf;
        // Empties the batch so that the next format's first vertex is again at its start, where
        // the copy reads.
        flush();
    }
}

TEST_F(DrawBatchTest, StridedArraysAreInterleavedAndDrawn)
{
    std::vector<RhwVertex> quad;
    // Only the positions are used from this quad. Its colour is 0, so the blue pixel can come only
    // from the separate colour array.
    addQuad(quad, 0, 0, 64, 64, 0);
    float positions[6][4];
    DWORD colors[6];
    for (int i = 0; i < 6; ++i) {
        positions[i][0] = quad[i].x;
        positions[i][1] = quad[i].y;
        positions[i][2] = 0.5f;
        positions[i][3] = 1.0f;
        colors[i] = 0xFF000000 | blue;
    }
    D3DDRAWPRIMITIVESTRIDEDDATA data = {};
    data.position.lpvData = positions;
    // Each array has its own stride, 16 bytes for positions and 4 for colours, unlike the single
    // 20-byte vertex the batch needs.
    data.position.dwStride = sizeof positions[0];
    data.diffuse.lpvData = colors;
    data.diffuse.dwStride = sizeof colors[0];
    ASSERT_EQ(device->DrawPrimitiveStrided(D3DPT_TRIANGLELIST, fvfRhwDiffuse, &data, 6, 0), DD_OK);
    flush();
    expectPixel(30, 30, blue, "strided quad");
}

TEST_F(DrawBatchTest, WithoutADeviceDrawsAppendNothing)
{
    // The pointer is put back at the end of the test. Only non-fatal checks stand in between,
    // since a fatal one would return early and leave the record without its device.
    d9::IDirect3DDevice9 *saved = deviceRecord.direct3DDevice9;
    deviceRecord.direct3DDevice9 = nullptr;
    std::vector<RhwVertex> quad;
    addQuad(quad, 0, 0, 64, 64, red);
    // The draw still reports success, so a game notices nothing.
    EXPECT_EQ(draw(quad), DD_OK);
    EXPECT_EQ(drawBatch.vertexCount, 0u);
    deviceRecord.direct3DDevice9 = saved;
}

} // namespace
