/*
 * macros_test.cpp: the built-in macros and macro expansion, with its bounds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "actions/macros.h"
#include "core/installer_state.h"
#include "fake_windows.h"

namespace {

class Macros : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_fake();
        ASSERT_EQ(init_macros(), 0);
    }
    void define(const char *name, const char *value)
    {
        strcpy(macro_names[macro_count], name);
        strcpy(macro_values[macro_count], value);
        macro_count++;
    }
    int fitted = -1;   /* what the last expand_macros returned */
    std::string expand(const std::string &src, int size = WORK_TEXT_SIZE)
    {
        std::vector<char> dest((size_t)size + 16, '#');
        fitted = expand_macros(dest.data(), src.c_str(), size);
        for (size_t i = (size_t)size; i < dest.size(); i++)
            EXPECT_EQ(dest[i], '#') << "written past the buffer at " << i;
        return dest.data();
    }
};

TEST_F(Macros, BuiltInSlotsFollowTheDirectoryRules)
{
    EXPECT_EQ(macro_count, 5);
    const char *names[] = {"%%", "%WIN%", "%SYS%", "%TEMP%", "%INST%"};
    const char *values[] = {"%", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\TEMP", "C:\\SETUP"};
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(macro_names[i], names[i]);
        EXPECT_STREQ(macro_values[i], values[i]);
    }
    ASSERT_EQ(fake.deleted.size(), 1u);   /* the probe file of the temporary directory */
    EXPECT_EQ(fake.deleted[0], "C:\\WINDOWS\\TEMP\\~MIB0001.TMP");
}

TEST_F(Macros, DirectoriesAtADriveRootBecomeTheBareDrive)
{
    reset_fake();
    fake.windows_directory = "D:\\";
    fake.system_directory = "D:\\SYSTEM\\";
    fake.temp_file = "E:\\~MIB0002.TMP";
    fake.module_path = "A:\\INSTALL.EXE";
    ASSERT_EQ(init_macros(), 0);
    EXPECT_STREQ(macro_values[1], "D:");
    EXPECT_STREQ(macro_values[2], "D:\\SYSTEM");
    EXPECT_STREQ(macro_values[3], "E:");
    EXPECT_STREQ(macro_values[4], "A:");
}

TEST_F(Macros, ManualModeConfirmsSlotsOneToFourInOrder)
{
    struct Case {
        int cancel_slot;
        int result;
        std::vector<int> confirmed;
    } cases[] = {
        {0, 0, {1, 2, 3, 4}},
        {1, RUN_ABORTED, {1}},
        {3, RUN_ABORTED, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        reset_fake();
        install_mode = MODE_MANUAL;
        fake.cancel_confirm_slot = c.cancel_slot;
        EXPECT_EQ(init_macros(), c.result) << "cancel at " << c.cancel_slot;
        EXPECT_EQ(fake.confirmed_slots, c.confirmed) << "cancel at " << c.cancel_slot;
    }
    reset_fake();
    ASSERT_EQ(init_macros(), 0);
    EXPECT_TRUE(fake.confirmed_slots.empty()) << "normal mode asks nothing";
}

TEST_F(Macros, Expansion)
{
    define("%APP%", "C:\\APP");
    define("%NEST%", "%APP%\\BIN");
    define("%ANSWER%", "%SYS%");
    struct Case {
        const char *src, *expected;
    } cases[] = {
        {"%WIN%\\SYSTEM.INI", "C:\\WINDOWS\\SYSTEM.INI"},
        {"100%", "100%"},
        {"%NOSUCH%", "%NOSUCH%"},
        {"%X%WIN%", "%XC:\\WINDOWS"},
        {"%%WIN%", "C:\\WINDOWS"},        /* "%%" gives "%", which is scanned again */
        {"50%% off", "50% off"},
        {"%win%", "C:\\WINDOWS"},
        {"%Win%\\x", "C:\\WINDOWS\\x"},
        {"", ""},
        {"%", "%"},
        {"%WIN", "%WIN"},                 /* the text ends before the name does */
        {"%NEST%", "C:\\APP\\BIN"},       /* inserted values are expanded in turn */
        {"%ANSWER%\\X.DLL", "C:\\WINDOWS\\SYSTEM\\X.DLL"},
        {"%INST%%TEMP%", "C:\\SETUPC:\\WINDOWS\\TEMP"},
        {"\xE9%WIN%\xC4", "\xE9" "C:\\WINDOWS\xC4"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(expand(c.src), c.expected) << "source: " << c.src;
        EXPECT_EQ(fitted, 1) << "source: " << c.src;
    }
}

TEST_F(Macros, ExpansionInPlace)
{
    char buffer[64] = "%WIN%\\%APPNAME%";
    EXPECT_EQ(expand_macros(buffer, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "C:\\WINDOWS\\%APPNAME%");
    char small[12] = "%WIN%\\X";
    EXPECT_EQ(expand_macros(small, small, sizeof small), 0);
    EXPECT_STREQ(small, "C:\\WINDOWS\\");
}

TEST_F(Macros, EarlierSlotsWinOverLaterOnesOfTheSameName)
{
    define("%WIN%", "D:\\OTHER");
    EXPECT_EQ(expand("%WIN%"), "C:\\WINDOWS");
}

TEST_F(Macros, ValuesThatNameThemselvesEnd)
{
    define("%SELF%", "%SELF%");
    define("%GROW%", "a%GROW%");
    define("%PING%", "%PONG%");
    define("%PONG%", "%PING%");
    define("%LOOP%", "%%%%LOOP%");   /* grows, then shrinks back to itself */
    EXPECT_EQ(expand("%SELF%"), "%SELF%");
    EXPECT_EQ(expand("<%PING%>"), "<%PING%>");
    EXPECT_EQ(expand("%LOOP%!"), "%LOOP%!");
    std::string grown = expand("%GROW%", 64);
    EXPECT_EQ(grown.size(), 63u);
    EXPECT_EQ(fitted, 0);
    EXPECT_EQ(grown.substr(0, 10), "aaaaaaaaaa");
}

/* Substitutions that shorten the text are not held to the bound: a value
 * of 127 percent signs, used nine times, takes over a thousand of them
 * before it has become the one percent sign it stands for. */
TEST_F(Macros, LongExpansionsThatShortenTheTextRunToTheirEnd)
{
    define("%P%", std::string(127, '%').c_str());
    std::string nine;
    for (int i = 0; i < 9; i++)
        nine += "%P%";
    EXPECT_EQ(expand(nine + "|end"), "%|end");
}

TEST_F(Macros, ResultsAreCutToTheReceivingBuffer)
{
    struct Case {
        std::string src;
        int size;
        std::string expected;
        bool whole;     /* the caller is told the result fitted */
    } cases[] = {
        {"%WIN%\\SYSTEM.INI", 8, "C:\\WIND", false},
        {"%WIN%\\SYSTEM.INI", 12, "C:\\WINDOWS\\", false},
        {"%WIN%\\SYSTEM.INI", 21, "C:\\WINDOWS\\SYSTEM.IN", false},
        {"%WIN%\\SYSTEM.INI", 22, "C:\\WINDOWS\\SYSTEM.INI", true},
        {"abc%WIN%", 4, "abc", false},
        {"abcdef", 1, "", false},
        {"", 1, "", true},
        {"abcdef", 7, "abcdef", true},
        {std::string(2000, 'x'), 1024, std::string(1023, 'x'), false},
        {std::string(1000, 'x') + "%WIN%" + std::string(500, 'y'), 1024,
         std::string(1000, 'x') + "C:\\WINDOWS" + std::string(13, 'y'), false},
        {std::string(300, 'z') + "%SYS%", 256, std::string(255, 'z'), false},
        /* the cut text shrinks again behind the cut: still cut */
        {std::string(250, 'z') + "%WIN%%%%%", 256, std::string(250, 'z') + "C:\\WI", false},
    };
    for (const Case &c : cases) {
        std::string got = expand(c.src, c.size);
        EXPECT_EQ(got, c.expected) << "size " << c.size;
        EXPECT_EQ(fitted, c.whole ? 1 : 0) << c.src.substr(0, 40) << ", size " << c.size;
    }
}

TEST_F(Macros, SlotsAreReadOnlyWithinTheirBounds)
{
    /* A DLL may leave a name or value without its zero byte and a count
     * beyond the table: names are taken as their first 15 characters,
     * values as their first 127, and only 32 slots are looked at. */
    memset(macro_names[5], 'N', MACRO_NAME_SIZE);
    macro_names[5][0] = '%';
    memset(macro_values[5], 'v', MACRO_VALUE_SIZE);
    macro_count = 6;
    std::string name(15, 'N');
    name[0] = '%';
    EXPECT_EQ(expand(name + "!"), std::string(127, 'v') + "!");
    macro_count = 40000;
    EXPECT_EQ(expand("%WIN%"), "C:\\WINDOWS");
}

TEST_F(Macros, EmptyNamesMatchNothing)
{
    macro_count = 6;   /* slot 5 has an empty name */
    strcpy(macro_values[5], "v");
    EXPECT_EQ(expand("a%b"), "a%b");
}

} // namespace
