// The resources inside videosize.exe: the dialog template and the icon group, read from the file.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dialog_program.h"
#include "resource.h"

namespace {

// The program file is mapped as data for each test, so none of its code runs. The pointers find()
// hands out lie inside that mapping and are valid until TearDown frees the module, so a test must
// neither free them nor keep them.
class ProgramResources : public testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryExA(programPath("videosize.exe").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override
    {
        // A failed ASSERT in SetUp skips the test body but not TearDown, so the handle may still
        // be null here.
        if (module_)
            FreeLibrary(module_);
    }

    // The resource in US English, the only language the program has.
    const BYTE *find(LPCSTR type, int id, DWORD *size = nullptr)
    {
        HRSRC info = FindResourceExA(module_, type, MAKEINTRESOURCEA(id),
                                     MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        if (info == nullptr)
            return nullptr;
        // The size is written for a found resource only; a caller's variable keeps its old value
        // when find() returns null.
        if (size)
            *size = SizeofResource(module_, info);
        return static_cast<const BYTE *>(LockResource(LoadResource(module_, info)));
    }

    HMODULE module_ = nullptr;
};

// Reads the words of a DLGTEMPLATE and its items in order.
class TemplateReader {
public:
    // The reader has no end of its own: a field skipped or read twice shifts everything after it,
    // so calls must follow the template's layout exactly.
    explicit TemplateReader(const BYTE *at) : at_(at) {}

    WORD word()
    {
        WORD value;
        memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    DWORD dword()
    {
        DWORD value;
        memcpy(&value, at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    short coordinate() { return static_cast<short>(word()); }
    // A string, or an ordinal written as "#<n>".
    std::string nameOrOrdinal()
    {
        // The first word decides the form. 0xFFFF followed by 0x0080 gives "#128", while a leading
        // 0 is an absent name that takes just that one word and gives "".
        WORD first = word();
        if (first == 0xFFFF)
            return "#" + std::to_string(word());
        std::string text;
        // The loop also consumes the terminating zero, leaving the cursor on the next field. The
        // cast keeps the low byte of each UTF-16 unit, enough for the plain ASCII texts compared
        // here.
        for (WORD c = first; c != 0; c = word())
            text += static_cast<char>(c);
        return text;
    }
    // Alignment is taken from the address, not from the offset in the template, so it relies on
    // the template itself starting on a DWORD boundary.
    void alignToDword()
    {
        while (reinterpret_cast<UINT_PTR>(at_) % 4)
            ++at_;
    }

private:
    const BYTE *at_;
};

// A template names a predefined control class by ordinal or by name.
std::string predefinedClass(std::string name)
{
    // Ordinals other than these two come back unchanged, as "#129" would, and then fail the
    // comparison. Written names are upper-cased because window class names ignore case.
    if (name == "#128")
        return "BUTTON";
    if (name == "#130")
        return "STATIC";
    for (char &c : name)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return name;
}

TEST_F(ProgramResources, DialogTemplateIsTheVideoSizeDialog)
{
    const BYTE *data = find(RT_DIALOG, IDD_VIDEOSIZE);
    ASSERT_NE(data, nullptr);
    TemplateReader reader(data);
    DWORD style = reader.dword();
    EXPECT_EQ(style, static_cast<DWORD>(WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER |
                                        DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(reader.dword(), 0u) << "extended style";
    WORD count = reader.word();
    // The loop below reads as many items as its table holds, so another count has to stop the test
    // before the cursor runs into foreign data.
    ASSERT_EQ(count, 5);
    EXPECT_EQ(reader.coordinate(), 0);
    EXPECT_EQ(reader.coordinate(), 0);
    EXPECT_EQ(reader.coordinate(), 186);
    EXPECT_EQ(reader.coordinate(), 55);
    EXPECT_EQ(reader.nameOrOrdinal(), "") << "menu";
    EXPECT_EQ(reader.nameOrOrdinal(), "VIDSIZECLASS");
    EXPECT_EQ(reader.nameOrOrdinal(), "Video Size");
    // Point size and typeface are in the template only because its style contains DS_SETFONT;
    // without that bit the first item would follow the title.
    EXPECT_EQ(reader.word(), 8) << "font size";
    EXPECT_EQ(reader.nameOrOrdinal(), "MS Sans Serif");

    struct Item {
        WORD id;
        const char *kind;
        const char *text;
        DWORD style;
        short x, y, width, height;
    };
    // The rows stand in template order, which is also the tab order of the controls, so a
    // reordered dialog fails here even when each control is unchanged.
    const Item items[] = {
        {0xFFFF, "STATIC", "Select video playback size:", WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT,
         5, 5, 90, 10},
        {IDC_SMALL, "BUTTON", "&Small (320x240)", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 10, 20,
         75, 10},
        {IDC_LARGE, "BUTTON", "&Large (640x480)", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 10, 35,
         75, 10},
        {IDOK, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 129, 7, 50, 14},
        {IDCANCEL, "BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 129, 24, 50,
         14},
    };
    for (const Item &item : items) {
        SCOPED_TRACE(item.text);
        // Texts have varying lengths, so an item can end in the middle of a DWORD, while the next
        // one starts on a DWORD boundary.
        reader.alignToDword();
        EXPECT_EQ(reader.dword(), item.style);
        EXPECT_EQ(reader.dword(), 0u) << "extended style";
        EXPECT_EQ(reader.coordinate(), item.x);
        EXPECT_EQ(reader.coordinate(), item.y);
        EXPECT_EQ(reader.coordinate(), item.width);
        EXPECT_EQ(reader.coordinate(), item.height);
        EXPECT_EQ(reader.word(), item.id);
        EXPECT_EQ(predefinedClass(reader.nameOrOrdinal()), item.kind);
        EXPECT_EQ(reader.nameOrOrdinal(), item.text);
        // A count other than 0 would mean extra bytes that have to be skipped before the next
        // item.
        EXPECT_EQ(reader.word(), 0) << "creation data";
    }
}

TEST_F(ProgramResources, IconGroupHasA32And16PixelImageIn16Colours)
{
    DWORD size = 0;
    const BYTE *group = find(RT_GROUP_ICON, IDI_VIDEOSIZE, &size);
    ASSERT_NE(group, nullptr);
#pragma pack(push, 2)
    struct GroupHeader {
        WORD reserved, type, count;
    };
    // Two-byte packing makes an entry 14 bytes, as stored in the file; natural alignment would pad
    // it to 16 and misplace the second entry. The whole group is then 6 + 2 * 14 = 34 bytes.
    struct GroupEntry {
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)
    ASSERT_GE(size, sizeof(GroupHeader));
    const auto *header = reinterpret_cast<const GroupHeader *>(group);
    EXPECT_EQ(header->type, 1);
    ASSERT_EQ(header->count, 2);
    ASSERT_EQ(size, sizeof(GroupHeader) + 2 * sizeof(GroupEntry));
    const auto *entries = reinterpret_cast<const GroupEntry *>(group + sizeof(GroupHeader));
    const int sizes[] = {32, 16};
    for (int i = 0; i < 2; ++i) {
        const GroupEntry &entry = entries[i];
        EXPECT_EQ(entry.width, sizes[i]);
        EXPECT_EQ(entry.height, sizes[i]);
        EXPECT_EQ(entry.colours, 16);
        EXPECT_EQ(entry.bitCount, 4);
        DWORD imageSize = 0;
        // The group holds no pixels, only the id under which each image is stored as a resource of
        // its own.
        const BYTE *image = find(RT_ICON, entry.id, &imageSize);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(imageSize, entry.bytes);
        // Building a real icon shows that Windows accepts the image data, which the size
        // comparison alone cannot. The cast is needed because the parameter is not const, though
        // the mapped data is only read.
        HICON icon = CreateIconFromResourceEx(const_cast<BYTE *>(image), imageSize, TRUE,
                                              0x00030000, sizes[i], sizes[i], 0);
        EXPECT_NE(icon, nullptr);
        if (icon)
            DestroyIcon(icon);
    }
}

} // namespace
