// Attaching, detaching, finding and enumerating a surface's back buffer, Z buffer and mip
// levels, and the surface pointers the library accepts.
#include <vector>

#include "guard_page.h"
#include "surface_support.h"

namespace {

// Checks which surfaces the library lets a program attach to another, which it finds and
// enumerates again, and above all who owns the references in between. Tests build small
// video-memory surfaces with make, attach them through interface versions 1, 4 or 7, and read the
// counts with countOf. SetUp notes the free video memory and TearDown compares it, so a test must
// release what it created before it ends, or it fails there. The enumeration callbacks report
// through an Enumeration that the test passes as context.
class Attachments : public DirectDrawFixture {
protected:
    void SetUp() override
    {
        DirectDrawFixture::SetUp();
        // Read after the base set-up, so that memory the base itself takes does not count against
        // the test.
        before = freeVideoMemory();
    }
    void TearDown() override
    {
        // Every test gives back all it made: nothing leaks through a reference left behind.
        EXPECT_EQ(freeVideoMemory(), before);
        // The base goes last: the comparison above needs the same state in which SetUp took its
        // reading.
        DirectDrawFixture::TearDown();
    }
    // Video memory is forced so that a forgotten surface shows in the free-memory comparison. The
    // caller owns the returned reference, and the tests check the pointer for null before using
    // it.
    IDirectDrawSurface7 *make(DWORD caps)
    {
        DDSURFACEDESC2 desc = sizedDescriptor(caps | DDSCAPS_VIDEOMEMORY, 16, 16);
        // A Z buffer's depth is described by its pixel format in a DDSURFACEDESC2. With 16 bits a
        // 16 by 16 buffer takes 16 * 16 * 2 = 512 bytes, the amount the flip chain test expects to
        // stay in use.
        if (caps & DDSCAPS_ZBUFFER) {
            desc.dwFlags |= DDSD_PIXELFORMAT;
            desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
            desc.ddpfPixelFormat.dwFlags = DDPF_ZBUFFER;
            desc.ddpfPixelFormat.dwZBufferBitDepth = 16;
        }
        return create7(desc);
    }
    // COM has no call that only reads a count, so this raises it and returns what Release reports:
    // a count of 2 goes to 3 and back to 2. The result belongs to the interface passed in, since
    // the versions of one surface can count separately. The surface must still be alive.
    template <typename Interface>
    static ULONG countOf(Interface *surface)
    {
        surface->AddRef();
        return surface->Release();
    }
    DWORD before = 0;
};

// The remaining capability words stay zero, so a search made with the result asks for nothing
// beyond the given bits.
DDSCAPS2 caps2(DWORD caps)
{
    DDSCAPS2 out = {};
    out.dwCaps = caps;
    return out;
}

TEST_F(Attachments, AZBufferAttachedThroughEachVersionIsFoundAndDetached)
{
    IDirectDrawSurface7 *holder = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    IDirectDrawSurface7 *depth = make(DDSCAPS_ZBUFFER);
    ASSERT_TRUE(holder && depth);
    IDirectDrawSurface *holder1 = nullptr, *depth1 = nullptr;
    IDirectDrawSurface4 *holder4 = nullptr, *depth4 = nullptr;
    // Each query adds a reference in the version asked for; the loop at the end of the test gives
    // these four back.
    holder->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&holder1));
    depth->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&depth1));
    holder->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&holder4));
    depth->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&depth4));

    // Version 7: the reference is taken through the Z buffer's IDirectDrawSurface7.
    ASSERT_EQ(holder->AddAttachedSurface(depth), DD_OK);
    EXPECT_EQ(countOf(depth), 2u);
    DDSCAPS2 wanted = caps2(DDSCAPS_ZBUFFER);
    IDirectDrawSurface7 *found7 = nullptr;
    ASSERT_EQ(holder->GetAttachedSurface(&wanted, &found7), DD_OK);
    EXPECT_EQ(found7, depth);
    // The lookup added a reference of its own, making three. Releasing it leaves the creation
    // reference and the attachment's.
    EXPECT_EQ(found7->Release(), 2u);
    ASSERT_EQ(holder->DeleteAttachedSurface(0, depth), DD_OK);
    EXPECT_EQ(countOf(depth), 1u);
    EXPECT_EQ(holder->GetAttachedSurface(&wanted, &found7), DDERR_NOTFOUND);

    // Version 4 hands out and counts through IDirectDrawSurface4.
    ASSERT_EQ(holder4->AddAttachedSurface(depth4), DD_OK);
    EXPECT_EQ(countOf(depth4), 2u);
    // The attachment raised only the version 4 count, from the query's 1 to 2. The version 7 count
    // still holds just the creation reference, which shows that the two are kept apart.
    EXPECT_EQ(countOf(depth), 1u);
    IDirectDrawSurface4 *found4 = nullptr;
    ASSERT_EQ(holder4->GetAttachedSurface(&wanted, &found4), DD_OK);
    EXPECT_EQ(found4, depth4);
    found4->Release();
    ASSERT_EQ(holder4->DeleteAttachedSurface(0, depth4), DD_OK);
    EXPECT_EQ(countOf(depth4), 1u);

    // Version 1 through the objects themselves.
    ASSERT_EQ(holder1->AddAttachedSurface(depth1), DD_OK);
    EXPECT_EQ(countOf(depth1), 3u); // creation, query, attachment
    DDSCAPS caps = {DDSCAPS_ZBUFFER};
    IDirectDrawSurface *found1 = nullptr;
    ASSERT_EQ(holder1->GetAttachedSurface(&caps, &found1), DD_OK);
    EXPECT_EQ(found1, depth1);
    found1->Release();
    ASSERT_EQ(holder1->DeleteAttachedSurface(0, depth1), DD_OK);
    // Detaching takes away one reference only; those of creation and of the query remain.
    EXPECT_EQ(countOf(depth1), 2u);
    // A second detach has to fail rather than release again, or the program's own reference would
    // be lost.
    EXPECT_EQ(holder1->DeleteAttachedSurface(0, depth1), DDERR_SURFACENOTATTACHED);

    // The cast to IUnknown only lets pointers of different interface types share a list. Each
    // Release still goes through the version that was queried, so the right count drops.
    for (IUnknown *i : {static_cast<IUnknown *>(holder1), static_cast<IUnknown *>(depth1),
                        static_cast<IUnknown *>(holder4), static_cast<IUnknown *>(depth4)})
        i->Release();
    holder->Release();
    depth->Release();
}

TEST_F(Attachments, AReferenceGoesBackThroughTheFormThatTookIt)
{
    IDirectDrawSurface7 *holder = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    IDirectDrawSurface7 *depth = make(DDSCAPS_ZBUFFER);
    ASSERT_TRUE(holder && depth);
    IDirectDrawSurface4 *holder4 = nullptr, *depth4 = nullptr;
    holder->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&holder4));
    depth->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&depth4));
    ASSERT_EQ(holder4->AddAttachedSurface(depth4), DD_OK);
    EXPECT_EQ(countOf(depth4), 2u);
    // The holder's final Release gives the reference back through IDirectDrawSurface4 too, not
    // through the Z buffer's own count (which holds its creation reference).
    holder4->Release();
    // With holder4 released before it, this is the last reference, so the holder goes away while
    // the Z buffer is still attached.
    EXPECT_EQ(holder->Release(), 0u);
    EXPECT_EQ(countOf(depth4), 1u);
    // Reading the description proves that the Z buffer outlived its holder and still answers
    // through version 7.
    DDSURFACEDESC2 desc = describe(depth);
    EXPECT_EQ(desc.dwWidth, 16u);
    // Detaching through another version than the attaching one also gives it back where it
    // was taken.
    IDirectDrawSurface7 *other = make(DDSCAPS_OFFSCREENPLAIN);
    IDirectDrawSurface4 *other4 = nullptr;
    other->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void **>(&other4));
    ASSERT_EQ(other4->AddAttachedSurface(depth4), DD_OK);
    EXPECT_EQ(countOf(depth4), 2u);
    // Attached through version 4, detached through version 7. Were the reference taken from the
    // version used here, depth would fall from 1 to 0 under a program that still holds it, and
    // depth4 would stay at 2.
    ASSERT_EQ(other->DeleteAttachedSurface(0, depth), DD_OK);
    EXPECT_EQ(countOf(depth4), 1u);
    EXPECT_EQ(countOf(depth), 1u);
    other4->Release();
    other->Release();
    depth4->Release();
    EXPECT_EQ(depth->Release(), 0u);
}

// A holder keeps one Z buffer and one back buffer. Attaching another of the same kind takes over
// the place and must drop the old one's reference, while the other kind is left alone.
TEST_F(Attachments, AReplacedAttachmentIsGivenBack)
{
    IDirectDrawSurface7 *holder = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    IDirectDrawSurface7 *first = make(DDSCAPS_ZBUFFER);
    IDirectDrawSurface7 *second = make(DDSCAPS_ZBUFFER);
    IDirectDrawSurface7 *back1 = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_BACKBUFFER);
    IDirectDrawSurface7 *back2 = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_BACKBUFFER);
    ASSERT_TRUE(holder && first && second && back1 && back2);
    ASSERT_EQ(holder->AddAttachedSurface(first), DD_OK);
    ASSERT_EQ(holder->AddAttachedSurface(second), DD_OK);
    EXPECT_EQ(countOf(first), 1u);
    EXPECT_EQ(countOf(second), 2u);
    ASSERT_EQ(holder->AddAttachedSurface(back1), DD_OK);
    ASSERT_EQ(holder->AddAttachedSurface(back2), DD_OK);
    EXPECT_EQ(countOf(back1), 1u);
    EXPECT_EQ(countOf(back2), 2u);
    // The same surface again: still one reference for the attachment.
    ASSERT_EQ(holder->AddAttachedSurface(back2), DD_OK);
    EXPECT_EQ(countOf(back2), 2u);
    // The attached second and back2 live on through the holder's references until its Release
    // below. TearDown's memory comparison then shows whether the holder really let them go.
    for (IDirectDrawSurface7 *s : {first, second, back1, back2})
        s->Release();
    EXPECT_EQ(holder->Release(), 0u);
}

TEST_F(Attachments, AChainGoingAwayGivesBackItsZBufferWhichTheApplicationStillHolds)
{
    DDSURFACEDESC2 desc = sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                                              DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY, 16, 16);
    desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
    // Two back buffers behind the front make a chain of three surfaces.
    desc.dwBackBufferCount = 2;
    IDirectDrawSurface7 *front = create7(desc);
    IDirectDrawSurface7 *depth = make(DDSCAPS_ZBUFFER);
    ASSERT_TRUE(front && depth);
    // The Z buffer goes on every surface of the chain.
    ASSERT_EQ(front->AddAttachedSurface(depth), DD_OK);
    DDSCAPS2 back = caps2(DDSCAPS_BACKBUFFER);
    IDirectDrawSurface7 *member = front;
    // The walk owns one reference to its current member. Taking one on the front too lets the loop
    // release every member alike.
    member->AddRef();
    for (int i = 0; i < 2; i++) {
        IDirectDrawSurface7 *next = nullptr;
        // The next member is fetched before the current one is released, since it can only be
        // reached through the current one.
        ASSERT_EQ(member->GetAttachedSurface(&back, &next), DD_OK);
        member->Release();
        ASSERT_EQ(next->AddAttachedSurface(depth), DD_OK);
        member = next;
    }
    member->Release();
    // One reference from creation and one for each of the three surfaces in the chain.
    EXPECT_EQ(countOf(depth), 4u);
    EXPECT_EQ(front->Release(), 0u);
    EXPECT_EQ(countOf(depth), 1u);
    // The chain's memory is back and only the Z buffer's 512 bytes are still in use.
    EXPECT_EQ(freeVideoMemory(), before - 16 * 16 * 2);
    EXPECT_EQ(describe(depth).dwWidth, 16u);
    EXPECT_EQ(depth->Release(), 0u);
}

TEST_F(Attachments, WhatCannotBeAttached)
{
    IDirectDrawSurface7 *a = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_BACKBUFFER);
    IDirectDrawSurface7 *b = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_BACKBUFFER);
    IDirectDrawSurface7 *c = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_BACKBUFFER);
    IDirectDrawSurface7 *flipOnly = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_FLIP);
    IDirectDrawSurface7 *plain = make(DDSCAPS_OFFSCREENPLAIN);
    ASSERT_TRUE(a && b && c && flipOnly && plain);
    EXPECT_EQ(a->AddAttachedSurface(nullptr), DDERR_INVALIDPARAMS);
    // DDSCAPS_FLIP alone does not make a surface attachable, although further down it is enough to
    // name the back buffer when detaching.
    EXPECT_EQ(a->AddAttachedSurface(flipOnly), DDERR_INVALIDPARAMS);
    EXPECT_EQ(a->AddAttachedSurface(plain), DDERR_INVALIDPARAMS);
    // A surface behind its own attachments would keep itself alive for ever.
    EXPECT_EQ(a->AddAttachedSurface(a), DDERR_CANNOTATTACHSURFACE);
    ASSERT_EQ(a->AddAttachedSurface(b), DD_OK);
    ASSERT_EQ(b->AddAttachedSurface(c), DD_OK);
    // With a holding b and b holding c, this would close the ring a, b, a; the next call would
    // close the longer ring a, b, c, a. The check therefore has to follow the whole chain, not
    // just the direct attachment.
    EXPECT_EQ(b->AddAttachedSurface(a), DDERR_CANNOTATTACHSURFACE);
    EXPECT_EQ(c->AddAttachedSurface(a), DDERR_CANNOTATTACHSURFACE);
    // Still only the creation reference: the refused calls took none.
    EXPECT_EQ(countOf(a), 1u);
    // Detaching: DDSCAPS_FLIP names the back buffer; a plain surface names nothing.
    EXPECT_EQ(a->DeleteAttachedSurface(0, plain), E_NOTIMPL);
    DDSCAPS2 flip = caps2(DDSCAPS_FLIP);
    IDirectDrawSurface7 *found = nullptr;
    ASSERT_EQ(a->GetAttachedSurface(&flip, &found), DD_OK);
    EXPECT_EQ(found, b);
    found->Release();
    // The argument's capabilities choose what is detached, not its identity: flipOnly was never
    // attached, yet b is what goes. That leaves nothing to detach for the two calls after it.
    EXPECT_EQ(a->DeleteAttachedSurface(0, flipOnly), DD_OK);
    EXPECT_EQ(a->DeleteAttachedSurface(0, flipOnly), DDERR_SURFACENOTATTACHED);
    EXPECT_EQ(a->DeleteAttachedSurface(0, b), DDERR_SURFACENOTATTACHED);
    for (IDirectDrawSurface7 *s : {a, b, c, flipOnly, plain})
        s->Release();
}

TEST_F(Attachments, PointersThatAreNotOursAreRefusedUnread)
{
    IDirectDrawSurface7 *holder = make(DDSCAPS_OFFSCREENPLAIN);
    ASSERT_NE(holder, nullptr);
    // Memory that faults on any access stands for a pointer the library never handed out.
    GuardedBuffer page(0);
    // Only the address may be examined. Looking at the object behind it, even for its method
    // table, would fault instead of returning an error.
    auto *foreign = reinterpret_cast<IDirectDrawSurface7 *>(page.bytes());
    EXPECT_EQ(holder->AddAttachedSurface(foreign), DDERR_INVALIDPARAMS);
    EXPECT_EQ(holder->DeleteAttachedSurface(0, foreign), DDERR_INVALIDPARAMS);
    IDirectDrawSurface *holder1 = nullptr;
    holder->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&holder1));
    EXPECT_EQ(holder1->AddAttachedSurface(reinterpret_cast<IDirectDrawSurface *>(page.bytes())), DDERR_INVALIDPARAMS);
    // A surface that is gone is no longer ours either.
    IDirectDrawSurface7 *gone = make(DDSCAPS_ZBUFFER);
    gone->Release();
    // The pointer is passed on but never dereferenced here. No surface is created after the
    // Release, because a new one could be given the same address and be accepted.
    EXPECT_EQ(holder->AddAttachedSurface(gone), DDERR_INVALIDPARAMS);
    holder1->Release();
    holder->Release();
}

TEST_F(Attachments, ASurfaceIsRecognisedInAnyOfItsForms)
{
    IDirectDrawSurface7 *holder = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    IDirectDrawSurface7 *depth = make(DDSCAPS_ZBUFFER);
    ASSERT_TRUE(holder && depth);
    // These interfaces include ones that are not surface versions at all, the texture and the
    // gamma control, yet they belong to the same object.
    const IID *forms[] = {&IID_IDirectDrawSurface, &IID_IDirectDrawSurface2, &IID_IDirectDrawSurface3,
                          &IID_IDirectDrawSurface4, &IID_IDirect3DTexture2, &IID_IDirectDrawGammaControl};
    DDSCAPS2 wanted = caps2(DDSCAPS_ZBUFFER);
    for (const IID *form : forms) {
        IUnknown *asForm = nullptr;
        ASSERT_EQ(depth->QueryInterface(*form, reinterpret_cast<void **>(&asForm)), S_OK);
        // Given to version 7 in another version's form.
        ASSERT_EQ(holder->AddAttachedSurface(reinterpret_cast<IDirectDrawSurface7 *>(asForm)), DD_OK);
        IDirectDrawSurface7 *found = nullptr;
        ASSERT_EQ(holder->GetAttachedSurface(&wanted, &found), DD_OK);
        EXPECT_EQ(found, depth);
        found->Release();
        // Detaching through the same form empties the place again, so the next round cannot pass
        // on an attachment left from this one.
        ASSERT_EQ(holder->DeleteAttachedSurface(0, reinterpret_cast<IDirectDrawSurface7 *>(asForm)), DD_OK);
        asForm->Release();
    }
    EXPECT_EQ(countOf(depth), 1u);
    holder->Release();
    depth->Release();
}

TEST_F(Attachments, DeleteWithoutASurfaceDetachesBoth)
{
    IDirectDrawSurface7 *holder = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    IDirectDrawSurface7 *depth = make(DDSCAPS_ZBUFFER);
    IDirectDrawSurface7 *back = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_BACKBUFFER);
    ASSERT_TRUE(holder && depth && back);
    ASSERT_EQ(holder->AddAttachedSurface(depth), DD_OK);
    ASSERT_EQ(holder->AddAttachedSurface(back), DD_OK);
    // With both: the back buffer comes first unless only the Z buffer is asked for.
    DDSCAPS2 either = caps2(DDSCAPS_BACKBUFFER | DDSCAPS_ZBUFFER);
    IDirectDrawSurface7 *found = nullptr;
    ASSERT_EQ(holder->GetAttachedSurface(&either, &found), DD_OK);
    EXPECT_EQ(found, back);
    found->Release();
    ASSERT_EQ(holder->DeleteAttachedSurface(0, nullptr), DD_OK);
    EXPECT_EQ(countOf(depth), 1u);
    EXPECT_EQ(countOf(back), 1u);
    EXPECT_EQ(holder->GetAttachedSurface(&either, &found), DDERR_NOTFOUND);
    // Detaching without naming a surface succeeds even when nothing is attached, unlike naming one
    // that is not there.
    EXPECT_EQ(holder->DeleteAttachedSurface(0, nullptr), DD_OK);
    // With only a Z buffer, asking for either finds it.
    ASSERT_EQ(holder->AddAttachedSurface(depth), DD_OK);
    ASSERT_EQ(holder->GetAttachedSurface(&either, &found), DD_OK);
    EXPECT_EQ(found, depth);
    found->Release();
    back->Release();
    depth->Release();
    holder->Release();
}

TEST_F(Attachments, GetAttachedSurfaceArguments)
{
    IDirectDrawSurface7 *holder = make(DDSCAPS_OFFSCREENPLAIN);
    ASSERT_NE(holder, nullptr);
    DDSCAPS2 wanted = caps2(DDSCAPS_BACKBUFFER);
    // A marker, never to be dereferenced or released. Finding it unchanged afterwards shows that
    // the failed calls did not write to the output pointer.
    IDirectDrawSurface7 *found = reinterpret_cast<IDirectDrawSurface7 *>(1);
    EXPECT_EQ(holder->GetAttachedSurface(&wanted, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(holder->GetAttachedSurface(nullptr, &found), DDERR_INVALIDPARAMS);
    EXPECT_EQ(holder->GetAttachedSurface(&wanted, &found), DDERR_NOTFOUND);
    EXPECT_EQ(found, reinterpret_cast<IDirectDrawSurface7 *>(1));
    // Version 1 reads a DDSCAPS of one word and no more.
    IDirectDrawSurface *holder1 = nullptr;
    holder->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&holder1));
    // DDSCAPS is 4 bytes and DDSCAPS2 is 16. Reading the longer structure here would run past the
    // buffer's end and fault.
    GuardedBuffer oneWord(sizeof(DDSCAPS));
    oneWord.as<DDSCAPS>()->dwCaps = DDSCAPS_ZBUFFER;
    IDirectDrawSurface *found1 = nullptr;
    EXPECT_EQ(holder1->GetAttachedSurface(oneWord.as<DDSCAPS>(), &found1), DDERR_NOTFOUND);
    holder1->Release();
    holder->Release();
}

// What one callback saw, copied because the descriptor is only lent for the call. The surface
// pointer is kept for comparison and holds no reference.
struct Visit {
    const void *surface;
    DWORD size;
    DWORD width;
    DWORD caps;
};

// Must outlive the enumeration it is passed to. The default stopAfter lies well above the three
// attachments used here, so it does not cut an enumeration short; a null reenter means no call
// back into the library.
struct Enumeration {
    std::vector<Visit> visits;
    size_t stopAfter = 100;
    IDirectDrawSurface7 *reenter = nullptr;
};

HRESULT WINAPI collect1(IDirectDrawSurface *surface, DDSURFACEDESC *desc, void *context)
{
    auto *e = static_cast<Enumeration *>(context);
    // The surface arrives as a version 1 pointer, so identity is stored to make it comparable with
    // a surface the test knows through version 7.
    e->visits.push_back({identity(surface), desc->dwSize, desc->dwWidth, desc->ddsCaps.dwCaps});
    // The current visit is already counted: with stopAfter at 1, the first call sees a size of 1
    // and cancels.
    return e->visits.size() >= e->stopAfter ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

HRESULT WINAPI collect7(IDirectDrawSurface7 *surface, DDSURFACEDESC2 *desc, void *context)
{
    auto *e = static_cast<Enumeration *>(context);
    // The surface is not released here; the test's count of the back buffer afterwards relies on
    // that.
    e->visits.push_back({surface, desc->dwSize, desc->dwWidth, desc->ddsCaps.dwCaps});
    // The library may be called again from inside the callback.
    if (e->reenter) {
        EXPECT_EQ(describe(e->reenter).dwWidth, 16u);
    }
    return e->visits.size() >= e->stopAfter ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

TEST_F(Attachments, EnumerationVisitsBackBufferZBufferAndMipLevelInOrder)
{
    DDSURFACEDESC2 desc = sizedDescriptor(DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX |
                                              DDSCAPS_VIDEOMEMORY, 16, 16);
    desc.dwFlags |= DDSD_MIPMAPCOUNT;
    // Two levels: the 16 by 16 surface itself and one of 8 by 8, which is what the enumeration
    // should report as attached.
    desc.dwMipMapCount = 2;
    IDirectDrawSurface7 *holder = create7(desc);
    IDirectDrawSurface7 *depth = make(DDSCAPS_ZBUFFER);
    IDirectDrawSurface7 *back = make(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_BACKBUFFER);
    ASSERT_TRUE(holder && depth && back);
    ASSERT_EQ(holder->AddAttachedSurface(depth), DD_OK);
    ASSERT_EQ(holder->AddAttachedSurface(back), DD_OK);
    DDSCAPS2 mip = caps2(DDSCAPS_MIPMAP);
    IDirectDrawSurface7 *level = nullptr;
    ASSERT_EQ(holder->GetAttachedSurface(&mip, &level), DD_OK);

    Enumeration all;
    all.reenter = holder;
    ASSERT_EQ(holder->EnumAttachedSurfaces(&all, collect7), DD_OK);
    ASSERT_EQ(all.visits.size(), 3u);
    // The Z buffer was attached first but comes second, so the order follows the kind of
    // attachment and not the time it was made.
    EXPECT_EQ(all.visits[0].surface, back);
    EXPECT_EQ(all.visits[1].surface, depth);
    EXPECT_EQ(all.visits[2].surface, level);
    EXPECT_EQ(all.visits[2].width, 8u);
    EXPECT_EQ(all.visits[2].size, sizeof(DDSURFACEDESC2));
    // No reference is left with the callback.
    EXPECT_EQ(countOf(back), 2u);

    // A callback that answers DDENUMRET_CANCEL ends the enumeration.
    Enumeration one;
    one.stopAfter = 1;
    // Stopping early is no error: the call still returns DD_OK.
    ASSERT_EQ(holder->EnumAttachedSurfaces(&one, collect7), DD_OK);
    EXPECT_EQ(one.visits.size(), 1u);

    // Version 1 hands out the objects with a version-1 descriptor.
    IDirectDrawSurface *holder1 = nullptr;
    holder->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&holder1));
    Enumeration old;
    // Cancels after the Z buffer, so the mip level is not visited this time.
    old.stopAfter = 2;
    ASSERT_EQ(holder1->EnumAttachedSurfaces(&old, collect1), DD_OK);
    ASSERT_EQ(old.visits.size(), 2u);
    EXPECT_EQ(old.visits[0].surface, identity(back));
    EXPECT_EQ(old.visits[0].size, sizeof(DDSURFACEDESC));
    EXPECT_EQ(old.visits[1].surface, identity(depth));
    EXPECT_EQ(old.visits[1].caps, DWORD(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY));
    EXPECT_EQ(holder1->EnumAttachedSurfaces(&old, nullptr), DDERR_INVALIDPARAMS);

    holder1->Release();
    level->Release();
    back->Release();
    depth->Release();
    // The level's reference is already returned. The holder's end frees its mip chain and gives
    // back the back buffer and Z buffer, which only their attachments still kept.
    EXPECT_EQ(holder->Release(), 0u);
}

} // namespace
