/*
 * temp_files_test.cpp: temporary file names, the files a run that ends
 * early removes, the Windows directories and the error mode.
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
    EXPECT_FALSE(host_exists(drive_c + "/windows/temp/~MIB1A2B.TMP"));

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
        snprintf(taken, sizeof taken, "/windows/temp/~MIC%04X.TMP", (first + k) & 0xFFFF);
        write_host(drive_c + taken, "busy");
    }
    int next = GetTempFileName(0, "MIC", 0, name);
    ASSERT_NE(next, 0);
    std::string host;
    ASSERT_TRUE(w16_dos_to_host(name, host));
    EXPECT_EQ(read_host(host), "");
}

TEST_F(KernelTest, AnEarlyEndRemovesTheTemporaryAndScratchFilesThatAreLeft)
{
    /* What the program did with each file before the run ended early, and
     * whether the file is still there after the host's clean-up. */
    struct Case {
        const char *what;
        bool temporary;               /* GetTempFileName made it, else a scratch file */
        const char *then;             /* "", "rename", "keep" */
        bool left;
    } cases[] = {
        {"a temporary file", true, "", false},
        {"a scratch file", false, "", false},
        {"a scratch file renamed into place", false, "rename", true},
        {"a temporary file renamed into place", true, "rename", true},
        {"a scratch file the program keeps", false, "keep", true},
    };
    for (const Case &c : cases) {
        char name[144] = "C:\\APP\\MIRDINST.%$C";
        _dos_mkdir("C:\\APP");
        if (c.temporary) {
            ASSERT_NE(GetTempFileName(0, "MID", 0, name), 0) << c.what;
        } else {
            HFILE f = _lcreat(name, 0);
            ASSERT_NE(f, HFILE_ERROR) << c.what;
            _lclose(f);
            w16_scratch_file(name, TRUE);
        }
        const char *final_name = name;
        if (std::string(c.then) == "rename") {
            final_name = "C:\\APP\\FINAL.TXT";
            ASSERT_EQ(_dos_rename(name, final_name), 0) << c.what;
        } else if (std::string(c.then) == "keep") {
            w16_scratch_file(name, FALSE);
        }
        w16_remove_temp_files();
        std::string host;
        ASSERT_TRUE(w16_dos_to_host(final_name, host));
        EXPECT_EQ(host_exists(host), c.left) << c.what;
        unlink(host.c_str());
    }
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
