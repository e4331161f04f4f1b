#pragma once

// Runs every registered test and ends the process with the result.
int runAllTestsAndExit(int argc, char **argv);
