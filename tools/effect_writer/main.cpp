// effect_writer <shader folder> <effect output> [<check folder>]
// Assembles the presentation shaders found in the shader folder and writes the compiled
// effect. With a check folder it also leaves there, for the Wine tests, each shader's text
// beside the bytecode it assembled to (<name>.bin, without the constant table), so that a
// test can compare it with D3DXAssembleShader's.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "presentation_effect.h"

namespace {

bool readFile(const std::string &path, std::string &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// Written under a temporary name and renamed, so that a failed run leaves no half file that
// the build would take as up to date.
bool writeFile(const std::string &path, const void *bytes, size_t size) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char *>(bytes), static_cast<std::streamsize>(size));
        if (!out.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: effect_writer <shader folder> <effect output> [<check folder>]\n");
        return 2;
    }
    const std::string shaderFolder = argv[1];
    auto read = [&](const std::string &name, std::string &text) {
        return readFile(shaderFolder + "/" + name, text);
    };
    effect_writer::Effect effect;
    std::vector<effect_writer::ShaderSource> shaders;
    std::string error;
    if (!effect_writer::buildPresentationEffect(read, effect, shaders, error)) {
        std::fprintf(stderr, "effect_writer: %s/%s\n", shaderFolder.c_str(), error.c_str());
        return 1;
    }
    std::vector<uint8_t> file = effect_writer::writeEffect(effect);
    if (!writeFile(argv[2], file.data(), file.size())) {
        std::fprintf(stderr, "effect_writer: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 4) {
        const std::string checkFolder = argv[3];
        for (const auto &shader : shaders) {
            std::string text;
            read(shader.fileName, text);
            const std::string base = checkFolder + "/" + shader.fileName;
            if (!writeFile(base, text.data(), text.size()) ||
                !writeFile(base + ".bin", shader.bytecode.data(), shader.bytecode.size() * 4)) {
                std::fprintf(stderr, "effect_writer: cannot write into %s\n", checkFolder.c_str());
                return 1;
            }
        }
    }
    return 0;
}
