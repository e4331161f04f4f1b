/*
 * Serialises an effect as a tag, the size of a data area, that area, then a header and the
 * resources. While write() walks parameters and techniques in order, the helpers append types,
 * names and values to the data area and return byte offsets, which the header stores. States can
 * also add a resource on the way. Data, resources and object ids pile up in members shared by the
 * helpers, so one writer object serves a single write().
 */
#include "effect_file.h"

#include <cstring>

namespace effect_writer {
namespace {

// Stands in the technique field of a resource that belongs to a sampler parameter instead of a
// pass.
constexpr uint32_t noTechnique = 0xFFFFFFFF;
constexpr uint32_t noElement = 0xFFFFFFFF;

enum ResourceUsage : uint32_t { ShaderBytecode = 0, ParameterReference = 1 };

// The tail of the last word is filled with zeros: five bytes take two words.
void appendBytes(std::vector<uint32_t> &words, const void *bytes, size_t size) {
    size_t start = words.size();
    words.resize(start + (size + 3) / 4, 0);
    std::memcpy(words.data() + start, bytes, size);
}

class EffectFile {
public:
    explicit EffectFile(const Effect &effect) : effect_(effect) {}

    std::vector<uint8_t> write() {
        // Every anonymous type and absent semantic points at one empty name.
        emptyName_ = name("");
        std::vector<uint32_t> header{static_cast<uint32_t>(effect_.parameters.size()),
                                     static_cast<uint32_t>(effect_.techniques.size()), 0, 0};
        // The object count is unknown until parameters and states have taken their ids, so this
        // slot holds 0 until the walk ends.
        const size_t objectCountAt = 3;
        for (uint32_t p = 0; p < effect_.parameters.size(); ++p) {
            const Parameter &parameter = effect_.parameters[p];
            header.push_back(parameterType(parameter));
            header.push_back(parameterValue(parameter, p));
            header.push_back(0); // flags
            header.push_back(0); // annotations
        }
        for (uint32_t t = 0; t < effect_.techniques.size(); ++t) {
            const Technique &technique = effect_.techniques[t];
            header.push_back(name(technique.name));
            header.push_back(0);
            header.push_back(static_cast<uint32_t>(technique.passes.size()));
            for (uint32_t p = 0; p < technique.passes.size(); ++p) {
                const Pass &pass = technique.passes[p];
                header.push_back(name(pass.name));
                header.push_back(0);
                header.push_back(static_cast<uint32_t>(pass.states.size()));
                for (uint32_t s = 0; s < pass.states.size(); ++s) {
                    uint32_t record[4];
                    // The four record words go straight into the header, while the state's type
                    // and value land in the data area. Technique, pass and position are passed
                    // along to address its resource.
                    state(pass.states[s], t, p, s, record);
                    header.insert(header.end(), record, record + 4);
                }
            }
        }
        // The ids start at 1, so the next free one equals the count with the unused id 0 included.
        header[objectCountAt] = nextObject_;
        header.push_back(0); // strings
        header.push_back(resourceCount_);
        header.insert(header.end(), resources_.begin(), resources_.end());

        // The size counts bytes of the data area alone; the header therefore starts at 8 plus this
        // number.
        std::vector<uint32_t> file{effectTag, static_cast<uint32_t>(data_.size() * 4)};
        file.insert(file.end(), data_.begin(), data_.end());
        file.insert(file.end(), header.begin(), header.end());
        std::vector<uint8_t> bytes(file.size() * 4);
        std::memcpy(bytes.data(), file.data(), bytes.size());
        return bytes;
    }

private:
    // Offsets count from the start of the data area, not of the file.
    uint32_t offset() const { return static_cast<uint32_t>(data_.size() * 4); }

    uint32_t words(std::initializer_list<uint32_t> values) {
        uint32_t at = offset();
        data_.insert(data_.end(), values);
        return at;
    }

    // The stored length includes the terminator: "P0" is written as 3 followed by one padded word.
    // An empty text is a single 0 without characters.
    uint32_t name(const std::string &text) {
        uint32_t at = offset();
        if (text.empty()) {
            data_.push_back(0);
        } else {
            data_.push_back(static_cast<uint32_t>(text.size() + 1));
            appendBytes(data_, text.c_str(), text.size() + 1);
        }
        return at;
    }

    uint32_t parameterType(const Parameter &parameter) {
        uint32_t nameAt = name(parameter.name);
        uint32_t at = words({parameter.type, parameter.parameterClass, nameAt, emptyName_,
                             parameter.elements});
        // Vectors store columns before rows, other numeric classes the reverse, and objects end
        // after five words. The pair must directly follow the record, so nothing may be appended
        // in between.
        if (parameter.parameterClass == ParameterClass::Vector)
            words({parameter.columns, parameter.rows});
        else if (parameter.parameterClass != ParameterClass::Object)
            words({parameter.rows, parameter.columns});
        return at;
    }

    uint32_t parameterValue(const Parameter &parameter, uint32_t index) {
        // Samplers are of class Object too, so this test has to precede the general one below.
        if (parameter.type == ParameterType::Sampler2D) {
            // Each call of state() appends to the data area itself. Collecting the records apart
            // keeps them in one unbroken block behind their count.
            std::vector<uint32_t> records{static_cast<uint32_t>(parameter.samplerStates.size())};
            for (uint32_t s = 0; s < parameter.samplerStates.size(); ++s) {
                uint32_t record[4];
                state(parameter.samplerStates[s], noTechnique, index, s, record);
                records.insert(records.end(), record, record + 4);
            }
            uint32_t at = offset();
            data_.insert(data_.end(), records.begin(), records.end());
            return at;
        }
        if (parameter.parameterClass == ParameterClass::Object)
            return words({nextObject_++});
        uint32_t at = offset();
        // An array of 16 two-column vectors takes 16 * 1 * 2 = 32 zero words; an element count of
        // 0 still means one value.
        uint32_t count = (parameter.elements ? parameter.elements : 1) * parameter.rows *
                         parameter.columns;
        data_.resize(data_.size() + count, 0);
        return at;
    }

    // A state's record: operation, index, type and value offsets. Its shader or reference
    // goes into the resources, addressed by technique, pass (or parameter) and position.
    void state(const State &s, uint32_t technique, uint32_t index, uint32_t position,
               uint32_t record[4]) {
        uint32_t typeAt, valueAt;
        // An integer state holds its number in the value word; other states hold a fresh object id
        // there, and their content travels as a resource.
        if (s.type == ParameterType::Int) {
            typeAt = words({ParameterType::Int, ParameterClass::Scalar, emptyName_, emptyName_, 0,
                            1, 1});
            valueAt = words({s.number});
        } else {
            typeAt = words({s.type, ParameterClass::Object, emptyName_, emptyName_, 0});
            valueAt = words({nextObject_++});
        }
        uint32_t element = noElement;
        // A reference takes precedence over bytecode, and a state with neither gets no resource.
        if (!s.reference.empty()) {
            std::vector<uint32_t> bytes;
            appendBytes(bytes, s.reference.c_str(), s.reference.size() + 1);
            resource(technique, index, element, position, ParameterReference,
                     static_cast<uint32_t>(s.reference.size() + 1), bytes);
        } else if (!s.bytecode.empty()) {
            resource(technique, index, element, position, ShaderBytecode,
                     static_cast<uint32_t>(s.bytecode.size() * 4), s.bytecode);
        }
        record[0] = s.operation;
        record[1] = s.index;
        record[2] = typeAt;
        record[3] = valueAt;
    }

    void resource(uint32_t technique, uint32_t index, uint32_t element, uint32_t position,
                  uint32_t usage, uint32_t size, const std::vector<uint32_t> &bytes) {
        ++resourceCount_;
        // The size is the exact byte count while the payload is padded, so a reader must round up:
        // "g_Texture" with its terminator is 10 bytes in three words.
        resources_.insert(resources_.end(), {technique, index, element, position, usage, size});
        resources_.insert(resources_.end(), bytes.begin(), bytes.end());
    }

    // Only a reference is kept, so the effect must outlive the writer; the one-expression call in
    // writeEffect ensures that.
    const Effect &effect_;
    std::vector<uint32_t> data_;
    std::vector<uint32_t> resources_;
    uint32_t resourceCount_ = 0;
    uint32_t emptyName_ = 0;
    uint32_t nextObject_ = 1; // id 0 stays unused: D3DX uses it as scratch
};

} // namespace

std::vector<uint8_t> writeEffect(const Effect &effect) {
    return EffectFile(effect).write();
}

} // namespace effect_writer
