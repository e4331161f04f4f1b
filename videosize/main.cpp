// videosize: a one-dialog tool that shows and stores the video playback size.
#include <windows.h>

#include "resource.h"
#include "video_setting.h"

namespace {

const char className[] = "VIDSIZECLASS";
const char caption[] = "Video Size";
const char settingKey[] = "Video Player";

const int modeSmall = 256;
const int modeLarge = 514;
const int modeDefault = 512;
// Tells the two sizes apart when a stored mode is read: 514 & 0x200 is nonzero, 256 & 0x200 is
// zero. The default, 512, has the bit too, so a machine with no stored setting shows the large
// choice.
const int modeLargeBit = 0x200;
const int settingVersion = 3;

void storeChoice(HWND dialog)
{
    int mode = IsDlgButtonChecked(dialog, IDC_LARGE) ? modeLarge : modeSmall;
    // The version is written only once the mode has been stored. If the second write fails, the
    // new mode stays in the registry although the user sees the error.
    if (writeVideoSetting(settingKey, "Mode", mode) &&
        writeVideoSetting(settingKey, "Version", settingVersion)) {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        return;
    }
    // The dialog stays open: the user may try again (for instance with more rights) or cancel.
    MessageBoxA(dialog, "Unable to store the video size in the registry!", caption, MB_ICONERROR);
}

} // namespace

LRESULT CALLBACK videoSizeDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        int mode = modeDefault;
        // The result can be ignored: a failed read leaves mode untouched, so the default stands.
        readVideoSetting(settingKey, "Mode", &mode);
        CheckRadioButton(hwnd, IDC_SMALL, IDC_LARGE, (mode & modeLargeBit) ? IDC_LARGE : IDC_SMALL);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            storeChoice(hwnd);
        else if (LOWORD(wParam) == IDCANCEL)
            PostMessageA(hwnd, WM_CLOSE, 0, 0);
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    }
    // WM_CLOSE included: DefWindowProcA destroys the dialog, which ends the message loop.
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = videoSizeDialogProc;
    windowClass.cbClsExtra = 0;
    // Windows keeps its own dialog data in these extra bytes, so a class used for a dialog must
    // reserve them.
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = hInstance;
    windowClass.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(IDI_VIDEOSIZE));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);

    // The class's window procedure is the dialog procedure as well.
    HWND dialog = CreateDialogParamA(hInstance, MAKEINTRESOURCEA(IDD_VIDEOSIZE), nullptr,
                                     reinterpret_cast<DLGPROC>(videoSizeDialogProc), 0);
    if (dialog == nullptr) {
        MessageBoxA(nullptr, "Unable to create dialog!", caption, MB_ICONERROR);
        return 1;
    }

    MSG msg = {};
    // GetMessageA returns 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // Handles Tab, the arrow keys, Enter and Escape for the dialog. A message it has processed
        // is already dispatched and must not be dispatched again.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return static_cast<int>(msg.wParam);
}
