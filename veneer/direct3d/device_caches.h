#pragma once
// The presentation's vertex declaration and the generated shaders, reused across flushes.
// Entries 0 and 1 of the shader table belong to the presentation: entry 0 holds its
// pass-through shader, entry 1 stays empty. The batch's draws give Direct3D 9 their vertex
// format (SetFVF) and need no declaration of their own. Guarded by apiLock.
#include "common/platform.h"
#include "core/stage_shader.h"

struct PixelShaderCacheEntry {
    ShaderKey key;
    d9::IDirect3DPixelShader9 *shader;
    // The key's text did not assemble: drawn on Direct3D 9's fixed-function path (shader
    // nullptr) rather than assembled, and reported, again at every flush.
    bool assemblyFailed;
};
constexpr unsigned pixelShaderCacheSize = 1000;
// Generated shaders fill the entries from here on as a ring, oldest first.
constexpr unsigned firstGeneratedPixelShader = 2;

struct DeviceCaches {
    d9::IDirect3DVertexDeclaration9 *presentationDeclaration;
    PixelShaderCacheEntry pixelShaderCache[pixelShaderCacheSize];
    unsigned pixelShaderCacheNext;
    unsigned currentPixelShaderIndex;

    // Releases the declaration and every shader and empties the table, as at load.
    void reset();
};
extern DeviceCaches deviceCaches;
