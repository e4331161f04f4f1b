// Writes the fuzzers' seed corpus (fuzz/corpus/<target>/) from the buffers the unit tests
// build and from typical vantune.ini values: write_seeds <fuzz/corpus folder>.
#include <cctype>
#include <cstdio>
#include <string>

#include "../tests/core/execute_buffer_cases.h"
#include "settings_input.h"

namespace {

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string fileName(std::string name) {
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
    return name;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds <corpus folder>\n");
        return 2;
    }
    const std::string top = argv[1];
    bool ok = true;
    for (const ExecuteCase &c : executeBufferCases()) {
        std::vector<uint8_t> bytes(sizeof c.data);
        std::memcpy(bytes.data(), &c.data, sizeof c.data);
        bytes.insert(bytes.end(), c.buffer.begin(), c.buffer.end());
        ok &= writeFile(top + "/fuzz_execute_buffer/" + fileName(c.name), bytes);
    }

    struct Texts {
        const char *name;
        SettingsTexts texts;
    };
    const Texts settings[] = {
        {"defaults", {}},
        {"desktop-fullscreen", {u"desktop", u"fullscreen", u"disabled", u"integer", u"enabled",
                                u"1.2", u"enabled", u"msaa_4x"}},
        {"mode-windowed", {u"1024x768@60", u"windowed", u"enabled", u"fit", u"disabled", u"0.5",
                           u"disabled", u"msaa_2x"}},
        {"odd-values", {u"800x600", u"Windowed", u" fit", u"integer ", u"", u"1.55", u"yes",
                        u"msaa_8x"}},
    };
    for (const Texts &t : settings) {
        SettingsInput in;
        in.attempt = t.name[0] == 'm' ? 3 : 0;
        in.windowed = t.name[0] == 'm';
        in.settings.appWidth = 640;
        in.settings.appHeight = 480;
        in.settings.appBitsPerPixel = 16;
        in.settings.desktopWidth = 1920;
        in.settings.desktopHeight = 1080;
        in.adapterModes = {DisplayMode{640, 480, 60}, DisplayMode{800, 600, 60}, std::nullopt,
                           DisplayMode{1024, 768, 60}, DisplayMode{1920, 1080, 60}};
        in.texts = t.texts;
        ok &= writeFile(top + "/fuzz_settings_texts/" + t.name, writeSettingsInput(in));
    }
    return ok ? 0 : 1;
}
