#pragma once
// What Lock and Unlock share with the rest of the library.
#include "common/platform.h"

class SurfaceObject;

// The changed pages the comparison finds for one Unlock. Fixed, so that no Unlock allocates;
// beyond this many changed pages the rest wait for the next full upload.
constexpr ULONG changedPageCapacity = 12300;
extern PVOID changedPageAddresses[changedPageCapacity];

// Makes the next conversion of the surface take every pixel (a re-upload, a postponed upload
// of the earlier versions): its copy as last converted counts as stale.
void markEveryPixelChanged(SurfaceObject &surface);
