// Stays alive for the whole test run, so that Wine's desktop and services are not started
// again for every test program. It also records the current display mode in the registry
// once: Wine restores a mode changed by a test only when a mode was stored that way.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        ChangeDisplaySettingsA(&mode, CDS_UPDATEREGISTRY);
    }
    for (;;)
        Sleep(INFINITE);
}
