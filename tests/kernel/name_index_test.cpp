/*
 * name_index_test.cpp: case-insensitive lookups through the directories'
 * name indexes give the answers that reading the directory gives, while the
 * host changes the directories between lookups behind the program's back:
 * names created, added in another case, deleted and renamed, a directory
 * renamed and another made in its place, a directory replaced, a drive's
 * link pointed elsewhere; and the program's own creates and renames.
 */
#include "kernel_fixture.h"
#include "platform/kernel/kernel_private.h"
#include "platform/windows.h"

#include <algorithm>
#include <functional>

namespace {

struct IndexStep {
    const char *what;
    std::function<void(const std::string &drive_dir)> change;   /* made before the lookups, may be empty */
    std::vector<std::pair<const char *, const char *>> lookups; /* DOS path on the drive, host path below it */
};

class NameIndexTest : public KernelTest {
protected:
    void TearDown() override
    {
        w16_name_index_enable(true);
        KernelTest::TearDown();
    }

    /* The steps run on a drive of their own (letter) that links to a new
     * directory under the root. */
    void run_steps(char letter, bool indexed)
    {
        SCOPED_TRACE(indexed ? "with the name index" : "reading the directories");
        w16_name_index_enable(indexed, 1);  /* every directory indexed at its first lookup */
        std::string drive_dir = root + "/drive-" + letter;
        make_dir(drive_dir);
        make_dir(drive_dir + "/Data");
        make_dir(drive_dir + "/Data/Sub");
        write_host(drive_dir + "/Data/Sub/s.txt", "s");
        std::string link = prefix + "/dosdevices/" + (char)tolower(letter) + ":";
        ASSERT_EQ(symlink(drive_dir.c_str(), link.c_str()), 0);

        const IndexStep steps[] = {
            {"a name not there yet is used as written", nullptr,
             {{"\\DATA\\README.TXT", "/Data/README.TXT"}, {"\\DATA\\SUB\\S.TXT", "/Data/Sub/s.txt"}}},
            {"the host creates it in another case",
             [](const std::string &d) { write_host(d + "/Data/readme.txt", "1"); },
             {{"\\DATA\\README.TXT", "/Data/readme.txt"}, {"\\data\\Readme.Txt", "/Data/readme.txt"}}},
            {"a second spelling: the exact one wins, else the smallest",
             [](const std::string &d) { write_host(d + "/Data/ReadMe.txt", "2"); },
             {{"\\DATA\\README.TXT", "/Data/ReadMe.txt"}, {"\\DATA\\readme.txt", "/Data/readme.txt"}}},
            {"the smallest spelling is deleted",
             [](const std::string &d) { ASSERT_EQ(unlink((d + "/Data/ReadMe.txt").c_str()), 0); },
             {{"\\DATA\\README.TXT", "/Data/readme.txt"}}},
            {"the host renames the file",
             [](const std::string &d) {
                 ASSERT_EQ(rename((d + "/Data/readme.txt").c_str(), (d + "/Data/Notes.txt").c_str()), 0);
             },
             {{"\\DATA\\README.TXT", "/Data/README.TXT"}, {"\\DATA\\NOTES.TXT", "/Data/Notes.txt"}}},
            {"the directory is renamed and another made where it was, with a subdirectory of the same name",
             [](const std::string &d) {
                 ASSERT_EQ(rename((d + "/Data").c_str(), (d + "/Old").c_str()), 0);
                 make_dir(d + "/Data");
                 make_dir(d + "/Data/Sub");
                 write_host(d + "/Data/Sub/t.txt", "t");
             },
             {{"\\DATA\\SUB\\T.TXT", "/Data/Sub/t.txt"}, {"\\DATA\\SUB\\S.TXT", "/Data/Sub/S.TXT"},
              {"\\DATA\\NOTES.TXT", "/Data/NOTES.TXT"}, {"\\OLD\\NOTES.TXT", "/Old/Notes.txt"},
              {"\\OLD\\SUB\\S.TXT", "/Old/Sub/s.txt"}}},
            {"the directory is removed and made again",
             [](const std::string &d) {
                 ASSERT_EQ(system(("rm -r '" + d + "/Data'").c_str()), 0);
                 make_dir(d + "/data");
                 write_host(d + "/data/Y.TXT", "y");
             },
             {{"\\DATA\\y.txt", "/data/Y.TXT"}, {"\\DATA\\SUB\\T.TXT", "/data/SUB/T.TXT"}}},
            {"a file in a subdirectory",
             [](const std::string &d) {
                 make_dir(d + "/data/Sub");
                 write_host(d + "/data/Sub/t.txt", "t");
             },
             {{"\\DATA\\SUB\\T.TXT", "/data/Sub/t.txt"}}},
            {"the directories above it are replaced by ones spelt otherwise",
             [](const std::string &d) {
                 ASSERT_EQ(rename((d + "/data").c_str(), (d + "/Gone").c_str()), 0);
                 make_dir(d + "/DATA");
                 make_dir(d + "/DATA/sub");
                 write_host(d + "/DATA/sub/t.txt", "t");
             },
             {{"\\DATA\\SUB\\T.TXT", "/DATA/sub/t.txt"}, {"\\GONE\\SUB\\T.TXT", "/Gone/Sub/t.txt"}}},
        };
        std::string drive = std::string(1, letter) + ":";
        for (const IndexStep &step : steps) {
            SCOPED_TRACE(step.what);
            if (step.change)
                step.change(drive_dir);
            for (const auto &[dos, host] : step.lookups) {
                std::string got;
                ASSERT_TRUE(w16_dos_to_host((drive + dos).c_str(), got)) << dos;
                EXPECT_EQ(got, link + host) << dos;
            }
        }

        /* The program's own create and rename, looked up in another case. */
        HFILE f = _lcreat((drive + "\\OLD\\Mine.Txt").c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR);
        _lclose(f);
        std::string got;
        ASSERT_TRUE(w16_dos_to_host((drive + "\\OLD\\MINE.TXT").c_str(), got));
        EXPECT_EQ(got, link + "/Old/Mine.Txt");
        ASSERT_EQ(_dos_rename((drive + "\\OLD\\MINE.TXT").c_str(), (drive + "\\OLD\\Yours.txt").c_str()), 0);
        ASSERT_TRUE(w16_dos_to_host((drive + "\\OLD\\YOURS.TXT").c_str(), got));
        EXPECT_EQ(got, link + "/Old/Yours.txt");
        ASSERT_TRUE(w16_dos_to_host((drive + "\\OLD\\MINE.TXT").c_str(), got));
        EXPECT_EQ(got, link + "/Old/MINE.TXT");

        /* The directory the program has just written to is moved away and
         * another made in its place: what it creates and renames next lands
         * in the new one. */
        ASSERT_EQ(rename((drive_dir + "/Old").c_str(), (drive_dir + "/Moved").c_str()), 0);
        make_dir(drive_dir + "/Old");
        f = _lcreat((drive + "\\OLD\\Next.txt").c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR);
        _lclose(f);
        ASSERT_EQ(_dos_rename((drive + "\\OLD\\NEXT.TXT").c_str(), (drive + "\\OLD\\Last.txt").c_str()), 0);
        EXPECT_EQ(entries(drive_dir + "/Old"), std::vector<std::string>{"Last.txt"});
        std::vector<std::string> moved = entries(drive_dir + "/Moved");
        std::sort(moved.begin(), moved.end());
        EXPECT_EQ(moved, (std::vector<std::string>{"Notes.txt", "Sub", "Yours.txt"}));

        /* The drive's link is pointed at another directory. */
        std::string elsewhere = root + "/elsewhere-" + letter;
        make_dir(elsewhere);
        make_dir(elsewhere + "/old");
        ASSERT_EQ(unlink(link.c_str()), 0);
        ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
        ASSERT_TRUE(w16_dos_to_host((drive + "\\OLD\\YOURS.TXT").c_str(), got));
        EXPECT_EQ(got, link + "/old/YOURS.TXT");
        f = _lcreat((drive + "\\OLD\\THERE.TXT").c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR);
        _lclose(f);
        EXPECT_TRUE(host_exists(elsewhere + "/old/THERE.TXT"));
        EXPECT_FALSE(host_exists(drive_dir + "/Old/THERE.TXT"));
    }
};

TEST_F(NameIndexTest, LookupsSeeWhatTheHostChangesBetweenThem)
{
    run_steps('D', true);
    run_steps('E', false);
}

/* While a file is copied the queue is read only at some calls: what the
 * program itself makes, removes and renames is still seen at once, and so
 * is what the host changed before the copy began or before a wait. */
TEST_F(NameIndexTest, WhileAFileIsCopiedItsOwnChangesAndThoseBeforeAWaitAreSeen)
{
    w16_name_index_enable(true, 1);
    std::string drive_dir = root + "/drive-f";
    make_dir(drive_dir);
    make_dir(drive_dir + "/App");
    ASSERT_EQ(symlink(drive_dir.c_str(), (prefix + "/dosdevices/f:").c_str()), 0);
    std::string got;
    ASSERT_TRUE(w16_dos_to_host("F:\\APP\\FIRST.TXT", got));   /* the index is built */

    struct Step {
        const char *what;
        std::function<void(void)> change;   /* by the host or the program */
        const char *dos, *host;             /* a lookup after it, host path below the drive */
    };
    auto host_file = [&](const char *name) { return [&, name] { write_host(drive_dir + "/App/" + name, "x"); }; };
    const Step before_copy = {"made before the copy began", host_file("outside.txt"), "F:\\APP\\OUTSIDE.TXT",
                              "/App/outside.txt"};
    const Step steps[] = {
        {"the in-place file created", [] { _lclose(_lcreat("F:\\APP\\MIRDINST.%$C", 0)); },
         "F:\\APP\\mirdinst.%$c", "/App/MIRDINST.%$C"},
        {"renamed into place", [] { ASSERT_EQ(_dos_rename("F:\\APP\\MIRDINST.%$C", "F:\\APP\\Dest.txt"), 0); },
         "F:\\APP\\DEST.TXT", "/App/Dest.txt"},
        {"the name it left", nullptr, "F:\\APP\\MIRDINST.%$C", "/App/MIRDINST.%$C"},
        {"a file deleted", [] { ASSERT_EQ(_dos_delete("F:\\APP\\OUTSIDE.TXT"), 0); }, "F:\\APP\\outside.TXT",
         "/App/outside.TXT"},
        {"a directory made", [] { ASSERT_EQ(_dos_mkdir("F:\\APP\\Sub"), 0); }, "F:\\APP\\SUB\\X.TXT",
         "/App/Sub/X.TXT"},
        {"made by the host before a wait for the user",
         [&] {
             write_host(drive_dir + "/App/Waited.txt", "x");
             w16_name_index_outside_ran();
         },
         "F:\\APP\\WAITED.TXT", "/App/Waited.txt"},
    };
    before_copy.change();
    w16_file_copy_begin();
    ASSERT_TRUE(w16_dos_to_host(before_copy.dos, got));
    EXPECT_EQ(got, prefix + "/dosdevices/f:" + before_copy.host) << before_copy.what;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.change)
            step.change();
        ASSERT_TRUE(w16_dos_to_host(step.dos, got));
        EXPECT_EQ(got, prefix + "/dosdevices/f:" + step.host);
    }
    w16_file_copy_end();
    write_host(drive_dir + "/App/after.txt", "x");
    ASSERT_TRUE(w16_dos_to_host("F:\\APP\\AFTER.TXT", got));
    EXPECT_EQ(got, prefix + "/dosdevices/f:/App/after.txt") << "made after the copy ended";
}

} // namespace
