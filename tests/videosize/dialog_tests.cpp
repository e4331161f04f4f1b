// videosize.exe driven from outside: what the dialog shows for what is stored, and what its
// buttons, keys and close commands store.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "dialog_program.h"
#include "registry_support.h"
#include "resource.h"

namespace {

// Compared as a whole with the texts in the error box, so a change of wording in the program must
// be repeated here.
const char failureText[] = "Unable to store the video size in the registry!";

// Clears the keys on both sides of a test: before, so that leftovers of an aborted run cannot
// influence it, and after, so that nothing stays in the registry.
class VideoSizeDialog : public testing::Test {
protected:
    void SetUp() override { clearVideoKeys(); }
    void TearDown() override { clearVideoKeys(); }
};

void expectStored(DWORD mode)
{
    // The type is checked by itself because dword() gives 0xFFFFFFFF for any mismatch, which would
    // not show what was stored instead.
    EXPECT_EQ(queryVideoValue("Mode").type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(queryVideoValue("Mode").dword(), mode);
    EXPECT_EQ(queryVideoValue("Version").type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(queryVideoValue("Version").dword(), 3u);
}

TEST_F(VideoSizeDialog, WithoutKeyShowsLargeAndOkStoresLarge)
{
    // The default is only tested if really nothing is stored, so the cleared state is confirmed
    // first.
    ASSERT_FALSE(keyExists(videoParentPath));
    DialogProgram program;
    ASSERT_TRUE(program.start());
    EXPECT_TRUE(program.isChecked(IDC_LARGE));
    EXPECT_FALSE(program.isChecked(IDC_SMALL));

    // Posted rather than sent, since OK ends the program and the test then waits for the process.
    program.click(IDOK);
    EXPECT_EQ(program.waitForExit(), 0u);
    expectStored(514);
}

TEST_F(VideoSizeDialog, SmallThenOkStoresSmall)
{
    // Starting from Large makes the click a real change; 256 at the end can only come from the new
    // choice.
    ASSERT_TRUE(seedDword("Mode", 514));
    DialogProgram program;
    ASSERT_TRUE(program.start());
    program.clickNow(IDC_SMALL);
    EXPECT_TRUE(program.isChecked(IDC_SMALL));
    EXPECT_FALSE(program.isChecked(IDC_LARGE));

    program.click(IDOK);
    EXPECT_EQ(program.waitForExit(), 0u);
    expectStored(256);
}

TEST_F(VideoSizeDialog, EnterKeyIsOk)
{
    DialogProgram program;
    ASSERT_TRUE(program.start());
    // Large is what shows without a key, so choosing Small first proves that Enter stored the
    // current choice and not the default.
    program.clickNow(IDC_SMALL);
    ASSERT_TRUE(program.pressKeys({VK_RETURN}));
    EXPECT_EQ(program.waitForExit(), 0u);
    expectStored(256);
}

TEST_F(VideoSizeDialog, ChoiceCanBeChangedBack)
{
    ASSERT_TRUE(seedDword("Mode", 256));
    DialogProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.isChecked(IDC_SMALL));
    program.clickNow(IDC_LARGE);
    // Going Large, Small, Large from a stored 256 shows that the last click counts, not the first
    // one or the number of clicks.
    program.clickNow(IDC_SMALL);
    program.clickNow(IDC_LARGE);
    EXPECT_TRUE(program.isChecked(IDC_LARGE));
    EXPECT_FALSE(program.isChecked(IDC_SMALL));

    program.click(IDOK);
    EXPECT_EQ(program.waitForExit(), 0u);
    expectStored(514);
}

// ---- What a stored "Mode" shows ----

struct StoredMode {
    // Also becomes the last part of the test's name, so it must be unique and consist of letters,
    // digits or underscores.
    const char *name;
    DWORD type;
    // The raw bytes as stored, including any terminator, so that malformed values can be described
    // too.
    std::vector<BYTE> data;
    // False means that Small is expected to be checked; one of the two buttons always is.
    bool showsLarge;
};

std::vector<BYTE> bytesOf(DWORD value)
{
    // Copies the value in memory order, which on Windows is little-endian: 256 becomes 00 01 00
    // 00.
    const BYTE *p = reinterpret_cast<const BYTE *>(&value);
    return std::vector<BYTE>(p, p + sizeof value);
}

// The terminator counts towards the stored size: 255 characters make 256 bytes with it. Passing
// false stores text that nothing ends.
std::vector<BYTE> textOf(const std::string &text, bool terminated = true)
{
    std::vector<BYTE> data(text.begin(), text.end());
    if (terminated)
        data.push_back(0);
    return data;
}

// GoogleTest finds this by argument type and uses it in messages; without it a failing parameter
// would be shown as a dump of its bytes.
void PrintTo(const StoredMode &stored, std::ostream *out)
{
    *out << stored.name;
}

// A DWORD or REG_SZ number shows Large when bit 9 (0x200) is set: 514 is 0x202 and 768 is 0x300,
// so both do, while 256 is 0x100 and does not. The text "-512" is 0xFFFFFE00 and has the bit;
// 99999999999 is cut to the largest value, which has it too. Values of other types, or too long to
// read, fall back to the default, Large. That is why several rows hold 256 and still expect Large.
const StoredMode storedModes[] = {
    {"DwordSmall", REG_DWORD, bytesOf(256), false},
    {"DwordLarge", REG_DWORD, bytesOf(514), true},
    {"DwordDefault", REG_DWORD, bytesOf(512), true},
    // Only bit 9 decides.
    {"DwordSmallAndLargeBits", REG_DWORD, bytesOf(768), true},
    {"DwordZero", REG_DWORD, bytesOf(0), false},
    {"DwordAllBits", REG_DWORD, bytesOf(0xFFFFFFFF), true},
    {"DwordAllButLargeBit", REG_DWORD, bytesOf(0xFFFFFDFF), false},
    {"TextSmall", REG_SZ, textOf("256"), false},
    {"TextLarge", REG_SZ, textOf("514"), true},
    {"TextWithLeadingBlanks", REG_SZ, textOf("  256"), false},
    {"TextWithTrailingWords", REG_SZ, textOf("256 pixels"), false},
    {"TextNotANumberReadsAsZero", REG_SZ, textOf("large"), false},
    {"TextOutOfRangeReadsAsLargest", REG_SZ, textOf("99999999999"), true},
    {"TextNegative", REG_SZ, textOf("-512"), true},
    // 255 characters and the terminator: the whole buffer.
    {"TextFillingBufferWithTerminator", REG_SZ, textOf(std::string(252, '0') + "256"), false},
    // 256 characters and no terminator: the buffer is full and nothing ends the text.
    {"TextFillingBufferWithoutTerminator", REG_SZ, textOf(std::string(253, '0') + "256", false), false},
    // Too long for the buffer: not read at all.
    {"TextLongerThanBuffer", REG_SZ, textOf(std::string(297, '0') + "256"), true},
    {"BinarySmall", REG_BINARY, bytesOf(256), true},
    {"ExpandTextSmall", REG_EXPAND_SZ, textOf("256"), true},
    {"MultiTextSmall", REG_MULTI_SZ, {'2', '5', '6', 0, 0}, true},
    {"BigEndianSmall", REG_DWORD_BIG_ENDIAN, {0, 0, 1, 0}, true},
    {"QwordSmall", REG_QWORD, {0, 1, 0, 0, 0, 0, 0, 0}, true},
    {"EmptyText", REG_SZ, textOf(""), false},
    {"NoData", REG_NONE, {}, true},
};

// Inherits the clearing of the keys from the fixture and adds only the parameter.
class StoredModeShown : public VideoSizeDialog, public testing::WithParamInterface<StoredMode> {};

TEST_P(StoredModeShown, ChecksTheRightButtonAndCancelKeepsIt)
{
    const StoredMode &stored = GetParam();
    // Writes the bytes and the type exactly as the row gives them, without seedDword(), which
    // would force REG_DWORD.
    ASSERT_TRUE(seedValue(videoKeyPath, "Mode", stored.type, stored.data.data(),
                          static_cast<DWORD>(stored.data.size())));
    DialogProgram program;
    ASSERT_TRUE(program.start());
    EXPECT_EQ(program.isChecked(IDC_LARGE), stored.showsLarge);
    EXPECT_EQ(program.isChecked(IDC_SMALL), !stored.showsLarge);

    // Cancel must leave even odd values alone, so type and bytes are compared with the seed rather
    // than the number they stand for.
    program.click(IDCANCEL);
    EXPECT_EQ(program.waitForExit(), 0u);
    RegistryValue mode = queryVideoValue("Mode");
    EXPECT_EQ(mode.type, stored.type);
    EXPECT_EQ(mode.data, stored.data);
    // Only "Mode" was seeded, and a successful OK also writes "Version"; its absence shows that
    // nothing was stored.
    EXPECT_FALSE(queryVideoValue("Version").present);
}

// The suite has no prefix, so the row's name alone tells the cases apart in the test's name.
INSTANTIATE_TEST_SUITE_P(, StoredModeShown, testing::ValuesIn(storedModes),
                         [](const testing::TestParamInfo<StoredMode> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(VideoSizeDialog, ValueOnlyUnderParentKeyIsNotRead)
{
    DWORD small = 256;
    // Small is stored one level too high. If the program looked there, it would show Small instead
    // of the default Large.
    ASSERT_TRUE(seedValue(videoParentPath, "Mode", REG_DWORD, &small, sizeof small));
    DialogProgram program;
    ASSERT_TRUE(program.start());
    EXPECT_TRUE(program.isChecked(IDC_LARGE));
}

// ---- Ways of leaving without storing ----

struct LeaveWay {
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
    // comes through the argument.
    void (*leave)(DialogProgram &);
};

void PrintTo(const LeaveWay &way, std::ostream *out)
{
    *out << way.name;
}

// Each way reaches the dialog by a different route: a button click, a bare command, keyboard
// input, the system menu command and the close message. All are posted or go through system input,
// so none waits for the dialog to finish closing.
const LeaveWay leaveWays[] = {
    {"CancelButton", [](DialogProgram &p) { p.click(IDCANCEL); }},
    {"CancelCommand", [](DialogProgram &p) { PostMessageA(p.dialog(), WM_COMMAND, IDCANCEL, 0); }},
    {"EscapeKey", [](DialogProgram &p) { ASSERT_TRUE(p.pressKeys({VK_ESCAPE})); }},
    {"AltF4", [](DialogProgram &p) { ASSERT_TRUE(p.pressKeys({VK_MENU, VK_F4})); }},
    {"SystemMenuClose",
     [](DialogProgram &p) { PostMessageA(p.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    {"CloseMessage", [](DialogProgram &p) { PostMessageA(p.dialog(), WM_CLOSE, 0, 0); }},
};

class LeavingWithoutOk : public VideoSizeDialog, public testing::WithParamInterface<LeaveWay> {};

TEST_P(LeavingWithoutOk, StoresNothingWithoutKey)
{
    DialogProgram program;
    ASSERT_TRUE(program.start());
    // Without a changed choice, a program that wrongly stored on leaving could go unnoticed.
    program.clickNow(IDC_SMALL);
    ASSERT_TRUE(program.isChecked(IDC_SMALL));
    GetParam().leave(program);
    EXPECT_EQ(program.waitForExit(), 0u);
    // Checking the parent covers the key below it as well, since a subkey cannot exist without its
    // parent.
    EXPECT_FALSE(keyExists(videoParentPath));
}

TEST_P(LeavingWithoutOk, KeepsStoredValues)
{
    ASSERT_TRUE(seedDword("Mode", 514));
    // Differs from the 3 that OK writes, so a rewrite of "Version" would show even if "Mode" were
    // kept.
    ASSERT_TRUE(seedDword("Version", 2));
    DialogProgram program;
    ASSERT_TRUE(program.start());
    // The dialog now shows Small over a stored 514; storing on leave would turn that into 256.
    program.clickNow(IDC_SMALL);
    GetParam().leave(program);
    EXPECT_EQ(program.waitForExit(), 0u);
    EXPECT_EQ(queryVideoValue("Mode").dword(), 514u);
    EXPECT_EQ(queryVideoValue("Version").dword(), 2u);
}

INSTANTIATE_TEST_SUITE_P(, LeavingWithoutOk, testing::ValuesIn(leaveWays),
                         [](const testing::TestParamInfo<LeaveWay> &info) {
                             return std::string(info.param.name);
                         });

// ---- A write that fails ----

struct WriteFault {
    const char *name;
    // Decides what expectNothingStored() looks for: the old value or a key that is still absent.
    bool keyExists; // with "Mode" 514
    // Sets up the fault before the program starts and returns false if that failed, so a test
    // never runs without its fault.
    bool (*impose)();
    // Removes the fault while the program is still running, so that the next OK can succeed.
    bool (*lift)();
};

void PrintTo(const WriteFault &fault, std::ostream *out)
{
    *out << fault.name;
}

// In the first row "Mode" is seeded before writes are denied, because afterwards the seeding would
// be refused too. The second row relies on Windows refusing a non-volatile key below a volatile
// one: the parent exists, but the program's key cannot be created in it. Lifting that fault
// deletes the parent, so the next OK can create both keys anew.
const WriteFault writeFaults[] = {
    {"KeyRefusesWrites", true, [] { return seedDword("Mode", 514) && denyWrites(videoKeyPath); },
     [] { return allowAllAccess(videoKeyPath); }},
    {"KeyCannotBeCreated", false, createVolatileParent,
     [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, videoParentPath) == ERROR_SUCCESS; }},
};

class FailedWrite : public VideoSizeDialog, public testing::WithParamInterface<WriteFault> {
protected:
    void SetUp() override
    {
        // The clearing has to come first; done later it would remove the fault again. The
        // inherited TearDown() restores access itself, so a test may end with the fault in place.
        VideoSizeDialog::SetUp();
        ASSERT_TRUE(GetParam().impose());
    }

    void expectNothingStored()
    {
        if (GetParam().keyExists)
            EXPECT_EQ(queryVideoValue("Mode").dword(), 514u);
        else
            EXPECT_FALSE(keyExists(videoKeyPath));
        // Holds for both faults: where the key exists, only "Mode" was seeded.
        EXPECT_FALSE(queryVideoValue("Version").present);
    }

    // Clicks OK, expects the error box over the dialog and closes the box with its OK button.
    void okFailsVisibly(DialogProgram &program)
    {
        // Must be the posted click: a sent one would not return while the message box is open, and
        // the test could not go on to close it.
        program.click(IDOK);
        HWND box = nullptr;
        ASSERT_TRUE(waitFor([&] {
            for (HWND window : program.ownedWindows()) {
                // "#32770" is the system's dialog class, which message boxes use; the program's
                // own dialog has a different class.
                if (IsWindowVisible(window) && windowClass(window) == "#32770") {
                    box = window;
                    return true;
                }
            }
            // Also stops when the program ends, so a crash is reported at once instead of after
            // the timeout. The assertion on the box then tells the two outcomes apart.
            return !program.running();
        })) << "neither a message box nor the end of the program";
        ASSERT_NE(box, nullptr) << "the program ended without a message box";

        EXPECT_EQ(windowText(box), "Video Size");
        std::vector<std::string> texts;
        bool hasIcon = false;
        int buttons = 0;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsWindowVisible(child))
                continue;
            std::string kind = windowClass(child);
            LONG style = GetWindowLongA(child, GWL_STYLE);
            // The kind of a static control sits in the low bits of its style, next to unrelated
            // flags, hence the mask. Class names are compared without regard to case, as Windows
            // does.
            if (_stricmp(kind.c_str(), "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON)
                hasIcon = true;
            else if (_stricmp(kind.c_str(), "Button") == 0)
                ++buttons;
            texts.push_back(windowText(child));
        }
        // The order of the box's children does not matter; the text only has to be among them.
        EXPECT_NE(std::find(texts.begin(), texts.end(), failureText), texts.end());
        EXPECT_TRUE(hasIcon);
        // A single button means the box offers OK and no choice such as Retry.
        EXPECT_EQ(buttons, 1);
        // Modal over the dialog, which therefore takes no input meanwhile.
        EXPECT_FALSE(IsWindowEnabled(program.dialog()));
        // Checked while the box is still open, before anything that follows the failure could
        // change the registry.
        expectNothingStored();

        PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        ASSERT_TRUE(waitFor([&] { return !IsWindow(box); }));
        // The box's disappearance alone does not show that the dialog takes input again, and a
        // click sent too early could be lost.
        ASSERT_TRUE(waitFor([&] { return IsWindowEnabled(program.dialog()) != FALSE; }));
        EXPECT_TRUE(IsWindowVisible(program.dialog()));
        EXPECT_TRUE(program.running());
    }
};

TEST_P(FailedWrite, IsReportedAndTheDialogStaysForAnotherTry)
{
    DialogProgram program;
    ASSERT_TRUE(program.start());
    program.clickNow(IDC_SMALL);
    // A failed ASSERT inside the helper only leaves the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(okFailsVisibly(program));
    // The choice is still there; a second failing OK is reported again.
    EXPECT_TRUE(program.isChecked(IDC_SMALL));
    // The second round finds a new box, because the helper returned only after the first one was
    // destroyed.
    ASSERT_NO_FATAL_FAILURE(okFailsVisibly(program));

    // Once the registry takes the write, OK stores the choice and ends the program.
    ASSERT_TRUE(GetParam().lift());
    // Nothing is clicked in between, so the 256 expected below comes from the choice made before
    // the two failures.
    program.click(IDOK);
    EXPECT_EQ(program.waitForExit(), 0u);
    expectStored(256);
}

TEST_P(FailedWrite, CancelAfterwardsStoresNothing)
{
    DialogProgram program;
    ASSERT_TRUE(program.start());
    program.clickNow(IDC_SMALL);
    ASSERT_NO_FATAL_FAILURE(okFailsVisibly(program));
    // The fault is still in place here; this checks that Cancel works after a failure and ends
    // with exit code 0.
    program.click(IDCANCEL);
    EXPECT_EQ(program.waitForExit(), 0u);
    expectNothingStored();
}

INSTANTIATE_TEST_SUITE_P(, FailedWrite, testing::ValuesIn(writeFaults),
                         [](const testing::TestParamInfo<WriteFault> &info) {
                             return std::string(info.param.name);
                         });

// ---- The dialog window itself ----

TEST_F(VideoSizeDialog, WindowIsOfItsOwnClassWithTheLaidOutControls)
{
    DialogProgram program;
    ASSERT_TRUE(program.start());
    HWND dialog = program.dialog();
    EXPECT_EQ(windowText(dialog), "Video Size");
    // A window class that serves as a dialog has to reserve these extra bytes for the dialog
    // manager.
    EXPECT_EQ(GetClassLongA(dialog, GCL_CBWNDEXTRA), DLGWINDOWEXTRA);
    EXPECT_EQ(GetClassLongA(dialog, GCL_STYLE), 0);
    LONG style = GetWindowLongA(dialog, GWL_STYLE);
    // WS_CHILD and WS_POPUP are in the mask but not in the expected value, so both must be absent:
    // the dialog is an overlapped window with a caption and a system menu.
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_CHILD | WS_POPUP), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);

    struct Expected {
        int id;
        const char *kind;
        const char *text;
    };
    // Listed in sibling order, which is also the order of the Tab key. 0xFFFF is the id -1 of a
    // static text in 16 bits, and the & marks the letter that works with Alt.
    const Expected controls[] = {
        {0xFFFF, "Static", "Select video playback size:"},
        {IDC_SMALL, "Button", "&Small (320x240)"},
        {IDC_LARGE, "Button", "&Large (640x480)"},
        {IDOK, "Button", "OK"},
        {IDCANCEL, "Button", "Cancel"},
    };
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const Expected &expected : controls) {
        ASSERT_NE(child, nullptr) << expected.text;
        EXPECT_EQ(GetDlgCtrlID(child), expected.id);
        EXPECT_EQ(_stricmp(windowClass(child).c_str(), expected.kind), 0) << windowClass(child);
        EXPECT_EQ(windowText(child), expected.text);
        EXPECT_TRUE(IsWindowVisible(child));
        child = GetWindow(child, GW_HWNDNEXT);
    }
    // No sibling may be left over, so an additional control fails the test too.
    EXPECT_EQ(child, nullptr);

    // DS_CENTER: in the middle of the work area.
    RECT work, window;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(dialog, &window);
    // Dividing by 2.0 keeps half pixels: edges at 100 and 301 have their middle at 200.5. The
    // tolerance of 2 absorbs such rounding.
    EXPECT_NEAR((window.left + window.right) / 2.0, (work.left + work.right) / 2.0, 2.0);
    EXPECT_NEAR((window.top + window.bottom) / 2.0, (work.top + work.bottom) / 2.0, 2.0);
}

TEST_F(VideoSizeDialog, AltAndLetterSelectsAButton)
{
    DialogProgram program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(program.pressKeys({VK_MENU, 'S'}));
    // pressKeys() returns when the input is queued, not when the dialog has handled it, so the
    // state is polled.
    EXPECT_TRUE(waitFor([&] { return program.isChecked(IDC_SMALL); }));
    EXPECT_FALSE(program.isChecked(IDC_LARGE));
    // Going back to Large proves that this letter works as well, since Large was already checked
    // at the start.
    ASSERT_TRUE(program.pressKeys({VK_MENU, 'L'}));
    EXPECT_TRUE(waitFor([&] { return program.isChecked(IDC_LARGE); }));
    EXPECT_FALSE(program.isChecked(IDC_SMALL));
}

} // namespace
