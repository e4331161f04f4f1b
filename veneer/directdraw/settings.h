#pragma once
// The one settings record of the process and loadSettings, which reads vantune.ini beside the
// game's executable into it. What the values mean and how the derived ones follow is pure
// code in core/settings_geometry.h.
#include <windows.h>

#include "core/settings_geometry.h"

extern Settings settings;

// Reads the settings file and derives the display mode, scales and offsets for one attempt of
// device creation (settingsAttemptFirst ... settingsAttemptDesktop). Under apiLock.
void loadSettings(DWORD attempt);

// After load: the application and the desktop start in the screen's current mode.
void takeDesktopModeAtLoad();
// After the device's owner is gone: a later DirectDraw object starts from the screen's mode.
void applyScreenModeToSettings(DWORD width, DWORD height, DWORD refreshRate);
