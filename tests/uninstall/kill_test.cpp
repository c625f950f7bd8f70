/*
 * kill_test.cpp: an installation killed outright (SIGKILL, as a crash
 * leaves it) at every tenth poll of its message queue, and just before
 * each change its record announces, each undone again: the machine is as
 * it was before, byte for byte, so no old content was lost at any of those
 * points. A power cut just before each change, which also takes what the
 * record had not synced (and, on a file system that keeps no order among
 * the changes of its directories, the undo store's entries not synced),
 * loses no old content either. The installer replaces files (a read-only one among them,
 * with backups written over an older backup, through the version check),
 * deletes one, appends to an existing INSTALL.LOG, edits INI files, the
 * registration database and Program Manager.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>

#include "tests/support/noise.h"
#include "uninstall_fixture.h"

namespace {

const char MANIFEST[] =
    "title \"App Update\"\n"
    "pacing off\n"
    "prompt flags=DIRECTORY|BACKUP_DIR macro=%BAK% default=C:\\SAVED label=\"Backups:\" title=\"Update\"\n"
    "file source=ONE.TXT dest=C:\\APP\\ONE.TXT\n"
    "file source=BIG.BIN dest=C:\\APP\\BIG.BIN description=\"Big file\"\n"
    "file source=APPLIB.DLL dest=%SYS%\\APPLIB.DLL flags=VERSION_CHECK\n"
    "file source=NEW.TXT dest=C:\\APP\\SUB\\NEW.TXT\n"
    "delete-file path=C:\\APP\\OLD.TXT\n"
    "edit-ini file=C:\\APP\\APP.INI section=Options entries=\"Dir=C:\\\\APP\\r\\nNew=1\\r\\n\"\n"
    "edit-ini file=\"\" section=Extensions entries=\"app=C:\\\\APP\\\\APP.EXE ^.app\"\n"
    "add-regdb key=.app value=AppFile\n"
    "progman-open\n"
    "progman-command command=\"[CreateGroup(App)]\"\n"
    "progman-command command=\"[AddItem(C:\\\\APP\\\\ONE.TXT,One)]\"\n"
    "progman-close\n"
    "file source=TWO.BIN dest=C:\\APP\\TWO.BIN description=\"Second big file\"\n";

/* The machine the update runs on, with the update packed (or copied from
 * `packed`, an update packed before); `big`: the size of its two large
 * files. */
std::string prepare(Scenario &s, size_t big, const std::string &packed = "")
{
    add_windows_settings(s);
    write_dos_file(s, "C:\\APP\\ONE.TXT", "the old one\r\n");
    chmod(s.host_path("C:\\APP\\ONE.TXT").c_str(), 0444);   /* read-only: its attributes are cleared */
    write_dos_file(s, "C:\\SAVED\\ONE.TXT", "an older backup\r\n");  /* the backup is written over it in place */
    write_dos_file(s, "C:\\APP\\BIG.BIN", noise(big / 6, 3));
    write_dos_file(s, "C:\\APP\\OLD.TXT", "going\r\n");
    write_dos_file(s, "C:\\APP\\APP.INI", "[Options]\r\nDir=C:\\OLD\r\n");
    write_dos_file(s, "C:\\APP\\INSTALL.LOG", "*** Installation of an older version ***\r\n");
    write_dos_file(s, "C:\\WINDOWS\\SYSTEM\\APPLIB.DLL", noise(20000, 5));
    if (!packed.empty()) {
        std::string installer = s.write_file("SETUP.EXE", read_host_file(packed));
        chmod(installer.c_str(), 0755);
        return installer;
    }
    s.write_file("ONE.TXT", "the new one\r\n");
    s.write_file("BIG.BIN", noise(big, 4));
    s.write_file("APPLIB.DLL", noise(30000, 6));
    s.write_file("NEW.TXT", "new\r\n");
    s.write_file("TWO.BIN", noise(big / 2, 8));
    std::string installer = s.pack(MANIFEST);
    EXPECT_FALSE(installer.empty()) << s.pack_error();
    return installer;
}

/* The old content of every file of `before` that `after` lost: a file
 * gone, another kind of entry, other bytes; a log that only grew keeps
 * its old content. One line each. */
std::string lost_content(const Machine &before, const Machine &after)
{
    auto content = [](const std::string &entry) {
        size_t at = entry.find(' ', entry.find(' ', 5) + 1);   /* "file MODE TIME CONTENT" */
        return entry.substr(at + 1);
    };
    std::string out;
    for (const auto &[path, entry] : before) {
        if (entry.rfind("file ", 0) != 0)
            continue;
        auto it = after.find(path);
        bool grows = path.size() > 11 && path.compare(path.size() - 11, 11, "INSTALL.LOG") == 0;
        if (it == after.end() || it->second.rfind("file ", 0) != 0)
            out += "gone: " + path + "\n";
        else if (grows ? content(it->second).rfind(content(entry), 0) != 0 : content(it->second) != content(entry))
            out += "changed: " + path + "\n";
    }
    return out;
}

/* Kills the update with the fault given, N = first, first + step, ...
 * until a run ends by itself, and undoes each; the number killed. After a
 * kill the machine is as it was; after a power cut, which loses what the
 * record had not synced, no old content is lost (a file made since may
 * stay, and the modes and times that only the lost lines held). `more`:
 * further W16_FAULTS settings. */
int kill_and_undo(const std::string &fault, int first, int step, size_t big, const std::string &more = "")
{
    bool power_cut = fault.rfind("power_cut", 0) == 0;
    int killed = 0;
    Scenario packing;
    std::string packed = prepare(packing, big);
    for (int n = first;; n += step) {
        Scenario s;
        std::string installer = prepare(s, big, packed);
        Machine before = machine_of(s);
        RunOptions options;
        options.input = "defaults\n";
        options.environment = {{"W16_FAULTS", fault + "=" + std::to_string(n) + more}};
        RunResult run = s.run(installer, options);
        if (run.exit_code == 0)
            break;   /* the run ended before this point */
        EXPECT_EQ(run.exit_code, 128 + SIGKILL) << fault << " " << n << "\n" << run.trace_text();
        if (run.exit_code != 128 + SIGKILL)
            break;
        killed++;
        RunResult undo = uninstall(s, {"1"});
        if (power_cut) {
            /* Before its first sync a record holds nothing: the run had made
             * files at most. */
            bool holds_nothing = undo.err.find("it recorded nothing") != std::string::npos;
            EXPECT_TRUE(undo.exit_code == 0 || undo.exit_code == 1 || (undo.exit_code == 2 && holds_nothing))
                << fault << " " << n << "\n" << undo.out << undo.err;
            EXPECT_EQ(lost_content(before, machine_of(s)), "") << fault << " " << n << "\n" << undo.out;
            continue;
        }
        EXPECT_EQ(undo.exit_code, 0) << fault << " " << n << "\n" << undo.out << undo.err;
        EXPECT_EQ(differences(before, machine_of(s)), "") << fault << " " << n << "\n" << undo.out;
    }
    return killed;
}

TEST(KilledInstall, AtEveryTenthPollItIsUndoneToTheMachineAsItWas)
{
    /* Large files that take several compressed blocks each, so that the
     * run passes through enough polls to be caught in every part. */
    EXPECT_GE(kill_and_undo("kill_at_pump", 10, 10, 1000000), 5);
}

TEST(KilledInstall, JustBeforeEveryChangeItIsUndoneToTheMachineAsItWas)
{
    /* Between a delete and the rename that follows it, between a backup and
     * the replacement, in the middle of the version check's renames. */
    EXPECT_GE(kill_and_undo("kill_at_record_line", 2, 1, 3000), 30);
}

TEST(KilledInstall, APowerCutBeforeAnyChangeLosesNoOldContent)
{
    /* The record keeps only what it synced. Where the file system keeps
     * the changes of its directories in order, every store entry made
     * before the cut is there, most of them named by no line: the undo puts
     * them back by their names. Where it does not, the entries made since
     * the store was last synced are gone too: a delete or a replacement
     * must sync the store before it, also where the path's first touch
     * (clearing its attributes) did not. */
    for (const char *order : {",names_in_order=1", ",names_in_order=0"}) {
        SCOPED_TRACE(order);
        EXPECT_GE(kill_and_undo("power_cut_at_record_line", 2, 1, 3000, order), 30);
    }
}

} // namespace
