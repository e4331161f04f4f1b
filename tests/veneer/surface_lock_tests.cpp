// Lock and Unlock through the library as a game calls them, in every surface version, on
// surfaces of plain memory (no device): the pointer and descriptor handed out, the
// rectangles refused, and the pixels kept.
#include <cstring>
#include <string>

#include "surface_support.h"

namespace {

using Locking = DirectDrawFixture;

// The tests count on rows without padding: 640 pixels of 16 bits give a pitch of 1280 bytes, and
// the last pixel has index 640 * 48 - 1 = 30719.
constexpr DWORD width = 640, height = 48;

// One surface reached through each of its versions.
struct Versions {
    IDirectDrawSurface *v1 = nullptr;
    IDirectDrawSurface2 *v2 = nullptr;
    IDirectDrawSurface3 *v3 = nullptr;
    IDirectDrawSurface4 *v4 = nullptr;
    IDirectDrawSurface7 *v7 = nullptr;

    // Takes over the caller's reference to the surface without adding one, so the caller must not
    // release it. The four queried pointers each carry a reference of their own.
    explicit Versions(IDirectDrawSurface7 *surface) : v7(surface)
    {
        EXPECT_EQ(surface->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&v1)), S_OK);
        EXPECT_EQ(surface->QueryInterface(IID_IDirectDrawSurface2, reinterpret_cast<void **>(&v2)), S_OK);
        EXPECT_EQ(surface->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void **>(&v3)), S_OK);
        EXPECT_EQ(surface->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&v4)), S_OK);
    }
    // A pointer whose QueryInterface failed is still null and is skipped. The reference that came
    // from the caller goes last.
    ~Versions()
    {
        for (IUnknown *i : {static_cast<IUnknown *>(v1), static_cast<IUnknown *>(v2),
                            static_cast<IUnknown *>(v3), static_cast<IUnknown *>(v4),
                            static_cast<IUnknown *>(v7)})
            if (i)
                i->Release();
    }

    // Lock through version n; the descriptor handed out lands in out (its first dwSize bytes).
    HRESULT lock(int n, RECT *rect, DDSURFACEDESC2 &out)
    {
        // The fill shows afterwards which bytes Lock wrote. It has to come before dwSize is set,
        // or it would overwrite the size.
        memset(&out, 0xCD, sizeof out);
        // The short descriptor is laid over the start of the long one, so a single buffer serves
        // both forms and the bytes behind the short form can be examined.
        DDSURFACEDESC &shortForm = reinterpret_cast<DDSURFACEDESC &>(out);
        out.dwSize = n >= 4 ? sizeof(DDSURFACEDESC2) : sizeof(DDSURFACEDESC);
        switch (n) {
        case 1: return v1->Lock(rect, &shortForm, DDLOCK_WAIT, nullptr);
        case 2: return v2->Lock(rect, &shortForm, DDLOCK_WAIT, nullptr);
        case 3: return v3->Lock(rect, &shortForm, DDLOCK_WAIT, nullptr);
        case 4: return v4->Lock(rect, &out, DDLOCK_WAIT, nullptr);
        default: return v7->Lock(rect, &out, DDLOCK_WAIT, nullptr);
        }
    }
    // Versions 1 to 3 take an untyped pointer and versions 4 and 7 a rectangle; the cast lets a
    // test pass either kind to any of them.
    HRESULT unlock(int n, void *argument)
    {
        switch (n) {
        case 1: return v1->Unlock(argument);
        case 2: return v2->Unlock(argument);
        case 3: return v3->Unlock(argument);
        case 4: return v4->Unlock(static_cast<RECT *>(argument));
        default: return v7->Unlock(static_cast<RECT *>(argument));
        }
    }
};

// There is no IDirectDrawSurface5 or 6. The order matters to tests that carry a value from one
// version to the next.
const int versions[] = {1, 2, 3, 4, 7};

// 16 gives the R5G6B5 masks; other values get the 8-bit-per-channel masks, which suit 32. The
// alpha mask stays zero.
DDSURFACEDESC2 plainSurface(DWORD bits)
{
    DDSURFACEDESC2 desc = withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, width, height),
                                     rgbFormat(bits, DDPF_RGB, bits == 16 ? 0xF800 : 0xFF0000,
                                               bits == 16 ? 0x07E0 : 0xFF00, bits == 16 ? 0x1F : 0xFF, 0));
    return desc;
}

TEST_F(Locking, ARectangleHandsOutItsFirstPixelAndTheSurfaceKeepsIt)
{
    IDirectDrawSurface7 *surface = create7(plainSurface(16));
    ASSERT_NE(surface, nullptr);
    Versions all(surface);
    // Taken before the first Lock, as the address the later pointers are measured from.
    const BYTE *base = static_cast<const BYTE *>(describe(surface).lpSurface);
    ASSERT_NE(base, nullptr);
    for (int n : versions) {
        SCOPED_TRACE("IDirectDrawSurface" + std::to_string(n));
        DDSURFACEDESC2 out;
        RECT rect = {10, 20, 30, 40};
        ASSERT_EQ(all.lock(n, &rect, out), DD_OK);
        // Row 20, column 10 at two bytes a pixel: (20 * 640 + 10) * 2 = 25620 bytes from the
        // start.
        EXPECT_EQ(out.lpSurface, base + (20 * width + 10) * 2);
        EXPECT_EQ(out.dwSize, n >= 4 ? sizeof(DDSURFACEDESC2) : sizeof(DDSURFACEDESC));
        EXPECT_TRUE(out.dwFlags & DDSD_LPSURFACE);
        EXPECT_EQ(out.lPitch, LONG(width * 2));
        // Width and height remain those of the whole surface, not the 20 by 20 of the rectangle.
        EXPECT_EQ(out.dwWidth, width);
        EXPECT_EQ(out.dwHeight, height);
        // For versions 4 and 7 this passes a pixel pointer where a rectangle is expected, and
        // Unlock still has to succeed.
        EXPECT_EQ(all.unlock(n, out.lpSurface), DD_OK);
        // Unlock does not put the pointer back: the surface's own description still has the
        // rectangle's first pixel.
        const DDSURFACEDESC2 kept = describe(surface);
        EXPECT_EQ(kept.lpSurface, base + (20 * width + 10) * 2);
        EXPECT_TRUE(kept.dwFlags & DDSD_LPSURFACE);

        // Locking without a rectangle moves the pointer back to the start, so the next version
        // does not begin with this one's offset.
        ASSERT_EQ(all.lock(n, nullptr, out), DD_OK);
        EXPECT_EQ(out.lpSurface, base);
        EXPECT_EQ(all.unlock(n, nullptr), DD_OK);
    }
}

TEST_F(Locking, TheFirstVersionsGetTheShortDescriptorWithEveryColourKey)
{
    DDSURFACEDESC2 desc = plainSurface(32);
    // The flags mark the four keys as valid in the descriptor the surface is created from.
    desc.dwFlags |= DDSD_CKDESTOVERLAY | DDSD_CKDESTBLT | DDSD_CKSRCOVERLAY | DDSD_CKSRCBLT;
    // The first digit tells the key and the second its low or high value, so a mixed-up field
    // shows in the number: 0x32 would be the high value of the source overlay key.
    desc.ddckCKDestOverlay = {0x11, 0x12};
    desc.ddckCKDestBlt = {0x21, 0x22};
    desc.ddckCKSrcOverlay = {0x31, 0x32};
    desc.ddckCKSrcBlt = {0x41, 0x42};
    IDirectDrawSurface7 *surface = create7(desc);
    ASSERT_NE(surface, nullptr);
    Versions all(surface);
    for (int n : versions) {
        SCOPED_TRACE("IDirectDrawSurface" + std::to_string(n));
        DDSURFACEDESC2 out;
        ASSERT_EQ(all.lock(n, nullptr, out), DD_OK);
        // Both forms agree from the start up to ddsCaps.dwCaps, so the short view can check the
        // long descriptor too.
        DDSURFACEDESC shortForm;
        memcpy(&shortForm, &out, sizeof shortForm);
        EXPECT_EQ(shortForm.ddckCKDestOverlay.dwColorSpaceLowValue, 0x11u);
        EXPECT_EQ(shortForm.ddckCKDestBlt.dwColorSpaceHighValue, 0x22u);
        EXPECT_EQ(shortForm.ddckCKSrcOverlay.dwColorSpaceLowValue, 0x31u);
        EXPECT_EQ(shortForm.ddckCKSrcBlt.dwColorSpaceHighValue, 0x42u);
        EXPECT_EQ(shortForm.ddpfPixelFormat.dwRGBBitCount, 32u);
        EXPECT_TRUE(shortForm.ddsCaps.dwCaps & DDSCAPS_OFFSCREENPLAIN);
        if (n < 4) {
            EXPECT_EQ(shortForm.dwSize, sizeof(DDSURFACEDESC));
            // The buffer was filled with 0xCD, so a zero proves that Lock wrote the field.
            EXPECT_EQ(shortForm.dwReserved, 0u);
            // Nothing past the short descriptor is written.
            const BYTE *tail = reinterpret_cast<const BYTE *>(&out) + sizeof(DDSURFACEDESC);
            for (size_t i = 0; i < sizeof(DDSURFACEDESC2) - sizeof(DDSURFACEDESC); ++i)
                EXPECT_EQ(tail[i], 0xCD) << "byte " << sizeof(DDSURFACEDESC) + i;
        } else {
            EXPECT_EQ(out.dwSize, sizeof(DDSURFACEDESC2));
            // dwCaps2 exists only in the long form; a zero here shows that the part behind the
            // short form was filled in for these versions.
            EXPECT_EQ(out.ddsCaps.dwCaps2, 0u);
        }
        EXPECT_EQ(all.unlock(n, nullptr), DD_OK);
    }
}

TEST_F(Locking, RectanglesOutsideTheSurfaceAreRefused)
{
    // Right and bottom are exclusive, so they may equal the width and height. The pixels take 640
    // * 48 * 2 = 61440 bytes. The empty rectangle at (640, 47) points exactly to that end and is
    // accepted; the one at (640, 48) would point to 62720 and is refused.
    const struct {
        const char *name;
        RECT rect;
        HRESULT result;
    } cases[] = {
        {"the whole surface", {0, 0, LONG(width), LONG(height)}, DD_OK},
        {"empty, at the end of the last row", {LONG(width), LONG(height) - 1, LONG(width), LONG(height) - 1}, DD_OK},
        {"empty, below the last row: its pointer would lie past the pixels",
         {LONG(width), LONG(height), LONG(width), LONG(height)}, DDERR_INVALIDPARAMS},
        {"one pixel", {LONG(width) - 1, LONG(height) - 1, LONG(width), LONG(height)}, DD_OK},
        {"left of the surface", {-1, 0, 10, 10}, DDERR_INVALIDPARAMS},
        {"above the surface", {0, -1, 10, 10}, DDERR_INVALIDPARAMS},
        {"one pixel too wide", {0, 0, LONG(width) + 1, 10}, DDERR_INVALIDPARAMS},
        {"one row too tall", {0, 0, 10, LONG(height) + 1}, DDERR_INVALIDPARAMS},
        {"far outside", {100000, 100000, 100010, 100010}, DDERR_INVALIDPARAMS},
        {"right edge before the left", {20, 0, 10, 10}, DDERR_INVALIDPARAMS},
        {"bottom edge above the top", {0, 20, 10, 10}, DDERR_INVALIDPARAMS},
    };
    IDirectDrawSurface7 *surface = create7(plainSurface(16));
    ASSERT_NE(surface, nullptr);
    Versions all(surface);
    const void *base = describe(surface).lpSurface;
    // One version for each descriptor form.
    for (int n : {1, 7}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " through IDirectDrawSurface" + std::to_string(n));
            // Lock takes a pointer to a non-const rectangle, and the table is const.
            RECT rect = c.rect;
            DDSURFACEDESC2 out;
            EXPECT_EQ(all.lock(n, &rect, out), c.result);
            if (c.result == DD_OK) {
                // Only a Lock that succeeded is paired with an Unlock.
                EXPECT_EQ(all.unlock(n, nullptr), DD_OK);
            } else {
                // Neither the surface's pointer nor the caller's descriptor changes.
                EXPECT_EQ(out.dwFlags, 0xCDCDCDCDu);
                // A refusal must not stop the surface from being locked as a whole right after.
                ASSERT_EQ(all.lock(n, nullptr, out), DD_OK);
                EXPECT_EQ(out.lpSurface, base);
                EXPECT_EQ(all.unlock(n, nullptr), DD_OK);
            }
        }
    }
}

TEST_F(Locking, LockWithoutADescriptorIsRefused)
{
    IDirectDrawSurface7 *surface = create7(plainSurface(16));
    ASSERT_NE(surface, nullptr);
    Versions all(surface);
    // Called directly, because Versions::lock supplies a descriptor every time. No Unlock follows,
    // since nothing was locked.
    EXPECT_EQ(all.v1->Lock(nullptr, nullptr, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(all.v7->Lock(nullptr, nullptr, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);
}

// Without a device the memory is the surface: what a game writes stays there, whatever
// version locks it next, and Unlock takes any argument.
TEST_F(Locking, PixelsWrittenThroughOneVersionAreThereThroughTheOthers)
{
    IDirectDrawSurface7 *surface = create7(plainSurface(32));
    ASSERT_NE(surface, nullptr);
    Versions all(surface);
    // Grows by 0x01010101 with each version, so each one looks for what the version before it
    // wrote: version 1 stores 0x02030405, version 2 finds that and stores 0x03040506.
    DWORD value = 0x01020304;
    for (int n : versions) {
        SCOPED_TRACE("IDirectDrawSurface" + std::to_string(n));
        DDSURFACEDESC2 out;
        ASSERT_EQ(all.lock(n, nullptr, out), DD_OK);
        DWORD *pixels = static_cast<DWORD *>(out.lpSurface);
        // Version 1 comes first and has no earlier write to find.
        if (n > 1) {
            EXPECT_EQ(pixels[width * height - 1], value);
        }
        value += 0x01010101;
        pixels[width * height - 1] = value;
        RECT anyRect = {0, 0, 1, 1};
        // Odd versions get a rectangle and even ones the pixel pointer. Versions 1, 3 and 4
        // thereby receive the kind they do not expect, 2 and 7 the one they do.
        EXPECT_EQ(all.unlock(n, n % 2 ? static_cast<void *>(&anyRect) : out.lpSurface), DD_OK);
    }
    DDSURFACEDESC2 out;
    // Closes the circle: what version 7 wrote last, 0x06070809 after five steps, is read through
    // version 1.
    ASSERT_EQ(all.lock(1, nullptr, out), DD_OK);
    EXPECT_EQ(static_cast<DWORD *>(out.lpSurface)[width * height - 1], value);
    EXPECT_EQ(all.unlock(1, nullptr), DD_OK);
}

} // namespace
