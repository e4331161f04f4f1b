// Between a surface's pixelMemory and its Direct3D 9 objects: the read-back of what the
// device drew, the conversion of the pages the game changed into the 32-bit staging copy,
// and the move of that copy to the GPU.
#include "directdraw/surface_upload.h"

#include <cstdint>

#include "common/api_lock.h"
#include "core/pixel_convert.h"
#include "core/pixel_reduce.h"
#include "direct3d/draw_batch.h"
#include "directdraw/palette.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"
#include "directdraw/surface_lock.h"

PVOID writeWatchAddresses[writeWatchCapacity];

namespace {

SurfaceGeometry geometryOf(const SurfaceObject &surface)
{
    return {surface.surfaceDesc.dwWidth, surface.surfaceDesc.dwHeight,
            surface.surfaceDesc.ddpfPixelFormat.dwRGBBitCount / 8};
}

bool isTextureSurface(const SurfaceObject &surface)
{
    return (surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_TEXTURE) != 0;
}

// Whether a locked copy holds at least width x height pixels, so that whole-surface copies
// stay inside it even when the descriptor's size changed after the objects were made.
bool covers(const d9::D3DSURFACE_DESC &desc, DWORD width, DWORD height)
{
    return desc.Width >= width && desc.Height >= height;
}

bool surfaceCovers(d9::IDirect3DSurface9 *surface, DWORD width, DWORD height)
{
    d9::D3DSURFACE_DESC desc = {};
    return surface && SUCCEEDED(surface->GetDesc(&desc)) && covers(desc, width, height);
}

bool stagingCovers(const SurfaceObject &surface, const StagingHolder &holder)
{
    const DWORD width = surface.surfaceDesc.dwWidth, height = surface.surfaceDesc.dwHeight;
    if (isTextureSurface(surface)) {
        d9::D3DSURFACE_DESC desc = {};
        return holder.surface->sysmemTexture &&
               SUCCEEDED(holder.surface->sysmemTexture->GetLevelDesc(holder.level, &desc)) &&
               covers(desc, width, height);
    }
    return surfaceCovers(holder.surface->sysmemSurface, width, height);
}

HRESULT lockStaging(const SurfaceObject &surface, const StagingHolder &holder, const RECT *rect,
                    d9::D3DLOCKED_RECT &locked)
{
    if (isTextureSurface(surface))
        return holder.surface->sysmemTexture->LockRect(holder.level, &locked, rect, D3DLOCK_NOSYSLOCK);
    return holder.surface->sysmemSurface->LockRect(&locked, rect, D3DLOCK_NOSYSLOCK);
}

void unlockStaging(const SurfaceObject &surface, const StagingHolder &holder)
{
    if (isTextureSurface(surface))
        holder.surface->sysmemTexture->UnlockRect(holder.level);
    else
        holder.surface->sysmemSurface->UnlockRect();
}

// Copies height rows of rowBytes from a locked copy into the packed rows of pixelMemory.
void copyRowsIn(BYTE *pixels, const d9::D3DLOCKED_RECT &locked, SIZE_T rowBytes, DWORD height)
{
    const BYTE *bits = static_cast<const BYTE *>(locked.pBits);
    if (locked.Pitch >= 0 && SIZE_T(locked.Pitch) == rowBytes) {
        memcpy(pixels, bits, rowBytes * height);
        return;
    }
    for (DWORD y = 0; y < height; ++y)
        memcpy(pixels + y * rowBytes, bits + SSIZE_T(y) * locked.Pitch, rowBytes);
}

bool pitchHolds(const d9::D3DLOCKED_RECT &locked, SIZE_T rowBytes)
{
    return locked.Pitch >= 0 && SIZE_T(locked.Pitch) >= rowBytes;
}

// The GPU reduces the drawn colours to R5G6B5 through the 565 render target.
bool readBack565ThroughGpu(SurfaceObject &surface, bool resolve)
{
    d9::IDirect3DSurface9 *target = resolve ? surface.resolveTarget565 : surface.renderTarget565;
    const DWORD width = surface.surfaceDesc.dwWidth, height = surface.surfaceDesc.dwHeight;
    if (!surface.renderTarget || !target || !surfaceCovers(surface.sysmem565, width, height))
        return false;
    direct3DDevice9->StretchRect(surface.renderTarget, nullptr, target, nullptr, d9::D3DTEXF_NONE);
    direct3DDevice9->GetRenderTargetData(target, surface.sysmem565);
    d9::D3DLOCKED_RECT locked;
    if (FAILED(surface.sysmem565->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK)))
        return true;
    if (pitchHolds(locked, SIZE_T(width) * 2))
        copyRowsIn(surface.pixelMemory, locked, SIZE_T(width) * 2, height);
    surface.sysmem565->UnlockRect();
    return true;
}

// Reduces a locked 32-bit copy of the whole surface into its 16-bit pixelMemory by the
// surface's own masks.
void reduceRowsIn(SurfaceObject &surface, const d9::D3DLOCKED_RECT &locked)
{
    const DWORD width = surface.surfaceDesc.dwWidth, height = surface.surfaceDesc.dwHeight;
    if (!pitchHolds(locked, SIZE_T(width) * 4))
        return;
    const DDPIXELFORMAT &format = surface.surfaceDesc.ddpfPixelFormat;
    const PackedPixelMasks masks{format.dwRBitMask, format.dwGBitMask, format.dwBBitMask,
                                 format.dwRGBAlphaBitMask};
    const BYTE *bits = static_cast<const BYTE *>(locked.pBits);
    for (DWORD y = 0; y < height; ++y)
        reduceStagingPixels16(masks, bits + SSIZE_T(y) * locked.Pitch,
                              surface.pixelMemory + SIZE_T(y) * width * 2, width);
}

// Every other 16-bit case reduces the 32-bit staging copy on the CPU by the surface's own
// masks: the layouts other than R5G6B5, and the reference device, whose 565 objects are not
// relied on.
void readBack16FromStaging(SurfaceObject &surface)
{
    const DWORD width = surface.surfaceDesc.dwWidth, height = surface.surfaceDesc.dwHeight;
    if (!surfaceCovers(surface.sysmemSurface, width, height))
        return;
    d9::D3DLOCKED_RECT locked;
    if (FAILED(surface.sysmemSurface->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK)))
        return;
    reduceRowsIn(surface, locked);
    surface.sysmemSurface->UnlockRect();
}

void readBack32(SurfaceObject &surface)
{
    const DWORD width = surface.surfaceDesc.dwWidth, height = surface.surfaceDesc.dwHeight;
    if (!surfaceCovers(surface.sysmemSurface, width, height))
        return;
    d9::D3DLOCKED_RECT locked;
    if (FAILED(surface.sysmemSurface->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK)))
        return;
    if (pitchHolds(locked, SIZE_T(width) * 4))
        copyRowsIn(surface.pixelMemory, locked, SIZE_T(width) * 4, height);
    surface.sysmemSurface->UnlockRect();
}

UINT ceilLog2(DWORD size)
{
    UINT bits = 0;
    while (bits < 32 && (std::uint64_t(1) << bits) < size)
        ++bits;
    return bits;
}

// A level's position below its top level, counted along the chain as it was built. The
// halved sizes alone cannot say it: 96 pixels go 48, 24, 12, 6, 3, 1, and rounded-up
// logarithms put that last level at 7 instead of 6. Only a level no longer reachable from
// its top falls back on the sizes.
UINT mipLevelBelow(const SurfaceObject &root, const SurfaceObject &level)
{
    UINT index = 0;
    for (const SurfaceObject *at = &root; at && index <= 32; at = at->nextMipLevel, ++index)
        if (at == &level)
            return index;
    const bool byHeight = level.surfaceDesc.dwWidth < level.surfaceDesc.dwHeight;
    const UINT rootBits = ceilLog2(byHeight ? root.surfaceDesc.dwHeight : root.surfaceDesc.dwWidth);
    const UINT levelBits = ceilLog2(byHeight ? level.surfaceDesc.dwHeight : level.surfaceDesc.dwWidth);
    return rootBits > levelBits ? rootBits - levelBits : 0;
}

StagingResult convertReportedPages(SurfaceObject &surface, const StagingHolder &holder)
{
    const SurfaceGeometry geometry = geometryOf(surface);
    const SIZE_T watched = watchedPixelBytes(surface);
    ULONG_PTR count = writeWatchCapacity;
    ULONG pageSize = 0;
    if (!getWriteWatchProc || watched == 0 ||
        getWriteWatchProc(0, surface.pixelMemory, watched, writeWatchAddresses, &count, &pageSize) != 0)
        count = 0;
    if (count == 0)
        return StagingResult::nothingChanged;

    const RowBand band = changedRowBand(geometry, surface.pixelMemory, writeWatchAddresses,
                                        count, pageSize);
    if (band.empty() || !stagingCovers(surface, holder))
        return StagingResult::notConverted;

    const DDPIXELFORMAT &format = surface.surfaceDesc.ddpfPixelFormat;
    PixelConversion conversion = selectPixelConversion(
        {surface.d3dFormat, format.dwRGBBitCount, format.dwRBitMask, format.dwGBitMask,
         format.dwBBitMask, format.dwRGBAlphaBitMask});
    if (conversion.kind == PixelConversionKind::opaqueRgb)
        surface.d3dFormat = d3dFormatRgb32NoAlpha;
    // Taken before the lock, as the palette stands at this Unlock.
    setPalette(conversion, surface.palette
                               ? reinterpret_cast<const std::uint8_t *>(surface.palette->entries)
                               : nullptr);

    const RECT rows = {0, LONG(band.firstRow), LONG(geometry.width), LONG(band.endRow)};
    d9::D3DLOCKED_RECT locked;
    if (FAILED(lockStaging(surface, holder, &rows, locked)))
        return StagingResult::notConverted;
    convertChangedPages(conversion, geometry, surface.pixelMemory, writeWatchAddresses, count,
                          pageSize, band, locked.pBits, locked.Pitch);
    unlockStaging(surface, holder);
    return StagingResult::converted;
}

// Block-compressed surfaces are copied whole at every Unlock; the watch plays no part.
StagingResult copyCompressed(SurfaceObject &surface, const StagingHolder &holder)
{
    const DWORD width = surface.surfaceDesc.dwWidth, height = surface.surfaceDesc.dwHeight;
    if (!stagingCovers(surface, holder))
        return StagingResult::notConverted;
    const RECT whole = {0, 0, LONG(width), LONG(height)};
    d9::D3DLOCKED_RECT locked;
    if (FAILED(lockStaging(surface, holder, &whole, locked)))
        return StagingResult::notConverted;
    copyCompressedSurface(surface.d3dFormat, width, height, surface.pixelMemory,
                          static_cast<std::uint8_t *>(locked.pBits), locked.Pitch);
    unlockStaging(surface, holder);
    return StagingResult::converted;
}

} // namespace

SIZE_T watchedPixelBytes(const SurfaceObject &surface)
{
    std::size_t bytes = 0;
    if (!pixelBytes(geometryOf(surface), bytes))
        return 0;
    // Never past the block that was reserved, whatever the descriptor says now.
    return bytes <= surface.pixelMemoryBytes ? bytes : surface.pixelMemoryBytes;
}

void resetPixelWatch(SurfaceObject &surface)
{
    const SIZE_T bytes = watchedPixelBytes(surface);
    if (resetWriteWatchProc && surface.pixelMemory && bytes)
        resetWriteWatchProc(surface.pixelMemory, bytes);
}

void readBackDrawnColors(SurfaceObject &surface)
{
    surface.gpuWritten = 0;
    flushBatch();
    const bool resolve = multisamplingChosen(settings.antialiasingSetting);
    if (surface.renderTarget && surface.sysmemSurface) {
        if (resolve && surface.resolveTarget) {
            direct3DDevice9->StretchRect(surface.renderTarget, nullptr, surface.resolveTarget,
                                         nullptr, d9::D3DTEXF_NONE);
            direct3DDevice9->GetRenderTargetData(surface.resolveTarget, surface.sysmemSurface);
        } else {
            direct3DDevice9->GetRenderTargetData(surface.renderTarget, surface.sysmemSurface);
        }
    }
    switch (surface.surfaceDesc.ddpfPixelFormat.dwRGBBitCount) {
    case 16:
        if (surface.d3dFormat != d3dFormatR5G6B5 || useReferenceDevice ||
            !readBack565ThroughGpu(surface, resolve))
            readBack16FromStaging(surface);
        break;
    case 32:
        readBack32(surface);
        break;
    default:
        // The staging copy has the drawn colours; 8-bit pixels cannot take them back.
        break;
    }
    resetPixelWatch(surface);
}

StagingHolder stagingHolderOf(SurfaceObject &surface)
{
    if ((surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_MIPMAP) && surface.rootSurface)
        return {surface.rootSurface, mipLevelBelow(*surface.rootSurface, surface)};
    return {&surface, 0};
}

bool hasColorStaging(const SurfaceObject &surface, const StagingHolder &holder)
{
    const DWORD caps = surface.surfaceDesc.ddsCaps.dwCaps;
    if (caps & DDSCAPS_ZBUFFER)
        return false;
    if (caps & DDSCAPS_TEXTURE)
        return holder.surface->sysmemTexture && holder.surface->texture;
    if (caps & DDSCAPS_3DDEVICE)
        return holder.surface->sysmemSurface && holder.surface->renderTarget;
    return false;
}

StagingResult convertIntoStaging(SurfaceObject &surface, const StagingHolder &holder)
{
    if (surface.surfaceDesc.ddpfPixelFormat.dwFourCC != 0)
        return copyCompressed(surface, holder);
    return convertReportedPages(surface, holder);
}

void uploadStaging(SurfaceObject &surface, const StagingHolder &holder)
{
    SurfaceObject &objects = *holder.surface;
    if (surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) {
        InterlockedExchange(&presentPending, 1);
        return;
    }
    if (isTextureSurface(surface)) {
        // Only the top level is tracked as dirty by its own lock.
        if (holder.level > 0)
            objects.sysmemTexture->AddDirtyRect(nullptr);
        direct3DDevice9->UpdateTexture(objects.sysmemTexture, objects.texture);
        return;
    }
    if (multisamplingChosen(settings.antialiasingSetting) && objects.resolveTarget) {
        direct3DDevice9->UpdateSurface(objects.sysmemSurface, nullptr, objects.resolveTarget, nullptr);
        direct3DDevice9->StretchRect(objects.resolveTarget, nullptr, objects.renderTarget, nullptr,
                                     d9::D3DTEXF_NONE);
        return;
    }
    direct3DDevice9->UpdateSurface(objects.sysmemSurface, nullptr, objects.renderTarget, nullptr);
}

void markEveryPixelPageWritten(SurfaceObject &surface)
{
    if (!surface.pixelMemory)
        return;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const SIZE_T bytes = watchedPixelBytes(surface);
    volatile BYTE *pixels = surface.pixelMemory;
    for (SIZE_T offset = 0; offset < bytes; offset += system.dwPageSize)
        pixels[offset] = pixels[offset];
}

void readBackDrawnTexture(SurfaceObject &surface)
{
    surface.gpuWritten = 0;
    flushBatch();
    // Only a top level is ever a render target; its texture and staging texture share one
    // 32-bit format, which the creation made sure of.
    const StagingHolder holder = stagingHolderOf(surface);
    const DWORD width = surface.surfaceDesc.dwWidth, height = surface.surfaceDesc.dwHeight;
    d9::D3DSURFACE_DESC drawnDesc = {}, stagingDesc = {};
    if (holder.surface != &surface || holder.level != 0 || !surface.texture || !surface.sysmemTexture ||
        FAILED(surface.texture->GetLevelDesc(0, &drawnDesc)) ||
        FAILED(surface.sysmemTexture->GetLevelDesc(0, &stagingDesc)) ||
        !(drawnDesc.Usage & D3DUSAGE_RENDERTARGET) || stagingDesc.Format != d9::D3DFMT_A8R8G8B8 ||
        drawnDesc.Format != stagingDesc.Format || !covers(stagingDesc, width, height) ||
        !surface.pixelMemory ||
        std::uint64_t(width) * height * (surface.surfaceDesc.ddpfPixelFormat.dwRGBBitCount / 8) >
            surface.pixelMemoryBytes)
        return;
    d9::IDirect3DSurface9 *drawn = nullptr, *staged = nullptr;
    surface.texture->GetSurfaceLevel(0, &drawn);
    surface.sysmemTexture->GetSurfaceLevel(0, &staged);
    const bool fetched = drawn && staged && SUCCEEDED(direct3DDevice9->GetRenderTargetData(drawn, staged));
    if (drawn)
        drawn->Release();
    if (staged)
        staged->Release();
    d9::D3DLOCKED_RECT locked;
    if (fetched && SUCCEEDED(surface.sysmemTexture->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK))) {
        const DWORD bits = surface.surfaceDesc.ddpfPixelFormat.dwRGBBitCount;
        if (bits == 32 && pitchHolds(locked, SIZE_T(width) * 4))
            copyRowsIn(surface.pixelMemory, locked, SIZE_T(width) * 4, height);
        else if (bits == 16)
            reduceRowsIn(surface, locked);
        surface.sysmemTexture->UnlockRect(0);
    }
    resetPixelWatch(surface);
}
