#pragma once
// What Lock and Unlock share with the rest of the library.
#include "common/platform.h"

class SurfaceObject;

// Writes every page of the surface's pixels onto itself, so that the write watch reports all
// of them and the next Unlock converts the whole surface (a palette change, a re-upload).
// Each page gets a volatile read and write: a plain self-copy is removed by the compiler,
// and the watch would then see nothing.
void markEveryPixelPageWritten(SurfaceObject &surface);
