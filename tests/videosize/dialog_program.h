#pragma once

// videosize.exe started from the test, its dialog found and driven from outside.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Polls until condition holds; false when it did not within timeoutMs.
bool waitFor(const std::function<bool()> &condition, DWORD timeoutMs = 10000);

std::string windowText(HWND window);
std::string windowClass(HWND window);

class DialogProgram {
public:
    DialogProgram() = default;
    DialogProgram(const DialogProgram &) = delete;
    DialogProgram &operator=(const DialogProgram &) = delete;
    // Ends the program if a failed test left it running.
    ~DialogProgram();

    // Starts the program and waits for its dialog; use with ASSERT_TRUE.
    bool start();

    HWND dialog() const { return dialog_; }
    HWND control(int id) const { return GetDlgItem(dialog_, id); }
    bool isChecked(int id) const;

    // A click that is over when this returns; only for buttons that open nothing modal.
    void clickNow(int id);
    // A click the program carries out in its own time (OK may open a message box).
    void click(int id);
    // Keys pressed together through the keyboard input of the system, e.g. {VK_MENU, VK_F4}.
    bool pressKeys(const std::vector<WORD> &keys);

    bool running() const;
    // The exit code, or STILL_ACTIVE when the program did not end within timeoutMs.
    DWORD waitForExit(DWORD timeoutMs = 10000);

    // Top-level windows of the program's thread owned by the dialog (message boxes).
    std::vector<HWND> ownedWindows() const;

private:
    PROCESS_INFORMATION process_ = {};
    HWND dialog_ = nullptr;
};

std::string programPath(const char *fileName);
