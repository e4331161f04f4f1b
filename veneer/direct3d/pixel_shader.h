#pragma once
// The generated ps_2_0 shaders that carry out the fixed-function texture stages, cached by
// the state they were built from.
#include "common/platform.h"
#include "core/stage_shader.h"
#include "direct3d/device_caches.h"

// The key of the state the shadow holds now.
ShaderKey currentShaderKey();

// Sets the shader for the current state on direct3DDevice9, assembling it on a cache miss.
// Part of flushBatch; call with apiLock held.
void selectPixelShader();

// Assembles shader text with D3DX and creates the pixel shader. On failure the assembler's
// error text and then the shader text are shown on the game window and nullptr is returned.
d9::IDirect3DPixelShader9 *assemblePixelShader(const std::string &text);
