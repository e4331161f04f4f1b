/*
 * Defines the shared cache object and its reset, which releases each non-null pointer before
 * zeroing its entry, so that a repeated reset releases nothing twice.
 */
#include "direct3d/device_caches.h"

DeviceCaches deviceCaches;

void DeviceCaches::reset()
{
    for (VertexDeclCacheEntry &entry : vertexDeclCache) {
        if (entry.declaration)
            entry.declaration->Release();
        entry = {};
    }
    vertexDeclCacheNext = 0;
    currentVertexDeclIndex = 0;
    for (PixelShaderCacheEntry &entry : pixelShaderCache) {
        if (entry.shader)
            entry.shader->Release();
        entry = {};
    }
    pixelShaderCacheNext = 0;
    currentPixelShaderIndex = 0;
}
