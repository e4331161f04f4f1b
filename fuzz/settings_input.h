#pragma once
// The settings fuzzer's input, front to back: attempt, window mode, the application and
// desktop modes, the adapter's modes (some not reported), then the eight value texts of
// vantune.ini's keys as UTF-16, separated by U+FFFF. Shared by the target and the writer
// of its seeds.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/settings_geometry.h"

struct SettingsInput {
    uint32_t attempt = 0;
    bool windowed = false;
    Settings settings{};
    std::vector<std::optional<DisplayMode>> adapterModes;
    SettingsTexts texts;
};

class SettingsInputReader {
public:
    SettingsInputReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    SettingsInput read() {
        SettingsInput in;
        in.attempt = byte() % 5;
        in.windowed = byte() & 1;
        in.settings.appWidth = modeSize();
        in.settings.appHeight = modeSize();
        in.settings.appBitsPerPixel = byte() % 33;
        in.settings.appRefreshRate = byte();
        in.settings.desktopWidth = modeSize();
        in.settings.desktopHeight = modeSize();
        in.adapterModes.resize(byte() % 25);
        for (auto &mode : in.adapterModes) {
            const bool reported = byte() & 1;
            const DisplayMode m{modeSize(), modeSize(), byte()};
            if (reported) mode = m;
        }
        size_t key = 0;
        while (size_ - at_ >= 2 && key < settingsKeyCount) {
            const char16_t unit = static_cast<char16_t>(unit16());
            if (unit == 0xFFFF) ++key;
            // GetPrivateProfileStringW hands back at most the buffer less its terminator.
            else if (in.texts[key].size() < settingsValueCapacity - 1) in.texts[key].push_back(unit);
        }
        return in;
    }

private:
    uint32_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t unit16() { return byte() | byte() << 8; }
    // Sizes as a display reports them; the texts are what the fuzzer is about.
    uint32_t modeSize() { return unit16() % 16385; }

    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// The inverse, for seeds.
inline std::vector<uint8_t> writeSettingsInput(const SettingsInput &in) {
    std::vector<uint8_t> out;
    auto byte = [&](uint32_t v) { out.push_back(static_cast<uint8_t>(v)); };
    auto unit16 = [&](uint32_t v) { byte(v); byte(v >> 8); };
    byte(in.attempt);
    byte(in.windowed);
    unit16(in.settings.appWidth);
    unit16(in.settings.appHeight);
    byte(in.settings.appBitsPerPixel);
    byte(in.settings.appRefreshRate);
    unit16(in.settings.desktopWidth);
    unit16(in.settings.desktopHeight);
    byte(static_cast<uint32_t>(in.adapterModes.size()));
    for (const auto &mode : in.adapterModes) {
        const DisplayMode m = mode.value_or(DisplayMode{0, 0, 0});
        byte(mode.has_value());
        unit16(m.width);
        unit16(m.height);
        byte(m.refreshRate);
    }
    for (size_t k = 0; k < settingsKeyCount; ++k) {
        for (char16_t c : in.texts[k]) unit16(c);
        unit16(0xFFFF);
    }
    return out;
}
