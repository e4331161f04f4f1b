#pragma once

// The program's registry key, seeded, read and cleared by the tests.
#include <windows.h>

#include <string>
#include <vector>

extern const char videoParentPath[]; // Software\Halvorn Interactive
extern const char videoKeyPath[];    // Software\Halvorn Interactive\Video Player

struct RegistryValue {
    bool present = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    DWORD dword() const; // the data as a REG_DWORD; 0xFFFFFFFF when it is not one
};

// Removes everything below Software\Halvorn Interactive, rights denied by a test included.
void clearVideoKeys();
bool keyExists(const char *path);

// Creates the key when needed and stores the value; false when that failed.
bool seedValue(const char *path, const char *name, DWORD type, const void *data, DWORD size);
bool seedDword(const char *name, DWORD value);
bool seedString(const char *name, const std::string &text); // stored with its terminator
RegistryValue queryValue(const char *path, const char *name);
RegistryValue queryVideoValue(const char *name);

// Leaves the key readable (and its rights changeable and the key deletable) but refuses every
// write: creating subkeys, setting values.
bool denyWrites(const char *path);
bool allowAllAccess(const char *path);

// Software\Halvorn Interactive as a volatile key without subkeys: the registry then refuses to
// create the lasting key "Video Player" below it.
bool createVolatileParent();
