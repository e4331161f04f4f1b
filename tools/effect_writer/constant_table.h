#pragma once
// The constant table that a compiled shader carries in a comment right after its version
// token. When a pass sets the shader, D3DX reads it to load the named effect parameters into
// their registers and to apply a sampler parameter's states at its sampler's stage.
#include <string>
#include <vector>

#include "effect_file.h"
#include "shader_assembler.h"

namespace effect_writer {

// The shader's tokens with a constant table for its @bind lines, whose names must be
// parameters of the effect. Returns false and sets error for an unknown name or a binding
// whose register set does not fit the parameter's type.
bool withConstantTable(const AssembledShader &shader, const std::vector<Parameter> &parameters,
                       std::vector<uint32_t> &tokens, std::string &error);

constexpr uint32_t constantTableTag = 0x42415443; // 'CTAB'

} // namespace effect_writer
