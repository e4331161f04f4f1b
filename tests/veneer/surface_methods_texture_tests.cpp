// The texture interfaces of a surface (handles and Load), its DirectDraw interface, loss and
// restoration without a device, and the methods that do no work.
#include <cstring>

#include "surface_methods_support.h"

namespace {

// Calls a surface through the several interfaces it answers to and checks results, pixel bytes and
// reference counts. A test makes its surfaces with texture or create7 and asks them for older
// interfaces with query, so it holds one reference per pointer and gives it back before it ends.
// Count checks start from a base taken after those queries, so that only the calls under test can
// move them. Pixels are filled and read straight through the address in the descriptor, which
// shows byte by byte what Load copied.
class Textures : public DirectDrawFixture {
protected:
    IDirectDrawSurface7 *texture(DWORD width, DWORD height, const DDPIXELFORMAT &format,
                                 DWORD caps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY)
    {
        return create7(offscreenDescriptor(width, height, format, caps));
    }
    // The address comes out of the descriptor that describe returns, so it is of use only while
    // the surface lives.
    static BYTE *pixels(IDirectDrawSurface7 *surface) { return static_cast<BYTE *>(describe(surface).lpSurface); }
    template <typename Interface>
    static Interface *query(IUnknown *object, REFIID iid)
    {
        // Starts as null because EXPECT_EQ does not stop the test: a failed query then returns
        // null, not a stray pointer. Nothing ties Interface to iid, so the caller has to name a
        // matching pair or calls go through the wrong method table.
        Interface *found = nullptr;
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void **>(&found)), S_OK);
        return found;
    }
};

// Four bytes a pixel, so an 8 x 8 surface holds 256 bytes of pixels and a 16 x 16 one 1024.
const DDPIXELFORMAT argb = rgbFormat(32, DDPF_RGB | DDPF_ALPHAPIXELS, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);

TEST_F(Textures, HandlesAreTheSurfaceItself)
{
    IDirectDrawSurface7 *surface = texture(8, 8, argb);
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface *object = query<IDirectDrawSurface>(surface, IID_IDirectDrawSurface);
    IDirect3DTexture *first = query<IDirect3DTexture>(surface, IID_IDirect3DTexture);
    IDirect3DTexture2 *second = query<IDirect3DTexture2>(surface, IID_IDirect3DTexture2);
    const ULONG count = referenceCount(object);

    D3DTEXTUREHANDLE handle = 0;
    ASSERT_EQ(first->GetHandle(nullptr, &handle), DD_OK);
    // The expected handle is the address of the version-1 interface, cut to the width of a handle,
    // and not the address of the texture interface that was asked.
    EXPECT_EQ(handle, D3DTEXTUREHANDLE(reinterpret_cast<ULONG_PTR>(object)));
    EXPECT_EQ(referenceCount(object), count) << "a version-1 handle holds no reference";

    D3DTEXTUREHANDLE handle2 = 0;
    ASSERT_EQ(second->GetHandle(nullptr, &handle2), DD_OK);
    // The second call stores the same value over the first but takes a reference again, so one
    // handle value now stands for two references.
    ASSERT_EQ(second->GetHandle(nullptr, &handle2), DD_OK);
    EXPECT_EQ(handle2, handle);
    EXPECT_EQ(referenceCount(object), count + 2) << "each version-2 handle holds one";
    // Gives back the two references the version-2 handles took; otherwise the count below would be
    // two too high and the surface would outlive the test.
    object->Release();
    object->Release();

    EXPECT_EQ(first->GetHandle(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(second->GetHandle(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(referenceCount(object), count);

    EXPECT_EQ(first->PaletteChanged(0, 256), DD_OK);
    EXPECT_EQ(second->PaletteChanged(0, 256), DD_OK);
    EXPECT_EQ(first->Initialize(nullptr, object), E_NOTIMPL);
    EXPECT_EQ(first->Unload(), E_NOTIMPL);
    second->Release();
    first->Release();
    object->Release();
    surface->Release();
}

// The byte counts are written out by hand, so the test does not lean on the library's own
// arithmetic: 12 x 6 at 2 bytes a pixel is 144. In each row copied is the smaller of the other
// two.
struct LoadCase {
    const char *name;
    DWORD sourceWidth, sourceHeight;
    DWORD targetWidth, targetHeight;
    DDPIXELFORMAT format;
    // Bytes of each surface's pixels, and how many of them Load copies.
    DWORD sourceBytes, targetBytes, copied;
};

TEST_F(Textures, LoadCopiesWhatBothSurfacesHold)
{
    const DDPIXELFORMAT dxt1 = fourCCFormat(fourCC('D', 'X', 'T', '1'));
    const DDPIXELFORMAT rgb565 = rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0);
    // Load is expected to copy one flat run of bytes, not row by row. In the second case the 256
    // bytes of an 8 x 8 source fill the first 4 rows of 64 bytes in the 16 x 16 target, not its
    // top left corner.
    const LoadCase cases[] = {
        {"the same size and format", 16, 16, 16, 16, argb, 1024, 1024, 1024},
        {"a smaller source fills only what it has", 8, 8, 16, 16, argb, 256, 1024, 256},
        {"a larger source fills only this surface", 16, 16, 8, 8, argb, 1024, 256, 256},
        {"16-bit", 12, 6, 12, 6, rgb565, 144, 144, 144},
        {"compressed blocks", 16, 16, 16, 16, dxt1, 256, 256, 256},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        IDirectDrawSurface7 *source = texture(c.sourceWidth, c.sourceHeight, c.format);
        IDirectDrawSurface7 *target = texture(c.targetWidth, c.targetHeight, c.format);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        BYTE *from = pixels(source), *to = pixels(target);
        // The bound is inclusive, so the spare byte past the source's pixels gets the pattern too.
        // For 256 bytes it becomes BYTE(256 * 7 + 1) = 1, which would show in the target if Load
        // copied one byte too many.
        for (DWORD i = 0; i <= c.sourceBytes; i++)
            from[i] = BYTE(i * 7 + 1);
        // Every byte of the target, and the spare byte past its pixels.
        memset(to, 0xEE, c.targetBytes + 1);

        IDirect3DTexture2 *targetTexture = query<IDirect3DTexture2>(target, IID_IDirect3DTexture2);
        IDirect3DTexture2 *sourceTexture = query<IDirect3DTexture2>(source, IID_IDirect3DTexture2);
        ASSERT_EQ(targetTexture->Load(sourceTexture), DD_OK);
        for (DWORD i = 0; i < c.copied; i++)
            ASSERT_EQ(to[i], BYTE(i * 7 + 1)) << "byte " << i;
        // With 256 of 1024 bytes copied, this checks bytes 256 to 1024, the last being the spare
        // one.
        for (DWORD i = c.copied; i <= c.targetBytes; i++)
            ASSERT_EQ(to[i], 0xEE) << "byte " << i << " lies past what was copied";

        DDSCAPS2 caps = {};
        ASSERT_EQ(target->GetCaps(&caps), DD_OK);
        // Both surfaces were made in system memory. Load moves the target's caps to video memory
        // and leaves the source's alone; the whole value is compared, so a further flag would fail
        // as well.
        EXPECT_EQ(caps.dwCaps, DWORD(DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY));
        ASSERT_EQ(source->GetCaps(&caps), DD_OK);
        EXPECT_EQ(caps.dwCaps, DWORD(DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY));
        sourceTexture->Release();
        targetTexture->Release();
        target->Release();
        source->Release();
    }
}

TEST_F(Textures, LoadThroughTheFirstTextureInterface)
{
    IDirectDrawSurface7 *source = texture(4, 4, argb);
    IDirectDrawSurface7 *target = texture(4, 4, argb);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    memset(pixels(source), 0x42, 64);
    IDirect3DTexture *targetTexture = query<IDirect3DTexture>(target, IID_IDirect3DTexture);
    IDirect3DTexture *sourceTexture = query<IDirect3DTexture>(source, IID_IDirect3DTexture);
    ASSERT_EQ(targetTexture->Load(sourceTexture), DD_OK);
    // The last of the 4 x 4 x 4 = 64 bytes, so the copy reached the end.
    EXPECT_EQ(pixels(target)[63], 0x42);
    // Loading a surface into itself changes nothing but the memory caps.
    ASSERT_EQ(sourceTexture->Load(sourceTexture), DD_OK);
    EXPECT_EQ(pixels(source)[0], 0x42);

    EXPECT_EQ(targetTexture->Load(nullptr), E_INVALIDARG);
    ForeignInterface foreign;
    memset(pixels(target), 0x11, 64);
    // ddraw.h defines DDERR_INVALIDPARAMS as E_INVALIDARG, so null and a foreign pointer get the
    // same answer. The fresh 0x11 fill shows that the refused call wrote nothing to the first
    // pixel.
    EXPECT_EQ(targetTexture->Load(foreign.as<IDirect3DTexture>()), DDERR_INVALIDPARAMS);
    EXPECT_EQ(pixels(target)[0], 0x11);
    sourceTexture->Release();
    targetTexture->Release();
    target->Release();
    source->Release();
}

TEST_F(Textures, GetDDInterfaceHandsOutTheOwner)
{
    IDirectDrawSurface7 *surface = texture(8, 8, argb);
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface2 *second = query<IDirectDrawSurface2>(surface, IID_IDirectDrawSurface2);
    IDirectDrawSurface3 *third = query<IDirectDrawSurface3>(surface, IID_IDirectDrawSurface3);
    IDirectDrawSurface4 *fourth = query<IDirectDrawSurface4>(surface, IID_IDirectDrawSurface4);
    const void *owner = identity(dd);
    const ULONG count = referenceCount(dd);

    // The lambdas capture nothing and so convert to plain function pointers. Each casts the
    // IUnknown back to the interface named in its row, which is valid only because through was
    // converted from that same interface.
    const struct {
        const char *name;
        HRESULT (*get)(IUnknown *, void **);
        IUnknown *through;
    } forms[] = {
        {"IDirectDrawSurface2", [](IUnknown *s, void **out) { return static_cast<IDirectDrawSurface2 *>(s)->GetDDInterface(out); }, second},
        {"IDirectDrawSurface3", [](IUnknown *s, void **out) { return static_cast<IDirectDrawSurface3 *>(s)->GetDDInterface(out); }, third},
        {"IDirectDrawSurface4", [](IUnknown *s, void **out) { return static_cast<IDirectDrawSurface4 *>(s)->GetDDInterface(out); }, fourth},
        {"IDirectDrawSurface7", [](IUnknown *s, void **out) { return static_cast<IDirectDrawSurface7 *>(s)->GetDDInterface(out); }, surface},
    };
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        void *out = nullptr;
        ASSERT_EQ(form.get(form.through, &out), DD_OK);
        ASSERT_NE(out, nullptr);
        IDirectDraw *directDraw = static_cast<IDirectDraw *>(out);
        // The surface hands out an IDirectDraw whichever version was asked, and that pointer need
        // not equal dd, so the objects are compared by identity.
        EXPECT_EQ(identity(directDraw), owner);
        EXPECT_EQ(referenceCount(dd), count + 1);
        // The caller asks it for the version it wants.
        IDirectDraw7 *seventh = nullptr;
        EXPECT_EQ(directDraw->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&seventh)), S_OK);
        // The EXPECT_EQ above lets the test go on after a failure, when there is nothing to
        // release.
        if (seventh)
            seventh->Release();
        directDraw->Release();
        EXPECT_EQ(referenceCount(dd), count);
        EXPECT_EQ(form.get(form.through, nullptr), E_INVALIDARG);
    }
    fourth->Release();
    third->Release();
    second->Release();
    surface->Release();
}

TEST_F(Textures, WithoutADeviceNothingIsLost)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface *first = query<IDirectDrawSurface>(surface, IID_IDirectDrawSurface);
    EXPECT_EQ(surface->IsLost(), DD_OK);
    EXPECT_EQ(first->IsLost(), DD_OK);
    EXPECT_EQ(surface->Restore(), DD_OK);
    EXPECT_EQ(first->Restore(), DD_OK);
    first->Release();
    surface->Release();
}

TEST_F(Textures, MethodsThatDoNoWork)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface *first = query<IDirectDrawSurface>(surface, IID_IDirectDrawSurface);
    IDirectDrawSurface2 *second = query<IDirectDrawSurface2>(surface, IID_IDirectDrawSurface2);
    IDirectDrawSurface4 *fourth = query<IDirectDrawSurface4>(surface, IID_IDirectDrawSurface4);
    RECT rect = {0, 0, 1, 1};
    LONG x = 0, y = 0;
    DDSURFACEDESC shortDesc = {};
    shortDesc.dwSize = sizeof(shortDesc);
    DDSURFACEDESC2 desc = describe(surface);

    // The calls run while this array is filled, in the order of its rows, and the loop afterwards
    // only compares. They share one surface, so a row must not leave it in a state that changes a
    // later answer.
    const struct {
        const char *name;
        HRESULT result, expected;
    } cases[] = {
        {"GetBltStatus", surface->GetBltStatus(DDGBS_CANBLT), DD_OK},
        {"GetFlipStatus", first->GetFlipStatus(DDGFS_ISFLIPDONE), DD_OK},
        {"PageLock", second->PageLock(0), DD_OK},
        {"PageUnlock", surface->PageUnlock(0), DD_OK},
        {"AddOverlayDirtyRect", surface->AddOverlayDirtyRect(&rect), E_NOTIMPL},
        {"EnumOverlayZOrders", surface->EnumOverlayZOrders(0, nullptr, nullptr), E_NOTIMPL},
        {"EnumOverlayZOrders (1)", first->EnumOverlayZOrders(0, nullptr, nullptr), E_NOTIMPL},
        {"GetOverlayPosition", surface->GetOverlayPosition(&x, &y), E_NOTIMPL},
        {"SetOverlayPosition", first->SetOverlayPosition(1, 1), E_NOTIMPL},
        {"UpdateOverlay", surface->UpdateOverlay(nullptr, nullptr, nullptr, 0, nullptr), E_NOTIMPL},
        {"UpdateOverlay (4)", fourth->UpdateOverlay(nullptr, nullptr, nullptr, 0, nullptr), E_NOTIMPL},
        {"UpdateOverlayDisplay", surface->UpdateOverlayDisplay(0), E_NOTIMPL},
        {"UpdateOverlayZOrder", second->UpdateOverlayZOrder(0, nullptr), E_NOTIMPL},
        {"Initialize (1)", first->Initialize(dd, &shortDesc), E_NOTIMPL},
        {"Initialize (7)", surface->Initialize(dd, &desc), E_NOTIMPL},
    };
    // EXPECT_EQ reports every wrong row in one run and still lets the releases below happen.
    for (const auto &c : cases)
        EXPECT_EQ(c.result, c.expected) << c.name;
    fourth->Release();
    second->Release();
    first->Release();
    surface->Release();
}

} // namespace
