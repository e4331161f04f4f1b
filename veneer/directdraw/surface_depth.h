#pragma once
// The Z-buffer road of Lock and Unlock: the depth the device holds comes back into a Z
// buffer's pixelMemory, and what the game wrote there goes back to the device. Both run
// with apiLock held and a device present, and leave the device's state as they found it.
#include "common/platform.h"

class SurfaceObject;

// Lock of a Z buffer the device wrote into. The first read-back turns the Z buffer's depth
// into a depth texture (cleared to 1.0), which the device then draws its depth into; every
// read-back marks the pixels converted, so that what it wrote is no change of the game's.
void readBackDepth(SurfaceObject &zBuffer);

// Unlock of a locked Z buffer: draws the whole of pixelMemory into the Z buffer's own depth
// surface. False when no page differs from the copy as last written back (nothing is drawn
// and the lock stays open).
bool writeBackDepth(SurfaceObject &zBuffer);
