// Blt between two surfaces that live on the GPU. A game that draws into an off-screen 3D
// surface and Blts it to the primary every frame would otherwise pay a whole read-back of the
// render target and a CPU copy per frame; here the copy stays on the GPU, and only a later
// Lock of the destination brings its pixels to the CPU.
#include "directdraw/surface_blt_gpu.h"

#include "common/direct3d9_helpers.h"
#include "direct3d/draw_batch.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"
#include "directdraw/surface_upload.h"

namespace {

// Colour keys and mirrors are applied pixel by pixel on the CPU.
constexpr DWORD perPixelFlags =
    DDBLT_KEYSRC | DDBLT_KEYDEST | DDBLT_DDFX | DDBLT_KEYSRCOVERRIDE | DDBLT_KEYDESTOVERRIDE;

// The GPU holds every surface as A8R8G8B8, so a copy there converts colours where the CPU
// copy moves raw bits: only surfaces of one layout give the same pixels both ways. 8-bit
// surfaces cannot take drawn colours back into indices, so they stay on the CPU.
bool sameRgbLayout(const DDPIXELFORMAT &a, const DDPIXELFORMAT &b)
{
    return a.dwFourCC == 0 && b.dwFourCC == 0 && a.dwRGBBitCount == b.dwRGBBitCount &&
           (a.dwRGBBitCount == 16 || a.dwRGBBitCount == 32) && a.dwRBitMask == b.dwRBitMask &&
           a.dwGBitMask == b.dwGBitMask && a.dwBBitMask == b.dwBBitMask &&
           a.dwRGBAlphaBitMask == b.dwRGBAlphaBitMask;
}

// A source whose render target is newer than its CPU copy, and holds everything of it: not
// the primary (whose CPU copy may wait for the presentation), nor a back buffer whose upload
// is postponed, nor a surface with GDI drawing on it, nor one the game wrote into through a
// kept pointer since (the CPU copy's read-back keeps those writes).
bool drawnOnGpu(const SurfaceObject &source)
{
    const DWORD caps = source.surfaceDesc.ddsCaps.dwCaps;
    return (caps & DDSCAPS_3DDEVICE) && !(caps & (DDSCAPS_TEXTURE | DDSCAPS_PRIMARYSURFACE)) &&
           source.gpuWritten && !source.uploadDeferred && !source.dcState.handedOut &&
           source.renderTarget && !holdsUnreadGameWrites(source);
}

bool isMultisampled(d9::IDirect3DSurface9 *surface)
{
    d9::D3DSURFACE_DESC desc = {};
    return SUCCEEDED(surface->GetDesc(&desc)) && desc.MultiSampleType != d9::D3DMULTISAMPLE_NONE;
}

// The Direct3D 9 surface the copy lands in, with a reference: a render-target texture's top
// level, or the render target of any other 3D-device surface. Null for every other kind.
d9::IDirect3DSurface9 *gpuDestinationOf(SurfaceObject &destination)
{
    const DWORD caps = destination.surfaceDesc.ddsCaps.dwCaps;
    if (!(caps & DDSCAPS_3DDEVICE) || (caps & DDSCAPS_ZBUFFER))
        return nullptr;
    if (!(caps & DDSCAPS_TEXTURE)) {
        if (!destination.renderTarget || !destination.sysmemSurface)
            return nullptr;
        destination.renderTarget->AddRef();
        return destination.renderTarget;
    }
    // Only a top level is drawn into; a texture that is no render target cannot be.
    const StagingHolder holder = stagingHolderOf(destination);
    if (holder.surface != &destination || holder.level != 0 || !destination.texture ||
        !destination.sysmemTexture)
        return nullptr;
    d9::D3DSURFACE_DESC desc = {};
    if (FAILED(destination.texture->GetLevelDesc(0, &desc)) || !(desc.Usage & D3DUSAGE_RENDERTARGET))
        return nullptr;
    d9::IDirect3DSurface9 *level = nullptr;
    if (FAILED(destination.texture->GetSurfaceLevel(0, &level)))
        return nullptr;
    return level;
}

// The destination's CPU copy is the newer one unless the GPU drew into it: what the copy does
// not cover must show that copy, so the staging copy goes up first. A copy over the whole
// surface needs none of it.
void bringStagingUp(SurfaceObject &destination, const RECT &rect)
{
    if (destination.gpuWritten)
        return;
    const DDSURFACEDESC2 &desc = destination.surfaceDesc;
    if (rect.left == 0 && rect.top == 0 && DWORD(rect.right) == desc.dwWidth &&
        DWORD(rect.bottom) == desc.dwHeight)
        return;
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    if (desc.ddsCaps.dwCaps & DDSCAPS_TEXTURE) {
        destination.sysmemTexture->AddDirtyRect(nullptr);
        device->UpdateTexture(destination.sysmemTexture, destination.texture);
    } else if (multisamplingChosen(settings.antialiasingSetting) && destination.resolveTarget) {
        device->UpdateSurface(destination.sysmemSurface, nullptr, destination.resolveTarget, nullptr);
        device->StretchRect(destination.resolveTarget, nullptr, destination.renderTarget, nullptr,
                            d9::D3DTEXF_NONE);
    } else {
        device->UpdateSurface(destination.sysmemSurface, nullptr, destination.renderTarget, nullptr);
    }
}

bool sameSize(const RECT &a, const RECT &b)
{
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

} // namespace

bool copyOnGpu(SurfaceObject &destination, const RECT &destinationRect, SurfaceObject &source,
               const RECT &sourceRect, DWORD flags)
{
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    if (!device || (flags & perPixelFlags) || &source == &destination || !drawnOnGpu(source) ||
        !sameRgbLayout(source.surfaceDesc.ddpfPixelFormat, destination.surfaceDesc.ddpfPixelFormat))
        return false;
    // GDI's pixels on the destination are in its DIB and pixelMemory only.
    if (destination.dcState.handedOut)
        return false;
    // A back buffer's postponed upload lands first, as before a draw into it.
    completeDeferredUpload(&destination);
    // A lock still open may hold changes of the game's that its Unlock would upload over the
    // copy.
    if (destination.isLocked || destination.uploadDeferred)
        return false;
    // Nor may a destination the device drew into hold writes of the game's through a kept
    // pointer that no conversion has seen (on any other, the upload above took them in): the
    // read-back after the copy would keep them over it and over whatever the device draws
    // next. The copy through the CPU takes them in first.
    if (destination.gpuWritten && holdsUnreadGameWrites(destination))
        return false;
    d9::IDirect3DSurface9 *target = gpuDestinationOf(destination);
    if (!target)
        return false;

    flushBatch();
    // StretchRect reads a multisampled surface only whole and unstretched: it is resolved
    // first.
    d9::IDirect3DSurface9 *from = source.renderTarget;
    bool copied = true;
    if (isMultisampled(from)) {
        if (source.resolveTarget &&
            SUCCEEDED(device->StretchRect(from, nullptr, source.resolveTarget, nullptr, d9::D3DTEXF_NONE)))
            from = source.resolveTarget;
        else
            copied = false;
    }
    if (copied) {
        bringStagingUp(destination, destinationRect);
        // Point sampling, as the CPU's stretch picks one source pixel per destination pixel.
        const d9::D3DTEXTUREFILTERTYPE filter =
            sameSize(sourceRect, destinationRect) ? d9::D3DTEXF_NONE : d9::D3DTEXF_POINT;
        copied = SUCCEEDED(device->StretchRect(from, &sourceRect, target, &destinationRect, filter));
    }
    target->Release();
    if (!copied)
        return false;
    destination.gpuWritten = 1;
    // The presentation shows the primary's render target as it stands.
    if (destination.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)
        InterlockedExchange(&deviceRecord.presentPending, 1);
    return true;
}
