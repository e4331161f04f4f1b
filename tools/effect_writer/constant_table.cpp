/*
 * Builds a constant table in a byte buffer and splices it, wrapped as a shader comment, between
 * the version token and the rest of the shader. The header and the records for each binding are
 * reserved first, so their positions are known at once; strings are appended behind them and their
 * offsets written back into the records. Those offsets are bytes from the start of the table, not
 * of the comment. The caller's tokens change only after each binding has passed its checks, so a
 * refusal leaves them as they were.
 */
#include "constant_table.h"

#include <cstring>

namespace effect_writer {
namespace {

constexpr uint32_t commentOpcode = 0xFFFE;
constexpr uint32_t headerSize = 28;
constexpr uint32_t constantInfoSize = 20;
constexpr uint32_t typeInfoSize = 16;
const char creator[] = "Veneer effect_writer";

// Places are handed out as offsets because appending may move the storage. The numeric writers
// fill only bytes that exist already, so grow() has to come first.
class Bytes {
public:
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
    // Two bytes are copied from a 32-bit value, its low half on a little-endian machine; anything
    // above 65535 is cut.
    void u16(uint32_t at, uint32_t value) { put(at, &value, 2); }
    void u32(uint32_t at, uint32_t value) { put(at, &value, 4); }
    uint32_t string(const std::string &text) {
        uint32_t at = size();
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
        return at;
    }
    void grow(uint32_t count) { bytes_.resize(bytes_.size() + count, 0); }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

private:
    void put(uint32_t at, const void *value, size_t count) {
        std::memcpy(bytes_.data() + at, value, count); // little-endian build machines only
    }
    std::vector<uint8_t> bytes_;
};

// The first parameter with the name wins; the pointer refers into the caller's vector.
const Parameter *findParameter(const std::vector<Parameter> &parameters, const std::string &name) {
    for (const Parameter &p : parameters)
        if (p.name == name)
            return &p;
    return nullptr;
}

const char *targetName(uint32_t versionToken) {
    return (versionToken >> 16) == 0xFFFF ? "ps_2_0" : "vs_2_0";
}

} // namespace

bool withConstantTable(const AssembledShader &shader, const std::vector<Parameter> &parameters,
                       std::vector<uint32_t> &tokens, std::string &error) {
    // An empty token list makes at() throw instead of returning false.
    const uint32_t version = shader.tokens.at(0);
    const uint32_t count = static_cast<uint32_t>(shader.bindings.size());
    Bytes table;
    // Two bindings reserve 28 + 2 * 36 = 100 bytes: constant records at 28 and 48, type records at
    // 68 and 84, strings from 100 on. The fields left unset below stay zero.
    table.grow(headerSize + count * (constantInfoSize + typeInfoSize));
    const uint32_t infoAt = headerSize;
    const uint32_t typeAt = headerSize + count * constantInfoSize;
    for (uint32_t i = 0; i < count; ++i) {
        const ConstantBinding &binding = shader.bindings[i];
        const Parameter *parameter = findParameter(parameters, binding.name);
        if (!parameter) {
            error = "the shader binds " + binding.name + ", which is no parameter of the effect";
            return false;
        }
        bool sampler = parameter->type == ParameterType::Sampler2D;
        // One row of at most four columns fits a single float register; matrices, textures and
        // integers are refused here.
        bool numeric = parameter->type == ParameterType::Float && parameter->columns <= 4 &&
                       parameter->rows == 1;
        if ((sampler && binding.set != RegisterSet::Sampler) ||
            (numeric && binding.set != RegisterSet::Float4) || (!sampler && !numeric)) {
            error = "the register bound to " + binding.name + " does not fit its type";
            return false;
        }
        uint32_t elements = parameter->elements ? parameter->elements : 1;
        // Each element of a float vector array takes a register of its own.
        uint32_t registers = sampler ? 1 : elements;
        uint32_t info = infoAt + i * constantInfoSize;
        uint32_t type = typeAt + i * typeInfoSize;
        // The string is appended before u32 writes, so the offset and the storage are both settled
        // by then.
        table.u32(info + 0, table.string(binding.name));
        table.u16(info + 4, static_cast<uint32_t>(binding.set));
        table.u16(info + 6, binding.registerIndex);
        table.u16(info + 8, registers);
        table.u32(info + 12, type);
        table.u16(type + 0, parameter->parameterClass);
        table.u16(type + 2, parameter->type);
        table.u16(type + 4, parameter->rows);
        table.u16(type + 6, parameter->columns);
        table.u16(type + 8, elements);
    }
    table.u32(0, headerSize);
    table.u32(4, table.string(creator));
    table.u32(8, version);
    table.u32(12, count);
    table.u32(16, count ? infoAt : 0);
    table.u32(24, table.string(targetName(version)));

    std::vector<uint32_t> body{constantTableTag};
    // The table is rounded up to whole tokens: 101 bytes take 26, and one more holds the tag.
    body.resize(1 + (table.size() + 3) / 4, 0);
    std::memcpy(body.data() + 1, table.bytes().data(), table.size());

    // The output must not be the shader's own token vector, which is still read below.
    tokens.clear();
    tokens.push_back(version);
    // The upper half holds the comment's length in tokens, the tag included but not this token, so
    // a reader can skip it.
    tokens.push_back(commentOpcode | static_cast<uint32_t>(body.size()) << 16);
    tokens.insert(tokens.end(), body.begin(), body.end());
    tokens.insert(tokens.end(), shader.tokens.begin() + 1, shader.tokens.end());
    return true;
}

} // namespace effect_writer
