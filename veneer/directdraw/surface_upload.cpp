// Between a surface's pixelMemory and its Direct3D 9 objects: the read-back of what the
// device drew, the conversion of the pages the game changed into the 32-bit staging copy,
// and the move of that copy to the GPU.
#include "directdraw/surface_upload.h"

#include <cstdint>

#include "common/api_lock.h"
#include "core/pixel_convert.h"
#include "core/page_compare.h"
#include "core/pixel_reduce.h"
#include "direct3d/draw_batch.h"
#include "directdraw/palette.h"
#include "directdraw/process_state.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"
#include "directdraw/surface_lock.h"

namespace {

// The changed pages the comparison finds for one Unlock. Fixed, so that no Unlock allocates;
// beyond this many changed pages the rest wait for the next full upload.
constexpr ULONG changedPageCapacity = 12300;
PVOID changedPageAddresses[changedPageCapacity];

// The page size the comparison works in; any size would do, this one is the system's.
constexpr ULONG comparedPageSize = 4096;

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

// Unlocks the staging copy after the rows [top, bottom) of it were written. Direct3D 9 keeps
// the dirty region of a texture only for its top level, which its own lock adds; for a lower
// level the rows are given in top-level rows, so that the upload stays as small as the change.
void unlockStaging(const SurfaceObject &surface, const StagingHolder &holder, LONG top, LONG bottom)
{
    if (!isTextureSurface(surface)) {
        holder.surface->sysmemSurface->UnlockRect();
        return;
    }
    d9::IDirect3DTexture9 *staging = holder.surface->sysmemTexture;
    staging->UnlockRect(holder.level);
    d9::D3DSURFACE_DESC topLevel = {};
    if (holder.level == 0 || holder.level >= 32 || FAILED(staging->GetLevelDesc(0, &topLevel)))
        return;
    const std::uint64_t scaledTop = std::uint64_t(top) << holder.level;
    const std::uint64_t scaledBottom = std::uint64_t(bottom) << holder.level;
    if (scaledTop >= topLevel.Height) {
        staging->AddDirtyRect(nullptr);
        return;
    }
    const RECT rows = {0, LONG(scaledTop), LONG(topLevel.Width),
                       LONG(scaledBottom < topLevel.Height ? scaledBottom : topLevel.Height)};
    staging->AddDirtyRect(&rows);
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
    deviceRecord.direct3DDevice9->StretchRect(surface.renderTarget, nullptr, target, nullptr, d9::D3DTEXF_NONE);
    deviceRecord.direct3DDevice9->GetRenderTargetData(target, surface.sysmem565);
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

// The conversion of the surface's format, with the palette as it stands at this Unlock.
PixelConversion conversionNow(SurfaceObject &surface)
{
    const DDPIXELFORMAT &format = surface.surfaceDesc.ddpfPixelFormat;
    PixelConversion conversion = selectPixelConversion(
        {surface.d3dFormat, format.dwRGBBitCount, format.dwRBitMask, format.dwGBitMask,
         format.dwBBitMask, format.dwRGBAlphaBitMask});
    if (conversion.kind == PixelConversionKind::opaqueRgb)
        surface.d3dFormat = d3dFormatRgb32NoAlpha;
    setPalette(conversion, surface.palette
                               ? reinterpret_cast<const std::uint8_t *>(surface.palette->entries)
                               : nullptr);
    return conversion;
}

// The pages of a compared surface that differ from its copy as last converted (all of them
// while the copy is stale), copied into it as they are found. An 8-bit surface whose palette
// is not the one its copy was converted through counts as stale.
ULONG_PTR comparePages(SurfaceObject &surface, SIZE_T bytes, ULONG pageSize)
{
    if (surface.surfaceDesc.ddpfPixelFormat.dwRGBBitCount == 8) {
        PALETTEENTRY entries[256] = {};
        if (surface.palette)
            memcpy(entries, surface.palette->entries, sizeof entries);
        if (memcmp(entries, surface.convertedPalette, sizeof entries) != 0) {
            memcpy(surface.convertedPalette, entries, sizeof entries);
            surface.convertedCopyStale = 1;
        }
    }
    const ULONG_PTR count = findChangedPages(surface.pixelMemory, surface.convertedCopy, bytes, pageSize,
                                             surface.convertedCopyStale != 0,
                                             const_cast<const void **>(changedPageAddresses), changedPageCapacity);
    surface.convertedCopyStale = 0;
    return count;
}

StagingResult convertReportedPages(SurfaceObject &surface, const StagingHolder &holder)
{
    const SurfaceGeometry geometry = geometryOf(surface);
    ULONG pageSize = 0;
    const ULONG_PTR count = findChangedPixelPages(surface, pageSize);
    if (count == 0) {
        surface.blitsUnconverted = 0;
        return StagingResult::nothingChanged;
    }

    const RowBand band = changedRowBand(geometry, surface.pixelMemory, changedPageAddresses,
                                        count, pageSize);
    // The compared pages are in the copy now: a failed conversion must not leave them there.
    if (band.empty() || !stagingCovers(surface, holder)) {
        surface.convertedCopyStale = 1;
        return StagingResult::notConverted;
    }

    PixelConversion conversion = conversionNow(surface);
    const RECT rows = {0, LONG(band.firstRow), LONG(geometry.width), LONG(band.endRow)};
    d9::D3DLOCKED_RECT locked;
    if (FAILED(lockStaging(surface, holder, &rows, locked))) {
        surface.convertedCopyStale = 1;
        return StagingResult::notConverted;
    }
    convertChangedPages(conversion, geometry, surface.pixelMemory, changedPageAddresses, count,
                          pageSize, band, locked.pBits, locked.Pitch);
    unlockStaging(surface, holder, rows.top, rows.bottom);
    // Whatever blits left unconverted was among the compared pages.
    surface.blitsUnconverted = 0;
    return StagingResult::converted;
}

// The game's own buffer has no copy to compare with: every row is converted.
StagingResult convertEveryRow(SurfaceObject &surface, const StagingHolder &holder)
{
    const SurfaceGeometry geometry = geometryOf(surface);
    std::size_t bytes = 0;
    if (geometry.width == 0 || geometry.height == 0 || !pixelBytes(geometry, bytes) ||
        bytes > surface.pixelMemoryBytes || !stagingCovers(surface, holder))
        return StagingResult::notConverted;
    PixelConversion conversion = conversionNow(surface);
    const RECT whole = {0, 0, LONG(geometry.width), LONG(geometry.height)};
    d9::D3DLOCKED_RECT locked;
    if (FAILED(lockStaging(surface, holder, &whole, locked)))
        return StagingResult::notConverted;
    if (pitchHolds(locked, SIZE_T(geometry.width) * 4)) {
        const SIZE_T rowBytes = SIZE_T(geometry.width) * geometry.bytesPerPixel;
        BYTE *bits = static_cast<BYTE *>(locked.pBits);
        for (DWORD y = 0; y < geometry.height; ++y)
            convertPixels(conversion, surface.pixelMemory + SIZE_T(y) * rowBytes,
                          bits + SIZE_T(y) * SIZE_T(locked.Pitch), geometry.width);
    }
    unlockStaging(surface, holder, whole.top, whole.bottom);
    return StagingResult::converted;
}

// Block-compressed surfaces are copied whole at every Unlock; no comparison plays a part.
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
    unlockStaging(surface, holder, whole.top, whole.bottom);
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

ULONG_PTR findChangedPixelPages(SurfaceObject &surface, ULONG &pageSize)
{
    pageSize = comparedPageSize;
    const SIZE_T bytes = watchedPixelBytes(surface);
    if (!surface.convertedCopy || surface.pixelMemoryIsCallers || !surface.pixelMemory || bytes == 0)
        return 0;
    return comparePages(surface, bytes, pageSize);
}

void markPixelsConverted(SurfaceObject &surface)
{
    if (!surface.convertedCopy || surface.pixelMemoryIsCallers || !surface.pixelMemory)
        return;
    memcpy(surface.convertedCopy, surface.pixelMemory, watchedPixelBytes(surface));
    surface.convertedCopyStale = 0;
}

namespace {

// Whether the game wrote into compared memory since its copy was last brought up to date:
// through a pointer an earlier Lock handed out, nothing else announces such writes. A stale
// copy tells nothing, and 8-bit pixels are never overwritten by a read-back.
bool holdsGameWrites(const SurfaceObject &surface)
{
    const DWORD bits = surface.surfaceDesc.ddpfPixelFormat.dwRGBBitCount;
    const SIZE_T bytes = watchedPixelBytes(surface);
    return (bits == 16 || bits == 32) && surface.convertedCopy && !surface.pixelMemoryIsCallers &&
           !surface.convertedCopyStale && bytes && memcmp(surface.pixelMemory, surface.convertedCopy, bytes) != 0;
}

// After a read-back: the pixels the game wrote since the last conversion (kept, as they were
// before it) go back over what the device drew, in pixelMemory and in the staging copy, and the
// render target is left to receive them with the next upload. The game wrote them after the
// device drew: every draw first takes in what the game wrote before it.
void keepGameWritesOverReadBack(SurfaceObject &surface, const BYTE *kept)
{
    const SurfaceGeometry geometry = geometryOf(surface);
    const StagingHolder holder = {&surface, 0};
    const SIZE_T rowBytes = SIZE_T(geometry.width) * geometry.bytesPerPixel;
    d9::D3DLOCKED_RECT locked = {};
    bool staged = stagingCovers(surface, holder) && SUCCEEDED(lockStaging(surface, holder, nullptr, locked));
    if (staged && !pitchHolds(locked, SIZE_T(geometry.width) * 4)) {
        unlockStaging(surface, holder, 0, 0);
        staged = false;
    }
    PixelConversion conversion = conversionNow(surface);
    for (DWORD y = 0; y < geometry.height; ++y) {
        const SIZE_T rowOffset = SIZE_T(y) * rowBytes;
        const BYTE *now = kept + rowOffset, *was = surface.convertedCopy + rowOffset;
        std::size_t end = 0;
        for (std::size_t x = findChangedPixelRun(now, was, geometry.width, geometry.bytesPerPixel, 0, end);
             x < geometry.width;
             x = findChangedPixelRun(now, was, geometry.width, geometry.bytesPerPixel, end, end)) {
            const SIZE_T offset = x * geometry.bytesPerPixel;
            memcpy(surface.pixelMemory + rowOffset + offset, now + offset, (end - x) * geometry.bytesPerPixel);
            if (staged)
                convertPixels(conversion, now + offset,
                              static_cast<BYTE *>(locked.pBits) + SSIZE_T(y) * locked.Pitch + x * 4, DWORD(end - x));
        }
    }
    if (staged) {
        unlockStaging(surface, holder, 0, LONG(geometry.height));
        surface.stagingAhead = 1;
    }
}

// A copy of the compared pixels as the game left them, for keepGameWritesOverReadBack (null
// when no memory is left for it).
BYTE *copyOfGameWrites(const SurfaceObject &surface)
{
    const SIZE_T bytes = watchedPixelBytes(surface);
    BYTE *kept = static_cast<BYTE *>(malloc(bytes));
    if (kept)
        memcpy(kept, surface.pixelMemory, bytes);
    return kept;
}

// readBackDrawnColors, told whether the memory holds game writes, so that a caller who has
// compared it already does not compare it again.
void readBackColorsKeeping(SurfaceObject &surface, bool gameWrites)
{
    surface.gpuWritten = 0;
    flushBatch();
    // Rare: only a game that writes through a kept pointer while the device draws pays this.
    BYTE *kept = gameWrites ? copyOfGameWrites(surface) : nullptr;
    const bool resolve = multisamplingChosen(settings.antialiasingSetting);
    if (surface.renderTarget && surface.sysmemSurface) {
        if (resolve && surface.resolveTarget) {
            deviceRecord.direct3DDevice9->StretchRect(surface.renderTarget, nullptr, surface.resolveTarget,
                                         nullptr, d9::D3DTEXF_NONE);
            deviceRecord.direct3DDevice9->GetRenderTargetData(surface.resolveTarget, surface.sysmemSurface);
        } else {
            deviceRecord.direct3DDevice9->GetRenderTargetData(surface.renderTarget, surface.sysmemSurface);
        }
    }
    switch (surface.surfaceDesc.ddpfPixelFormat.dwRGBBitCount) {
    case 16:
        if (surface.d3dFormat != d3dFormatR5G6B5 || deviceRecord.useReferenceDevice ||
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
    if (kept) {
        keepGameWritesOverReadBack(surface, kept);
        free(kept);
    }
    // What pixelMemory holds now is what the staging copy stands for.
    markPixelsConverted(surface);
}

} // namespace

void readBackDrawnColors(SurfaceObject &surface)
{
    readBackColorsKeeping(surface, holdsGameWrites(surface));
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
    if (surface.pixelMemoryIsCallers)
        return convertEveryRow(surface, holder);
    return convertReportedPages(surface, holder);
}

namespace {

void copyStagingToRenderTarget(SurfaceObject &objects)
{
    if (multisamplingChosen(settings.antialiasingSetting) && objects.resolveTarget) {
        deviceRecord.direct3DDevice9->UpdateSurface(objects.sysmemSurface, nullptr, objects.resolveTarget, nullptr);
        deviceRecord.direct3DDevice9->StretchRect(objects.resolveTarget, nullptr, objects.renderTarget, nullptr,
                                     d9::D3DTEXF_NONE);
    } else {
        deviceRecord.direct3DDevice9->UpdateSurface(objects.sysmemSurface, nullptr, objects.renderTarget, nullptr);
    }
    objects.stagingAhead = 0;
}

// The staging copy holds pixels the render target lacks; the primary is shown from the
// staging copy by the next presentation as well.
void markStagingAhead(SurfaceObject &surface)
{
    surface.stagingAhead = 1;
    if (surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)
        InterlockedExchange(&deviceRecord.presentPending, 1);
}

// Converts the columns [left, right) of the rows [top, bottom) of pixelMemory into the
// staging copy.
bool convertRectangle(SurfaceObject &surface, const RECT &rect)
{
    const SurfaceGeometry geometry = geometryOf(surface);
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        DWORD(rect.right) > geometry.width || DWORD(rect.bottom) > geometry.height)
        return true;
    const StagingHolder holder = {&surface, 0};
    std::size_t bytes = 0;
    if (!pixelBytes(geometry, bytes) || bytes > surface.pixelMemoryBytes || !stagingCovers(surface, holder))
        return false;
    PixelConversion conversion = conversionNow(surface);
    d9::D3DLOCKED_RECT locked;
    if (FAILED(lockStaging(surface, holder, &rect, locked)))
        return false;
    const DWORD columns = DWORD(rect.right - rect.left);
    if (pitchHolds(locked, SIZE_T(columns) * 4)) {
        const SIZE_T rowBytes = SIZE_T(geometry.width) * geometry.bytesPerPixel;
        const BYTE *source = surface.pixelMemory + SIZE_T(rect.top) * rowBytes +
                             SIZE_T(rect.left) * geometry.bytesPerPixel;
        BYTE *bits = static_cast<BYTE *>(locked.pBits);
        const SIZE_T columnBytes = SIZE_T(columns) * geometry.bytesPerPixel;
        BYTE *copy = surface.convertedCopy && !surface.pixelMemoryIsCallers
                         ? surface.convertedCopy + (source - surface.pixelMemory)
                         : nullptr;
        for (LONG y = rect.top; y < rect.bottom; ++y, source += rowBytes, bits += locked.Pitch) {
            convertPixels(conversion, source, bits, columns);
            // These bytes are converted: the comparison need not find them again.
            if (copy) {
                memcpy(copy, source, columnBytes);
                copy += rowBytes;
            }
        }
    }
    unlockStaging(surface, holder, rect.top, rect.bottom);
    return true;
}

} // namespace

void uploadStaging(SurfaceObject &surface, const StagingHolder &holder)
{
    SurfaceObject &objects = *holder.surface;
    if (surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) {
        // The presentation moves it to the render target; a Flip before it hands the staging
        // copy to a back buffer, which must still know it is ahead.
        markStagingAhead(surface);
        return;
    }
    if (isTextureSurface(surface)) {
        // The conversion marked the rows it wrote dirty, at whichever level.
        deviceRecord.direct3DDevice9->UpdateTexture(objects.sysmemTexture, objects.texture);
        return;
    }
    copyStagingToRenderTarget(objects);
}

bool keepsStagingOnBlit(SurfaceObject &surface)
{
    const DWORD caps = surface.surfaceDesc.ddsCaps.dwCaps;
    if (!deviceRecord.direct3DDevice9 || !(caps & DDSCAPS_3DDEVICE) || (caps & (DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER)) ||
        surface.surfaceDesc.ddpfPixelFormat.dwFourCC != 0 || !surface.pixelMemory)
        return false;
    const StagingHolder holder = {&surface, 0};
    return hasColorStaging(surface, holder) && stagingCovers(surface, holder);
}

void prepareStagedBlit(SurfaceObject &surface)
{
    // Nothing else: what the game wrote still differs from the copy as last converted and is
    // found by the next conversion, and the blitter's own bytes are entered in the copy as
    // they are converted. The game's own buffer is converted whole.
    if (surface.gpuWritten)
        readBackDrawnColors(surface);
}

void finishStagedBlit(SurfaceObject &surface, const RECT &written)
{
    // The screen is shown from its staging copy by the timer, which converts nothing.
    if (surface.convertedCopy && !surface.pixelMemoryIsCallers &&
        !(surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE)) {
        surface.blitsUnconverted = 1;
        return;
    }
    // A staging copy that cannot be written leaves the pixels to the next Unlock's conversion.
    if (!convertRectangle(surface, written))
        return;
    markStagingAhead(surface);
}

void uploadStagingAhead(SurfaceObject &surface)
{
    // Before the GPU copy changes, it takes in what the game wrote into compared memory,
    // through a kept pointer too. While the device's drawing is newer, those writes are kept
    // over it by the next read-back instead, and draws cost no comparison.
    const bool mayHoldGameWrites = surface.convertedCopy && !surface.pixelMemoryIsCallers && !surface.gpuWritten;
    if ((surface.blitsUnconverted || mayHoldGameWrites) && deviceRecord.direct3DDevice9) {
        const StagingHolder holder = {&surface, 0};
        if (hasColorStaging(surface, holder) &&
            convertIntoStaging(surface, holder) == StagingResult::converted)
            surface.stagingAhead = 1;
    }
    surface.blitsUnconverted = 0;
    // A texture the device renders into has no render target of its own: its staging texture
    // goes to the texture itself, or the conversion would have entered the game's texels in the
    // copy as last converted without the drawing ever being made over them.
    if (surface.stagingAhead && isTextureSurface(surface)) {
        surface.stagingAhead = 0;
        if (deviceRecord.direct3DDevice9 && surface.texture && surface.sysmemTexture) {
            flushBatch();
            deviceRecord.direct3DDevice9->UpdateTexture(surface.sysmemTexture, surface.texture);
        }
        return;
    }
    if (!surface.stagingAhead)
        return;
    if (!deviceRecord.direct3DDevice9 || !surface.renderTarget || !surface.sysmemSurface) {
        surface.stagingAhead = 0;
        return;
    }
    flushBatch();
    copyStagingToRenderTarget(surface);
}

void markEveryPixelChanged(SurfaceObject &surface)
{
    // Compressed surfaces and the game's own buffer are converted whole at every Unlock.
    surface.convertedCopyStale = 1;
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
    // Texels written through a kept pointer since the last conversion go back over the drawing,
    // as on other render targets.
    BYTE *kept = holdsGameWrites(surface) ? copyOfGameWrites(surface) : nullptr;
    d9::IDirect3DSurface9 *drawn = nullptr, *staged = nullptr;
    surface.texture->GetSurfaceLevel(0, &drawn);
    surface.sysmemTexture->GetSurfaceLevel(0, &staged);
    const bool fetched = drawn && staged && SUCCEEDED(deviceRecord.direct3DDevice9->GetRenderTargetData(drawn, staged));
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
        if (kept) {
            keepGameWritesOverReadBack(surface, kept);
            deviceRecord.direct3DDevice9->UpdateTexture(surface.sysmemTexture, surface.texture);
            surface.stagingAhead = 0;
        }
        markPixelsConverted(surface);
    }
    free(kept);
}

void takeInGameWritesOverDrawing(SurfaceObject &surface)
{
    if (surface.gpuWritten && deviceRecord.direct3DDevice9 && holdsGameWrites(surface))
        readBackColorsKeeping(surface, true);
}

bool holdsUnreadGameWrites(const SurfaceObject &surface)
{
    return holdsGameWrites(surface);
}
