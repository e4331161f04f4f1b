/*
 * Starts the shared runner with the program's command line unchanged.
 */
#include "wine_test_main.h"

int main(int argc, char **argv)
{
    return runAllTestsAndExit(argc, argv);
}
