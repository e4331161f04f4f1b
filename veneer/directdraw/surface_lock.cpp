// Lock and Unlock of surfaces, in the DDSURFACEDESC form of IDirectDrawSurface to
// IDirectDrawSurface3 and the DDSURFACEDESC2 form of IDirectDrawSurface4 and 7.
#include <cstdint>

#include "common/api_lock.h"
#include "direct3d/draw_batch.h"
#include "directdraw/directdraw.h"
#include "directdraw/process_state.h"
#include "directdraw/surface.h"
#include "directdraw/surface_depth.h"
#include "directdraw/surface_dc.h"
#include "directdraw/surface_lock.h"
#include "directdraw/surface_upload.h"

namespace {

// Lock and Unlock of IDirectDrawSurface4 and IDirectDrawSurface7 differ from the first three
// versions in the descriptor and the postponed upload.
enum class LockForm { surface1, surface4 };

LockForm lockFormOf(SurfaceForm form)
{
    return takesLongDescriptor(form) ? LockForm::surface4 : LockForm::surface1;
}

// The rectangle lies within the surface and is not inverted, so that the pointer handed out
// lies inside pixelMemory.
bool rectangleInside(const RECT &rect, const DDSURFACEDESC2 &desc)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left <= rect.right && rect.top <= rect.bottom &&
           std::int64_t(rect.right) <= std::int64_t(desc.dwWidth) &&
           std::int64_t(rect.bottom) <= std::int64_t(desc.dwHeight);
}

// Internal callers pass exactly this value; a game passes a rectangle or the pointer it was
// handed, whose address may have the same bit set.
bool isInternalUnlock(const void *argument)
{
    return reinterpret_cast<std::uintptr_t>(argument) == internalCallBit;
}

HRESULT lockHeld(SurfaceObject &surface, const RECT *rect, void *descriptor, DWORD flags,
                 LockForm form)
{
    if (!descriptor)
        return DDERR_INVALIDPARAMS;
    DDSURFACEDESC2 &desc = surface.surfaceDesc;
    std::uint64_t offset = 0;
    if (rect) {
        if (!rectangleInside(*rect, desc))
            return DDERR_INVALIDPARAMS;
        offset = std::uint64_t(rect->top) * surface.rowPitch() +
                 std::uint64_t(rect->left) * (desc.ddpfPixelFormat.dwRGBBitCount / 8);
        if (offset > surface.pixelMemoryBytes)
            return DDERR_INVALIDPARAMS;
    }
    desc.dwFlags |= DDSD_LPSURFACE;
    desc.lpSurface = surface.pixelMemory + offset;
    if (form == LockForm::surface4) {
        // The re-upload after re-creation hands the surface's own descriptor.
        if (descriptor != &desc)
            memcpy(descriptor, &desc, sizeof desc);
    } else {
        *static_cast<DDSURFACEDESC *>(descriptor) = shortSurfaceDescriptor(desc);
    }

    const DWORD caps = desc.ddsCaps.dwCaps;
    if ((caps & DDSCAPS_PRIMARYSURFACE) && deviceRecord.direct3DDevice9 &&
        FAILED(deviceRecord.direct3DDevice9->TestCooperativeLevel())) {
        InterlockedExchange(&deviceRecord.deviceLost, 1);
        return DDERR_SURFACELOST;
    }
    // Nothing is reset here: the next conversion compares the pixels with their copy as last
    // converted, so that pages written through a pointer kept from an earlier Lock, or while
    // an upload is postponed, are found whichever the version.
    if ((caps & DDSCAPS_3DDEVICE) && !(caps & DDSCAPS_TEXTURE) && surface.gpuWritten &&
        deviceRecord.direct3DDevice9)
        readBackDrawnColors(surface);
    if ((caps & DDSCAPS_TEXTURE) && surface.gpuWritten && deviceRecord.direct3DDevice9)
        readBackDrawnTexture(surface);
    if ((caps & DDSCAPS_ZBUFFER) && surface.gpuWritten && deviceRecord.direct3DDevice9)
        readBackDepth(surface);

    // What GDI drew into a handed-out device context reaches the pixels first; the game's
    // HDC stays valid.
    settleDeviceContext(surface);
    surface.isLocked = 1;
    surface.lockFlags = flags;
    return DD_OK;
}

HRESULT unlockHeld(SurfaceObject &surface, LockForm form)
{
    if ((surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_ZBUFFER) && surface.renderTarget &&
        deviceRecord.direct3DDevice9 && surface.isLocked) {
        // Nothing written: the lock stays open, as for colour surfaces.
        if (!writeBackDepth(surface))
            return DD_OK;
        surface.isLocked = 0;
        return DD_OK;
    }
    const StagingHolder holder = stagingHolderOf(surface);
    if (!deviceRecord.direct3DDevice9 || !surface.isLocked || !hasColorStaging(surface, holder)) {
        surface.isLocked = 0;
        return DD_OK;
    }
    flushBatch();
    if (surface.surfaceDesc.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER) {
        // A back buffer drawn through the later versions waits for the next Flip or device
        // draw; the lock stays open, and the comparison then finds every page written since.
        if (form == LockForm::surface4 && !surface.forcedUpload) {
            surface.uploadDeferred = 1;
            return DD_OK;
        }
        surface.uploadDeferred = 0;
    }
    switch (convertIntoStaging(surface, holder)) {
    case StagingResult::nothingChanged:
        return DD_OK;
    case StagingResult::notConverted:
        break;
    case StagingResult::converted:
        uploadStaging(surface, holder);
        break;
    }
    surface.isLocked = 0;
    return DD_OK;
}

} // namespace

// A game may pass the internal-call bit too; it then runs as the library's own calls do.
// A windowed primary first follows the window the game draws into, so that the memory handed
// out has the size the window shows.
HRESULT SurfaceObject::lock(SurfaceForm form, LPRECT rect, void *descriptor, DWORD flags, HANDLE)
{
    const bool internal = (flags & internalCallBit) != 0;
    if (owner && !internal)
        owner->followWindowWith(*this);
    ApiLockGuard lock(internal);
    const HRESULT result = lockHeld(*this, rect, descriptor, flags, lockFormOf(form));
    if (SUCCEEDED(result))
        gameLocks++;
    return result;
}

// Only what the game locked can it unlock: an Unlock without a Lock changes nothing. One
// Unlock closes one Lock, whatever rectangle or pointer it names (games pass NULL after a
// Lock of a rectangle).
HRESULT SurfaceObject::unlock(SurfaceForm form, const void *argument)
{
    ApiLockGuard lock(isInternalUnlock(argument));
    if (gameLocks <= 0)
        return DDERR_NOTLOCKED;
    gameLocks--;
    return unlockHeld(*this, lockFormOf(form));
}

HRESULT SurfaceObject::lockUnderApiLock(SurfaceForm form, const RECT *rect, void *descriptor, DWORD flags)
{
    traceNothing("DDS LOCK");
    return lockHeld(*this, rect, descriptor, flags | internalCallBit, lockFormOf(form));
}

HRESULT SurfaceObject::unlockUnderApiLock(SurfaceForm form)
{
    traceNothing("DDS UNLOCK");
    return unlockHeld(*this, lockFormOf(form));
}
