#pragma once
#include "common/platform.h"

class SurfaceObject;

// Loads the colour-key bounds c4 and c5 (0-255 scale) from the source colour key of the
// texture on stage 0, decoded the way the surface's own pixels reach its texture; a surface
// without a key, or none at all, gets a range that no texel falls into.
void loadColorKeyConstants(SurfaceObject *surface);

// `surface` goes (`surfaceGoes`) or drops its Direct3D 9 objects. Every stage that shows its
// texture shows the white texture from here on (what was batched before still draws with
// it), and the next bind of such a stage, or of the texture handle while the shadow holds
// the surface's address, is made afresh even when it repeats what was set before. A surface
// that goes stops being the stages' binding, so that no replay binds it again. Under apiLock.
void forgetStageTexturesOf(SurfaceObject *surface, bool surfaceGoes);
