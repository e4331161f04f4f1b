#pragma once
// The Direct3D 9 side of Lock and Unlock: the read-back of what the device drew, the
// conversion of the changed pages into the staging copy, and the move of the staging copy to
// the GPU. All of it runs with apiLock held and a device present.
#include "common/platform.h"

class SurfaceObject;

// The bytes of pixelMemory the game owns and the comparison covers (0 when they do not fit in
// a size_t).
SIZE_T watchedPixelBytes(const SurfaceObject &surface);

// The pages of pixelMemory that differ from its copy as last converted (all of them while the
// copy is stale), listed in changedPageAddresses and taken into the copy; pageSize is the unit.
// 0 for memory without a copy (the game's own buffer).
ULONG_PTR findChangedPixelPages(SurfaceObject &surface, ULONG &pageSize);
// After the library itself wrote pixelMemory to match the GPU (a read-back): the copy takes
// it, so that what was read back counts as no change of the game's.
void markPixelsConverted(SurfaceObject &surface);

// Brings the render target's contents into the staging copy and, for 16- and 32-bit
// surfaces, into pixelMemory, then marks those pixels converted so that the read-back itself
// does not count as a change.
void readBackDrawnColors(SurfaceObject &surface);

// The same for a render-target texture the GPU drew into: its top level comes into the
// staging texture and pixelMemory.
void readBackDrawnTexture(SurfaceObject &surface);

// The surface whose Direct3D 9 objects stand for this one (a mip level's are its top
// level's), and the level of its textures that this surface is.
struct StagingHolder {
    SurfaceObject *surface;
    UINT level;
};
StagingHolder stagingHolderOf(SurfaceObject &surface);

// Whether Unlock has Direct3D 9 objects to convert into and upload to.
bool hasColorStaging(const SurfaceObject &surface, const StagingHolder &holder);

enum class StagingResult {
    converted,       // the staging copy is up to date and unlocked again
    nothingChanged,  // the comparison found no page: the lock stays open
    notConverted,    // the staging copy could not be locked or covers no changed pixel
};

// Converts what the game changed (every page the comparison finds; a compressed surface whole)
// into the staging copy.
StagingResult convertIntoStaging(SurfaceObject &surface, const StagingHolder &holder);

// Moves the staging copy on: the primary surface waits for the presentation, a texture goes
// to its default-pool texture, any other surface to its render target.
void uploadStaging(SurfaceObject &surface, const StagingHolder &holder);

// Blits onto a render target (a flip chain, the primary, any 3D surface but a texture) with
// its Direct3D 9 objects keep its staging copy themselves: the blitter writes pixelMemory, the
// rectangle it wrote is converted into the staging copy, and the render target receives it
// at the next Flip, presentation or device draw, instead of at every call. Nothing is read
// back from the GPU unless the device drew into the surface since.
bool keepsStagingOnBlit(SurfaceObject &surface);
// Before the blitter writes: what the device drew read back into pixelMemory.
void prepareStagedBlit(SurfaceObject &surface);
// After: the written rectangle converted into the staging copy (on compared memory, left to
// the next conversion, which finds it by the comparison), the upload left pending.
void finishStagedBlit(SurfaceObject &surface, const RECT &written);

// Moves a staging copy that blits left ahead into the render target, before anything draws
// on the GPU or shows the render target.
void uploadStagingAhead(SurfaceObject &surface);

// A surface the device drew into, whose compared memory the game has written into since
// (through a kept pointer): read back, with the game's pixels kept over the drawing, so that
// what is shown or copied next holds both. Nothing when the memory holds no such writes.
void takeInGameWritesOverDrawing(SurfaceObject &surface);
// Whether compared memory holds writes of the game's that no conversion has seen.
bool holdsUnreadGameWrites(const SurfaceObject &surface);
