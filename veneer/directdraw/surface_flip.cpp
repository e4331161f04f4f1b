// Flip of a flip chain, in each interface version: the back buffer's picture is presented at
// once, then the front buffer takes over the memory and Direct3D 9 surfaces that hold it.
#include "common/api_lock.h"
#include "direct3d/device_state.h"
#include "direct3d/draw_batch.h"
#include "directdraw/directdraw.h"
#include "directdraw/presentation.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"
#include "directdraw/surface_lock.h"
#include "directdraw/surface_upload.h"

namespace {

// How a back buffer's postponed upload is completed: IDirectDrawSurface7 converts the pages
// that differ from what was last converted, the earlier versions the whole surface.
enum class PostponedUpload { wholeSurface, writtenPages };

// Two surfaces can trade their memory and Direct3D 9 surfaces only when both describe the
// same pixels: a differently sized partner would leave each descriptor over memory of the
// other's size. A game's own buffer stays with the surface it was given to, and memory that
// is compared does not trade with memory that is not.
bool sameLayout(const SurfaceObject &a, const SurfaceObject &b)
{
    const DDSURFACEDESC2 &x = a.surfaceDesc, &y = b.surfaceDesc;
    return x.dwWidth == y.dwWidth && x.dwHeight == y.dwHeight &&
           x.ddpfPixelFormat.dwRGBBitCount == y.ddpfPixelFormat.dwRGBBitCount &&
           x.ddpfPixelFormat.dwFourCC == y.ddpfPixelFormat.dwFourCC && a.pixelBytes == b.pixelBytes &&
           a.pixelMemoryBytes == b.pixelMemoryBytes && !a.pixelMemoryIsCallers &&
           !b.pixelMemoryIsCallers && (a.convertedCopy != nullptr) == (b.convertedCopy != nullptr);
}

// The surfaces the front buffer trades with: its back buffer, and with two back buffers the
// second as well. DDERR_INVALIDPARAMS when one is missing (detached) or differs in layout.
// With any other count nothing is traded.
HRESULT findExchangePartners(SurfaceObject &front, SurfaceObject *&first, SurfaceObject *&second)
{
    first = front.backBuffer;
    second = nullptr;
    const DWORD count = front.surfaceDesc.dwBackBufferCount;
    if (count != 1 && count != 2)
        return DD_OK;
    if (!first || first == &front || !sameLayout(front, *first))
        return DDERR_INVALIDPARAMS;
    if (count == 2) {
        second = first->backBuffer;
        if (!second || second == &front || second == first || !sameLayout(front, *second))
            return DDERR_INVALIDPARAMS;
    }
    return DD_OK;
}

// What the surfaces trade: the memory (and the descriptor's pointer to it) with the copy it is
// compared with and the palette that copy was converted through, whether the GPU or the staging copy holds newer pixels, the staging copy and
// the render target. Everything else stays.
struct FlipContents {
    BYTE *pixelMemory;
    BYTE *convertedCopy;
    LONG convertedCopyStale;
    PALETTEENTRY convertedPalette[256];
    LONG gpuWritten;
    LONG stagingAhead;
    LONG blitsUnconverted;
    d9::IDirect3DSurface9 *sysmemSurface;
    d9::IDirect3DSurface9 *renderTarget;
};

FlipContents takeContents(const SurfaceObject &surface)
{
    FlipContents contents = {surface.pixelMemory, surface.convertedCopy, surface.convertedCopyStale, {},
                             surface.gpuWritten, surface.stagingAhead, surface.blitsUnconverted,
                             surface.sysmemSurface, surface.renderTarget};
    memcpy(contents.convertedPalette, surface.convertedPalette, sizeof contents.convertedPalette);
    return contents;
}

void giveContents(SurfaceObject &surface, const FlipContents &contents)
{
    surface.pixelMemory = contents.pixelMemory;
    surface.convertedCopy = contents.convertedCopy;
    surface.convertedCopyStale = contents.convertedCopyStale;
    memcpy(surface.convertedPalette, contents.convertedPalette, sizeof surface.convertedPalette);
    surface.surfaceDesc.lpSurface = contents.pixelMemory;
    surface.gpuWritten = contents.gpuWritten;
    surface.stagingAhead = contents.stagingAhead;
    surface.blitsUnconverted = contents.blitsUnconverted;
    surface.sysmemSurface = contents.sysmemSurface;
    surface.renderTarget = contents.renderTarget;
}

// The front buffer takes what was just shown. With two back buffers the three rotate
// (front <- first <- second <- front): the game's next frame goes into the first back buffer,
// which now holds the oldest memory, and a Lock of the front buffer returns the screen's.
void exchange(SurfaceObject &front, SurfaceObject &first, SurfaceObject *second)
{
    const FlipContents shown = takeContents(first);
    const FlipContents oldFront = takeContents(front);
    if (second) {
        giveContents(first, takeContents(*second));
        giveContents(*second, oldFront);
    } else {
        giveContents(first, oldFront);
    }
    giveContents(front, shown);
}

// Setting a render target resets the viewport: the game's is put back.
void retarget(d9::IDirect3DSurface9 *target)
{
    d9::D3DVIEWPORT9 viewport = {};
    const bool viewportKnown = SUCCEEDED(deviceRecord.direct3DDevice9->GetViewport(&viewport));
    deviceRecord.direct3DDevice9->SetRenderTarget(0, target);
    if (viewportKnown)
        deviceRecord.direct3DDevice9->SetViewport(&viewport);
}

// The render target the game draws into after the Flip while it draws into the back buffer:
// the one the first back buffer receives in the exchange. nullptr when the device keeps its
// target, or nothing is exchanged.
d9::IDirect3DSurface9 *targetAfterExchange(SurfaceObject &front, SurfaceObject *first, SurfaceObject *second)
{
    if (!drawingState.renderTargetIsBackBuffer || !first)
        return nullptr;
    return second ? second->renderTarget : front.renderTarget;
}

// Shows the back buffer's render target through the presentation draw and presents. The
// result of Present. nextTarget: the render target the game draws into after the Flip, when the
// device follows the back buffer; the draw leaves it bound instead of the one it replaces.
HRESULT presentBackBuffer(SurfaceObject &back, d9::IDirect3DSurface9 *nextTarget)
{
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    d9::IDirect3DSurface9 *level = nullptr;
    if (copyOntoBackBuffer(back.renderTarget)) {
        if (nextTarget)
            retarget(nextTarget);
    } else if (back.texture && back.renderTarget && SUCCEEDED(back.texture->GetSurfaceLevel(0, &level)) && level) {
        device->StretchRect(back.renderTarget, nullptr, level, nullptr, d9::D3DTEXF_NONE);
        level->Release();
        drawPresentation(back.texture, nextTarget);
    } else if (nextTarget) {
        retarget(nextTarget);
    }
    if (drawingState.insideScene)
        device->EndScene();
    return device->Present(nullptr, nullptr, nullptr, nullptr);
}


// A target override must name one of the front buffer's own back buffers. The flip goes to
// the chain either way, but a pointer that is none of ours, or a surface of another chain,
// says the game meant something this Flip cannot do.
bool isBackBufferOf(const SurfaceObject &front, const void *targetOverride)
{
    const SurfaceObject *target = surfaceFromInterface(targetOverride);
    if (!target)
        return false;
    // Attachments never form a cycle; the bound only keeps a damaged chain from looping.
    LONG steps = 0;
    for (const SurfaceObject *b = front.backBuffer; b && b != &front && steps < surfaceTableSlots;
         b = b->backBuffer, ++steps) {
        if (b == target)
            return true;
    }
    return false;
}

HRESULT flipFront(SurfaceObject &front, const void *targetOverride, PostponedUpload postponed)
{
    ApiLockGuard lock;
    const DWORD caps = front.surfaceDesc.ddsCaps.dwCaps;
    if (!(caps & DDSCAPS_FLIP) || !(caps & DDSCAPS_FRONTBUFFER))
        return DDERR_NOTFLIPPABLE;
    if (targetOverride && !isBackBufferOf(front, targetOverride))
        return DDERR_INVALIDPARAMS;
    if (!deviceRecord.direct3DDevice9 || !deviceRecord.presentEffect || !front.backBuffer)
        return DD_OK;
    SurfaceObject *first = nullptr, *second = nullptr;
    HRESULT partners = findExchangePartners(front, first, second);
    if (FAILED(partners))
        return partners;
    InterlockedExchange(&deviceRecord.presentPending, 0);

    if (deviceRecord.deviceLost == 1 && !IsIconic(gameWindowRecord.gameWindow)) {
        DirectDrawObject *owner = front.owner;
        lock.unlock();
        if (owner)
            static_cast<IDirectDraw4 *>(owner)->RestoreAllSurfaces();
        lock.lock();
    }
    // A Reset that failed leaves no presentation effect; a device torn down meanwhile leaves
    // nothing to present on.
    if (!deviceRecord.direct3DDevice9 || !deviceRecord.presentEffect || !front.backBuffer)
        return deviceRecord.deviceLost == 1 ? DDERR_SURFACELOST : DD_OK;
    flushBatch();

    // Every back buffer's postponed upload lands before the memory rotates: with two, the
    // second's pixels are shown by the next Flip and drawn over by the device before that.
    // (The lock may have been left since the partners were found.)
    partners = findExchangePartners(front, first, second);
    for (SurfaceObject *back : {front.backBuffer, SUCCEEDED(partners) ? second : nullptr}) {
        if (!back || !back->uploadDeferred)
            continue;
        if (postponed == PostponedUpload::wholeSurface)
            markEveryPixelChanged(*back);
        completeDeferredUpload(back);
    }

    if (front.dcState.handedOut) {
        HDC dc = front.dcState.dc;
        lock.unlock();
        static_cast<IDirectDrawSurface &>(front).ReleaseDC(dc);
        lock.lock();
        if (!deviceRecord.direct3DDevice9 || !deviceRecord.presentEffect || !front.backBuffer)
            return DD_OK;
    }

    // The chain may have changed while the lock was left: it is shown, but not exchanged.
    partners = findExchangePartners(front, first, second);
    SurfaceObject &shown = *front.backBuffer;
    // The frame's blits, and the game's writes through a kept pointer, reach the render target
    // here, all in one upload.
    takeInGameWritesOverDrawing(shown);
    uploadStagingAhead(shown);
    d9::IDirect3DSurface9 *nextTarget = SUCCEEDED(partners) ? targetAfterExchange(front, first, second) : nullptr;
    if (presentBackBuffer(shown, nextTarget) == D3DERR_DEVICELOST) {
        InterlockedExchange(&deviceRecord.deviceLost, 1);
        // Nothing is exchanged: the game goes on drawing into the same back buffer.
        if (nextTarget && shown.renderTarget)
            retarget(shown.renderTarget);
        return DDERR_SURFACELOST;
    }
    // Other failures of Present count as presented.
    if (drawingState.insideScene)
        deviceRecord.direct3DDevice9->BeginScene();

    if (FAILED(partners))
        return partners;
    if (first)
        exchange(front, *first, second);
    return DD_OK;
}

} // namespace

// Through IDirectDrawSurface7 a postponed upload carries only the pages written since;
// the earlier versions upload the whole back buffer.
HRESULT SurfaceObject::flip(SurfaceForm form, const void *targetOverride, DWORD)
{
    return flipFront(*this, targetOverride, form == SurfaceForm::surface7 ? PostponedUpload::writtenPages
                                                       : PostponedUpload::wholeSurface);
}
