// main() for the Windows GoogleTest programs. It ends the process with TerminateProcess
// once the report is written: Wine 8 now and then crashes while it tears down threads after
// main has returned, which would turn a passing run into a failure. Tests of DLL detach
// call FreeLibrary themselves.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>

#include "wine_test_main.h"

int runAllTestsAndExit(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    return result;
}

