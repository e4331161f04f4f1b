// main() for the test programs of the library: before any test runs, the ddraw.dll that
// answered the program's imports must be ours.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <string>

#include "wine_test_main.h"

#include <ddraw.h>
#include "loaded_module.h"

int main(int argc, char **argv)
{
    // Touch an import so that the library is surely mapped.
    volatile auto create = &DirectDrawCreate;
    (void)create;
    std::string why;
    if (!loadedDdrawIsVeneer(&why)) {
        fprintf(stderr, "refusing to run: %s\n", why.c_str());
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
        return 3;
    }
    return runAllTestsAndExit(argc, argv);
}
