/*
 * faults_test.cpp: the W16_FAULTS settings that let tests run into a full
 * disk, unreadable files and files that cannot be created.
 */
#include "kernel_fixture.h"

#include "platform/kernel/kernel_private.h"
#include "platform/windows.h"

TEST(KernelFaultPatterns, GlobOrSubstringWithoutCase)
{
    struct { const char *pattern, *path; bool matches; } cases[] = {
        {"*.DLL", "C:\\APP\\X.DLL", true},
        {"*.dll", "C:\\APP\\X.DLL", true},
        {"*.DLL", "C:\\APP\\X.DLLX", false},
        {"C:\\APP\\*", "C:\\APP\\SUB\\X", true},   /* * crosses backslashes */
        {"C:\\APP\\*", "C:\\APPS\\X", false},
        {"?:\\X", "D:\\X", true},
        {"?:\\X", "D:\\XY", false},
        {"*MIRDINST*", "C:\\APP\\MIRDINST.%$C", true},
        {"mirdinst", "C:\\APP\\MIRDINST.%$C", true},  /* no wildcard: substring */
        {"INSTALL.LOG", "C:\\APP\\MIRDINST.%$C", false},
        {"*A*B*C", "C:\\AXXBXXC", true},
        {"*A*B*C", "C:\\AXXCXXB", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(w16_fault_pattern_matches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

TEST_F(KernelTest, WriteLimitHitsOnlyMatchingFiles)
{
    set_faults("write_limit=10:*.DAT");
    HFILE log = _lcreat("C:\\INSTALL.LOG", 0);
    HFILE first = _lcreat("C:\\FIRST.DAT", 0);
    ASSERT_NE(log, HFILE_ERROR);
    ASSERT_NE(first, HFILE_ERROR);
    EXPECT_EQ(_lwrite(log, "0123456789abcdef", 16), 16u);  /* not limited */
    EXPECT_EQ(_lwrite(first, "123456", 6), 6u);
    EXPECT_EQ(_hwrite(first, "789ABC", 6), 4);                /* comes up short */
    EXPECT_EQ(_lwrite(first, "more", 4), 0u);                 /* then writes nothing */
    HFILE second = _lcreat("C:\\SECOND.DAT", 0);
    EXPECT_EQ(_lwrite(second, "x", 1), 0u);                   /* the limit is shared */
    EXPECT_EQ(_lwrite(log, "still fine", 10), 10u);
    _lclose(log);
    _lclose(first);
    _lclose(second);
    EXPECT_EQ(read_host(drive_c + "/FIRST.DAT"), "123456789A");
    EXPECT_EQ(read_host(drive_c + "/INSTALL.LOG").size(), 26u);

    /* Without a pattern every file opened for writing counts; reads never do. */
    set_faults("write_limit=3");
    write_host(drive_c + "/R.TXT", "readable");
    HFILE r = _lopen("C:\\R.TXT", OF_READ);
    char buffer[8];
    EXPECT_EQ(_lread(r, buffer, 8), 8u);
    _lclose(r);
    HFILE w = _lopen("C:\\R.TXT", OF_WRITE);
    EXPECT_EQ(_lwrite(w, "XYZW", 4), 3u);
    _lclose(w);
}

TEST_F(KernelTest, ReadAndOpenFaultsByName)
{
    write_host(drive_c + "/SECRET.BIN", "hidden");
    write_host(drive_c + "/PLAIN.BIN", "plain");
    set_faults(" read_fail=*secret* , open_fail=C:\\WINDOWS\\TEMP\\~MIA*");
    char buffer[8];
    HFILE s = _lopen("C:\\SECRET.BIN", OF_READ);
    ASSERT_NE(s, HFILE_ERROR);                          /* opening works, reading fails */
    EXPECT_EQ(_lread(s, buffer, 6), (UINT)HFILE_ERROR);
    EXPECT_EQ(_hread(s, buffer, 6), -1);
    _lclose(s);
    HFILE p = _lopen("C:\\PLAIN.BIN", OF_READ);
    EXPECT_EQ(_lread(p, buffer, 5), 5u);
    _lclose(p);

    char name[144];
    EXPECT_EQ(GetTempFileName(0, "MIA", 0, name), 0);  /* the script's temp file */
    EXPECT_NE(GetTempFileName(0, "MIB", 0, name), 0);
    EXPECT_EQ(_lcreat("C:\\WINDOWS\\TEMP\\~MIA0001.TMP", 0), HFILE_ERROR);
    EXPECT_EQ(_lopen("c:\\windows\\temp\\~mia0001.tmp", OF_READ), HFILE_ERROR);
}

TEST_F(KernelTest, DeleteFaultKeepsTheFileAsIfInUse)
{
    write_host(drive_c + "/INUSE.DLL", "old");
    write_host(drive_c + "/OTHER.DLL", "old");
    write_host(drive_c + "/MIRDINST.%$C", "new");
    set_faults("delete_fail=C:\\INUSE.DLL");
    EXPECT_EQ(_dos_delete("c:\\inuse.dll"), DOSERR_ACCESS_DENIED);
    /* The plain replace then cannot rename: old file stays, new one stays behind. */
    EXPECT_EQ(_dos_rename("C:\\MIRDINST.%$C", "C:\\INUSE.DLL"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(read_host(drive_c + "/INUSE.DLL"), "old");
    EXPECT_EQ(read_host(drive_c + "/MIRDINST.%$C"), "new");
    EXPECT_EQ(_dos_delete("C:\\OTHER.DLL"), 0);
}

TEST_F(KernelTest, DiskFreeAndIgnoredSettings)
{
    /* The free space DOS reports is N itself, not N rounded to the host's
     * blocks; only a figure that 32-bit cluster counts cannot express
     * exactly comes out rounded down. */
    struct Case {
        const char *setting;
        uint64_t reported;
    } cases[] = {
        {"disk_free=5000", 5000},
        {"disk_free=1", 1},
        {"disk_free=0", 0},
        {"disk_free=1048576", 1048576},
        {"disk_free=4294967295", 4294967295u},
        {"disk_free=8589934593", 8589934592u},
        {"disk_free=1099511627776", 1099511627776u},
    };
    for (const Case &c : cases) {
        set_faults(c.setting);
        struct _diskfree_t answer = {};
        ASSERT_EQ(_dos_getdiskfree(3, &answer), 0) << c.setting;
        uint64_t cluster = (uint64_t)answer.sectors_per_cluster * answer.bytes_per_sector;
        EXPECT_EQ((uint64_t)answer.avail_clusters * cluster, c.reported) << c.setting;
        EXPECT_LE(answer.avail_clusters, answer.total_clusters) << c.setting;
        EXPECT_LE(answer.bytes_per_sector, 512u) << c.setting;
    }

    /* Unknown or malformed settings change nothing. */
    set_faults("bogus=1,write_limit=lots,read_fail=,disk_free=-5");
    HFILE f = _lcreat("C:\\FREE.DAT", 0);
    EXPECT_EQ(_lwrite(f, "abc", 3), 3u);
    EXPECT_EQ(_llseek(f, 0, FILE_BEGIN), 0);
    char buffer[3];
    EXPECT_EQ(_lread(f, buffer, 3), 3u);
    _lclose(f);
}
