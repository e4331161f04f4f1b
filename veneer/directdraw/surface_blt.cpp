// Blt, BltFast and BltBatch of surfaces. A software blitter works on the surfaces'
// pixelMemory. What it writes onto a render target (a flip chain, the primary, a 3D surface)
// is converted into the staging copy at once and reaches the GPU with the frame's Flip,
// presentation or next draw, so that a small blit costs its own pixels; on other surfaces the
// destination's Unlock closes every copy and every colour fill, as an Unlock of the game's
// own would. Depth fills and copies from compressed surfaces talk to the device.
#include <cstdint>

#include "common/api_lock.h"
#include "common/direct3d9_helpers.h"
#include "core/blit.h"
#include "core/pixel_convert.h"
#include "direct3d/draw_batch.h"
#include "directdraw/directdraw.h"
#include "directdraw/palette.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"
#include "directdraw/surface_blt_gpu.h"
#include "directdraw/surface_dc.h"
#include "directdraw/surface_upload.h"

namespace {

// Which Unlock closes a Blt: IDirectDrawSurface's for versions 1 to 3, IDirectDrawSurface4's
// (which postpones a back buffer's upload) for versions 4 and 7.
enum class BltForm { surface1, surface4 };

BltForm bltFormOf(SurfaceForm form)
{
    return takesLongDescriptor(form) ? BltForm::surface4 : BltForm::surface1;
}

// Copies with any of these go pixel by pixel; the others move whole rows.
constexpr DWORD perPixelFlags =
    DDBLT_KEYSRC | DDBLT_KEYDEST | DDBLT_DDFX | DDBLT_KEYSRCOVERRIDE | DDBLT_KEYDESTOVERRIDE;
// These read the DDBLTFX.
constexpr DWORD effectFlags =
    DDBLT_COLORFILL | DDBLT_DEPTHFILL | DDBLT_DDFX | DDBLT_KEYSRCOVERRIDE | DDBLT_KEYDESTOVERRIDE;
constexpr DWORD fullScreenFlags = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE;

BlitRect blitRectOf(const RECT &rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// The surface's pixels for the blitter, when its descriptor describes no more than its memory
// holds.
bool blitSurfaceOf(const SurfaceObject &surface, BlitSurface &pixels)
{
    const DDSURFACEDESC2 &desc = surface.surfaceDesc;
    const DWORD bytesPerPixel = desc.ddpfPixelFormat.dwRGBBitCount / 8;
    const std::size_t pitch = surface.rowPitch();
    const std::uint64_t rowBytes = std::uint64_t(desc.dwWidth) * bytesPerPixel;
    const std::uint64_t bytes = desc.dwHeight == 0 ? 0 : std::uint64_t(desc.dwHeight - 1) * pitch + rowBytes;
    if (!surface.pixelMemory || bytesPerPixel == 0 || bytes > surface.pixelBytes)
        return false;
    pixels = {surface.pixelMemory, desc.dwWidth, desc.dwHeight, bytesPerPixel, pitch};
    return true;
}

// The internal Lock that makes a surface current (reading back what the device drew), and
// the Unlock by form that converts and uploads what the blitter wrote.
void lockForBlit(SurfaceObject &surface, RECT *rect)
{
    surface.lockUnderApiLock(SurfaceForm::surface4, rect, &surface.surfaceDesc, DDLOCK_WRITEONLY);
}

void unlockForBlit(SurfaceObject &surface, BltForm form)
{
    surface.unlockUnderApiLock(form == BltForm::surface4 ? SurfaceForm::surface4 : SurfaceForm::surface1);
}

bool isRenderTarget(const SurfaceObject &surface)
{
    const DWORD caps = surface.surfaceDesc.ddsCaps.dwCaps;
    return (caps & DDSCAPS_3DDEVICE) && !(caps & DDSCAPS_TEXTURE);
}

// The colour a render target is cleared to for a fill value, by the destination's depth.
D3DCOLOR gpuFillColor(const SurfaceObject &surface, DWORD fill)
{
    switch (surface.surfaceDesc.ddpfPixelFormat.dwRGBBitCount) {
    case 8: {
        if (!surface.palette)
            return 0;
        const PALETTEENTRY &entry = surface.palette->entries[fill & 0xFF];
        return D3DCOLOR_ARGB(0, entry.peRed, entry.peGreen, entry.peBlue);
    }
    case 16: {
        const DWORD red = (fill >> 11) & 0x1F, green = (fill >> 5) & 0x3F, blue = fill & 0x1F;
        return D3DCOLOR_ARGB(0, red << 3 | red >> 2, green << 2 | green >> 4, blue << 3 | blue >> 2);
    }
    case 24:
        return fill & 0xFFFFFF;
    case 32:
        return fill;
    default:
        return 0;
    }
}

// Clears the rectangle of the destination's render target and brings the result into its
// staging copy.
void clearRenderTarget(SurfaceObject &surface, const RECT &rect, D3DCOLOR color)
{
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    flushBatch();
    {
        SavedViewport viewport(device);
        d9::IDirect3DSurface9 *savedTarget = nullptr;
        device->GetRenderTarget(0, &savedTarget);
        device->SetRenderTarget(0, surface.renderTarget);
        const d9::D3DRECT area = {rect.left, rect.top, rect.right, rect.bottom};
        device->Clear(1, &area, D3DCLEAR_TARGET, color, 0.0f, 0);
        if (savedTarget) {
            device->SetRenderTarget(0, savedTarget);
            savedTarget->Release();
        }
    }
    if (!surface.sysmemSurface)
        return;
    if (multisamplingChosen(settings.antialiasingSetting)) {
        if (surface.resolveTarget) {
            device->StretchRect(surface.renderTarget, nullptr, surface.resolveTarget, nullptr, d9::D3DTEXF_NONE);
            device->GetRenderTargetData(surface.resolveTarget, surface.sysmemSurface);
        }
    } else {
        device->GetRenderTargetData(surface.renderTarget, surface.sysmemSurface);
    }
}

// Where the blitter's writes into a destination go on from pixelMemory: into the staging copy
// of a render target that keeps it (the upload then waits for the frame's Flip, presentation
// or draw), or through the destination's own Lock and Unlock.
class DestinationWrite {
public:
    DestinationWrite(SurfaceObject &surface, BltForm form)
        : surface(surface), form(form), staged(keepsStagingOnBlit(surface))
    {
        if (staged) {
            settleDeviceContext(surface);
            prepareStagedBlit(surface);
        } else {
            lockForBlit(surface, nullptr);
        }
    }
    // Whether the GPU copy is left to the staging copy, so that nothing else needs doing there.
    bool isStaged() const { return staged; }
    void finish(const RECT &written)
    {
        if (staged)
            finishStagedBlit(surface, written);
        else
            unlockForBlit(surface, form);
    }

private:
    SurfaceObject &surface;
    BltForm form;
    bool staged;
};

void colorFill(SurfaceObject &surface, const RECT &rect, DWORD fill, BltForm form)
{
    DestinationWrite write(surface, form);
    if (!write.isStaged() && deviceRecord.direct3DDevice9 && isRenderTarget(surface) && surface.renderTarget)
        clearRenderTarget(surface, rect, gpuFillColor(surface, fill));
    BlitSurface pixels;
    if (blitSurfaceOf(surface, pixels))
        fillBlitRect(pixels, blitRectOf(rect), fill);
    write.finish(rect);
}

// dwFillDepth on the 0..1 scale of the Z buffer's own depth.
float fillDepthOf(const SurfaceObject &surface, DWORD fill)
{
    DWORD bits = 16;
    if (surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_ZBUFFER) {
        const DWORD depth = surface.surfaceDesc.ddpfPixelFormat.dwZBufferBitDepth;
        if (depth >= 1 && depth <= 32)
            bits = depth;
    }
    const double largest = double((std::uint64_t(1) << bits) - 1);
    const double z = double(fill) / largest;
    return z > 1.0 ? 1.0f : float(z);
}

void depthFill(SurfaceObject &surface, const RECT &rect, DWORD fill)
{
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    if (!device)
        return;
    flushBatch();
    d9::IDirect3DSurface9 *savedDepth = nullptr;
    device->GetDepthStencilSurface(&savedDepth);
    // A Z buffer fills itself, also when it is not the one the device draws with.
    d9::IDirect3DSurface9 *depth = savedDepth;
    if ((surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_ZBUFFER) && surface.renderTarget)
        depth = surface.renderTarget;
    if (depth) {
        if (depth != savedDepth)
            device->SetDepthStencilSurface(depth);
        SavedViewport viewport(device);
        // Clear keeps within the viewport: for the fill it covers the whole target.
        d9::IDirect3DSurface9 *target = nullptr;
        d9::D3DSURFACE_DESC targetDesc = {};
        if (SUCCEEDED(device->GetRenderTarget(0, &target)) && target &&
            SUCCEEDED(target->GetDesc(&targetDesc))) {
            const d9::D3DVIEWPORT9 whole = {0, 0, targetDesc.Width, targetDesc.Height, 0.0f, 1.0f};
            device->SetViewport(&whole);
        }
        if (target)
            target->Release();
        const d9::D3DRECT area = {rect.left, rect.top, rect.right, rect.bottom};
        device->Clear(1, &area, D3DCLEAR_ZBUFFER, 0, fillDepthOf(surface, fill), 0);
        if (depth != savedDepth)
            device->SetDepthStencilSurface(savedDepth);
        if (depth == surface.renderTarget)
            surface.gpuWritten = 1;
    }
    if (savedDepth)
        savedDepth->Release();
}

// The texture level that holds a compressed surface's data: its own, or its mip chain's.
d9::IDirect3DSurface9 *compressedDataSurface(SurfaceObject &surface)
{
    SurfaceObject *holder = &surface;
    UINT level = 0;
    if ((surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_MIPMAP) && surface.rootSurface) {
        holder = surface.rootSurface;
        const SurfaceObject *walk = holder;
        while (walk && walk != &surface) {
            walk = walk->nextMipLevel;
            ++level;
        }
        if (!walk)
            return nullptr;
    }
    d9::IDirect3DSurface9 *data = nullptr;
    if (!holder->sysmemTexture || FAILED(holder->sysmemTexture->GetSurfaceLevel(level, &data)))
        return nullptr;
    return data;
}

// A compressed source is copied whole: as its blocks into a compressed destination, or
// decoded by D3DX into a render target.
void copyCompressed(SurfaceObject &destination, SurfaceObject &source, BltForm form)
{
    const DWORD destinationFourCC = destination.surfaceDesc.ddpfPixelFormat.dwFourCC;
    if (destinationFourCC == 0) {
        if (deviceRecord.direct3DDevice9 && destination.renderTarget) {
            if (d9::IDirect3DSurface9 *data = compressedDataSurface(source)) {
                uploadStagingAhead(destination);
                flushBatch();
                d9::D3DXLoadSurfaceFromSurface(destination.renderTarget, nullptr, nullptr, data,
                                               nullptr, nullptr, D3DX_FILTER_NONE, 0);
                data->Release();
                // The render target is newer than pixelMemory now: the Lock below reads it back.
                destination.gpuWritten = 1;
            }
        }
        lockForBlit(destination, nullptr);
        unlockForBlit(destination, form);
        return;
    }
    lockForBlit(destination, nullptr);
    std::size_t bytes = 0;
    if (compressedSurfaceBytes(destinationFourCC, destination.surfaceDesc.dwWidth,
                               destination.surfaceDesc.dwHeight, bytes) &&
        bytes <= destination.pixelBytes && bytes <= source.pixelBytes && source.pixelMemory &&
        destination.pixelMemory)
        memmove(destination.pixelMemory, source.pixelMemory, bytes);
    unlockForBlit(destination, form);
}

// Which ways a copy mirrors: the copy and the clipping of its rectangles must agree.
void mirrorsOf(DWORD flags, const DDBLTFX *effects, BlitEffects &pixelEffects)
{
    if (!(flags & DDBLT_DDFX))
        return;
    pixelEffects.mirrorLeftRight = (effects->dwDDFX & DDBLTFX_MIRRORLEFTRIGHT) != 0;
    pixelEffects.mirrorUpDown = (effects->dwDDFX & DDBLTFX_MIRRORUPDOWN) != 0;
}

BlitKey keyOf(const DDCOLORKEY &key)
{
    return {true, key.dwColorSpaceLowValue, key.dwColorSpaceHighValue};
}

HRESULT copySurface(SurfaceObject &destination, const RECT &destinationRect, SurfaceObject &source,
                    RECT sourceRect, DWORD flags, const DDBLTFX *effects, BltForm form)
{
    if (!source.pixelMemory || !destination.pixelMemory)
        return E_INVALIDARG;
    // The blitter moves pixels, it does not convert them; only a compressed source is decoded.
    const DDPIXELFORMAT &sourceFormat = source.surfaceDesc.ddpfPixelFormat;
    if (sourceFormat.dwFourCC == 0 &&
        sourceFormat.dwRGBBitCount != destination.surfaceDesc.ddpfPixelFormat.dwRGBBitCount)
        return DDERR_INVALIDPIXELFORMAT;
    // A render target the device drew into is read back before its pixels are read.
    if (isRenderTarget(source)) {
        lockForBlit(source, &sourceRect);
        source.unlockUnderApiLock(SurfaceForm::surface4);
    } else if ((source.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_TEXTURE) && source.gpuWritten && deviceRecord.direct3DDevice9) {
        // So is a texture the device rendered into.
        readBackDrawnTexture(source);
    }
    if (source.surfaceDesc.ddpfPixelFormat.dwFourCC != 0) {
        copyCompressed(destination, source, form);
        return DD_OK;
    }

    DestinationWrite write(destination, form);
    BlitSurface from, to;
    if (blitSurfaceOf(source, from) && blitSurfaceOf(destination, to)) {
        const BlitRect fromRect = blitRectOf(sourceRect), toRect = blitRectOf(destinationRect);
        const bool sameSize = sourceRect.right - sourceRect.left == destinationRect.right - destinationRect.left &&
                              sourceRect.bottom - sourceRect.top == destinationRect.bottom - destinationRect.top;
        if (!(flags & perPixelFlags) && sameSize) {
            copyBlitRows(from, fromRect, to, toRect);
        } else {
            BlitEffects pixelEffects = {};
            mirrorsOf(flags, effects, pixelEffects);
            if ((flags & DDBLT_KEYSRC) && (source.surfaceDesc.dwFlags & DDSD_CKSRCBLT))
                pixelEffects.sourceKey = keyOf(source.surfaceDesc.ddckCKSrcBlt);
            if ((flags & DDBLT_KEYDEST) && (destination.surfaceDesc.dwFlags & DDSD_CKDESTBLT))
                pixelEffects.destinationKey = keyOf(destination.surfaceDesc.ddckCKDestBlt);
            if (flags & DDBLT_KEYSRCOVERRIDE)
                pixelEffects.overrideKey = keyOf(effects->ddckSrcColorkey);
            // The key given with the call stands in for the destination's own.
            if (flags & DDBLT_KEYDESTOVERRIDE)
                pixelEffects.destinationKey = keyOf(effects->ddckDestColorkey);
            copyBlitPixels(from, fromRect, to, toRect, pixelEffects);
        }
    }
    write.finish(destinationRect);
    return DD_OK;
}

bool isWindowedPrimary(const SurfaceObject &surface)
{
    return (surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) && surface.owner &&
           !(surface.owner->cooperativeLevelFlags & fullScreenFlags);
}

void toClientOfWindowedPrimary(const SurfaceObject &surface, RECT &rect)
{
    if (!isWindowedPrimary(surface))
        return;
    POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
    ScreenToClient(gameWindowRecord.gameWindow, &corners[0]);
    ScreenToClient(gameWindowRecord.gameWindow, &corners[1]);
    rect = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

HRESULT blitSurface(SurfaceObject &destination, const RECT *lpDestRect, SurfaceObject *source,
                    const RECT *lpSrcRect, DWORD flags, const DDBLTFX *effects, BltForm form)
{
    // apiLock is re-entrant: BltFast and the library's own callers, which hold it and set the
    // internal bit, take it once more here without harm.
    ApiLockGuard lock;
    flags &= ~internalCallBit;
    if ((flags & effectFlags) && !effects)
        return DDERR_INVALIDPARAMS;

    const DDSURFACEDESC2 &desc = destination.surfaceDesc;
    RECT sourceRect = {0, 0, 1, 1};
    if (source)
        sourceRect = {0, 0, LONG(source->surfaceDesc.dwWidth), LONG(source->surfaceDesc.dwHeight)};
    const DWORD sourceWidth = source ? source->surfaceDesc.dwWidth : 1;
    const DWORD sourceHeight = source ? source->surfaceDesc.dwHeight : 1;
    if (lpSrcRect)
        sourceRect = *lpSrcRect;
    RECT destinationRect = {0, 0, LONG(desc.dwWidth), LONG(desc.dwHeight)};
    if (lpDestRect)
        destinationRect = *lpDestRect;
    // In a window the game's rectangles on the primary surface are in screen coordinates, the
    // source's as well as the destination's.
    toClientOfWindowedPrimary(destination, destinationRect);
    if (source)
        toClientOfWindowedPrimary(*source, sourceRect);
    BlitRect keptSource = blitRectOf(sourceRect), keptDestination = blitRectOf(destinationRect);
    if (source && !(flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL))) {
        // A copy that reaches outside either surface shows its part inside both at its scale.
        BlitEffects mirrors = {};
        mirrorsOf(flags, effects, mirrors);
        if (!clipBlitRects(keptSource, sourceWidth, sourceHeight, keptDestination, desc.dwWidth,
                           desc.dwHeight, mirrors.mirrorLeftRight, mirrors.mirrorUpDown))
            return DDERR_INVALIDRECT;
    } else if (!clampBlitRect(keptSource, sourceWidth, sourceHeight) ||
               !clampBlitRect(keptDestination, desc.dwWidth, desc.dwHeight)) {
        return DDERR_INVALIDRECT;
    }
    sourceRect = {keptSource.left, keptSource.top, keptSource.right, keptSource.bottom};
    destinationRect = {keptDestination.left, keptDestination.top, keptDestination.right,
                       keptDestination.bottom};

    // What GDI drew on the source is part of it.
    if (source)
        settleDeviceContext(*source);

    HRESULT result = DD_OK;
    if (flags & (DDBLT_COLORFILL | DDBLT_DEPTHFILL)) {
        if (flags & DDBLT_COLORFILL)
            colorFill(destination, destinationRect, effects->dwFillColor, form);
        if (flags & DDBLT_DEPTHFILL)
            depthFill(destination, destinationRect, effects->dwFillDepth);
    } else if (source) {
        if (!copyOnGpu(destination, destinationRect, *source, sourceRect, flags))
            result = copySurface(destination, destinationRect, *source, sourceRect, flags, effects, form);
    } else {
        return DD_OK;
    }
    // A device context out on the destination shows what the blitter wrote.
    settleDeviceContext(destination);
    return result;
}

HRESULT blitFromInterface(SurfaceObject &destination, const RECT *lpDestRect, const void *sourceInterface,
                          const RECT *lpSrcRect, DWORD flags, const DDBLTFX *effects, BltForm form)
{
    SurfaceObject *source = nullptr;
    if (sourceInterface) {
        source = surfaceFromInterface(sourceInterface);
        if (!source)
            return E_INVALIDARG;
    }
    return blitSurface(destination, lpDestRect, source, lpSrcRect, flags, effects, form);
}

HRESULT blitFast(SurfaceObject &destination, DWORD x, DWORD y, const void *sourceInterface,
                 const RECT *lpSrcRect, DWORD trans, BltForm form)
{
    ApiLockGuard lock;
    SurfaceObject *source = surfaceFromInterface(sourceInterface);
    if (!source)
        return E_INVALIDARG;
    RECT sourceRect = {0, 0, LONG(source->surfaceDesc.dwWidth), LONG(source->surfaceDesc.dwHeight)};
    if (lpSrcRect)
        sourceRect = *lpSrcRect;
    const std::int64_t width = std::int64_t(sourceRect.right) - sourceRect.left;
    const std::int64_t height = std::int64_t(sourceRect.bottom) - sourceRect.top;
    if (width <= 0 || height <= 0)
        return DDERR_INVALIDRECT;
    // A position so far out that its rectangle has no coordinates lies outside every surface.
    const std::int64_t right = std::int64_t(x) + width, bottom = std::int64_t(y) + height;
    if (right > LONG_MAX || bottom > LONG_MAX)
        return DDERR_INVALIDRECT;
    const RECT destinationRect = {LONG(x), LONG(y), LONG(right), LONG(bottom)};
    // BltFast does not clip: a copy that reaches past the destination is no copy. A windowed
    // primary is the exception, its position being on the screen, of which the window shows
    // a part.
    const DDSURFACEDESC2 &desc = destination.surfaceDesc;
    if (!isWindowedPrimary(destination) &&
        (right > std::int64_t(desc.dwWidth) || bottom > std::int64_t(desc.dwHeight)))
        return DDERR_INVALIDRECT;

    DWORD flags = 0;
    if (trans & DDBLTFAST_SRCCOLORKEY)
        flags = DDBLT_KEYSRC;
    else if (trans & DDBLTFAST_DESTCOLORKEY)
        flags = DDBLT_KEYDEST;
    else if (trans & DDBLTFAST_WAIT)
        flags = DDBLT_WAIT;
    return blitSurface(destination, &destinationRect, source, &sourceRect, flags | internalCallBit,
                       nullptr, form);
}

} // namespace

// A windowed primary first follows the window the game draws into; while nothing can show
// it, a blit onto it draws nothing and says so.
HRESULT SurfaceObject::blt(SurfaceForm form, LPRECT lpDestRect, const void *lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx)
{
    RECT destination = {};
    if (owner && !(dwFlags & internalCallBit)) {
        POINT moved = {0, 0};
        const HRESULT followed = owner->followWindowWith(*this, &moved);
        if (FAILED(followed))
            return followed;
        if (lpDestRect && (moved.x || moved.y)) {
            destination = *lpDestRect;
            OffsetRect(&destination, moved.x, moved.y);
            lpDestRect = &destination;
        }
    }
    return blitFromInterface(*this, lpDestRect, lpDDSrcSurface, lpSrcRect, dwFlags, lpDDBltFx, bltFormOf(form));
}

HRESULT SurfaceObject::bltBatch(LPDDBLTBATCH lpDDBltBatch, DWORD dwCount, DWORD dwFlags)
{
    return E_NOTIMPL;
}

HRESULT SurfaceObject::bltFast(SurfaceForm form, DWORD dwX, DWORD dwY, const void *lpDDSrcSurface, LPRECT lpSrcRect, DWORD dwTrans)
{
    if (owner) {
        POINT moved = {0, 0};
        const HRESULT followed = owner->followWindowWith(*this, &moved);
        if (FAILED(followed))
            return followed;
        dwX += DWORD(moved.x);
        dwY += DWORD(moved.y);
    }
    return blitFast(*this, dwX, dwY, lpDDSrcSurface, lpSrcRect, dwTrans, bltFormOf(form));
}
