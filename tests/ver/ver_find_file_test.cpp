/*
 * ver_find_file_test.cpp: VerFindFile's destination and copy-in-use answers
 * for shared and private files, its buffer handling and its trace line.
 */
#include "ver_fixture.h"

class VerFindFileTest : public VerTest {};

struct FindCase {
    const char *name;
    UINT flags;
    const char *app_dir;         /* argument */
    const char *existing;        /* a copy of CTL3D.DLL that exists, or nullptr */
    const char *cur;             /* expected answers */
    const char *dest;
    DWORD result;
};

TEST_F(VerFindFileTest, DestinationAndCopyInUse)
{
    const FindCase cases[] = {
        {"shared, no copy", VFFF_ISSHAREDFILE, "C:\\APP", nullptr, "", "C:\\WINDOWS\\SYSTEM", 0},
        {"shared, copy in the system directory", VFFF_ISSHAREDFILE, "C:\\APP", "C:\\WINDOWS\\SYSTEM\\CTL3D.DLL",
         "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\SYSTEM", 0},
        {"shared, copy in the Windows directory", VFFF_ISSHAREDFILE, "C:\\APP", "C:\\WINDOWS\\CTL3D.DLL", "C:\\WINDOWS",
         "C:\\WINDOWS\\SYSTEM", VFF_CURNEDEST},
        {"shared, copy in the application directory", VFFF_ISSHAREDFILE, "C:\\APP", "C:\\APP\\CTL3D.DLL", "C:\\APP",
         "C:\\WINDOWS\\SYSTEM", VFF_CURNEDEST},
        {"shared, name in other case", VFFF_ISSHAREDFILE, "", "C:\\WINDOWS\\SYSTEM\\ctl3d.dll", "C:\\WINDOWS\\SYSTEM",
         "C:\\WINDOWS\\SYSTEM", 0},
        {"private, no copy", 0, "C:\\APP", nullptr, "", "C:\\APP", 0},
        {"private, copy in the application directory", 0, "C:\\APP\\", "C:\\APP\\CTL3D.DLL", "C:\\APP", "C:\\APP", 0},
        {"private, a system copy is not its own", 0, "C:\\APP", "C:\\WINDOWS\\SYSTEM\\CTL3D.DLL", "", "C:\\APP", 0},
        {"private without application directory", 0, "", "C:\\WINDOWS\\CTL3D.DLL", "C:\\WINDOWS", "C:\\WINDOWS", 0},
        {"private into a root", 0, "C:\\", "C:\\CTL3D.DLL", "C:", "C:", 0},
    };
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown(); /* a machine of its own for each case */
        SetUp();
        _dos_mkdir("C:\\APP");
        if (c.existing)
            write_file(c.existing, marked("old"));
        char cur[260] = "junk", dest[260] = "junk";
        UINT cur_len = sizeof cur, dest_len = sizeof dest;
        DWORD result = VerFindFile(c.flags, "CTL3D.DLL", "C:\\WINDOWS", c.app_dir, cur, &cur_len, dest, &dest_len);
        EXPECT_EQ(result, c.result);
        EXPECT_STREQ(cur, c.cur);
        EXPECT_STREQ(dest, c.dest);
        EXPECT_EQ(cur_len, strlen(c.cur) + 1);
        EXPECT_EQ(dest_len, strlen(c.dest) + 1);
    }
}

TEST_F(VerFindFileTest, DirectoryOfTheSameNameIsNoCopy)
{
    _dos_mkdir("C:\\WINDOWS\\SYSTEM\\CTL3D.DLL");
    write_file("C:\\WINDOWS\\CTL3D.DLL", marked("old"));
    char cur[260], dest[260];
    UINT cur_len = sizeof cur, dest_len = sizeof dest;
    EXPECT_EQ(VerFindFile(VFFF_ISSHAREDFILE, "CTL3D.DLL", "C:\\WINDOWS", "", cur, &cur_len, dest, &dest_len),
              (DWORD)VFF_CURNEDEST);
    EXPECT_STREQ(cur, "C:\\WINDOWS");
}

TEST_F(VerFindFileTest, SmallBuffersGetNothingPastTheirLength)
{
    write_file("C:\\WINDOWS\\CTL3D.DLL", marked("old"));
    struct {
        UINT cur_room, dest_room;
        DWORD result;
    } cases[] = {
        {5, 260, VFF_CURNEDEST | VFF_BUFFTOOSMALL},     /* "C:\WINDOWS" needs 11 */
        {260, 17, VFF_CURNEDEST | VFF_BUFFTOOSMALL},    /* "C:\WINDOWS\SYSTEM" needs 18 */
        {11, 18, VFF_CURNEDEST},
        {0, 0, VFF_CURNEDEST | VFF_BUFFTOOSMALL},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cur_room << "/" << c.dest_room);
        char cur[300], dest[300];
        memset(cur, '#', sizeof cur);
        memset(dest, '#', sizeof dest);
        UINT cur_len = c.cur_room, dest_len = c.dest_room;
        DWORD result = VerFindFile(VFFF_ISSHAREDFILE, "CTL3D.DLL", "C:\\WINDOWS", "", cur, &cur_len, dest, &dest_len);
        EXPECT_EQ(result, c.result);
        for (size_t i = c.cur_room; i < sizeof cur; i++)
            ASSERT_EQ(cur[i], '#') << "cur written at " << i;
        for (size_t i = c.dest_room; i < sizeof dest; i++)
            ASSERT_EQ(dest[i], '#') << "dest written at " << i;
        EXPECT_EQ(cur_len, 11u);
        EXPECT_EQ(dest_len, 18u);
        if (c.cur_room >= 11) {
            EXPECT_STREQ(cur, "C:\\WINDOWS");
        } else if (c.cur_room > 0) {
            EXPECT_EQ(cur[0], 0);
        }
        if (c.dest_room >= 18) {
            EXPECT_STREQ(dest, "C:\\WINDOWS\\SYSTEM");
        } else if (c.dest_room > 0) {
            EXPECT_EQ(dest[0], 0);
        }
    }
}

TEST_F(VerFindFileTest, TracesItsAnswers)
{
    write_file("C:\\WINDOWS\\CTL3D.DLL", marked("old"));
    char cur[260], dest[260];
    UINT cur_len = sizeof cur, dest_len = sizeof dest;
    VerFindFile(VFFF_ISSHAREDFILE, "CTL3D.DLL", "C:\\WINDOWS", "C:\\APP", cur, &cur_len, dest, &dest_len);
    EXPECT_EQ(last_trace_line("verfindfile"),
              "verfindfile flags=1 file=\"CTL3D.DLL\" cur=\"C:\\\\WINDOWS\" dest=\"C:\\\\WINDOWS\\\\SYSTEM\" result=0x1");
}
