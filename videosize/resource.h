#pragma once

// Shared by the resource script and the program.
#define IDI_VIDEOSIZE 101
#define IDD_VIDEOSIZE 101
#define IDC_SMALL 1000
#define IDC_LARGE 1001
