#include "directdraw/settings.h"

Settings settings;

void takeDesktopModeAtLoad()
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) != 1)
        return;
    settings.appWidth = settings.desktopWidth = mode.dmPelsWidth;
    settings.appHeight = settings.desktopHeight = mode.dmPelsHeight;
    settings.appBitsPerPixel = 16;
    settings.appRefreshRate = 0;
    settings.desktopRefreshRate = 0;
}

void applyScreenModeToSettings(DWORD width, DWORD height, DWORD refreshRate)
{
    settings.appWidth = width;
    settings.appHeight = height;
    settings.appBitsPerPixel = 16;
    settings.appRefreshRate = refreshRate;
}
