/*
 * Defines the one shared cache and its reset, which releases each held object before clearing its
 * slot, so repeating it is harmless.
 */
#include "direct3d/device_caches.h"

DeviceCaches deviceCaches;

void DeviceCaches::reset()
{
    if (presentationDeclaration)
        presentationDeclaration->Release();
    presentationDeclaration = nullptr;
    for (PixelShaderCacheEntry &entry : pixelShaderCache) {
        if (entry.shader)
            entry.shader->Release();
        entry = {};
    }
    pixelShaderCacheNext = 0;
    currentPixelShaderIndex = 0;
}
