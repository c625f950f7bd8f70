/*
 * uninstall_scenario_test.cpp: the example installer and a second one
 * that replaces one of its files, installs the same shared DLL, edits the
 * same INI section and adds an item to its Program Manager group, undone
 * again with install16-uninstall in either order. The pieces the second
 * shares with the first stay until both are gone; then the machine is as
 * it was before either, byte for byte: every file of the prefix with its
 * mode and time, WIN.INI, REGDB.REG, PROGMAN.INI, the group files and the
 * desktop's menu entries. Also: what a user changed since is kept and
 * named; a second undo says the install is gone; --dry-run does nothing;
 * --list and the records hold to their schemas; --all and --forget.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/unattended/unattended_fixture.h"
#include "uninstall_fixture.h"

namespace fs = std::filesystem;

namespace {

const char TOOLS_MANIFEST[] =
    "title \"Demo Tools Setup\"\n"
    "file source=tools/README.TXT dest=C:\\DEMO\\README.TXT description=\"The new read-me\"\n"
    "file source=demo/DEMOCTL.DLL dest=%SYS%\\DEMOCTL.DLL flags=VERSION_CHECK date=1994-03-01 time=06:10:00\n"
    "file source=tools/TOOLS.EXE dest=C:\\DEMO\\TOOLS.EXE\n"
    "edit-ini file=\"\" section=Extensions entries=\"dmt=C:\\\\DEMO\\\\TOOLS.EXE ^.dmt\"\n"
    "add-regdb key=.dmt value=DemoTools.Document\n"
    "progman-open\n"
    "progman-command command=\"[CreateGroup(Demo Notepad)]\"\n"
    "progman-command command=\"[AddItem(C:\\\\DEMO\\\\TOOLS.EXE,Demo Tools)]\"\n"
    "progman-close\n";

const char NEW_README[] = "Demo Tools 1.0: read me first.\r\n";

struct TwoInstallers {
    std::string notepad, tools;
};

TwoInstallers pack_both(Scenario &s)
{
    TwoInstallers setup;
    setup.notepad = pack_example(s);
    s.write_file("tools/README.TXT", NEW_README);
    fs::copy_file(s.work() + "/demo/DEMO.EXE", s.work() + "/tools/TOOLS.EXE");
    setup.tools = s.pack(TOOLS_MANIFEST, "TOOLS.EXE");
    EXPECT_FALSE(setup.tools.empty()) << s.pack_error();
    return setup;
}

void install_both(Scenario &s, const TwoInstallers &setup)
{
    RunOptions options;
    options.input = read_host_file(I16_EXAMPLES "/demo.input");
    options.environment = desktop_entries_on();
    RunResult first = s.run(setup.notepad, options);
    ASSERT_EQ(first.exit_code, 0) << first.trace_text();
    options.input.clear();
    RunResult second = s.run(setup.tools, options);
    ASSERT_EQ(second.exit_code, 0) << second.trace_text();
}

std::string group_file(const Scenario &s) { return s.read("C:\\WINDOWS\\DEMONOTE.GRP"); }

/* The prefix (a new one, or one that holds what a Windows machine brings)
 * and which install is undone first. */
class BothUndone : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(BothUndone, InEitherOrderTheMachineIsAsItWasBeforeEither)
{
    auto [windows_settings, first_one_first] = GetParam();
    Scenario s;
    add_notepad_stand_in(s);
    if (windows_settings)
        add_windows_settings(s);
    TwoInstallers setup = pack_both(s);
    Machine before = machine_of(s);
    install_both(s, setup);
    ASSERT_TRUE(s.read("C:\\DEMO\\README.TXT") == NEW_README);

    RecordCheck records = check_records(s);
    ASSERT_TRUE(records.valid) << records.problems;

    if (first_one_first) {
        RunResult first = uninstall(s, {"1"});
        ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
        /* Its own pieces went; what the second wrote too stayed. */
        EXPECT_FALSE(s.exists("C:\\DEMO\\DEMO.EXE"));
        EXPECT_FALSE(s.exists("C:\\DEMO\\DEMO.INI"));
        EXPECT_TRUE(s.read("C:\\DEMO\\README.TXT") == NEW_README);
        EXPECT_TRUE(s.exists("C:\\WINDOWS\\SYSTEM\\DEMOCTL.DLL"));
        EXPECT_TRUE(s.exists("C:\\DEMO\\TOOLS.EXE"));
        std::string win_ini = s.read("C:\\WINDOWS\\WIN.INI");
        EXPECT_EQ(win_ini.find("dmo="), std::string::npos) << win_ini;
        EXPECT_NE(win_ini.find("dmt=C:\\DEMO\\TOOLS.EXE ^.dmt"), std::string::npos) << win_ini;
        EXPECT_EQ(s.read("C:\\WINDOWS\\REGDB.REG").find(".dmo"), std::string::npos);
        EXPECT_EQ(group_file(s).find("Read Me"), std::string::npos) << group_file(s);
        EXPECT_NE(group_file(s).find("Demo Tools"), std::string::npos) << group_file(s);
        std::vector<std::string> entries;
        for (auto &e : fs::directory_iterator(s.root() + "/.local/share/applications/install16/demo-notepad"))
            entries.push_back(e.path().filename().string());
        ASSERT_EQ(entries.size(), 1u) << "only the second one's item is left in the menu";
        EXPECT_NE(entries[0].find("tools"), std::string::npos) << entries[0];
        for (const char *kept : {"kept C:\\DEMO\\README.TXT: install 2 (Demo Tools Setup) changed it too",
                                 "kept C:\\WINDOWS\\SYSTEM\\DEMOCTL.DLL: install 2 (Demo Tools Setup) changed it too",
                                 "removed C:\\DEMO\\DEMO.EXE"})
            EXPECT_NE(first.out.find(kept), std::string::npos) << kept << "\n" << first.out;
        /* The temporary file both runs made and removed in C:\DEMO is no
         * piece of either. */
        EXPECT_EQ(first.out.find("MIRDINST"), std::string::npos) << first.out;
        RunResult second = uninstall(s, {"Demo Tools Setup"});
        ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
    } else {
        RunResult second = uninstall(s, {"2"});
        ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
        EXPECT_TRUE(s.read("C:\\DEMO\\README.TXT") == read_host_file(s.work() + "/demo/README.TXT"));
        RunResult first = uninstall(s, {"1"});
        ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    }
    EXPECT_EQ(differences(before, machine_of(s)), "");
    /* Only the records stay, each marked undone, with no undo data left. */
    EXPECT_FALSE(fs::exists(record_dir(s, 1) + "/undo"));
    EXPECT_FALSE(fs::exists(record_dir(s, 2) + "/undo"));
    RecordCheck after = check_records(s);
    EXPECT_TRUE(after.valid) << after.problems;
}

INSTANTIATE_TEST_SUITE_P(Machines, BothUndone,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>> &info) {
                             return std::string(std::get<0>(info.param) ? "WindowsSettings" : "NewPrefix") +
                                    (std::get<1>(info.param) ? "FirstOneFirst" : "SecondOneFirst");
                         });

/* The example installed into a machine with Windows' own settings; the
 * second installer packed, not run. */
class Uninstall : public ::testing::Test {
protected:
    Scenario s;
    TwoInstallers setup;
    Machine before;
    std::string win_ini;

    void SetUp() override
    {
        add_notepad_stand_in(s);
        add_windows_settings(s);
        setup = pack_both(s);
        before = machine_of(s);
        win_ini = s.read("C:\\WINDOWS\\WIN.INI");
        RunResult r = s.run(setup.notepad, read_host_file(I16_EXAMPLES "/demo.input"));
        ASSERT_EQ(r.exit_code, 0) << r.trace_text();
    }
};

TEST_F(Uninstall, WhatChangedSinceIsKeptAndNamedAndTheRestGoes)
{
    std::ofstream(s.host_path("C:\\DEMO\\README.TXT"), std::ios::app) << "my own notes\r\n";
    RunResult r = uninstall(s, {"1"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("kept C:\\DEMO\\README.TXT: it changed after the installation"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("kept directory C:\\DEMO: it holds what was kept"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("install 1 (Demo Notepad Setup) undone; 1 changed piece kept"), std::string::npos) << r.out;
    EXPECT_EQ(s.list("C:\\DEMO"), std::vector<std::string>{"README.TXT"});
    EXPECT_FALSE(s.exists("C:\\WINDOWS\\SYSTEM\\DEMOCTL.DLL"));
    EXPECT_TRUE(s.read("C:\\WINDOWS\\WIN.INI") == win_ini);

    RunResult again = uninstall(s, {"1"});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_NE(again.out.find("install 1 (Demo Notepad Setup) was undone on "), std::string::npos) << again.out;
}

TEST_F(Uninstall, AnInstallOverItselfIsUndoneToTheFirstOneItemsInTheirPlaces)
{
    /* The second run's ReplaceItem takes the group's first item out and
     * its AddItem puts one in its place. */
    Machine first = machine_of(s);
    RunResult again = s.run(setup.notepad, "defaults\n");
    ASSERT_EQ(again.exit_code, 0) << again.trace_text();
    RunResult ambiguous = uninstall(s, {"demo notepad setup"});
    EXPECT_EQ(ambiguous.exit_code, 2);
    EXPECT_EQ(ambiguous.err, "install16-uninstall: several installs are called \"demo notepad setup\": 1 2; "
                             "name one by its number\n");
    RunResult r = uninstall(s, {"2"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(differences(first, machine_of(s)), "") << r.out;
    /* The title now names the one install left. */
    RunResult rest = uninstall(s, {"demo notepad setup"});
    EXPECT_EQ(rest.exit_code, 0) << rest.out << rest.err;
    EXPECT_EQ(differences(before, machine_of(s)), "");
}

TEST_F(Uninstall, AnUndoThatWasStoppedIsRunAgainAndPassesOverWhatIsBack)
{
    /* Killed three times, each time after three more steps. */
    for (int time = 0; time < 3; time++) {
        RunResult stopped = uninstall(s, {"1"}, {{"W16_FAULTS", "kill_at_undo_step=3"}});
        ASSERT_EQ(stopped.exit_code, 128 + SIGKILL) << stopped.out << stopped.err;
    }
    RunResult again = uninstall(s, {"1"});
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_EQ(differences(before, machine_of(s)), "") << again.out;
}

TEST_F(Uninstall, NoUndoStartsWhileAnInstallerRecordsAndNoInstallerRecordsWhileAnUndoRuns)
{
    std::string lock = s.prefix() + "/install16/lock";
    int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_SH), 0);
    RunResult refused = uninstall(s, {"1"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err, "install16-uninstall: an installation is running in " + s.prefix() +
                               "; try again when it has finished\n");
    EXPECT_TRUE(s.exists("C:\\DEMO\\DEMO.EXE"));
    /* The other way round: the installer waits for the lock. */
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    RunOptions options;
    options.environment = desktop_entries_on();
    RunningInstaller running = s.start(setup.tools, options);
    for (int i = 0; i < 500 && read_host_file(running.base + ".err").empty(); i++)
        usleep(10000);
    EXPECT_EQ(read_host_file(running.base + ".err"),
              "install16: waiting for install16-uninstall to finish in " + s.prefix() + "\n");
    EXPECT_FALSE(s.exists("C:\\DEMO\\TOOLS.EXE"));
    close(fd);
    RunResult r = s.finish(running);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(s.exists("C:\\DEMO\\TOOLS.EXE"));
}

TEST_F(Uninstall, ADryRunSaysWhatTheUndoDoesAndDoesNothing)
{
    Machine installed = machine_of(s);
    RunResult dry = uninstall(s, {"--dry-run", "1"});
    ASSERT_EQ(dry.exit_code, 0) << dry.err;
    EXPECT_EQ(differences(installed, machine_of(s)), "");
    RunResult real = uninstall(s, {"1"});
    ASSERT_EQ(real.exit_code, 0) << real.err;
    /* The same steps: every "would remove X" of the dry run is a "removed X". */
    std::vector<std::string> said, done;
    for (const std::string &line : lines_of(dry.out))
        if (line.rfind("would remove ", 0) == 0)
            said.push_back("removed " + line.substr(13));
    for (const std::string &line : lines_of(real.out))
        if (line.rfind("removed ", 0) == 0 && line.find("nothing is left") == std::string::npos)
            done.push_back(line);
    EXPECT_EQ(said, done) << dry.out << "\n" << real.out;
    EXPECT_GT(said.size(), 5u);
    EXPECT_EQ(differences(before, machine_of(s)), "");
}

TEST_F(Uninstall, TheListSaysWhatIsRecordedAndForgetDropsARecordButNotItsFiles)
{
    RunResult list = uninstall(s, {"--list"});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    std::vector<std::string> lines = lines_of(list.out);
    ASSERT_EQ(lines.size(), 2u) << list.out;
    EXPECT_NE(lines[1].find("finished     installed"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("Demo Notepad Setup"), std::string::npos) << lines[1];
    RecordCheck records = check_records(s);
    ASSERT_TRUE(records.valid) << records.problems;
    ASSERT_EQ(records.kinds.size(), 1u);
    EXPECT_EQ(records.kinds[0].substr(0, 16), "1 header path ti") << records.kinds[0];
    EXPECT_NE(records.kinds[0].find("profile path registry"), std::string::npos) << records.kinds[0];
    EXPECT_NE(records.kinds[0].find("after end"), std::string::npos) << records.kinds[0];

    RunResult forget = uninstall(s, {"--forget", "1"});
    EXPECT_EQ(forget.exit_code, 0) << forget.err;
    EXPECT_FALSE(fs::exists(record_dir(s, 1)));
    EXPECT_TRUE(s.exists("C:\\DEMO\\DEMO.EXE"));
    RunResult gone = uninstall(s, {"1"});
    EXPECT_EQ(gone.exit_code, 2);
    EXPECT_EQ(gone.err, "install16-uninstall: no install 1 is recorded\n");
    /* A later install gets a number of its own, never the forgotten one. */
    RunResult again = s.run(setup.notepad, "defaults\n");
    ASSERT_EQ(again.exit_code, 0);
    EXPECT_TRUE(fs::exists(record_dir(s, 2)));
}

TEST_F(Uninstall, AllUndoesEveryInstallAndRemovesTheMenuEntriesOfThePrefix)
{
    /* A second install with menu entries, and a group of this prefix in
     * the menu that no record knows of (its record was forgotten). */
    RunOptions options;
    options.environment = desktop_entries_on();
    ASSERT_EQ(s.run(setup.tools, options).exit_code, 0);
    std::string stray = s.root() + "/.local/share/desktop-directories/install16-stray.directory";
    char *real = realpath(s.prefix().c_str(), nullptr);
    std::ofstream(stray) << "[Desktop Entry]\nType=Directory\nName=Stray\nX-Install16-Prefix=" << real
                         << "\nX-Install16-Group-File=C:\\\\WINDOWS\\\\STRAY.GRP\n";
    free(real);

    /* The menu entries of another prefix in the same menu stay. */
    std::string other = s.root() + "/.local/share/desktop-directories/install16-other.directory";
    std::ofstream(other) << "[Desktop Entry]\nType=Directory\nName=Other\nX-Install16-Prefix=" << s.root()
                         << "/other-prefix\nX-Install16-Group-File=C:\\\\WINDOWS\\\\MAIN.GRP\n";
    Machine installed = machine_of(s);
    RunResult dry = uninstall(s, {"--dry-run", "--all"});
    EXPECT_EQ(dry.exit_code, 0) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("would remove menu file " + stray), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find("install16-other"), std::string::npos) << dry.out;
    EXPECT_EQ(differences(installed, machine_of(s)), "");

    RunResult all = uninstall(s, {"--all"});
    EXPECT_EQ(all.exit_code, 0) << all.out << all.err;
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(fs::exists(other));
    fs::remove(other);
    EXPECT_NE(all.out.find("install 1 (Demo Notepad Setup) undone"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("install 2 (Demo Tools Setup) undone"), std::string::npos) << all.out;
    EXPECT_EQ(differences(before, machine_of(s)), "");
}

TEST_F(Uninstall, AMovedPrefixIsUndoneWhereItIsNowWithTheMenuEntriesItHadMade)
{
    RunOptions options;
    options.environment = desktop_entries_on();
    ASSERT_EQ(s.run(setup.tools, options).exit_code, 0);
    ASSERT_TRUE(fs::exists(s.root() + "/.local/share/desktop-directories/install16-demo-notepad.directory"));
    /* The records name the files relative to the prefix; the menu entries
     * still name the place where it was. */
    std::string moved = s.root() + "/moved";
    fs::rename(s.prefix(), moved);
    RunResult all = uninstall(s, {"--prefix", moved, "--all"});
    EXPECT_EQ(all.exit_code, 0) << all.out << all.err;
    EXPECT_FALSE(fs::exists(moved + "/drive_c/DEMO"));
    EXPECT_NE(all.out.find("removed menu file " + s.root() + "/.local/share/desktop-directories/"
                                                             "install16-demo-notepad.directory"),
              std::string::npos)
        << all.out;
    fs::rename(moved, s.prefix());
    EXPECT_EQ(differences(before, machine_of(s)), "");
}

TEST_F(Uninstall, AnUndoneInstallIsForgottenOnlyOnceNoLaterUndoNeedsWhatItKept)
{
    ASSERT_EQ(s.run(setup.tools).exit_code, 0);
    ASSERT_EQ(uninstall(s, {"1"}).exit_code, 0);
    /* Install 1's record is what takes the pieces both changed (the log,
     * README.TXT) back to what stood before both. */
    RunResult refused = uninstall(s, {"--forget", "1"});
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_EQ(refused.err, "install16-uninstall: install 1 (Demo Notepad Setup) cannot be forgotten yet: the undo "
                           "of install 2 (Demo Tools Setup) needs its record to take C:\\DEMO\\INSTALL.LOG back "
                           "to what stood before both; forget it once that one is undone or forgotten\n");
    EXPECT_TRUE(fs::exists(record_dir(s, 1) + "/undo"));
    /* Once install 2 is forgotten (its files stay), nothing needs it. */
    RunResult second = uninstall(s, {"--forget", "2"});
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_FALSE(fs::exists(record_dir(s, 1) + "/undo"));
    EXPECT_TRUE(s.read("C:\\DEMO\\README.TXT") == NEW_README);
    RunResult first = uninstall(s, {"--forget", "1"});
    EXPECT_EQ(first.exit_code, 0) << first.err;
}

TEST_F(Uninstall, ADirectoryThatIsNoPrefixIsNotMadeIntoOne)
{
    std::string documents = s.root() + "/Documents";
    fs::create_directories(documents);
    std::ofstream(documents + "/letter.txt") << "Dear ...\n";
    for (const char *action : {"--list", "--all"}) {
        RunResult r = uninstall(s, {"--prefix", documents, action});
        EXPECT_EQ(r.exit_code, 2) << action;
        EXPECT_EQ(r.err, "install16-uninstall: there is no prefix " + documents +
                             " (it holds no dosdevices directory)\n");
    }
    std::vector<std::string> names;
    for (auto &e : fs::directory_iterator(documents))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"letter.txt"});
}

TEST_F(Uninstall, TheDesktopEntryOfAPrefixThatIsGoneSaysSoAndMakesNoPrefix)
{
    /* Headless, the error goes to stderr alone (gone_prefix_sdl_test.cpp
     * shows the box a display gets). */
    std::string gone = s.root() + "/gone";
    RunOptions options;
    options.arguments = {"--prefix", gone, "--dir", "C:\\DEMO", "--", "C:\\DEMO\\DEMO.EXE"};
    RunResult r = s.run(I16_RUN, options);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(r.boxes(), std::vector<std::string>{});
    EXPECT_EQ(r.err, "install16-run: cannot start \"C:\\DEMO\\DEMO.EXE\": its machine " + gone +
                         " is not there any more\n");
}

} // namespace

namespace {

/* What a run records and where. */
class Recording : public ::testing::Test {
protected:
    Scenario s;
    std::string setup;

    void SetUp() override
    {
        add_notepad_stand_in(s);
        setup = pack_example(s);
    }
};

TEST_F(Recording, ATestRunAndARunThatChangesNothingLeaveNoRecord)
{
    RunOptions test_mode;
    test_mode.arguments = {"/T"};
    test_mode.input = read_host_file(I16_EXAMPLES "/demo.input");
    ASSERT_EQ(s.run(setup, test_mode).exit_code, 0);
    /* Cancelled at the welcome box: its script file came and went. */
    ASSERT_EQ(s.run(setup, "box Cancel\n").exit_code, 1);
    EXPECT_FALSE(fs::exists(s.prefix() + "/install16/installs/1"));
    ASSERT_EQ(s.run(setup, read_host_file(I16_EXAMPLES "/demo.input")).exit_code, 0);
    EXPECT_TRUE(fs::exists(record_file(s, 1))) << "the number of a run that left no record is given out again";
}

/* A short run's record is written, a long one's goes on through a mapping
 * of its file once it is past its first kilobytes: either way the record
 * ends with its last line (no reserved zeros left after it), every line
 * there, and the run is undone whole. */
TEST(RecordLength, AShortAndALongRecordEndWithTheirLastLineAndUndoWhole)
{
    for (int files : {1, 80}) {
        SCOPED_TRACE(testing::Message() << files << " files");
        Scenario s;
        std::string manifest = "title \"Many\"\n";
        for (int i = 0; i < files; i++) {
            std::string name = "FILE" + std::to_string(i) + ".TXT";
            s.write_file(name, "file " + std::to_string(i) + "\r\n");
            manifest += "file source=" + name + " dest=C:\\MANY\\" + name + "\n";
        }
        std::string installer = s.pack(manifest);
        ASSERT_FALSE(installer.empty()) << s.pack_error();
        Machine before = machine_of(s);
        RunResult r = s.run(installer, "");
        ASSERT_EQ(r.exit_code, 0) << r.err;

        std::string record = read_host_file(record_file(s, 1));
        ASSERT_FALSE(record.empty());
        EXPECT_EQ(record.back(), '\n');
        EXPECT_EQ(record.find('\0'), std::string::npos) << "reserved bytes were left in the record";
        size_t after_lines = 0;
        for (const std::string &line : lines_of(record))
            after_lines += line.find("\"kind\":\"after\"") != std::string::npos;
        EXPECT_GE(after_lines, (size_t)files) << "an after-state for every file";
        if (files > 1) {
            EXPECT_GT(record.size(), (size_t)(16 << 10)) << "the long record is long enough to be mapped";
        }
        RecordCheck check = check_records(s);
        EXPECT_TRUE(check.valid) << check.problems;

        RunResult undone = uninstall(s, {"1"});
        ASSERT_EQ(undone.exit_code, 0) << undone.out << undone.err;
        EXPECT_EQ(differences(before, machine_of(s)), "");
    }
}

TEST_F(Recording, ARecordThatCannotBeWrittenStopsNothingAndIsToldOnce)
{
    std::ofstream(s.prefix() + "/install16") << "not a directory";
    RunResult r = s.run(setup, read_host_file(I16_EXAMPLES "/demo.input"));
    EXPECT_EQ(r.exit_code, 0) << r.trace_text();
    EXPECT_TRUE(s.exists("C:\\DEMO\\DEMO.EXE"));
    EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{
                                   "install16: cannot keep the record of this installation in " + s.prefix() +
                                   "/install16/installs (Not a directory): what it does from here on cannot be undone "
                                   "with install16-uninstall"}));
    EXPECT_EQ(r.count("record"), 1);
}

TEST_F(Recording, AFileOnAnotherFileSystemIsKeptByACopy)
{
    struct stat prefix_fs, shm_fs;
    if (stat(s.prefix().c_str(), &prefix_fs) != 0 || stat("/dev/shm", &shm_fs) != 0 || prefix_fs.st_dev == shm_fs.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    std::string drive = "/dev/shm/install16-drive-" + std::to_string(getpid());
    s.map_drive('D', drive);
    std::ofstream(drive + "/OLD.TXT") << "the old text\r\n";
    s.write_file("NEW.TXT", "the new text\r\n");
    std::string installer = s.pack("title \"Other Drive\"\nfile source=NEW.TXT dest=D:\\OLD.TXT\n", "OTHER.EXE");
    ASSERT_EQ(s.run(installer).exit_code, 0);
    EXPECT_EQ(read_host_file(drive + "/OLD.TXT"), "the new text\r\n");
    std::string record = read_host_file(record_file(s, 1));
    EXPECT_NE(record.find("\"dos_path\":\"D:\\\\OLD.TXT\",\"before\":\"file\",\"size\":14,"), std::string::npos) << record;
    EXPECT_NE(record.find("\"kept\":\"copy\""), std::string::npos) << record;
    RunResult undo = uninstall(s, {"1"});
    EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
    EXPECT_EQ(read_host_file(drive + "/OLD.TXT"), "the old text\r\n");
    fs::remove_all(drive);
}

} // namespace
