#pragma once
#include "common/platform.h"

class SurfaceObject;

// Loads the colour-key bounds c4 and c5 (0-255 scale) from the source colour key of the
// texture on stage 0, decoded the way the surface's own pixels reach its texture; a surface
// without a key, or none at all, gets a range that no texel falls into.
void loadColorKeyConstants(SurfaceObject *surface);
