#pragma once
// Blt between surfaces whose newest pixels are on the GPU, done there with StretchRect.
#include "common/platform.h"

class SurfaceObject;

// A plain copy (no colour key, no mirror, the same pixel format; stretched or not) from an
// off-screen render target the device drew into onto the primary, a back buffer, a 3D
// surface or a render-target texture, made on the GPU without reading the source back. The
// destination is then marked as drawn by the GPU, so that its next Lock reads it back.
// False, with nothing copied, when the copy needs the CPU: the caller blits pixelMemory.
// Under apiLock, with a device, the rectangles already clipped to both surfaces.
bool copyOnGpu(SurfaceObject &destination, const RECT &destinationRect, SurfaceObject &source,
               const RECT &sourceRect, DWORD flags);
