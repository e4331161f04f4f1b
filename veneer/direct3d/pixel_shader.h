#pragma once
// The generated ps_2_0 shaders that carry out the fixed-function texture stages, cached by
// the state they were built from.
#include "common/platform.h"
#include "core/stage_shader.h"

struct PixelShaderCacheEntry {
    ShaderKey key;
    d9::IDirect3DPixelShader9 *shader;
};

constexpr unsigned pixelShaderCacheSize = 1000;
// Entry 0 holds the presentation's pass-through shader and entry 1 stays empty; generated
// shaders fill the rest as a ring, oldest first.
constexpr unsigned firstGeneratedPixelShader = 2;

extern PixelShaderCacheEntry pixelShaderCache[pixelShaderCacheSize];
extern unsigned pixelShaderCacheNext;
extern unsigned currentPixelShaderIndex;

// The key of the state the shadow holds now.
ShaderKey currentShaderKey();

// Sets the shader for the current state on direct3DDevice9, assembling it on a cache miss.
// Part of flushBatch; call with apiLock held.
void selectPixelShader();

// Assembles shader text with D3DX and creates the pixel shader. On failure the assembler's
// error text and then the shader text are shown on the game window and nullptr is returned.
d9::IDirect3DPixelShader9 *assemblePixelShader(const std::string &text);
