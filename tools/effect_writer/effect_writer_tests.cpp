// The assembler's tokens for each form the presentation shaders use, its refusals, the
// constant table's layout, and the compiled effect's structure as D3DX walks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "constant_table.h"
#include "effect_file.h"
#include "presentation_effect.h"
#include "shader_assembler.h"

using namespace effect_writer;

namespace {

// A failed assembly marks the test as failed but does not end it, so callers may receive an
// incomplete list.
std::vector<uint32_t> assembled(const std::string &text) {
    AssembledShader shader;
    std::string error;
    EXPECT_TRUE(assembleShader(text, shader, error)) << error;
    return shader.tokens;
}

// The tokens of one line in a shader of the given version, without version and end.
std::vector<uint32_t> lineTokens(const char *version, const std::string &line) {
    std::vector<uint32_t> tokens = assembled(std::string(version) + "\n" + line + "\n");
    // After a failed assembly there may be no version and end token to strip, and the range below
    // would be invalid.
    if (tokens.size() < 2)
        return {};
    return std::vector<uint32_t>(tokens.begin() + 1, tokens.end() - 1);
}

// The first token of each row holds the opcode in its low half and, in its top byte, the number of
// tokens that follow: mov has 2, mad 4, def 5.
TEST(ShaderAssembler, EncodesEachFormAsTheD3DXAssemblerDoes) {
    // Register tokens carry the number in their low bits. A destination has its write mask at bit
    // 16, so .xy gives 3. A source has two bits per component there: the full xyzw is E4, .w
    // repeated is FF and .wzyx is 1B. A short swizzle repeats its last letter, which makes .zw
    // into zwww, FE.
    const struct {
        const char *version;
        const char *line;
        // Numbers in def are IEEE floats, so -0.75 is 0xBF400000. The modifiers sit above the mask
        // or swizzle: _sat turns the mask 4 into 14, _pp turns F into 2F, and a minus sign changes
        // the leading 80 to 81.
        std::vector<uint32_t> tokens;
    } cases[] = {
        {"ps_2_0", "dcl t0.xy", {0x0200001F, 0x80000000, 0xB0030000}},
        {"ps_2_0", "dcl v1", {0x0200001F, 0x80000000, 0x900F0001}},
        {"ps_2_0", "dcl_2d s0", {0x0200001F, 0x90000000, 0xA00F0800}},
        {"ps_2_0", "def c17, 1, -0.75, 0, 2",
         {0x05000051, 0xA00F0011, 0x3F800000, 0xBF400000, 0x00000000, 0x40000000}},
        {"ps_2_0", "texld r0, t0, s0", {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800}},
        {"ps_2_0", "mov oC0, r10", {0x02000001, 0x800F0800, 0x80E4000A}},
        {"ps_2_0", "mad r0.xy, t0, c0, c23.x",
         {0x04000004, 0x80030000, 0xB0E40000, 0xA0E40000, 0xA0000017}},
        {"ps_2_0", "mad r6, r9, r4.w, r6",
         {0x04000004, 0x800F0006, 0x80E40009, 0x80FF0004, 0x80E40006}},
        {"ps_2_0", "rcp r2.y, c0.y", {0x02000006, 0x80020002, 0xA0550000}},
        {"ps_2_0", "frc r1.xy, r0", {0x02000013, 0x80030001, 0x80E40000}},
        {"ps_2_0", "sub_sat r1.z, -r2.yx, c3", {0x03000003, 0x80140001, 0x81010002, 0xA0E40003}},
        {"ps_2_0", "mul_pp r1, r2.zw, c3.wzyx", {0x03000005, 0x802F0001, 0x80FE0002, 0xA01B0003}},
        {"vs_2_0", "dcl_position v0", {0x0200001F, 0x80000000, 0x900F0000}},
        {"vs_2_0", "dcl_color1 v2", {0x0200001F, 0x8001000A, 0x900F0002}},
        {"vs_2_0", "dcl_texcoord0 v3", {0x0200001F, 0x80000005, 0x900F0003}},
        {"vs_2_0", "mov oPos, v0", {0x02000001, 0xC00F0000, 0x90E40000}},
        {"vs_2_0", "mov oD1, v2", {0x02000001, 0xD00F0001, 0x90E40002}},
        {"vs_2_0", "mov oT0.xy, v3", {0x02000001, 0xE0030000, 0x90E40003}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lineTokens(c.version, c.line), c.tokens) << c.version << ": " << c.line;
}

TEST(ShaderAssembler, FramesTheShaderWithVersionAndEnd) {
    // A shader without instructions is legal and shows the frame alone: the version first,
    // 0x0000FFFF last.
    EXPECT_EQ(assembled("ps_2_0\n"), (std::vector<uint32_t>{0xFFFF0200, 0x0000FFFF}));
    // Comments of both styles and leading blanks may come before the version line, whose case does
    // not matter.
    EXPECT_EQ(assembled("  // comment\n; comment\nVS_2_0 // upper case too\n"),
              (std::vector<uint32_t>{0xFFFE0200, 0x0000FFFF}));
}

TEST(ShaderAssembler, CollectsTheBindingsOfCommentLines) {
    AssembledShader shader;
    std::string error;
    // Both comment marks can carry a binding, and they may stand before the version line. The
    // ordinary comment must not add a third.
    ASSERT_TRUE(assembleShader("// @bind g_TexelOffset c1\n; @bind TextureSampler s0\n"
                               "// an ordinary comment\nps_2_0\n",
                               shader, error))
        << error;
    ASSERT_EQ(shader.bindings.size(), 2u);
    EXPECT_EQ(shader.bindings[0].name, "g_TexelOffset");
    // The letter selects the register set, c for float constants and s for samplers, and the
    // digits become the index.
    EXPECT_EQ(shader.bindings[0].set, RegisterSet::Float4);
    EXPECT_EQ(shader.bindings[0].registerIndex, 1u);
    EXPECT_EQ(shader.bindings[1].set, RegisterSet::Sampler);
}

TEST(ShaderAssembler, RefusesWhatItCannotEncodeFaithfully) {
    // Nearly all rows are a small shader with a single fault, so a refusal points at that rule.
    // Taken together they fix the order of the sections: declarations, then def lines, then
    // instructions.
    const struct {
        const char *text;
        const char *why;
    } cases[] = {
        {"mov r0, r1\n", "no version"},
        {"ps_3_0\n", "unsupported version"},
        {"ps_2_0\nlrp r0, r1, r2, r3\n", "unknown instruction"},
        {"ps_2_0\nmov r0\n", "missing operand"},
        {"ps_2_0\nadd r0, r1, r2, r3\n", "extra operand"},
        {"ps_2_0\nmov r12, r0\n", "temporary out of range"},
        {"ps_2_0\nmov r0, c32\n", "constant out of range"},
        {"ps_2_0\nmov oPos, r0\n", "vertex output in a pixel shader"},
        {"vs_2_0\nmov oC0, v0\n", "pixel output in a vertex shader"},
        {"vs_2_0\ntexld r0, v0, s0\n", "texld in a vertex shader"},
        {"ps_2_0\nmov r0.yx, r1\n", "write mask out of order"},
        {"ps_2_0\nmov r0, r1.xyzwx\n", "swizzle too long"},
        {"ps_2_0\nmov -r0, r1\n", "negated destination"},
        {"ps_2_0\nmov_x2 r0, r1\n", "unknown modifier"},
        {"ps_2_0\nmov r0, r1\ndcl t0\n", "dcl after an instruction"},
        {"ps_2_0\nmov r0, r1\ndef c0, 0, 0, 0, 0\n", "def after an instruction"},
        {"ps_2_0\ndef c0, 0, 0, 0, 0\ndcl t0\n", "dcl after a def"},
        {"ps_2_0\ndef c0, 0, 0, 0\n", "def with three numbers"},
        {"ps_2_0\ndef c0, 0, 0, 0, x\n", "def with a bad number"},
        {"ps_2_0\ndef r0, 0, 0, 0, 0\n", "def of a temporary"},
        {"ps_2_0\ndcl s0\n", "sampler without its kind"},
        {"ps_2_0\ndcl_texcoord0 t0\n", "usage in ps_2_0"},
        {"vs_2_0\ndcl_bogus0 v0\n", "unknown usage"},
        {"ps_2_0\n// @bind g_Texture r0\n", "binding to a temporary"},
    };
    for (const auto &c : cases) {
        // Fresh objects for each row keep a message left from the previous one from satisfying the
        // check on error.
        AssembledShader shader;
        std::string error;
        EXPECT_FALSE(assembleShader(c.text, shader, error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

TEST(ShaderAssembler, KeepsToThePixelShaderInstructionBudget) {
    std::string text = "ps_2_0\n";
    // Exactly 64 arithmetic instructions must pass, so that the added 65th shows the limit is not
    // set one too low or too high.
    for (int i = 0; i < 64; ++i)
        text += "mov r0, r1\n";
    AssembledShader shader;
    std::string error;
    EXPECT_TRUE(assembleShader(text, shader, error)) << error;
    EXPECT_FALSE(assembleShader(text + "add r0, r0, r1\n", shader, error));
    EXPECT_NE(error.find("arithmetic"), std::string::npos) << error;

    text = "ps_2_0\n";
    // The 33 texture reads are fewer than 64 instructions, so only a separate limit for texture
    // reads can refuse them.
    for (int i = 0; i < 33; ++i)
        text += "texld r0, t0, s0\n";
    EXPECT_FALSE(assembleShader(text, shader, error));
    EXPECT_NE(error.find("texture"), std::string::npos) << error;
}

TEST(ShaderAssembler, ReportsTheLineOfAFault) {
    AssembledShader shader;
    std::string error;
    EXPECT_FALSE(assembleShader("ps_2_0\n\nmov r0, r1\nmov r0, q1\n", shader, error));
    EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
}

// A position outside the file gives 0 instead of an invalid read, so a damaged offset usually ends
// as a failed comparison and not as a crash.
uint32_t word(const std::vector<uint8_t> &bytes, size_t at) {
    uint32_t value = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST(ConstantTable, FollowsTheVersionTokenAndDescribesEachBinding) {
    AssembledShader shader;
    std::string error;
    ASSERT_TRUE(assembleShader("// @bind g_TexelOffset c1\n// @bind TextureSampler s0\n"
                               "ps_2_0\nmov oC0, c1\n",
                               shader, error));
    // The members are given in order: name, type, class, elements, rows, columns and sampler
    // states. This is an array of 16 two-component vectors, so from c1 on it fills 16 registers.
    Parameter offsets{"g_TexelOffset", ParameterType::Float, ParameterClass::Vector, 16, 1, 2, {}};
    Parameter sampler{"TextureSampler", ParameterType::Sampler2D, ParameterClass::Object, 0, 1, 1, {}};
    std::vector<uint32_t> tokens;
    ASSERT_TRUE(withConstantTable(shader, {offsets, sampler}, tokens, error)) << error;

    ASSERT_GT(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], 0xFFFF0200u);
    EXPECT_EQ(tokens[1] & 0xFFFF, 0xFFFEu);
    uint32_t commentWords = tokens[1] >> 16;
    // Version and comment token make 2, then comes the comment, then the shader without its own
    // version token.
    ASSERT_EQ(tokens.size(), 2 + commentWords + shader.tokens.size() - 1);
    EXPECT_EQ(tokens[2], constantTableTag);
    // What follows the comment is the assembled shader unchanged.
    EXPECT_TRUE(std::equal(shader.tokens.begin() + 1, shader.tokens.end(),
                           tokens.begin() + 2 + commentWords));

    // The comment length includes the tag, so the table is one word shorter and starts at token 3.
    // Copied out alone, its offsets can be used directly as indexes.
    std::vector<uint8_t> table((commentWords - 1) * 4);
    std::memcpy(table.data(), tokens.data() + 3, table.size());
    EXPECT_EQ(word(table, 0), 28u);
    EXPECT_EQ(word(table, 8), 0xFFFF0200u);
    EXPECT_EQ(word(table, 12), 2u);
    uint32_t infoAt = word(table, 16);
    // The text is read up to its terminator, so this also depends on each string being stored with
    // one.
    auto text = [&](uint32_t at) { return std::string(reinterpret_cast<char *>(&table[at])); };
    EXPECT_EQ(text(word(table, 24)), "ps_2_0");
    // word() reads four bytes, of which the low two are the field.
    auto u16 = [&](uint32_t at) { return word(table, at) & 0xFFFF; };
    // The register count separates the rows: 16 for the array but 1 for the sampler. The last
    // column also differs from the input, as the sampler's 0 elements are stored as 1.
    const struct {
        const char *name;
        uint32_t set, reg, count, cls, type, columns, elements;
    } expected[] = {
        {"g_TexelOffset", 2, 1, 16, 1, 3, 2, 16},
        {"TextureSampler", 3, 0, 1, 4, 12, 1, 1},
    };
    for (uint32_t i = 0; i < 2; ++i) {
        // Constant records are 20 bytes apart, and each points to its type record, which is
        // followed here instead of computed.
        uint32_t info = infoAt + 20 * i;
        const auto &e = expected[i];
        EXPECT_EQ(text(word(table, info)), e.name);
        EXPECT_EQ(u16(info + 4), e.set) << e.name;
        EXPECT_EQ(u16(info + 6), e.reg) << e.name;
        EXPECT_EQ(u16(info + 8), e.count) << e.name;
        uint32_t type = word(table, info + 12);
        EXPECT_EQ(u16(type + 0), e.cls) << e.name;
        EXPECT_EQ(u16(type + 2), e.type) << e.name;
        EXPECT_EQ(u16(type + 4), 1u) << e.name;
        EXPECT_EQ(u16(type + 6), e.columns) << e.name;
        EXPECT_EQ(u16(type + 8), e.elements) << e.name;
    }
}

TEST(ConstantTable, RefusesABindingThatNoParameterMatches) {
    AssembledShader shader;
    std::string error;
    // The assembler knows nothing of the effect's parameters, so it accepts the name; the refusal
    // belongs to the table builder.
    ASSERT_TRUE(assembleShader("// @bind g_Missing c0\nps_2_0\n", shader, error));
    std::vector<uint32_t> tokens;
    EXPECT_FALSE(withConstantTable(shader, {}, tokens, error));
    EXPECT_NE(error.find("g_Missing"), std::string::npos);

    // Here the name exists, but a sampler is bound to a float constant register.
    ASSERT_TRUE(assembleShader("// @bind TextureSampler c0\nps_2_0\n", shader, error));
    Parameter sampler{"TextureSampler", ParameterType::Sampler2D, ParameterClass::Object, 0, 1, 1, {}};
    EXPECT_FALSE(withConstantTable(shader, {sampler}, tokens, error));
}

// Has the shape buildPresentationEffect expects of its reader: false for a file that cannot be
// opened, with text left as it was. Binary mode passes line ends on unchanged.
bool readShader(const std::string &name, std::string &text) {
    std::ifstream in(std::string(VENEER_SHADER_FOLDER) + "/" + name, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Walks the file as D3DX does: header counts, each parameter's type, the techniques with
// their passes and states, and the resources that carry the shaders and the reference.
TEST(PresentationEffect, HasTheParametersTechniquesAndResourcesD3DXLooksFor) {
    Effect effect;
    std::vector<ShaderSource> shaders;
    std::string error;
    ASSERT_TRUE(buildPresentationEffect(readShader, effect, shaders, error)) << error;
    // Three sources serve four shader states, two in each of the two techniques, so they are fewer
    // than the resources counted at the end.
    ASSERT_EQ(shaders.size(), 3u);
    std::vector<uint8_t> file = writeEffect(effect);

    ASSERT_EQ(file.size() % 4, 0u);
    EXPECT_EQ(word(file, 0), effectTag);
    const size_t data = 8;
    // The tag and the size take 8 bytes, and the header begins where the data area ends.
    size_t at = data + word(file, 4);
    ASSERT_LT(at, file.size());
    // Each call moves the shared cursor by one word, so the checks below must run in file order,
    // and a word that is not compared still has to be taken.
    auto next = [&] { uint32_t w = word(file, at); at += 4; return w; };
    auto name = [&](uint32_t offset) {
        // The length includes the terminator, which the returned text leaves out. The range is
        // tested first, so a wrong offset gives an empty name.
        uint32_t length = word(file, data + offset);
        if (length == 0 || data + offset + 4 + length > file.size())
            return std::string();
        return std::string(reinterpret_cast<const char *>(&file[data + offset + 4]), length - 1);
    };
    EXPECT_EQ(next(), 4u);
    EXPECT_EQ(next(), 2u);
    EXPECT_EQ(next(), 0u);
    // Kept for later: the object ids of the shader states must lie below this count.
    uint32_t objects = next();

    const struct {
        const char *name;
        uint32_t type, cls, elements;
    } parameters[] = {
        {"g_TextureSize", 3, 1, 0}, {"g_TexelOffset", 3, 1, 16},
        {"g_Texture", 5, 4, 0},     {"TextureSampler", 12, 4, 0},
    };
    for (const auto &p : parameters) {
        uint32_t type = next();
        uint32_t value = next();
        EXPECT_EQ(next(), 0u);
        EXPECT_EQ(next(), 0u);
        // The type record is read by position: type at 0, class at 4, name at 8, an empty semantic
        // at 12 and the element count at 16.
        EXPECT_EQ(word(file, data + type), p.type) << p.name;
        EXPECT_EQ(word(file, data + type + 4), p.cls) << p.name;
        EXPECT_EQ(name(word(file, data + type + 8)), p.name);
        EXPECT_EQ(word(file, data + type + 16), p.elements) << p.name;
        if (p.type == 12) {
            // Texture, MinFilter, MagFilter, MipFilter.
            ASSERT_EQ(word(file, data + value), 4u);
            const uint32_t ops[] = {0xA4, 0xAA, 0xA9, 0xAB};
            // The first entry is only a filler. A Texture state holds an object id in place of a
            // number, so its value is not compared.
            const uint32_t values[] = {0, 1, 1, 0};
            for (uint32_t s = 0; s < 4; ++s) {
                // A word with the number of states comes first, then records of 16 bytes, whose
                // last word is the offset of the value.
                size_t record = data + value + 4 + 16 * s;
                EXPECT_EQ(word(file, record), ops[s]);
                if (s > 0) {
                    EXPECT_EQ(word(file, data + word(file, record + 12)), values[s]);
                }
            }
        }
    }
    const char *techniques[] = {"NoFilter", "Bicubic"};
    for (const char *technique : techniques) {
        EXPECT_EQ(name(next()), technique);
        EXPECT_EQ(next(), 0u);
        // A different count would put each later read on the wrong word, so the test stops here
        // and does not report follow-up failures.
        ASSERT_EQ(next(), 1u) << technique;
        EXPECT_EQ(name(next()), "P0");
        EXPECT_EQ(next(), 0u);
        ASSERT_EQ(next(), 2u);
        const uint32_t ops[] = {0x92, 0x93};
        // The vertex shader state comes before the pixel shader state, and the resource checks
        // below rely on the same positions 0 and 1.
        for (uint32_t op : ops) {
            EXPECT_EQ(next(), op);
            EXPECT_EQ(next(), 0u);
            uint32_t type = next();
            uint32_t value = next();
            EXPECT_EQ(word(file, data + type), op == 0x92 ? 16u : 15u);
            uint32_t id = word(file, data + value);
            // Id 0 is reserved and may not be handed to a shader.
            EXPECT_GT(id, 0u);
            EXPECT_LT(id, objects);
        }
    }
    EXPECT_EQ(next(), 0u);           // strings
    EXPECT_EQ(next(), 5u);           // four shaders and the sampler's texture reference
    for (int r = 0; r < 5; ++r) {
        // Declarators in one statement are evaluated from left to right, so these calls take the
        // words in file order; as arguments of a single call they would have no fixed order.
        uint32_t technique = next(), index = next(), element = next(), state = next();
        uint32_t usage = next(), size = next();
        if (technique == 0xFFFFFFFF) {
            // In this resource the index means a parameter, not a pass: TextureSampler is at
            // position 3, and its Texture state at position 0.
            EXPECT_EQ(index, 3u);
            EXPECT_EQ(element, 0xFFFFFFFFu);
            EXPECT_EQ(state, 0u);
            EXPECT_EQ(usage, 1u);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(&file[at])), "g_Texture");
        } else {
            EXPECT_LT(technique, 2u);
            EXPECT_EQ(index, 0u);
            EXPECT_LT(state, 2u);
            EXPECT_EQ(usage, 0u);
            // The state's position tells which shader to expect: 0 starts with the vs_2_0 version,
            // 1 with that of ps_2_0.
            EXPECT_EQ(word(file, at), state == 0 ? 0xFFFE0200u : 0xFFFF0200u);
            // The size of bytecode is a whole number of words, so its last four bytes are the end
            // token.
            EXPECT_EQ(word(file, at + size - 4), 0x0000FFFFu);
        }
        // The size is rounded up to the padded payload: the 10 bytes of the reference advance the
        // cursor by 12.
        at += (size + 3) / 4 * 4;
    }
    // Ending exactly at the end of the file shows that no resource was left over and that no size
    // was wrong.
    EXPECT_EQ(at, file.size());
}

TEST(PresentationEffect, ReportsAMissingOrFaultyShader) {
    Effect effect;
    std::vector<ShaderSource> shaders;
    std::string error;
    // Claims that one file is missing and passes other names on to the real reader, so the failure
    // can come only from bicubic.psh.
    auto missing = [](const std::string &name, std::string &text) {
        return name != "bicubic.psh" && readShader(name, text);
    };
    EXPECT_FALSE(buildPresentationEffect(missing, effect, shaders, error));
    EXPECT_NE(error.find("bicubic.psh"), std::string::npos) << error;

    auto faulty = [](const std::string &name, std::string &text) {
        if (!readShader(name, text))
            return false;
        // The bad line goes behind a shader that is read correctly, so the fault is found while
        // assembling, not while reading.
        if (name == "nofilter.psh")
            text += "bogus r0, r1\n";
        return true;
    };
    EXPECT_FALSE(buildPresentationEffect(faulty, effect, shaders, error));
    // The file name directly before "line" shows that the assembler's message is kept and the
    // shader's name put in front of it.
    EXPECT_NE(error.find("nofilter.psh: line"), std::string::npos) << error;
}

} // namespace
