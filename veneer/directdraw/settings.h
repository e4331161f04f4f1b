#pragma once
#include <windows.h>

// The application and desktop mode fields of the settings record that the entry points
// keep up to date.
struct Settings {
    DWORD appWidth = 0;
    DWORD appHeight = 0;
    DWORD appBitsPerPixel = 0;
    DWORD appRefreshRate = 0;
    DWORD desktopWidth = 0;
    DWORD desktopHeight = 0;
    DWORD desktopRefreshRate = 0;
};

extern Settings settings;

// After load: the application and the desktop start in the screen's current mode.
void takeDesktopModeAtLoad();
// After the device's owner is gone: a later DirectDraw object starts from the screen's mode.
void applyScreenModeToSettings(DWORD width, DWORD height, DWORD refreshRate);
