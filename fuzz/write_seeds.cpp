// Writes the fuzzers' seed corpus (fuzz/corpus/<target>/) from the buffers the unit tests
// build, from typical vantune.ini values and from a few blits: write_seeds <fuzz/corpus folder>.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "../tests/core/execute_buffer_cases.h"
#include "settings_input.h"

namespace {

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports a
    // failure to write out buffered bytes.
    return std::fclose(f) == 0 && ok;
}

// Turns a case's name into a plain file name: "a b/c" becomes "a-b-c". Names that differ only in
// such characters would share one file.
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
        // The raw structure goes first and the buffer right after it, the order in which the
        // target takes them apart.
        std::vector<uint8_t> bytes(sizeof c.data);
        std::memcpy(bytes.data(), &c.data, sizeof c.data);
        bytes.insert(bytes.end(), c.buffer.begin(), c.buffer.end());
        // &= goes on to the remaining seeds after a failure and keeps it for the exit status.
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
        // The first letter picks the variant: "mode-windowed" gets attempt 3 and a window, the
        // other names attempt 0 and no window.
        in.attempt = t.name[0] == 'm' ? 3 : 0;
        in.windowed = t.name[0] == 'm';
        in.settings.appWidth = 640;
        in.settings.appHeight = 480;
        in.settings.appBitsPerPixel = 16;
        in.settings.desktopWidth = 1920;
        in.settings.desktopHeight = 1080;
        // The nullopt entry is written as a mode that is not reported, so the reader's path for
        // those is covered too.
        in.adapterModes = {DisplayMode{640, 480, 60}, DisplayMode{800, 600, 60}, std::nullopt,
                           DisplayMode{1024, 768, 60}, DisplayMode{1920, 1080, 60}};
        in.texts = t.texts;
        ok &= writeFile(top + "/fuzz_settings_texts/" + t.name, writeSettingsInput(in));
    }

    // The blitter: a fill, copies by rows and pixel by pixel into padded rows, a copy within
    // one surface and rectangles at the ends of the 32-bit range (layout in fuzz_blit.cpp).
    struct Blit {
        const char *name;
        // Raw bytes before the reader's arithmetic: in the first seed 1 means 2 bytes a pixel, 7
        // and 7 an 8x8 source, and 20 and 15 a 21x16 destination.
        uint8_t header[9];
        int32_t rects[8];
        bool wide;
    };
    const Blit blits[] = {
        {"fill-of-padded-rows", {1, 7, 7, 4, 20, 15, 2, 0, 0}, {0, 0, 0, 0, -3, 2, 30, 9}, false},
        {"copy-of-equal-size-into-padded-rows", {3, 9, 5, 0, 11, 8, 5, 1, 0}, {0, 0, 10, 6, 5, 5, 15, 11}, false},
        {"stretched-mirrored-keyed-copy", {2, 6, 4, 3, 19, 19, 1, 2, 0x1F}, {-2, -1, 9, 6, 1, 2, 19, 25}, false},
        {"overlapping-copy-within-one-surface", {0, 3, 3, 0, 32, 16, 7, 3, 0}, {0, 0, 20, 10, 3, 2, 23, 12}, false},
        {"wide-rectangles", {1, 4, 4, 0, 5, 5, 0, 1, 0x20},
         {INT32_MIN, 0, INT32_MAX, 5, 0, INT32_MIN, 6, INT32_MAX}, true},
    };
    for (const Blit &b : blits) {
        std::vector<uint8_t> bytes(b.header, b.header + sizeof b.header);
        // Low byte first, as the target's reader expects: -3 in two bytes is FD FF, which it
        // extends back to -3.
        auto put = [&bytes](uint32_t value, int count) {
            for (int i = 0; i < count; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
        };
        for (int32_t value : b.rects) put(uint32_t(value), b.wide ? 4 : 2);
        // Three key values, then the fill colour. The target builds its ranges from pairs of keys,
        // so the source key runs from 0x10 to 0x30.
        for (uint32_t value : {0x10u, 0x20u, 0x30u, 0x44332211u}) put(value, 4);
        // More than any seed above needs; the largest, the stretched copy, takes 105 source and
        // 1200 destination bytes.
        for (int i = 0; i < 4096; ++i) bytes.push_back(uint8_t(i * 37));
        ok &= writeFile(top + "/fuzz_blit/" + b.name, bytes);
    }
    return ok ? 0 : 1;
}
