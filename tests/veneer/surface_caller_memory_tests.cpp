// A game's own buffer as a surface's pixels, given with SetSurfaceDesc or CreateSurface
// (DDSD_LPSURFACE): Lock, Blt, BltFast and GetDC work on it, nothing of the library frees
// it, and a surface or descriptor that cannot take one is refused without a change.
#include <cstring>
#include <vector>

#include "com_holder.h"
#include "surface_methods_support.h"

namespace {

using CallerMemory = DirectDrawFixture;

// Packed at 16 bits, a row takes 32 * 2 = 64 bytes and the whole surface 1024, so pixel (x, y) is
// word y * width + x of a buffer.
constexpr DWORD width = 32, height = 16;
// The masks decide the values the tests look for: 0xF800 is full red, 0x07E0 full green and 0x001F
// full blue, which is what GDI's RGB(0, 0, 255) has to become.
const DDPIXELFORMAT rgb565 = rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0);

// Committed memory of the game's own, freed only by the test.
struct GameBuffer {
    // VirtualAlloc hands out zeroed pages, so a pixel nobody has written reads as 0. If it fails,
    // pixels is null, and most tests assert against that before they use the buffer.
    explicit GameBuffer(size_t bytes, DWORD protection = PAGE_READWRITE)
        : bytes(bytes),
          pixels(static_cast<WORD *>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, protection)))
    {
    }
    // MEM_RELEASE wants the base address and a size of 0. A buffer has to outlive the surfaces
    // laid over it, so every test declares it ahead of them.
    ~GameBuffer() { VirtualFree(pixels, 0, MEM_RELEASE); }
    bool committed() const
    {
        // The query asks the system about the page without touching it, so a block that has been
        // released gives false here instead of an access violation.
        MEMORY_BASIC_INFORMATION region = {};
        return VirtualQuery(pixels, &region, sizeof region) && region.State == MEM_COMMIT;
    }
    size_t bytes;
    WORD *pixels;
};

// The pointer is returned after the Unlock. Callers compare it as an address or read pixels
// through it, which works only while the surface lives and keeps that memory. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value.
void *lockedMemory(IDirectDrawSurface7 *surface)
{
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
    return desc.lpSurface;
}

// Works on a copy of the descriptor and changes only the pointer, the pitch and their two flags,
// so size and format stay as the caller had them. The pitch is the packed one, 32 * 16 / 8 = 64
// bytes for the usual surface, which needs dwWidth and the bit count filled in beforehand.
DDSURFACEDESC2 givingBuffer(DDSURFACEDESC2 desc, void *buffer)
{
    desc.dwFlags |= DDSD_LPSURFACE | DDSD_PITCH;
    desc.lpSurface = buffer;
    desc.lPitch = LONG(desc.dwWidth * desc.ddpfPixelFormat.dwRGBBitCount / 8);
    return desc;
}

// Results are looked up in the buffer itself and not through a Lock, so a method that worked on a
// private copy would be caught. The steps build on each other: later ones check pixels that
// earlier ones left.
TEST_F(CallerMemory, SetSurfaceDescMakesTheGamesBufferThePixelsOfEveryMethod)
{
    GameBuffer buffer(size_t(width) * height * 2);
    ASSERT_NE(buffer.pixels, nullptr);
    {
        // The inner scope ends both surfaces before the buffer is looked at again, so the last
        // checks see what their destruction did to it.
        ComHolder<IDirectDrawSurface7> surface(create7(offscreenDescriptor(width, height, rgb565)));
        ComHolder<IDirectDrawSurface7> other(create7(offscreenDescriptor(width, height, rgb565)));
        ASSERT_TRUE(surface && other);
        // Starting from the surface's own description keeps size and format as they are.
        // SetSurfaceDesc refuses a descriptor that differs in either, as the refusal cases further
        // down show.
        DDSURFACEDESC2 given = givingBuffer(describe(surface.get()), buffer.pixels);
        ASSERT_EQ(surface->SetSurfaceDesc(&given, 0), DD_OK);
        EXPECT_EQ(describe(surface.get()).lpSurface, buffer.pixels);
        EXPECT_EQ(describe(surface.get()).lPitch, LONG(width * 2));
        EXPECT_EQ(lockedMemory(surface.get()), buffer.pixels);

        // A fill writes the buffer.
        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = 0x07E0;
        // The right edge of a RECT is exclusive, so the fill ends with column 7: in row 3, word
        // 103 turns green and word 104 keeps the zero it was allocated with.
        RECT left = {0, 0, 8, height};
        ASSERT_EQ(surface->Blt(&left, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        EXPECT_EQ(buffer.pixels[3 * width + 7], 0x07E0);
        EXPECT_EQ(buffer.pixels[3 * width + 8], 0);

        // A copy out of it reads the buffer, including what the game wrote without a Lock.
        buffer.pixels[5 * width + 20] = 0x1234;
        // Null rectangles copy the whole surface, so the pixel written directly at (20, 5) and the
        // last filled column at (7, 3) both have to arrive.
        ASSERT_EQ(other->Blt(nullptr, surface.get(), nullptr, 0, nullptr), DD_OK);
        const WORD *copied = static_cast<const WORD *>(lockedMemory(other.get()));
        EXPECT_EQ(copied[5 * width + 20], 0x1234);
        EXPECT_EQ(copied[3 * width + 7], 0x07E0);

        // BltFast into it writes the buffer.
        copied = nullptr;
        // lockedMemory has already unlocked when it returns, so the source pixel is written
        // between a Lock and an Unlock made here.
        DDSURFACEDESC2 otherDesc = {};
        otherDesc.dwSize = sizeof(otherDesc);
        ASSERT_EQ(other->Lock(nullptr, &otherDesc, DDLOCK_WAIT, nullptr), DD_OK);
        static_cast<WORD *>(otherDesc.lpSurface)[0] = 0xF800;
        ASSERT_EQ(other->Unlock(nullptr), DD_OK);
        RECT corner = {0, 0, 1, 1};
        // The single pixel goes to column 30 of the last row, word 510 of 512, where an error in
        // the row step would be largest.
        ASSERT_EQ(surface->BltFast(30, 15, other.get(), &corner, DDBLTFAST_NOCOLORKEY), DD_OK);
        EXPECT_EQ(buffer.pixels[15 * width + 30], 0xF800);

        // GDI draws into it.
        HDC dc = nullptr;
        // The buffer is checked only after ReleaseDC. GDI may draw on a copy of the pixels while
        // the context is out, and the release brings the drawing back.
        ASSERT_EQ(surface->GetDC(&dc), DD_OK);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        RECT square = {10, 10, 12, 12};
        FillRect(dc, &square, blue);
        // FillRect takes the brush as an argument and it was not selected into the context, so it
        // can be deleted before the context is given back.
        DeleteObject(blue);
        ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);
        // The square covers columns and rows 10 and 11, so (11, 11) is its last pixel, while (20,
        // 5) lies outside it and has to come through GDI's copy unchanged.
        EXPECT_EQ(buffer.pixels[11 * width + 11], 0x001F);
        EXPECT_EQ(buffer.pixels[5 * width + 20], 0x1234) << "GDI's copy does not undo the game's pixels";
    }
    // The query comes before the write, so a buffer that was freed is reported by name before the
    // write can fault on it.
    EXPECT_TRUE(buffer.committed()) << "the library freed the game's buffer";
    buffer.pixels[0] = 0xABCD;
}

TEST_F(CallerMemory, CreateSurfaceTakesTheGamesBuffer)
{
    GameBuffer buffer(size_t(width) * height * 2);
    ASSERT_NE(buffer.pixels, nullptr);
    // Word 33, row 1 and column 1, is written before the surface exists, so a creation that
    // cleared its pixels would show.
    buffer.pixels[width + 1] = 0x4321;
    {
        ComHolder<IDirectDrawSurface7> surface(create7(givingBuffer(offscreenDescriptor(width, height, rgb565), buffer.pixels)));
        ASSERT_TRUE(surface);
        EXPECT_EQ(describe(surface.get()).lpSurface, buffer.pixels);
        const WORD *locked = static_cast<const WORD *>(lockedMemory(surface.get()));
        EXPECT_EQ(locked, buffer.pixels);
        EXPECT_EQ(buffer.pixels[width + 1], 0x4321) << "creation keeps what the buffer holds";

        // The short form of the first versions carries the buffer too.
        GameBuffer second(size_t(width) * height * 2);
        DDSURFACEDESC2 longForm = givingBuffer(offscreenDescriptor(width, height, rgb565), second.pixels);
        DDSURFACEDESC shortForm = shortDescriptor(longForm);
        // Declared after second and so destroyed before it: the surface goes while its pixels are
        // still there.
        ComHolder<IDirectDrawSurface> first;
        ASSERT_EQ(dd->CreateSurface(&shortForm, first.out(), nullptr), DD_OK);
        // The version-1 interface fills a DDSURFACEDESC, so lockedMemory, which works with the
        // version-7 one, cannot be used here.
        DDSURFACEDESC firstLocked = {};
        firstLocked.dwSize = sizeof(firstLocked);
        ASSERT_EQ(first->Lock(nullptr, &firstLocked, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(firstLocked.lpSurface, second.pixels);
        ASSERT_EQ(first->Unlock(nullptr), DD_OK);
    }
    EXPECT_TRUE(buffer.committed());
}

// A program that rounds its rows up to whole words hands over rows further apart than the
// packed ones: every method keeps to the rows and leaves the bytes between them alone.
TEST_F(CallerMemory, ABufferOfPaddedRowsIsServedRowByRow)
{
    // A row of 21 pixels takes 42 bytes and is rounded up to 44, which leaves one word of padding
    // after it. Rows in the buffer are therefore 22 words apart, while packed rows are 21.
    constexpr DWORD oddWidth = 21, pitch = 44, words = pitch / 2;
    GameBuffer buffer(size_t(pitch) * height);
    ASSERT_NE(buffer.pixels, nullptr);
    // The marker goes into the padding as well as the pixels. No drawing below uses this value, so
    // a write past the end of a row cannot go unnoticed.
    for (size_t i = 0; i < size_t(words) * height; ++i)
        buffer.pixels[i] = 0xEEEE;
    {
        ComHolder<IDirectDrawSurface7> surface(create7(offscreenDescriptor(oddWidth, height, rgb565)));
        ComHolder<IDirectDrawSurface7> packed(create7(offscreenDescriptor(oddWidth, height, rgb565)));
        ASSERT_TRUE(surface && packed);
        DDSURFACEDESC2 given = givingBuffer(describe(surface.get()), buffer.pixels);
        // givingBuffer has just set the packed 42 bytes, so the wider pitch has to be put in after
        // it.
        given.lPitch = LONG(pitch);
        ASSERT_EQ(surface->SetSurfaceDesc(&given, 0), DD_OK);
        EXPECT_EQ(describe(surface.get()).lPitch, LONG(pitch));

        DDSURFACEDESC2 locked = {};
        locked.dwSize = sizeof(locked);
        // The rectangle starts at column 3 of row 2, so Lock has to return word 2 * 22 + 3 = 47;
        // counting in packed rows would give 45. The pitch stays that of the whole surface,
        // however narrow the rectangle.
        RECT corner = {3, 2, 5, 4};
        ASSERT_EQ(surface->Lock(&corner, &locked, DDLOCK_WAIT, nullptr), DD_OK);
        EXPECT_EQ(locked.lpSurface, &buffer.pixels[2 * words + 3]);
        EXPECT_EQ(locked.lPitch, LONG(pitch));
        ASSERT_EQ(surface->Unlock(&corner), DD_OK);

        DDBLTFX fx = {};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = 0x07E0;
        ASSERT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        // Word 174 is the last pixel of row 7, right before the padding, and after the fill it is
        // the only pixel that is not green.
        buffer.pixels[7 * words + 20] = 0x1234;

        // Out of the padded rows into packed ones, whole rows and keyed pixel by pixel.
        ASSERT_EQ(packed->Blt(nullptr, surface.get(), nullptr, 0, nullptr), DD_OK);
        const WORD *copied = static_cast<const WORD *>(lockedMemory(packed.get()));
        // In the packed copy the end of row 7 and the start of row 8 are neighbours, words 167 and
        // 168. A copy that took the padding along would shift them apart.
        EXPECT_EQ(copied[7 * oddWidth + 20], 0x1234);
        EXPECT_EQ(copied[8 * oddWidth], 0x07E0);
        DDCOLORKEY key = {0x07E0, 0x07E0};
        // Both ends of the key are the fill colour, so of the whole source only the pixel at (20,
        // 7) passes and is written.
        ASSERT_EQ(surface->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
        ASSERT_EQ(packed->BltFast(0, 0, surface.get(), nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
        EXPECT_EQ(static_cast<const WORD *>(lockedMemory(packed.get()))[7 * oddWidth + 20], 0x1234);

        // Into them: BltFast and GDI.
        DDSURFACEDESC2 packedDesc = {};
        packedDesc.dwSize = sizeof(packedDesc);
        ASSERT_EQ(packed->Lock(nullptr, &packedDesc, DDLOCK_WAIT, nullptr), DD_OK);
        static_cast<WORD *>(packedDesc.lpSurface)[0] = 0xF800;
        ASSERT_EQ(packed->Unlock(nullptr), DD_OK);
        RECT one = {0, 0, 1, 1};
        // The target is the last pixel of the last row, word 15 * 22 + 20 = 350; the only word
        // after it is padding.
        ASSERT_EQ(surface->BltFast(oddWidth - 1, height - 1, packed.get(), &one, DDBLTFAST_NOCOLORKEY), DD_OK);
        EXPECT_EQ(buffer.pixels[(height - 1) * words + oddWidth - 1], 0xF800);
        HDC dc = nullptr;
        ASSERT_EQ(surface->GetDC(&dc), DD_OK);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        RECT square = {10, 10, 12, 12};
        FillRect(dc, &square, blue);
        DeleteObject(blue);
        ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);
        EXPECT_EQ(buffer.pixels[11 * words + 11], 0x001F);
        EXPECT_EQ(buffer.pixels[7 * words + 20], 0x1234);

        // Runs after the fill, the BltFast and the GDI drawing, so one pass checks the padding
        // against all three. Here x takes the single value 21.
        for (DWORD y = 0; y < height; ++y)
            for (DWORD x = oddWidth; x < words; ++x)
                ASSERT_EQ(buffer.pixels[y * words + x], 0xEEEE) << "the bytes after row " << y;

        // Load takes the rows into a texture's packed ones.
        ComHolder<IDirectDrawSurface7> texture(
            create7(offscreenDescriptor(oddWidth, height, rgb565, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY)));
        ASSERT_TRUE(texture);
        ComHolder<IDirect3DTexture2> target, source;
        ASSERT_EQ(texture->QueryInterface(IID_IDirect3DTexture2, target.outVoid()), DD_OK);
        ASSERT_EQ(surface->QueryInterface(IID_IDirect3DTexture2, source.outVoid()), DD_OK);
        // Load is called on the destination and is given the source, so the padded rows are read
        // and the texture's are written.
        ASSERT_EQ(target->Load(source.get()), DD_OK);
        const WORD *loaded = static_cast<const WORD *>(lockedMemory(texture.get()));
        // The rows are compared one by one because they lie 21 words apart in the texture and 22
        // in the buffer. Only the 42 bytes of pixels count, not the padding.
        for (DWORD y = 0; y < height; ++y)
            ASSERT_EQ(memcmp(&loaded[y * oddWidth], &buffer.pixels[y * words], oddWidth * 2), 0) << "row " << y;
    }
    EXPECT_TRUE(buffer.committed());
}

// A descriptor taken from another surface after its Lock names that surface's memory: the new
// surface has memory of its own, so that neither is left over the other's freed block.
TEST_F(CallerMemory, ADescriptorCopiedFromALockedSurfaceGetsMemoryOfItsOwn)
{
    ComHolder<IDirectDrawSurface7> original(create7(offscreenDescriptor(width, height, rgb565)));
    ASSERT_TRUE(original);
    void *originalMemory = lockedMemory(original.get());
    DDSURFACEDESC2 copied = describe(original.get());
    // Without this flag the copied descriptor would name no memory, and the checks below would
    // prove nothing.
    ASSERT_TRUE(copied.dwFlags & DDSD_LPSURFACE);
    ComHolder<IDirectDrawSurface7> copy(create7(copied));
    ASSERT_TRUE(copy);
    // The original is still alive here, so its block is in use and the two addresses cannot be
    // equal through reuse.
    EXPECT_NE(lockedMemory(copy.get()), originalMemory);
    EXPECT_NE(lockedMemory(copy.get()), nullptr);

    // SetSurfaceDesc asks for it outright: refused.
    ComHolder<IDirectDrawSurface7> third(create7(offscreenDescriptor(width, height, rgb565)));
    ASSERT_TRUE(third);
    // Size, format and pitch are the third surface's own, which leaves the pointer into the
    // original's memory as the reason for the refusal.
    DDSURFACEDESC2 pointingElsewhere = givingBuffer(describe(third.get()), originalMemory);
    EXPECT_EQ(third->SetSurfaceDesc(&pointingElsewhere, 0), DDERR_INVALIDPARAMS);
}

// One hand-over that has to be turned away. A surface can be created from the surface field as it
// stands; either change then spoils the descriptor, or the kind of surface itself rules a buffer
// out. Both SetSurfaceDesc and CreateSurface are held to the same result.
struct Refusal {
    const char *name;
    DDSURFACEDESC2 surface;
    // Applied to the descriptor that hands over the buffer.
    void (*change)(DDSURFACEDESC2 &);
    HRESULT result;
    // A new surface may have any size and format, and one without a buffer gets its own.
    bool refusedAtCreation = true;
};

// Stands in the cases where the kind of surface is the reason, so the hand-over stays as
// givingBuffer made it.
void noChange(DDSURFACEDESC2 &) {}

std::vector<Refusal> refusals(void *readOnly)
{
    // The change field is a plain function pointer, and only a lambda without captures converts to
    // one, so the read-only address reaches its lambda through a static. It is assigned in a
    // statement of its own because a static's initialiser runs on the first call only and would
    // keep an old address on a second.
    static void *readOnlyBuffer;
    readOnlyBuffer = readOnly;
    DDSURFACEDESC2 flipChain = descriptor(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                          DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    flipChain.dwBackBufferCount = 1;
    DDSURFACEDESC2 zBuffer = sizedDescriptor(DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY, width, height);
    zBuffer.dwFlags |= DDSD_PIXELFORMAT;
    zBuffer.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    zBuffer.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
    // The depth shares its place in DDPIXELFORMAT with dwRGBBitCount, so givingBuffer works out 32
    // * 16 / 8 = 64 bytes for the Z buffer as well.
    zBuffer.ddpfPixelFormat.dwZBufferBitDepth = 16;
    zBuffer.ddpfPixelFormat.dwZBitMask = 0xFFFF;
    const DDSURFACEDESC2 plain = offscreenDescriptor(width, height, rgb565);
    // A packed row is 64 bytes: 62 is one pixel short, 68 leaves two pixels of padding, and 16
    // rows at 0x7FFFFFF0 span far more than 4 GiB. The smaller size brings the 32-byte pitch that
    // suits its 16 pixels, so the size alone is wrong. The other format changes two masks and
    // keeps the 16 bits, so its pitch still fits.
    return {
        {"a pitch smaller than a row", plain, [](DDSURFACEDESC2 &d) { d.lPitch = LONG(width * 2 - 2); }, DDERR_INVALIDPARAMS},
        {"a padded pitch on a texture", offscreenDescriptor(width, height, rgb565, DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY), [](DDSURFACEDESC2 &d) { d.lPitch = LONG(width * 2 + 4); }, DDERR_INVALIDPARAMS},
        {"a padded pitch on a 3D surface", offscreenDescriptor(width, height, rgb565, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY), [](DDSURFACEDESC2 &d) { d.lPitch = LONG(width * 2 + 4); }, DDERR_INVALIDPARAMS},
        {"rows so far apart that they reach past any memory", plain, [](DDSURFACEDESC2 &d) { d.lPitch = 0x7FFFFFF0; }, DDERR_INVALIDPARAMS},
        {"a negative pitch", plain, [](DDSURFACEDESC2 &d) { d.lPitch = -LONG(width * 2); }, DDERR_INVALIDPARAMS},
        {"a smaller size", plain, [](DDSURFACEDESC2 &d) { d.dwWidth = width / 2; d.lPitch = LONG(width); }, DDERR_INVALIDPARAMS, false},
        {"another format", plain, [](DDSURFACEDESC2 &d) { d.ddpfPixelFormat.dwRBitMask = 0x7C00; d.ddpfPixelFormat.dwGBitMask = 0x03E0; }, DDERR_INVALIDPARAMS, false},
        {"no buffer", plain, [](DDSURFACEDESC2 &d) { d.lpSurface = nullptr; }, DDERR_INVALIDPARAMS, false},
        {"memory the game cannot write", plain, [](DDSURFACEDESC2 &d) { d.lpSurface = readOnlyBuffer; }, DDERR_INVALIDPARAMS},
        {"an address nothing is at", plain, [](DDSURFACEDESC2 &d) { d.lpSurface = reinterpret_cast<void *>(0x10); }, DDERR_INVALIDPARAMS},
        {"the primary", descriptor(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE), noChange, DDERR_INVALIDPARAMS},
        {"the front of a flip chain", flipChain, noChange, DDERR_INVALIDPARAMS},
        {"a Z buffer", zBuffer, noChange, DDERR_INVALIDPARAMS},
        {"video memory", offscreenDescriptor(width, height, rgb565, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY), noChange, DDERR_INVALIDPARAMS},
    };
}

TEST_F(CallerMemory, ABufferASurfaceCannotTakeIsRefusedAndChangesNothing)
{
    // 64 KiB is far more than the 1024 bytes of a 32x16 surface, so for those cases the length of
    // the buffer is not what gets it refused.
    GameBuffer buffer(64 * 1024), readOnly(64 * 1024, PAGE_READONLY);
    ASSERT_NE(buffer.pixels, nullptr);
    ASSERT_NE(readOnly.pixels, nullptr);
    for (const Refusal &c : refusals(readOnly.pixels)) {
        SCOPED_TRACE(c.name);
        ComHolder<IDirectDrawSurface7> surface(create7(c.surface));
        ASSERT_TRUE(surface);
        // The description to compare with is taken after this Lock, so nothing a Lock may do to it
        // counts as a change made by the refused call.
        void *memory = lockedMemory(surface.get());
        const DDSURFACEDESC2 before = describe(surface.get());
        DDSURFACEDESC2 given = givingBuffer(describe(surface.get()), buffer.pixels);
        // The change has to come last, since givingBuffer would overwrite a pitch or pointer that
        // the case puts in.
        c.change(given);
        EXPECT_EQ(surface->SetSurfaceDesc(&given, 0), c.result);
        const DDSURFACEDESC2 after = describe(surface.get());
        EXPECT_EQ(memcmp(&after, &before, sizeof(after)), 0) << "a refused buffer changes nothing";
        EXPECT_EQ(lockedMemory(surface.get()), memory);

        // CreateSurface refuses the same buffer on the same kind of surface.
        if (!c.refusedAtCreation)
            continue;
        DDSURFACEDESC2 asked = c.surface;
        // givingBuffer needs a width and a bit count for the pitch. The primary and the flip chain
        // give neither, so they get the pointer alone, without DDSD_PITCH.
        if (asked.dwFlags & DDSD_WIDTH)
            asked = givingBuffer(asked, buffer.pixels);
        else {
            asked.dwFlags |= DDSD_LPSURFACE;
            asked.lpSurface = buffer.pixels;
        }
        c.change(asked);
        IDirectDrawSurface7 *refused = nullptr;
        EXPECT_EQ(dd7->CreateSurface(&asked, &refused, nullptr), c.result);
        EXPECT_EQ(refused, nullptr);
        // A surface that was created against expectation is released, so it cannot stay behind as
        // a primary and disturb the cases after it.
        if (refused)
            refused->Release();
    }
    // The back buffer of a chain cannot take one either: Flip trades its memory.
    DDSURFACEDESC2 chain = descriptor(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                      DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    chain.dwBackBufferCount = 1;
    ComHolder<IDirectDrawSurface7> front(create7(chain));
    ASSERT_TRUE(front);
    DDSCAPS2 backCaps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
    ComHolder<IDirectDrawSurface7> back;
    ASSERT_EQ(front->GetAttachedSurface(&backCaps, back.out()), DD_OK);
    DDSURFACEDESC2 toBack = givingBuffer(describe(back.get()), buffer.pixels);
    EXPECT_EQ(back->SetSurfaceDesc(&toBack, 0), DDERR_INVALIDPARAMS);
    EXPECT_NE(lockedMemory(back.get()), buffer.pixels);
}

// While the context is out the pixels are in GDI's copy, and ReleaseDC has to bring them back to
// the memory they came from. Exchanging that memory in between is therefore refused as busy and
// not as a wrong parameter.
TEST_F(CallerMemory, NoBufferWhileGdiHoldsACopyOfThePixels)
{
    GameBuffer buffer(size_t(width) * height * 2);
    ComHolder<IDirectDrawSurface7> surface(create7(offscreenDescriptor(width, height, rgb565)));
    ASSERT_TRUE(surface);
    HDC dc = nullptr;
    ASSERT_EQ(surface->GetDC(&dc), DD_OK);
    DDSURFACEDESC2 given = givingBuffer(describe(surface.get()), buffer.pixels);
    EXPECT_EQ(surface->SetSurfaceDesc(&given, 0), DDERR_SURFACEBUSY);
    ASSERT_EQ(surface->ReleaseDC(dc), DD_OK);
    // The same descriptor is given again, which shows that only the open context stood in its way.
    EXPECT_EQ(surface->SetSurfaceDesc(&given, 0), DD_OK);
    EXPECT_EQ(lockedMemory(surface.get()), buffer.pixels);
}

} // namespace
