/*
 * Two tables, one of parameters and one of techniques, are turned into an Effect, with shader
 * texts obtained through the caller's readFile. The parameters are filled in first, because each
 * shader's constant table is made against them. For every technique the vertex and pixel texts are
 * read, assembled, checked for their version and stored as pass states. The same assembly results,
 * before the table is added, also go to the caller's list of shader sources. The first failure
 * stops the build, with a message that begins with the file name.
 */
#include "presentation_effect.h"

#include "constant_table.h"
#include "shader_assembler.h"

namespace effect_writer {
namespace {

struct ParameterLayout {
    const char *name;
    uint32_t type;
    uint32_t parameterClass;
    uint32_t elements;
    uint32_t columns;
};

constexpr ParameterLayout parameterLayouts[] = {
    {"g_TextureSize", ParameterType::Float, ParameterClass::Vector, 0, 2},
    {"g_TexelOffset", ParameterType::Float, ParameterClass::Vector, 16, 2},
    {"g_Texture", ParameterType::Texture, ParameterClass::Object, 0, 1},
    {"TextureSampler", ParameterType::Sampler2D, ParameterClass::Object, 0, 1},
};

// The sampler's state list; addressing is left to the caller of the effect.
constexpr const char *samplerName = "TextureSampler";
// Must equal the name of an entry in parameterLayouts, since the sampler's texture state refers to
// the texture by this name and not by an index.
constexpr const char *samplerTexture = "g_Texture";
constexpr uint32_t filterPoint = 1;
constexpr uint32_t filterNone = 0;

struct SamplerStateLayout {
    uint32_t operation;
    uint32_t value;
};

constexpr SamplerStateLayout samplerFilters[] = {
    {StateOperation::MinFilter, filterPoint},
    {StateOperation::MagFilter, filterPoint},
    {StateOperation::MipFilter, filterNone},
};

struct TechniqueLayout {
    const char *name;
    const char *vertexShader;
    const char *pixelShader;
};

// Both techniques share passthrough.vsh, so that file is read and assembled twice in one build but
// listed once among the shader sources.
constexpr TechniqueLayout techniqueLayouts[] = {
    {"NoFilter", "passthrough.vsh", "nofilter.psh"},
    {"Bicubic", "passthrough.vsh", "bicubic.psh"},
};

constexpr const char *passName = "P0";

class Builder {
public:
    Builder(const std::function<bool(const std::string &, std::string &)> &readFile,
            std::vector<ShaderSource> &shaders, std::string &error)
        : readFile_(readFile), shaders_(shaders), error_(error) {}

    bool build(Effect &effect) {
        effect = Effect();
        for (const ParameterLayout &layout : parameterLayouts) {
            Parameter p;
            p.name = layout.name;
            p.type = layout.type;
            p.parameterClass = layout.parameterClass;
            p.elements = layout.elements;
            p.columns = layout.columns;
            // Compares the text, as p.name is a std::string. Only the sampler gets states: first
            // the texture reference, then the filters in table order.
            if (p.name == samplerName) {
                State texture;
                texture.operation = StateOperation::Texture;
                texture.type = ParameterType::Texture;
                texture.reference = samplerTexture;
                p.samplerStates.push_back(texture);
                for (const SamplerStateLayout &filter : samplerFilters) {
                    State s;
                    s.operation = filter.operation;
                    s.number = filter.value;
                    p.samplerStates.push_back(s);
                }
            }
            effect.parameters.push_back(p);
        }
        for (const TechniqueLayout &layout : techniqueLayouts) {
            Pass pass;
            pass.name = passName;
            State vertex, pixel;
            vertex.operation = StateOperation::VertexShader;
            vertex.type = ParameterType::VertexShader;
            pixel.operation = StateOperation::PixelShader;
            pixel.type = ParameterType::PixelShader;
            // The two numbers are the vs_2_0 and ps_2_0 version tokens, so a pixel shader text
            // named in the vertex column is refused. When the vertex shader fails, the pixel
            // shader is not read, and effect keeps what was added so far.
            if (!shader(layout.vertexShader, 0xFFFE0200, effect.parameters, vertex.bytecode) ||
                !shader(layout.pixelShader, 0xFFFF0200, effect.parameters, pixel.bytecode))
                return false;
            pass.states = {vertex, pixel};
            effect.techniques.push_back({layout.name, {pass}});
        }
        return true;
    }

private:
    bool shader(const std::string &fileName, uint32_t expectedVersion,
                const std::vector<Parameter> &parameters, std::vector<uint32_t> &tokens) {
        std::string text;
        if (!readFile_(fileName, text)) {
            error_ = fileName + ": cannot be read";
            return false;
        }
        AssembledShader assembled;
        std::string why;
        if (!assembleShader(text, assembled, why)) {
            error_ = fileName + ": " + why;
            return false;
        }
        // The first token exists here: assembleShader succeeds only after a version line, which
        // puts its token at the front.
        if (assembled.tokens[0] != expectedVersion) {
            error_ = fileName + ": wrong shader version for its state";
            return false;
        }
        if (!withConstantTable(assembled, parameters, tokens, why)) {
            error_ = fileName + ": " + why;
            return false;
        }
        // Listing by name keeps one entry per file in order of first use: passthrough.vsh,
        // nofilter.psh, bicubic.psh. The tokens stored are the plain assembled ones, not those
        // with the constant table.
        bool known = false;
        for (const ShaderSource &s : shaders_)
            known = known || s.fileName == fileName;
        if (!known)
            shaders_.push_back({fileName, assembled.tokens});
        return true;
    }

    // These refer to the caller's objects, so a Builder must not outlive them.
    const std::function<bool(const std::string &, std::string &)> &readFile_;
    std::vector<ShaderSource> &shaders_;
    std::string &error_;
};

} // namespace

bool buildPresentationEffect(const std::function<bool(const std::string &, std::string &)> &readFile,
                             Effect &effect, std::vector<ShaderSource> &shaders,
                             std::string &error) {
    shaders.clear();
    return Builder(readFile, shaders, error).build(effect);
}

} // namespace effect_writer
