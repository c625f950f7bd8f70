/*
 * unnamed_files_test.cpp: the in-place file of a free destination, kept
 * without a name until its rename links it in: what the DOS services see of
 * it by its in-place name, and the same outcome on every host, whether the
 * host makes such a file, links it through its descriptor or through /proc,
 * or only lets its bytes be copied into a named file.
 */
#include "kernel_fixture.h"

#include "platform/windows.h"

#include <functional>
#include <sys/stat.h>

namespace {

const char IN_PLACE[] = "C:\\APP\\MIRDINST.%$C";
const char DEST[] = "C:\\APP\\NEW.TXT";
const UINT STAMP_DATE = (14 << 9) | (3 << 5) | 15;   /* 15 March 1994 */
const UINT STAMP_TIME = (12 << 11) | (34 << 5) | 28; /* 12:34:56 */

/* Every host the file may meet: as made here, and each thing a host may refuse. */
const char *const HOSTS[] = {"", "unnamed=no_empty_path", "unnamed=no_link", "unnamed=refused"};

class UnnamedFileTest : public KernelTest {
protected:
    std::string app;

    void SetUp() override
    {
        KernelTest::SetUp();
        ASSERT_EQ(_dos_mkdir("C:\\APP"), 0);
        app = drive_c + "/APP";
    }

    void TearDown() override
    {
        w16_file_copy_end();
        KernelTest::TearDown();
    }

    /* The in-place file of DEST, written, stamped and closed as a copy does;
     * `close` false leaves its handle open (returned). */
    HFILE write_in_place(const std::string &content, bool close = true)
    {
        w16_file_copy_begin();
        w16_in_place_copy(DEST);
        HFILE f = _lcreat(IN_PLACE, 0);
        EXPECT_NE(f, HFILE_ERROR);
        EXPECT_EQ(_lwrite(f, content.data(), (UINT)content.size()), content.size());
        EXPECT_EQ(_dos_setftime(f, STAMP_DATE, STAMP_TIME), 0);
        if (!close)
            return f;
        EXPECT_EQ(_lclose(f), 0);
        return HFILE_ERROR;
    }

    std::pair<UINT, UINT> stamp_of(const char *dos)
    {
        HFILE f = _lopen(dos, OF_READ);
        UINT date = 0, time = 0;
        _dos_getftime(f, &date, &time);
        _lclose(f);
        return {date, time};
    }
};

TEST_F(UnnamedFileTest, TheInPlaceFileIsSeenByItsNameAndRenamedInAsANamedOneIs)
{
    for (const char *host : HOSTS) {
        TearDown();
        SetUp();
        set_faults(host);
        std::string content = "the new file\r\n" + std::string(5000, 'n');
        write_in_place(content);
        /* Nothing stands under the in-place name unless the host refused
         * an unnamed file; the DOS services find it there all the same. */
        EXPECT_EQ(host_exists(app + "/MIRDINST.%$C"), std::string(host) == "unnamed=refused") << host;
        UINT attributes = 0xFFFF;
        EXPECT_EQ(_dos_getfileattr(IN_PLACE, &attributes), 0) << host;
        EXPECT_EQ(attributes, (UINT)_A_NORMAL) << host;
        EXPECT_EQ(_dos_access(IN_PLACE, DOS_ACCESS_READWRITE), 0) << host;
        EXPECT_EQ(_dos_access("c:\\app\\mirdinst.%$c", DOS_ACCESS_EXISTS), 0) << host;
        EXPECT_EQ(_dos_getfileattr(DEST, &attributes), DOSERR_FILE_NOT_FOUND) << host;

        /* Named in another case, as DOS matches names. */
        EXPECT_EQ(_dos_rename("c:\\app\\Mirdinst.%$c", DEST), 0) << host;
        EXPECT_EQ(entries(app), std::vector<std::string>{"NEW.TXT"}) << host;
        EXPECT_TRUE(read_host(app + "/NEW.TXT") == content) << host;
        EXPECT_EQ(stamp_of(DEST), std::make_pair(STAMP_DATE, STAMP_TIME)) << host;
        struct stat st;
        ASSERT_EQ(stat((app + "/NEW.TXT").c_str(), &st), 0);
        mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << host;
        EXPECT_EQ(_dos_access(IN_PLACE, DOS_ACCESS_EXISTS), DOSERR_FILE_NOT_FOUND) << host;
    }
}

TEST_F(UnnamedFileTest, AHandleStillOpenWritesOnIntoTheFileWhereverItWent)
{
    for (const char *host : {"", "unnamed=no_link"}) {
        TearDown();
        SetUp();
        set_faults(host);
        HFILE f = write_in_place("first half, ", false);
        EXPECT_EQ(_dos_rename(IN_PLACE, DEST), 0) << host;
        EXPECT_EQ(_lwrite(f, "second half", 11), 11u) << host;
        EXPECT_EQ(_lclose(f), 0) << host;
        EXPECT_EQ(read_host(app + "/NEW.TXT"), "first half, second half") << host;
        EXPECT_EQ(entries(app), std::vector<std::string>{"NEW.TXT"}) << host;
    }
}

TEST_F(UnnamedFileTest, ADeleteDropsItAndLeavesNothing)
{
    for (const char *host : {"", "unnamed=refused"}) {
        TearDown();
        SetUp();
        set_faults(host);
        write_in_place("discarded");
        EXPECT_EQ(_dos_delete("C:\\APP\\mirdinst.%$c"), 0) << host;
        EXPECT_EQ(_dos_access(IN_PLACE, DOS_ACCESS_EXISTS), DOSERR_FILE_NOT_FOUND) << host;
        EXPECT_EQ(_dos_delete(IN_PLACE), DOSERR_FILE_NOT_FOUND) << host;
        EXPECT_EQ(_dos_rename(IN_PLACE, DEST), DOSERR_FILE_NOT_FOUND) << host;
        w16_file_copy_end();
        EXPECT_TRUE(entries(app).empty()) << host;
    }
}

TEST_F(UnnamedFileTest, WhatElseNamesItFindsItUnderItsName)
{
    const struct {
        const char *what;
        std::function<void()> act;
        const char *content;   /* what stands under the in-place name after */
        bool read_only;
    } cases[] = {
        {"opened for reading",
         [] {
             HFILE f = _lopen(IN_PLACE, OF_READ);
             char bytes[16] = {};
             EXPECT_EQ(_lread(f, bytes, sizeof bytes), 4u);
             EXPECT_STREQ(bytes, "kept");
             _lclose(f);
         },
         "kept", false},
        {"made read-only", [] { EXPECT_EQ(_dos_setfileattr(IN_PLACE, _A_RDONLY), 0); }, "kept", true},
        {"kept by the program", [] { w16_scratch_file(IN_PLACE, FALSE); }, "kept", false},
        {"left when the copy ends", [] { w16_file_copy_end(); }, "kept", false},
        {"created again", [] { _lclose(_lcreat(IN_PLACE, 0)); }, "", false},
        {"a rename onto it",
         [] {
             _lclose(_lcreat("C:\\APP\\OTHER.TXT", 0));
             EXPECT_EQ(_dos_rename("C:\\APP\\OTHER.TXT", IN_PLACE), DOSERR_ACCESS_DENIED);
         },
         "kept", false},
    };
    for (const auto &c : cases) {
        for (const char *host : {"", "unnamed=no_link"}) {
            TearDown();
            SetUp();
            set_faults(host);
            write_in_place("kept");
            c.act();
            std::string where = std::string(c.what) + " " + host;
            ASSERT_TRUE(host_exists(app + "/MIRDINST.%$C")) << where;
            EXPECT_EQ(read_host(app + "/MIRDINST.%$C"), c.content) << where;
            struct stat st;
            ASSERT_EQ(stat((app + "/MIRDINST.%$C").c_str(), &st), 0);
            EXPECT_EQ((st.st_mode & S_IWUSR) == 0, c.read_only) << where;
            if (!c.read_only && c.content[0]) {
                EXPECT_EQ(stamp_of(IN_PLACE), std::make_pair(STAMP_DATE, STAMP_TIME)) << where;
            }
            EXPECT_FALSE(host_exists(app + "/NEW.TXT")) << where;
        }
    }
}

TEST_F(UnnamedFileTest, ADestinationThatIsThereOrComesKeepsItsFile)
{
    /* Taken before the copy: the in-place file is named, as before. */
    write_host(app + "/NEW.TXT", "old");
    write_in_place("new");
    EXPECT_TRUE(host_exists(app + "/MIRDINST.%$C"));
    EXPECT_EQ(_dos_delete(IN_PLACE), 0);
    w16_file_copy_end();

    /* Taken while the file is written: the rename is refused and nothing
     * of the other file is lost. */
    for (const char *host : HOSTS) {
        TearDown();
        SetUp();
        set_faults(host);
        write_in_place("new");
        write_host(app + "/NEW.TXT", "came meanwhile");
        EXPECT_NE(_dos_rename(IN_PLACE, DEST), 0) << host;
        EXPECT_EQ(read_host(app + "/NEW.TXT"), "came meanwhile") << host;
        EXPECT_EQ(_dos_access(IN_PLACE, DOS_ACCESS_EXISTS), 0) << host;
        EXPECT_EQ(_dos_delete(IN_PLACE), 0) << host;
        EXPECT_EQ(entries(app), std::vector<std::string>{"NEW.TXT"}) << host;
    }
}

} // namespace
