#pragma once

#include <windows.h>

// Values under HKEY_LOCAL_MACHINE\Software\Halvorn Interactive\<subkey>. A subkey that would
// make the path longer than 259 characters is cut.

// 1 when the value was read, else 0. REG_DWORD and REG_SZ (a decimal number) set *out; a value
// of another type is still read (1) but leaves *out as it was.
int readVideoSetting(const char *subkey, const char *valueName, int *out);

// Stores value as a REG_DWORD, creating the key when needed. 1 when it was written, else 0.
int writeVideoSetting(const char *subkey, const char *valueName, int value);

// The number at the start of REG_SZ data of which `length` bytes are valid. The data need not be
// terminated: a value that fills the query buffer has no terminator in it.
int parseSettingText(const char *data, DWORD length);
