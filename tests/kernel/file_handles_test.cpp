/*
 * file_handles_test.cpp: the KERNEL file functions on the handle table.
 */
#include "kernel_fixture.h"

#include "platform/kernel/kernel_private.h"
#include "platform/windows.h"

#include <cstring>
#include <functional>
#include <unistd.h>

TEST_F(KernelTest, CreateWriteSeekAndReadBack)
{
    HFILE f = _lcreat("C:\\NEW.DAT", 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_GE(f, 5);
    EXPECT_EQ(_lwrite(f, "hello world", 11), 11u);
    EXPECT_EQ(_hwrite(f, "!!", 2), 2);

    struct { LONG offset; int origin; LONG expected; } seeks[] = {
        {0, FILE_BEGIN, 0}, {6, FILE_BEGIN, 6}, {-2, FILE_CURRENT, 4},
        {0, FILE_END, 13}, {-3, FILE_END, 10}, {-1, FILE_BEGIN, -1}, {0, 3, -1},
    };
    for (auto &s : seeks)
        EXPECT_EQ(_llseek(f, s.offset, s.origin), s.expected) << s.offset << "," << s.origin;

    char buffer[32] = {};
    ASSERT_EQ(_llseek(f, 6, FILE_BEGIN), 6);
    EXPECT_EQ(_lread(f, buffer, sizeof buffer), 7u);  /* short read at end of file */
    EXPECT_STREQ(buffer, "world!!");
    EXPECT_EQ(_hread(f, buffer, 10), 0);
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);
    EXPECT_EQ(read_host(drive_c + "/NEW.DAT"), "hello world!!");
}

/* The handle keeps its position itself; after every kind of call it must be
 * where the host has the descriptor, however the handle was opened. */
TEST_F(KernelTest, AHandlesPositionIsTheHostsAfterEveryCall)
{
    write_host(drive_c + "/POS.DAT", "0123456789");
    struct Step {
        const char *what;
        std::function<void(HFILE)> call;
    } steps[] = {
        {"a read", [](HFILE f) { char b[4]; _lread(f, b, 4); }},
        {"a read past the end", [](HFILE f) { char b[32]; _hread(f, b, 32); }},
        {"the position asked", [](HFILE f) { _llseek(f, 0, FILE_CURRENT); }},
        {"a seek from the start", [](HFILE f) { _llseek(f, 3, FILE_BEGIN); }},
        {"a seek to where it is", [](HFILE f) { _llseek(f, 3, FILE_BEGIN); }},
        {"a seek from where it is", [](HFILE f) { _llseek(f, 2, FILE_CURRENT); }},
        {"a seek before the start, refused", [](HFILE f) { _llseek(f, -100, FILE_CURRENT); }},
        {"a seek of an unknown origin, refused", [](HFILE f) { _llseek(f, 1, 7); }},
        {"a write", [](HFILE f) { _lwrite(f, "ab", 2); }},
        {"a seek from the end", [](HFILE f) { _llseek(f, -1, FILE_END); }},
        {"a seek past the end", [](HFILE f) { _llseek(f, 20, FILE_END); }},
        {"a write past the end", [](HFILE f) { _hwrite(f, "xyz", 3); }},
        {"a write of nothing, cutting the file", [](HFILE f) {
             _llseek(f, 5, FILE_BEGIN);
             _lwrite(f, "", 0);
         }},
        {"a read at the end", [](HFILE f) { char b[4]; _lread(f, b, 4); }},
        {"a seek back to the start", [](HFILE f) { _llseek(f, 0, FILE_BEGIN); }},
    };
    struct Open {
        const char *how;
        std::function<HFILE()> open;
    } opens[] = {
        {"read", [] { return _lopen("C:\\POS.DAT", OF_READ); }},
        {"write", [] { return _lopen("C:\\POS.DAT", OF_WRITE); }},
        {"read and write", [] { return _lopen("C:\\POS.DAT", OF_READWRITE); }},
        {"create", [] {
             HFILE f = _lcreat("C:\\POS.DAT", 0);
             _lwrite(f, "0123456789", 10);
             _llseek(f, 0, FILE_BEGIN);
             return f;
         }},
    };
    for (const Open &o : opens) {
        SCOPED_TRACE(o.how);
        HFILE f = o.open();
        ASSERT_NE(f, HFILE_ERROR);
        for (const Step &step : steps) {
            step.call(f);
            off_t host = lseek(w16_fd_of(f), 0, SEEK_CUR);
            EXPECT_EQ(_llseek(f, 0, FILE_CURRENT), (LONG)host) << step.what;
        }
        _lclose(f);
    }
}

TEST_F(KernelTest, OpenModesAllowOnlyTheirAccess)
{
    write_host(drive_c + "/Data.Txt", "abcdef");
    char buffer[8] = {};

    HFILE r = _lopen("c:\\DATA.TXT", OF_READ | OF_SHARE_DENY_WRITE);
    ASSERT_NE(r, HFILE_ERROR);
    EXPECT_EQ(_lwrite(r, "x", 1), (UINT)HFILE_ERROR);
    EXPECT_EQ(_lread(r, buffer, 3), 3u);
    _lclose(r);

    HFILE w = _lopen("C:\\DATA.TXT", OF_WRITE);
    ASSERT_NE(w, HFILE_ERROR);
    EXPECT_EQ(_lread(w, buffer, 3), (UINT)HFILE_ERROR);
    EXPECT_EQ(_lwrite(w, "XY", 2), 2u);           /* no truncation on open */
    _lclose(w);
    EXPECT_EQ(read_host(drive_c + "/Data.Txt"), "XYcdef");

    HFILE rw = _lopen("C:\\DATA.TXT", OF_READWRITE | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(rw, HFILE_ERROR);
    EXPECT_EQ(_llseek(rw, 0, FILE_END), 6);
    EXPECT_EQ(_lwrite(rw, "gh", 2), 2u);
    EXPECT_EQ(_llseek(rw, 0, FILE_BEGIN), 0);
    EXPECT_EQ(_lread(rw, buffer, 8), 8u);
    EXPECT_EQ(std::string(buffer, 8), "XYcdefgh");
    /* A write of 0 bytes cuts the file at the position, as DOS does. */
    EXPECT_EQ(_llseek(rw, 4, FILE_BEGIN), 4);
    EXPECT_EQ(_lwrite(rw, "", 0), 0u);
    _lclose(rw);
    EXPECT_EQ(read_host(drive_c + "/Data.Txt"), "XYcd");

    /* Failures: a bad mode, a missing file, a directory, an unmapped drive,
     * handles that are not open. */
    EXPECT_EQ(_lopen("C:\\DATA.TXT", 3), HFILE_ERROR);
    EXPECT_EQ(_lopen("C:\\MISSING.TXT", OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lopen("C:\\WINDOWS", OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lcreat("C:\\WINDOWS", 0), HFILE_ERROR);
    EXPECT_EQ(_lopen("Q:\\X", OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lcreat("C:\\NODIR\\X", 0), HFILE_ERROR);
    for (HFILE bad : {(HFILE)-1, (HFILE)0, (HFILE)4, (HFILE)300, (HFILE)77}) {
        EXPECT_EQ(_lread(bad, buffer, 1), (UINT)HFILE_ERROR);
        EXPECT_EQ(_lwrite(bad, "x", 1), (UINT)HFILE_ERROR);
        EXPECT_EQ(_llseek(bad, 0, FILE_BEGIN), -1);
        EXPECT_EQ(_lclose(bad), HFILE_ERROR);
    }
}

TEST_F(KernelTest, CreateTruncatesAndReusesTheExistingName)
{
    write_host(drive_c + "/Old.Bin", "previous content");
    HFILE f = _lcreat("C:\\OLD.BIN", 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_llseek(f, 0, FILE_END), 0);
    _lwrite(f, "new", 3);
    _lclose(f);
    EXPECT_EQ(read_host(drive_c + "/Old.Bin"), "new");
    EXPECT_FALSE(host_exists(drive_c + "/OLD.BIN"));
}

TEST_F(KernelTest, ReadOnlyFilesFollowDosRules)
{
    /* Created read-only: the handle still writes, the file is read-only after. */
    HFILE f = _lcreat("C:\\RO.TXT", _A_RDONLY);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "locked", 6), 6u);
    _lclose(f);
    UINT attributes = 0;
    ASSERT_EQ(_dos_getfileattr("C:\\RO.TXT", &attributes), 0);
    EXPECT_EQ(attributes & _A_RDONLY, (UINT)_A_RDONLY);

    /* Not writable, not creatable, not deletable, even for a host superuser. */
    EXPECT_EQ(_lopen("C:\\RO.TXT", OF_WRITE), HFILE_ERROR);
    EXPECT_EQ(_lopen("C:\\RO.TXT", OF_READWRITE), HFILE_ERROR);
    EXPECT_EQ(_lcreat("C:\\RO.TXT", 0), HFILE_ERROR);
    EXPECT_EQ(_dos_delete("C:\\RO.TXT"), DOSERR_ACCESS_DENIED);
    HFILE r = _lopen("C:\\RO.TXT", OF_READ);
    EXPECT_NE(r, HFILE_ERROR);
    _lclose(r);

    /* The installer's plain replace: clear attributes, delete, rename. */
    write_host(drive_c + "/NEWCOPY.TMP", "fresh");
    EXPECT_EQ(_dos_rename("C:\\NEWCOPY.TMP", "C:\\RO.TXT"), DOSERR_ACCESS_DENIED);  /* target exists */
    EXPECT_EQ(_dos_setfileattr("C:\\RO.TXT", 0), 0);
    EXPECT_EQ(_dos_delete("C:\\RO.TXT"), 0);
    EXPECT_EQ(_dos_rename("C:\\NEWCOPY.TMP", "C:\\RO.TXT"), 0);
    EXPECT_EQ(read_host(drive_c + "/RO.TXT"), "fresh");
}

TEST_F(KernelTest, WritesNeverFollowALinkAtTheFilesOwnName)
{
    /* Links planted where the program makes a temporary file or its log,
     * leading out of the prefix; one leads nowhere yet. */
    std::string outside = root + "/outside.txt", nowhere = root + "/made.txt";
    write_host(outside, "keep");
    make_dir(drive_c + "/APP");
    ASSERT_EQ(symlink(outside.c_str(), (drive_c + "/APP/MIRDINST.%$C").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (drive_c + "/APP/INSTALL.LOG").c_str()), 0);
    ASSERT_EQ(symlink(nowhere.c_str(), (drive_c + "/APP/DANGLING.TXT").c_str()), 0);
    ASSERT_EQ(mkfifo((drive_c + "/APP/FIFO").c_str(), 0644), 0);

    for (const char *name : {"C:\\APP\\MIRDINST.%$C", "C:\\APP\\INSTALL.LOG", "C:\\APP\\DANGLING.TXT", "C:\\APP\\FIFO"}) {
        EXPECT_EQ(_lcreat(name, 0), HFILE_ERROR) << name;
        EXPECT_EQ(_lopen(name, OF_WRITE), HFILE_ERROR) << name;
        EXPECT_EQ(_lopen(name, OF_READWRITE), HFILE_ERROR) << name;
    }
    EXPECT_EQ(_dos_setfileattr("C:\\APP\\INSTALL.LOG", _A_RDONLY), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(read_host(outside), "keep");
    EXPECT_FALSE(w16_host_read_only(outside));
    EXPECT_FALSE(host_exists(nowhere));

    /* Reading follows the link as the host does; deleting removes the link. */
    HFILE r = _lopen("C:\\APP\\INSTALL.LOG", OF_READ);
    ASSERT_NE(r, HFILE_ERROR);
    char buffer[8] = {};
    EXPECT_EQ(_lread(r, buffer, sizeof buffer), 4u);
    _lclose(r);
    EXPECT_EQ(_dos_delete("C:\\APP\\MIRDINST.%$C"), 0);
    EXPECT_EQ(read_host(outside), "keep");
    HFILE created = _lcreat("C:\\APP\\MIRDINST.%$C", 0);
    EXPECT_NE(created, HFILE_ERROR) << "a plain file once the link is gone";
    _lclose(created);
}

TEST_F(KernelTest, HostDescriptorsJoinTheTable)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    HFILE h = w16_handle_from_fd(fds[1]);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(w16_fd_of(h), fds[1]);
    EXPECT_EQ(_lwrite(h, "pipe", 4), 4u);
    char buffer[4];
    EXPECT_EQ(read(fds[0], buffer, 4), 4);
    EXPECT_EQ(_lclose(h), 0);
    EXPECT_EQ(w16_fd_of(h), -1);
    close(fds[0]);
}

TEST_F(KernelTest, HandleTableRunsOutAndRecovers)
{
    std::vector<HFILE> open_files;
    write_host(drive_c + "/MANY", "x");
    HFILE f;
    while ((f = _lopen("C:\\MANY", OF_READ)) != HFILE_ERROR && open_files.size() < 1000)
        open_files.push_back(f);
    EXPECT_LT(open_files.size(), 1000u);
    EXPECT_GT(open_files.size(), 20u);
    ASSERT_EQ(_lclose(open_files.back()), 0);
    EXPECT_NE(open_files.back() = _lopen("C:\\MANY", OF_READ), HFILE_ERROR);
    for (HFILE h : open_files)
        _lclose(h);
}

/* Write system calls this process has made (/proc/self/io). */
static long host_writes_made()
{
    char io[1024] = {};
    FILE *f = fopen("/proc/self/io", "r");
    if (!f)
        return -1;
    size_t n = fread(io, 1, sizeof io - 1, f);
    fclose(f);
    const char *at = strstr(io, "syscw: ");
    return n == 0 || !at ? -1 : atol(at + 7);
}

/* A line written in pieces reaches the host in one write, and a piece held
 * back for it is in the file before anything else can look. */
TEST_F(KernelTest, ALineWrittenInPiecesIsOneHostWriteAndThereBeforeAnythingLooks)
{
    HFILE log = _lcreat("C:\\PIECES.LOG", 0);
    ASSERT_NE(log, HFILE_ERROR);
    /* The host writes of a whole line in one call, then of the same line
     * in three. */
    long before = host_writes_made();
    ASSERT_GE(before, 0);
    EXPECT_EQ(_lwrite(log, "File Copy: C:\\A\\A.TXT\r\n", 23), 23u);
    long whole = host_writes_made() - before;
    before = host_writes_made();
    EXPECT_EQ(_lwrite(log, "File Copy: ", 11), 11u);
    EXPECT_EQ(_lwrite(log, "C:\\A\\B.TXT", 10), 10u);
    EXPECT_EQ(_lwrite(log, "\r\n", 2), 2u);
    EXPECT_EQ(host_writes_made() - before, whole);
    EXPECT_EQ(_llseek(log, 0, FILE_CURRENT), 46);
    EXPECT_EQ(read_host(drive_c + "/PIECES.LOG"), "File Copy: C:\\A\\A.TXT\r\nFile Copy: C:\\A\\B.TXT\r\n");
    _lclose(log);

    write_host(drive_c + "/OTHER.DAT", "other");
    struct Next {
        const char *what;
        std::function<void(HFILE)> call;
    } nexts[] = {
        {"the position asked", [](HFILE f) { _llseek(f, 0, FILE_CURRENT); }},
        {"a write of another handle",
         [](HFILE) {
             HFILE other = _lopen("C:\\OTHER.DAT", OF_WRITE);
             _lwrite(other, "x", 1);
             _lclose(other);
         }},
        {"a DOS path looked at", [](HFILE) { _dos_access("C:\\PIECES.LOG", DOS_ACCESS_EXISTS); }},
        {"the file opened again",
         [](HFILE) {
             HFILE again = _lopen("C:\\PIECES.LOG", OF_READ);
             _lclose(again);
         }},
        {"the handle's descriptor taken", [](HFILE f) { w16_fd_of(f); }},
        {"the handle closed", [](HFILE f) { _lclose(f); }},
    };
    for (const Next &next : nexts) {
        HFILE f = _lcreat("C:\\PIECES.LOG", 0);
        ASSERT_NE(f, HFILE_ERROR);
        EXPECT_EQ(_lwrite(f, "no end", 6), 6u);
        next.call(f);
        EXPECT_EQ(read_host(drive_c + "/PIECES.LOG"), "no end") << next.what;
        _lclose(f);
    }
}
