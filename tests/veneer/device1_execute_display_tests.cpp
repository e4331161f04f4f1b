// Execute of the version-1 device, read back through Lock of the surface the device was asked
// of: triangles and lines on their pixels, render states, status and branches, EXIT, faulty
// buffers, the colour-keyed texture and the alpha of the legacy blends.
#include "device1_support.h"
#include "surface_support.h"

#include <algorithm>

namespace {

using namespace device1_support;

constexpr DWORD opaque(const NamedColour &colour)
{
    return 0xFF000000 | colour.rgb;
}

class Device1Execute : public Device1Fixture {
protected:
    void SetUp() override
    {
        Device1Fixture::SetUp();
        target = createRenderTarget();
        ASSERT_NE(target, nullptr);
        fill(target, blue);
        device = queryDevice(target);
        ASSERT_NE(device, nullptr);
    }

    // A texture of 64 x 64 pixels whose left half is `left` and right half `right`, in the
    // given format, with a source colour key when `keyed`.
    IDirectDrawSurface7 *texture(const DDPIXELFORMAT &format, DWORD left, DWORD right, bool keyed, DWORD key = 0)
    {
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (keyed ? DDSD_CKSRCBLT : 0);
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.dwWidth = desc.dwHeight = 64;
        desc.ddpfPixelFormat = format;
        desc.ddckCKSrcBlt.dwColorSpaceLowValue = desc.ddckCKSrcBlt.dwColorSpaceHighValue = key;
        IDirectDrawSurface7 *surface = createSurface(desc);
        if (!surface)
            return nullptr;
        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof locked;
        EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        const DWORD bytes = format.dwRGBBitCount / 8;
        for (DWORD y = 0; y < 64; ++y)
            for (DWORD x = 0; x < 64; ++x)
                memcpy(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch + x * bytes,
                       x < 32 ? &left : &right, bytes);
        EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
        return surface;
    }
    DWORD handleOf(IDirectDrawSurface7 *surface)
    {
        IDirect3DTexture *texture = nullptr;
        EXPECT_EQ(surface->QueryInterface(IID_IDirect3DTexture, reinterpret_cast<void **>(&texture)), S_OK);
        D3DTEXTUREHANDLE handle = 0;
        if (texture) {
            EXPECT_EQ(texture->GetHandle(device, &handle), DD_OK);
            texture->Release();
        }
        return handle;
    }

    IDirectDrawSurface7 *target = nullptr;
    IDirect3DDevice *device = nullptr;
};

TEST_F(Device1Execute, TwoTrianglesAreDrawnTheBufferStaysAsItWasAndAgainGivesTheSamePixels)
{
    ExecuteBufferWriter writer;
    const WORD quad = writer.rectangle(40, 30, 120, 90, opaque(red));
    writer.rectangleTriangles(quad).exit();
    IDirect3DExecuteBuffer *buffer = createBuffer(device);
    ASSERT_TRUE(writer.writeInto(buffer));
    D3DEXECUTEBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(buffer->Lock(&desc), DD_OK);
    const std::vector<BYTE> before(static_cast<BYTE *>(desc.lpData), static_cast<BYTE *>(desc.lpData) + 1024);

    ASSERT_EQ(executeScene(device, buffer), DD_OK);
    SurfacePixels first = lockedPixels(target);
    ASSERT_EQ(first.width, width);
    EXPECT_PIXEL_COLOUR(first, 40, 30, red);
    EXPECT_PIXEL_COLOUR(first, 119, 89, red);
    EXPECT_PIXEL_COLOUR(first, 80, 60, red);
    EXPECT_PIXEL_COLOUR(first, 39, 60, blue);
    EXPECT_PIXEL_COLOUR(first, 120, 60, blue);
    EXPECT_PIXEL_COLOUR(first, 80, 29, blue);
    EXPECT_PIXEL_COLOUR(first, 80, 90, blue);
    EXPECT_EQ(memcmp(before.data(), desc.lpData, before.size()), 0) << "Execute wrote into the game's buffer";

    fill(target, blue);
    ASSERT_EQ(executeScene(device, buffer), DD_OK);
    SurfacePixels second = lockedPixels(target);
    EXPECT_TRUE(first.data == second.data) << "the second Execute drew other pixels";
}

TEST_F(Device1Execute, LinesCoverExactlyTheirPixelsAndTheCullModeIsBackAfterThem)
{
    ExecuteBufferWriter writer;
    writer.vertex(10, 20, opaque(green)).vertex(30, 20, opaque(green));   // across
    writer.vertex(50, 10, opaque(yellow)).vertex(50, 30, opaque(yellow)); // down
    // Off the pixel grid: a shift towards the pixel centres would move it by one pixel.
    writer.vertex(10.4f, 40.4f, opaque(green)).vertex(20.4f, 40.4f, opaque(green));
    const WORD culled = writer.rectangle(100, 100, 140, 140, opaque(red));
    D3DLINE across = {}, down = {};
    across.v1 = 0;
    across.v2 = 1;
    down.v1 = 3; // drawn from its lower end: the ends are put in order
    down.v2 = 2;
    // Clockwise triangles are culled from here on; a line in between must not undo that.
    writer.renderStates({{D3DRENDERSTATE_CULLMODE, D3DCULL_CW}});
    D3DLINE offGrid = {};
    offGrid.v1 = 4;
    offGrid.v2 = 5;
    writer.op<D3DLINE>(D3DOP_LINE, {across, down, offGrid});
    writer.rectangleTriangles(culled).exit();
    ASSERT_EQ(execute(device, writer), DD_OK);

    SurfacePixels pixels = lockedPixels(target);
    for (DWORD x = 10; x < 30; ++x)
        EXPECT_PIXEL_COLOUR(pixels, x, 20, green);
    EXPECT_PIXEL_COLOUR(pixels, 9, 20, blue);
    EXPECT_PIXEL_COLOUR(pixels, 30, 20, blue);
    EXPECT_PIXEL_COLOUR(pixels, 20, 19, blue);
    EXPECT_PIXEL_COLOUR(pixels, 20, 21, blue);
    for (DWORD y = 10; y < 30; ++y)
        EXPECT_PIXEL_COLOUR(pixels, 50, y, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 49, 20, blue);
    EXPECT_PIXEL_COLOUR(pixels, 51, 20, blue);
    EXPECT_PIXEL_COLOUR(pixels, 50, 9, blue);
    EXPECT_PIXEL_COLOUR(pixels, 50, 30, blue);
    EXPECT_PIXEL_COLOUR(pixels, 10, 40, blue);
    EXPECT_PIXEL_COLOUR(pixels, 11, 40, green);
    EXPECT_PIXEL_COLOUR(pixels, 20, 40, green);
    EXPECT_PIXEL_COLOUR(pixels, 21, 40, blue);
    {
        SCOPED_TRACE("the clockwise rectangle was not culled");
        EXPECT_PIXEL_COLOUR(pixels, 120, 120, blue);
    }
}

// More lines and triangles in one instruction than one draw of the batch holds: the last
// ones, which land in the second part, are drawn too.
TEST_F(Device1Execute, InstructionsBiggerThanTheBatchAreDrawnInParts)
{
    ExecuteBufferWriter writer;
    const WORD early = writer.rectangle(10, 10, 60, 60, opaque(red));
    const WORD late = writer.rectangle(100, 10, 150, 60, opaque(green));
    writer.vertex(10, 100, opaque(yellow)).vertex(60, 100, opaque(yellow));
    writer.vertex(100, 120, opaque(white)).vertex(150, 120, opaque(white));
    const WORD lineStart = WORD(late + 4);

    std::vector<D3DTRIANGLE> triangles(6000);
    for (size_t i = 0; i < triangles.size(); ++i) {
        const WORD first = i + 2 < triangles.size() ? early : late;
        D3DTRIANGLE &t = triangles[i];
        t.v1 = WORD(first + (i % 2));
        t.v2 = WORD(first + (i % 2 ? 3 : 1));
        t.v3 = WORD(first + 2);
    }
    std::vector<D3DLINE> lines(16000);
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        lines[i].v1 = WORD(lineStart + (last ? 2 : 0));
        lines[i].v2 = WORD(lineStart + (last ? 3 : 1));
    }
    writer.op(D3DOP_TRIANGLE, triangles).op(D3DOP_LINE, lines).exit();
    IDirect3DExecuteBuffer *buffer = createBuffer(device, 256 * 1024);
    ASSERT_TRUE(writer.writeInto(buffer));
    ASSERT_EQ(executeScene(device, buffer), DD_OK);

    SurfacePixels pixels = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(pixels, 30, 30, red);
    EXPECT_PIXEL_COLOUR(pixels, 120, 30, green);
    EXPECT_PIXEL_COLOUR(pixels, 30, 100, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 120, 120, white);
}

struct BranchCase {
    const char *name;
    DWORD status;
    BOOL negate;
    bool skipped; // the block between the branch and its target is not drawn
};

class Device1Branch : public Device1Execute, public testing::WithParamInterface<BranchCase> {};

TEST_P(Device1Branch, TheStatusSetBeforeDecidesWhetherTheBlockRuns)
{
    const BranchCase &c = GetParam();
    ExecuteBufferWriter writer;
    const WORD skippable = writer.rectangle(10, 10, 60, 60, opaque(red));
    const WORD after = writer.rectangle(100, 10, 150, 60, opaque(green));
    const WORD behindExit = writer.rectangle(200, 10, 250, 60, opaque(yellow));
    writer.setStatus(c.status);
    const size_t branch = writer.branch(1, 1, c.negate);
    writer.rectangleTriangles(skippable);
    writer.branchLandsHere(branch);
    writer.rectangleTriangles(after).exit();
    writer.rectangleTriangles(behindExit);
    IDirect3DExecuteBuffer *buffer = createBuffer(device);
    ASSERT_TRUE(writer.writeInto(buffer));
    ASSERT_EQ(executeScene(device, buffer), DD_OK);

    SurfacePixels pixels = lockedPixels(target);
    if (c.skipped)
        EXPECT_PIXEL_COLOUR(pixels, 30, 30, blue);
    else
        EXPECT_PIXEL_COLOUR(pixels, 30, 30, red);
    EXPECT_PIXEL_COLOUR(pixels, 120, 30, green);
    {
        SCOPED_TRACE("an instruction behind EXIT was carried out");
        EXPECT_PIXEL_COLOUR(pixels, 220, 30, blue);
    }
    D3DEXECUTEDATA data = {};
    ASSERT_EQ(buffer->GetExecuteData(&data), DD_OK);
    EXPECT_EQ(data.dsStatus.dwStatus, c.status) << "SETSTATUS is kept in the buffer's status";
}

const BranchCase branchCases[] = {
    {"TakenWhenTheMaskedStatusMatches", 1, FALSE, true},
    {"NotTakenWhenItDiffers", 2, FALSE, false},
    {"NegatedNotTakenWhenItMatches", 1, TRUE, false},
    {"NegatedTakenWhenItDiffers", 0, TRUE, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, Device1Branch, testing::ValuesIn(branchCases),
                         [](const testing::TestParamInfo<BranchCase> &info) { return std::string(info.param.name); });

TEST_F(Device1Execute, AFaultyInstructionIsRefusedAndNothingFromItOnIsDrawn)
{
    ExecuteBufferWriter writer;
    const WORD drawn = writer.rectangle(10, 10, 60, 60, opaque(red));
    const WORD never = writer.rectangle(100, 10, 150, 60, opaque(green));
    writer.rectangleTriangles(drawn);
    D3DTRIANGLE outside = {};
    outside.v1 = 0;
    outside.v2 = 1;
    outside.v3 = 8; // one past the last vertex
    writer.op<D3DTRIANGLE>(D3DOP_TRIANGLE, {outside});
    writer.rectangleTriangles(never).exit();
    ASSERT_EQ(execute(device, writer), DDERR_INVALIDPARAMS);
    SurfacePixels pixels = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(pixels, 30, 30, red);
    EXPECT_PIXEL_COLOUR(pixels, 120, 30, blue);

    // Ranges that leave the buffer are refused before anything is read.
    IDirect3DExecuteBuffer *buffer = createBuffer(device, 256);
    D3DEXECUTEDATA outsideRanges[3] = {};
    for (D3DEXECUTEDATA &data : outsideRanges)
        data.dwSize = sizeof data;
    outsideRanges[0].dwVertexCount = 9; // 288 bytes of vertices in 256
    outsideRanges[1].dwInstructionOffset = 0xFFFFFFF0;
    outsideRanges[1].dwInstructionLength = 0x20;
    outsideRanges[2].dwVertexOffset = 0xFFFFFFE0;
    outsideRanges[2].dwVertexCount = 0x08000001; // wraps in 32 bits
    for (D3DEXECUTEDATA &data : outsideRanges) {
        ASSERT_EQ(buffer->SetExecuteData(&data), DD_OK);
        EXPECT_EQ(executeScene(device, buffer), DDERR_INVALIDPARAMS);
    }
}

// A handle that names none of our surfaces unbinds the texture bound before it, and what
// follows in the buffer is carried out, untextured.
TEST_F(Device1Execute, ATextureHandleThatNamesNoSurfaceDrawsUntexturedAndTheBufferGoesOn)
{
    IDirectDrawSurface7 *greenTexture = texture(rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0), 0x07E0, 0x07E0, false);
    ASSERT_NE(greenTexture, nullptr);
    ExecuteBufferWriter writer;
    const WORD quad = writer.rectangle(10, 10, 60, 60, opaque(white));
    BYTE notASurface[256] = {};
    writer.renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(greenTexture)},
                         {D3DRENDERSTATE_TEXTUREHANDLE, DWORD(reinterpret_cast<UINT_PTR>(notASurface))}});
    writer.rectangleTriangles(quad).exit();
    EXPECT_EQ(execute(device, writer), DD_OK);
    SurfacePixels pixels = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(pixels, 30, 30, white);
}

TEST_F(Device1Execute, AColourKeyedTextureDiscardsItsKeyColourWhateverColorKeyEnableSays)
{
    IDirectDrawSurface7 *keyed = texture(rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0), 0xF81F, 0x07E0, true, 0xF81F);
    ASSERT_NE(keyed, nullptr);
    ExecuteBufferWriter writer;
    const WORD quad = writer.rectangle(0, 0, 64, 64, opaque(white));
    writer.renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(keyed)},
                         {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE},
                         {D3DRENDERSTATE_COLORKEYENABLE, FALSE}});
    writer.rectangleTriangles(quad).exit();
    ASSERT_EQ(execute(device, writer), DD_OK);

    SurfacePixels pixels = lockedPixels(target);
    {
        SCOPED_TRACE("the key colour was drawn");
        EXPECT_PIXEL_COLOUR(pixels, 10, 32, blue);
    }
    EXPECT_PIXEL_COLOUR(pixels, 50, 32, green);
}

TEST_F(Device1Execute, AReleasedTextureIsNeverLookedInto)
{
    IDirectDrawSurface7 *keyed = texture(rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0), 0xF81F, 0x07E0, true, 0xF81F);
    ASSERT_NE(keyed, nullptr);
    ExecuteBufferWriter bind;
    bind.renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(keyed)}}).exit();
    ASSERT_EQ(execute(device, bind), DD_OK);
    surfaces.erase(std::find(surfaces.begin(), surfaces.end(), keyed));
    keyed->Release();

    // The shadow still holds the old handle; the draw that looks at its colour key must not
    // read the freed surface.
    ExecuteBufferWriter writer;
    const WORD quad = writer.rectangle(0, 0, 64, 64, opaque(red));
    writer.renderStates({{D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE}});
    writer.rectangleTriangles(quad).exit();
    EXPECT_EQ(execute(device, writer), DD_OK);
}

struct AlphaCase {
    const char *name;
    DWORD blend;
};

class Device1LegacyAlpha : public Device1Execute, public testing::WithParamInterface<AlphaCase> {};

// Half-transparent red texels under half-transparent white vertices, blended over blue:
// the texture's alpha times the vertex alpha is a quarter.
TEST_P(Device1LegacyAlpha, TakesTheTexturesAlphaTimesTheVertexAlpha)
{
    IDirectDrawSurface7 *halfRed =
        texture(rgbFormat(32, DDPF_RGB | DDPF_ALPHAPIXELS, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 0x80FF0000, 0x80FF0000, false);
    ASSERT_NE(halfRed, nullptr);
    ExecuteBufferWriter writer;
    const WORD quad = writer.rectangle(0, 0, 64, 64, 0x80FFFFFF);
    writer.renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(halfRed)},
                         {D3DRENDERSTATE_TEXTUREMAPBLEND, GetParam().blend},
                         {D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
                         {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
                         {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA}});
    writer.rectangleTriangles(quad).exit();
    ASSERT_EQ(execute(device, writer), DD_OK);

    SurfacePixels pixels = lockedPixels(target);
    const NamedColour quarterRedOverBlue = {"a quarter of red over blue", 0x004000BF};
    EXPECT_PIXEL_COLOUR(pixels, 32, 32, quarterRedOverBlue);
}

const AlphaCase alphaCases[] = {
    {"Modulate", D3DTBLEND_MODULATE},
    {"ModulateAlpha", D3DTBLEND_MODULATEALPHA},
};
INSTANTIATE_TEST_SUITE_P(Cases, Device1LegacyAlpha, testing::ValuesIn(alphaCases),
                         [](const testing::TestParamInfo<AlphaCase> &info) { return std::string(info.param.name); });

TEST_F(Device1Execute, DrawingMarksTheZBufferWhileDepthWritesAreOn)
{
    IDirectDrawSurface7 *depthTarget = createRenderTarget();
    ASSERT_NE(depthTarget, nullptr);
    IDirectDrawSurface7 *depth = attachZBuffer(depthTarget);
    ASSERT_NE(depth, nullptr);
    IDirect3DDevice *depthDevice = queryDevice(depthTarget);
    ASSERT_NE(depthDevice, nullptr);

    ExecuteBufferWriter writer;
    const WORD quad = writer.rectangle(0, 0, 64, 64, opaque(red));
    for (D3DTLVERTEX &vertex : writer.vertices)
        vertex.sz = 0.25f;
    writer.renderStates({{D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
                         {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
                         {D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS}});
    writer.rectangleTriangles(quad).exit();
    // The first read-back turns the Z buffer into a readable depth texture, cleared; what
    // is drawn after it shows through Lock.
    ASSERT_EQ(execute(depthDevice, writer), DD_OK);
    lockedPixels(depth);
    ASSERT_EQ(execute(depthDevice, writer), DD_OK);

    SurfacePixels depths = lockedPixels(depth);
    ASSERT_EQ(depths.bytes, 2u);
    const DWORD seen = depths.at(32, 32);
    EXPECT_NEAR(double(seen), 0.25 * 0xFFFF, 0x200) << "Lock of the Z buffer did not show the depth drawn";
}

TEST_F(Device1Execute, TheDeviceDrawsIntoTheSurfaceItWasAskedOfNotTheFirstBackBuffer)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    desc.dwBackBufferCount = 1;
    IDirectDrawSurface7 *primary = createSurface(desc);
    ASSERT_NE(primary, nullptr);
    DDSCAPS2 caps = {};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface7 *back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
    surfaces.push_back(back);
    fill(back, black);

    IDirectDrawSurface7 *offscreen = createRenderTarget();
    ASSERT_NE(offscreen, nullptr);
    fill(offscreen, blue);
    IDirect3DDevice *offscreenDevice = queryDevice(offscreen);
    ASSERT_NE(offscreenDevice, nullptr);
    ExecuteBufferWriter writer;
    writer.rectangleTriangles(writer.rectangle(10, 10, 60, 60, opaque(red))).exit();
    ASSERT_EQ(execute(offscreenDevice, writer), DD_OK);

    SurfacePixels drawn = lockedPixels(offscreen);
    EXPECT_PIXEL_COLOUR(drawn, 30, 30, red);
    SurfacePixels untouched = lockedPixels(back);
    EXPECT_PIXEL_COLOUR(untouched, 30, 30, black);
}

} // namespace
