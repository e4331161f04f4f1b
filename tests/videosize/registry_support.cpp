/*
 * Prepares, reads back and removes the registry values the tests need, directly through the
 * registry API so that results do not depend on the program under test. All paths are below
 * HKEY_LOCAL_MACHINE, so the tests need the right to write there. Access restricted by
 * denyWrites() has to be opened again before other writes, which clearVideoKeys() does on its own
 * before deleting.
 */
#include "registry_support.h"

#include <sddl.h>

const char videoParentPath[] = "Software\\Halvorn Interactive";
const char videoKeyPath[] = "Software\\Halvorn Interactive\\Video Player";

namespace {

bool setAccess(const char *path, const char *sddl)
{
    HKEY key;
    // Asks for nothing but WRITE_DAC, so this still opens a key on which denyWrites() has left few
    // other rights.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, WRITE_DAC, &key) != ERROR_SUCCESS)
        return false;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool done = false;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                             nullptr)) {
        done = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
        LocalFree(descriptor);
    }
    RegCloseKey(key);
    return done;
}

} // namespace

DWORD RegistryValue::dword() const
{
    // 0xFFFFFFFF stands for "no proper DWORD". A stored 0xFFFFFFFF looks the same, so check the
    // type where that matters.
    if (!present || type != REG_DWORD || data.size() != sizeof(DWORD))
        return 0xFFFFFFFF;
    DWORD value;
    memcpy(&value, data.data(), sizeof value);
    return value;
}

void clearVideoKeys()
{
    // Results are ignored because the keys may not exist, which is the normal case before a test.
    allowAllAccess(videoParentPath);
    allowAllAccess(videoKeyPath);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, videoParentPath);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, videoParentPath);
}

bool keyExists(const char *path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool seedValue(const char *path, const char *name, DWORD type, const void *data, DWORD size)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG result = RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool seedDword(const char *name, DWORD value)
{
    return seedValue(videoKeyPath, name, REG_DWORD, &value, sizeof value);
}

bool seedString(const char *name, const std::string &text)
{
    // The added 1 stores the terminator along with the text.
    return seedValue(videoKeyPath, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

RegistryValue queryValue(const char *path, const char *name)
{
    RegistryValue value;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    // The first call only asks for the size, the second fetches the data, and the final resize
    // trims to what was really read. Until both succeed, present is not set to true here.
    if (RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        if (RegQueryValueExA(key, name, nullptr, &value.type, value.data.data(), &size) ==
            ERROR_SUCCESS) {
            value.present = true;
            value.data.resize(size);
        }
    }
    RegCloseKey(key);
    return value;
}

RegistryValue queryVideoValue(const char *name)
{
    return queryValue(videoKeyPath, name);
}

// DELETE and WRITE_DAC stay granted so that allowAllAccess() can undo this and the key can be
// removed.
bool denyWrites(const char *path)
{
    // Everyone: KEY_READ, DELETE and WRITE_DAC, nothing more; protected from inherited rights.
    return setAccess(path, "D:P(A;;0x00070019;;;WD)");
}

bool allowAllAccess(const char *path)
{
    return setAccess(path, "D:(A;;KA;;;WD)");
}

bool createVolatileParent()
{
    HKEY key;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, videoParentPath, 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    // An existing key would merely be opened and keep its own kind, so only a newly created one
    // counts as success.
    return disposition == REG_CREATED_NEW_KEY;
}
