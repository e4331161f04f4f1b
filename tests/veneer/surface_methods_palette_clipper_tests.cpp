// The palette and the clipper of a surface: the palette without a reference and down the
// whole flip chain, the clipper with one; pointers the library did not make are refused.
#include <vector>

#include "surface_methods_support.h"

namespace {

// Each helper reports a failure with EXPECT and still returns, possibly with a null pointer, so
// tests check what they get. A palette or clipper comes with one reference that belongs to the
// test, and the counts expected below start from it.
class PaletteAndClipper : public DirectDrawFixture {
protected:
    IDirectDrawPalette *makePalette()
    {
        // The colours do not matter: the tests compare palette pointers and reference counts, so a
        // zeroed table will do.
        PALETTEENTRY table[256] = {};
        IDirectDrawPalette *palette = nullptr;
        EXPECT_EQ(dd7->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, table, &palette, nullptr), DD_OK);
        return palette;
    }
    IDirectDrawClipper *makeClipper()
    {
        IDirectDrawClipper *clipper = nullptr;
        EXPECT_EQ(dd7->CreateClipper(0, &clipper, nullptr), DD_OK);
        return clipper;
    }
    // The front buffer and its two back buffers (the back buffers without a reference).
    std::vector<IDirectDrawSurface7 *> flipChain(IDirectDrawSurface7 **front)
    {
        // Two back buffers behind the primary make a chain of three surfaces, created by the
        // single create7 call.
        DDSURFACEDESC2 desc = descriptor(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                         DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
        desc.dwBackBufferCount = 2;
        *front = create7(desc);
        std::vector<IDirectDrawSurface7 *> chain{*front};
        // Each step asks the last surface found for the one behind it: the front gives the first
        // back buffer, and that gives the second. A null stops the loop, so after a failed
        // creation the vector holds one null entry, and a failed lookup leaves a null at its end.
        // Callers check both the size and the last entry.
        for (int i = 0; i < 2 && chain.back(); i++) {
            DDSCAPS2 caps = {};
            caps.dwCaps = DDSCAPS_BACKBUFFER;
            IDirectDrawSurface7 *next = nullptr;
            EXPECT_EQ(chain.back()->GetAttachedSurface(&caps, &next), DD_OK);
            // GetAttachedSurface added a reference, which is given back at once. The pointer stays
            // usable because the front buffer keeps its back buffers alive, so tests release the
            // front alone and use no chain entry after that.
            if (next)
                next->Release();
            chain.push_back(next);
        }
        return chain;
    }
};

// Follows one palette from attachment to its end: SetPalette leaves the count alone, GetPalette
// adds one that the caller must release, and destroying the palette detaches it.
TEST_F(PaletteAndClipper, GetPaletteHandsOutAReference)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    IDirectDrawPalette *seen = nullptr;
    EXPECT_EQ(surface->GetPalette(&seen), DDERR_NOPALETTEATTACHED);
    EXPECT_EQ(surface->GetPalette(nullptr), E_INVALIDARG);

    IDirectDrawPalette *palette = makePalette();
    ASSERT_NE(palette, nullptr);
    // The count is taken before attaching and later ones are compared with it, so the checks speak
    // of the change each call makes.
    const ULONG count = referenceCount(palette);
    ASSERT_EQ(surface->SetPalette(palette), DD_OK);
    EXPECT_EQ(referenceCount(palette), count) << "the surface holds no reference on its palette";
    ASSERT_EQ(surface->GetPalette(&seen), DD_OK);
    EXPECT_EQ(seen, palette);
    EXPECT_EQ(referenceCount(palette), count + 1);
    seen->Release();

    // The palette's last Release takes it off the surface.
    EXPECT_EQ(palette->Release(), 0u);
    // The surface held no reference, so that Release destroyed the palette while it was attached.
    // If the palette did not take itself off the surface, this call would hand out a pointer to
    // freed memory.
    EXPECT_EQ(surface->GetPalette(&seen), DDERR_NOPALETTEATTACHED);
    surface->Release();
}

// Sets a palette from the front, then another from the middle, then none, and reads every surface
// back to see how far each call reached.
TEST_F(PaletteAndClipper, SetPaletteReachesEverySurfaceOfTheChain)
{
    IDirectDrawSurface7 *front = nullptr;
    std::vector<IDirectDrawSurface7 *> chain = flipChain(&front);
    ASSERT_EQ(chain.size(), 3u);
    ASSERT_NE(chain[2], nullptr);
    IDirectDrawPalette *palette = makePalette();
    ASSERT_NE(palette, nullptr);
    const ULONG count = referenceCount(palette);

    ASSERT_EQ(front->SetPalette(palette), DD_OK);
    // Three surfaces now point at the palette and its count has still not moved.
    EXPECT_EQ(referenceCount(palette), count);
    for (size_t i = 0; i < chain.size(); i++) {
        SCOPED_TRACE(i);
        IDirectDrawPalette *seen = nullptr;
        ASSERT_EQ(chain[i]->GetPalette(&seen), DD_OK);
        EXPECT_EQ(seen, palette);
        seen->Release();
    }
    // From a back buffer on, only what lies behind it.
    IDirectDrawPalette *other = makePalette();
    // chain[1] passes the new palette on to chain[2] only. The front lies before it and keeps the
    // first palette, which the next reads confirm.
    ASSERT_EQ(chain[1]->SetPalette(other), DD_OK);
    IDirectDrawPalette *seen = nullptr;
    ASSERT_EQ(front->GetPalette(&seen), DD_OK);
    EXPECT_EQ(seen, palette);
    seen->Release();
    ASSERT_EQ(chain[2]->GetPalette(&seen), DD_OK);
    EXPECT_EQ(seen, other);
    seen->Release();

    // NULL takes the palette off the whole chain.
    ASSERT_EQ(front->SetPalette(nullptr), DD_OK);
    for (size_t i = 0; i < chain.size(); i++)
        EXPECT_EQ(chain[i]->GetPalette(&seen), DDERR_NOPALETTEATTACHED) << i;
    other->Release();
    palette->Release();
    front->Release();
}

// Unlike a palette, an attached clipper is kept alive by its surface. The counts trace that one
// reference through attaching, attaching again, replacing, removing and the end of the surface.
TEST_F(PaletteAndClipper, ClipperReferences)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    IDirectDrawClipper *a = makeClipper(), *b = makeClipper();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    IDirectDrawClipper *seen = nullptr;
    EXPECT_EQ(surface->GetClipper(&seen), DDERR_NOCLIPPERATTACHED);
    EXPECT_EQ(surface->GetClipper(nullptr), E_INVALIDARG);
    // Removing a clipper when none is attached is reported as an error, not as a success that did
    // nothing.
    EXPECT_EQ(surface->SetClipper(nullptr), DDERR_NOCLIPPERATTACHED);

    ASSERT_EQ(surface->SetClipper(a), DD_OK);
    // One reference from creation and one held by the surface.
    EXPECT_EQ(referenceCount(a), 2u);
    ASSERT_EQ(surface->SetClipper(a), DD_OK);
    EXPECT_EQ(referenceCount(a), 2u) << "the attached clipper again takes nothing more";
    // Replacing moves the surface's reference: a falls from 2 to 1 and b rises from 1 to 2.
    ASSERT_EQ(surface->SetClipper(b), DD_OK);
    EXPECT_EQ(referenceCount(a), 1u);
    EXPECT_EQ(referenceCount(b), 2u);

    ASSERT_EQ(surface->GetClipper(&seen), DD_OK);
    EXPECT_EQ(seen, b);
    // Creation, the surface and the pointer just handed out make three.
    EXPECT_EQ(referenceCount(b), 3u);
    seen->Release();

    ASSERT_EQ(surface->SetClipper(nullptr), DD_OK);
    EXPECT_EQ(referenceCount(b), 1u);
    EXPECT_EQ(surface->GetClipper(&seen), DDERR_NOCLIPPERATTACHED);

    // The surface's last Release gives back the clipper it holds.
    ASSERT_EQ(surface->SetClipper(a), DD_OK);
    EXPECT_EQ(referenceCount(a), 2u);
    surface->Release();
    // A result of 0 shows the surface gave back its reference on a; had it kept it, this Release
    // would return 1.
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 0u);
}

// Here the application lets go of its clippers first, so the surface is left as the sole owner of
// b.
TEST_F(PaletteAndClipper, TheApplicationsReleasesThenTheSurfacesFreeBothClippers)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    IDirectDrawClipper *a = makeClipper(), *b = makeClipper();
    ASSERT_EQ(surface->SetClipper(a), DD_OK);
    ASSERT_EQ(surface->SetClipper(b), DD_OK);
    // a went when it was replaced and the application let go; b lives on the surface.
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(b->Release(), 1u);
    IDirectDrawClipper *seen = nullptr;
    ASSERT_EQ(surface->GetClipper(&seen), DD_OK);
    EXPECT_EQ(seen, b);
    // GetClipper raised the count from 1 to 2, and this Release brings it back to the surface's
    // own reference. The surface's Release below then frees b, so b must not be touched after it.
    EXPECT_EQ(seen->Release(), 1u);
    surface->Release();
}

// A valid palette and clipper are attached first, so the test can show that a refused call neither
// replaces nor detaches what was there.
TEST_F(PaletteAndClipper, ForeignObjectsAreRefused)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    IDirectDrawPalette *palette = makePalette();
    IDirectDrawClipper *clipper = makeClipper();
    ASSERT_EQ(surface->SetPalette(palette), DD_OK);
    ASSERT_EQ(surface->SetClipper(clipper), DD_OK);

    // Stands for an interface pointer from outside the library; as gives it the type each call
    // expects.
    ForeignInterface foreign;
    EXPECT_EQ(surface->SetPalette(foreign.as<IDirectDrawPalette>()), DDERR_INVALIDPARAMS);
    EXPECT_EQ(surface->SetClipper(foreign.as<IDirectDrawClipper>()), DDERR_INVALIDPARAMS);
    // A palette is no clipper, nor a clipper a palette.
    EXPECT_EQ(surface->SetPalette(reinterpret_cast<IDirectDrawPalette *>(clipper)), DDERR_INVALIDPARAMS);
    // Both objects are the library's own, and the cast changes only the pointer's type. Knowing
    // that the library made an object is therefore not enough: its kind has to be checked too.
    EXPECT_EQ(surface->SetClipper(reinterpret_cast<IDirectDrawClipper *>(palette)), DDERR_INVALIDPARAMS);

    // What was attached stays.
    IDirectDrawPalette *seenPalette = nullptr;
    ASSERT_EQ(surface->GetPalette(&seenPalette), DD_OK);
    EXPECT_EQ(seenPalette, palette);
    seenPalette->Release();
    IDirectDrawClipper *seenClipper = nullptr;
    ASSERT_EQ(surface->GetClipper(&seenClipper), DD_OK);
    EXPECT_EQ(seenClipper, clipper);
    seenClipper->Release();

    surface->Release();
    // Zero for both shows the refused calls left no stray reference behind. The surface gave back
    // its one on the clipper, and the palette never had one from it.
    EXPECT_EQ(clipper->Release(), 0u);
    EXPECT_EQ(palette->Release(), 0u);
}

// Sets the palette through version 1 and the clipper through version 2, then reads them through
// versions 7 and 1. It passes only if the interfaces work on one shared state.
TEST_F(PaletteAndClipper, EveryInterfaceVersionSharesThem)
{
    IDirectDrawSurface7 *surface = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    ASSERT_NE(surface, nullptr);
    IDirectDrawSurface *first = nullptr;
    IDirectDrawSurface2 *second = nullptr;
    // Each QueryInterface adds a reference, so first and second need their own Release besides the
    // surface's.
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void **>(&first)), S_OK);
    ASSERT_EQ(surface->QueryInterface(IID_IDirectDrawSurface2, reinterpret_cast<void **>(&second)), S_OK);
    IDirectDrawPalette *palette = makePalette();
    IDirectDrawClipper *clipper = makeClipper();
    ASSERT_EQ(first->SetPalette(palette), DD_OK);
    ASSERT_EQ(second->SetClipper(clipper), DD_OK);
    IDirectDrawPalette *seenPalette = nullptr;
    IDirectDrawClipper *seenClipper = nullptr;
    ASSERT_EQ(surface->GetPalette(&seenPalette), DD_OK);
    ASSERT_EQ(first->GetClipper(&seenClipper), DD_OK);
    EXPECT_EQ(seenPalette, palette);
    EXPECT_EQ(seenClipper, clipper);
    seenPalette->Release();
    seenClipper->Release();
    second->Release();
    first->Release();
    surface->Release();
    clipper->Release();
    palette->Release();
}

} // namespace
