/*
 * install_scenario_test.cpp: the real stub, headless, installing files:
 * INSTALL.LOG across runs and modes, pacing, cancelling from the progress
 * dialog, a full disk, a damaged member, the dialog on the screen, and a
 * directory packed through a starter manifest.
 */
#include "scenario.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string HEADER_START = "*** Installation of ";

/* A manifest: header settings, then the records. */
std::string manifest(const std::string &records, const std::string &settings = "pacing off\nposition 4\n")
{
    return "title \"Test Setup\"\n" + settings + records;
}

std::string big_text(size_t size)
{
    std::string s;
    uint32_t seed = 7;
    while (s.size() < size) {
        seed = seed * 1103515245u + 12345u;
        s += (char)('A' + (seed >> 16) % 26);
        if (seed % 13 == 0)
            s += "\r\n";
    }
    return s;
}

class InstallScenario : public ::testing::Test {
protected:
    Scenario s;

    /* Files A.TXT, B.TXT (large, several blocks) and C.TXT in files/. */
    void SetUp() override
    {
        s.write_file("files/A.TXT", "alpha\r\n");
        s.write_file("files/B.TXT", big_text(400000));
        s.write_file("files/C.TXT", "gamma\r\n");
    }

    std::string three_files(const std::string &dir = "C:\\APP")
    {
        return "file source=files/A.TXT dest=" + dir + "\\A.TXT description=\"First\"\n"
               "file source=files/B.TXT dest=" + dir + "\\DATA\\B.TXT\n"
               "file source=files/C.TXT dest=C:\\OTHER\\C.TXT description=\"Third\"\n";
    }

    std::string packed(const std::string &text, const std::string &name = "SETUP.EXE")
    {
        std::string installer = s.pack(text, name);
        EXPECT_FALSE(installer.empty()) << s.pack_error();
        return installer;
    }

    static std::vector<std::string> box_texts(const RunResult &r)
    {
        std::vector<std::string> texts;
        for (const TraceLine &l : r.events("msgbox"))
            texts.push_back(l.get("text"));
        return texts;
    }

    void expect_no_temporary_files(const std::string &where)
    {
        EXPECT_TRUE(s.temp_files("MID").empty()) << where;
        EXPECT_TRUE(s.temp_files("MIB").empty()) << where;
        for (const char *dir : {"C:\\APP", "C:\\APP\\DATA", "C:\\OTHER"})
            for (const std::string &name : s.list(dir))
                EXPECT_EQ(name.find("MIRDINST"), std::string::npos) << where << " " << dir;
    }
};

TEST_F(InstallScenario, TheLogLiesWithTheFirstFileAndCollectsEveryRun)
{
    std::string installer = packed(manifest(three_files()));
    RunResult first = s.run(installer);
    ASSERT_EQ(first.exit_code, 0) << first.err << first.trace_text();
    EXPECT_EQ(s.read("C:\\APP\\DATA\\B.TXT"), big_text(400000));
    EXPECT_EQ(s.read("C:\\OTHER\\C.TXT"), "gamma\r\n");
    EXPECT_FALSE(s.exists("C:\\OTHER\\INSTALL.LOG"));
    expect_no_temporary_files("first run");

    RunResult second = s.run(installer);
    ASSERT_EQ(second.exit_code, 0) << second.err;
    std::string log = s.read("C:\\APP\\INSTALL.LOG");
    std::string lines = "File Copy: C:\\APP\\A.TXT\r\n"
                        "File Copy: C:\\APP\\DATA\\B.TXT\r\n"
                        "File Copy: C:\\OTHER\\C.TXT\r\n";
    size_t header_end = log.find(" ***\r\n");
    ASSERT_NE(header_end, std::string::npos) << log;
    std::string header = log.substr(0, header_end + 6);
    EXPECT_EQ(header.compare(0, HEADER_START.size(), HEADER_START), 0) << header;
    EXPECT_NE(header.find("SETUP.EXE"), std::string::npos) << header;
    EXPECT_EQ(log, header + lines + header + lines);
    /* A finished run shows no closing box. */
    EXPECT_TRUE(box_texts(second).empty());
}

TEST_F(InstallScenario, NoLogInTestModeOrWhenEveryFileIsVersionChecked)
{
    RunOptions test_mode;
    test_mode.arguments = {"/T"};
    RunResult r = s.run(packed(manifest(three_files())), test_mode);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(s.exists("C:\\APP"));
    EXPECT_FALSE(s.exists("C:\\OTHER"));
    expect_no_temporary_files("test mode");
    /* Every file was still decoded and shown. */
    EXPECT_EQ(r.events_where("dlgitem-text", "id", "3829").size(), 3u);

    std::string shared = "file source=files/A.TXT dest=%SYS%\\A.DLL flags=VERSION_CHECK\n"
                         "file source=files/C.TXT dest=%SYS%\\C.DLL flags=VERSION_CHECK\n";
    r = s.run(packed(manifest(shared), "SHARED.EXE"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(s.read("C:\\WINDOWS\\SYSTEM\\A.DLL"), "alpha\r\n");
    for (const char *dir : {"C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM"})
        for (const std::string &name : s.list(dir))
            EXPECT_NE(name, "INSTALL.LOG") << dir;
    expect_no_temporary_files("version checked");
}

/* The route table through the stub: one installer with a file of each kind,
 * run in a machine of its own in each mode. */
TEST(InstallRoutes, EveryKindOfFileInEveryMode)
{
    const std::string records =
        "file source=files/P.TXT dest=C:\\P\\P.TXT date=1994-03-15 time=12:34:56\n"
        "file source=files/T.TXT dest=C:\\T\\T.TXT flags=IN_TEST_MODE date=1994-03-15 time=12:34:56\n"
        "file source=files/V.DLL dest=C:\\P\\V.DLL flags=VERSION_CHECK date=1994-03-15 time=12:34:56\n"
        "file source=files/W.DLL dest=C:\\P\\W.DLL flags=VERSION_CHECK|IN_TEST_MODE date=1994-03-15 "
        "time=12:34:56\n";
    const char *const NAMES[] = {"P.TXT", "T.TXT", "V.DLL", "W.DLL"};
    struct Case {
        const char *mode;
        std::vector<std::string> arguments;
        std::string input;
        const char *installed_at[4];   /* where each file lands; nullptr: nowhere */
        const char *verfindfile_flags; /* of each version-checked file; nullptr: never asked */
        bool log;                      /* INSTALL.LOG in C:\P */
    } cases[] = {
        {"normal", {}, "", {"C:\\P", "C:\\T", "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\SYSTEM"}, "1", true},
        {"manual", {"/M"}, "button OK\nbutton OK\nbutton OK\nbutton OK\n", {"C:\\P", "C:\\T", "C:\\P", "C:\\P"}, "0",
         true},
        {"test", {"/T"}, "", {nullptr, "C:\\T", nullptr, "C:\\P"}, nullptr, false},
    };
    for (const Case &c : cases) {
        Scenario s;
        for (const char *name : NAMES)
            s.write_file(std::string("files/") + name, std::string("content of ") + name + "\r\n" +
                                                           big_text(name[0] == 'T' ? 100000 : 3000));
        std::string installer = s.pack(manifest(records));
        ASSERT_FALSE(installer.empty()) << s.pack_error();
        RunOptions o;
        o.arguments = c.arguments;
        o.input = c.input;
        RunResult r = s.run(installer, o);
        ASSERT_EQ(r.exit_code, 0) << c.mode << r.err << r.trace_text();
        EXPECT_TRUE(r.events("msgbox").empty()) << c.mode << r.trace_text();

        for (int i = 0; i < 4; i++) {
            std::string what = std::string(c.mode) + ", " + NAMES[i];
            for (const char *dir : {"C:\\P", "C:\\T", "C:\\WINDOWS\\SYSTEM"}) {
                std::string path = std::string(dir) + "\\" + NAMES[i];
                bool expected = c.installed_at[i] && std::string(c.installed_at[i]) == dir;
                ASSERT_EQ(s.exists(path), expected) << what << " in " << dir;
                if (!expected)
                    continue;
                EXPECT_TRUE(s.read(path) == read_host_file(s.work() + "/files/" + NAMES[i])) << what;
                struct stat st;
                ASSERT_EQ(stat(s.host_path(path).c_str(), &st), 0);
                struct tm t;
                localtime_r(&st.st_mtime, &t);
                EXPECT_EQ(std::vector<int>({t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}),
                          std::vector<int>({1994, 3, 15, 12, 34, 56}))
                    << what << ": the record's DOS date and time";
            }
        }

        std::vector<TraceLine> found = r.events("verfindfile");
        EXPECT_EQ(found.size(), c.verfindfile_flags ? 2u : 0u) << c.mode;
        for (const TraceLine &l : found)
            EXPECT_EQ(l.get("flags"), c.verfindfile_flags) << c.mode;

        EXPECT_EQ(s.exists("C:\\P\\INSTALL.LOG"), c.log) << c.mode;
        for (const char *dir : {"C:\\T", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM"})
            EXPECT_FALSE(s.exists(std::string(dir) + "\\INSTALL.LOG")) << c.mode << " " << dir;
        if (c.log) {
            std::string log = s.read("C:\\P\\INSTALL.LOG");
            EXPECT_NE(log.find("File Copy: C:\\P\\P.TXT\r\nFile Copy: C:\\T\\T.TXT\r\n"
                               "File Copy: C:\\P\\V.DLL\r\nFile Copy: C:\\P\\W.DLL\r\n"),
                      std::string::npos)
                << c.mode << ": " << log;
        }

        /* No temporary file is left anywhere. */
        EXPECT_TRUE(s.temp_files("MID").empty()) << c.mode;
        EXPECT_TRUE(s.temp_files("MIB").empty()) << c.mode;
        EXPECT_TRUE(s.temp_files("MIA").empty()) << c.mode;
        for (const char *dir : {"C:\\P", "C:\\T", "C:\\WINDOWS\\SYSTEM"})
            for (const std::string &name : s.list(dir)) {
                EXPECT_EQ(name.find("MIRDINST"), std::string::npos) << c.mode << " " << dir;
                EXPECT_NE(name.compare(0, 3, "VER"), 0) << c.mode << " " << dir << " " << name;
            }
    }
}

TEST_F(InstallScenario, ManualModeInstallsASharedFileAsTheApplicationsOwn)
{
    std::string records = "file source=files/A.TXT dest=C:\\APP\\A.TXT\n"
                          "file source=files/C.TXT dest=C:\\APP\\C.DLL flags=VERSION_CHECK\n";
    RunOptions manual;
    manual.arguments = {"/M"};
    /* The four system directories are confirmed as they are. */
    manual.input = "button OK\nbutton OK\nbutton OK\nbutton OK\n";
    RunResult r = s.run(packed(manifest(records)), manual);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.trace_text();
    std::vector<TraceLine> found = r.events("verfindfile");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].get("flags"), "0");
    EXPECT_EQ(s.read("C:\\APP\\C.DLL"), "gamma\r\n");
    EXPECT_FALSE(s.exists("C:\\WINDOWS\\SYSTEM\\C.DLL"));
}

TEST_F(InstallScenario, TestModeInstallsAcrossDrivesWithoutLosingTheOldFile)
{
    std::filesystem::create_directories(s.prefix() + "/dosdevices");
    s.map_drive('D', s.root() + "/drive_d");
    std::filesystem::create_directories(s.root() + "/drive_d/APP");
    auto host_write = [&](const std::string &relative, const std::string &content) {
        std::ofstream(s.root() + "/drive_d/" + relative, std::ios::binary) << content;
    };
    auto host_read = [&](const std::string &relative) {
        std::ifstream in(s.root() + "/drive_d/" + relative, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    host_write("APP/KEEP.TXT", "old keep");
    host_write("APP/A.TXT", "old alpha");
    std::string records =
        "file source=files/A.TXT dest=D:\\APP\\A.TXT flags=IN_TEST_MODE|VERSION_CHECK\n"
        "file source=files/B.TXT dest=D:\\NEW\\B.TXT flags=IN_TEST_MODE|VERSION_CHECK\n"
        "file source=files/C.TXT dest=D:\\APP\\KEEP.TXT\n";
    RunOptions test_mode;
    test_mode.arguments = {"/T"};
    RunResult r = s.run(packed(manifest(records)), test_mode);
    ASSERT_EQ(r.exit_code, 0) << r.err << r.trace_text();
    EXPECT_EQ(host_read("APP/A.TXT"), "alpha\r\n");
    EXPECT_TRUE(host_read("NEW/B.TXT") == big_text(400000));
    EXPECT_EQ(host_read("APP/KEEP.TXT"), "old keep");   /* not flagged: left alone */
    EXPECT_TRUE(r.events("verfindfile").empty());
    for (const auto &e : std::filesystem::directory_iterator(s.root() + "/drive_d/APP"))
        EXPECT_EQ(e.path().filename().string().find("MIRDINST"), std::string::npos);
    expect_no_temporary_files("across drives");
}

TEST_F(InstallScenario, PacingWaitsOncePerBlock)
{
    /* B.TXT decodes in several blocks; each block waits for one timer. */
    std::string records = three_files();
    RunResult paced = s.run(packed(manifest(records, "pacing on\nposition 4\n"), "PACED.EXE"));
    ASSERT_EQ(paced.exit_code, 0) << paced.err;
    std::vector<TraceLine> set = paced.events_where("timer-set", "id", "8297");
    EXPECT_EQ(paced.events_where("timer-kill", "id", "8297").size(), set.size());
    EXPECT_EQ(paced.events_where("timer-fire", "id", "8297").size(), set.size());
    for (const TraceLine &l : set)
        EXPECT_EQ(l.get("ms"), "500");
    /* Waits per file: the small files are one block each, B.TXT several. */
    std::vector<int> waits;
    for (const TraceLine &l : paced.trace) {
        if (l.event == "dlgitem-text" && l.get("id") == "3829")
            waits.push_back(0);
        else if (l.event == "timer-set" && l.get("id") == "8297" && !waits.empty())
            waits.back()++;
    }
    ASSERT_EQ(waits.size(), 3u) << paced.trace_text();
    EXPECT_EQ(waits[0], 1);
    EXPECT_GE(waits[1], 2);
    EXPECT_EQ(waits[2], 1);
    EXPECT_EQ((size_t)(waits[0] + waits[1] + waits[2]), set.size()) << "no wait before the first file";

    RunResult unpaced = s.run(packed(manifest(records, "pacing off\nposition 4\n"), "UNPACED.EXE"));
    ASSERT_EQ(unpaced.exit_code, 0) << unpaced.err;
    EXPECT_EQ(unpaced.count("timer-set"), 0);

    /* The same paced installer started from drive A or B never waits. */
    std::filesystem::create_directories(s.prefix() + "/dosdevices");
    for (char drive : {'A', 'b'}) {
        std::string dir = s.root() + "/floppy_" + std::string(1, drive);
        s.map_drive(drive, dir);
        std::filesystem::copy_file(s.work() + "/PACED.EXE", dir + "/PACED.EXE");
        RunResult floppy = s.run(dir + "/PACED.EXE");
        ASSERT_EQ(floppy.exit_code, 0) << floppy.err;
        EXPECT_EQ(floppy.count("timer-set"), 0) << drive << floppy.trace_text();
        EXPECT_EQ(floppy.events_where("dlgitem-text", "id", "3829").size(), 3u) << drive;
    }
}

TEST_F(InstallScenario, ABackupDirectoryKeepsWhatTheFilesReplace)
{
    ASSERT_EQ(s.run(packed(manifest(three_files()))).exit_code, 0);
    std::string old_a = s.read("C:\\APP\\A.TXT");
    struct stat before;
    ASSERT_EQ(stat(s.host_path("C:\\APP\\A.TXT").c_str(), &before), 0);

    s.write_file("files/A2.TXT", "alpha, second edition\r\n");
    std::string records =
        "prompt flags=DIRECTORY|BACKUP_DIR macro=%BACKUP% default=C:\\SAVED label=\"Back up to:\" "
        "title=Backup description=\"Old files go here.\"\n"
        "file source=files/A2.TXT dest=C:\\APP\\A.TXT date=1995-01-02 time=03:04:06\n"
        "file source=files/C.TXT dest=C:\\APP\\NEW.TXT\n";
    RunResult r = s.run(packed(manifest(records), "UPDATE.EXE"), "button OK\n");
    ASSERT_EQ(r.exit_code, 0) << r.err << r.trace_text();
    EXPECT_EQ(s.read("C:\\APP\\A.TXT"), "alpha, second edition\r\n");
    EXPECT_EQ(s.read("C:\\SAVED\\A.TXT"), old_a);
    struct stat saved;
    ASSERT_EQ(stat(s.host_path("C:\\SAVED\\A.TXT").c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mtime, before.st_mtime);
    /* Nothing was there to back up for a new file. */
    EXPECT_FALSE(s.exists("C:\\SAVED\\NEW.TXT"));
}

TEST_F(InstallScenario, AScriptWithoutFilesNeverShowsTheDialogNorPaces)
{
    std::string records = "message type=OK caption=Hello text=\"Nothing to copy.\"\n"
                          "delete-file path=C:\\NONE.TXT\n";
    RunResult r = s.run(packed(manifest(records, "pacing on\nposition 4\n"), "EMPTY.EXE"), "box OK\n");
    ASSERT_EQ(r.exit_code, 0) << r.err << r.trace_text();
    EXPECT_TRUE(r.events_where("dialog-open", "template", "105").empty());
    EXPECT_EQ(r.count("timer-set"), 0);
    EXPECT_FALSE(s.exists("C:\\INSTALL.LOG"));
}

TEST_F(InstallScenario, CancelAndCloseOnTheProgressDialogAbortTheRun)
{
    const char *inputs[] = {
        "when text 3829 contains \"B.TXT\" button Cancel\n",
        "when text 3829 contains \"B.TXT\" close dialog\n",
    };
    for (const char *input : inputs) {
        std::string installer = packed(manifest(three_files()));
        RunResult r = s.run(installer, input);
        ASSERT_EQ(r.exit_code, STATUS_ABORTED) << input << r.err << r.trace_text();
        std::vector<std::string> boxes = box_texts(r);
        ASSERT_EQ(boxes.size(), 1u) << input;
        EXPECT_EQ(boxes[0], "Installation Aborted!");
        /* The file being copied is not installed, nor anything after it. */
        EXPECT_FALSE(s.exists("C:\\APP\\DATA\\B.TXT")) << input;
        EXPECT_FALSE(s.exists("C:\\OTHER\\C.TXT")) << input;
        std::string log = s.read("C:\\APP\\INSTALL.LOG");
        const std::string end = "File Copy: C:\\APP\\A.TXT\r\nInstallation Aborted!\r\n";
        ASSERT_GE(log.size(), end.size()) << input;
        EXPECT_EQ(log.substr(log.size() - end.size()), end) << input;
        expect_no_temporary_files(input);
    }
}

TEST_F(InstallScenario, AFullDiskKeepsTheOldFile)
{
    std::string installer = packed(manifest(three_files()));
    ASSERT_EQ(s.run(installer).exit_code, 0);
    /* An old B.TXT of the first run; the second run's copy of it hits a full disk. */
    std::string old_b = s.read("C:\\APP\\DATA\\B.TXT");
    RunOptions full;
    full.environment = {{"W16_FAULTS", "write_limit=50000:*MIRDINST*"}};
    s.write_file("files/B.TXT", big_text(300000) + "changed");
    installer = packed(manifest(three_files()), "SETUP2.EXE");
    RunResult r = s.run(installer, full);
    ASSERT_EQ(r.exit_code, STATUS_ABORTED) << r.err;
    std::vector<std::string> boxes = box_texts(r);
    ASSERT_EQ(boxes.size(), 2u) << r.trace_text();
    EXPECT_EQ(boxes[0], "Could not write file, disk full!");
    EXPECT_EQ(boxes[1], "Installation Aborted!");
    EXPECT_EQ(r.events("msgbox")[0].get("caption"), "Error");
    EXPECT_TRUE(s.read("C:\\APP\\DATA\\B.TXT") == old_b);
    EXPECT_FALSE(s.read("C:\\OTHER\\C.TXT").empty());  /* from the first run */
    expect_no_temporary_files("disk full");
}

TEST_F(InstallScenario, ADamagedMemberIsReportedAndInstallsNothing)
{
    ASSERT_EQ(s.run(packed(manifest(three_files()))).exit_code, 0);
    /* The second installer's B.TXT member holds bytes that are no Deflate stream. */
    s.write_file("files/junk.bin", std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8));
    std::string records = "file source=files/A.TXT dest=C:\\APP\\A.TXT\n"
                          "file source=files/junk.bin member=raw dest=C:\\APP\\DATA\\B.TXT\n"
                          "file source=files/C.TXT dest=C:\\APP\\NEVER.TXT\n";
    RunResult r = s.run(packed(manifest(records), "DAMAGED.EXE"));
    ASSERT_EQ(r.exit_code, STATUS_ABORTED) << r.err;
    std::vector<std::string> boxes = box_texts(r);
    ASSERT_EQ(boxes.size(), 2u) << r.trace_text();
    EXPECT_EQ(boxes[0], "Corrupt installation file.");
    EXPECT_EQ(boxes[1], "Installation Aborted!");
    EXPECT_TRUE(s.read("C:\\APP\\DATA\\B.TXT") == big_text(400000));
    EXPECT_FALSE(s.exists("C:\\APP\\NEVER.TXT"));
    expect_no_temporary_files("damaged");
}

/* ---- the dialog on the screen ------------------------------------------------ */

struct PositionCase {
    int position;
    int centre_x4, centre_y4;   /* the dialog's centre in quarters of the screen */
};

TEST_F(InstallScenario, SnapshotsOfTheDialogOnTheGrid)
{
    /* The backdrop is one colour across each row (no bitmaps, no status
     * text), so the pixels that differ from their row's first pixel, below
     * the main window's caption, are the dialog's. */
    const PositionCase cases[] = {{4, 2, 2}, {8, 3, 3}, {9, 1, 4}, {10, 2, 4}, {11, 3, 4}};
    const int caption_rows = 40;
    int dialog_w = 0, dialog_h = 0;     /* measured at position 4, where it is whole */
    for (const PositionCase &c : cases) {
        std::string name = "POS" + std::to_string(c.position) + ".EXE";
        std::string installer = packed(manifest("file source=files/A.TXT dest=C:\\APP\\A.TXT\n",
                                                "pacing off\nposition " + std::to_string(c.position) + "\n"),
                                       name);
        RunResult r = s.run(installer, "when text 3829 contains \"A.TXT\" snapshot shot\n");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        Picture png;
        ASSERT_TRUE(read_png(s.snapshots() + "/shot.png", png)) << c.position;
        ASSERT_EQ(png.width, 640);
        ASSERT_EQ(png.height, 480);
        int left = png.width, right = -1, top = png.height, bottom = -1;
        for (int y = caption_rows; y < png.height; y++)
            for (int x = 1; x < png.width; x++)
                if (png.at(x, y) != png.at(0, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left) << "no dialog at position " << c.position;
        if (c.position == 4) {
            dialog_w = right - left + 1;
            dialog_h = bottom - top + 1;
            EXPECT_GT(dialog_w, 150);
            EXPECT_GT(dialog_h, 60);
        }
        /* Within a pixel: over the black bottom of the backdrop the dialog's
         * black outer frame does not stand out. */
        int centre_x = c.centre_x4 * 640 / 4, centre_y = c.centre_y4 * 480 / 4;
        EXPECT_NEAR(left, centre_x - dialog_w / 2, 1) << "position " << c.position;
        EXPECT_NEAR(right + 1, centre_x - dialog_w / 2 + dialog_w, 1) << "position " << c.position;
        EXPECT_NEAR(top, centre_y - dialog_h / 2, 1) << "position " << c.position;
        /* Centred on the bottom edge: the lower half lies off the screen. */
        EXPECT_NEAR(bottom + 1, std::min(480, centre_y - dialog_h / 2 + dialog_h), 1) << "position " << c.position;
        if (c.centre_y4 == 4) {
            EXPECT_EQ(bottom, 479) << "position " << c.position;
        }
        std::filesystem::remove(s.snapshots() + "/shot.png");
    }
}

/* Without W16_SNAPSHOTS nothing can look at a headless screen, and GDI
 * stores no pixels; the windows are painted all the same. The run goes as
 * one that is seen: the same trace line for line (the percentage a guard
 * waits for is read from the bar's drawn text), the same boxes, files and
 * log; only the snapshot is not written. */
TEST_F(InstallScenario, ARunNobodyCanSeeGoesAsOneThatIsSeen)
{
    const std::string text = manifest("message type=OK caption=Hello text=\"Ready?\"\n" + three_files());
    RunOptions o;
    o.input = "box OK\nat percent 30 snapshot early\nat percent 60 button Cancel\n";
    RunResult seen = s.run(packed(text), o);
    ASSERT_EQ(seen.exit_code, STATUS_ABORTED) << seen.err << seen.trace_text();
    ASSERT_EQ(s.snapshot_files().size(), 2u) << "early and final";

    /* The same installer on a machine of its own. */
    Scenario unseen_machine;
    for (const char *file : {"files/A.TXT", "files/B.TXT", "files/C.TXT"})
        unseen_machine.write_file(file, read_host_file(s.work() + "/" + file));
    std::string installer = unseen_machine.pack(text);
    ASSERT_FALSE(installer.empty()) << unseen_machine.pack_error();
    o.environment = {{"W16_SNAPSHOTS", ""}};
    RunResult unseen = unseen_machine.run(installer, o);
    ASSERT_EQ(unseen.exit_code, STATUS_ABORTED) << unseen.err << unseen.trace_text();
    EXPECT_TRUE(unseen_machine.snapshot_files().empty());

    auto without_snapshots = [](const RunResult &r) {
        std::vector<std::string> lines;
        for (const TraceLine &l : r.trace)
            if (l.event != "snapshot")
                lines.push_back(l.raw);
        return lines;
    };
    EXPECT_EQ(without_snapshots(seen), without_snapshots(unseen));
    EXPECT_EQ(unseen.events_where("snapshot", "written", "0").size(), 1u) << unseen.trace_text();
    EXPECT_EQ(s.read("C:\\APP\\INSTALL.LOG"), unseen_machine.read("C:\\APP\\INSTALL.LOG"));
    for (const char *file : {"C:\\APP\\A.TXT", "C:\\APP\\DATA\\B.TXT", "C:\\OTHER\\C.TXT"})
        EXPECT_EQ(s.exists(file), unseen_machine.exists(file)) << file;
}

/* The bar half way through B.TXT, in the plain look and with the built-in
 * 3-D controls library (W16_CTL3D=1). The dialog's place follows from the
 * dialog font's base units of 6 x 13: a window of 240 x 140 centred at
 * position 4, (200, 170); its client area 4 pixels in and 20 below the
 * caption; the bar's control at (12, 53), 207 x 22, so on the screen from
 * (216, 247) to (423, 269), the bar one pixel inside it. */
TEST_F(InstallScenario, TheBarHalfWayInThePlainAndTheThreeDimensionalLook)
{
    const uint32_t BLUE = 0x00007F, WHITE = 0xFFFFFF, BLACK = 0x000000, FACE = 0xC0C0C0, SHADOW = 0x808080;
    const int left = 216, top = 247, right = 423, bottom = 269;  /* the control, right and bottom exclusive */
    struct Case {
        bool ctl3d;
        uint32_t unfilled, frame_top_left, frame_bottom_right;
    } cases[] = {{false, WHITE, BLACK, BLACK}, {true, FACE, SHADOW, WHITE}};
    std::string installer = packed(manifest(three_files()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ctl3d ? "3-D controls" : "plain");
        RunOptions o;
        o.input = "at percent 50 snapshot bar\n";
        if (c.ctl3d)
            o.environment = {{"W16_CTL3D", "1"}};
        RunResult r = s.run(installer, o);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        Picture png;
        ASSERT_TRUE(read_png(s.snapshots() + "/bar.png", png));
        std::filesystem::remove(s.snapshots() + "/bar.png");
        int mid_x = (left + right) / 2, mid_y = (top + bottom) / 2;
        EXPECT_EQ(c.frame_top_left, png.at(left, mid_y));
        EXPECT_EQ(c.frame_top_left, png.at(mid_x, top));
        EXPECT_EQ(c.frame_bottom_right, png.at(right - 1, mid_y));
        EXPECT_EQ(c.frame_bottom_right, png.at(mid_x, bottom - 1));
        EXPECT_EQ(BLUE, png.at(left + 1, top + 1)) << "the filled part begins at the left";
        EXPECT_EQ(c.unfilled, png.at(right - 2, bottom - 2)) << "the unfilled part ends at the right";
        int blue = 0, unfilled = 0, other = 0;
        for (int y = top + 1; y < bottom - 1; y++)
            for (int x = left + 1; x < right - 1; x++) {
                uint32_t p = png.at(x, y);
                blue += p == BLUE;
                unfilled += p == c.unfilled;
                other += p != BLUE && p != c.unfilled;
            }
        EXPECT_EQ(other, 0) << "only the two colours inside the bar: no black rectangle";
        EXPECT_GT(blue, 0);
        EXPECT_GT(unfilled, 0);
        std::vector<TraceLine> loads = r.events("loadlibrary");
        ASSERT_FALSE(loads.empty());
        EXPECT_EQ(atoi(loads[0].get("result").c_str()) >= 32, c.ctl3d);
    }
}

/* A directory packed through install16-pack --init installs as it is,
 * names, bytes and dates, with a Program Manager item for its program. */
TEST_F(InstallScenario, AStarterManifestInstallsItsDirectory)
{
    s.write_file("My App/APP.EXE", "MZ program");
    s.write_file("My App/Read Me.txt", "read me\r\n");
    s.write_file("My App/data/sub/(1) deep.dat", big_text(70000));
    s.write_file("My App/.settings", "");
    const char *files[] = {"APP.EXE", "Read Me.txt", "data/sub/(1) deep.dat", ".settings"};
    for (size_t i = 0; i < 4; i++) {
        struct tm t = {};
        t.tm_year = 95 + (int)i, t.tm_mon = (int)i, t.tm_mday = 10, t.tm_hour = 12, t.tm_min = 30, t.tm_sec = 4;
        t.tm_isdst = -1;
        std::filesystem::path f = s.work() + "/My App/" + files[i];
        struct timespec times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    }
    std::string command = "cd '" + s.work() + "' && '" + packer_path() + "' -q --init 'My App' -o app.manifest";
    ASSERT_EQ(system(command.c_str()), 0);
    std::ifstream in(s.work() + "/app.manifest");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string setup = s.pack(text);
    ASSERT_FALSE(setup.empty()) << s.pack_error() << text;
    RunResult r = s.run(setup, "defaults\n");
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err << r.trace_text();
    for (const char *f : files) {
        SCOPED_TRACE(f);
        std::string dos = std::string("C:\\MYAPP\\") + f;
        std::replace(dos.begin(), dos.end(), '/', '\\');
        std::string host = s.host_path(dos);
        ASSERT_FALSE(host.empty());
        EXPECT_EQ(host, s.prefix() + "/drive_c/MYAPP/" + f) << "the name as the directory has it";
        EXPECT_EQ(read_host_file(host), read_host_file(s.work() + "/My App/" + f));
        struct stat a, b;
        ASSERT_EQ(stat(host.c_str(), &a), 0);
        ASSERT_EQ(stat((s.work() + "/My App/" + f).c_str(), &b), 0);
        EXPECT_EQ(a.st_mtime, b.st_mtime);
    }
    std::string group = s.read("C:\\WINDOWS\\MYAPP.GRP");
    EXPECT_NE(group.find("Command=C:\\MYAPP\\APP.EXE\r\nName=APP\r\n"), std::string::npos) << group;
}

} // namespace
