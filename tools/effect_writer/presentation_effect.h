#pragma once
// The presentation effect of the library's RT_RCDATA 1 resource: its parameters, the
// point sampler, and the techniques "NoFilter" and "Bicubic" with one pass "P0" each, whose
// shaders are assembly texts in veneer/resources/.
#include <functional>
#include <string>
#include <vector>

#include "effect_file.h"

namespace effect_writer {

struct ShaderSource {
    std::string fileName;              // in the shader folder
    std::vector<uint32_t> bytecode;    // as assembled, without a constant table
};

// Reads each shader file through readFile (false: the file cannot be read), assembles it
// and builds the effect. shaders receives every shader file once, in the order of first use.
bool buildPresentationEffect(const std::function<bool(const std::string &, std::string &)> &readFile,
                             Effect &effect, std::vector<ShaderSource> &shaders,
                             std::string &error);

} // namespace effect_writer
