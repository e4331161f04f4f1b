/*
 * Shader assembly text for ps_2_0 or vs_2_0 is turned into Direct3D 9 bytecode tokens in one pass
 * over the lines. Comments are searched for @bind directives, which become register bindings. The
 * first line of code must name the version, which then decides the registers and instruction
 * budgets that apply; later lines go to the declaration, definition or instruction handler. Each
 * handler checks its operands fully before it appends tokens, and the first error ends the run
 * with its line number. The tables hold the encodings, and the Assembler holds the state carried
 * from line to line.
 */
#include "shader_assembler.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace effect_writer {
namespace {

enum class ShaderKind { Pixel, Vertex };

struct ShaderVersion {
    const char *name;
    ShaderKind kind;
    uint32_t token;
    unsigned maxArithmetic; // instruction slots; the vertex shader has one shared budget
    unsigned maxTexture;
};

// The vertex shader's texture budget of 0 is never compared, because instruction() refuses texture
// instructions there before it counts slots.
constexpr ShaderVersion shaderVersions[] = {
    {"ps_2_0", ShaderKind::Pixel, 0xFFFF0200, 64, 32},
    {"vs_2_0", ShaderKind::Vertex, 0xFFFE0200, 256, 0},
};

// Register files by their assembly name and how many registers each version has (0: none).
struct RegisterFile {
    const char *name;
    uint32_t type;
    unsigned pixelCount;
    unsigned vertexCount;
};

// The type is the Direct3D register type number that goes into the token. Names are matched whole
// up to the first digit, so oD and oDepth do not clash whatever their order here. oPos and oDepth
// are written without a number and count as register 0 of a file of one.
constexpr RegisterFile registerFiles[] = {
    {"r", 0, 12, 12},     {"v", 1, 2, 16},   {"c", 2, 32, 256}, {"t", 3, 8, 0},
    {"oPos", 4, 0, 1},    {"oD", 5, 0, 2},   {"oT", 6, 0, 8},   {"oC", 8, 4, 0},
    {"oDepth", 9, 1, 0},  {"s", 10, 16, 0},
};
constexpr uint32_t constRegisterType = 2;
constexpr uint32_t samplerRegisterType = 10;
constexpr uint32_t inputRegisterType = 1;

enum class SlotKind { Arithmetic, Texture };

struct Opcode {
    const char *name;
    uint32_t code;
    unsigned sources;
    SlotKind slot;
};

// The third column counts source operands only; the destination comes on top, so mad with 3
// sources takes 4 operands in the text.
constexpr Opcode opcodes[] = {
    {"mov", 0x01, 1, SlotKind::Arithmetic},    {"add", 0x02, 2, SlotKind::Arithmetic},
    {"sub", 0x03, 2, SlotKind::Arithmetic},    {"mad", 0x04, 3, SlotKind::Arithmetic},
    {"mul", 0x05, 2, SlotKind::Arithmetic},    {"rcp", 0x06, 1, SlotKind::Arithmetic},
    {"rsq", 0x07, 1, SlotKind::Arithmetic},    {"dp3", 0x08, 2, SlotKind::Arithmetic},
    {"dp4", 0x09, 2, SlotKind::Arithmetic},    {"min", 0x0A, 2, SlotKind::Arithmetic},
    {"max", 0x0B, 2, SlotKind::Arithmetic},    {"frc", 0x13, 1, SlotKind::Arithmetic},
    {"cmp", 0x58, 3, SlotKind::Arithmetic},    {"dp2add", 0x5A, 3, SlotKind::Arithmetic},
    {"texld", 0x42, 2, SlotKind::Texture},
};
constexpr uint32_t opDcl = 0x1F;
constexpr uint32_t opDef = 0x51;
constexpr uint32_t endToken = 0x0000FFFF;

struct DeclarationUsage {
    const char *name;
    uint32_t usage;
};

constexpr DeclarationUsage declarationUsages[] = {
    {"position", 0}, {"blendweight", 1}, {"blendindices", 2}, {"normal", 3},
    {"psize", 4},    {"texcoord", 5},    {"tangent", 6},      {"binormal", 7},
    {"tessfactor", 8}, {"positiont", 9}, {"color", 10},       {"fog", 11},
    {"depth", 12},   {"sample", 13},
};

struct SamplerKind {
    const char *name;
    uint32_t textureType;
};

constexpr SamplerKind samplerKinds[] = {{"2d", 2}, {"cube", 3}, {"volume", 4}};

struct InstructionModifier {
    const char *name;
    uint32_t bits;
};

// These bits belong to the destination token, just above the write mask in bits 16 to 19, and can
// be combined: _sat_pp gives 3 << 20.
constexpr InstructionModifier instructionModifiers[] = {{"sat", 1u << 20}, {"pp", 2u << 20}};

// The casts to unsigned char matter, here and in the other character tests, because std::tolower
// and std::isspace are undefined for negative char values.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Keeps empty parts, so "r0,,r1" gives three and a stray comma shows up as a wrong count or a bad
// operand. An empty string gives one empty part, so the result is never empty. The parts are views
// into s and live only as long as its text.
std::vector<std::string_view> split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the end so that the last part, which has no separator after it, is added
    // too.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == separator) {
            parts.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> result;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        size_t start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i > start)
            result.push_back(s.substr(start, i - start));
    }
    return result;
}

// Accepts digits only. The limit of four keeps the value at 9999 or less, so the multiplication
// cannot overflow; an empty text gives no number instead of 0.
std::optional<unsigned> parseNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 4)
        return std::nullopt;
    unsigned value = 0;
    for (char ch : digits) {
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(ch - '0');
    }
    return value;
}

// Component letters: xyzw or rgba.
int componentIndex(char ch) {
    // Case does not matter, and xyzw and rgba may be mixed. Both callers turn the -1 for other
    // characters into an error.
    switch (std::tolower(static_cast<unsigned char>(ch))) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
    }
}

// Good for one text: the version, section, slot counts and output tokens build up over the lines
// and are not reset by run().
class Assembler {
public:
    explicit Assembler(AssembledShader &shader) : shader_(shader) {}

    bool run(std::string_view text, std::string &error) {
        size_t lineNumber = 0;
        size_t start = 0;
        // The <= lets an empty text, or the empty rest after a final newline, pass through as one
        // blank line. Once the last line is done, start is size + 1 and the loop ends.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos)
                end = text.size();
            ++lineNumber;
            if (!line(text.substr(start, end - start))) {
                error = "line " + std::to_string(lineNumber) + ": " + why_;
                return false;
            }
            start = end + 1;
        }
        // Reached by a text of blank lines and comments only. Checking before the end token is
        // added keeps a lone end token from passing for a shader.
        if (!version_) {
            error = "no shader version";
            return false;
        }
        shader_.tokens.push_back(endToken);
        return true;
    }

private:
    // The order of the names is the order required in the text, as enterSection() compares their
    // values.
    enum class Section { Declarations, Definitions, Instructions };

    // Returns false so that a check can record its message and leave in one statement. The message
    // has no line number; run() puts that in front.
    bool fail(std::string why) {
        why_ = std::move(why);
        return false;
    }

    bool line(std::string_view raw) {
        std::string_view code = raw;
        // A missing marker gives npos, the largest size_t, so the minimum is the earlier marker,
        // or npos when there is neither.
        size_t comment = std::min(code.find("//"), code.find(';'));
        if (comment != std::string_view::npos) {
            // Directives are read before the version check, so @bind lines may stand above the
            // version line.
            if (!directive(code.substr(comment)))
                return false;
            code = code.substr(0, comment);
        }
        // Trimming also removes the carriage return that a file with Windows line ends leaves
        // before the newline.
        code = trim(code);
        if (code.empty())
            return true;

        size_t space = 0;
        while (space < code.size() && !std::isspace(static_cast<unsigned char>(code[space])))
            ++space;
        std::string_view op = code.substr(0, space);
        // Stays empty when nothing follows the name. Calling split() on an empty text would give
        // one empty operand and upset the operand counts.
        std::vector<std::string_view> operands;
        if (space < code.size())
            operands = split(trim(code.substr(space)), ',');

        if (!version_)
            return versionLine(op, operands);
        // Without an underscore find() gives npos and base is the whole name. For dcl_texcoord0 it
        // is "dcl"; the rest is left for declaration(). def takes no suffix, so it is compared
        // whole.
        std::string_view base = op.substr(0, op.find('_'));
        if (equalsIgnoringCase(base, "dcl"))
            return declaration(op, operands);
        if (equalsIgnoringCase(op, "def"))
            return definition(operands);
        return instruction(op, operands);
    }

    // The text still starts with its marker, one character for ; and two for //. An ordinary
    // comment is accepted and ignored; only one whose first word is exactly @bind must be well
    // formed. "// @bind g_TextureSize c0" records that name with Float4 register 0.
    bool directive(std::string_view comment) {
        comment.remove_prefix(comment[0] == ';' ? 1 : 2);
        std::vector<std::string_view> w = words(comment);
        if (w.empty() || w[0] != "@bind")
            return true;
        if (w.size() != 3)
            return fail("@bind takes a parameter name and a register");
        std::string_view reg = w[2];
        RegisterSet set;
        if (reg.size() > 1 && (reg[0] == 'c' || reg[0] == 'C'))
            set = RegisterSet::Float4;
        else if (reg.size() > 1 && (reg[0] == 's' || reg[0] == 'S'))
            set = RegisterSet::Sampler;
        else
            return fail("@bind register must be c# or s#: " + std::string(reg));
        std::optional<unsigned> index = parseNumber(reg.substr(1));
        if (!index)
            return fail("bad @bind register: " + std::string(reg));
        // The name is copied because w holds views into the source text, while the bindings stay
        // with the caller.
        shader_.bindings.push_back({std::string(w[1]), set, *index});
        return true;
    }

    bool versionLine(std::string_view op, const std::vector<std::string_view> &operands) {
        for (const ShaderVersion &v : shaderVersions) {
            if (equalsIgnoringCase(op, v.name)) {
                if (!operands.empty())
                    return fail("the version line takes no operands");
                // Points into the constant table, so it stays valid, and being non-null marks the
                // version line as seen. The token pushed next must be the first in the stream.
                version_ = &v;
                shader_.tokens.push_back(v.token);
                return true;
            }
        }
        return fail("expected a shader version (ps_2_0 or vs_2_0), found " + std::string(op));
    }

    // D3DXAssembleShader emits declarations, then definitions, then instructions; keeping the
    // text in that order is what makes the two outputs equal token for token.
    bool enterSection(Section section) {
        // Staying in a section or moving forward is allowed, and sections may be left out; only
        // going back fails.
        if (section < section_)
            return fail(section == Section::Declarations
                            ? "dcl after a def or an instruction"
                            : "def after an instruction");
        section_ = section;
        return true;
    }

    struct Register {
        uint32_t type = 0;
        unsigned number = 0;
        std::string_view suffix; // text after the '.'
        bool negate = false;
    };

    // Splits an operand into sign, file name, number and suffix: "-c3.xy" gives negate, type 2,
    // number 3 and "xy". The suffix is kept as text because a destination reads it as a write mask
    // and a source as a swizzle. reg must come in freshly made, since negate is only ever set.
    bool parseRegister(std::string_view text, Register &reg) {
        if (!text.empty() && text[0] == '-') {
            reg.negate = true;
            text = trim(text.substr(1));
        }
        size_t dot = text.find('.');
        std::string_view name = text.substr(0, dot);
        reg.suffix = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
        size_t digits = 0;
        while (digits < name.size() && !std::isdigit(static_cast<unsigned char>(name[digits])))
            ++digits;
        std::string_view file = name.substr(0, digits);
        // Starts at 0 for names without digits, such as oPos. Anything other than digits after the
        // first digit, as in "r1x", empties it and fails below.
        std::optional<unsigned> number = 0u;
        if (digits < name.size())
            number = parseNumber(name.substr(digits));
        if (!number)
            return fail("bad register " + std::string(text));
        for (const RegisterFile &f : registerFiles) {
            if (!equalsIgnoringCase(file, f.name))
                continue;
            // A count of 0 means that this version lacks the file. Otherwise numbers run from 0 to
            // count - 1, so c32 fails in a pixel shader but is accepted in a vertex shader.
            unsigned count = version_->kind == ShaderKind::Pixel ? f.pixelCount : f.vertexCount;
            if (count == 0)
                return fail(std::string(version_->name) + " has no register " + std::string(name));
            if (*number >= count)
                return fail("register out of range: " + std::string(name));
            reg.type = f.type;
            reg.number = *number;
            return true;
        }
        return fail("unknown register " + std::string(name));
    }

    static uint32_t registerBits(const Register &reg) {
        // Bit 31 marks a parameter token. The type is split: its low three bits go to bits 28 to
        // 30 and its high two to bits 11 and 12. For s1, type 10 gives 0x20000000 and 0x800, and
        // the whole is 0xA0000801.
        return 0x80000000u | (reg.type & 7u) << 28 | (reg.type & 0x18u) << 8 | reg.number;
    }

    bool destination(std::string_view text, uint32_t modifiers, uint32_t &token) {
        Register reg;
        if (!parseRegister(text, reg))
            return false;
        if (reg.negate)
            return fail("a destination cannot be negated");
        uint32_t mask = 0;
        if (reg.suffix.empty()) {
            mask = 0xF;
        } else {
            int last = -1;
            for (char ch : reg.suffix) {
                int c = componentIndex(ch);
                // One test covers unknown letters (-1), repeats and wrong order, as last starts at
                // -1 and must grow. So .xz gives mask 5, .yx fails, and no mask can exceed four
                // letters.
                if (c <= last)
                    return fail("bad write mask ." + std::string(reg.suffix));
                mask |= 1u << c;
                last = c;
            }
        }
        token = registerBits(reg) | mask << 16 | modifiers;
        return true;
    }

    bool source(std::string_view text, uint32_t &token) {
        Register reg;
        if (!parseRegister(text, reg))
            return false;
        // The identity swizzle xyzw: two bits per component, lowest first, so 0 | 1 << 2 | 2 << 4
        // | 3 << 6.
        uint32_t swizzle = 0xE4;
        if (!reg.suffix.empty()) {
            if (reg.suffix.size() > 4)
                return fail("bad swizzle ." + std::string(reg.suffix));
            swizzle = 0;
            // Lives outside the loop so that the last letter carries on: .xy is read as x, y, y, y
            // and gives 0x54, and .x gives 0.
            int c = 0;
            for (size_t i = 0; i < 4; ++i) {
                // A short swizzle repeats its last component.
                if (i < reg.suffix.size())
                    c = componentIndex(reg.suffix[i]);
                if (c < 0)
                    return fail("bad swizzle ." + std::string(reg.suffix));
                swizzle |= static_cast<uint32_t>(c) << (2 * i);
            }
        }
        token = registerBits(reg) | swizzle << 16 | (reg.negate ? 1u << 24 : 0);
        return true;
    }

    void emit(uint32_t opcode, const std::vector<uint32_t> &parameters) {
        // The number of parameter tokens goes into bits 24 and up, as shader model 2 expects. A
        // mov with its destination and one source begins with 0x02000001.
        shader_.tokens.push_back(opcode | static_cast<uint32_t>(parameters.size()) << 24);
        shader_.tokens.insert(shader_.tokens.end(), parameters.begin(), parameters.end());
    }

    bool declaration(std::string_view op, const std::vector<std::string_view> &operands) {
        if (!enterSection(Section::Declarations))
            return false;
        if (operands.size() != 1)
            return fail("dcl takes one register");
        std::string_view kind;
        // Skips "dcl_". line() has checked that the part before the underscore is dcl, so a longer
        // name has the underscore at index 3.
        if (op.size() > 3)
            kind = op.substr(4);
        uint32_t dst = 0;
        if (!destination(operands[0], 0, dst))
            return false;
        // Puts the type together again from the two places registerBits() uses: 0xA0000800 gives 2
        // | 8, which is 10, a sampler.
        uint32_t type = (dst >> 28 & 7u) | (dst >> 8 & 0x18u);
        uint32_t usageToken = 0x80000000u;
        // Only pixel shaders get here, since s# has no registers in vs_2_0 and destination() has
        // already failed. The texture type starts at bit 27, so dcl_2d gives 0x90000000.
        if (type == samplerRegisterType) {
            const SamplerKind *found = nullptr;
            for (const SamplerKind &s : samplerKinds)
                if (equalsIgnoringCase(kind, s.name))
                    found = &s;
            if (!found)
                return fail("a sampler needs dcl_2d, dcl_cube or dcl_volume");
            usageToken |= found->textureType << 27;
        } else if (version_->kind == ShaderKind::Vertex) {
            if (type != inputRegisterType)
                return fail("vs_2_0 declares only input registers");
            // Takes the usage index off the end: texcoord1 becomes usage 5 and index 1, giving
            // 0x80010005. Without digits the index is 0. It may be at most 15, as it has four bits
            // in the token.
            size_t digits = kind.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(kind[digits - 1])))
                --digits;
            std::optional<unsigned> index = 0u;
            if (digits < kind.size())
                index = parseNumber(kind.substr(digits));
            const DeclarationUsage *found = nullptr;
            for (const DeclarationUsage &u : declarationUsages)
                if (equalsIgnoringCase(kind.substr(0, digits), u.name))
                    found = &u;
            if (!found || !index || *index > 15)
                return fail("unknown vertex input usage dcl_" + std::string(kind));
            usageToken |= found->usage | *index << 16;
        } else if (!kind.empty()) {
            return fail("ps_2_0 declares t# and v# with a plain dcl");
        }
        emit(opDcl, {usageToken, dst});
        return true;
    }

    bool definition(const std::vector<std::string_view> &operands) {
        if (!enterSection(Section::Definitions))
            return false;
        if (operands.size() != 5)
            return fail("def takes a register and four numbers");
        uint32_t dst = 0;
        if (!destination(operands[0], 0, dst))
            return false;
        // The second test is needed because the sampler type 10 has the same low three bits as the
        // constant type 2. The third refuses a partial write mask such as c0.xy.
        if ((dst >> 28 & 7u) != constRegisterType || (dst & 0x1800u) != 0 ||
            (dst >> 16 & 0xFu) != 0xF)
            return fail("def writes a whole c# register");
        std::vector<uint32_t> parameters{dst};
        for (size_t i = 1; i < 5; ++i) {
            // strtof needs a terminated string, which a view into the line is not. The whole text
            // must be used up, so "1.0f" is refused for the letter left over.
            std::string number(operands[i]);
            char *end = nullptr;
            float value = std::strtof(number.c_str(), &end);
            if (number.empty() || *end != '\0')
                return fail("bad number " + number);
            uint32_t bits;
            // The token is the float's bit pattern, not its converted value: 1.0 becomes
            // 0x3F800000.
            std::memcpy(&bits, &value, sizeof bits);
            parameters.push_back(bits);
        }
        emit(opDef, parameters);
        return true;
    }

    bool instruction(std::string_view op, const std::vector<std::string_view> &operands) {
        if (!enterSection(Section::Instructions))
            return false;
        // The name comes first and the modifiers after it, so mul_sat_pp gives three parts.
        // split() returns at least one part, so parts[0] exists.
        std::vector<std::string_view> parts = split(op, '_');
        const Opcode *found = nullptr;
        for (const Opcode &o : opcodes)
            if (equalsIgnoringCase(parts[0], o.name))
                found = &o;
        if (!found)
            return fail("unknown instruction " + std::string(op));
        uint32_t modifiers = 0;
        for (size_t i = 1; i < parts.size(); ++i) {
            const InstructionModifier *m = nullptr;
            for (const InstructionModifier &candidate : instructionModifiers)
                if (equalsIgnoringCase(parts[i], candidate.name))
                    m = &candidate;
            if (!m)
                return fail("unknown modifier _" + std::string(parts[i]));
            modifiers |= m->bits;
        }
        if (operands.size() != found->sources + 1)
            return fail(std::string(found->name) + " takes " +
                        std::to_string(found->sources + 1) + " operands");
        if (found->slot == SlotKind::Texture && version_->kind != ShaderKind::Pixel)
            return fail(std::string(found->name) + " is a pixel shader instruction");
        // The first place is kept for the destination, which also carries the modifiers; the
        // sources follow in the order of the text.
        std::vector<uint32_t> parameters(1);
        if (!destination(operands[0], modifiers, parameters[0]))
            return false;
        for (size_t i = 1; i < operands.size(); ++i) {
            uint32_t token = 0;
            if (!source(operands[i], token))
                return false;
            parameters.push_back(token);
        }
        // Counted only once the operands are valid and before anything is emitted, so an
        // instruction over the budget adds no tokens. Declarations and definitions use no slots.
        if (!countSlot(found->slot))
            return false;
        emit(found->code, parameters);
        return true;
    }

    bool countSlot(SlotKind slot) {
        if (slot == SlotKind::Texture) {
            // Raised before the comparison, so the limit itself is still allowed: the 32nd texld
            // in ps_2_0 passes and the 33rd fails.
            if (++textureSlots > version_->maxTexture)
                return fail(std::string("more than ") + std::to_string(version_->maxTexture) +
                            " texture instructions in " + version_->name);
        } else if (++arithmeticSlots > version_->maxArithmetic) {
            return fail(std::string("more than ") + std::to_string(version_->maxArithmetic) +
                        " arithmetic instructions in " + version_->name);
        }
        return true;
    }

    AssembledShader &shader_;
    const ShaderVersion *version_ = nullptr;
    Section section_ = Section::Declarations;
    unsigned arithmeticSlots = 0;
    unsigned textureSlots = 0;
    std::string why_;
};

} // namespace

// Earlier contents of shader are dropped first. After a failure it holds the tokens and bindings
// gathered up to the faulty line, without an end token, so it is of use only when the result is
// true. error is written only on failure.
bool assembleShader(std::string_view text, AssembledShader &shader, std::string &error) {
    shader = AssembledShader();
    Assembler assembler(shader);
    return assembler.run(text, error);
}

} // namespace effect_writer
