/*
 * ver_install_file_test.cpp: VerInstallFile's refusals by version, language,
 * code page, file type and write protection with the temporary file left and
 * named; replacement on success with the source's date and time; the copy in
 * use elsewhere; and the failure bits, each with the old file intact.
 */
#include "ver_fixture.h"

/* The source lies in the temporary-files directory, the destination in the
 * system directory, as a version-checked install of a shared DLL has them. */
#define SRC_DIR "C:\\WINDOWS\\TEMP"
#define SRC_PATH "C:\\WINDOWS\\TEMP\\MID1234.TMP"
#define DEST_DIR "C:\\WINDOWS\\SYSTEM"
#define DEST_PATH "C:\\WINDOWS\\SYSTEM\\CTL3D.DLL"

/* DOS date 1994-03-15, time 12:34:56. */
#define SRC_DATE ((UINT)((14 << 9) | (3 << 5) | 15))
#define SRC_TIME ((UINT)((12 << 11) | (34 << 5) | 28))

class VerInstallFileTest : public VerTest {
protected:
    char temp_file[260];
    UINT temp_len;

    DWORD install(UINT flags, const char *cur_dir = DEST_DIR, const char *dest_dir = DEST_DIR)
    {
        temp_file[0] = 0;
        temp_len = sizeof temp_file;
        return VerInstallFile(flags, "MID1234.TMP", "CTL3D.DLL", SRC_DIR, dest_dir, cur_dir, temp_file, &temp_len);
    }

    std::string temp_path() const { return std::string(DEST_DIR) + "\\" + temp_file; }
};

TEST_F(VerInstallFileTest, ComparesWithTheCopyInUse)
{
    const uint32_t v2 = version_hi(2, 0);
    struct Case {
        const char *name;
        Bytes source;
        Bytes existing;          /* empty: no copy in use */
        DWORD result;
    } cases[] = {
        {"newer", dll(v2, version_lo(0, 5), "new"), dll(v2, version_lo(0, 4), "old"), 0},
        {"newer in the major part", dll(version_hi(3, 0), 0, "new"), dll(version_hi(2, 99), 0xFFFF, "old"), 0},
        {"equal", dll(v2, 7, "new"), dll(v2, 7, "old"), 0},
        {"older", dll(v2, 6, "new"), dll(v2, 7, "old"), VIF_SRCOLD | VIF_MISMATCH | VIF_TEMPFILE},
        {"older in the major part", dll(version_hi(1, 99), 0xFFFF, "new"), dll(v2, 0, "old"),
         VIF_SRCOLD | VIF_MISMATCH | VIF_TEMPFILE},
        {"other language", dll(v2, 7, "new", 0x0407), dll(v2, 7, "old", 0x0409), VIF_DIFFLANG | VIF_MISMATCH | VIF_TEMPFILE},
        {"language-neutral new file", dll(v2, 7, "new", 0), dll(v2, 7, "old", 0x0409), 0},
        {"other code page", dll(v2, 7, "new", 0x0409, 850), dll(v2, 7, "old", 0x0409, 1252),
         VIF_DIFFCODEPG | VIF_MISMATCH | VIF_TEMPFILE},
        {"other file type", dll(v2, 7, "new", 0x0409, 1252, VFT_DRV), dll(v2, 7, "old"),
         VIF_DIFFTYPE | VIF_MISMATCH | VIF_TEMPFILE},
        {"older and other language", dll(v2, 6, "new", 0x0407), dll(v2, 7, "old"),
         VIF_SRCOLD | VIF_DIFFLANG | VIF_MISMATCH | VIF_TEMPFILE},
        {"old copy without version", dll(version_hi(1, 0), 0, "new"), marked("old plain file"), 0},
        {"new file without version", marked("new plain file"), dll(version_hi(9, 0), 0, "old"), 0},
        {"no copy in use", dll(v2, 0, "new"), Bytes(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown(); /* a machine of its own for each case */
        SetUp();
        write_file(SRC_PATH, c.source, SRC_DATE, SRC_TIME);
        if (!c.existing.empty())
            write_file(DEST_PATH, c.existing);
        DWORD result = install(0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(read_file(SRC_PATH), c.source) << "the source stays";
        if (result & VIF_TEMPFILE) {
            EXPECT_EQ(read_file(DEST_PATH), c.existing) << "the copy in use stays";
            EXPECT_EQ(temp_len, strlen(temp_file) + 1);
            EXPECT_EQ(read_file(temp_path().c_str()), c.source) << "the temporary file holds the new file";
            EXPECT_EQ(names_in(DEST_DIR), (std::vector<std::string>{"CTL3D.DLL", temp_file}));
        } else {
            EXPECT_EQ(read_file(DEST_PATH), c.source);
            EXPECT_EQ(names_in(DEST_DIR), std::vector<std::string>{"CTL3D.DLL"}) << "nothing left behind";
            UINT date, time;
            file_time(DEST_PATH, &date, &time);
            EXPECT_EQ(date, SRC_DATE);
            EXPECT_EQ(time, SRC_TIME);
        }
    }
}

TEST_F(VerInstallFileTest, ForcedInstallReplacesANewerCopy)
{
    Bytes source = dll(version_hi(1, 0), 0, "new", 0x0407);
    write_file(SRC_PATH, source);
    write_file(DEST_PATH, dll(version_hi(2, 0), 0, "old"));
    EXPECT_EQ(install(VIFF_FORCEINSTALL), 0u);
    EXPECT_EQ(read_file(DEST_PATH), source);
}

TEST_F(VerInstallFileTest, ReadOnlyCopyIsWriteProtected)
{
    Bytes source = dll(version_hi(3, 0), 0, "new");
    Bytes old = dll(version_hi(2, 0), 0, "old");
    write_file(SRC_PATH, source);
    write_file(DEST_PATH, old);
    ASSERT_EQ(_dos_setfileattr(DEST_PATH, _A_RDONLY), 0);

    EXPECT_EQ(install(0), VIF_WRITEPROT | VIF_TEMPFILE);
    EXPECT_EQ(read_file(DEST_PATH), old);
    EXPECT_TRUE(exists(temp_path().c_str()));
    _dos_delete(temp_path().c_str());

    EXPECT_EQ(install(VIFF_FORCEINSTALL), 0u);
    EXPECT_EQ(read_file(DEST_PATH), source);
}

TEST_F(VerInstallFileTest, CopyInUseElsewhereIsDeletedUnlessKept)
{
    Bytes source = dll(version_hi(3, 0), 0, "new");
    Bytes old = dll(version_hi(2, 0), 0, "old");
    for (UINT flags : {(UINT)0, (UINT)VIFF_DONTDELETEOLD}) {
        SCOPED_TRACE(flags);
        TearDown();
        SetUp();
        write_file(SRC_PATH, source);
        write_file("C:\\WINDOWS\\CTL3D.DLL", old);
        EXPECT_EQ(install(flags, "C:\\WINDOWS"), 0u);
        EXPECT_EQ(read_file(DEST_PATH), source);
        EXPECT_EQ(exists("C:\\WINDOWS\\CTL3D.DLL"), flags == VIFF_DONTDELETEOLD);
    }
}

TEST_F(VerInstallFileTest, NewerCopyElsewhereRefusesTheInstall)
{
    Bytes old = dll(version_hi(4, 0), 0, "old");
    write_file(SRC_PATH, dll(version_hi(3, 0), 0, "new"));
    write_file("C:\\WINDOWS\\CTL3D.DLL", old);
    EXPECT_EQ(install(0, "C:\\WINDOWS"), VIF_SRCOLD | VIF_MISMATCH | VIF_TEMPFILE);
    EXPECT_EQ(read_file("C:\\WINDOWS\\CTL3D.DLL"), old);
    EXPECT_FALSE(exists(DEST_PATH));
    EXPECT_TRUE(exists(temp_path().c_str()));
}

TEST_F(VerInstallFileTest, EmptyCurrentDirectoryStillComparesTheDestination)
{
    Bytes old = dll(version_hi(4, 0), 0, "old");
    write_file(SRC_PATH, dll(version_hi(3, 0), 0, "new"));
    write_file(DEST_PATH, old);
    EXPECT_EQ(install(0, ""), VIF_SRCOLD | VIF_MISMATCH | VIF_TEMPFILE);
    EXPECT_EQ(read_file(DEST_PATH), old);
}

TEST_F(VerInstallFileTest, FailuresKeepTheOldFile)
{
    Bytes old = dll(version_hi(1, 0), 0, "old");
    Bytes source = dll(version_hi(2, 0), 0, "new");
    struct Case {
        const char *name;
        bool write_source;
        const char *faults;      /* W16_FAULTS, or nullptr */
        const char *dest_dir;
        DWORD result;
    } cases[] = {
        {"source missing", false, nullptr, DEST_DIR, VIF_CANNOTREADSRC},
        {"source unreadable", true, "read_fail=MID1234", DEST_DIR, VIF_CANNOTREADSRC},
        {"destination directory missing", true, nullptr, "C:\\NOWHERE", VIF_CANNOTCREATE},
        {"temporary file cannot be created", true, "open_fail=SYSTEM\\VER", DEST_DIR, VIF_CANNOTCREATE},
        {"disk full", true, "write_limit=100:*.TMP", DEST_DIR, VIF_OUTOFSPACE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.write_source)
            write_file(SRC_PATH, source);
        write_file(DEST_PATH, old);
        if (c.faults)
            set_faults(c.faults);
        EXPECT_EQ(install(0, DEST_DIR, c.dest_dir), c.result);
        set_faults("");
        EXPECT_EQ(read_file(DEST_PATH), old);
        EXPECT_EQ(names_in(DEST_DIR), std::vector<std::string>{"CTL3D.DLL"}) << "no temporary file left";
        EXPECT_STREQ(temp_file, "");
    }
}

TEST_F(VerInstallFileTest, NameTakenByADirectoryCannotBeRenamed)
{
    Bytes source = dll(version_hi(2, 0), 0, "new");
    write_file(SRC_PATH, source);
    ASSERT_EQ(_dos_mkdir(DEST_PATH), 0);
    EXPECT_EQ(install(0, ""), VIF_CANNOTRENAME | VIF_TEMPFILE);
    EXPECT_EQ(read_file(temp_path().c_str()), source);
}

TEST_F(VerInstallFileTest, SmallTempBufferGetsNothingPastItsLength)
{
    write_file(SRC_PATH, dll(version_hi(1, 0), 0, "new"));
    write_file(DEST_PATH, dll(version_hi(2, 0), 0, "old"));
    char buffer[64];
    memset(buffer, '#', sizeof buffer);
    UINT length = 5;
    DWORD result = VerInstallFile(0, "MID1234.TMP", "CTL3D.DLL", SRC_DIR, DEST_DIR, DEST_DIR, buffer, &length);
    EXPECT_EQ(result, VIF_SRCOLD | VIF_MISMATCH | VIF_TEMPFILE | VIF_BUFFTOOSMALL);
    EXPECT_EQ(buffer[0], 0);
    for (size_t i = 5; i < sizeof buffer; i++)
        ASSERT_EQ(buffer[i], '#') << i;
    EXPECT_EQ(length, 12u); /* "VERnnnn.TMP" and its terminator */
    EXPECT_EQ(names_in(DEST_DIR).size(), 2u);
}

TEST_F(VerInstallFileTest, RootDirectoriesJoinWithOneBackslash)
{
    Bytes source = dll(version_hi(2, 0), 0, "new");
    write_file("C:\\MID1234.TMP", source);
    temp_len = sizeof temp_file;
    EXPECT_EQ(VerInstallFile(0, "MID1234.TMP", "CTL3D.DLL", "C:\\", "C:", "", temp_file, &temp_len), 0u);
    EXPECT_EQ(read_file("C:\\CTL3D.DLL"), source);
}

TEST_F(VerInstallFileTest, TracesItsResult)
{
    write_file(SRC_PATH, dll(version_hi(1, 0), 0, "new"));
    write_file(DEST_PATH, dll(version_hi(2, 0), 0, "old"));
    install(0);
    EXPECT_EQ(last_trace_line("verinstallfile"),
              std::string("verinstallfile src=\"C:\\\\WINDOWS\\\\TEMP\\\\MID1234.TMP\" "
                          "dest=\"C:\\\\WINDOWS\\\\SYSTEM\\\\CTL3D.DLL\" result=0x7 tmp=\"") +
                  temp_file + "\"");
}
