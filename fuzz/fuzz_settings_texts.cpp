// libFuzzer target: the reading of vantune.ini's key texts (settings_input.h gives the
// layout of the input).
#include <cstdint>
#include <cstdlib>

#include "settings_input.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    SettingsInput in = SettingsInputReader(input, size).read();
    loadSettingsFrom(in.settings, in.attempt, in.windowed, in.adapterModes, in.texts);
    check(static_cast<uint32_t>(in.settings.presentationSetting) <= 2);
    check(static_cast<uint32_t>(in.settings.antialiasingSetting) <= 4);

    for (const std::u16string &text : in.texts) {
        const DisplayMode mode = parseModeString(text);
        check(compareModeStrings(text, text) == 0);
        (void)formatModeString(mode);
    }
    return 0;
}
