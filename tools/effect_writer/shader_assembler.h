#pragma once
// Assembles the small subset of ps_2_0 / vs_2_0 assembly that the presentation shaders use
// into Direct3D 9 shader bytecode, token for token as D3DXAssembleShader writes it, so that
// the build needs neither Wine nor D3DX.
//
// Besides the instructions, a shader text names the effect parameters it reads, in comment
// lines that the platform's assembler ignores:
//     // @bind g_TexelOffset c1
//     // @bind TextureSampler s0
// The effect writer turns those into the shader's constant table.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace effect_writer {

enum class RegisterSet : uint16_t { Bool = 0, Int4 = 1, Float4 = 2, Sampler = 3 };

struct ConstantBinding {
    std::string name;
    RegisterSet set;
    unsigned registerIndex;
};

struct AssembledShader {
    std::vector<uint32_t> tokens; // version token first, end token last
    std::vector<ConstantBinding> bindings;
};

// On failure returns false and sets error to "line N: what".
bool assembleShader(std::string_view text, AssembledShader &shader, std::string &error);

} // namespace effect_writer
