// Flip chains and mip chains as the application walks them with GetAttachedSurface, and the
// primary surface that GetGDISurface finds.
#include <vector>

#include "surface_support.h"

namespace {

using Chains = DirectDrawFixture;

// The chain from surface on, following caps; every surface handed out is released again.
std::vector<DDSURFACEDESC2> walk(IDirectDrawSurface7 *surface, DWORD caps)
{
    // The starting surface counts as the first entry, so a front with two back buffers gives
    // three.
    std::vector<DDSURFACEDESC2> chain{describe(surface)};
    // The loop releases every surface once it has asked it for the next. This extra reference pays
    // for that on the first one, so the caller's own stays as it was.
    surface->AddRef();
    for (;;) {
        DDSCAPS2 wanted = {};
        wanted.dwCaps = caps;
        IDirectDrawSurface7 *next = nullptr;
        HRESULT result = surface->GetAttachedSurface(&wanted, &next);
        // The release waits until GetAttachedSurface has returned, because the reference keeps the
        // surface alive during the call.
        surface->Release();
        if (result == DDERR_NOTFOUND)
            return chain;
        EXPECT_EQ(result, DD_OK);
        // A chain that led back to its start would never report DDERR_NOTFOUND, so the walk gives
        // up once it holds more than 40 entries.
        if (result != DD_OK || chain.size() > 40)
            return chain;
        chain.push_back(describe(next));
        surface = next;
    }
}

TEST_F(Chains, FlipChainOfTwoBackBuffers)
{
    DDSURFACEDESC2 desc = descriptor(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                                     DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
    desc.dwBackBufferCount = 2;
    IDirectDrawSurface7 *front = create7(desc);
    ASSERT_NE(front, nullptr);
    // Both back buffers carry both flags, so either one has to lead along the same three surfaces,
    // and the last may not lead on to the front again.
    for (DWORD caps : {DWORD(DDSCAPS_BACKBUFFER), DWORD(DDSCAPS_FLIP)}) {
        SCOPED_TRACE(caps == DDSCAPS_FLIP ? "DDSCAPS_FLIP" : "DDSCAPS_BACKBUFFER");
        std::vector<DDSURFACEDESC2> chain = walk(front, caps);
        ASSERT_EQ(chain.size(), 3u);
        // Every member has these. DDSCAPS_COMPLEX is left out because only a member with another
        // one behind it carries it, so the last back buffer does not. dwBackBufferCount likewise
        // counts the members still to come: 2, 1, 0.
        const DWORD common = DDSCAPS_FLIP | DDSCAPS_3DDEVICE | DDSCAPS_SYSTEMMEMORY;
        EXPECT_EQ(chain[0].ddsCaps.dwCaps, common | DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_COMPLEX);
        EXPECT_EQ(chain[0].dwBackBufferCount, 2u);
        EXPECT_EQ(chain[1].ddsCaps.dwCaps, common | DDSCAPS_BACKBUFFER | DDSCAPS_COMPLEX);
        EXPECT_EQ(chain[1].dwBackBufferCount, 1u);
        EXPECT_EQ(chain[2].ddsCaps.dwCaps, common | DDSCAPS_BACKBUFFER);
        EXPECT_EQ(chain[2].dwBackBufferCount, 0u);
        for (const DDSURFACEDESC2 &member : chain) {
            EXPECT_EQ(member.dwWidth, appWidth);
            EXPECT_EQ(member.dwHeight, appHeight);
            EXPECT_EQ(member.lPitch, LONG(appWidth * 2));
        }
        EXPECT_NE(chain[0].lpSurface, chain[1].lpSurface);
        EXPECT_NE(chain[1].lpSurface, chain[2].lpSurface);
    }
    // The back buffer is not a primary surface: GetGDISurface finds the front.
    IDirectDrawSurface7 *gdi = nullptr;
    ASSERT_EQ(dd7->GetGDISurface(&gdi), DD_OK);
    EXPECT_EQ(gdi, front);
    // GetGDISurface handed out a reference on the front itself, which has to go before the front's
    // own release can reach 0.
    gdi->Release();
    EXPECT_EQ(front->Release(), 0u);
}

// count is what the application asks for and levels what it has to get. The list may be shorter:
// DXT1 is asked for seven levels and ends after five, at the 4x4 pixels of a single block. A side
// that has reached 1 stays there while the other goes on halving.
struct MipCase {
    const char *name;
    DWORD width, height, count;
    DDPIXELFORMAT format;
    std::vector<std::pair<DWORD, DWORD>> levels;
};

TEST_F(Chains, MipChainsStopWhereTheirFormatEnds)
{
    const MipCase cases[] = {
        {"64x64 DXT1 stops at one block", 64, 64, 7, fourCCFormat(fourCC('D', 'X', 'T', '1')),
         {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}}},
        {"64x64 A8R8G8B8 goes down to 1x1", 64, 64, 7,
         rgbFormat(32, DDPF_RGB | DDPF_ALPHAPIXELS, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),
         {{64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {"8x1 in four levels", 8, 1, 4, rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0),
         {{8, 1}, {4, 1}, {2, 1}, {1, 1}}},
        {"fewer levels than a full chain", 256, 128, 3, rgbFormat(16, DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0),
         {{256, 128}, {128, 64}, {64, 32}}},
    };
    for (const MipCase &c : cases) {
        SCOPED_TRACE(c.name);
        DDSURFACEDESC2 desc = withFormat(
            sizedDescriptor(DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, c.width, c.height), c.format);
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = c.count;
        IDirectDrawSurface7 *top = create7(desc);
        ASSERT_NE(top, nullptr);
        std::vector<DDSURFACEDESC2> chain = walk(top, DDSCAPS_MIPMAP);
        ASSERT_EQ(chain.size(), c.levels.size());
        for (size_t i = 0; i < chain.size(); i++) {
            SCOPED_TRACE(testing::Message() << "level " << i);
            EXPECT_EQ(chain[i].dwWidth, c.levels[i].first);
            EXPECT_EQ(chain[i].dwHeight, c.levels[i].second);
            EXPECT_EQ(chain[i].ddpfPixelFormat.dwFourCC, c.format.dwFourCC);
            EXPECT_EQ(bool(chain[i].ddsCaps.dwCaps & DDSCAPS_MIPMAP), true);
            if (c.format.dwFourCC) {
                // DXT1 keeps 4x4 pixels in 8 bytes, half a byte each, so 64x64 takes 2048 bytes
                // and the 4x4 level 8. The levels listed are all whole blocks, so no rounding
                // comes in.
                EXPECT_EQ(chain[i].dwLinearSize, chain[i].dwWidth * chain[i].dwHeight / 2);
            } else {
                EXPECT_EQ(chain[i].lPitch, LONG(chain[i].dwWidth * c.format.dwRGBBitCount / 8));
            }
        }
        // The top level reports the count that was asked for, 7 for DXT1, even though the walk
        // finds only five.
        EXPECT_EQ(chain.front().dwMipMapCount, c.count);
        EXPECT_EQ(top->Release(), 0u);
    }
}

TEST_F(Chains, ReleasingTheFrontDeletesTheChainUnlessAMemberIsStillHeld)
{
    const DWORD before = freeVideoMemory();
    DDSURFACEDESC2 desc = sizedDescriptor(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                                              DDSCAPS_VIDEOMEMORY, 64, 64);
    desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = 2;
    IDirectDrawSurface7 *front = create7(desc);
    ASSERT_NE(front, nullptr);
    // No format is given, so the members take the default 16 bits: 64 * 64 * 2 = 8192 bytes each
    // and 24576 for the front with its two back buffers.
    const DWORD each = 64 * 64 * 2;
    EXPECT_EQ(freeVideoMemory(), before - 3 * each);

    DDSCAPS2 back = {};
    back.dwCaps = DDSCAPS_BACKBUFFER;
    IDirectDrawSurface7 *first = nullptr;
    // This is the first reference handed out on the back buffer, so the AddRef after it reports 2.
    ASSERT_EQ(front->GetAttachedSurface(&back, &first), DD_OK);
    // A proxy reference only moves its own count: releasing it leaves the member alive.
    EXPECT_EQ(first->AddRef(), 2u);
    EXPECT_EQ(first->Release(), 1u);
    EXPECT_EQ(freeVideoMemory(), before - 3 * each);

    // The front goes; the first back buffer, still held, lives on with what it holds.
    EXPECT_EQ(front->Release(), 0u);
    // Only the front's 8192 bytes come back; the held back buffer keeps its own and those of the
    // one behind it.
    EXPECT_EQ(freeVideoMemory(), before - 2 * each);
    EXPECT_EQ(describe(first).dwWidth, 64u);
    IDirectDrawSurface7 *second = nullptr;
    ASSERT_EQ(first->GetAttachedSurface(&back, &second), DD_OK);
    // The last member is reachable without the front. The memory is checked only once the first
    // back buffer, which keeps this one, has gone too.
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(freeVideoMemory(), before);
}

TEST_F(Chains, GetGDISurfaceFindsTheNewestPrimarySurface)
{
    // The 1 is a marker that is compared and not followed. A search that finds nothing has to
    // leave the pointer alone, whereas a refused CreateSurface sets it to null.
    IDirectDrawSurface7 *none = reinterpret_cast<IDirectDrawSurface7 *>(1);
    EXPECT_EQ(dd7->GetGDISurface(&none), DDERR_NOTFOUND);
    EXPECT_EQ(none, reinterpret_cast<IDirectDrawSurface7 *>(1));
    EXPECT_EQ(dd7->GetGDISurface(nullptr), DDERR_INVALIDPARAMS);

    IDirectDrawSurface7 *offscreen = create7(sizedDescriptor(DDSCAPS_OFFSCREENPLAIN, 8, 8));
    // A descriptor without flags or caps makes a primary surface, so this one counts in the search
    // although it never says so.
    IDirectDrawSurface7 *older = create7(descriptor(0, 0));
    IDirectDrawSurface7 *newer = create7(descriptor(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE));
    ASSERT_TRUE(offscreen && older && newer);

    IDirectDrawSurface7 *found7 = nullptr;
    ASSERT_EQ(dd7->GetGDISurface(&found7), DD_OK);
    EXPECT_EQ(found7, newer);
    IDirectDrawSurface4 *found4 = nullptr;
    ASSERT_EQ(dd4->GetGDISurface(&found4), DD_OK);
    // Interfaces of different versions may have different addresses, so the objects behind them
    // are compared and not the pointers.
    EXPECT_EQ(identity(found4), identity(newer));
    IDirectDrawSurface *found1 = nullptr;
    ASSERT_EQ(dd->GetGDISurface(&found1), DD_OK);
    EXPECT_EQ(identity(found1), identity(newer));
    // Each handed-out interface carries one reference of its own.
    EXPECT_EQ(found7->Release(), 1u);
    EXPECT_EQ(found4->Release(), 0u);
    EXPECT_EQ(found1->Release(), 1u);

    EXPECT_EQ(newer->Release(), 0u);
    // With the newest one gone, the search has to fall back to the primary made before it.
    ASSERT_EQ(dd7->GetGDISurface(&found7), DD_OK);
    EXPECT_EQ(found7, older);
    found7->Release();
    older->Release();
    offscreen->Release();
    EXPECT_EQ(dd7->GetGDISurface(&found7), DDERR_NOTFOUND);
}

} // namespace
