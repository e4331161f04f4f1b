// End-to-end tests of VarkathLauncher.exe: each test starts the real program beside this one,
// with the install folder (whose name has a space in it) seeded in the registry, reads its
// window off the screen, drives it with real mouse and keyboard input and reads back what the
// stand-in programs recorded and what the launcher logged.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>
#include <vector>

namespace {

// Lies under HKEY_LOCAL_MACHINE, so the tests need the right to write there.
const wchar_t *const installKey = L"SOFTWARE\\NORVANE\\Games\\1573092846";
// The launcher's message box carries the same title, so a title alone does not tell the two
// windows apart.
const wchar_t *const windowTitle = L"Varkath Launcher";
// Size of the whole window as GetWindowRect gives it, which is also the size of a captured
// picture.
const int windowWidth = 664;
const int windowHeight = 447;

// ---------------------------------------------------------------------------------------
// Text, files and processes

std::wstring widen(const std::string &text)
{
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or stored, and an empty text measures 0 and comes out empty.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string narrow(const std::wstring &text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring lower(std::wstring text)
{
    for (auto &c : text) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

// Ignores case only. Paths that differ in slash direction, short names or a trailing separator
// count as different.
bool samePath(const std::wstring &a, const std::wstring &b)
{
    return lower(a) == lower(b);
}

std::wstring moduleFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, n);
    // The folder comes back without a trailing separator, so callers append names that begin with
    // a backslash.
    return full.substr(0, full.find_last_of(L"\\/"));
}

std::string readFile(const std::wstring &path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string data;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        data.append(buffer, got);
    }
    CloseHandle(file);
    return data;
}

void removeTree(const std::wstring &folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // Following these two entries would recurse into the same folder or its parent without
            // end.
            if (name == L"." || name == L"..") {
                continue;
            }
            std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &entry));
        // The search holds the folder open, so it has to be closed before the folder can be
        // removed below.
        FindClose(find);
    }
    // Errors are not reported here, neither for a folder that is missing nor for a file still in
    // use. Callers that need the tree gone check for it and try again.
    RemoveDirectoryW(folder.c_str());
}

// Handles the messages of this program's own windows while it waits.
void pumpMessages()
{
    MSG msg;
    // Messages sent from other processes are delivered inside PeekMessageW and posted ones by
    // DispatchMessageW. The client windows of this program therefore count what the launcher sends
    // them only while something pumps.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void pumpFor(DWORD ms)
{
    DWORD start = GetTickCount();
    // Pumps at least once, even for 0 ms. The wait returns early when input arrives, so messages
    // are handled promptly without a busy loop.
    do {
        pumpMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
    pumpMessages();
}

// Waits for a process to end, handling messages meanwhile; false on time-out.
bool waitForExit(HANDLE process, DWORD ms)
{
    DWORD start = GetTickCount();
    for (;;) {
        // The minimum keeps the remaining time from wrapping to a huge value once the limit has
        // passed. The tick difference is unsigned and stays right when the counter itself wraps.
        DWORD left = ms - std::min<DWORD>(ms, GetTickCount() - start);
        DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_ALLINPUT);
        // The process handle is the only object waited for. Its signal gives this value, while
        // waiting input gives the next one up and leads to the pumping below.
        if (r == WAIT_OBJECT_0) {
            return true;
        }
        if (r == WAIT_TIMEOUT) {
            return false;
        }
        pumpMessages();
    }
}

// Tests the condition first, so one that already holds costs no wait, then again about every 20
// ms. The limit is looked at only between tests, so a slow condition can run past it. Conditions
// may store what they found, as the window searches do.
template <typename Condition> bool waitFor(Condition condition, DWORD ms)
{
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > ms) {
            return false;
        }
        pumpFor(20);
    }
    return true;
}

// Takes the command line by value because CreateProcessW may write into the buffer it is given.
DWORD runAndWait(std::wstring commandLine)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The handle must be inheritable for the child to use it; sending its streams to NUL keeps
    // reg.exe's output out of the test report.
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The child has its own inherited copy, so this one can go whether or not the start succeeded.
    CloseHandle(nul);
    if (!started) {
        return static_cast<DWORD>(-1);
    }
    // A time-out is not reported separately: the exit code of a process still running is
    // STILL_ACTIVE, 259, which callers see as a failure because it is not 0.
    waitForExit(pi.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// ---------------------------------------------------------------------------------------
// Registry

void seedInstallFolder(const std::wstring &folder)
{
    // The way a person seeds it from the command line.
    DWORD code = runAndWait(L"reg.exe add \"HKLM\\" + std::wstring(installKey) +
                            L"\" /v PATH /t REG_SZ /d \"" + folder + L"\" /f");
    // The quotes around the folder keep a path with spaces in one argument. A failure here leaves
    // only this helper, and the calling test goes on.
    ASSERT_EQ(code, 0u) << "reg add failed";
}

void removeInstallKey()
{
    // A missing key is not an error, so this can be called before anything was seeded.
    // RegDeleteKeyW does not delete a key that has subkeys.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, installKey);
}

int CALLBACK noteFontFamily(const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM param)
{
    *reinterpret_cast<bool *>(param) = true;
    // Zero ends the enumeration, as one match is enough.
    return 0;
}

bool fontFamilyExists(const wchar_t *family)
{
    LOGFONTW font{};
    font.lfCharSet = DEFAULT_CHARSET;
    // The structure was zeroed, so copying one character less than the field holds leaves a
    // terminator.
    wcsncpy(font.lfFaceName, family, LF_FACESIZE - 1);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &font, noteFontFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// Qt resolves the dialog font "MS Shell Dlg 2" through Tahoma. A Wine that finds no Tahoma
// would give the labels an unrelated fallback font with far taller lines, and the window
// would outgrow its picture; the stand-in keeps the layout what it is on Windows.
class DialogFontEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Where Tahoma exists, the registry is left untouched.
        if (fontFamilyExists(L"Tahoma")) {
            return;
        }
        HKEY key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Fonts\\Replacements", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            const wchar_t value[] = L"DejaVu Sans";
            // The size is in bytes and includes the terminator, as REG_SZ data should.
            RegSetValueExW(key, L"Tahoma", 0, REG_SZ, reinterpret_cast<const BYTE *>(value), sizeof value);
            RegCloseKey(key);
        }
    }
};

// Registered while globals are initialised, so its SetUp runs before the first test and thus
// before any launcher starts. GoogleTest owns and deletes the object.
testing::Environment *const dialogFontEnvironment = testing::AddGlobalTestEnvironment(new DialogFontEnvironment);

// ---------------------------------------------------------------------------------------
// The screen

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned> pixels;

    // Gives 0xRRGGBB. The top byte of a 32-bit screen pixel carries no colour and is masked off so
    // that comparisons are exact. Coordinates are not checked.
    unsigned at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

Picture captureScreen(const RECT &area)
{
    Picture picture;
    picture.width = area.right - area.left;
    picture.height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    // A negative height makes the rows run from top to bottom, so row 0 of the pixels is the top
    // of the screen area.
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Copies from the screen and not from the window, so whatever covers the window is in the
    // picture too.
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, area.left, area.top, SRCCOPY);
    // GDI may batch drawing calls; the copy has to be finished before the bits are read directly.
    GdiFlush();
    const unsigned *source = static_cast<const unsigned *>(bits);
    // The bits belong to the bitmap and vanish with it, so they are copied out before it is
    // deleted.
    picture.pixels.assign(source, source + static_cast<size_t>(picture.width) * picture.height);
    // A bitmap cannot be deleted properly while it is selected into a device context.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// Kept beside the test program when a check of the screen fails, for a person to look at.
void saveBitmap(const Picture &picture, const std::wstring &name)
{
    std::wstring path = moduleFolder() + L"\\" + name + L".bmp";
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = picture.width;
    info.biHeight = -picture.height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so the size is simply four bytes per pixel.
    DWORD size = static_cast<DWORD>(picture.pixels.size() * 4);
    file.bfType = 0x4D42;
    // The pixels follow directly after the two headers, in the order of the three writes below.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + size;
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    WriteFile(out, &file, sizeof file, &written, nullptr);
    WriteFile(out, &info, sizeof info, &written, nullptr);
    WriteFile(out, picture.pixels.data(), size, &written, nullptr);
    CloseHandle(out);
}

int red(unsigned p) { return (p >> 16) & 0xFF; }
int green(unsigned p) { return (p >> 8) & 0xFF; }
int blue(unsigned p) { return p & 0xFF; }

// The texts are white (yellow under the cursor) on a picture that has no pixel that bright.
bool isText(unsigned p) { return red(p) > 200 && green(p) > 200; }
// Every yellow pixel also passes isText, so a highlighted button is still found as a line of text.
bool isYellow(unsigned p) { return red(p) > 200 && green(p) > 200 && blue(p) < 90; }

// One line of text in the window, in window coordinates.
struct TextLine {
    // All four edges are inclusive, hence the + 1 in the height.
    int top, bottom, left, right;
    int height() const { return bottom - top + 1; }
    POINT centre() const { return POINT{(left + right) / 2, (top + bottom) / 2}; }
};

// The text column on the left holds the buttons (25 px type) and the labels (10 px type).
std::vector<TextLine> textLines(const Picture &picture)
{
    // Scans columns 12 to 479 at most, which leaves out the frame of the picture. Each row is
    // reduced to its leftmost and rightmost bright pixel; neighbouring rows with text join into
    // one line and a row without any closes it. Two lines are told apart only if at least one such
    // row lies between them.
    const int x0 = 12;
    const int x1 = std::min(picture.width - 12, 480);
    std::vector<TextLine> lines;
    bool inLine = false;
    TextLine current{};
    for (int y = 0; y < picture.height; ++y) {
        int left = -1;
        int right = -1;
        for (int x = x0; x < x1; ++x) {
            if (isText(picture.at(x, y))) {
                if (left < 0) {
                    left = x;
                }
                right = x;
            }
        }
        if (left >= 0) {
            if (!inLine) {
                current = TextLine{y, y, left, right};
                inLine = true;
            } else {
                current.bottom = y;
                current.left = std::min(current.left, left);
                current.right = std::max(current.right, right);
            }
        } else if (inLine) {
            inLine = false;
            // A focus frame is a dotted line one pixel high; it is no text.
            if (current.height() >= 5) {
                lines.push_back(current);
            }
        }
    }
    // A line that reaches the last row has no empty row after it to close it.
    if (inLine && current.height() >= 5) {
        lines.push_back(current);
    }
    return lines;
}

// Splits the two type sizes by the height of their bright pixels; 14 px lies between them.
bool isButtonLine(const TextLine &line) { return line.height() >= 14; }

std::vector<TextLine> buttonLines(const std::vector<TextLine> &lines)
{
    std::vector<TextLine> buttons;
    // Keeps the order from top to bottom, which lets a Button value index the result.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(buttons), isButtonLine);
    return buttons;
}

// ---------------------------------------------------------------------------------------
// Input

void sendMouse(DWORD flags, LONG dx = 0, LONG dy = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    // Without the absolute flag dx and dy are relative, which is what the one-pixel steps of
    // moveCursorTo rely on.
    SendInput(1, &input, sizeof input);
}

// Puts the cursor at (x, y) with real mouse movements at the end, which the window under the
// cursor sees (Qt tells the widget under the cursor only from the second movement inside its
// window on). The steps are one pixel: Wine speeds up larger relative moves.
void moveCursorTo(int x, int y)
{
    // Starts two pixels to the left, so that the two steps to the right end exactly at x.
    SetCursorPos(x - 2, y);
    for (int step = 0; step < 2; ++step) {
        sendMouse(MOUSEEVENTF_MOVE, 1, 0);
        // The pause lets the launcher handle each movement as a separate one.
        pumpFor(30);
    }
    pumpFor(30);
}

void sendKey(WORD key, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

// ---------------------------------------------------------------------------------------
// Windows standing in for the maker's client program: they count the minimise commands
// they are sent instead of carrying them out.

std::map<HWND, int> minimiseCommands;

LRESULT CALLBACK clientWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The system uses the low four bits of wParam itself, so they are masked off before the
    // comparison.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MINIMIZE) {
        ++minimiseCommands[hwnd];
        // Not passing the command on keeps the window as it is, so it can be counted again.
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND createClientWindow(const std::wstring &title)
{
    // The initialiser of the static runs once, on the first call; registering the same class name
    // again would fail.
    static ATOM windowClass = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = clientWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"LauncherTestClient";
        return RegisterClassW(&wc);
    }();
    (void)windowClass;
    // Created without WS_VISIBLE and not shown later: the windows exist for a search by title but
    // do not cover the launcher on the screen.
    HWND hwnd = CreateWindowExW(0, L"LauncherTestClient", title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Later windows go first in the search order, so a look-alike made after its original
    // is what a search that ignores case would find.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The entry also puts the window on the list that TearDown destroys. It gives a count of 0 to
    // windows that receive nothing.
    minimiseCommands[hwnd] = 0;
    return hwnd;
}

// ---------------------------------------------------------------------------------------
// What a stand-in program recorded

struct StartRecord {
    std::wstring program;
    std::wstring commandLine;
    std::wstring folder;
};

std::vector<StartRecord> parseRecords(const std::string &text)
{
    std::vector<StartRecord> records;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        // A last line without its line end may still be in the middle of being written. It is left
        // out, and a later poll picks it up.
        if (end == std::string::npos) {
            break;
        }
        std::wstring line = widen(text.substr(pos, end - pos));
        pos = end + 2;
        // Splits at the first and the last tab, so a tab inside the command line stays part of it.
        // A line with fewer than two tabs is skipped.
        size_t tab1 = line.find(L'\t');
        size_t tab2 = line.rfind(L'\t');
        if (tab1 == std::wstring::npos || tab2 == tab1) {
            continue;
        }
        records.push_back({line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)});
    }
    return records;
}

// The program of a command line: the quoted path, with nothing after it but blanks.
bool commandLineIsQuotedPath(const std::wstring &commandLine, const std::wstring &path)
{
    // The length check comes first, so an empty command line is turned down before its first
    // character is read.
    if (commandLine.size() < path.size() + 2 || commandLine[0] != L'"') {
        return false;
    }
    size_t close = commandLine.find(L'"', 1);
    if (close == std::wstring::npos || !samePath(commandLine.substr(1, close - 1), path)) {
        return false;
    }
    // Blanks after the closing quote are accepted, but any argument makes the check fail.
    return commandLine.find_first_not_of(L" \t", close + 1) == std::wstring::npos;
}

// ---------------------------------------------------------------------------------------

struct WindowSearch {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK noteVisibleWindow(HWND hwnd, LPARAM param)
{
    auto *search = reinterpret_cast<WindowSearch *>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // Hidden windows are skipped, since toolkits such as Qt create some of their own that no user
    // sees.
    if (pid == search->pid && IsWindowVisible(hwnd)) {
        search->found.push_back(hwnd);
    }
    return TRUE;
}

// In the order the buttons stand in the window from top to bottom, because buttonPoint uses the
// value as an index into the lines it finds.
enum Button { TitleButton, ClassicButton, EmberfallButton, VideoSettingsButton, ExitButton };

class LauncherTest : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps parallel runs apart, and the blanks in the name put every path
        // through the quoting.
        root = std::wstring(temp) + L"launcher tests " + std::to_wstring(GetCurrentProcessId());
        removeTree(root);
        CreateDirectoryW(root.c_str(), nullptr);
        install = root + L"\\Varkath Install";
        // The empty name comes first and creates the install folder itself; CreateDirectoryW makes
        // one level at a time, so the subfolders need it.
        for (const wchar_t *folder : {L"", L"\\DX", L"\\Emberfall"}) {
            CreateDirectoryW((install + folder).c_str(), nullptr);
        }
        std::wstring standIn = moduleFolder() + L"\\launcher_stand_in.exe";
        // The same program is copied to each place. The path it records tells which copy was
        // started.
        for (const wchar_t *program : {L"\\DX\\Varkath.exe", L"\\Varkath.exe", L"\\Emberfall\\emberfall.exe",
                                       L"\\DX\\vantune.exe"}) {
            ASSERT_TRUE(CopyFileW(standIn.c_str(), (install + program).c_str(), FALSE))
                << "cannot copy " << narrow(standIn);
        }
        recordPath = root + L"\\started.txt";
        logPath = root + L"\\launcher.log";
        // The launcher is created without an environment block of its own and so inherits both
        // variables.
        SetEnvironmentVariableW(L"VENEER_LAUNCHER_RECORD", recordPath.c_str());
        // Makes Qt write its messages to standard error even without a console; startLauncher
        // sends that stream to the log file.
        SetEnvironmentVariableW(L"QT_FORCE_STDERR_LOGGING", L"1");
        removeInstallKey();
    }

    void TearDown() override
    {
        // A null handle means that no launcher was started or that the test has already closed it.
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process.hProcess, 99);
                // TerminateProcess returns before the process is gone, and until then its files
                // cannot be deleted.
                WaitForSingleObject(process.hProcess, 5000);
            }
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        // Destroyed before the map is cleared, since the window procedure may still look a window
        // up in it.
        for (auto &entry : minimiseCommands) {
            DestroyWindow(entry.first);
        }
        minimiseCommands.clear();
        removeInstallKey();
        // The stand-ins may still be closing their files.
        waitFor([&] { removeTree(root); return GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES; }, 3000);
    }

    // Starts the launcher and waits until its window shows its buttons.
    void startLauncher()
    {
        std::wstring exe = moduleFolder() + L"\\VarkathLauncher.exe";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        // CREATE_ALWAYS empties the log, so after a second start logText shows the newest launcher
        // only. The share flags let the test read it while the launcher writes.
        HANDLE log = CreateFileW(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(log, INVALID_HANDLE_VALUE);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = input;
        si.hStdOutput = log;
        si.hStdError = log;
        std::wstring commandLine = L"\"" + exe + L"\"";
        // The current folder is the root and not the install folder, so a program found in its own
        // folder was put there by the launcher and did not inherit it.
        BOOL started = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      root.c_str(), &si, &process);
        // The launcher holds its own copies of both handles.
        CloseHandle(log);
        CloseHandle(input);
        ASSERT_TRUE(started) << "cannot start " << narrow(exe);

        // The condition stores the window as it finds it; the rest of the fixture depends on that.
        // No message box is open yet, so the title is enough to identify it.
        ASSERT_TRUE(waitFor([&] { return (window = findWindow()) != nullptr; }, 15000))
            << "no launcher window appeared; log:\n" << logText();
        // A window can exist before it has painted, so the wait is for five lines of button height
        // on the screen.
        ASSERT_TRUE(waitFor([&] { return buttonLines(textLines(capture())).size() == 5; }, 10000))
            << "the five buttons did not appear";
        // The first frame can still be settling.
        pumpFor(150);
    }

    std::vector<HWND> visibleWindowsOfLauncher() const
    {
        WindowSearch search{process.dwProcessId, {}};
        EnumWindows(noteVisibleWindow, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    HWND findWindow() const
    {
        // Takes the first visible window whose whole title matches. With a message box open this
        // could be either one.
        for (HWND hwnd : visibleWindowsOfLauncher()) {
            wchar_t title[256] = {};
            GetWindowTextW(hwnd, title, 256);
            if (std::wstring(title) == windowTitle) {
                return hwnd;
            }
        }
        return nullptr;
    }

    RECT windowRect() const
    {
        RECT r{};
        GetWindowRect(window, &r);
        return r;
    }

    Picture capture() const
    {
        RECT r{};
        GetWindowRect(window, &r);
        return captureScreen(r);
    }

    // A wait of 0 ms returns at once and times out exactly while the process is still alive.
    bool running() const { return WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; }

    // Where the button shows on the screen; after a message box the window can take a while
    // to show all of itself again.
    POINT buttonPoint(Button button)
    {
        Picture picture;
        std::vector<TextLine> buttons;
        // The result is not looked at, because the count is checked right after and the last
        // picture is kept for saving.
        waitFor(
            [&] {
                picture = capture();
                buttons = buttonLines(textLines(picture));
                return buttons.size() == 5;
            },
            5000);
        EXPECT_EQ(buttons.size(), 5u);
        if (buttons.size() != 5) {
            saveBitmap(picture, L"launcher-buttons-not-found");
            // The failure is already recorded at this point; the caller goes on with the top left
            // corner of the screen.
            return POINT{0, 0};
        }
        RECT r = windowRect();
        POINT p = buttons[button].centre();
        // The captured picture begins at the window's corner, so adding that corner turns picture
        // coordinates into screen coordinates.
        return POINT{r.left + p.x, r.top + p.y};
    }

    // Finds the button anew for each click, so a window that has moved or been covered for a while
    // is still hit.
    void click(Button button)
    {
        POINT p = buttonPoint(button);
        moveCursorTo(p.x, p.y);
        sendMouse(MOUSEEVENTF_LEFTDOWN);
        pumpFor(60);
        sendMouse(MOUSEEVENTF_LEFTUP);
        pumpFor(60);
    }

    bool activate()
    {
        // Keyboard input goes to the foreground window, so tests that press keys must have this
        // succeed first.
        SetForegroundWindow(window);
        return waitFor([&] { return GetForegroundWindow() == window; }, 3000);
    }

    std::string logText() const { return readFile(logPath); }

    std::vector<StartRecord> records() const { return parseRecords(readFile(recordPath)); }

    bool waitForRecords(size_t count)
    {
        // Stops at the wanted number or more. Tests that care about extra starts pause and compare
        // the exact count afterwards.
        return waitFor([&] { return records().size() >= count; }, 10000);
    }

    std::wstring root;
    std::wstring install;
    std::wstring recordPath;
    std::wstring logPath;
    // Null handles mean nothing to clean up. A test that closes them itself must reset this, or
    // TearDown would close them a second time.
    PROCESS_INFORMATION process{};
    // Set by startLauncher and left unchanged when the launcher ends.
    HWND window = nullptr;
};

// ---------------------------------------------------------------------------------------

struct StartCase {
    const char *name;
    Button button;
    // Program and folder are relative to the install folder; an empty folder stands for the
    // install folder itself.
    const wchar_t *program;
    const wchar_t *folder;
};

const StartCase gameStarts[] = {
    {"title button", TitleButton, L"\\DX\\Varkath.exe", L"\\DX"},
    {"classic", ClassicButton, L"\\Varkath.exe", L""},
    {"expansion", EmberfallButton, L"\\Emberfall\\emberfall.exe", L"\\Emberfall"},
};

TEST_F(LauncherTest, EachGameButtonStartsItsProgramInItsFolderAndCloses)
{
    seedInstallFolder(install);
    for (const StartCase &c : gameStarts) {
        SCOPED_TRACE(c.name);
        DeleteFileW(recordPath.c_str());
        startLauncher();
        click(c.button);

        ASSERT_TRUE(waitForExit(process.hProcess, 10000)) << "the launcher stayed open";
        // Starts at 1, so a failed query cannot pass for a clean exit.
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        EXPECT_EQ(code, 0u);
        // The game may write its record only after the launcher has already closed.
        ASSERT_TRUE(waitForRecords(1)) << "nothing was started";
        // Leaves time for an unwanted second start to show up in the records.
        pumpFor(200);
        std::vector<StartRecord> started = records();
        ASSERT_EQ(started.size(), 1u);
        std::wstring program = install + c.program;
        EXPECT_TRUE(samePath(started[0].program, program)) << narrow(started[0].program);
        EXPECT_TRUE(commandLineIsQuotedPath(started[0].commandLine, program)) << narrow(started[0].commandLine);
        EXPECT_TRUE(samePath(started[0].folder, install + c.folder)) << narrow(started[0].folder);

        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        process = PROCESS_INFORMATION{};
    }
}

TEST_F(LauncherTest, VideoSettingsStartsTheToolEachTimeAndStaysOpen)
{
    seedInstallFolder(install);
    startLauncher();
    click(VideoSettingsButton);
    // Waiting for the first record before clicking again keeps the two starts apart and the
    // records in order.
    ASSERT_TRUE(waitForRecords(1));
    click(VideoSettingsButton);
    ASSERT_TRUE(waitForRecords(2));
    // Gives a launcher that closes after the second start time to do so before it is checked.
    pumpFor(300);
    EXPECT_TRUE(running());
    EXPECT_TRUE(IsWindowVisible(window));

    // A game after that starts and closes the launcher.
    click(TitleButton);
    ASSERT_TRUE(waitForExit(process.hProcess, 10000));
    ASSERT_TRUE(waitForRecords(3));
    std::vector<StartRecord> started = records();
    ASSERT_EQ(started.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(samePath(started[i].program, install + L"\\DX\\vantune.exe")) << narrow(started[i].program);
        EXPECT_TRUE(commandLineIsQuotedPath(started[i].commandLine, install + L"\\DX\\vantune.exe"));
        EXPECT_TRUE(samePath(started[i].folder, install + L"\\DX")) << narrow(started[i].folder);
    }
    EXPECT_TRUE(samePath(started[2].program, install + L"\\DX\\Varkath.exe"));
}

TEST_F(LauncherTest, ExitClosesWithoutStartingAnything)
{
    seedInstallFolder(install);
    startLauncher();
    click(ExitButton);
    ASSERT_TRUE(waitForExit(process.hProcess, 10000));
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    // A program started by mistake would need a moment to write its record.
    pumpFor(300);
    EXPECT_TRUE(records().empty());
}

TEST_F(LauncherTest, CtrlQQuits)
{
    seedInstallFolder(install);
    startLauncher();
    ASSERT_TRUE(activate()) << "the launcher window could not be activated";
    // Control must be down before Q and released after it, and both must be released, or they
    // would stay pressed for later input on this desktop.
    sendKey(VK_CONTROL, true);
    sendKey('Q', true);
    sendKey('Q', false);
    sendKey(VK_CONTROL, false);
    ASSERT_TRUE(waitForExit(process.hProcess, 10000)) << "Ctrl+Q did not quit";
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(code, 0u);
    pumpFor(300);
    EXPECT_TRUE(records().empty());
}

TEST_F(LauncherTest, WindowIsCentredAndFollowsALeftButtonDrag)
{
    seedInstallFolder(install);
    startLauncher();
    RECT r = windowRect();
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(r.right - r.left, windowWidth);
    EXPECT_EQ(r.bottom - r.top, windowHeight);
    // Halved as whole numbers: on a screen 1920 wide the left edge is (1920 - 664) / 2 = 628.
    EXPECT_EQ(r.left, (screenWidth - windowWidth) / 2);
    EXPECT_EQ(r.top, (screenHeight - windowHeight) / 2);

    // Grab the picture away from the buttons, near the top right corner, and drag it along
    // a path, pressing the right button on the way: that press leaves the grab as it was.
    POINT pressed{r.left + 600, r.top + 60};
    moveCursorTo(pressed.x, pressed.y);
    sendMouse(MOUSEEVENTF_LEFTDOWN);
    pumpFor(60);
    // Offsets from the point where the button went down, not from the previous step. The path goes
    // on after the right click to show that the drag still holds.
    const POINT path[] = {{-10, 6}, {-20, 12}, {-30, 18}, {-40, 24}, {-41, 29}, {-42, 34}, {-43, 39}};
    for (size_t i = 0; i < sizeof path / sizeof path[0]; ++i) {
        moveCursorTo(pressed.x + path[i].x, pressed.y + path[i].y);
        if (i == 3) {
            sendMouse(MOUSEEVENTF_RIGHTDOWN);
            pumpFor(60);
            sendMouse(MOUSEEVENTF_RIGHTUP);
            pumpFor(60);
        }
    }
    // The real cursor position is used below, since the window should follow that and not the
    // requested one.
    POINT released;
    GetCursorPos(&released);
    sendMouse(MOUSEEVENTF_LEFTUP);
    pumpFor(200);
    // If the cursor did not reach the end of the path, comparing the window with it would say
    // nothing about the launcher.
    ASSERT_EQ(released.x - pressed.x, -43);
    ASSERT_EQ(released.y - pressed.y, 39);

    RECT moved = windowRect();
    // The window keeps its distance from the cursor, so it moves by as much as the cursor did: 43
    // left and 39 down.
    EXPECT_EQ(moved.left, r.left + (released.x - pressed.x));
    EXPECT_EQ(moved.top, r.top + (released.y - pressed.y));
    EXPECT_EQ(moved.right - moved.left, windowWidth);

    // Moving the mouse with no button held moves nothing.
    moveCursorTo(released.x + 20, released.y + 20);
    pumpFor(200);
    RECT still = windowRect();
    EXPECT_EQ(still.left, moved.left);
    EXPECT_EQ(still.top, moved.top);
    EXPECT_TRUE(running());
}

TEST_F(LauncherTest, ClientWindowsGetTheMinimiseCommandOnlyWhereTheirTitleMatchesExactly)
{
    // 245 + 19 characters are 264. Read into a buffer of 256, such a title is cut after "Norvane
    // Be", so it no longer holds the text searched for.
    const std::wstring longTitle = std::wstring(245, L'y') + L"Norvane Beacon Long";
    // Created before the launcher, whose search has to find them already there. Each look-alike is
    // made right after its original and so lies above it.
    HWND whole = createClientWindow(L"Norvane Beacon");
    HWND wholeLookAlike = createClientWindow(L"norvane beacon");
    HWND withPrefix = createClientWindow(L"Launcher of Norvane Beacon Online");
    HWND target = createClientWindow(L"Norvane Beacon Online");
    HWND targetLookAlike = createClientWindow(L"NORVANE BEACON ONLINE");
    HWND noTarget = createClientWindow(L"Before Norvane Beacon Zeta");
    HWND cutOff = createClientWindow(longTitle);
    HWND untitled = createClientWindow(L"");

    seedInstallFolder(install);
    startLauncher();
    // Pumps so that commands still waiting for these windows are counted.
    pumpFor(300);

    EXPECT_EQ(minimiseCommands[whole], 1);
    EXPECT_EQ(minimiseCommands[wholeLookAlike], 0);
    // The window whose title has text in front gets nothing itself; the command goes to the window
    // named by the rest of that title.
    EXPECT_EQ(minimiseCommands[withPrefix], 0);
    // Once for its own title, once for the title that holds it after other text.
    EXPECT_EQ(minimiseCommands[target], 2);
    EXPECT_EQ(minimiseCommands[targetLookAlike], 0);
    // The rest of this title, "Norvane Beacon Zeta", names no window, so there is a log entry but
    // no command.
    EXPECT_EQ(minimiseCommands[noTarget], 0);
    EXPECT_EQ(minimiseCommands[cutOff], 0);
    EXPECT_EQ(minimiseCommands[untitled], 0);

    std::string log = logText();
    size_t start = log.find("APP Start");
    size_t show = log.find("APP Show");
    ASSERT_NE(start, std::string::npos) << log;
    ASSERT_NE(show, std::string::npos) << log;
    EXPECT_LT(start, show);
    for (const char *match : {"\"Norvane Beacon\"", "\"Norvane Beacon Online\"", "\"Norvane Beacon Zeta\""}) {
        SCOPED_TRACE(match);
        // Two spaces, because Qt's debug stream puts one after the text that already ends in one.
        // The quotes are the stream's as well and keep the short name from matching a longer one.
        size_t found = log.find(std::string("found:  ") + match);
        size_t converted = log.find(std::string("converted:  ") + match);
        ASSERT_NE(found, std::string::npos) << log;
        ASSERT_NE(converted, std::string::npos) << log;
        EXPECT_LT(start, found);
        // Both lines for a title come after the start message, in this order, and before the
        // window is shown.
        EXPECT_LT(found, converted);
        EXPECT_LT(converted, show);
    }
    // Four matching titles: the exact one, the one after other text (twice for the target's
    // own title) and the one without a target; nothing for the look-alikes or the cut title.
    size_t foundLines = 0;
    // Searching on from one past the last hit makes the loop move forward and end.
    for (size_t at = log.find("found: "); at != std::string::npos; at = log.find("found: ", at + 1)) {
        ++foundLines;
    }
    EXPECT_EQ(foundLines, 4u) << log;
    EXPECT_EQ(log.find("Norvane Beacon Long"), std::string::npos);
}

struct FailedStartCase {
    const char *name;
    bool seedEmptyFolder;
    Button button;
    const wchar_t *program;
};

// Two rows point to an install folder that exists but is empty, and one leaves the registry
// without the key.
const FailedStartCase failedStarts[] = {
    {"game, install folder without the game", true, TitleButton, L"\\DX\\Varkath.exe"},
    {"settings tool, install folder without it", true, VideoSettingsButton, L"\\DX\\vantune.exe"},
    {"game, no install folder in the registry", false, EmberfallButton, L"\\Emberfall\\emberfall.exe"},
};

TEST_F(LauncherTest, AFailedStartKeepsTheLauncherOpenAndNamesTheProgram)
{
    const std::wstring empty = root + L"\\Empty Install";
    CreateDirectoryW(empty.c_str(), nullptr);
    for (const FailedStartCase &c : failedStarts) {
        SCOPED_TRACE(c.name);
        removeInstallKey();
        // Without the key the launcher is expected to build its path from this word, which gives
        // ERROR\Emberfall\emberfall.exe.
        std::wstring folder = L"ERROR";
        if (c.seedEmptyFolder) {
            seedInstallFolder(empty);
            folder = empty;
        }
        startLauncher();
        click(c.button);

        HWND box = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                for (HWND hwnd : visibleWindowsOfLauncher()) {
                    wchar_t title[256] = {};
                    GetWindowTextW(hwnd, title, 256);
                    // The box has the launcher's title and process, so the handle is what tells it
                    // from the main window.
                    if (hwnd != window && std::wstring(title) == windowTitle) {
                        box = hwnd;
                    }
                }
                return box != nullptr;
            },
            10000))
            << "no message box appeared; log:\n" << logText();
        // A failed start must not close the launcher the way a successful game start does.
        EXPECT_TRUE(running());
        std::string expected = "start failed:  \"" + narrow(folder + c.program) + "\"";
        // Qt's debug stream doubles the backslashes of a quoted string.
        std::string escaped;
        // The first 16 characters are the fixed text up to the opening quote. From there on come
        // the path and the closing quote, in which each backslash is written twice.
        for (char ch : expected.substr(16)) {
            escaped += ch;
            if (ch == '\\') {
                escaped += '\\';
            }
        }
        EXPECT_NE(logText().find(expected.substr(0, 16) + escaped), std::string::npos) << logText();

        // Dismissed, the message leaves the launcher as it was.
        PostMessageW(box, WM_CLOSE, 0, 0);
        ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(box) || !IsWindow(box); }, 5000));
        pumpFor(300);
        EXPECT_TRUE(running());
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_TRUE(records().empty());

        // Clicking Exit also shows that the main window takes input again once the box is gone.
        click(ExitButton);
        ASSERT_TRUE(waitForExit(process.hProcess, 10000));
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        process = PROCESS_INFORMATION{};
    }
}

TEST_F(LauncherTest, ShowsItsPictureAndButtonsAndHighlightsTheButtonUnderTheCursor)
{
    seedInstallFolder(install);
    startLauncher();
    // Park the cursor outside the window: nothing is highlighted.
    moveCursorTo(2, 2);
    pumpFor(200);
    Picture picture = capture();
    // The sample points and line positions below hold for this size only, so a different one ends
    // the test here.
    ASSERT_EQ(picture.width, windowWidth);
    ASSERT_EQ(picture.height, windowHeight);

    // Pixels of background.png (see launcher/make-resources) where no text lies: the frame,
    // the moon, the sky and the hills.
    struct Sample {
        int x, y;
        unsigned colour;
    } samples[] = {{3, 200, 0x8A6A3A}, {520, 120, 0xAF7F55}, {620, 40, 0x59323A}, {600, 420, 0x050407}};
    // Compared exactly, so the picture must reach the screen unscaled and with its colours
    // unchanged.
    for (const Sample &s : samples) {
        EXPECT_EQ(picture.at(s.x, s.y), s.colour) << "at " << s.x << "," << s.y;
    }

    // From the top: title button, label, classic, label, expansion, label, video settings,
    // exit, copyright; the buttons in the large type, the labels in the small one.
    std::vector<TextLine> lines = textLines(picture);
    ASSERT_EQ(lines.size(), 9u);
    const bool buttonAt[] = {true, false, true, false, true, false, true, true, false};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(isButtonLine(lines[i]), buttonAt[i]) << "line " << i << " is " << lines[i].height() << " px high";
        EXPECT_LT(lines[i].left, 60) << "line " << i;
    }
    EXPECT_GT(lines[0].top, 140) << "the buttons start below the top spacer";
    EXPECT_GT(lines[8].top, lines[7].bottom + 20) << "the copyright stands apart at the bottom";
    for (const TextLine &line : lines) {
        for (int y = line.top; y <= line.bottom; ++y) {
            for (int x = line.left; x <= line.right; ++x) {
                // ASSERT ends the test at the first yellow pixel, where EXPECT could report
                // hundreds.
                ASSERT_FALSE(isYellow(picture.at(x, y))) << "highlighted text at " << x << "," << y;
            }
        }
    }

    // Under the cursor, a button's text turns yellow.
    POINT p = buttonPoint(ClassicButton);
    moveCursorTo(p.x, p.y);
    pumpFor(300);
    Picture hovered;
    // Uses the bounds measured without highlighting, so only yellow inside the Classic text is
    // counted.
    TextLine classic = lines[2];
    int yellow = 0;
    waitFor(
        [&] {
            hovered = capture();
            // Reset for each capture, or pixels from earlier pictures would add up to the limit.
            yellow = 0;
            for (int y = classic.top; y <= classic.bottom; ++y) {
                for (int x = classic.left; x <= classic.right; ++x) {
                    yellow += isYellow(hovered.at(x, y)) ? 1 : 0;
                }
            }
            // More than 50 pixels rules out a few stray ones, while letters with blended edges
            // still pass.
            return yellow > 50;
        },
        3000);
    EXPECT_GT(yellow, 50);
    if (yellow <= 50) {
        saveBitmap(hovered, L"launcher-hover");
    }
    // Moves the cursor off the window, so the next launcher does not open with a button
    // highlighted.
    moveCursorTo(2, 2);
}

} // namespace
