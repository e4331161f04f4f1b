// Palettes and clippers on surfaces: a surface holds its palette without a reference, so the
// palette's last Release detaches it everywhere, and its clipper with one.
#include <vector>

#include "surface_support.h"

namespace {

class PaletteOnSurfaces : public DirectDrawFixture {
protected:
    IDirectDrawPalette *makePalette()
    {
        PALETTEENTRY table[256] = {};
        for (int i = 0; i < 256; i++)
            table[i] = {BYTE(i), BYTE(255 - i), 0, 0};
        IDirectDrawPalette *palette = nullptr;
        EXPECT_EQ(dd->CreatePalette(DDPCAPS_8BIT, table, &palette, nullptr), DD_OK);
        return palette;
    }

    IDirectDrawSurface7 *make8BitSurface()
    {
        return create7(withFormat(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 64, 32),
                                  rgbFormat(8, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0, 0)));
    }

    // The palette a surface shows, without keeping the reference GetPalette hands out.
    static HRESULT paletteOf(IDirectDrawSurface7 *surface, IDirectDrawPalette **shown)
    {
        *shown = nullptr;
        HRESULT result = surface->GetPalette(shown);
        if (result == DD_OK)
            (*shown)->Release();
        return result;
    }
};

TEST_F(PaletteOnSurfaces, TheLastReleaseDetachesThePalette)
{
    IDirectDrawSurface7 *surface = make8BitSurface();
    ASSERT_NE(surface, nullptr);
    IDirectDrawPalette *palette = makePalette();
    ASSERT_NE(palette, nullptr);
    ASSERT_EQ(surface->SetPalette(palette), DD_OK);
    // No reference was taken by SetPalette; GetPalette hands one out.
    IDirectDrawPalette *shown = nullptr;
    ASSERT_EQ(surface->GetPalette(&shown), DD_OK);
    EXPECT_EQ(shown, palette);
    EXPECT_EQ(shown->Release(), 1u);

    EXPECT_EQ(palette->Release(), 0u);
    EXPECT_EQ(paletteOf(surface, &shown), DDERR_NOPALETTEATTACHED);
    // The freed palette is no longer recognised as one.
    EXPECT_EQ(surface->SetPalette(palette), DDERR_INVALIDPARAMS);
    EXPECT_EQ(paletteOf(surface, &shown), DDERR_NOPALETTEATTACHED);
    EXPECT_EQ(surface->Release(), 0u);
}

TEST_F(PaletteOnSurfaces, EverySurfaceOfAChainLosesIt)
{
    DDSURFACEDESC2 desc = descriptor(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                     DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    desc.dwBackBufferCount = 2;
    IDirectDrawSurface7 *front = create7(desc);
    ASSERT_NE(front, nullptr);
    std::vector<IDirectDrawSurface7 *> chain{front};
    for (int i = 0; i < 2; i++) {
        DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, {0}};
        IDirectDrawSurface7 *next = nullptr;
        ASSERT_EQ(chain.back()->GetAttachedSurface(&caps, &next), DD_OK);
        chain.push_back(next);
    }
    IDirectDrawPalette *palette = makePalette();
    IDirectDrawPalette *other = makePalette();
    IDirectDrawSurface7 *offscreen = make8BitSurface();
    ASSERT_NE(offscreen, nullptr);
    ASSERT_EQ(front->SetPalette(palette), DD_OK);
    ASSERT_EQ(offscreen->SetPalette(other), DD_OK);
    IDirectDrawPalette *shown = nullptr;
    for (IDirectDrawSurface7 *member : chain) {
        ASSERT_EQ(paletteOf(member, &shown), DD_OK);
        EXPECT_EQ(shown, palette);
    }

    // Palette animation on the primary surface changes the entries.
    PALETTEENTRY grey[4] = {{9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}, {9, 9, 9, 0}};
    EXPECT_EQ(palette->SetEntries(0, 100, 4, grey), DD_OK);
    PALETTEENTRY back[4] = {};
    ASSERT_EQ(palette->GetEntries(0, 100, 4, back), DD_OK);
    EXPECT_EQ(back[3].peRed, 9);

    EXPECT_EQ(palette->Release(), 0u);
    for (IDirectDrawSurface7 *member : chain)
        EXPECT_EQ(paletteOf(member, &shown), DDERR_NOPALETTEATTACHED);
    // Another palette stays where it was.
    ASSERT_EQ(paletteOf(offscreen, &shown), DD_OK);
    EXPECT_EQ(shown, other);

    for (size_t i = 1; i < chain.size(); i++)
        chain[i]->Release();
    EXPECT_EQ(front->Release(), 0u);
    EXPECT_EQ(offscreen->Release(), 0u);
    // A palette that outlives its surfaces goes without trouble.
    EXPECT_EQ(other->Release(), 0u);
}

TEST_F(PaletteOnSurfaces, ASurfaceKeepsItsClipperAlive)
{
    IDirectDrawSurface7 *surface = make8BitSurface();
    ASSERT_NE(surface, nullptr);
    IDirectDrawClipper *clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    ASSERT_EQ(clipper->SetHWnd(0, reinterpret_cast<HWND>(0x42)), DD_OK);
    ASSERT_EQ(surface->SetClipper(clipper), DD_OK);
    EXPECT_EQ(clipper->Release(), 1u); // the surface's reference
    IDirectDrawClipper *held = nullptr;
    ASSERT_EQ(surface->GetClipper(&held), DD_OK);
    EXPECT_EQ(held, clipper);
    HWND window = nullptr;
    EXPECT_EQ(held->GetHWnd(&window), DD_OK);
    EXPECT_EQ(window, reinterpret_cast<HWND>(0x42));
    EXPECT_EQ(held->Release(), 1u);
    // The surface's last Release gives the clipper's last reference back.
    EXPECT_EQ(surface->Release(), 0u);

    // A clipper that is gone is no longer recognised as one.
    IDirectDrawSurface7 *another = make8BitSurface();
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(another->SetClipper(clipper), DDERR_INVALIDPARAMS);
    EXPECT_EQ(another->GetClipper(&held), DDERR_NOCLIPPERATTACHED);
    EXPECT_EQ(another->Release(), 0u);
}

} // namespace
