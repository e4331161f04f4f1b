#pragma once
#include <windows.h>
#include <string>

// The product name in the version block of a loaded module, read from the module's own
// resources (not from a file path: under Wine a built-in DLL reports the path of the file
// it stands in for).
std::wstring productNameOfModule(HMODULE module);

// True when the ddraw.dll mapped into this process is this project's library. Every test
// of the library checks this first, so that a run can never pass on the system's ddraw.
bool loadedDdrawIsVeneer(std::string *why);
