// Stands in for the game's executables and the settings tool: appends one line to the file
// named by VENEER_LAUNCHER_RECORD saying which program ran, its command line and its current
// directory, separated by tabs, in UTF-8.
#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring &text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    wchar_t record[MAX_PATH * 2];
    if (GetEnvironmentVariableW(L"VENEER_LAUNCHER_RECORD", record, MAX_PATH * 2) == 0) {
        return 2;
    }
    wchar_t module[MAX_PATH * 2];
    DWORD moduleLength = GetModuleFileNameW(nullptr, module, MAX_PATH * 2);
    wchar_t folder[MAX_PATH * 2];
    DWORD folderLength = GetCurrentDirectoryW(MAX_PATH * 2, folder);

    std::wstring line = std::wstring(module, moduleLength) + L"\t" + GetCommandLineW() + L"\t" +
                        std::wstring(folder, folderLength) + L"\r\n";
    std::string bytes = utf8(line);

    // Several stand-ins may finish at once; appending writes keep their lines whole.
    for (int attempt = 0; attempt < 100; ++attempt) {
        HANDLE file = CreateFileW(record, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
            CloseHandle(file);
            return 0;
        }
        Sleep(10);
    }
    return 1;
}
