// The effect writer assembles the presentation shaders to exactly the bytecode that D3DX's
// own assembler makes of the same texts.
#include <gtest/gtest.h>

#include "effect_support.h"

using namespace effect_test;

namespace {

TEST(EffectBytecode, EachShaderEqualsWhatD3DXAssembleShaderMakesOfItsText)
{
    ASSERT_TRUE(d3dx().complete());
    const std::string folder = effectCheckFolder();
    for (const char *name : shaderFiles) {
        std::string text, bytecode;
        ASSERT_TRUE(readFile(folder + name, text)) << folder << name;
        ASSERT_TRUE(readFile(folder + name + ".bin", bytecode)) << folder << name << ".bin";
        std::string errors;
        std::vector<uint32_t> expected = assembleWithD3dx(text, errors);
        ASSERT_FALSE(expected.empty()) << name << ": " << errors;
        std::vector<uint32_t> written = toWords(bytecode.data(), bytecode.size());
        EXPECT_EQ(bytecode.size() % 4, 0u) << name;
        EXPECT_EQ(firstDifference(written, expected), "") << name;
    }
}

} // namespace
