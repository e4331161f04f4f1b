#pragma once
// What Lock and Unlock share with the rest of the library.
#include "common/platform.h"

class SurfaceObject;

// Makes the next conversion of the surface take every pixel (a re-upload, a postponed upload
// of the earlier versions): its copy as last converted counts as stale.
void markEveryPixelChanged(SurfaceObject &surface);
