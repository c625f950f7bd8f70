/*
 * dos_services_test.cpp: the DOS file services on the prefix.
 */
#include "kernel_fixture.h"

#include "platform/windows.h"

#include <ctime>
#include <sys/statvfs.h>
#include <sys/stat.h>

TEST_F(KernelTest, DirectoriesAreMadeAndRemovedAsInDos)
{
    EXPECT_EQ(_dos_mkdir("C:\\APP"), 0);
    EXPECT_TRUE(host_exists(drive_c + "/APP"));
    EXPECT_EQ(_dos_mkdir("c:\\app"), DOSERR_ACCESS_DENIED);          /* exists */
    EXPECT_EQ(_dos_mkdir("C:\\NONE\\SUB"), DOSERR_PATH_NOT_FOUND);   /* parent missing */
    EXPECT_EQ(_dos_mkdir("C:"), DOSERR_ACCESS_DENIED);               /* a root exists */
    EXPECT_EQ(_dos_mkdir("Q:\\X"), DOSERR_INVALID_DRIVE);
    write_host(drive_c + "/APP/F", "x");
    EXPECT_EQ(_dos_rmdir("C:\\APP"), DOSERR_ACCESS_DENIED);          /* not empty */
    EXPECT_EQ(_dos_delete("C:\\APP\\F"), 0);
    EXPECT_EQ(_dos_rmdir("C:\\App"), 0);
    EXPECT_EQ(_dos_rmdir("C:\\APP"), DOSERR_PATH_NOT_FOUND);
    EXPECT_FALSE(host_exists(drive_c + "/APP"));
}

TEST_F(KernelTest, AccessTestByMode)
{
    write_host(drive_c + "/RW.TXT", "x");
    write_host(drive_c + "/RO.TXT", "x");
    chmod((drive_c + "/RO.TXT").c_str(), 0444);
    struct { const char *path; int mode; int expected; } cases[] = {
        {"C:\\RW.TXT", DOS_ACCESS_EXISTS, 0},
        {"C:\\rw.txt", DOS_ACCESS_READWRITE, 0},
        {"C:\\RO.TXT", DOS_ACCESS_EXISTS, 0},
        {"C:\\RO.TXT", DOS_ACCESS_READ, 0},
        {"C:\\RO.TXT", DOS_ACCESS_WRITE, DOSERR_ACCESS_DENIED},
        {"C:\\RO.TXT", DOS_ACCESS_READWRITE, DOSERR_ACCESS_DENIED},
        {"C:\\WINDOWS", DOS_ACCESS_EXISTS, 0},       /* a directory counts */
        {"C:\\WINDOWS", DOS_ACCESS_READWRITE, 0},
        {"C:", DOS_ACCESS_EXISTS, 0},
        {"C:\\NONE.TXT", DOS_ACCESS_EXISTS, DOSERR_FILE_NOT_FOUND},
        {"C:\\NONE\\X.TXT", DOS_ACCESS_EXISTS, DOSERR_PATH_NOT_FOUND},
        {"Q:\\X", DOS_ACCESS_EXISTS, DOSERR_INVALID_DRIVE},
    };
    for (auto &c : cases)
        EXPECT_EQ(_dos_access(c.path, c.mode), c.expected) << c.path << " mode " << c.mode;
}

TEST_F(KernelTest, RenameStaysOnItsDriveAndNeverReplaces)
{
    std::string other = root + "/other";
    make_dir(other);
    ASSERT_EQ(symlink(other.c_str(), (prefix + "/dosdevices/d:").c_str()), 0);
    write_host(drive_c + "/A.TXT", "a");
    write_host(drive_c + "/B.TXT", "b");
    make_dir(drive_c + "/SUB");

    EXPECT_EQ(_dos_rename("C:\\A.TXT", "D:\\A.TXT"), DOSERR_NOT_SAME_DEVICE);
    EXPECT_EQ(_dos_rename("C:\\A.TXT", "C:\\b.txt"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(read_host(drive_c + "/B.TXT"), "b");
    EXPECT_EQ(_dos_rename("C:\\MISSING", "C:\\X"), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(_dos_rename("C:\\A.TXT", "C:\\NODIR\\A.TXT"), DOSERR_PATH_NOT_FOUND);
    /* Within the drive, also into another directory. */
    EXPECT_EQ(_dos_rename("C:\\a.txt", "C:\\SUB\\Moved.Txt"), 0);
    EXPECT_EQ(read_host(drive_c + "/SUB/Moved.Txt"), "a");
    EXPECT_FALSE(host_exists(drive_c + "/A.TXT"));
}

TEST_F(KernelTest, DeleteRefusesDirectoriesAndReadOnlyFiles)
{
    write_host(drive_c + "/F.TXT", "x");
    EXPECT_EQ(_dos_delete("C:\\WINDOWS"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(_dos_delete("C:\\MISSING"), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(_dos_setfileattr("C:\\F.TXT", _A_RDONLY | _A_ARCH), 0);
    EXPECT_EQ(_dos_delete("C:\\F.TXT"), DOSERR_ACCESS_DENIED);
    EXPECT_TRUE(host_exists(drive_c + "/F.TXT"));
    EXPECT_EQ(_dos_setfileattr("C:\\F.TXT", _A_NORMAL), 0);
    EXPECT_EQ(_dos_delete("C:\\f.txt"), 0);
    EXPECT_FALSE(host_exists(drive_c + "/F.TXT"));
}

TEST_F(KernelTest, AttributesMapToTheHostWriteBit)
{
    write_host(drive_c + "/F.TXT", "x");
    chmod((drive_c + "/F.TXT").c_str(), 0644);
    struct { UINT set; int result; UINT read_back; mode_t write_bits; } cases[] = {
        {_A_RDONLY, 0, _A_RDONLY, 0},
        {_A_NORMAL, 0, _A_NORMAL, S_IWUSR},
        {_A_HIDDEN | _A_SYSTEM | _A_ARCH, 0, _A_NORMAL, S_IWUSR},  /* accepted, not stored */
        {_A_RDONLY | _A_HIDDEN, 0, _A_RDONLY, 0},
        {_A_SUBDIR, DOSERR_ACCESS_DENIED, _A_RDONLY, 0},          /* refused, nothing changes */
        {0x08, DOSERR_ACCESS_DENIED, _A_RDONLY, 0},
        {_A_NORMAL, 0, _A_NORMAL, S_IWUSR},
    };
    for (auto &c : cases) {
        EXPECT_EQ(_dos_setfileattr("C:\\F.TXT", c.set), c.result) << c.set;
        UINT attributes = 0xFFFF;
        EXPECT_EQ(_dos_getfileattr("C:\\f.txt", &attributes), 0);
        EXPECT_EQ(attributes, c.read_back) << c.set;
        struct stat st;
        ASSERT_EQ(stat((drive_c + "/F.TXT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IWUSR, c.write_bits) << c.set;
    }
    UINT attributes = 0;
    EXPECT_EQ(_dos_getfileattr("C:\\WINDOWS", &attributes), 0);
    EXPECT_EQ(attributes, (UINT)_A_SUBDIR);
    EXPECT_EQ(_dos_setfileattr("C:\\WINDOWS", _A_RDONLY), 0);      /* not stored on directories */
    EXPECT_EQ(_dos_getfileattr("C:\\WINDOWS", &attributes), 0);
    EXPECT_EQ(attributes, (UINT)_A_SUBDIR);
    EXPECT_EQ(_dos_getfileattr("C:\\NONE", &attributes), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(_dos_setfileattr("C:\\NONE", 0), DOSERR_FILE_NOT_FOUND);
}

static UINT dos_date(int year, int month, int day) { return (UINT)(((year - 1980) << 9) | (month << 5) | day); }
static UINT dos_time(int hour, int minute, int second) { return (UINT)((hour << 11) | (minute << 5) | (second / 2)); }

TEST_F(KernelTest, FileDateAndTimeRoundTripInLocalTime)
{
    /* A zone with daylight saving time, so that local time is not UTC. */
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    struct { UINT date, time; } cases[] = {
        {dos_date(1993, 7, 14), dos_time(13, 45, 58)},   /* summer time */
        {dos_date(1994, 1, 2), dos_time(0, 0, 0)},      /* winter time */
        {dos_date(1980, 1, 1), dos_time(0, 0, 2)},
        {dos_date(2020, 2, 29), dos_time(23, 59, 58)},
        {dos_date(2107, 12, 31), dos_time(12, 0, 0)},
    };
    HFILE f = _lcreat("C:\\STAMP.DAT", 0);
    ASSERT_NE(f, HFILE_ERROR);
    for (auto &c : cases) {
        ASSERT_EQ(_dos_setftime(f, c.date, c.time), 0);
        UINT date = 0, time_of_day = 0;
        ASSERT_EQ(_dos_getftime(f, &date, &time_of_day), 0);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time_of_day, c.time);
    }
    /* The host sees 1993-07-14 13:45:58 Berlin summer time = 11:45:58 UTC. */
    ASSERT_EQ(_dos_setftime(f, dos_date(1993, 7, 14), dos_time(13, 45, 58)), 0);
    /* A write after stamping does not win: DOS stamps the file at close. */
    EXPECT_EQ(_lwrite(f, "late", 4), 4u);
    EXPECT_EQ(_lclose(f), 0);
    struct stat st;
    ASSERT_EQ(stat((drive_c + "/STAMP.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, (time_t)742650358);

    /* An odd second rounds down to the DOS two-second grid. */
    f = _lopen("C:\\STAMP.DAT", OF_READ);
    struct timespec times[2] = {{0, UTIME_OMIT}, {742650359, 0}};
    ASSERT_EQ(futimens(w16_fd_of(f), times), 0);
    UINT date, time_of_day;
    ASSERT_EQ(_dos_getftime(f, &date, &time_of_day), 0);
    EXPECT_EQ(time_of_day, dos_time(13, 45, 58));
    _lclose(f);

    EXPECT_EQ(_dos_getftime((HFILE)99, &date, &time_of_day), DOSERR_INVALID_HANDLE);
    EXPECT_EQ(_dos_setftime((HFILE)99, 0, 0), DOSERR_INVALID_HANDLE);
    unsetenv("TZ");
    tzset();
}

TEST_F(KernelTest, FreeSpaceOfMappedDrives)
{
    struct _diskfree_t answer = {};
    ASSERT_EQ(_dos_getdiskfree(3, &answer), 0);  /* C: */
    EXPECT_EQ(answer.bytes_per_sector, 512u);
    EXPECT_GE(answer.sectors_per_cluster, 1u);
    EXPECT_GT(answer.total_clusters, 0u);
    EXPECT_LE(answer.avail_clusters, answer.total_clusters);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(drive_c.c_str(), &vfs), 0);
    uint64_t host_free = (uint64_t)vfs.f_bavail * vfs.f_frsize;
    uint64_t dos_free = (uint64_t)answer.avail_clusters * answer.sectors_per_cluster * answer.bytes_per_sector;
    EXPECT_LE(dos_free, host_free + (uint64_t)answer.sectors_per_cluster * 512 * 64);
    EXPECT_GE(dos_free + (uint64_t)answer.sectors_per_cluster * 512 * 64, host_free);

    struct _diskfree_t current = {};
    EXPECT_EQ(_dos_getdiskfree(0, &current), 0);  /* the current drive is C: */
    EXPECT_EQ(current.total_clusters, answer.total_clusters);
    EXPECT_EQ(_dos_getdiskfree(26, &answer), 0);  /* Z: */
    EXPECT_EQ(_dos_getdiskfree(4, &answer), DOSERR_INVALID_DRIVE);
    EXPECT_EQ(_dos_getdiskfree(27, &answer), DOSERR_INVALID_DRIVE);
}
