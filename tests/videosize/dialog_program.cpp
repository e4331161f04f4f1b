/*
 * Runs videosize.exe as a separate process and operates its dialog through window messages and
 * simulated keys. start() launches the program from the test executable's own folder and polls
 * until its dialog is visible. The handles it keeps in process_ and dialog_ are what the other
 * methods work on, so it has to succeed before they are used. The program reacts in its own time,
 * so posted clicks and keys are followed by waitFor() or waitForExit() before a result is read.
 */
#include "dialog_program.h"

#include <cstring>

bool waitFor(const std::function<bool()> &condition, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        if (condition())
            return true;
        // The unsigned difference survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 it
        // gives 32 ms. The condition is tested first, so even a timeout of 0 gets one try.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(5);
    }
}

std::string windowText(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string windowClass(HWND window)
{
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string programPath(const char *fileName)
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    char *slash = strrchr(path, '\\');
    // The folder keeps its trailing backslash; without any backslash it is empty and the bare file
    // name is returned.
    std::string folder(path, slash ? slash + 1 : path);
    return folder + fileName;
}

namespace {

struct WindowSearch {
    DWORD threadId;
    HWND owner;
    std::vector<HWND> found;
};

// Returns TRUE even for windows it skips, because FALSE would end the enumeration. A null owner in
// the search accepts each top-level window of the thread.
BOOL CALLBACK collectWindow(HWND window, LPARAM param)
{
    auto *search = reinterpret_cast<WindowSearch *>(param);
    if (GetWindowThreadProcessId(window, nullptr) != search->threadId)
        return TRUE;
    if (search->owner == nullptr || GetWindow(window, GW_OWNER) == search->owner)
        search->found.push_back(window);
    return TRUE;
}

// Under Wine on a display without a window manager, hiding a window the manager is supposed
// to manage waits two seconds for an answer that never comes, so every test would end slowly.
// The program's windows are left unmanaged instead; nothing manages them there anyway.
void leaveWindowsUnmanaged()
{
    // Only Wine's ntdll exports this function, so on Windows the registry is left untouched.
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr)
        return;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\videosize.exe\\X11 Driver",
                        0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    // The size of 2 counts the letter and its terminator.
    RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE *>("N"), 2);
    RegCloseKey(key);
}

} // namespace

DialogProgram::~DialogProgram()
{
    if (process_.hProcess == nullptr)
        return;
    if (running()) {
        TerminateProcess(process_.hProcess, 99);
        // Termination is asynchronous; waiting keeps a dying program from overlapping with the
        // next test.
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

bool DialogProgram::start()
{
    // The setting has to be stored before the program creates its windows.
    leaveWindowsUnmanaged();
    std::string path = programPath("videosize.exe");
    std::string commandLine = "\"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_))
        return false;
    WaitForInputIdle(process_.hProcess, 10000);
    return waitFor([this] {
        WindowSearch search = {process_.dwThreadId, nullptr, {}};
        EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
        for (HWND window : search.found) {
            if (windowClass(window) == "VIDSIZECLASS" && IsWindowVisible(window)) {
                dialog_ = window;
                return true;
            }
        }
        // An early exit of the program also ends the polling, so dialog_ tells the two outcomes
        // apart.
        return !running();
    }) && dialog_ != nullptr;
}

bool DialogProgram::isChecked(int id) const
{
    return SendMessageA(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void DialogProgram::clickNow(int id)
{
    SendMessageA(control(id), BM_CLICK, 0, 0);
}

void DialogProgram::click(int id)
{
    PostMessageA(control(id), BM_CLICK, 0, 0);
}

bool DialogProgram::pressKeys(const std::vector<WORD> &keys)
{
    // Simulated keys go to whichever window is in the foreground, so nothing is sent until that is
    // the dialog.
    SetForegroundWindow(dialog_);
    if (!waitFor([this] { return GetForegroundWindow() == dialog_; }, 5000))
        return false;
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC));
        inputs.push_back(input);
    }
    // Keys are released in reverse order: {VK_MENU, VK_F4} becomes Alt down, F4 down, F4 up, Alt
    // up.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = *key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyA(*key, MAPVK_VK_TO_VSC));
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

bool DialogProgram::running() const
{
    return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD DialogProgram::waitForExit(DWORD timeoutMs)
{
    if (WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return STILL_ACTIVE;
    // The process has ended here, so its real exit code replaces this initial value.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
}

std::vector<HWND> DialogProgram::ownedWindows() const
{
    WindowSearch search = {process_.dwThreadId, dialog_, {}};
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
