#pragma once
// What the device contexts of surfaces offer the rest of the library.
#include "common/platform.h"

class SurfaceObject;

// A surface whose device context is handed out: brings what GDI drew on it into pixelMemory
// (and through the version-1 Unlock to the GPU) and fills the DIB again with the surface's
// current pixels, so that both agree. The game keeps the same HDC, which stays valid; the
// DC stays handed out. Does nothing when no DC is out. Under apiLock, which it never leaves.
void settleDeviceContext(SurfaceObject &surface);
