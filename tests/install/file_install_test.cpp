/*
 * file_install_test.cpp: OP_FILE_COPY and OP_DELETE_FILE records over real
 * files: the route table in every mode, the log's opening, plain installs,
 * backups, the version-checking install, copies cut short by a cancel, a full
 * disk or damaged data, moves across drives, and file deletion.
 */
#include "actions/file_install.h"
#include "actions/handlers.h"
#include "install_fixture.h"
#include "screen/progress_dialog.h"
#include "tests/ver/version_image_builder.h"

#include <algorithm>

namespace {

const uint16_t NEW_DATE = DOS_DATE(1994, 3, 15);
const uint16_t NEW_TIME = DOS_TIME(12, 34, 56);
const uint16_t OLD_DATE = DOS_DATE(1992, 6, 1);
const uint16_t OLD_TIME = DOS_TIME(8, 0, 0);

class FileInstallTest : public InstallTest {
protected:
    const std::string data = "new content of the file\r\n" + std::string(3000, 'x');

    /* A file with content and a DOS stamp, made through the platform. */
    void make_dos_file(const char *dos_path, const std::string &content, uint16_t date = OLD_DATE,
                       uint16_t time = OLD_TIME)
    {
        make_path_dirs(dos_path);
        HFILE f = _lcreat(dos_path, 0);
        ASSERT_NE(f, HFILE_ERROR) << dos_path;
        _lwrite(f, content.data(), (UINT)content.size());
        _dos_setftime(f, date, time);
        _lclose(f);
    }

    std::string read_dos(const char *dos_path)
    {
        std::string host;
        if (!w16_dos_to_host(dos_path, host))
            return "";
        return read_host(host);
    }

    bool dos_exists(const char *dos_path) { return _dos_access(dos_path, DOS_ACCESS_EXISTS) == 0; }

    /* Temporary files any route may leave behind by mistake. */
    void expect_no_temporary_files(const std::string &where)
    {
        EXPECT_TRUE(entries(drive_c + "/windows/temp").empty()) << where;
        for (const char *dir : {"", "/APP", "/APP/SUB", "/windows", "/windows/system"}) {
            EXPECT_TRUE(entries(drive_c + dir, "MIRDINST").empty()) << where << " in C:" << dir;
            EXPECT_TRUE(entries(drive_c + dir, "VER").empty()) << where << " in C:" << dir;
        }
    }

    std::vector<std::string> error_boxes()
    {
        std::vector<std::string> boxes;
        for (const std::string &line : trace_lines("msgbox"))
            boxes.push_back(line);
        return boxes;
    }

    /* One error box since the test's trace mark: the file cannot be created. */
    void expect_cannot_open_box(const std::string &where)
    {
        std::vector<std::string> boxes = error_boxes();
        ASSERT_EQ(boxes.size(), 1u) << where;
        EXPECT_NE(boxes[0].find("\"Could not open file, check disk space and access.\""), std::string::npos)
            << where << ": " << boxes[0];
    }

    /* The log, if one was opened, names no copied file. */
    void expect_no_copy_line(const std::string &where)
    {
        if (log_handle == HFILE_ERROR)
            return;
        _lclose(log_handle);
        log_handle = HFILE_ERROR;
        for (const char *dir : {"", "/APP"}) {
            std::string log = read_host(drive_c + dir + "/INSTALL.LOG");
            EXPECT_EQ(log.find("File Copy"), std::string::npos) << where << ": " << log;
        }
    }

    int copy(uint8_t flags, const char *dest, const std::string &content, const char *description = "")
    {
        Member m = add_member(content);
        open_archive();
        file_record(flags, m, dest, description);
        return copy_file_record();
    }
};

/* ---- the route table ------------------------------------------------------ */

struct RouteCase {
    uint8_t mode;
    uint8_t flags;
    bool dir_exists;           /* C:\APP\SUB made before the record */
    const char *installed_at;  /* DOS path of the new file, nullptr: nowhere */
    bool dirs_made;            /* C:\APP\SUB exists afterwards */
    bool log_opened;
};

TEST_F(FileInstallTest, RouteTable)
{
    const uint8_t V = COPY_VERSION_CHECK, T = COPY_IN_TEST_MODE, U = COPY_UNUSED_BIT1;
    const RouteCase cases[] = {
        {MODE_NORMAL, 0, false, "C:\\APP\\SUB\\X.DLL", true, true},
        {MODE_NORMAL, T, false, "C:\\APP\\SUB\\X.DLL", true, true},
        {MODE_NORMAL, U, false, "C:\\APP\\SUB\\X.DLL", true, true},
        /* Shared files go to the system directory; nothing is made in place. */
        {MODE_NORMAL, V, false, "C:\\WINDOWS\\SYSTEM\\X.DLL", false, false},
        {MODE_NORMAL, V | T, false, "C:\\WINDOWS\\SYSTEM\\X.DLL", false, false},
        {MODE_MANUAL, 0, false, "C:\\APP\\SUB\\X.DLL", true, true},
        /* Manual mode asks for no shared file: the application directory. */
        {MODE_MANUAL, V, true, "C:\\APP\\SUB\\X.DLL", true, false},
        {MODE_TEST, 0, false, nullptr, false, false},
        {MODE_TEST, U, false, nullptr, false, false},
        {MODE_TEST, T, false, "C:\\APP\\SUB\\X.DLL", true, false},
        {MODE_TEST, V, false, nullptr, false, false},
        {MODE_TEST, V | T, false, "C:\\APP\\SUB\\X.DLL", true, false},
    };
    for (const RouteCase &c : cases) {
        std::string where = "mode " + std::to_string(c.mode) + " flags " + std::to_string(c.flags);
        TearDown();
        SetUp();
        install_mode = c.mode;
        if (c.dir_exists)
            make_dos_file("C:\\APP\\SUB\\OTHER.TXT", "other");
        ASSERT_EQ(copy(c.flags, "C:\\APP\\SUB\\X.DLL", data), 0) << where;

        EXPECT_EQ(host_exists(drive_c + "/APP/SUB"), c.dirs_made) << where;
        EXPECT_EQ(host_exists(drive_c + "/APP/SUB/INSTALL.LOG"), c.log_opened) << where;
        EXPECT_EQ(log_handle != HFILE_ERROR, c.log_opened) << where;
        for (const char *dos : {"C:\\APP\\SUB\\X.DLL", "C:\\WINDOWS\\SYSTEM\\X.DLL"}) {
            bool expected = c.installed_at && strcmp(dos, c.installed_at) == 0;
            EXPECT_EQ(dos_exists(dos), expected) << where << " " << dos;
        }
        if (c.installed_at) {
            EXPECT_TRUE(read_dos(c.installed_at) == data) << where;
            EXPECT_EQ(dos_stamp(c.installed_at), std::make_pair((UINT)NEW_DATE, (UINT)NEW_TIME)) << where;
        }
        expect_no_temporary_files(where);
        /* The value buffer keeps the expanded destination. */
        EXPECT_STREQ(value_buffer, "C:\\APP\\SUB\\X.DLL") << where;
    }
}

TEST_F(FileInstallTest, VerFindFileIsAskedForASharedFileOutsideManualMode)
{
    const struct {
        uint8_t mode;
        const char *flags;
    } cases[] = {{MODE_NORMAL, "flags=1 "}, {MODE_MANUAL, "flags=0 "}};
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        install_mode = c.mode;
        make_dos_file("C:\\APP\\OTHER.TXT", "other");
        ASSERT_EQ(copy(COPY_VERSION_CHECK, "C:\\APP\\X.DLL", data), 0);
        std::vector<std::string> lines = trace_lines("verfindfile");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.flags), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("file=\"X.DLL\""), std::string::npos) << lines[0];
    }
}

/* ---- the log and the plain install ---------------------------------------- */

TEST_F(FileInstallTest, TheFirstInPlaceFileOpensTheLogAndLaterFilesUseIt)
{
    Member a = add_member("first");
    Member b = add_member("second");
    Member c = add_member("shared");
    open_archive();
    /* A version-checked file before: it leaves no log. */
    file_record(COPY_VERSION_CHECK, c, "C:\\WINDOWS\\SYSTEM\\SHARED.DLL");
    ASSERT_EQ(copy_file_record(), 0);
    EXPECT_EQ(log_handle, HFILE_ERROR);
    file_record(0, a, "%WIN%\\..\\APP\\A.TXT");
    ASSERT_EQ(copy_file_record(), 0);
    file_record(0, b, "C:\\OTHER\\B.TXT");
    ASSERT_EQ(copy_file_record(), 0);
    file_record(COPY_VERSION_CHECK, c, "C:\\WINDOWS\\SYSTEM\\SHARED.DLL");
    ASSERT_EQ(copy_file_record(), 0);

    EXPECT_EQ(read_host(drive_c + "/APP/INSTALL.LOG"), "*** Installation of C:\\SETUP.EXE ***\r\n"
                                                       "File Copy: C:\\WINDOWS\\..\\APP\\A.TXT\r\n"
                                                       "File Copy: C:\\OTHER\\B.TXT\r\n"
                                                       "File Copy: C:\\WINDOWS\\SYSTEM\\SHARED.DLL\r\n");
    EXPECT_FALSE(host_exists(drive_c + "/OTHER/INSTALL.LOG"));
    EXPECT_EQ(read_dos("C:\\OTHER\\B.TXT"), "second");
}

TEST_F(FileInstallTest, ADestinationWithoutBackslashLiesInTheCurrentDirectory)
{
    ASSERT_EQ(copy(0, "PLAIN.TXT", "plain"), 0);
    EXPECT_EQ(read_host(drive_c + "/PLAIN.TXT"), "plain");
    EXPECT_TRUE(host_exists(drive_c + "/INSTALL.LOG"));
    expect_no_temporary_files("no backslash");
}

TEST_F(FileInstallTest, CopyIfAbsentSkipsAnExistingFileOrDirectory)
{
    make_dos_file("C:\\APP\\X.TXT", "old");
    make_dos_file("C:\\APP\\DIR\\Y.TXT", "y");
    backup_macro = 5;
    strcpy(macro_values[5], "C:\\BACKUP");
    for (const char *dest : {"C:\\APP\\X.TXT", "C:\\APP\\DIR"}) {
        ASSERT_EQ(copy(COPY_IF_ABSENT, dest, data), 0) << dest;
        EXPECT_EQ(log_handle, HFILE_ERROR) << dest;
        EXPECT_EQ(progress_dialog, 0) << dest;
        EXPECT_EQ(archive_position(), 4u) << dest;  /* nothing read from the archive */
    }
    EXPECT_EQ(read_dos("C:\\APP\\X.TXT"), "old");
    EXPECT_FALSE(host_exists(drive_c + "/BACKUP"));
    EXPECT_TRUE(trace_lines("dlgitem-text").empty());

    /* Absent: installed. */
    ASSERT_EQ(copy(COPY_IF_ABSENT, "C:\\APP\\NEW.TXT", data), 0);
    EXPECT_TRUE(read_dos("C:\\APP\\NEW.TXT") == data);
}

TEST_F(FileInstallTest, PlainInstallReplacesAReadOnlyFile)
{
    make_dos_file("C:\\APP\\X.TXT", "old");
    ASSERT_EQ(_dos_setfileattr("C:\\APP\\X.TXT", _A_RDONLY), 0);
    ASSERT_EQ(copy(0, "C:\\APP\\X.TXT", data), 0);
    EXPECT_TRUE(read_dos("C:\\APP\\X.TXT") == data);
    EXPECT_EQ(dos_stamp("C:\\APP\\X.TXT"), std::make_pair((UINT)NEW_DATE, (UINT)NEW_TIME));
    UINT attributes = 0xFF;
    ASSERT_EQ(_dos_getfileattr("C:\\APP\\X.TXT", &attributes), 0);
    EXPECT_EQ(attributes & _A_RDONLY, 0u);
}

TEST_F(FileInstallTest, AFileInUseStaysAndTheCopyIsReported)
{
    make_dos_file("C:\\APP\\X.DLL", "in use");
    set_faults("delete_fail=C:\\APP\\X.DLL");
    EXPECT_EQ(copy(0, "C:\\APP\\X.DLL", data), RUN_ABORTED);
    EXPECT_EQ(read_dos("C:\\APP\\X.DLL"), "in use");
    expect_no_temporary_files("in use");
    expect_cannot_open_box("in use");
    expect_no_copy_line("in use");
}

TEST_F(FileInstallTest, TheOutputFileCannotBeCreated)
{
    set_faults("open_fail=MIRDINST");
    EXPECT_EQ(copy(0, "C:\\APP\\SUB\\X.TXT", data), RUN_ABORTED);
    std::vector<std::string> boxes = error_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"Could not open file, check disk space and access.\""), std::string::npos)
        << boxes[0];
    /* The directories made and the log opened stay. */
    EXPECT_TRUE(host_exists(drive_c + "/APP/SUB"));
    EXPECT_NE(log_handle, HFILE_ERROR);
    EXPECT_EQ(progress_dialog, 0);

    /* The temporary route leaves no empty "MID" file behind. */
    set_faults("open_fail=*MID*.TMP");
    install_mode = MODE_TEST;
    EXPECT_EQ(copy(0, "C:\\APP\\SUB\\X.TXT", data), RUN_ABORTED);
    EXPECT_TRUE(entries(drive_c + "/windows/temp").empty());
}

TEST_F(FileInstallTest, CutAndInvalidDestinationsAreRefused)
{
    /* 122 levels: the expanded path is 257 characters and would be cut to
     * 255, installing README.TXT as README.T. */
    std::string levels;
    for (int i = 0; i < 122; i++)
        levels += "D\\";
    strcpy(macro_names[5], "%DEEP%");
    strcpy(macro_values[5], "C:");
    macro_count = 6;
    make_dos_file("C:\\APP\\DIR\\Y.TXT", "y");
    make_dos_file("C:\\APP\\OLD.TXT", "old");
    const std::string component = std::string(250, 'C');
    const std::string cases[] = {
        "%DEEP%\\" + levels + "README.TXT",       /* cut after expansion */
        "C:\\APP\\" + component + "\\SUB\\X.TXT",  /* cut inside a directory name */
        "",
        "C:\\APP\\",
        "C:\\APP\\.",
        "C:\\APP\\..",
        "C:\\APP\\DIR",                        /* an existing directory */
        "C:\\APP\\A/B",
        "Z:NAME",                              /* a drive without a directory */
        "C:NAME",
        "C:\\APP\\A:B",
        "C:\\APP\\X*.TXT",
        "C:\\APP\\WHAT?",
        "C:\\APP\\<X>",
        "C:\\APP\\A|B",
        "C:\\APP\\\"Q\"",
        "C:\\APP\\NUL",                        /* DOS device names, with or without extension */
        "C:\\APP\\con",
        "C:\\APP\\AUX.TXT",
        "C:\\APP\\COM1",
        "C:\\APP\\LPT3.DAT",
        "C:\\APP\\PRN\\X.TXT",
    };
    for (const std::string &dest : cases) {
        for (uint8_t mode : {(uint8_t)MODE_NORMAL, (uint8_t)MODE_TEST}) {
            install_mode = mode;
            trace_mark = file_size(install_trace_path());
            EXPECT_EQ(copy(mode == MODE_TEST ? COPY_IN_TEST_MODE : 0, dest.c_str(), data), RUN_ABORTED) << dest;
            expect_cannot_open_box(dest);
            expect_no_temporary_files(dest);
            expect_no_copy_line(dest);
        }
    }
    EXPECT_EQ(read_dos("C:\\APP\\OLD.TXT"), "old");
    std::vector<std::string> made = entries(drive_c + "/APP");
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"DIR", "OLD.TXT"})) << "no file of a refused name";
    EXPECT_TRUE(entries(drive_c + "/D").empty()) << "nothing of the cut path";
    EXPECT_EQ(entries(drive_c, "MIRDINST"), std::vector<std::string>{});

    /* Names DOS accepts still install, also those that only begin like a device. */
    install_mode = MODE_NORMAL;
    for (const char *dest : {"C:\\APP\\COM5", "C:\\APP\\NULL.TXT", "C:\\APP\\CONFIG.SYS", "C:\\APP\\README."}) {
        EXPECT_EQ(copy(0, dest, data), 0) << dest;
        EXPECT_TRUE(read_dos(dest) == data) << dest;
    }
}

/* ---- backups --------------------------------------------------------------- */

TEST_F(FileInstallTest, BackupKeepsTheOldFileWithItsDateAndTime)
{
    backup_macro = 5;
    strcpy(macro_values[5], "C:\\BACKUP\\OLD");
    make_dos_file("C:\\APP\\X.TXT", "old content");
    ASSERT_EQ(copy(0, "C:\\APP\\X.TXT", data), 0);
    EXPECT_TRUE(read_dos("C:\\APP\\X.TXT") == data);
    EXPECT_EQ(read_dos("C:\\BACKUP\\OLD\\X.TXT"), "old content");
    EXPECT_EQ(dos_stamp("C:\\BACKUP\\OLD\\X.TXT"), std::make_pair((UINT)OLD_DATE, (UINT)OLD_TIME));

    /* No old file: no backup. */
    ASSERT_EQ(copy(0, "C:\\APP\\Y.TXT", data), 0);
    EXPECT_FALSE(host_exists(drive_c + "/BACKUP/OLD/Y.TXT"));
}

TEST_F(FileInstallTest, BackupFileHandsBackItsPath)
{
    backup_macro = 5;
    strcpy(macro_values[5], "C:\\BACKUP");
    make_dos_file("C:\\APP\\BIG.DAT", noise(5000));
    char path[FILE_PATH_SIZE] = "C:\\APP\\BIG.DAT";
    EXPECT_EQ(backup_file(path, 1), 1);
    EXPECT_STREQ(path, "C:\\BACKUP\\BIG.DAT");
    EXPECT_TRUE(read_dos("C:\\BACKUP\\BIG.DAT") == noise(5000));

    char missing[FILE_PATH_SIZE] = "C:\\APP\\NONE.DAT";
    EXPECT_EQ(backup_file(missing, 1), 0);
    EXPECT_STREQ(missing, "C:\\APP\\NONE.DAT");

    /* The backup directory is the file's own: the file is left alone. */
    strcpy(macro_values[5], "C:\\APP");
    char same[FILE_PATH_SIZE] = "C:\\APP\\BIG.DAT";
    EXPECT_EQ(backup_file(same, 0), 0);
    EXPECT_TRUE(read_dos("C:\\APP\\BIG.DAT") == noise(5000));

    /* A backup path longer than 255 characters is not cut: the backup fails. */
    std::string deep = "C:\\" + std::string(120, 'D');
    strcpy(macro_values[5], deep.c_str());
    std::string long_name = "C:\\APP\\" + std::string(140, 'N');
    make_dos_file(long_name.c_str(), "long");
    char too_long[FILE_PATH_SIZE];
    strcpy(too_long, long_name.c_str());
    EXPECT_EQ(backup_file(too_long, 1), BACKUP_FAILED);
    EXPECT_STREQ(too_long, long_name.c_str());
}

struct BackupFault {
    const char *what;
    const char *faults;       /* W16_FAULTS while the record runs */
    std::string name;         /* the file's name */
};

TEST_F(FileInstallTest, ABackupThatCannotBeMadeKeepsTheOldFile)
{
    const std::string old_content = noise(11000, 3);
    /* C:\\APP\\ and 240 characters fit a path; the backup directory, a
     * backslash and the name do not. */
    const std::string long_name = std::string(236, 'L') + ".DAT";
    const BackupFault faults[] = {
        {"full disk during the backup", "write_limit=100:C:\\BACKUP\\*", "X.DAT"},
        {"the old file cannot be read", "read_fail=\\X.DAT", "X.DAT"},
        {"the old file cannot be opened", "open_fail=\\X.DAT", "X.DAT"},
        {"the backup cannot be created", "open_fail=\\RUN\\X.DAT", "X.DAT"},
        {"the backup path does not fit", "", long_name},
    };
    struct Route {
        const char *what;
        uint8_t flags;
        const char *old_dir;      /* where the old copy lies */
    } routes[] = {
        {"plain", 0, "C:\\APP\\"},
        {"version check", COPY_VERSION_CHECK, "C:\\WINDOWS\\"},
    };
    for (const Route &route : routes) {
        for (const BackupFault &f : faults) {
            std::string where = std::string(route.what) + ", " + f.what;
            TearDown();
            SetUp();
            std::string old_file = route.old_dir + f.name;
            std::string dest = "C:\\APP\\" + f.name;
            make_dos_file(old_file.c_str(), old_content);
            backup_macro = 5;
            strcpy(macro_values[5], "C:\\BACKUP\\OF\\THIS\\RUN");
            /* An earlier copy opens the log. */
            ASSERT_EQ(copy(0, "C:\\APP\\README.TXT", "readme"), 0);
            long log_size = file_size(drive_c + "/APP/INSTALL.LOG");
            trace_mark = file_size(install_trace_path());
            set_faults(f.faults);

            EXPECT_EQ(copy(route.flags, dest.c_str(), data), 0) << where;
            EXPECT_EQ(disk_full, 1) << where << ": reported as a full disk";
            EXPECT_TRUE(read_dos(old_file.c_str()) == old_content) << where;
            EXPECT_TRUE(entries(drive_c + "/BACKUP/OF/THIS/RUN").empty()) << where << ": no partial backup";
            if (route.flags == COPY_VERSION_CHECK) {
                EXPECT_FALSE(dos_exists(dest.c_str())) << where;
            }
            expect_no_temporary_files(where);
            EXPECT_TRUE(error_boxes().empty()) << where << ": start-up reports the full disk";
            EXPECT_EQ(file_size(drive_c + "/APP/INSTALL.LOG"), log_size) << where << ": nothing logged";
        }
    }
}

TEST_F(FileInstallTest, MakePathDirsMakesEveryDirectoryButTheLastName)
{
    make_path_dirs("C:\\ONE\\TWO\\THREE\\FILE.TXT");
    EXPECT_TRUE(host_exists(drive_c + "/ONE/TWO/THREE"));
    EXPECT_FALSE(host_exists(drive_c + "/ONE/TWO/THREE/FILE.TXT"));
    make_path_dirs("C:\\ONE\\TWO\\THREE\\FILE.TXT");  /* existing: silent */
    make_path_dirs("REL\\SUB\\X");
    EXPECT_TRUE(host_exists(drive_c + "/REL/SUB"));
    make_path_dirs("NOBACKSLASH");
    EXPECT_FALSE(host_exists(drive_c + "/NOBACKSLASH"));
}

/* ---- the version-checking install ------------------------------------------ */

TEST_F(FileInstallTest, AVersionRefusalKeepsTheCopyInUse)
{
    /* A log opened by an earlier in-place file. */
    ASSERT_EQ(copy(0, "C:\\APP\\README.TXT", "readme"), 0);
    ASSERT_NE(log_handle, HFILE_ERROR);

    /* A read-only copy in use: VerInstallFile refuses the new file. */
    backup_macro = 5;
    strcpy(macro_values[5], "C:\\BACKUP");
    make_dos_file("C:\\WINDOWS\\SYSTEM\\X.DLL", "in use");
    ASSERT_EQ(_dos_setfileattr("C:\\WINDOWS\\SYSTEM\\X.DLL", _A_RDONLY), 0);
    ASSERT_EQ(copy(COPY_VERSION_CHECK, "C:\\APP\\X.DLL", data), 0);

    EXPECT_EQ(read_dos("C:\\WINDOWS\\SYSTEM\\X.DLL"), "in use");
    EXPECT_FALSE(dos_exists("C:\\APP\\X.DLL"));
    EXPECT_FALSE(host_exists(drive_c + "/BACKUP/X.DLL")) << "the backup of a refused file is deleted";
    expect_no_temporary_files("refusal");
    std::string log = read_host(drive_c + "/APP/INSTALL.LOG");
    const std::string tail = "File Copy: C:\\APP\\README.TXT\r\n"
                             "Following not copied, version check:\r\n"
                             "File Copy: C:\\APP\\X.DLL\r\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(FileInstallTest, AnAcceptedVersionCheckBacksUpTheCopyInUse)
{
    backup_macro = 5;
    strcpy(macro_values[5], "C:\\BACKUP");
    make_dos_file("C:\\WINDOWS\\SYSTEM\\X.DLL", "in use");
    ASSERT_EQ(copy(COPY_VERSION_CHECK, "C:\\APP\\X.DLL", data), 0);
    EXPECT_TRUE(read_dos("C:\\WINDOWS\\SYSTEM\\X.DLL") == data);
    EXPECT_EQ(read_dos("C:\\BACKUP\\X.DLL"), "in use");
    EXPECT_EQ(dos_stamp("C:\\BACKUP\\X.DLL"), std::make_pair((UINT)OLD_DATE, (UINT)OLD_TIME));
    EXPECT_STREQ(backup_path, "C:\\BACKUP\\X.DLL");
    /* work_name ends as the source directory of the install. */
    EXPECT_STREQ(work_name, "C:\\WINDOWS\\TEMP");
    expect_no_temporary_files("accepted");
}

struct VersionCase {
    const char *what;
    bool pe;
    unsigned in_use_major, in_use_minor;   /* 0.0: no copy in use */
    unsigned new_major, new_minor;
    bool installed;
    uint16_t in_use_language = 0x0409, new_language = 0x0409;
    bool new_has_version = true;            /* false: the new file has no version resource */
};

TEST_F(FileInstallTest, VersionChecksOfRealExecutables)
{
    const VersionCase cases[] = {
        {"NE, newer replaces older", false, 1, 0, 2, 0, true},
        {"NE, older is refused", false, 3, 1, 3, 0, false},
        {"NE, equal replaces", false, 2, 5, 2, 5, true},
        {"NE, nothing in use", false, 0, 0, 1, 0, true},
        {"PE, newer replaces older", true, 1, 0, 1, 1, true},
        {"PE, older is refused", true, 4, 0, 3, 9, false},
        {"NE, newer in another language is refused", false, 1, 0, 2, 0, false, 0x0409, 0x0407},
        {"PE, newer in another language is refused", true, 1, 0, 2, 0, false, 0x0409, 0x0407},
        /* Without a version resource there is nothing to compare: installed. */
        {"NE without a version replaces a newer one", false, 5, 0, 1, 0, true, 0x0409, 0x0409, false},
        {"PE without a version replaces a newer one", true, 5, 0, 1, 0, true, 0x0409, 0x0409, false},
    };
    for (const VersionCase &c : cases) {
        TearDown();
        SetUp();
        /* The log, opened by an in-place file. */
        ASSERT_EQ(copy(0, "C:\\APP\\README.TXT", "readme"), 0);
        backup_macro = 5;
        strcpy(macro_values[5], "C:\\BACKUP");

        VersionWanted old_version, new_version;
        old_version.version_ms = version_hi(c.in_use_major, c.in_use_minor);
        new_version.version_ms = version_hi(c.new_major, c.new_minor);
        old_version.language = c.in_use_language;
        new_version.language = c.new_language;
        const VersionWanted *new_wanted = c.new_has_version ? &new_version : nullptr;
        Bytes old_image = c.pe ? pe_image(&old_version) : ne_image(&old_version);
        Bytes new_image = c.pe ? pe_image(new_wanted) : ne_image(new_wanted);
        std::string old_file(old_image.begin(), old_image.end());
        std::string new_file(new_image.begin(), new_image.end());
        bool in_use = c.in_use_major || c.in_use_minor;
        if (in_use)
            make_dos_file("C:\\WINDOWS\\SYSTEM\\SHARED.DLL", old_file);

        ASSERT_EQ(copy(COPY_VERSION_CHECK, "C:\\APP\\SHARED.DLL", new_file), 0) << c.what;
        EXPECT_TRUE(read_dos("C:\\WINDOWS\\SYSTEM\\SHARED.DLL") == (c.installed ? new_file : old_file)) << c.what;
        EXPECT_EQ(host_exists(drive_c + "/BACKUP/SHARED.DLL"), in_use && c.installed) << c.what;
        expect_no_temporary_files(c.what);

        std::string log = read_host(drive_c + "/APP/INSTALL.LOG");
        std::string refused = "Following not copied, version check:\r\n";
        std::string line = "File Copy: C:\\APP\\SHARED.DLL\r\n";
        std::string tail = (c.installed ? "" : refused) + line;
        ASSERT_GE(log.size(), tail.size()) << c.what;
        EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << c.what;
        EXPECT_EQ(log.find(refused) != std::string::npos, !c.installed) << c.what;
    }
}

/* ---- copies cut short ------------------------------------------------------ */

TEST_F(FileInstallTest, ACancelledCopyLeavesTheDestinationAsItWas)
{
    make_dos_file("C:\\APP\\X.TXT", "old");
    ASSERT_EQ(copy(0, "C:\\APP\\LOG.TXT", "log opener"), 0);
    cancel_requested = 1;
    for (uint8_t flags : {(uint8_t)0, (uint8_t)COPY_VERSION_CHECK}) {
        EXPECT_EQ(copy(flags, "C:\\APP\\X.TXT", data), 0);
        EXPECT_EQ(read_dos("C:\\APP\\X.TXT"), "old");
        EXPECT_EQ(dos_stamp("C:\\APP\\X.TXT"), std::make_pair((UINT)OLD_DATE, (UINT)OLD_TIME));
        expect_no_temporary_files("cancel");
    }
    EXPECT_TRUE(error_boxes().empty());
    EXPECT_EQ(read_host(drive_c + "/APP/INSTALL.LOG"), "*** Installation of C:\\SETUP.EXE ***\r\n"
                                                       "File Copy: C:\\APP\\LOG.TXT\r\n");
}

TEST_F(FileInstallTest, ADiskFullCopyLeavesTheDestinationAsItWas)
{
    make_dos_file("C:\\APP\\X.DAT", "old");
    set_faults("write_limit=40000:*MIRDINST*");
    EXPECT_EQ(copy(0, "C:\\APP\\X.DAT", noise(200000)), 0);
    EXPECT_EQ(disk_full, 1);
    EXPECT_EQ(read_dos("C:\\APP\\X.DAT"), "old");
    expect_no_temporary_files("disk full");
    EXPECT_TRUE(error_boxes().empty());
}

TEST_F(FileInstallTest, DamagedDataEndsTheRunAndKeepsTheDestination)
{
    std::string good = deflate_raw(noise(100000));
    const struct {
        const char *what;
        std::string member;
        uint8_t mode, flags;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), MODE_NORMAL, 0},
        {"block type 3", std::string("\x07\x00\x00\x00", 4), MODE_NORMAL, 0},
        {"truncated, version-checked", good.substr(0, 100), MODE_NORMAL, COPY_VERSION_CHECK},
        {"truncated, test mode", good.substr(0, 100), MODE_TEST, 0},
    };
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        install_mode = c.mode;
        make_dos_file("C:\\APP\\X.DAT", "old");
        make_dos_file("C:\\WINDOWS\\SYSTEM\\X.DAT", "old shared");
        Member m = add_raw_member(c.member);
        open_archive();
        file_record(c.flags, m, "C:\\APP\\X.DAT");
        EXPECT_EQ(copy_file_record(), RUN_ABORTED) << c.what;
        std::vector<std::string> boxes = error_boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_NE(boxes[0].find("\"Corrupt installation file.\""), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("\"Error\""), std::string::npos) << boxes[0];
        EXPECT_EQ(read_dos("C:\\APP\\X.DAT"), "old") << c.what;
        EXPECT_EQ(read_dos("C:\\WINDOWS\\SYSTEM\\X.DAT"), "old shared") << c.what;
        expect_no_temporary_files(c.what);
        if (log_handle != HFILE_ERROR) {
            _lclose(log_handle);
            log_handle = HFILE_ERROR;
            EXPECT_EQ(read_host(drive_c + "/APP/INSTALL.LOG").find("File Copy"), std::string::npos) << c.what;
        }
    }
}

TEST_F(FileInstallTest, DataOutsideTheArchiveIsDamaged)
{
    Member real = add_member("content");
    open_archive();
    const Member cases[] = {
        {real.end, real.start},                  /* the end before the start */
        {real.end + 100000, real.end + 100100},  /* beyond the archive's end */
    };
    make_dos_file("C:\\APP\\X.DAT", "old");
    for (const Member &m : cases) {
        trace_mark = file_size(install_trace_path());
        file_record(0, m, "C:\\APP\\X.DAT");
        EXPECT_EQ(copy_file_record(), RUN_ABORTED) << m.start << ".." << m.end;
        std::vector<std::string> boxes = error_boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("\"Corrupt installation file.\""), std::string::npos) << boxes[0];
        EXPECT_EQ(read_dos("C:\\APP\\X.DAT"), "old");
        expect_no_temporary_files("outside");
    }
}

/* ---- a free destination ----------------------------------------------------- */

/* The hosts a free destination's in-place file may meet: one that keeps it
 * without a name and links it in, and each thing a host may refuse of that. */
const char *const UNNAMED_HOSTS[] = {"", "unnamed=no_empty_path", "unnamed=no_link", "unnamed=refused"};

TEST_F(FileInstallTest, AFreeDestinationGetsItsFileAlikeOnEveryHost)
{
    std::string large = noise(100000);
    for (const char *host : UNNAMED_HOSTS) {
        TearDown();
        SetUp();
        set_faults(host);
        make_dos_file("C:\\APP\\OLD.TXT", "old");
        ASSERT_EQ(copy(0, "C:\\APP\\SMALL.TXT", data), 0) << host;
        ASSERT_EQ(copy(0, "C:\\APP\\SUB\\LARGE.DAT", large), 0) << host;
        ASSERT_EQ(copy(0, "C:\\APP\\OLD.TXT", data), 0) << host;
        for (const char *dos : {"C:\\APP\\SMALL.TXT", "C:\\APP\\SUB\\LARGE.DAT", "C:\\APP\\OLD.TXT"}) {
            EXPECT_TRUE(read_dos(dos) == (strstr(dos, "LARGE") ? large : data)) << host << " " << dos;
            EXPECT_EQ(dos_stamp(dos), std::make_pair((UINT)NEW_DATE, (UINT)NEW_TIME)) << host << " " << dos;
        }
        expect_no_temporary_files(host);
        EXPECT_NE(_dos_access("C:\\APP\\MIRDINST.%$C", DOS_ACCESS_EXISTS), 0) << host;
        _lclose(log_handle);
        log_handle = HFILE_ERROR;
        EXPECT_EQ(read_host(drive_c + "/APP/INSTALL.LOG"), "*** Installation of C:\\SETUP.EXE ***\r\n"
                                                           "File Copy: C:\\APP\\SMALL.TXT\r\n"
                                                           "File Copy: C:\\APP\\SUB\\LARGE.DAT\r\n"
                                                           "File Copy: C:\\APP\\OLD.TXT\r\n")
            << host;
    }
}

TEST_F(FileInstallTest, ACopyCutShortLeavesAFreeDestinationFreeAndNoInPlaceFile)
{
    std::string good = deflate_raw(noise(100000));
    const struct {
        const char *what;
        const char *faults;
        int result;
    } cases[] = {
        {"cancel", "", 0},
        {"disk full", "write_limit=40000:*MIRDINST*", 0},
        {"damaged data", "", RUN_ABORTED},
    };
    for (const auto &c : cases) {
        for (const char *host : {"", "unnamed=refused"}) {
            std::string where = std::string(c.what) + " " + host;
            TearDown();
            SetUp();
            set_faults((std::string(host) + "," + c.faults).c_str());
            ASSERT_EQ(copy(0, "C:\\APP\\LOG.TXT", "log opener"), 0) << where;
            cancel_requested = strcmp(c.what, "cancel") == 0;
            Member m = strcmp(c.what, "damaged data") == 0 ? add_raw_member(good.substr(0, good.size() / 2))
                                                          : add_member(noise(200000));
            open_archive();
            file_record(0, m, "C:\\APP\\NEW.DAT");
            EXPECT_EQ(copy_file_record(), c.result) << where;
            cancel_requested = 0;
            EXPECT_FALSE(dos_exists("C:\\APP\\NEW.DAT")) << where;
            EXPECT_NE(_dos_access("C:\\APP\\MIRDINST.%$C", DOS_ACCESS_EXISTS), 0) << where;
            expect_no_temporary_files(where);
            std::vector<std::string> left = entries(drive_c + "/APP");
            std::sort(left.begin(), left.end());
            EXPECT_EQ(left, (std::vector<std::string>{"INSTALL.LOG", "LOG.TXT"})) << where;
        }
    }
}

/* ---- moves from the temporary directory ------------------------------------ */

class CrossDriveTest : public FileInstallTest {
protected:
    void SetUp() override
    {
        FileInstallTest::SetUp();
        make_dir(root + "/prefix/drive_d");
        ASSERT_EQ(symlink("../drive_d", (root + "/prefix/dosdevices/d:").c_str()), 0);
        w16_kernel_reset();
        install_mode = MODE_TEST;
    }
};

TEST_F(CrossDriveTest, AMoveToAnotherDriveCopiesAndReplaces)
{
    make_dos_file("D:\\APP\\X.DAT", "old");
    EXPECT_EQ(copy(COPY_IN_TEST_MODE | COPY_VERSION_CHECK, "D:\\APP\\X.DAT", data), 0);
    EXPECT_TRUE(read_dos("D:\\APP\\X.DAT") == data);
    EXPECT_EQ(dos_stamp("D:\\APP\\X.DAT"), std::make_pair((UINT)NEW_DATE, (UINT)NEW_TIME));
    EXPECT_TRUE(entries(drive_c + "/windows/temp").empty());
    EXPECT_TRUE(entries(root + "/prefix/drive_d/APP", "MIRDINST").empty());

    /* A new directory on the other drive is made. */
    EXPECT_EQ(copy(COPY_IN_TEST_MODE | COPY_VERSION_CHECK, "D:\\NEW\\Y.DAT", data), 0);
    EXPECT_TRUE(read_dos("D:\\NEW\\Y.DAT") == data);
}

TEST_F(CrossDriveTest, AFailedMoveNeverLosesTheOldFile)
{
    make_dos_file("D:\\APP\\X.DAT", "old");
    for (const char *fault : {"open_fail=D:\\APP\\MIRDINST", "write_limit=10:D:\\APP\\MIRDINST*"}) {
        set_faults(fault);
        EXPECT_EQ(copy(COPY_IN_TEST_MODE | COPY_VERSION_CHECK, "D:\\APP\\X.DAT", data), 0) << fault;
        EXPECT_EQ(read_dos("D:\\APP\\X.DAT"), "old") << fault;
        EXPECT_TRUE(entries(drive_c + "/windows/temp").empty()) << fault;
        EXPECT_TRUE(entries(root + "/prefix/drive_d/APP", "MIRDINST").empty()) << fault;
    }
}

/* ---- deleting files -------------------------------------------------------- */

struct DeleteCase {
    uint8_t mode;
    uint8_t flags;
    bool read_only;
    bool deleted;
};

TEST_F(FileInstallTest, DeleteFileRecord)
{
    const DeleteCase cases[] = {
        {MODE_NORMAL, 0, false, true},
        {MODE_NORMAL, 0, true, true},
        {MODE_MANUAL, 0, false, true},
        {MODE_TEST, 0, false, false},
        {MODE_TEST, DELETE_IN_TEST_MODE, true, true},
    };
    for (const DeleteCase &c : cases) {
        install_mode = c.mode;
        make_dos_file("C:\\WINDOWS\\OLD.INI", "old");
        if (c.read_only)
            _dos_setfileattr("C:\\WINDOWS\\OLD.INI", _A_RDONLY);
        other_record(OP_DELETE_FILE, c.flags, {"%WIN%\\OLD.INI"});
        EXPECT_EQ(delete_file_record(), 0);
        EXPECT_EQ(dos_exists("C:\\WINDOWS\\OLD.INI"), !c.deleted) << (int)c.mode << " " << (int)c.flags;
        _dos_setfileattr("C:\\WINDOWS\\OLD.INI", _A_NORMAL);
    }
    /* A path cut to fit the buffer names another file: nothing is deleted.
     * Cut at 1023 characters, this one would name C:\\WINDOWS\\OLD.INI. */
    install_mode = MODE_NORMAL;
    make_dos_file("C:\\WINDOWS\\OLD.INI", "old");
    std::string steps;
    for (int i = 0; i < 201; i++)
        steps += "Q\\..\\";
    ASSERT_EQ(("C:\\WINDOWS\\" + steps + "OLD.INI").size(), (size_t)WORK_TEXT_SIZE - 1);
    other_record(OP_DELETE_FILE, 0, {"%WIN%\\" + steps + "OLD.INI.BAK"});
    EXPECT_EQ(delete_file_record(), 0);
    EXPECT_EQ(read_dos("C:\\WINDOWS\\OLD.INI"), "old");

    /* A missing file passes silently. */
    other_record(OP_DELETE_FILE, 0, {"C:\\NOWHERE\\NONE.TXT"});
    EXPECT_EQ(delete_file_record(), 0);
    EXPECT_STREQ(work_text, "C:\\NOWHERE\\NONE.TXT");
}

} // namespace
