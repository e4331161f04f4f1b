#pragma once
// The Direct3D 9 objects made for the batch's vertex formats and the generated shaders,
// reused across flushes. Entries 0 and 1 of each table belong to the presentation: entry 0
// holds its own declaration and pass-through shader, entry 1 stays empty. Guarded by
// apiLock.
#include "common/platform.h"
#include "core/stage_shader.h"

struct VertexDeclCacheEntry {
    DWORD fvf;
    d9::IDirect3DVertexDeclaration9 *declaration;
};
constexpr unsigned vertexDeclCacheSize = 100;
constexpr unsigned firstGeneratedVertexDecl = 2;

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
    VertexDeclCacheEntry vertexDeclCache[vertexDeclCacheSize];
    unsigned vertexDeclCacheNext;
    unsigned currentVertexDeclIndex;
    PixelShaderCacheEntry pixelShaderCache[pixelShaderCacheSize];
    unsigned pixelShaderCacheNext;
    unsigned currentPixelShaderIndex;

    // Releases every declaration and shader and empties both tables, as at load.
    void reset();
};
extern DeviceCaches deviceCaches;
