#pragma once
// What the presentation-effect tests share: D3DX9 and Direct3D 9 entry points looked up at
// run time (the test programs link only DirectDraw), the folder in which the build leaves
// each shader's text and the effect writer's bytecode, and the constant table's removal.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace effect_test {

struct D3dx {
    decltype(&::D3DXAssembleShader) assembleShader = nullptr;
    decltype(&::D3DXCreateEffectFromResourceA) createEffectFromResource = nullptr;
    decltype(&::D3DXGetShaderConstantTable) getShaderConstantTable = nullptr;
    decltype(&::Direct3DCreate9) direct3DCreate9 = nullptr;

    D3dx()
    {
        HMODULE d3dx = LoadLibraryA("d3dx9_43.dll");
        HMODULE d3d9 = LoadLibraryA("d3d9.dll");
        if (d3dx) {
            assembleShader = reinterpret_cast<decltype(assembleShader)>(
                reinterpret_cast<void *>(GetProcAddress(d3dx, "D3DXAssembleShader")));
            createEffectFromResource = reinterpret_cast<decltype(createEffectFromResource)>(
                reinterpret_cast<void *>(GetProcAddress(d3dx, "D3DXCreateEffectFromResourceA")));
            getShaderConstantTable = reinterpret_cast<decltype(getShaderConstantTable)>(
                reinterpret_cast<void *>(GetProcAddress(d3dx, "D3DXGetShaderConstantTable")));
        }
        if (d3d9)
            direct3DCreate9 = reinterpret_cast<decltype(direct3DCreate9)>(
                reinterpret_cast<void *>(GetProcAddress(d3d9, "Direct3DCreate9")));
    }
    bool complete() const
    {
        return assembleShader && createEffectFromResource && getShaderConstantTable &&
               direct3DCreate9;
    }
};

inline const D3dx &d3dx()
{
    static const D3dx functions;
    return functions;
}

// The shader texts of the effect, as the effect writer names them.
inline const char *const shaderFiles[] = {"passthrough.vsh", "nofilter.psh", "bicubic.psh"};

// <build>/veneer/effect/, next to <build>/bin/ where the test programs are.
inline std::string effectCheckFolder()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + "..\\veneer\\effect\\";
}

inline bool readFile(const std::string &path, std::string &bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

inline std::vector<uint32_t> toWords(const void *bytes, size_t size)
{
    std::vector<uint32_t> words(size / 4);
    memcpy(words.data(), bytes, words.size() * 4);
    return words;
}

// The bytecode D3DXAssembleShader makes of a text; empty with the assembler's messages in
// errors when it refuses it.
inline std::vector<uint32_t> assembleWithD3dx(const std::string &text, std::string &errors)
{
    ID3DXBuffer *code = nullptr, *messages = nullptr;
    HRESULT hr = d3dx().assembleShader(text.data(), static_cast<UINT>(text.size()), nullptr,
                                       nullptr, 0, &code, &messages);
    std::vector<uint32_t> words;
    if (SUCCEEDED(hr) && code)
        words = toWords(code->GetBufferPointer(), code->GetBufferSize());
    if (messages)
        errors.assign(static_cast<const char *>(messages->GetBufferPointer()),
                      messages->GetBufferSize());
    if (code)
        code->Release();
    if (messages)
        messages->Release();
    return words;
}

// The length in words of a shader's bytecode, up to and including its end token.
inline size_t shaderLength(const DWORD *code)
{
    size_t i = 1;
    while (code[i] != 0x0000FFFF) {
        uint32_t op = code[i] & 0xFFFF;
        i += op == 0xFFFE ? 1 + (code[i] >> 16) : 1 + ((code[i] >> 24) & 0xF);
    }
    return i + 1;
}

// The shader without its comment tokens (the constant table), which D3DXAssembleShader
// does not write.
inline std::vector<uint32_t> withoutComments(const DWORD *code)
{
    std::vector<uint32_t> words{code[0]};
    size_t i = 1;
    while (code[i] != 0x0000FFFF) {
        uint32_t op = code[i] & 0xFFFF;
        size_t length = op == 0xFFFE ? 1 + (code[i] >> 16) : 1 + ((code[i] >> 24) & 0xF);
        if (op != 0xFFFE)
            words.insert(words.end(), code + i, code + i + length);
        i += length;
    }
    words.push_back(code[i]);
    return words;
}

// "word 12: 0x80000000 against 0x90000000", or "" when equal.
inline std::string firstDifference(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    char text[96];
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            snprintf(text, sizeof text, "word %u: 0x%08lX against 0x%08lX", unsigned(i),
                     static_cast<unsigned long>(a[i]), static_cast<unsigned long>(b[i]));
            return text;
        }
    }
    if (a.size() != b.size()) {
        snprintf(text, sizeof text, "lengths %u and %u words", unsigned(a.size()),
                 unsigned(b.size()));
        return text;
    }
    return "";
}

} // namespace effect_test
