/*
 * Reads and writes integer settings as registry values under a fixed HKEY_LOCAL_MACHINE path, to
 * which the caller's subkey is appended. Both directions reject empty names, build the path the
 * same way and close the key before judging the result, returning 1 for success and 0 for failure.
 * Writing always stores a REG_DWORD, while reading also accepts decimal text.
 */
#include "video_setting.h"

#include <cstdlib>
#include <cstring>

namespace {

const char basePath[] = "Software\\Halvorn Interactive\\";
const DWORD queryBufferSize = 256;

// path must hold MAX_PATH (260) bytes.
void buildPath(char *path, const char *subkey)
{
    std::memset(path, 0, MAX_PATH);
    std::strcpy(path, basePath);
    // strncat adds its terminator beyond the given count, hence the - 1. The base path takes 29
    // characters, leaving 230 for the subkey; a longer one is cut off.
    std::strncat(path, subkey, MAX_PATH - 1 - std::strlen(path));
}

bool isEmpty(const char *text)
{
    return text == nullptr || text[0] == '\0';
}

} // namespace

int parseSettingText(const char *data, DWORD length)
{
    // Registry text need not end in a zero; the extra zeroed byte terminates even a value of 256
    // bytes.
    char text[queryBufferSize + 1] = {};
    std::memcpy(text, data, length < queryBufferSize ? length : queryBufferSize);
    // strtol, unlike atoi, has a defined result for numbers out of range.
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

int readVideoSetting(const char *subkey, const char *valueName, int *out)
{
    if (isEmpty(subkey) || isEmpty(valueName) || out == nullptr)
        return 0;
    char path[MAX_PATH];
    buildPath(path, subkey);

    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    BYTE data[queryBufferSize] = {};
    DWORD type = REG_NONE;
    DWORD size = queryBufferSize;
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type, data, &size);
    RegCloseKey(key);
    // A value larger than the buffer also ends here, with *out unchanged.
    if (result != ERROR_SUCCESS)
        return 0;

    if (type == REG_SZ) {
        *out = parseSettingText(reinterpret_cast<const char *>(data), size);
    } else if (type == REG_DWORD) {
        DWORD value;
        std::memcpy(&value, data, sizeof value);
        *out = static_cast<int>(value);
    }
    return 1;
}

int writeVideoSetting(const char *subkey, const char *valueName, int value)
{
    if (isEmpty(subkey) || isEmpty(valueName))
        return 0;
    char path[MAX_PATH];
    buildPath(path, subkey);

    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &key, &disposition) != ERROR_SUCCESS)
        return 0;
    DWORD data = static_cast<DWORD>(value);
    LONG result = RegSetValueExA(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&data),
                                 sizeof data);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 1 : 0;
}
