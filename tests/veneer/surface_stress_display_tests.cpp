// Random sequences of what a game does with its surfaces, checked against a software model of
// what each Lock must read back: fills, copies with and without colour keys and key overrides,
// stretched and mirrored copies, writes through Lock and through a pointer an earlier Lock
// handed out, GDI fills, device clears and draws, render-target switches and flips, through
// IDirectDrawSurface and IDirectDrawSurface7, on flip chains of one and two back buffers and
// off-screen surfaces of every memory kind, at 8, 16 and 32 bits full screen and in a window.
// A difference fails the run with its seed and the steps that led to it.
//
// VENEER_STRESS_SEEDS (seeds per configuration), VENEER_STRESS_STEPS (steps per seed) and
// VENEER_STRESS_FIRST_SEED set the amount; scripts/stress runs many more than the test run.
// VENEER_STRESS_TEXTURES=1 adds the textures (scripts/stress does).
// Textures are among the surfaces (system- and video-memory, a mip-mapped one and, where the
// device draws, one it renders into): the device samples them in textured quads, and what it
// samples is what the texture held at its last Unlock, the library's own Unlocks inside Blt
// and GetDC among them.
#include "blt_screen_support.h"

#include <d3d.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace screen_support;

// Each step does one thing to the real surfaces and the same thing to a model that holds one value
// per pixel; a check step locks a surface and compares the two. A Surface names its memory by an
// index into blocks, so a flip is modelled by exchanging indices while pixels and kept pointers
// stay with their memory. runSeed builds all surfaces anew and takes every choice from one seeded
// generator, which makes a failing seed repeatable by itself. Where the result is open, for
// instance at the edge of a drawn quad, the model stores anyValue and the comparison passes over
// it.
constexpr DWORD modeWidth = 320, modeHeight = 240;
constexpr DWORD offscreenWidth = 160, offscreenHeight = 120;
constexpr DWORD textureSize = 64;
// A pixel the model cannot predict: the edges of a drawn quad.
constexpr std::uint32_t anyValue = 0xFFFFFFFF;

// A variable that is missing or empty gives the fallback. Text that does not start with a number
// gives 0, which for the seed count means that no seed runs.
DWORD settingOf(const char *name, DWORD fallback)
{
    char text[32] = {};
    if (!GetEnvironmentVariableA(name, text, sizeof text))
        return fallback;
    return DWORD(strtoul(text, nullptr, 10));
}

// One display setup. backBuffers also decides between full screen and window, so a windowed setup
// never flips.
struct Config {
    const char *name;
    DWORD bits;
    DWORD backBuffers; // 0: a windowed primary without a chain
};

// The names end up in the test names with everything but letters and digits removed, so they must
// still differ after that.
const Config configs[] = {
    {"8 bits, one back buffer", 8, 1},   {"8 bits, two back buffers", 8, 2},
    {"16 bits, one back buffer", 16, 1}, {"16 bits, two back buffers", 16, 2},
    {"32 bits, one back buffer", 32, 1}, {"32 bits, two back buffers", 32, 2},
    {"16 bits in a window", 16, 0},      {"32 bits in a window", 32, 0},
};

// At 32 bits the top byte is left out of comparisons, and shifting by 32 would be undefined
// anyway. 16 bits give 0xFFFF and 8 bits give 0xFF. Since no mask reaches the top byte, a masked
// value can never equal anyValue.
std::uint32_t compareMaskOf(DWORD bits) { return bits == 32 ? 0xFFFFFF : (1u << bits) - 1; }

// The memory a surface has at the moment: Flip moves it between the surfaces of a chain, and a
// pointer a Lock handed out stays with it.
struct Block {
    DWORD width = 0, height = 0;
    // Row by row without padding: the pixel at x, y is at y * width + x, whatever pitch the real
    // memory has.
    std::vector<std::uint32_t> pixels;
    // Pixels written through the kept pointer since the library last looked at this memory
    // (any DirectDraw call on its surface): a device draw over them may land above or below.
    std::vector<bool> keptSinceLooked;
    // Null until a locked write has stored a pointer here. It is used after the Unlock on purpose,
    // and pitch belongs to it.
    BYTE *kept = nullptr;
    LONG pitch = 0;
};

struct Surface {
    std::string name;
    // The version 7 and version 1 interfaces of the same surface, each with a reference of its own
    // that releaseAll gives back.
    IDirectDrawSurface7 *s7 = nullptr;
    IDirectDrawSurface *s1 = nullptr;
    // An index, because blocks grows while surfaces are added and a pointer into it would go
    // stale. Flip changes this number and nothing else in the surface.
    int block = 0;
    bool primary = false;
    bool renderTarget = false;
    bool texture = false;
};

// Holds the real surfaces and their model side by side. The window and the DirectDraw object last
// for the whole test; the surfaces, the palette and the device are replaced for every seed.
class Stress : public ScreenFixture, public testing::WithParamInterface<Config> {
protected:
    // Goes only as far as the display mode. The surfaces are left to build, which runs once for
    // each seed.
    void SetUp() override
    {
        const Config &config = GetParam();
        bits = config.bits;
        bytes = bits / 8;
        windowed = config.backBuffers == 0;
        window = makeGameWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&directDraw), IID_IDirectDraw7, nullptr), DD_OK);
        ASSERT_EQ(directDraw->SetCooperativeLevel(window, windowed ? DDSCL_NORMAL : DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(directDraw->SetDisplayMode(modeWidth, modeHeight, bits, 0, 0), DD_OK);
        // Lets the window handle the messages the mode change has queued before surfaces are made.
        pumpMessages();
    }
    void TearDown() override
    {
        // The surfaces and the device have to go before the base fixture's teardown, as they were
        // made from its DirectDraw object.
        releaseAll();
        ScreenFixture::TearDown();
    }

    // Runs before every seed and again at the end. Each pointer is tested and the members are
    // emptied, so it also copes with a build that stopped half way and with being called twice.
    void releaseAll()
    {
        // The device goes first, since it holds on to the surface it renders into.
        if (device)
            device->Release();
        device = nullptr;
        if (direct3D)
            direct3D->Release();
        direct3D = nullptr;
        for (Surface &s : chain)
            if (s.s1)
                s.s1->Release();
        for (Surface &s : chain)
            if (s.s7 && !s.primary)
                s.s7->Release();
        // The primary surface is last because the back buffers belong to its chain; the references
        // taken on them through GetAttachedSurface have been given back by then.
        for (Surface &s : chain)
            if (s.s7 && s.primary)
                s.s7->Release();
        chain.clear();
        blocks.clear();
        if (palette)
            palette->Release();
        palette = nullptr;
    }

    // Takes over the caller's reference on s7 and adds the version 1 interface. The surface and
    // its block are entered together, so in a new chain surface i starts with block i.
    void addSurface(const std::string &name, IDirectDrawSurface7 *s7, bool primary, bool renderTarget, bool texture = false)
    {
        Surface s;
        s.name = name;
        s.s7 = s7;
        s.primary = primary;
        s.renderTarget = renderTarget;
        s.texture = texture;
        EXPECT_EQ(s7->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&s.s1)), S_OK);
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        // The size is asked for rather than passed in, since the primary surface is created
        // without one.
        EXPECT_EQ(s7->GetSurfaceDesc(&desc), DD_OK);
        Block block;
        block.width = desc.dwWidth;
        block.height = desc.dwHeight;
        // All zeros, which becomes true of the real surface only with the fills at the end of
        // build.
        block.pixels.assign(size_t(desc.dwWidth) * desc.dwHeight, 0);
        block.keptSinceLooked.assign(block.pixels.size(), false);
        s.block = int(blocks.size());
        blocks.push_back(block);
        chain.push_back(s);
        // Every colour key the copies may use, so that the surface's own keys are in play.
        DDCOLORKEY key = {keyValue(), keyValue()};
        EXPECT_EQ(s7->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
        EXPECT_EQ(s7->SetColorKey(DDCKEY_DESTBLT, &key), DD_OK);
        if (palette)
            EXPECT_EQ(s7->SetPalette(palette), DD_OK);
    }

    // The pointer comes with a reference, which addSurface then owns. It is null if nothing is
    // attached, and build stops on that.
    IDirectDrawSurface7 *attached(IDirectDrawSurface7 *surface)
    {
        DDSCAPS2 caps = {};
        caps.dwCaps = DDSCAPS_BACKBUFFER;
        IDirectDrawSurface7 *back = nullptr;
        EXPECT_EQ(surface->GetAttachedSurface(&caps, &back), DD_OK);
        return back;
    }

    // Creates the surfaces in a fixed order: the front first, then its back buffers, then the
    // off-screen kinds, then the textures. Flips and the device rely on the front being at index 0
    // and the first back buffer at 1.
    void build()
    {
        const Config &config = GetParam();
        // The red part equals the index, so no two entries are the same colour and a GDI colour
        // leads back to one index. Entry 30, for example, is (30, 225, 210). gdiColour repeats
        // this formula and must be changed together with it.
        if (bits == 8) {
            PALETTEENTRY entries[256];
            for (int i = 0; i < 256; ++i)
                entries[i] = {BYTE(i), BYTE(255 - i), BYTE((i * 7) & 0xFF), 0};
            ASSERT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr), DD_OK);
        }
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE;
        if (config.backBuffers) {
            desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
            desc.ddsCaps.dwCaps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
            desc.dwBackBufferCount = config.backBuffers;
        }
        IDirectDrawSurface7 *front = nullptr;
        ASSERT_EQ(directDraw->CreateSurface(&desc, &front, nullptr), DD_OK);
        addSurface("front", front, true, false);
        // Each back buffer is attached to the one before it, so the walk moves on from surface to
        // surface instead of asking the front every time.
        IDirectDrawSurface7 *previous = front;
        for (DWORD i = 0; i < config.backBuffers; ++i) {
            IDirectDrawSurface7 *back = attached(previous);
            ASSERT_NE(back, nullptr);
            addSurface(i == 0 ? "back buffer" : "second back buffer", back, false, i == 0);
            previous = back;
        }
        const struct {
            const char *name;
            DWORD caps;
        } kinds[] = {
            {"system-memory surface", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY},
            {"video-memory surface", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY},
            {"video-memory 3D surface", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE},
            {"system-memory 3D surface", DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY | DDSCAPS_3DDEVICE},
        };
        for (const auto &kind : kinds) {
            DDSURFACEDESC2 off = {};
            off.dwSize = sizeof(off);
            off.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
            off.ddsCaps.dwCaps = kind.caps;
            off.dwWidth = offscreenWidth;
            off.dwHeight = offscreenHeight;
            IDirectDrawSurface7 *surface = nullptr;
            ASSERT_EQ(directDraw->CreateSurface(&off, &surface, nullptr), DD_OK) << kind.name;
            addSurface(kind.name, surface, false, (kind.caps & DDSCAPS_3DDEVICE) != 0);
        }
        const struct {
            const char *name;
            DWORD caps;
            DWORD mipLevels;
        } textures[] = {
            {"system-memory texture", DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 0},
            {"video-memory texture", DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY, 0},
            {"mip-mapped texture", DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 3},
            {"render-target texture", DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE, 0},
        };
        for (const auto &kind : textures) {
            // Without the variable the loop ends before the first texture. The names are then
            // absent from chain, and the texture steps fall back to plain ones.
            if (!settingOf("VENEER_STRESS_TEXTURES", 0))
                break;
            // The device renders only at 16 and 32 bits.
            if ((kind.caps & DDSCAPS_3DDEVICE) && bits == 8)
                continue;
            DDSURFACEDESC2 off = {};
            off.dwSize = sizeof(off);
            // The level count is announced only for the mip-mapped row; its 3 levels are 64, 32
            // and 16 pixels wide. The model covers the top level alone.
            off.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (kind.mipLevels ? DDSD_MIPMAPCOUNT : 0);
            off.ddsCaps.dwCaps = kind.caps;
            off.dwWidth = textureSize;
            off.dwHeight = textureSize;
            off.dwMipMapCount = kind.mipLevels;
            IDirectDrawSurface7 *surface = nullptr;
            ASSERT_EQ(directDraw->CreateSurface(&off, &surface, nullptr), DD_OK) << kind.name;
            addSurface(kind.name, surface, false, (kind.caps & DDSCAPS_3DDEVICE) != 0, true);
        }
        if (palette)
            ASSERT_EQ(front->SetPalette(palette), DD_OK);
        // The device draws at 16 and 32 bits: drawn colours have no palette index.
        if (bits != 8) {
            ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3D)), S_OK);
            // Index 1 is the first back buffer. A window has no back buffer, and index 1 would be
            // the plain system-memory surface there, so the 3D surface is looked up by name.
            deviceTarget = windowed ? indexOf("video-memory 3D surface") : 1;
            ASSERT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, chain[deviceTarget].s7, &device), DD_OK);
            // Depth test, culling and lighting are off so that a quad lands whatever its winding
            // and depth, and keeps the colour of its vertices.
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE), DD_OK);
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), DD_OK);
            ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE), DD_OK);
            // Texel for pixel: point sampling of the top level, no wrap.
            ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT), DD_OK);
            ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT), DD_OK);
            ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE), DD_OK);
            ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP), DD_OK);
        }
        // Finds the distance between the model's coordinates, which start at the client area's
        // corner, and the screen coordinates a windowed primary takes. It stays zero when the
        // primary does not have the client area's size.
        if (windowed) {
            POINT origin = {0, 0};
            ClientToScreen(window, &origin);
            const Block &primaryBlock = blocks[chain[0].block];
            RECT client = {};
            GetClientRect(window, &client);
            // The primary's rectangles are the screen's; its pixels are the client area's when
            // it has the client's size, else the screen's own.
            if (LONG(primaryBlock.width) == client.right && LONG(primaryBlock.height) == client.bottom)
                screenOffset = origin;
        }
        // Every block starts at value 0 everywhere, the model's start.
        for (size_t i = 0; i < chain.size(); ++i)
            fillThroughBlt(int(i), fullRect(int(i)), 0);
    }

    // Gives 0, the front, for a name that is not there. A caller that needs to know the difference
    // has to compare the name, as stepSwitchTarget does.
    int indexOf(const char *name) const
    {
        for (size_t i = 0; i < chain.size(); ++i)
            if (chain[i].name == name)
                return int(i);
        return 0;
    }

    // ---- values ------------------------------------------------------------------------
    // Fills, copies and draws take values from a small set so that keys match often; writes
    // through a kept pointer take values never used before, as the library finds those by
    // comparison with what it converted last.
    std::uint32_t setValue(int i) const
    {
        static const std::uint32_t values16[] = {0xF800, 0x07E0, 0x001F, 0x4208, 0x7BEF, 0x2104, 0x39E7, 0x18C3};
        static const std::uint32_t values32[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x404040, 0x7F7F7F, 0x102030, 0x605040, 0x203060};
        switch (bits) {
        case 8:
            // Gives 10, 30, 50 and so on up to 150, clear of the fresh values from 200 to 249 and
            // of the unused 255.
            return 10 + 20 * i;
        case 16:
            return values16[i];
        default:
            return values32[i];
        }
    }
    // One of the eight set values, so about one fill in eight writes pixels that a colour key will
    // match.
    std::uint32_t keyValue() const { return setValue(0); }
    // Outside both the set values and the fresh ones: at 16 and 32 bits the fresh values have
    // their top bit set and this one has not.
    std::uint32_t unusedValue() const { return bits == 8 ? 255 : bits == 16 ? 0x7FFF : 0x7FFFFF; }
    std::uint32_t randomSetValue() { return setValue(int(random() % 8)); }
    // Counts up, so two writes in a row differ. At 8 bits there are only 50 such values and they
    // return after 50 writes; at 16 bits it takes 32768.
    std::uint32_t freshValue()
    {
        ++freshCount;
        switch (bits) {
        case 8:
            return 200 + freshCount % 50;
        case 16:
            return 0x8000 | (freshCount & 0x7FFF);
        default:
            return 0x800000 | (freshCount & 0x7FFFFF);
        }
    }
    // A value as the device clears or draws it: every channel widened by repeating its top bits.
    D3DCOLOR deviceColour(std::uint32_t value) const
    {
        if (bits == 32)
            return 0xFF000000 | value;
        // Value 0x4208 splits into red 8, green 16 and blue 8, which widen to 0x42, 0x41 and 0x42.
        // Cutting the low bits off again gives back 8, 16 and 8, so a clear or draw in this colour
        // must read back as the value it came from.
        const DWORD r = (value >> 11) & 0x1F, g = (value >> 5) & 0x3F, b = value & 0x1F;
        return 0xFF000000 | (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
    // COLORREF keeps red in the low byte, the reverse of the device's colour, so each channel is
    // passed separately. At 8 bits the colour is the palette entry of the value, for GDI to match
    // to its index.
    COLORREF gdiColour(std::uint32_t value) const
    {
        if (bits == 8)
            return RGB(BYTE(value), BYTE(255 - value), BYTE((value * 7) & 0xFF));
        if (bits == 32)
            return RGB(value >> 16, (value >> 8) & 0xFF, value & 0xFF);
        const D3DCOLOR c = deviceColour(value);
        return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }

    // ---- random choices ----------------------------------------------------------------
    std::uint32_t random() { return std::uint32_t(generator()); }
    int randomSurface() { return int(random() % chain.size()); }
    // Goes through the index each time, so it follows a flip. The reference must not be held
    // across a step that adds surfaces.
    Block &blockOf(int surface) { return blocks[chain[surface].block]; }
    RECT fullRect(int surface)
    {
        const Block &b = blockOf(surface);
        return {0, 0, LONG(b.width), LONG(b.height)};
    }
    // Never empty and always inside the given size. For a width of 320, w is between 1 and 64, and
    // with w at 64 the left edge falls between 0 and 256.
    RECT randomRect(DWORD width, DWORD height, DWORD largest = 64)
    {
        const DWORD w = 1 + random() % (largest < width ? largest : width);
        const DWORD h = 1 + random() % (largest < height ? largest : height);
        const DWORD x = random() % (width - w + 1), y = random() % (height - h + 1);
        return {LONG(x), LONG(y), LONG(x + w), LONG(y + h)};
    }
    RECT randomRectOf(int surface) { return randomRect(blockOf(surface).width, blockOf(surface).height); }
    bool throughVersion1() { return random() % 2 == 0; }

    std::string describe(const RECT &r)
    {
        std::ostringstream text;
        text << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
        return text.str();
    }
    // Called before the step touches the library, so the step that fails is the last in the list.
    // Only the newest 40 are kept for the report.
    void record(const std::string &step)
    {
        steps.push_back(std::to_string(stepNumber) + ": " + step);
        if (steps.size() > 40)
            steps.pop_front();
    }

    // ---- the model ---------------------------------------------------------------------
    void looked(int surface)
    {
        // Clears the marks of the whole memory, not just of the rectangle a call was about: once
        // the library has compared the memory, all earlier pointer writes in it are known.
        Block &b = blockOf(surface);
        b.keptSinceLooked.assign(b.pixels.size(), false);
    }
    // What the device writes: the game's pixels written through a kept pointer since the
    // library last looked may stay above it.
    void modelDeviceWrite(int surface, LONG x, LONG y, std::uint32_t value)
    {
        Block &b = blockOf(surface);
        const size_t at = size_t(y) * b.width + x;
        // Marked pixels become unknown rather than keeping either value, as both results are
        // accepted. The marks themselves stay, for a device write does not make the library look
        // at the memory.
        b.pixels[at] = b.keptSinceLooked[at] ? anyValue : value;
    }
    // Leaves the marks alone. Callers either clear them with looked beforehand or, after a write
    // through the kept pointer, set them afterwards.
    void modelFill(int surface, const RECT &r, std::uint32_t value)
    {
        Block &b = blockOf(surface);
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                b.pixels[size_t(y) * b.width + x] = value & compareMaskOf(bits);
    }
    // A screen rectangle on the windowed primary, as the game passes it.
    RECT asPassed(int surface, RECT r)
    {
        // The shift applies only to the rectangle given to the library. The model goes on using
        // the unshifted one, so the result must never be used to index a block.
        if (!windowed || !chain[surface].primary)
            return r;
        OffsetRect(&r, screenOffset.x, screenOffset.y);
        return r;
    }

    // ---- the steps ---------------------------------------------------------------------
    void fillThroughBlt(int surface, const RECT &r, std::uint32_t value, bool version1 = false)
    {
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        // The fill colour is the raw pixel value in the surface's own format, so no conversion is
        // needed in either colour depth.
        fx.dwFillColor = value;
        RECT passed = asPassed(surface, r);
        const HRESULT result = version1 ? chain[surface].s1->Blt(&passed, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx)
                                        : chain[surface].s7->Blt(&passed, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
        EXPECT_EQ(result, DD_OK);
        looked(surface);
        modelFill(surface, r, value);
    }

    // The choices are drawn in separate statements, so their order is fixed and a seed gives the
    // same step every time.
    void stepFill()
    {
        const int s = randomSurface();
        const RECT r = randomRectOf(s);
        const std::uint32_t v = randomSetValue();
        const bool v1 = throughVersion1();
        record("colour fill of " + chain[s].name + " " + describe(r) + (v1 ? " through version 1" : ""));
        fillThroughBlt(s, r, v, v1);
    }

    // A template because the two versions take descriptors of different sizes, and dwSize has to
    // match the one that is passed. Gives null, without an Unlock, if no memory was handed out.
    template <typename Interface, typename Descriptor>
    BYTE *lockAndWrite(Interface *surface, const RECT &r, std::uint32_t value, bool keep, Block &b)
    {
        Descriptor desc = {};
        desc.dwSize = sizeof(desc);
        EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        BYTE *memory = static_cast<BYTE *>(desc.lpSurface);
        if (!memory)
            return nullptr;
        // Has to come before Unlock: these are the writes the library may expect to find at that
        // moment, in contrast to those of stepKeptWrite.
        writeRect(memory, desc.lPitch, r, value);
        EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
        if (keep) {
            // Stored in the block, not in the surface, so after a flip the pointer is found under
            // whichever surface owns the memory then.
            b.kept = memory;
            b.pitch = desc.lPitch;
        }
        return memory;
    }
    void writeRect(BYTE *memory, LONG pitch, const RECT &r, std::uint32_t value)
    {
        // Copies the low bytes of value, which on little-endian Windows are the pixel: two bytes
        // at 16 bits, one at 8. The step from row to row is the surface's pitch, not the
        // rectangle's width.
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                memcpy(memory + size_t(y) * pitch + size_t(x) * bytes, &value, bytes);
    }

    void stepLockedWrite()
    {
        const int s = randomSurface();
        const RECT r = randomRectOf(s);
        const std::uint32_t v = randomSetValue();
        const bool v1 = throughVersion1();
        record("Lock, write " + describe(r) + ", Unlock of " + chain[s].name + (v1 ? " through version 1" : ""));
        Block &b = blockOf(s);
        if (v1)
            lockAndWrite<IDirectDrawSurface, DDSURFACEDESC>(chain[s].s1, r, v, true, b);
        else
            lockAndWrite<IDirectDrawSurface7, DDSURFACEDESC2>(chain[s].s7, r, v, true, b);
        // The Lock and Unlock made the library look at this memory, so marks from earlier pointer
        // writes are cleared before the model takes the new pixels.
        looked(s);
        modelFill(s, r, v);
    }

    // Writes the way a game does that keeps using an old pointer: no DirectDraw call takes place,
    // so the library must find the change by itself later.
    void stepKeptWrite()
    {
        const int s = randomSurface();
        Block &b = blockOf(s);
        // No Lock has handed out a pointer for this memory yet; the locked write done instead
        // leaves one behind for later steps.
        if (!b.kept)
            return stepLockedWrite();
        const RECT r = randomRectOf(s);
        const std::uint32_t v = freshValue();
        record("write " + describe(r) + " through the pointer kept for " + chain[s].name + "'s memory");
        writeRect(b.kept, b.pitch, r, v);
        modelFill(s, r, v);
        // Marked instead of cleared, because the library has not seen these pixels. Until it does,
        // a device write over them has two possible results.
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                b.keptSinceLooked[size_t(y) * b.width + x] = true;
    }

    void stepGdiFill()
    {
        const int s = randomSurface();
        const RECT r = randomRectOf(s);
        const std::uint32_t v = randomSetValue();
        record("GetDC, FillRect " + describe(r) + ", ReleaseDC of " + chain[s].name);
        HDC dc = nullptr;
        ASSERT_EQ(chain[s].s7->GetDC(&dc), DD_OK);
        HBRUSH brush = CreateSolidBrush(gdiColour(v));
        // The rectangle is not shifted, not even for the windowed primary: a surface's DC starts
        // at the surface's own first pixel.
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        ASSERT_EQ(chain[s].s7->ReleaseDC(dc), DD_OK);
        looked(s);
        modelFill(s, r, v);
    }

    // Picks a copy, works out its result pixel by pixel in the model and only then calls the
    // library. The copies cover equal sizes, stretching, mirroring and the four kinds of colour
    // key.
    void stepCopy()
    {
        int source = randomSurface(), destination = randomSurface();
        // A surface is never copied onto itself, so the order in which overlapping pixels are
        // moved does not matter to the model.
        if (source == destination)
            destination = (destination + 1) % int(chain.size());
        const Block &from = blockOf(source);
        const Block &to = blockOf(destination);
        DWORD flags = DDBLT_WAIT;
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        // 0 to 4 copy at equal size and 5 to 7 stretch. 0 and 5 are also forced to go without a
        // key, on top of the zero entry in keys, so copies without a key come up more often.
        const DWORD kind = random() % 8;
        const RECT sourceRect = randomRectOf(source);
        RECT destinationRect;
        bool stretched = false;
        if (kind >= 5) {
            // Stretched, and pixel by pixel: DDBLT_DDFX with a mirror or none.
            destinationRect = randomRect(to.width, to.height);
            flags |= DDBLT_DDFX;
            const DWORD mirrors[] = {0, DDBLTFX_MIRRORLEFTRIGHT, DDBLTFX_MIRRORUPDOWN, DDBLTFX_MIRRORLEFTRIGHT | DDBLTFX_MIRRORUPDOWN};
            fx.dwDDFX = mirrors[random() % 4];
            stretched = true;
        } else {
            const LONG w = sourceRect.right - sourceRect.left, h = sourceRect.bottom - sourceRect.top;
            // A rectangle that does not fit is dropped without a step being recorded. Going on
            // would make the range of positions below wrap around, as it is unsigned.
            if (DWORD(w) > to.width || DWORD(h) > to.height)
                return;
            const LONG x = LONG(random() % (to.width - w + 1)), y = LONG(random() % (to.height - h + 1));
            destinationRect = {x, y, x + w, y + h};
        }
        const DWORD keys[] = {0, DDBLT_KEYSRC, DDBLT_KEYDEST, DDBLT_KEYSRCOVERRIDE, DDBLT_KEYDESTOVERRIDE};
        const DWORD keyFlag = kind == 0 || kind == 5 ? 0 : keys[random() % 5];
        flags |= keyFlag;
        const std::uint32_t overrideKey = setValue(1), destinationOverride = setValue(2);
        // No pixel holds this value, whatever DDBLT_DDFX makes of the source key.
        if (flags & DDBLT_DDFX)
            fx.ddckSrcColorkey = {unusedValue(), unusedValue()};
        // Replaces the unused key set just above; in a stretched copy with a source override both
        // assignments run and this one must come last.
        if (keyFlag == DDBLT_KEYSRCOVERRIDE)
            fx.ddckSrcColorkey = {overrideKey, overrideKey};
        if (keyFlag == DDBLT_KEYDESTOVERRIDE)
            fx.ddckDestColorkey = {destinationOverride, destinationOverride};
        // BltFast can neither stretch nor take an override key, so only the other copies are
        // eligible. The extra random number is drawn only for those.
        const bool fast = !stretched && (keyFlag == 0 || keyFlag == DDBLT_KEYSRC || keyFlag == DDBLT_KEYDEST) && random() % 2;
        const bool v1 = throughVersion1();
        std::ostringstream text;
        text << (fast ? "BltFast " : "Blt ") << chain[source].name << " " << describe(sourceRect) << " to "
             << chain[destination].name << " " << describe(destinationRect) << " flags " << std::hex << flags
             << " ddfx " << fx.dwDDFX << (v1 ? " through version 1" : "");
        record(text.str());

        // A texture read by the blitter is not unlocked: its kept-pointer texels wait for its
        // own next Unlock.
        if (!chain[source].texture)
            looked(source);
        looked(destination);
        // What the blitter reads: the source as the model has it (a pixel of unknown value
        // makes every pixel it lands on unknown).
        const Block before = from;
        const std::uint32_t mask = compareMaskOf(bits);
        const DWORD srcW = DWORD(sourceRect.right - sourceRect.left), srcH = DWORD(sourceRect.bottom - sourceRect.top);
        const DWORD dstW = DWORD(destinationRect.right - destinationRect.left), dstH = DWORD(destinationRect.bottom - destinationRect.top);
        // Source steps in 16.16 fixed point, with 1 added to make up for the division rounding
        // down. From 3 pixels to 9 the step is 21846, and pixel 3 reads source 65538 >> 16 = 1;
        // with 21845 it would be 65535 >> 16 = 0, one source pixel too early.
        const std::uint64_t stepX = (std::uint64_t(srcW) << 16) / dstW + 1, stepY = (std::uint64_t(srcH) << 16) / dstH + 1;
        Block &target = blockOf(destination);
        const bool perPixel = stretched || keyFlag != 0;
        for (DWORD i = 0; i < dstH; ++i)
            for (DWORD j = 0; j < dstW; ++j) {
                DWORD sx = j, sy = i;
                if (perPixel) {
                    // The added 1 builds up along the row, so the result is held at the last
                    // source pixel.
                    sx = DWORD(std::min<std::uint64_t>((j * stepX) >> 16, srcW - 1));
                    sy = DWORD(std::min<std::uint64_t>((i * stepY) >> 16, srcH - 1));
                    // Mirroring turns round the position already scaled. Doing it before the
                    // scaling would round the other way and choose different source pixels.
                    if (fx.dwDDFX & DDBLTFX_MIRRORLEFTRIGHT)
                        sx = srcW - 1 - sx;
                    if (fx.dwDDFX & DDBLTFX_MIRRORUPDOWN)
                        sy = srcH - 1 - sy;
                }
                const std::uint32_t p = before.pixels[size_t(sourceRect.top + sy) * before.width + sourceRect.left + sx];
                std::uint32_t &d = target.pixels[size_t(destinationRect.top + i) * target.width + destinationRect.left + j];
                const bool unknown = p == anyValue || d == anyValue;
                // With a key, an unknown pixel on either side leaves it open whether the
                // destination is overwritten, so the result is unknown. Without a key a known
                // source pixel replaces an unknown one, which lets unknown areas shrink again.
                if (unknown && keyFlag != 0) {
                    d = anyValue;
                    continue;
                }
                if (keyFlag == DDBLT_KEYSRC && p == keyValue())
                    continue;
                if (keyFlag == DDBLT_KEYSRCOVERRIDE && p == overrideKey)
                    continue;
                // A destination key works the other way round from a source key: a pixel is
                // written only where the destination holds the key value.
                if (keyFlag == DDBLT_KEYDEST && d != keyValue())
                    continue;
                if (keyFlag == DDBLT_KEYDESTOVERRIDE && d != destinationOverride)
                    continue;
                // anyValue is passed on unmasked. Masking would turn it into an ordinary value,
                // and the comparison would start to check it.
                d = p == anyValue ? anyValue : p & mask;
            }

        RECT passedSource = asPassed(source, sourceRect), passedDestination = asPassed(destination, destinationRect);
        HRESULT result;
        if (fast) {
            // BltFast has its own constants for the same keys, and fast is set only for the three
            // cases covered here.
            const DWORD trans = keyFlag == DDBLT_KEYSRC ? DDBLTFAST_SRCCOLORKEY
                                : keyFlag == DDBLT_KEYDEST ? DDBLTFAST_DESTCOLORKEY : DDBLTFAST_NOCOLORKEY;
            // BltFast takes just the top left corner of the destination; the size comes from the
            // source rectangle, which is why both were given equal sizes.
            result = v1 ? chain[destination].s1->BltFast(passedDestination.left, passedDestination.top, chain[source].s1,
                                                         &passedSource, trans)
                        : chain[destination].s7->BltFast(passedDestination.left, passedDestination.top, chain[source].s7,
                                                         &passedSource, trans);
        } else {
            result = v1 ? chain[destination].s1->Blt(&passedDestination, chain[source].s1, &passedSource, flags, &fx)
                        : chain[destination].s7->Blt(&passedDestination, chain[source].s7, &passedSource, flags, &fx);
        }
        EXPECT_EQ(result, DD_OK) << text.str();
    }

    bool deviceDrawsInto(int surface) const { return device && surface == deviceTarget; }

    RECT randomDeviceRect() { return randomRect(blockOf(deviceTarget).width, blockOf(deviceTarget).height); }

    // The device may leave pixels written through a kept pointer visible above the clear, so the
    // model goes through modelDeviceWrite and does not call looked.
    void stepDeviceClear()
    {
        const RECT r = randomDeviceRect();
        const std::uint32_t v = randomSetValue();
        record("device Clear " + describe(r) + " of " + chain[deviceTarget].name);
        D3DRECT rect = {r.left, r.top, r.right, r.bottom};
        ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, deviceColour(v), 1.0f, 0), DD_OK);
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x)
                modelDeviceWrite(deviceTarget, x, y, v & compareMaskOf(bits));
    }

    // Two triangles over the rectangle; the pixels along its edges are left to the rasteriser.
    void stepDeviceDraw()
    {
        RECT r = randomDeviceRect();
        // A rectangle under 3 pixels in either direction has no pixel that is not an edge, so the
        // draw would tell nothing. The clear done instead chooses a rectangle of its own.
        if (r.right - r.left < 3 || r.bottom - r.top < 3)
            return stepDeviceClear();
        const std::uint32_t v = randomSetValue();
        record("device DrawPrimitive " + describe(r) + " of " + chain[deviceTarget].name);
        const D3DCOLOR c = deviceColour(v);
        const float x0 = float(r.left), y0 = float(r.top), x1 = float(r.right), y1 = float(r.bottom);
        // The member order is the one the vertex format flags call for: position with rhw, then
        // diffuse colour. The positions are already in screen space and are not transformed.
        struct Vertex {
            float x, y, z, rhw;
            DWORD colour;
        } quad[6] = {{x0, y0, 0.5f, 1, c}, {x1, y0, 0.5f, 1, c}, {x0, y1, 0.5f, 1, c},
                     {x1, y0, 0.5f, 1, c}, {x1, y1, 0.5f, 1, c}, {x0, y1, 0.5f, 1, c}};
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, quad, 6, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                // Direct3D 7 has its pixel centres at whole coordinates, so the quad's borders run
                // exactly through the outer pixels. Only the pixels inside are certain to be
                // covered.
                const bool edge = y == r.top || y == r.bottom - 1 || x == r.left || x == r.right - 1;
                modelDeviceWrite(deviceTarget, x, y, edge ? anyValue : (v & compareMaskOf(bits)));
            }
    }

    // A quad that samples a texture texel for pixel: each pixel of the render target takes the
    // texel the texture held at its last Unlock. Texels written through a kept pointer since,
    // and pixels where a rasteriser's half-pixel choice picks another texel, are not predicted.
    void stepTexturedDraw()
    {
        // The current render target is left out, since a device cannot sample the surface it is
        // drawing into.
        std::vector<int> textures;
        for (size_t i = 0; i < chain.size(); ++i)
            if (chain[i].texture && int(i) != deviceTarget)
                textures.push_back(int(i));
        if (textures.empty())
            return stepDeviceDraw();
        const int t = textures[random() % textures.size()];
        const Block &texels = blockOf(t);
        const Block &target = blockOf(deviceTarget);
        // Only the width and height of this rectangle are used. Its place in the texture and its
        // place in the target are chosen separately below.
        const RECT r = randomRect(std::min(target.width, texels.width), std::min(target.height, texels.height));
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        const LONG tx = LONG(random() % (texels.width - w + 1)), ty = LONG(random() % (texels.height - h + 1));
        const LONG x = LONG(random() % (target.width - w + 1)), y = LONG(random() % (target.height - h + 1));
        std::ostringstream text;
        text << "device DrawPrimitive sampling " << chain[t].name << " " << describe({tx, ty, tx + w, ty + h}) << " into "
             << chain[deviceTarget].name << " " << describe({x, y, x + w, y + h});
        record(text.str());
        // The half pixel moves the quad so that pixel centres meet texel centres. The first pixel
        // lies 0.5 / w into the quad and therefore samples tx + 0.5, the middle of texel tx.
        const float x0 = float(x) - 0.5f, y0 = float(y) - 0.5f, x1 = float(x + w) - 0.5f, y1 = float(y + h) - 0.5f;
        const float u0 = float(tx) / float(texels.width), v0 = float(ty) / float(texels.height);
        const float u1 = float(tx + w) / float(texels.width), v1 = float(ty + h) / float(texels.height);
        // Texture coordinates follow the colour, as D3DFVF_TEX1 expects. The colour is white so
        // that multiplying it with the texel leaves the texel as it is.
        struct Vertex {
            float x, y, z, rhw;
            DWORD colour;
            float u, v;
        } quad[6] = {{x0, y0, 0.5f, 1, 0xFFFFFFFF, u0, v0}, {x1, y0, 0.5f, 1, 0xFFFFFFFF, u1, v0},
                     {x0, y1, 0.5f, 1, 0xFFFFFFFF, u0, v1}, {x1, y0, 0.5f, 1, 0xFFFFFFFF, u1, v0},
                     {x1, y1, 0.5f, 1, 0xFFFFFFFF, u1, v1}, {x0, y1, 0.5f, 1, 0xFFFFFFFF, u0, v1}};
        ASSERT_EQ(device->SetTexture(0, chain[t].s7), DD_OK);
        ASSERT_EQ(device->BeginScene(), DD_OK);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, quad, 6, 0), DD_OK);
        ASSERT_EQ(device->EndScene(), DD_OK);
        // Unbinds the texture, which may become the render target in a later step.
        ASSERT_EQ(device->SetTexture(0, nullptr), DD_OK);
        // A texel still marked was written through a pointer after the last Unlock, and the device
        // may have either the old or the new value.
        auto sampled = [&](LONG i, LONG j) {
            const size_t at = size_t(ty + i) * texels.width + tx + j;
            return texels.keptSinceLooked[at] ? anyValue : texels.pixels[at];
        };
        std::vector<std::uint32_t> values(size_t(w) * h);
        for (LONG i = 0; i < h; ++i)
            for (LONG j = 0; j < w; ++j) {
                std::uint32_t v = sampled(i, j);
                const bool edge = i == 0 || j == 0 || i == h - 1 || j == w - 1;
                // A pixel is predicted only when the four texels around it hold the same value,
                // for then sampling a neighbour by mistake makes no difference. edge is tested
                // first, which keeps the neighbour reads inside the rectangle.
                if (edge || sampled(i - 1, j) != v || sampled(i + 1, j) != v || sampled(i, j - 1) != v || sampled(i, j + 1) != v)
                    v = anyValue;
                values[size_t(i) * w + j] = v;
            }
        for (LONG i = 0; i < h; ++i)
            for (LONG j = 0; j < w; ++j)
                modelDeviceWrite(deviceTarget, x + j, y + i, values[size_t(i) * w + j]);
    }

    // Moves the device to another surface it can render into. Drawing then goes on there, while
    // what was drawn on the old target must still be found by a later Lock.
    void stepSwitchTarget()
    {
        int next = deviceTarget;
        const int textureTarget = indexOf("render-target texture");
        // Always four entries, with -1 where a target does not exist: a window has no back buffer,
        // and the render-target texture is optional. indexOf gives 0 for a missing name, hence the
        // comparison of the name.
        const int candidates[] = {windowed ? -1 : 1, indexOf("video-memory 3D surface"), indexOf("system-memory 3D surface"),
                                  chain[textureTarget].name == "render-target texture" ? textureTarget : -1};
        next = candidates[random() % 4];
        // An entry of -1 becomes the video-memory 3D surface, which is therefore chosen more often
        // when the others are missing.
        if (next < 0)
            next = indexOf("video-memory 3D surface");
        record("SetRenderTarget(" + chain[next].name + ")");
        ASSERT_EQ(device->SetRenderTarget(chain[next].s7, 0), DD_OK);
        deviceTarget = next;
        // Clears and draws are clipped to the viewport. The targets differ in size, so a viewport
        // left from the old one could cut off pixels that the model counts as written.
        D3DVIEWPORT7 whole = {0, 0, blockOf(next).width, blockOf(next).height, 0.0f, 1.0f};
        ASSERT_EQ(device->SetViewport(&whole), DD_OK);
    }

    // Flips the real chain and then moves the block indices along it. No pixel of the model is
    // copied, just as the library only passes the memory on.
    void stepFlip()
    {
        const bool v1 = throughVersion1();
        record(std::string("Flip") + (v1 ? " through version 1" : ""));
        ASSERT_EQ(v1 ? chain[0].s1->Flip(nullptr, DDFLIP_WAIT) : chain[0].s7->Flip(nullptr, DDFLIP_WAIT), DD_OK);
        // What is shown is looked at.
        looked(1);
        // The front buffer takes the first back buffer's memory, which takes the second's.
        const int frontBlock = chain[0].block;
        const DWORD count = GetParam().backBuffers;
        for (DWORD i = 0; i < count; ++i)
            chain[i].block = chain[i + 1].block;
        chain[count].block = frontBlock;
    }

    // Lock reads back what the model holds; the first difference ends the run.
    bool stepCheck(int s, std::string &failure)
    {
        // Read-only locks are mixed in, as both kinds must return the same pixels.
        const bool v1 = throughVersion1(), readOnly = random() % 2;
        record("Lock" + std::string(readOnly ? " read-only" : "") + " of " + chain[s].name + (v1 ? " through version 1" : "") +
               ", compared");
        const Block &b = blockOf(s);
        const BYTE *memory = nullptr;
        LONG pitch = 0;
        DDSURFACEDESC desc1 = {};
        DDSURFACEDESC2 desc7 = {};
        desc1.dwSize = sizeof(desc1);
        desc7.dwSize = sizeof(desc7);
        const DWORD flags = DDLOCK_WAIT | (readOnly ? DDLOCK_READONLY : 0);
        if (v1) {
            EXPECT_EQ(chain[s].s1->Lock(nullptr, &desc1, flags, nullptr), DD_OK);
            memory = static_cast<const BYTE *>(desc1.lpSurface);
            pitch = desc1.lPitch;
        } else {
            EXPECT_EQ(chain[s].s7->Lock(nullptr, &desc7, flags, nullptr), DD_OK);
            memory = static_cast<const BYTE *>(desc7.lpSurface);
            pitch = desc7.lPitch;
        }
        // Returns before the Unlock: with no memory handed out there is nothing to compare, and
        // the run ends here.
        if (!memory) {
            failure = "Lock handed out no memory";
            return false;
        }
        const std::uint32_t mask = compareMaskOf(bits);
        int wrong = 0;
        std::ostringstream text;
        for (DWORD y = 0; y < b.height; ++y)
            for (DWORD x = 0; x < b.width; ++x) {
                // Cleared for each pixel, since the copy fills only one or two bytes of it at 8
                // and 16 bits.
                std::uint32_t seen = 0;
                memcpy(&seen, memory + size_t(y) * pitch + size_t(x) * bytes, bytes);
                const std::uint32_t want = b.pixels[size_t(y) * b.width + x];
                // Unknown pixels pass whatever they hold. The model's values are masked already,
                // so only the pixel that was read needs the mask.
                if (want == anyValue || (seen & mask) == want)
                    continue;
                // The first four differences are spelled out, while all of them are counted for
                // the total at the end.
                if (wrong++ < 4)
                    text << "(" << x << ", " << y << ") is " << std::hex << (seen & mask) << ", expected " << want
                         << std::dec << "; ";
            }
        // The Lock has made the library look at this memory, so a later device write over earlier
        // pointer writes is predictable again.
        looked(s);
        if (v1)
            EXPECT_EQ(chain[s].s1->Unlock(desc1.lpSurface), DD_OK);
        else
            EXPECT_EQ(chain[s].s7->Unlock(nullptr), DD_OK);
        if (wrong == 0)
            return true;
        text << wrong << " pixels differ in " << chain[s].name;
        failure = text.str();
        return false;
    }

    // One seed: the surfaces made anew, then steps chosen at random; false on a difference.
    bool runSeed(std::uint32_t seed, DWORD stepCount, std::string &failure)
    {
        // Everything is made anew, so a seed gives the same result alone as after a hundred
        // others. The step counter and the fresh values start over for the same reason.
        releaseAll();
        generator.seed(seed);
        steps.clear();
        freshCount = 0;
        build();
        // An ASSERT inside build leaves only build itself, so the failure has to be asked for here
        // before the surfaces are used.
        if (HasFatalFailure())
            return false;
        for (stepNumber = 0; stepNumber < stepCount; ++stepNumber) {
            // Out of 100 rolls 10 are fills, 12 locked writes, 12 pointer writes, 6 GDI fills and
            // 18 copies. A roll whose condition fails falls through to a later branch: at 8 bits
            // there is no device, so 58 to 83 all become flips, and in a window 75 to 99 all
            // become checks.
            const DWORD roll = random() % 100;
            if (roll < 10)
                stepFill();
            else if (roll < 22)
                stepLockedWrite();
            else if (roll < 34)
                stepKeptWrite();
            else if (roll < 40)
                stepGdiFill();
            else if (roll < 58)
                stepCopy();
            else if (roll < 66 && device)
                stepDeviceClear();
            else if (roll < 69 && device)
                stepDeviceDraw();
            else if (roll < 72 && device)
                stepTexturedDraw();
            else if (roll < 75 && device)
                stepSwitchTarget();
            else if (roll < 84 && !windowed)
                stepFlip();
            else if (!stepCheck(randomSurface(), failure))
                return false;
            // Catches an ASSERT that ended the step early; the model may then lag behind the
            // surfaces, and further steps would report follow-on differences.
            if (HasFatalFailure())
                return false;
        }
        // Every surface at the end.
        for (size_t s = 0; s < chain.size(); ++s)
            if (!stepCheck(int(s), failure))
                return false;
        // Reached only after all surfaces compared equal at the end, so a difference no random
        // check came upon is still found in the seed that caused it.
        return true;
    }

    DWORD bits = 32, bytes = 4;
    bool windowed = false;
    // Added to rectangles for the windowed primary only; zero in full screen.
    POINT screenOffset = {0, 0};
    std::vector<Surface> chain;
    std::vector<Block> blocks;
    IDirectDrawPalette *palette = nullptr;
    IDirect3D7 *direct3D = nullptr;
    IDirect3DDevice7 *device = nullptr;
    // An index into chain, not into blocks: after a flip the device draws into whatever memory
    // this surface has by then.
    int deviceTarget = 1;
    // The single source of random choices. Drawing one number more or less anywhere changes every
    // later step of a seed.
    std::mt19937 generator;
    DWORD freshCount = 0;
    DWORD stepNumber = 0;
    std::deque<std::string> steps;
};

// Runs the seeds one after another for one configuration and turns the first failure into a report
// with the settings needed to repeat it.
TEST_P(Stress, RandomSequencesReadBackWhatTheModelHolds)
{
    const DWORD seeds = settingOf("VENEER_STRESS_SEEDS", 40);
    const DWORD stepCount = settingOf("VENEER_STRESS_STEPS", 250);
    const DWORD firstSeed = settingOf("VENEER_STRESS_FIRST_SEED", 1);
    for (DWORD seed = firstSeed; seed < firstSeed + seeds; ++seed) {
        std::string failure;
        if (runSeed(seed, stepCount, failure))
            continue;
        std::ostringstream text;
        text << GetParam().name << ", seed " << seed << " (VENEER_STRESS_FIRST_SEED=" << seed
             << " VENEER_STRESS_SEEDS=1): " << failure << "\nthe last steps:\n";
        for (const std::string &step : steps)
            text << "  " << step << "\n";
        ADD_FAILURE() << text.str();
        // Ends this configuration at its first failing seed. The others are separate tests and
        // still run.
        return;
    }
}

// Makes one test for each entry of configs. GoogleTest accepts only letters, digits and
// underscores in these names, so "8 bits, one back buffer" becomes "8bitsonebackbuffer".
INSTANTIATE_TEST_SUITE_P(Configurations, Stress, testing::ValuesIn(configs),
                         [](const testing::TestParamInfo<Config> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

} // namespace
