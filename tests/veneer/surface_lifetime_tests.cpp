// Reference counting of a surface and its proxies, what QueryInterface hands out, the
// reference a surface holds on the DirectDraw object, and the video memory it takes.
#include "com_holder.h"
#include "surface_support.h"

namespace {

using Lifetime = DirectDrawFixture;

DDSURFACEDESC videoMemorySurface(DWORD width, DWORD height)
{
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
    desc.dwWidth = width;
    desc.dwHeight = height;
    return desc;
}

TEST_F(Lifetime, VideoMemoryReturnsAtTheFinalReleaseInEitherOrder)
{
    const DWORD before = freeVideoMemory();
    ASSERT_EQ(before, 0x10000000u);
    for (bool createdPointerFirst : {true, false}) {
        SCOPED_TRACE(createdPointerFirst ? "created pointer released first" : "queried IDirectDrawSurface7 released first");
        DDSURFACEDESC desc = videoMemorySurface(100, 50);
        IDirectDrawSurface *created = nullptr;
        ASSERT_EQ(dd->CreateSurface(&desc, &created, nullptr), DD_OK);
        EXPECT_EQ(freeVideoMemory(), before - 100 * 50 * 2);
        IDirectDrawSurface7 *queried = nullptr;
        ASSERT_EQ(created->QueryInterface(IID_IDirectDrawSurface7, reinterpret_cast<void **>(&queried)), S_OK);
        IUnknown *first = createdPointerFirst ? static_cast<IUnknown *>(created) : queried;
        IUnknown *last = createdPointerFirst ? static_cast<IUnknown *>(queried) : created;
        EXPECT_EQ(first->Release(), 0u);
        EXPECT_EQ(freeVideoMemory(), before - 100 * 50 * 2);
        EXPECT_EQ(last->Release(), 0u);
        EXPECT_EQ(freeVideoMemory(), before);
    }
}

TEST_F(Lifetime, SystemMemorySurfacesTakeNoVideoMemory)
{
    const DWORD before = freeVideoMemory();
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 128, 128));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(freeVideoMemory(), before);
    surface->Release();
    EXPECT_EQ(freeVideoMemory(), before);
}

TEST_F(Lifetime, VideoMemoryStopsAtZeroAndNeverPassesTheTotal)
{
    const DWORD before = freeVideoMemory();
    // 160 MiB each: the second takes what is left.
    DDSURFACEDESC2 big = sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 4096, 10240);
    big = withFormat(big, rgbFormat(32, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF, 0));
    IDirectDrawSurface7 *one = create7(big);
    IDirectDrawSurface7 *two = create7(big);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(freeVideoMemory(), 0u);
    two->Release();
    EXPECT_EQ(freeVideoMemory(), 4096u * 10240 * 4);
    one->Release();
    EXPECT_EQ(freeVideoMemory(), before);
}

TEST_F(Lifetime, ASurfaceHoldsTheDirectDrawProxyOfItsVersion)
{
    // Each later version's proxy count: one for the fixture's QueryInterface, then what the
    // surfaces take.
    auto count = [](IUnknown *proxy) {
        proxy->AddRef();
        return proxy->Release();
    };
    EXPECT_EQ(count(dd2), 1u);
    DDSURFACEDESC desc1 = videoMemorySurface(8, 8);
    IDirectDrawSurface *through1 = nullptr;
    ASSERT_EQ(dd->CreateSurface(&desc1, &through1, nullptr), DD_OK);
    EXPECT_EQ(count(dd2), 2u);
    IDirectDrawSurface *through2 = nullptr;
    ASSERT_EQ(dd2->CreateSurface(&desc1, &through2, nullptr), DD_OK);
    EXPECT_EQ(count(dd2), 3u);
    DDSURFACEDESC2 desc2 = sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8);
    IDirectDrawSurface4 *through4 = nullptr;
    ASSERT_EQ(dd4->CreateSurface(&desc2, &through4, nullptr), DD_OK);
    EXPECT_EQ(count(dd4), 2u);
    IDirectDrawSurface7 *through7 = create7(desc2);
    EXPECT_EQ(count(dd7), 2u);
    EXPECT_EQ(count(dd2), 3u);

    through1->Release();
    through2->Release();
    through4->Release();
    through7->Release();
    EXPECT_EQ(count(dd2), 1u);
    EXPECT_EQ(count(dd4), 1u);
    EXPECT_EQ(count(dd7), 1u);
}

TEST_F(Lifetime, SurfacesKeepTheirDirectDrawObjectAlive)
{
    IDirectDraw *own = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &own, nullptr), DD_OK);
    DDSURFACEDESC desc = videoMemorySurface(16, 16);
    IDirectDrawSurface *surface = nullptr;
    ASSERT_EQ(own->CreateSurface(&desc, &surface, nullptr), DD_OK);
    // The object's own count is gone; the surface's reference on its IDirectDraw2 keeps it.
    EXPECT_EQ(own->Release(), 0u);
    DDSURFACEDESC seen = {};
    seen.dwSize = sizeof(seen);
    EXPECT_EQ(surface->GetSurfaceDesc(&seen), DD_OK);
    EXPECT_EQ(seen.dwWidth, 16u);
    // The surface's last Release gives that reference back, which deletes the object.
    EXPECT_EQ(surface->Release(), 0u);
}

TEST_F(Lifetime, ASurfaceKeepsItsDirectDrawObjectAfterThePointerCreateSurfaceReturnedIsReleased)
{
    IDirectDraw *own = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &own, nullptr), DD_OK);
    DDSURFACEDESC desc = videoMemorySurface(16, 16);
    IDirectDrawSurface *created = nullptr;
    ASSERT_EQ(own->CreateSurface(&desc, &created, nullptr), DD_OK);
    IDirectDrawSurface7 *queried = nullptr;
    ASSERT_EQ(created->QueryInterface(IID_IDirectDrawSurface7, reinterpret_cast<void **>(&queried)), S_OK);
    EXPECT_EQ(created->Release(), 0u);
    EXPECT_EQ(own->Release(), 0u);
    // A DirectDraw object made now cannot take the place of the one the surface still holds.
    ComHolder<IDirectDraw> later;
    ASSERT_EQ(DirectDrawCreate(nullptr, later.out(), nullptr), DD_OK);
    EXPECT_NE(later.get(), own);

    IUnknown *answered = nullptr;
    ASSERT_EQ(queried->GetDDInterface(reinterpret_cast<void **>(&answered)), DD_OK);
    EXPECT_EQ(answered, own);
    DDCAPS caps = {};
    caps.dwSize = sizeof(caps);
    EXPECT_EQ(static_cast<IDirectDraw *>(answered)->GetCaps(&caps, nullptr), DD_OK);
    // GetDDInterface's reference, then the surface's last: the object goes with it.
    EXPECT_EQ(answered->Release(), 0u);
    EXPECT_EQ(queried->Release(), 0u);
    EXPECT_EQ(later.detach()->Release(), 0u);
}

TEST_F(Lifetime, QueryInterfaceTable)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    const struct {
        const IID *iid;
        const char *name;
    } served[] = {
        {&IID_IUnknown, "IUnknown"}, {&IID_IDirectDrawSurface, "IDirectDrawSurface"},
        {&IID_IDirectDrawSurface2, "IDirectDrawSurface2"}, {&IID_IDirectDrawSurface3, "IDirectDrawSurface3"},
        {&IID_IDirectDrawSurface4, "IDirectDrawSurface4"}, {&IID_IDirectDrawSurface7, "IDirectDrawSurface7"},
        {&IID_IDirect3DTexture, "IDirect3DTexture"}, {&IID_IDirect3DTexture2, "IDirect3DTexture2"},
        {&IID_IDirectDrawGammaControl, "IDirectDrawGammaControl"},
    };
    const void *object = identity(surface);
    for (const auto &s : served) {
        SCOPED_TRACE(s.name);
        IUnknown *answer = nullptr;
        ASSERT_EQ(surface->QueryInterface(*s.iid, reinterpret_cast<void **>(&answer)), S_OK);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(identity(answer), object);
        // Asked again through the interface it handed out, the same pointer comes back.
        IUnknown *again = nullptr;
        ASSERT_EQ(answer->QueryInterface(*s.iid, reinterpret_cast<void **>(&again)), S_OK);
        EXPECT_EQ(again, answer);
        again->Release();
        answer->Release();
    }
    IUnknown *answer = reinterpret_cast<IUnknown *>(1);
    EXPECT_EQ(surface->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&answer)), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(surface->QueryInterface(IID_IDirectDrawSurface, nullptr), E_POINTER);
    // The device lifecycle's private identifiers answer without writing the pointer.
    GUID release, recreate;
    memset(&release, 0x02, sizeof(release));
    memset(&recreate, 0x03, sizeof(recreate));
    EXPECT_EQ(surface->QueryInterface(release, reinterpret_cast<void **>(1)), S_OK);
    EXPECT_EQ(surface->QueryInterface(recreate, reinterpret_cast<void **>(1)), S_OK);
    EXPECT_EQ(surface->Release(), 0u);
}

TEST_F(Lifetime, ProxiesCountApartFromTheObject)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    // The object itself, reached through a proxy, counts with its own count.
    IDirectDrawSurface *object = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&object)), S_OK);
    EXPECT_EQ(object->AddRef(), 3u); // the creation reference, the query, this
    EXPECT_EQ(object->Release(), 2u);
    IDirect3DTexture2 *texture = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void **>(&texture)), S_OK);
    EXPECT_EQ(texture->AddRef(), 4u);
    EXPECT_EQ(texture->Release(), 3u);
    EXPECT_EQ(texture->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    // Each proxy has its own.
    EXPECT_EQ(surface->AddRef(), 2u);
    EXPECT_EQ(surface->Release(), 1u);
    IDirectDrawSurface4 *four = nullptr;
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&four)), S_OK);
    EXPECT_EQ(four->AddRef(), 2u);
    EXPECT_EQ(four->Release(), 1u);
    IDirectDrawGammaControl *gamma = nullptr;
    ASSERT_EQ(four->QueryInterface(IID_IDirectDrawGammaControl, reinterpret_cast<void **>(&gamma)), S_OK);
    IDirectDrawSurface7 *seven = nullptr;
    ASSERT_EQ(gamma->QueryInterface(IID_IDirectDrawSurface7, reinterpret_cast<void **>(&seven)), S_OK);
    EXPECT_EQ(seven, surface);
    EXPECT_EQ(seven->Release(), 1u);
    EXPECT_EQ(gamma->Release(), 0u);
    EXPECT_EQ(four->Release(), 0u);
    EXPECT_EQ(surface->Release(), 0u);
}

TEST_F(Lifetime, ASurplusReleaseOfOneProxyLeavesTheOthersReferences)
{
    const DWORD before = freeVideoMemory();
    IDirectDrawSurface7 *created = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, 32, 32));
    ASSERT_NE(created, nullptr);
    IDirectDrawSurface4 *held = nullptr;
    ASSERT_EQ(created->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&held)), S_OK);
    // The created pointer's last Release gives back the creation reference; the queried
    // IDirectDrawSurface4 keeps the surface.
    EXPECT_EQ(created->Release(), 0u);
    // Released once too often: the count is already 0, and the IDirectDrawSurface4's share
    // of the surface is not the created pointer's to give away.
    EXPECT_EQ(created->Release(), 0u);
    EXPECT_EQ(created->Release(), 0u);
    EXPECT_EQ(freeVideoMemory(), before - 32 * 32 * 2);
    EXPECT_EQ(describe(held).dwWidth, 32u);
    EXPECT_EQ(held->AddRef(), 2u);
    EXPECT_EQ(held->Release(), 1u);
    EXPECT_EQ(held->Release(), 0u);
    EXPECT_EQ(freeVideoMemory(), before);
}

} // namespace
