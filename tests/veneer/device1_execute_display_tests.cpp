// Execute of the version-1 device, read back through Lock of the surface the device was asked
// of: triangles and lines on their pixels, render states, status and branches, EXIT, faulty
// buffers, the colour-keyed texture and the alpha of the legacy blends.
#include "device1_support.h"
#include "surface_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

using namespace device1_support;

// Puts full alpha above the 24 colour bits, so 0x004000BF becomes 0xFF4000BF. Vertex colours carry
// alpha, while the colours that the pixel checks are given are plain rgb.
constexpr DWORD opaque(const NamedColour &colour)
{
    return 0xFF000000 | colour.rgb;
}

// Base of the tests of the version-1 device. SetUp leaves a blue render target and a device
// queried from that surface, so blue in a check means that nothing was drawn there. A test then
// writes instructions with ExecuteBufferWriter, executes them and reads the pixels back through
// lockedPixels.
class Device1Execute : public Device1Fixture {
protected:
    // The background has to be filled before a test draws. A failed ASSERT here is a fatal failure
    // in SetUp, after which GoogleTest skips the test body, so tests may use target and device
    // without checking them again.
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
        // The key flag is set just for a keyed texture. The key value below is filled in either
        // way, but without DDSD_CKSRCBLT it is not a valid field of the description.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | (keyed ? DDSD_CKSRCBLT : 0);
        desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
        desc.dwWidth = desc.dwHeight = 64;
        desc.ddpfPixelFormat = format;
        // Low and high end of the key range are the same value, so exactly one colour is the key.
        desc.ddckCKSrcBlt.dwColorSpaceLowValue = desc.ddckCKSrcBlt.dwColorSpaceHighValue = key;
        IDirectDrawSurface7 *surface = createSurface(desc);
        if (!surface)
            return nullptr;
        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof locked;
        EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        // Two bytes for a 16-bit format, four for a 32-bit one. The copy below takes that many low
        // bytes of the DWORD, which come first on a little-endian machine: 0xF81F is stored as 1F
        // F8. Rows are stepped by lPitch, because a surface's rows may be longer than 64 pixels'
        // worth of bytes.
        const DWORD bytes = format.dwRGBBitCount / 8;
        for (DWORD y = 0; y < 64; ++y)
            for (DWORD x = 0; x < 64; ++x)
                memcpy(static_cast<BYTE *>(locked.lpSurface) + y * locked.lPitch + x * bytes,
                       x < 32 ? &left : &right, bytes);
        EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
        return surface;
    }
    // Gets the texture handle that a TEXTUREHANDLE state or a TEXTURELOAD takes. The interface is
    // released again before returning, so the handle holds no reference and the caller must keep
    // the surface alive for as long as it is to be drawn. The handle is asked for with the member
    // device, so a test that switches devices has to set that member first. Returns 0 if the
    // surface has no texture interface.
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

    // A test that releases a surface itself first takes it out of the surfaces list, and likewise
    // a device out of devices1.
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
    // A copy of the first 1024 bytes as they were before Execute. desc.lpData is read again after
    // the Execute to compare against it, so the test does not unlock the buffer in between.
    const std::vector<BYTE> before(static_cast<BYTE *>(desc.lpData), static_cast<BYTE *>(desc.lpData) + 1024);

    ASSERT_EQ(executeScene(device, buffer), DD_OK);
    SurfacePixels first = lockedPixels(target);
    ASSERT_EQ(first.width, width);
    // The rectangle's right and bottom edges are exclusive: 40..120 by 30..90 covers columns 40 to
    // 119 and rows 30 to 89. Two opposite corners and the middle must be red, and the pixel just
    // outside each of the four edges must still be blue.
    EXPECT_PIXEL_COLOUR(first, 40, 30, red);
    EXPECT_PIXEL_COLOUR(first, 119, 89, red);
    EXPECT_PIXEL_COLOUR(first, 80, 60, red);
    EXPECT_PIXEL_COLOUR(first, 39, 60, blue);
    EXPECT_PIXEL_COLOUR(first, 120, 60, blue);
    EXPECT_PIXEL_COLOUR(first, 80, 29, blue);
    EXPECT_PIXEL_COLOUR(first, 80, 90, blue);
    EXPECT_EQ(memcmp(before.data(), desc.lpData, before.size()), 0) << "Execute wrote into the game's buffer";

    // Without a fresh background the red of the first run would still be there, and a second
    // Execute that drew nothing would pass.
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
    // This rectangle's winding is the one that D3DCULL_CW removes. It is drawn after the lines, so
    // it shows up if drawing a line leaves culling switched off.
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
    // A line leaves out its end pixel: from x 10 to 30 it covers 10 to 29. The vertical one covers
    // rows 10 to 29 although it is given from its lower end; drawn in the order given, it would
    // cover row 30 and miss row 10.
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
    // From x 10.4 to 20.4 the line covers the whole-numbered columns in between, 11 to 20, and y
    // 40.4 falls on row 40. Columns 10 and 21 are its blue neighbours.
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
    // The two rectangles take vertices 0-3 and 4-7, so the single vertices start at 8: the yellow
    // line is 8-9 and the white one 10-11.
    const WORD lineStart = WORD(late + 4);

    std::vector<D3DTRIANGLE> triangles(6000);
    for (size_t i = 0; i < triangles.size(); ++i) {
        // The last two triangles, 5998 and 5999, use the green rectangle and the rest repeat the
        // red one. Green can therefore appear only if the very end of the instruction is drawn.
        const WORD first = i + 2 < triangles.size() ? early : late;
        D3DTRIANGLE &t = triangles[i];
        // Even triangles take corners 0, 1, 2 and odd ones 1, 3, 2, so each pair fills one
        // rectangle, with both halves wound the same way. Triangle 5998 is 4, 5, 6 and 5999 is 5,
        // 7, 6.
        t.v1 = WORD(first + (i % 2));
        t.v2 = WORD(first + (i % 2 ? 3 : 1));
        t.v3 = WORD(first + 2);
    }
    std::vector<D3DLINE> lines(16000);
    for (size_t i = 0; i < lines.size(); ++i) {
        // The first 15999 lines lie on top of each other in yellow; just the last one is white, on
        // its own row.
        const bool last = i + 1 == lines.size();
        lines[i].v1 = WORD(lineStart + (last ? 2 : 0));
        lines[i].v2 = WORD(lineStart + (last ? 3 : 1));
    }
    writer.op(D3DOP_TRIANGLE, triangles).op(D3DOP_LINE, lines).exit();
    // The instructions need far more room than a small buffer has: 6000 triangles of 8 bytes and
    // 16000 lines of 4 bytes are 112000 bytes, before the vertices and the instruction headers.
    IDirect3DExecuteBuffer *buffer = createBuffer(device, 256 * 1024);
    ASSERT_TRUE(writer.writeInto(buffer));
    ASSERT_EQ(executeScene(device, buffer), DD_OK);

    SurfacePixels pixels = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(pixels, 30, 30, red);
    EXPECT_PIXEL_COLOUR(pixels, 120, 30, green);
    EXPECT_PIXEL_COLOUR(pixels, 30, 100, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 120, 120, white);
}

// One run of the branch test: the status that SETSTATUS writes, whether the branch is negated, and
// whether the block behind the branch is expected to be jumped over.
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
    // Mask and value are both 1. Status 1 gives 1 & 1 = 1, a match, and the branch is taken;
    // status 2 gives 2 & 1 = 0, no match, and the block runs. Negation swaps the two outcomes. The
    // branch is written before its target is known, so its position is kept for branchLandsHere,
    // which is called once the block is in place.
    const size_t branch = writer.branch(1, 1, c.negate);
    writer.rectangleTriangles(skippable);
    writer.branchLandsHere(branch);
    writer.rectangleTriangles(after).exit();
    // These triangles stand behind EXIT in the same buffer, so yellow on the target would mean
    // that execution ran past the end.
    writer.rectangleTriangles(behindExit);
    IDirect3DExecuteBuffer *buffer = createBuffer(device);
    ASSERT_TRUE(writer.writeInto(buffer));
    ASSERT_EQ(executeScene(device, buffer), DD_OK);

    SurfacePixels pixels = lockedPixels(target);
    if (c.skipped)
        EXPECT_PIXEL_COLOUR(pixels, 30, 30, blue);
    else
        EXPECT_PIXEL_COLOUR(pixels, 30, 30, red);
    // Green must appear in both outcomes: it shows that a taken branch lands on the next
    // instruction and that an untaken one goes on to it.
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
// The case names become part of the test names. GoogleTest accepts only letters, digits and
// underscores there and wants them unique, which is why they are written as single words.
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
    // The error stops the buffer at the faulty triangle but does not take back what came before
    // it: the red rectangle must be on the target even though Execute fails.
    ASSERT_EQ(execute(device, writer), DDERR_INVALIDPARAMS);
    SurfacePixels pixels = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(pixels, 30, 30, red);
    EXPECT_PIXEL_COLOUR(pixels, 120, 30, blue);

    // Ranges that leave the buffer are refused before anything is read.
    IDirect3DExecuteBuffer *buffer = createBuffer(device, 256);
    // Three ranges that do not fit a 256-byte buffer. SetExecuteData is expected to accept them;
    // it is Execute that has to refuse them.
    D3DEXECUTEDATA outsideRanges[3] = {};
    for (D3DEXECUTEDATA &data : outsideRanges)
        data.dwSize = sizeof data;
    outsideRanges[0].dwVertexCount = 9; // 288 bytes of vertices in 256
    // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits. A check that adds the two without widening would take
    // the end of the range to be byte 16, well inside the buffer.
    outsideRanges[1].dwInstructionOffset = 0xFFFFFFF0;
    outsideRanges[1].dwInstructionLength = 0x20;
    outsideRanges[2].dwVertexOffset = 0xFFFFFFE0;
    // 0x08000001 vertices of 32 bytes are 0x100000020 bytes, which is 0x20 in 32 bits, and
    // 0xFFFFFFE0 + 0x20 then wraps to 0. Both the product and the sum need more than 32 bits to be
    // seen as too large.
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
    // Real, readable memory of the test's own. Reading it raises no fault, so the handle has to be
    // recognised as naming no surface by some other means than a failed read.
    BYTE notASurface[256] = {};
    // The valid texture is bound first and replaced in the same instruction. White vertices then
    // come out white only if the green texture has really gone.
    writer.renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(greenTexture)},
                         {D3DRENDERSTATE_TEXTUREHANDLE, DWORD(reinterpret_cast<UINT_PTR>(notASurface))}});
    writer.rectangleTriangles(quad).exit();
    EXPECT_EQ(execute(device, writer), DD_OK);
    SurfacePixels pixels = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(pixels, 30, 30, white);
}

TEST_F(Device1Execute, AColourKeyedTextureDiscardsItsKeyColourWhateverColorKeyEnableSays)
{
    // The left half is filled with the key colour 0xF81F and the right half with green, so one
    // draw shows both a discarded and a kept texel.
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
        // The quad is as large as the texture, 64 pixels. Column 10 falls in the left half, where
        // the background must show through, and column 50 in the right half, where modulating with
        // white leaves the texel's green.
        EXPECT_PIXEL_COLOUR(pixels, 10, 32, blue);
    }
    EXPECT_PIXEL_COLOUR(pixels, 50, 32, green);
}

TEST_F(Device1Execute, AReleasedTextureIsNeverLookedInto)
{
    IDirectDrawSurface7 *keyed = texture(rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0), 0xF81F, 0x07E0, true, 0xF81F);
    ASSERT_NE(keyed, nullptr);
    ExecuteBufferWriter bind;
    // This buffer sets the handle and draws nothing, so that the texture is bound on the device
    // but the first draw that needs it comes after the release.
    bind.renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(keyed)}}).exit();
    ASSERT_EQ(execute(device, bind), DD_OK);
    // The test gives up the surface itself, so the pointer has to leave the list before it
    // dangles.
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

// A handle is a surface's address, which a texture made after the release may take again:
// the released texture stops showing at once, and the handle of the new one binds the new
// one, though the value is the one set before.
TEST_F(Device1Execute, AReleasedTexturesHandleTakenByANewTextureBindsTheNewOne)
{
    const DDPIXELFORMAT format = rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0);
    IDirectDrawSurface7 *redTexture = texture(format, 0xF800, 0xF800, false);
    ASSERT_NE(redTexture, nullptr);
    const DWORD handle = handleOf(redTexture);
    // Draws a white 40-pixel square at the given column. With setHandle false the buffer carries
    // no texture state at all, so the square shows whatever binding the device still has from
    // earlier buffers.
    auto drawWithHandle = [&](bool setHandle, LONG left) {
        ExecuteBufferWriter writer;
        const WORD quad = writer.rectangle(float(left), 10, float(left + 40), 50, opaque(white));
        if (setHandle)
            writer.renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, handle},
                                 {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE}});
        writer.rectangleTriangles(quad).exit();
        return execute(device, writer);
    };
    ASSERT_EQ(drawWithHandle(true, 10), DD_OK);
    surfaces.erase(std::find(surfaces.begin(), surfaces.end(), redTexture));
    redTexture->Release();
    // No handle is set here, so a texture that outlived its release in the device's state would
    // colour this square red.
    ASSERT_EQ(drawWithHandle(false, 60), DD_OK);

    // The heap hands the freed block out again within a few tries.
    IDirectDrawSurface7 *greenTexture = nullptr;
    // The textures that miss are not released inside the loop, so the addresses they took stay in
    // use and the next try gets a different one. The search ends at the first match or after 64
    // tries.
    for (int attempt = 0; attempt < 64 && !greenTexture; ++attempt) {
        IDirectDrawSurface7 *made = texture(format, 0x07E0, 0x07E0, false);
        ASSERT_NE(made, nullptr);
        if (handleOf(made) == handle)
            greenTexture = made;
    }
    ASSERT_NE(greenTexture, nullptr) << "no new texture took the released one's address";
    ASSERT_EQ(drawWithHandle(true, 110), DD_OK);

    SurfacePixels pixels = lockedPixels(target);
    EXPECT_PIXEL_COLOUR(pixels, 30, 30, red);
    {
        SCOPED_TRACE("drawn after the release");
        EXPECT_PIXEL_COLOUR(pixels, 80, 30, white);
    }
    {
        SCOPED_TRACE("drawn with the new texture's handle");
        EXPECT_PIXEL_COLOUR(pixels, 130, 30, green);
    }
}

// One legacy texture blend mode. Both modes listed below are expected to give the same alpha.
struct AlphaCase {
    const char *name;
    DWORD blend;
};

class Device1LegacyAlpha : public Device1Execute, public testing::WithParamInterface<AlphaCase> {
protected:
    // Half-transparent red texels under half-transparent white vertices, blended over blue:
    // the texture's alpha times the vertex alpha is a quarter.
    void drawAndCheckQuarterAlpha()
    {
        // A fresh background each time, because one test calls this twice and blending over the
        // first result would give another colour.
        fill(target, blue);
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
        // 0x80 is 128/255, about 0.502, and its square is about 0.252. Red is 255 x 0.252 = 64 =
        // 0x40 and blue is 255 x 0.748 = 191 = 0xBF. With just one of the two alphas, both
        // channels would come out near 0x80.
        const NamedColour quarterRedOverBlue = {"a quarter of red over blue", 0x004000BF};
        EXPECT_PIXEL_COLOUR(pixels, 32, 32, quarterRedOverBlue);
    }
};

TEST_P(Device1LegacyAlpha, TakesTheTexturesAlphaTimesTheVertexAlpha)
{
    drawAndCheckQuarterAlpha();
}

// The last device's going puts the stage operations back to their defaults: the same blend
// set on the next device must apply again.
TEST_P(Device1LegacyAlpha, AppliesAgainOnTheNextDeviceAfterTheLastOneWent)
{
    drawAndCheckQuarterAlpha();
    devices1.erase(std::find(devices1.begin(), devices1.end(), device));
    // A count of 0 shows that the device has really gone. With a reference left somewhere the
    // state would not be reset, and the second half of the test would prove nothing.
    ASSERT_EQ(device->Release(), 0u);
    // The helper draws through the member device, so assigning the new device here is enough to
    // make it run on that one.
    device = queryDevice(target);
    ASSERT_NE(device, nullptr);
    SCOPED_TRACE("on the next device");
    drawAndCheckQuarterAlpha();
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
    // The vertices are already in screen space, so sz is the depth that gets stored. It is changed
    // in the writer before the buffer is filled.
    for (D3DTLVERTEX &vertex : writer.vertices)
        vertex.sz = 0.25f;
    // With ALWAYS the draw stores its depth whatever the Z buffer holds, so the result does not
    // depend on what it was cleared to.
    writer.renderStates({{D3DRENDERSTATE_ZENABLE, D3DZB_TRUE},
                         {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
                         {D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS}});
    writer.rectangleTriangles(quad).exit();
    // The first read-back turns the Z buffer into a readable depth texture, cleared; what
    // is drawn after it shows through Lock.
    ASSERT_EQ(execute(depthDevice, writer), DD_OK);
    // The pixels returned here are not looked at; the call is made for its effect on the Z buffer.
    // The same buffer is then executed again, and it is that second drawing which is checked.
    lockedPixels(depth);
    ASSERT_EQ(execute(depthDevice, writer), DD_OK);

    SurfacePixels depths = lockedPixels(depth);
    ASSERT_EQ(depths.bytes, 2u);
    const DWORD seen = depths.at(32, 32);
    // 0.25 of a 16-bit depth is 0.25 x 65535, about 16384. The tolerance of 0x200 is 512 steps,
    // under one percent of the range.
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
    // GetAttachedSurface hands out a reference of its own, so the back buffer goes into the list
    // next to the primary surface.
    surfaces.push_back(back);
    // The back buffer and the offscreen target get different backgrounds. Red on the back buffer,
    // or none on the offscreen surface, tells which of the two the device drew into.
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

// ---- Vertices transformed and lit by the buffer ---------------------------------------

namespace {

// Takes the sixteen elements row by row, the order in which D3DMATRIX stores them. Points are row
// vectors multiplied from the left, so a translation stands in the last row. A list of more than
// sixteen numbers does not compile, but a shorter one is filled up with zeros.
D3DMATRIX matrixOf(const float (&m)[16])
{
    D3DMATRIX matrix;
    memcpy(&matrix, m, sizeof matrix);
    return matrix;
}

D3DMATRIX identity4()
{
    return matrixOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

D3DMATRIX translation(float x, float y, float z)
{
    return matrixOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

// A cube turned about y and x, 4 units in front of the eye, through a 60-degree lens.
D3DMATRIX cubeWorld()
{
    // The angles are in radians. This matrix only turns the cube; the distance of 4 units comes
    // from the view matrix that the scene sets, translation(0, 0, 4).
    const float a = 0.6f, b = 0.45f;
    const float ca = cosf(a), sa = sinf(a), cb = cosf(b), sb = sinf(b);
    // Rotation about y, then about x.
    return matrixOf({ca, sa * sb, -sa * cb, 0, 0, cb, sb, 0, sa, -ca * sb, ca * cb, 0, 0, 0, 0, 1});
}

D3DMATRIX cubeProjection()
{
    // The half angle is 0.5 radians, so h is about 1.83; w is three quarters of that, about 1.37,
    // for the 320 x 240 target. Depth becomes q - q * zn / z with q = 10/9, which is 0 at z = 1
    // and 1 at z = 10. The 1 in the third row puts z into w, so the division by w gives the
    // perspective.
    const float zn = 1, zf = 10, h = 1.0f / tanf(0.5f), w = h * 0.75f, q = zf / (zf - zn);
    return matrixOf({w, 0, 0, 0, 0, h, 0, 0, 0, 0, q, 1, 0, 0, -q * zn, 0});
}

// The six faces of a cube of edge 2, four D3DVERTEX records each, with the texture across
// every face.
std::vector<D3DVERTEX> cubeVertices()
{
    // A face is given by its normal n and two edge directions: u, along which tu grows, and v,
    // along which tv grows. The corners are n plus or minus u and v. The cube has 24 vertices, not
    // 8, because a corner has a different normal and texture position on each of its three faces.
    struct Face {
        float n[3], u[3], v[3];
    };
    const Face faces[6] = {{{0, 0, -1}, {1, 0, 0}, {0, -1, 0}}, {{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}},
                           {{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
                           {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
    std::vector<D3DVERTEX> vertices;
    for (const Face &f : faces)
        for (int corner = 0; corner < 4; ++corner) {
            // Bit 0 of the corner number picks the side along u and bit 1 the side along v. On the
            // first face corner 0 is (-1, 1, -1) with texture (0, 0), and corner 3 is (1, -1, -1)
            // with texture (1, 1).
            const float su = corner & 1 ? 1.0f : -1.0f, sv = corner & 2 ? 1.0f : -1.0f;
            D3DVERTEX v = {};
            v.x = f.n[0] + su * f.u[0] + sv * f.v[0];
            v.y = f.n[1] + su * f.u[1] + sv * f.v[1];
            v.z = f.n[2] + su * f.u[2] + sv * f.v[2];
            v.nx = f.n[0];
            v.ny = f.n[1];
            v.nz = f.n[2];
            v.tu = corner & 1 ? 1.0f : 0.0f;
            v.tv = corner & 2 ? 1.0f : 0.0f;
            vertices.push_back(v);
        }
    return vertices;
}

std::vector<WORD> cubeIndices()
{
    std::vector<WORD> indices;
    // Two triangles a face over its four corners, 0-1-2 and 1-3-2, sharing the edge 1-2. The last
    // face uses vertices 20 to 23, and the list has 36 entries.
    for (WORD face = 0; face < 6; ++face)
        for (WORD i : {0, 1, 2, 1, 3, 2})
            indices.push_back(WORD(face * 4 + i));
    return indices;
}

// The light values are shared by both versions of the cube scene. Were they written out twice, a
// change to one copy would show up as a difference between the devices.
const D3DCOLORVALUE lightColour = {{0.9f}, {0.8f}, {0.7f}, {1.0f}};
const float lightDirection[3] = {0.4f, -0.6f, 0.7f};
const DWORD ambientLight = 0x00303840;

// Adds what transforming in the buffer needs: the version-1 Direct3D object, a viewport added to
// the device, and matrix handles. SetUp leaves the viewport without a size, so a test has to give
// it one, through setScreenViewport or SetViewport2, before it executes with it.
class Device1Transform : public Device1Execute {
protected:
    void SetUp() override
    {
        Device1Execute::SetUp();
        ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D, reinterpret_cast<void **>(&direct3D1)), S_OK);
        ASSERT_EQ(direct3D1->CreateViewport(&viewport, nullptr), DD_OK);
        ASSERT_EQ(device->AddViewport(viewport), DD_OK);
    }
    void TearDown() override
    {
        // Releases the kept objects, newest first, then the viewport and the Direct3D object that
        // made it, and only then lets the base class clean up. The null checks matter because
        // TearDown also runs after a SetUp that stopped halfway.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            (*it)->Release();
        objects.clear();
        if (viewport)
            viewport->Release();
        if (direct3D1)
            direct3D1->Release();
        Device1Execute::TearDown();
    }
    // Makes a matrix on the current device and returns its handle. The value is copied because
    // SetMatrix takes a pointer to non-const. As with handleOf, the member device has to be the
    // one that will execute the buffer.
    D3DMATRIXHANDLE matrix(const D3DMATRIX &value)
    {
        D3DMATRIXHANDLE handle = 0;
        EXPECT_EQ(device->CreateMatrix(&handle), DD_OK);
        D3DMATRIX copy = value;
        EXPECT_EQ(device->SetMatrix(handle, &copy), DD_OK);
        return handle;
    }
    void setScreenViewport()
    {
        D3DVIEWPORT record = {};
        record.dwSize = sizeof record;
        record.dwWidth = width;
        record.dwHeight = height;
        // With these scales and limits x and y from -1 to 1 span the whole target: x = 0.5 lands
        // at 160 + 0.5 x 160 = 240 on a target 320 wide.
        record.dvScaleX = width / 2.0f;
        record.dvScaleY = height / 2.0f;
        record.dvMaxX = record.dvMaxY = 1;
        record.dvMaxZ = 1;
        ASSERT_EQ(viewport->SetViewport(&record), DD_OK);
    }
    // Executes the writer's content with the given viewport and clipping on. EndScene is called
    // whatever Execute returned, so a refused buffer does not leave the scene open for the next
    // one. E_FAIL means that no buffer could be made or the content did not go into it, which
    // tests can tell apart from an error of Execute itself.
    HRESULT executeThrough(const ExecuteBufferWriter &writer, IDirect3DViewport *through, DWORD size = 16384)
    {
        IDirect3DExecuteBuffer *buffer = createBuffer(device, size);
        if (!buffer || !writer.writeInto(buffer))
            return E_FAIL;
        device->BeginScene();
        const HRESULT result = device->Execute(buffer, through, D3DEXECUTE_CLIPPED);
        device->EndScene();
        return result;
    }
    // Hands the object's reference to the objects list, so TearDown releases it even if a later
    // ASSERT leaves the test early. A null pointer is passed through without being listed, so the
    // caller can still check the result.
    template <typename T>
    T *keep(T *object)
    {
        if (object)
            objects.push_back(object);
        return object;
    }
    IDirect3D *direct3D1 = nullptr;
    IDirect3DViewport *viewport = nullptr;
    std::vector<IUnknown *> objects;
};

// What a pixel grid of the cube looks like: how many pixels differ from the background,
// how many differ from the other grid by more than a few steps.
struct Comparison {
    int covered = 0;
    int different = 0;
    std::string firstDifference;
};

// Walks the size of the first grid, so the second must be at least as large. Covered pixels are
// counted in the first grid alone.
Comparison compare(const SurfacePixels &a, const SurfacePixels &b, DWORD background)
{
    Comparison result;
    for (DWORD y = 0; y < a.height; ++y)
        for (DWORD x = 0; x < a.width; ++x) {
            const DWORD p = rgbAt(a, x, y), q = rgbAt(b, x, y);
            if (p != background)
                ++result.covered;
            // A pixel is judged by its worst channel, not by the sum: 0x404040 against 0x464646 is
            // 6 in each channel and still counts as equal, while a single channel that is 7 apart
            // counts as different. The loop stops at bit 24, so alpha plays no part.
            int worst = 0;
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
            if (worst > 6) {
                // The count is raised inside the test, which holds just for the first difference;
                // its place and two colours are kept for the failure message.
                if (!result.different++) {
                    char text[80];
                    snprintf(text, sizeof text, "(%lu, %lu): %06lX against %06lX", x, y, p, q);
                    result.firstDifference = text;
                }
            }
        }
    return result;
}

// A version-1 program's scene: D3DVERTEX records through matrices, one light, a material and
// its viewport; the same scene through the version-7 device gives the same pixels.
TEST_F(Device1Transform, ALitTexturedZBufferedCubeLooksAsVersion7DrawsIt)
{
    // The render target of the fixture has no depth buffer: this scene draws into its own.
    IDirectDrawSurface7 *scene = createRenderTarget();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(attachZBuffer(scene), nullptr);
    IDirect3DDevice *device1 = queryDevice(scene);
    ASSERT_NE(device1, nullptr);
    // matrix, handleOf and executeThrough all work with this member. It has to be switched before
    // the first handle is made, because matrix, texture and material handles are asked of the
    // device that draws the scene. SetUp added the viewport to the earlier device, so it is added
    // to this one too.
    device = device1;
    ASSERT_EQ(device->AddViewport(viewport), DD_OK);
    setScreenViewport();
    IDirectDrawSurface7 *picture = texture(rgbFormat(32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0), 0xFFC040, 0x40C0FF, false);
    ASSERT_NE(picture, nullptr);

    IDirect3DLight *light = keep([&] {
        IDirect3DLight *created = nullptr;
        EXPECT_EQ(direct3D1->CreateLight(&created, nullptr), DD_OK);
        return created;
    }());
    ASSERT_NE(light, nullptr);
    // The larger light record, whose dwSize announces it and whose dwFlags says that the light is
    // on. SetLight is declared for the older D3DLIGHT, hence the cast.
    D3DLIGHT2 lightRecord = {};
    lightRecord.dwSize = sizeof lightRecord;
    lightRecord.dltType = D3DLIGHT_DIRECTIONAL;
    lightRecord.dcvColor = lightColour;
    lightRecord.dvDirection = {{lightDirection[0]}, {lightDirection[1]}, {lightDirection[2]}};
    lightRecord.dwFlags = D3DLIGHT_ACTIVE;
    ASSERT_EQ(light->SetLight(reinterpret_cast<D3DLIGHT *>(&lightRecord)), DD_OK);
    ASSERT_EQ(viewport->AddLight(light), DD_OK);
    IDirect3DMaterial *material = keep([&] {
        IDirect3DMaterial *created = nullptr;
        EXPECT_EQ(direct3D1->CreateMaterial(&created, nullptr), DD_OK);
        return created;
    }());
    ASSERT_NE(material, nullptr);
    D3DMATERIAL materialRecord = {};
    materialRecord.dwSize = sizeof materialRecord;
    materialRecord.dcvDiffuse = {{1.0f}, {1.0f}, {1.0f}, {1.0f}};
    materialRecord.dcvAmbient = {{1.0f}, {0.9f}, {0.8f}, {1.0f}};
    ASSERT_EQ(material->SetMaterial(&materialRecord), DD_OK);
    D3DMATERIALHANDLE materialHandle = 0;
    ASSERT_EQ(material->GetHandle(device, &materialHandle), DD_OK);

    const std::vector<D3DVERTEX> cube = cubeVertices();
    const std::vector<WORD> indices = cubeIndices();
    ExecuteBufferWriter writer;
    for (const D3DVERTEX &v : cube) {
        D3DTLVERTEX record;
        // D3DVERTEX and D3DTLVERTEX are both 32 bytes, and the writer just stores records. The
        // normal lands in the rhw, colour and specular fields, which mean nothing until
        // PROCESSVERTICES reads the record as an untransformed vertex with a normal.
        memcpy(&record, &v, sizeof record);
        writer.vertices.push_back(record);
    }
    const D3DMATRIXHANDLE world = matrix(cubeWorld()), view = matrix(translation(0, 0, 4)),
                          projection = matrix(cubeProjection());
    std::vector<D3DSTATE> transforms(3), lights(2);
    transforms[0].dtstTransformStateType = D3DTRANSFORMSTATE_WORLD;
    transforms[0].dwArg[0] = world;
    transforms[1].dtstTransformStateType = D3DTRANSFORMSTATE_VIEW;
    transforms[1].dwArg[0] = view;
    transforms[2].dtstTransformStateType = D3DTRANSFORMSTATE_PROJECTION;
    transforms[2].dwArg[0] = projection;
    lights[0].dlstLightStateType = D3DLIGHTSTATE_MATERIAL;
    lights[0].dwArg[0] = materialHandle;
    lights[1].dlstLightStateType = D3DLIGHTSTATE_AMBIENT;
    lights[1].dwArg[0] = ambientLight;
    D3DPROCESSVERTICES process = {};
    // The start and destination stay 0, so the 24 records are transformed and lit into the slots
    // of the same numbers, and the triangles can use the cube's own indices.
    process.dwFlags = D3DPROCESSVERTICES_TRANSFORMLIGHT;
    process.dwCount = DWORD(cube.size());
    std::vector<D3DTRIANGLE> triangles;
    for (size_t i = 0; i < indices.size(); i += 3) {
        D3DTRIANGLE t = {};
        t.v1 = indices[i];
        t.v2 = indices[i + 1];
        t.v3 = indices[i + 2];
        triangles.push_back(t);
    }
    // The matrices, the material and the ambient light go in ahead of PROCESSVERTICES, since that
    // is the instruction that uses them; triangles come last and take its results.
    writer.op<D3DSTATE>(D3DOP_STATETRANSFORM, transforms).op<D3DSTATE>(D3DOP_STATELIGHT, lights);
    writer.renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(picture)},
                         {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE},
                         {D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST},
                         {D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_NEAREST},
                         {D3DRENDERSTATE_ZENABLE, TRUE},
                         {D3DRENDERSTATE_ZWRITEENABLE, TRUE},
                         {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
                         {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE}});
    writer.op<D3DPROCESSVERTICES>(D3DOP_PROCESSVERTICES, {process}).op<D3DTRIANGLE>(D3DOP_TRIANGLE, triangles).exit();

    const DWORD background = 0x000080;
    auto clear = [&](IDirectDrawSurface7 *surface) {
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        fx.dwFillColor = background;
        ASSERT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    };
    clear(scene);
    D3DRECT all = {{0}, {0}, {LONG(width)}, {LONG(height)}};
    // The colours were filled by the Blt above, so just the depth is cleared here. With LESSEQUAL,
    // depth left in the buffer would hide parts of the cube.
    ASSERT_EQ(viewport->Clear(1, &all, D3DCLEAR_ZBUFFER), DD_OK);
    ASSERT_EQ(executeThrough(writer, viewport), DD_OK);
    const SurfacePixels first = lockedPixels(scene);

    // The same scene through the version-7 device, with its own light only.
    ASSERT_EQ(viewport->DeleteLight(light), DD_OK);
    clear(scene);
    IDirect3DDevice7 *device7 = createDevice(scene);
    ASSERT_NE(device7, nullptr);
    ASSERT_EQ(device7->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), DD_OK);
    D3DMATRIX w = cubeWorld(), v = translation(0, 0, 4), p = cubeProjection();
    device7->SetTransform(D3DTRANSFORMSTATE_WORLD, &w);
    device7->SetTransform(D3DTRANSFORMSTATE_VIEW, &v);
    device7->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &p);
    D3DVIEWPORT7 viewport7 = {0, 0, width, height, 0, 1};
    device7->SetViewport(&viewport7);
    D3DMATERIAL7 material7 = {};
    material7.dcvDiffuse = materialRecord.dcvDiffuse;
    material7.dcvAmbient = materialRecord.dcvAmbient;
    device7->SetMaterial(&material7);
    D3DLIGHT7 light7 = {};
    light7.dltType = D3DLIGHT_DIRECTIONAL;
    // The ambient part of this light stays zero, since the version-1 light has a single colour.
    // Ambient light comes from the AMBIENT state alone on both sides.
    light7.dcvDiffuse = lightColour;
    light7.dvDirection = lightRecord.dvDirection;
    device7->SetLight(0, &light7);
    device7->LightEnable(0, TRUE);
    device7->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE);
    device7->SetRenderState(D3DRENDERSTATE_AMBIENT, ambientLight);
    device7->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
    device7->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    device7->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    device7->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    device7->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device7->SetTexture(0, picture);
    // The stage settings that correspond to D3DTBLEND_MODULATE with nearest filtering in the
    // execute buffer: texture times lit vertex colour, point sampled.
    device7->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device7->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device7->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device7->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    device7->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    ASSERT_EQ(device7->BeginScene(), DD_OK);
    // Copies, because DrawIndexedPrimitive takes pointers to non-const data.
    std::vector<D3DVERTEX> model = cube;
    std::vector<WORD> modelIndices = indices;
    ASSERT_EQ(device7->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, model.data(), DWORD(model.size()),
                                            modelIndices.data(), DWORD(modelIndices.size()), 0), DD_OK);
    ASSERT_EQ(device7->EndScene(), DD_OK);
    const SurfacePixels second = lockedPixels(scene);

    const Comparison c = compare(first, second, background);
    // An eighth of a 320 x 240 target is 9600 pixels. Without this lower bound two empty pictures
    // would agree perfectly. The next check allows fewer than one covered pixel in fifty to
    // differ: below 192 if 9600 are covered.
    EXPECT_GT(c.covered, int(width * height / 8)) << "the cube is not on the screen";
    // Only the edges of faces and of the texture's halves may fall on other pixels.
    EXPECT_LT(c.different, c.covered / 50) << "first difference at " << c.firstDifference;
    // Three faces are seen, each lit differently: more than a handful of colours.
    std::vector<DWORD> colours;
    // Looks at every fourth pixel in both directions and collects the distinct colours. Three
    // faces with two texture colours each can give six, and the background adds one; unlit faces
    // would leave just three.
    for (DWORD y = 0; y < height; y += 4)
        for (DWORD x = 0; x < width; x += 4)
            if (std::find(colours.begin(), colours.end(), rgbAt(first, x, y)) == colours.end())
                colours.push_back(rgbAt(first, x, y));
    EXPECT_GE(colours.size(), 5u) << "the faces are not lit apart";
}

// Position, colours and texture position of a vertex that is already lit but not transformed. At
// 32 bytes it has the size of D3DTLVERTEX, and its colour, specular and texture fields lie at the
// same offsets, so it can be copied into a writer's vertex as it is.
struct LitRecord { // D3DLVERTEX
    float x, y, z;
    DWORD reserved, colour, specular;
    float tu, tv;
};

// D3DLVERTEX records through TRANSFORM land where the world matrix (made by MATRIXLOAD and
// MATRIXMULTIPLY) and the viewport given to Execute put them; COPY fills other slots,
// which the triangles then draw from; POINT draws its points.
TEST_F(Device1Transform, TransformedCopiedAndPointRecordsLandWhereTheyBelong)
{
    ExecuteBufferWriter writer;
    const LitRecord quad[4] = {{-0.5f, 0.5f, 0.5f, 0, opaque(red), 0, 0, 0},
                               {0.0f, 0.5f, 0.5f, 0, opaque(red), 0, 0, 0},
                               {-0.5f, 0.0f, 0.5f, 0, opaque(red), 0, 0, 0},
                               {0.0f, 0.0f, 0.5f, 0, opaque(red), 0, 0, 0}};
    for (const LitRecord &r : quad) {
        D3DTLVERTEX record;
        memcpy(&record, &r, sizeof record);
        writer.vertices.push_back(record);
    }
    const WORD stale = writer.rectangle(250, 20, 300, 60, opaque(yellow)); // slots 4-7: overwritten
    const WORD fresh = writer.rectangle(20, 20, 60, 60, opaque(green));    // records 8-11: copied
    writer.vertex(100, 200, opaque(white)).vertex(140, 200, opaque(white));
    ASSERT_EQ(stale, 4);
    ASSERT_EQ(fresh, 8);

    const D3DMATRIXHANDLE world = matrix(identity4()), right = matrix(translation(0.5f, 0, 0)),
                          down = matrix(translation(0, -0.5f, 0));
    // The destination comes first. World starts as identity, is loaded with the shift by 0.5 in x,
    // and is then multiplied by the shift by -0.5 in y, ending as a move by (0.5, -0.5). It is
    // both destination and source of the multiplication, so it must be read completely before it
    // is overwritten.
    D3DMATRIXLOAD load = {world, right};
    D3DMATRIXMULTIPLY multiply = {world, world, down};
    D3DSTATE selectWorld = {};
    selectWorld.dtstTransformStateType = D3DTRANSFORMSTATE_WORLD;
    selectWorld.dwArg[0] = world;
    D3DPROCESSVERTICES transform = {}, copy = {};
    transform.dwFlags = D3DPROCESSVERTICES_TRANSFORM | D3DPROCESSVERTICES_UPDATEEXTENTS;
    transform.dwCount = 4;
    copy.dwFlags = D3DPROCESSVERTICES_COPY;
    // Records 8 to 11, the green rectangle, go into slots 4 to 7 unchanged. Drawing rectangle 4
    // afterwards must show green at the place of record 8, not yellow at its own.
    copy.wStart = 8;
    copy.wDest = 4;
    copy.dwCount = 4;
    D3DPOINT points = {};
    points.wCount = 2;
    points.wFirst = 12;
    // The order matters: the matrix is finished before it is selected, and both vertex
    // instructions run before the first triangle. The transform covers slots 0 to 3 and the copy
    // slots 4 to 7, so neither disturbs the other.
    writer.op<D3DMATRIXLOAD>(D3DOP_MATRIXLOAD, {load})
        .op<D3DMATRIXMULTIPLY>(D3DOP_MATRIXMULTIPLY, {multiply})
        .op<D3DSTATE>(D3DOP_STATETRANSFORM, {selectWorld})
        .op<D3DPROCESSVERTICES>(D3DOP_PROCESSVERTICES, {transform, copy})
        .rectangleTriangles(0)
        .rectangleTriangles(4)
        .op<D3DPOINT>(D3DOP_POINT, {points})
        .exit();

    // The clip volume of the usual D3DVIEWPORT2 over the whole target.
    IDirect3DViewport2 *viewport2 = nullptr;
    ASSERT_EQ(viewport->QueryInterface(IID_IDirect3DViewport2, reinterpret_cast<void **>(&viewport2)), S_OK);
    // Querying added a reference of its own, which is handed over before the next ASSERT can leave
    // the test.
    keep(viewport2);
    // The clip volume starts at (-1, 1), its upper left corner, and is 2 wide and 2 high, so x and
    // y from -1 to 1 fill the target.
    D3DVIEWPORT2 record = {sizeof record, 0, 0, width, height, -1, 1, 2, 2, 0, 1};
    ASSERT_EQ(viewport2->SetViewport2(&record), DD_OK);

    // The buffer is executed by hand here because its status is read afterwards; executeThrough
    // does not hand its buffer back.
    IDirect3DExecuteBuffer *buffer = createBuffer(device);
    ASSERT_TRUE(writer.writeInto(buffer));
    device->BeginScene();
    ASSERT_EQ(device->Execute(buffer, viewport, D3DEXECUTE_CLIPPED), DD_OK);
    device->EndScene();
    const SurfacePixels pixels = lockedPixels(target);
    // (-0.5 .. 0, 0 .. 0.5) moved by (0.5, -0.5): x 160 .. 240, y 120 .. 180.
    EXPECT_PIXEL_COLOUR(pixels, 165, 125, red);
    EXPECT_PIXEL_COLOUR(pixels, 235, 175, red);
    EXPECT_PIXEL_COLOUR(pixels, 155, 150, blue);
    EXPECT_PIXEL_COLOUR(pixels, 245, 150, blue);
    EXPECT_PIXEL_COLOUR(pixels, 120, 90, blue); // where the records lie without their matrices
    EXPECT_PIXEL_COLOUR(pixels, 40, 40, green);
    EXPECT_PIXEL_COLOUR(pixels, 275, 40, blue); // the slots' own records, overwritten by the copies
    // The test leaves open which pixel a point rounds to: one white pixel within a step of the
    // place is enough. The blue pixel checked halfway between them shows that the two points were
    // not joined by a line.
    for (DWORD x : {100u, 140u}) {
        bool drawn = false;
        for (DWORD y = 199; y <= 201; ++y)
            for (DWORD dx = x - 1; dx <= x + 1; ++dx)
                drawn |= rgbAt(pixels, dx, y) == white.rgb;
        EXPECT_TRUE(drawn) << "no point near (" << x << ", 200)";
    }
    EXPECT_PIXEL_COLOUR(pixels, 120, 200, blue);

    D3DEXECUTEDATA data = {};
    data.dwSize = sizeof data;
    ASSERT_EQ(buffer->GetExecuteData(&data), DD_OK);
    // Just that the extent takes the transformed rectangle in is checked, by inequalities, so an
    // extent that is larger still passes.
    EXPECT_LE(data.dsStatus.drExtent.x1, 160);
    EXPECT_GE(data.dsStatus.drExtent.x2, 240) << "UPDATEEXTENTS takes the transformed vertices in";
    EXPECT_GE(data.dsStatus.drExtent.y2, 180);
}

// A floor that reaches from far in front of the eye to behind it, and a line along it, as a
// game draws them through TRANSFORM with clipping: each is drawn in its part in front of the
// near plane (nothing below the near edge of the floor, nothing of the line there either),
// with its texture coordinates carried to where it is cut.
TEST_F(Device1Transform, AFloorAndALineReachingBehindTheEyeAreCutAtTheNearPlane)
{
    setScreenViewport();
    // The texture runs along the depth: red where u < 0.5 (z < 2.5), green beyond.
    IDirectDrawSurface7 *halves = texture(rgbFormat(32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0), 0xFF0000, 0x00FF00, false);
    ASSERT_NE(halves, nullptr);
    ExecuteBufferWriter writer;
    const DWORD white32 = opaque(white);
    // Vertices 0 and 1 of the floor are behind the eye at z = -3, 2 and 3 are at z = 8, and u runs
    // from 0 to 1 between them: u = (z + 3) / 11, which is 0.5 at z = 2.5. The line's vertices, 4
    // and 5, run from z = -2 to 6.
    const LitRecord records[6] = {{-4, -0.5f, -3, 0, white32, 0, 0, 0}, {4, -0.5f, -3, 0, white32, 0, 0, 0},
                                  {-4, -0.5f, 8, 0, white32, 0, 1, 0},  {4, -0.5f, 8, 0, white32, 0, 1, 0},
                                  {0, -0.25f, -2, 0, opaque(yellow), 0, 0, 0},
                                  {0, -0.25f, 6, 0, opaque(yellow), 0, 0, 0}};
    for (const LitRecord &r : records) {
        D3DTLVERTEX record;
        memcpy(&record, &r, sizeof record);
        writer.vertices.push_back(record);
    }
    D3DSTATE projection = {};
    projection.dtstTransformStateType = D3DTRANSFORMSTATE_PROJECTION;
    // Only the projection is set, so the positions above are used as distances from the eye. The
    // projection puts z into w. At z = -3 dividing by w would flip the point to the upper half of
    // the screen, near row 83, so the cut has to be made before the division.
    projection.dwArg[0] = matrix(cubeProjection());
    D3DPROCESSVERTICES transform = {};
    transform.dwFlags = D3DPROCESSVERTICES_TRANSFORM;
    transform.dwCount = 6;
    D3DTRIANGLE floor[2] = {};
    // The two triangles are cut differently. The first has two corners in front and one behind,
    // which leaves a four-sided piece; the second has one in front and two behind, which leaves a
    // triangle.
    floor[0].v1 = 2, floor[0].v2 = 3, floor[0].v3 = 0;
    floor[1].v1 = 3, floor[1].v2 = 1, floor[1].v3 = 0;
    D3DLINE line = {};
    line.v1 = 4;
    line.v2 = 5;
    writer.op<D3DSTATE>(D3DOP_STATETRANSFORM, {projection})
        .op<D3DPROCESSVERTICES>(D3DOP_PROCESSVERTICES, {transform})
        .renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(halves)},
                       {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE},
                       {D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST},
                       {D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_NEAREST},
                       {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE}})
        .op<D3DTRIANGLE>(D3DOP_TRIANGLE, {floor[0], floor[1]})
        .renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, 0}})
        .op<D3DLINE>(D3DOP_LINE, {line})
        .exit();
    ASSERT_EQ(executeThrough(writer, viewport), DD_OK);

    // A point of the floor z units in front of the eye is on row 120 (1 + 0.915 / z); the
    // near plane is at z = 1, row 230; its far edge at z = 8, row 134.
    const SurfacePixels pixels = lockedPixels(target);
    // Row 190 is 70 below the middle, so z = 109.8 / 70, about 1.57, and u = 4.57 / 11, about
    // 0.42, in the red half. A cut that kept the u of the hidden corner instead of 4 / 11 at z = 1
    // would shift the border between red and green.
    EXPECT_PIXEL_COLOUR(pixels, 100, 190, red);   // z 1.6, u 0.42
    EXPECT_PIXEL_COLOUR(pixels, 100, 150, green); // z 3.7, u 0.61
    EXPECT_PIXEL_COLOUR(pixels, 100, 125, blue);  // beyond the far edge
    EXPECT_PIXEL_COLOUR(pixels, 100, 236, blue);  // short of the near plane
    // The line runs down the middle from row 129 (z 6) to the near plane at row 175.
    auto lineAt = [&](DWORD y) {
        // The line lies at x = 0, column 160. One column on either side is accepted, so the check
        // is about how far down the line reaches and not about rounding.
        bool seen = false;
        for (DWORD x = 159; x <= 161; ++x)
            seen |= rgbAt(pixels, x, y) == yellow.rgb;
        return seen;
    };
    // The line is 0.25 below the eye, so its row is 120 + 54.9 / z. Row 160 is z 1.37, in front of
    // the near plane; row 180 would be z 0.92, which is cut away.
    EXPECT_TRUE(lineAt(160)) << "the line is not drawn in front of the near plane";
    EXPECT_FALSE(lineAt(180)) << "the line reaches short of the near plane";
}

// What the buffer names must exist: a matrix handle never made, a transform outside the
// three, and a PROCESSVERTICES reading past the vertices stop the buffer there.
TEST_F(Device1Transform, HandlesThatNameNothingAndRangesPastTheVerticesAreRefused)
{
    setScreenViewport();
    struct Case {
        const char *name;
        // Appends the one bad instruction to a buffer that is otherwise valid. The cases that make
        // a matrix for it capture the fixture.
        std::function<void(ExecuteBufferWriter &)> faulty;
    };
    const Case cases[] = {
        {"a world matrix never made", [](ExecuteBufferWriter &w) {
             D3DSTATE s = {};
             s.dtstTransformStateType = D3DTRANSFORMSTATE_WORLD;
             s.dwArg[0] = 77;
             w.op<D3DSTATE>(D3DOP_STATETRANSFORM, {s});
         }},
        {"a transform outside the three", [this](ExecuteBufferWriter &w) {
             D3DSTATE s = {};
             s.dtstTransformStateType = D3DTRANSFORMSTATETYPE(9);
             // The matrix is a real one, so the type is the only thing wrong with this
             // instruction. In the MATRIXLOAD case below, likewise, the destination exists and
             // just the source does not.
             s.dwArg[0] = matrix(identity4());
             w.op<D3DSTATE>(D3DOP_STATETRANSFORM, {s});
         }},
        {"MATRIXLOAD from a matrix never made", [this](ExecuteBufferWriter &w) {
             D3DMATRIXLOAD l = {matrix(identity4()), 99};
             w.op<D3DMATRIXLOAD>(D3DOP_MATRIXLOAD, {l});
         }},
        {"a material that is none", [](ExecuteBufferWriter &w) {
             D3DSTATE s = {};
             s.dlstLightStateType = D3DLIGHTSTATE_MATERIAL;
             s.dwArg[0] = 0x12345678;
             w.op<D3DSTATE>(D3DOP_STATELIGHT, {s});
         }},
        {"PROCESSVERTICES past the vertices", [](ExecuteBufferWriter &w) {
             D3DPROCESSVERTICES p = {};
             p.dwFlags = D3DPROCESSVERTICES_COPY;
             // The two rectangles give the buffer vertices 0 to 7. The source, 0 to 2, exists, but
             // the destination is 6 to 8, one slot too far.
             p.wDest = 6;
             p.dwCount = 3;
             w.op<D3DPROCESSVERTICES>(D3DOP_PROCESSVERTICES, {p});
         }},
        {"TEXTURELOAD of handles that name nothing", [](ExecuteBufferWriter &w) {
             D3DTEXTURELOAD t = {0x1000, 0x2000};
             w.op<D3DTEXTURELOAD>(D3DOP_TEXTURELOAD, {t});
         }},
    };
    for (const Case &c : cases) {
        // Needed on every pass: green left over from the previous case would hide that the
        // rectangle ahead of the faulty instruction was not drawn.
        fill(target, blue);
        ExecuteBufferWriter writer;
        const WORD before = writer.rectangle(10, 10, 50, 50, opaque(green));
        const WORD after = writer.rectangle(60, 10, 100, 50, opaque(red));
        writer.rectangleTriangles(before);
        c.faulty(writer);
        writer.rectangleTriangles(after).exit();
        EXPECT_EQ(executeThrough(writer, viewport), DDERR_INVALIDPARAMS) << c.name;
        const SurfacePixels pixels = lockedPixels(target);
        SCOPED_TRACE(c.name);
        // Green shows that the buffer ran up to the faulty instruction, and blue that it did not
        // go on behind it.
        EXPECT_PIXEL_COLOUR(pixels, 30, 30, green);
        EXPECT_PIXEL_COLOUR(pixels, 80, 30, blue);
    }
}

// TEXTURELOAD copies the source texture into the destination, as IDirect3DTexture::Load does.
TEST_F(Device1Transform, TextureLoadCopiesTheSourceIntoTheDestination)
{
    const DDPIXELFORMAT format = rgbFormat(32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0);
    IDirectDrawSurface7 *shown = texture(format, 0xFF0000, 0xFF0000, false);
    IDirectDrawSurface7 *source = texture(format, 0x00FF00, 0xFFFF00, false);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(source, nullptr);
    ExecuteBufferWriter writer;
    const WORD quad = writer.rectangle(20, 20, 120, 120, opaque(white));
    // Destination first, then source. The destination starts out red, a colour that the source
    // does not have, so a load that did nothing cannot be taken for a good one.
    D3DTEXTURELOAD load = {handleOf(shown), handleOf(source)};
    // The load stands ahead of the draw in the same buffer, so the triangles already have to see
    // the new texels.
    writer.op<D3DTEXTURELOAD>(D3DOP_TEXTURELOAD, {load})
        .renderStates({{D3DRENDERSTATE_TEXTUREHANDLE, handleOf(shown)},
                       {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE},
                       {D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_NEAREST}})
        .rectangleTriangles(quad)
        .exit();
    ASSERT_EQ(execute(device, writer), DD_OK);
    const SurfacePixels pixels = lockedPixels(target);
    // The quad spans columns 20 to 119, so the border between the halves is at column 70. Column
    // 40 shows the source's left half and column 100 its right half; with both checked, a load
    // that copied one half alone would fail.
    EXPECT_PIXEL_COLOUR(pixels, 40, 70, green);
    EXPECT_PIXEL_COLOUR(pixels, 100, 70, yellow);
}

} // namespace
