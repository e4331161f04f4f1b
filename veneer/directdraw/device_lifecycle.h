#pragma once
// The steps of creating and tearing down the process's Direct3D 9 device that belong to
// other objects: the surfaces' Direct3D 9 objects, the shader-side caches, the shadow state
// replay and the presentation timer. Called under apiLock.
#include "common/platform.h"

class DirectDrawObject;

// What ReleaseResourcesIID and RecreateResourcesIID ask, done on every surface of the surface
// table in slot order. Under apiLock.
void releaseEverySurfaceResources();
void recreateEverySurfaceResources();

// Releases every vertex declaration and pixel shader of the caches and empties them.
void emptyShaderCaches();
// Fills entry 0 of both caches (the presentation quad's declaration and the pass-through
// pixel shader). Only with pixel shader 2.0.
void fillPresentationCacheEntries();

// The half-size R32F surfaces of the depth read-back, for the application mode.
void createDepthReadbackSurfaces();
// presentEffect from the library's resource 1 (stays NULL when it cannot be loaded).
void loadPresentationEffect();

// Replays the shadow device state into the new device through a temporary version-7
// device. Leaves and re-enters apiLock around the temporary device's Release.
void replayDeviceState(DirectDrawObject *owner);

// Stops the presentation timer and the activation hook if they run.
void stopPresentationTimer();
void removeActivateHook();

// Applies the gamma setting to the new device through a temporary surface's gamma control.
// Called without apiLock.
void applyGammaSetting(DirectDrawObject *owner);

// Releases what hangs on the device, then the device and IDirect3D9.
void releaseDeviceObjects();
