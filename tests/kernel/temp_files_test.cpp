/*
 * temp_files_test.cpp: temporary file names, the Windows directories and
 * the error mode.
 */
#include "kernel_fixture.h"

#include "platform/windows.h"

#include <cstring>
#include <set>

TEST_F(KernelTest, TempFileNamesAreCreatedUniqueInTheTempDirectory)
{
    std::set<std::string> names;
    for (int i = 0; i < 3; i++) {
        char name[144];
        int unique = GetTempFileName(0, "MIA", 0, name);
        ASSERT_NE(unique, 0);
        char expected[64];
        snprintf(expected, sizeof expected, "C:\\WINDOWS\\TEMP\\~MIA%04X.TMP", unique);
        EXPECT_STREQ(name, expected);
        std::string host;
        ASSERT_TRUE(w16_dos_to_host(name, host));
        EXPECT_TRUE(host_exists(host)) << name;
        EXPECT_EQ(read_host(host), "");
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 3u);

    /* Only the first three characters of the prefix are used. */
    char name[144];
    ASSERT_NE(GetTempFileName(0, "LONGPREFIX", 0, name), 0);
    EXPECT_EQ(std::string(name).substr(0, 20), "C:\\WINDOWS\\TEMP\\~LON");
}

TEST_F(KernelTest, TempFileNameWithUniqueNumberIsOnlyFormed)
{
    char name[144];
    EXPECT_EQ(GetTempFileName(0, "MIB", 0x1A2B, name), 0x1A2B);
    EXPECT_STREQ(name, "C:\\WINDOWS\\TEMP\\~MIB1A2B.TMP");
    EXPECT_FALSE(host_exists(drive_c + "/WINDOWS/TEMP/~MIB1A2B.TMP"));

    /* A forced drive puts the name in that drive's root. */
    EXPECT_EQ(GetTempFileName(TF_FORCEDRIVE | 'd', "X", 7, name), 7);
    EXPECT_STREQ(name, "D:\\~X0007.TMP");
    EXPECT_EQ(GetTempDrive(0), 'C');
}

TEST_F(KernelTest, TempFileCreationSkipsTakenNames)
{
    /* Take the whole neighbourhood of the next number; the search moves on. */
    char name[144];
    int first = GetTempFileName(0, "MIC", 0, name);
    ASSERT_NE(first, 0);
    for (int k = 1; k <= 20; k++) {
        char taken[64];
        snprintf(taken, sizeof taken, "/WINDOWS/TEMP/~MIC%04X.TMP", (first + k) & 0xFFFF);
        write_host(drive_c + taken, "busy");
    }
    int next = GetTempFileName(0, "MIC", 0, name);
    ASSERT_NE(next, 0);
    std::string host;
    ASSERT_TRUE(w16_dos_to_host(name, host));
    EXPECT_EQ(read_host(host), "");
}

TEST_F(KernelTest, DirectoriesAnswerAsWindowsDoes)
{
    char buffer[64];
    EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    EXPECT_EQ(GetSystemDirectory(buffer, sizeof buffer), 17u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS\\SYSTEM");
    /* Too small: the size needed, nothing stored. */
    strcpy(buffer, "untouched");
    EXPECT_EQ(GetWindowsDirectory(buffer, 10), 11u);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(KernelTest, SetErrorModeReturnsThePreviousMode)
{
    UINT original = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), (UINT)SEM_NOOPENFILEERRORBOX);
    EXPECT_EQ(SetErrorMode(original), (UINT)SEM_FAILCRITICALERRORS);
}
