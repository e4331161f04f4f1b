#pragma once
// What Lock and Unlock share with the rest of the library.
#include "common/platform.h"

class SurfaceObject;

// The changed pages GetWriteWatch reports to one Unlock. Fixed, so that no Unlock allocates;
// beyond this many changed pages the rest wait for the next full upload.
constexpr ULONG writeWatchCapacity = 12300;
extern PVOID writeWatchAddresses[writeWatchCapacity];

// Writes every page of the surface's pixels onto itself, so that the write watch reports all
// of them and the next Unlock converts the whole surface (a palette change, a re-upload).
// Each page gets a volatile read and write: a plain self-copy is removed by the compiler,
// and the watch would then see nothing.
void markEveryPixelPageWritten(SurfaceObject &surface);
