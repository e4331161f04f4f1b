// The registry reader and writer of the program, called directly.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "registry_support.h"
#include "video_setting.h"

namespace {

// Clearing on both sides gives each test an empty start even after an aborted run and leaves no
// denied rights or volatile key behind for the next one.
class VideoSetting : public testing::Test {
protected:
    void SetUp() override { clearVideoKeys(); }
    void TearDown() override { clearVideoKeys(); }
};

TEST_F(VideoSetting, WriteCreatesTheKeyAndStoresADword)
{
    // The parent has to be absent first, or the write would not prove that it creates both levels
    // of the path.
    ASSERT_FALSE(keyExists(videoParentPath));
    EXPECT_EQ(writeVideoSetting("Video Player", "Mode", 514), 1);
    RegistryValue mode = queryVideoValue("Mode");
    EXPECT_EQ(mode.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(mode.dword(), 514u);

    // A negative number is stored by its bit pattern, -2 as 0xFFFFFFFE, and comes back signed. The
    // value -1 would prove less, because dword() also returns 0xFFFFFFFF for data that is no
    // DWORD.
    EXPECT_EQ(writeVideoSetting("Video Player", "Mode", -2), 1);
    EXPECT_EQ(queryVideoValue("Mode").dword(), 0xFFFFFFFEu);
    int value = 0;
    EXPECT_EQ(readVideoSetting("Video Player", "Mode", &value), 1);
    EXPECT_EQ(value, -2);
}

TEST_F(VideoSetting, MissingArgumentsDoNothing)
{
    // 77 is a marker: it must survive the refused reads.
    int value = 77;
    EXPECT_EQ(readVideoSetting(nullptr, "Mode", &value), 0);
    EXPECT_EQ(readVideoSetting("", "Mode", &value), 0);
    EXPECT_EQ(readVideoSetting("Video Player", nullptr, &value), 0);
    EXPECT_EQ(readVideoSetting("Video Player", "", &value), 0);
    EXPECT_EQ(value, 77);
    // With the value present, the 0 below can only come from the null output pointer.
    ASSERT_TRUE(seedDword("Mode", 256));
    EXPECT_EQ(readVideoSetting("Video Player", "Mode", nullptr), 0);

    // Seeding created the key, so it is removed again; otherwise the last check could not show
    // that refused writes create nothing.
    clearVideoKeys();
    EXPECT_EQ(writeVideoSetting(nullptr, "Mode", 1), 0);
    EXPECT_EQ(writeVideoSetting("", "Mode", 1), 0);
    EXPECT_EQ(writeVideoSetting("Video Player", nullptr, 1), 0);
    EXPECT_EQ(writeVideoSetting("Video Player", "", 1), 0);
    EXPECT_FALSE(keyExists(videoParentPath));
}

TEST_F(VideoSetting, ReadWithoutKeyOrValueLeavesTheNumber)
{
    int value = 512;
    EXPECT_EQ(readVideoSetting("Video Player", "Mode", &value), 0);
    // This creates the key without "Mode", so the second read meets a missing value where the
    // first met a missing key.
    ASSERT_TRUE(seedDword("Version", 3));
    EXPECT_EQ(readVideoSetting("Video Player", "Mode", &value), 0);
    EXPECT_EQ(value, 512);
}

TEST_F(VideoSetting, ValueOfAnotherTypeIsReadButLeavesTheNumber)
{
    // As a little-endian DWORD these four bytes would be 256. Keeping 512 shows that the stored
    // type decides, not the size, and the result 1 reports only that the query succeeded.
    const BYTE binary[] = {0, 1, 0, 0};
    ASSERT_TRUE(seedValue(videoKeyPath, "Mode", REG_BINARY, binary, sizeof binary));
    int value = 512;
    EXPECT_EQ(readVideoSetting("Video Player", "Mode", &value), 1);
    EXPECT_EQ(value, 512);
}

TEST_F(VideoSetting, TextFillingTheWholeBufferIsReadWithinIt)
{
    // 256 digits and no terminator: exactly what the query buffer holds. (The registry adds a
    // terminator that was left out of the count when one follows the data in memory.)
    std::string digits = std::string(253, '0') + "256" + "9";
    // The string has 257 characters but 256 are stored, so the "9" lies directly behind the data
    // in memory. That keeps the registry from counting a terminator in, and a read past the end
    // would tend to show as a wrong number.
    ASSERT_TRUE(seedValue(videoKeyPath, "Mode", REG_SZ, digits.data(), 256));
    ASSERT_EQ(queryVideoValue("Mode").data.size(), 256u);
    int value = 0;
    EXPECT_EQ(readVideoSetting("Video Player", "Mode", &value), 1);
    EXPECT_EQ(value, 256);
}

TEST_F(VideoSetting, LongSubkeyIsCutAt259Characters)
{
    std::string subkey(300, 'x');
    EXPECT_EQ(writeVideoSetting(subkey.c_str(), "Mode", 256), 1);
    std::string base = std::string(videoParentPath) + "\\";
    // The limit applies to the whole path, not to the subkey alone. With the 28-character parent
    // path and its backslash, 259 - 29 = 230 of the 300 letters remain.
    std::string cut = base + subkey.substr(0, 259 - base.size());
    ASSERT_EQ(cut.size(), 259u);
    EXPECT_EQ(queryValue(cut.c_str(), "Mode").dword(), 256u);
    EXPECT_FALSE(keyExists((cut + "x").c_str()));
    // Read cuts the same way, so a longer name still finds the value.
    int value = 0;
    EXPECT_EQ(readVideoSetting((subkey + "yyy").c_str(), "Mode", &value), 1);
    EXPECT_EQ(value, 256);
}

TEST_F(VideoSetting, WriteReportsAKeyThatRefusesIt)
{
    // The value must be stored before the rights are taken away, since seeding would be refused
    // afterwards. Overwriting "Mode" and adding "Version" are then tried separately.
    ASSERT_TRUE(seedDword("Mode", 514));
    ASSERT_TRUE(denyWrites(videoKeyPath));
    EXPECT_EQ(writeVideoSetting("Video Player", "Mode", 256), 0);
    EXPECT_EQ(writeVideoSetting("Video Player", "Version", 3), 0);
    EXPECT_EQ(queryVideoValue("Mode").dword(), 514u);
    EXPECT_FALSE(queryVideoValue("Version").present);
    // Reading is still allowed.
    int value = 0;
    EXPECT_EQ(readVideoSetting("Video Player", "Mode", &value), 1);
    EXPECT_EQ(value, 514);
}

TEST_F(VideoSetting, WriteReportsAKeyThatCannotBeCreated)
{
    ASSERT_TRUE(createVolatileParent());
    EXPECT_EQ(writeVideoSetting("Video Player", "Mode", 256), 0);
    EXPECT_FALSE(keyExists(videoKeyPath));
}

// The text parser sees only the bytes it is given: placed at the very end of readable memory,
// one byte more would fault.
class SettingTextAtEndOfMemory : public testing::Test {
protected:
    void SetUp() override
    {
        // Protection works on whole pages, so two are committed and the second is closed. The page
        // size is asked for because it depends on the system.
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        page_ = system.dwPageSize;
        memory_ = static_cast<BYTE *>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        ASSERT_NE(memory_, nullptr);
        DWORD old;
        ASSERT_TRUE(VirtualProtect(memory_ + page_, page_, PAGE_NOACCESS, &old));
    }
    void TearDown() override
    {
        if (memory_)
            VirtualFree(memory_, 0, MEM_RELEASE);
    }
    const char *place(const std::string &bytes)
    {
        // The last byte lands on the last readable one. Empty input yields the address of the
        // closed page itself, so even a single read would fault. The bytes must fit in one page,
        // and each call overwrites the previous text.
        BYTE *at = memory_ + page_ - bytes.size();
        memcpy(at, bytes.data(), bytes.size());
        return reinterpret_cast<const char *>(at);
    }

    DWORD page_ = 0;
    BYTE *memory_ = nullptr;
};

TEST_F(SettingTextAtEndOfMemory, ParsesWithoutReadingPastTheData)
{
    struct Case {
        std::string bytes;
        DWORD length;
        int expected;
    };
    // The row "2561" with length 3 shows that the length ends the number even when another digit
    // follows, and the one with "256\0" that a terminator inside the length does no harm. Text
    // without a number, or no text, gives 0.
    const Case cases[] = {
        {std::string(253, '0') + "256", 256, 256},
        {std::string(253, ' ') + "514", 256, 514},
        {"256", 3, 256},
        {"2561", 3, 256},
        {std::string("256\0", 4), 4, 256},
        {"9", 1, 9},
        {"x", 1, 0},
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 8) + "... length " + std::to_string(c.length));
        EXPECT_EQ(parseSettingText(place(c.bytes), c.length), c.expected);
    }
}

TEST(SettingText, NumbersOutOfRangeSaturate)
{
    // Both texts have eleven digits, beyond the range of int, and must end at its largest and
    // smallest value instead of wrapping round.
    EXPECT_EQ(parseSettingText("99999999999", 11), 0x7FFFFFFF);
    EXPECT_EQ(parseSettingText("-99999999999", 12), static_cast<int>(0x80000000u));
}

TEST(SettingText, LengthBeyondTheBufferIsCut)
{
    // Never more than the query buffer (256 bytes) is looked at.
    std::string limited = std::string(255, '0') + "7" + "9";
    EXPECT_EQ(parseSettingText(limited.c_str(), static_cast<DWORD>(limited.size())), 7);
}

} // namespace
