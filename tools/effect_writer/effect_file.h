#pragma once
// A compiled Direct3D 9 effect (fx_2_0) as D3DXCreateEffect reads it: parameters with their
// types and values, techniques of passes, and the states each pass or sampler sets. Shader
// bytecode and references to other parameters travel as the file's resources.
#include <cstdint>
#include <string>
#include <vector>

namespace effect_writer {

// D3DXPARAMETER_TYPE and D3DXPARAMETER_CLASS values.
namespace ParameterType {
constexpr uint32_t Int = 2;
constexpr uint32_t Float = 3;
constexpr uint32_t Texture = 5;
constexpr uint32_t Sampler2D = 12;
constexpr uint32_t PixelShader = 15;
constexpr uint32_t VertexShader = 16;
} // namespace ParameterType

namespace ParameterClass {
constexpr uint32_t Scalar = 0;
constexpr uint32_t Vector = 1;
constexpr uint32_t Object = 4;
} // namespace ParameterClass

// Operations are positions in D3DX's state table, not D3DRS/D3DSAMP numbers.
namespace StateOperation {
constexpr uint32_t VertexShader = 0x92;
constexpr uint32_t PixelShader = 0x93;
constexpr uint32_t Texture = 0xA4;
constexpr uint32_t MagFilter = 0xA9;
constexpr uint32_t MinFilter = 0xAA;
constexpr uint32_t MipFilter = 0xAB;
} // namespace StateOperation

struct State {
    uint32_t operation = 0;
    uint32_t index = 0;
    uint32_t type = ParameterType::Int; // Int, Texture, PixelShader or VertexShader
    uint32_t number = 0;                // the value of an Int state
    std::string reference;              // an object state bound to the parameter of this name
    std::vector<uint32_t> bytecode;     // the shader of a PixelShader/VertexShader state
};

struct Parameter {
    std::string name;
    uint32_t type = ParameterType::Float;
    uint32_t parameterClass = ParameterClass::Vector;
    uint32_t elements = 0; // 0: not an array
    uint32_t rows = 1;
    uint32_t columns = 1;
    std::vector<State> samplerStates; // the sampler_state block of a sampler
};

struct Pass {
    std::string name;
    std::vector<State> states;
};

struct Technique {
    std::string name;
    std::vector<Pass> passes;
};

struct Effect {
    std::vector<Parameter> parameters;
    std::vector<Technique> techniques;
};

// Numeric parameters start as zeros, texture parameters empty.
std::vector<uint8_t> writeEffect(const Effect &effect);

constexpr uint32_t effectTag = 0xFEFF0901;

} // namespace effect_writer
