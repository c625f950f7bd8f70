/*
 * lost_lines_test.cpp: an undo store whose entries and record disagree
 * after a power cut. Where the file system keeps the changes of its
 * directories in order, a run syncs nothing for the files it replaces, and
 * a cut leaves the old files in the store under names that no line of the
 * record names: the undo puts each back by its name alone, with its mode.
 * Where it does not, a line can reach the disk while its entry does not,
 * for a file the run had not changed yet: the undo takes the file for what
 * it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>

#include "tests/unattended/unattended_fixture.h"
#include "uninstall_fixture.h"

namespace fs = std::filesystem;

namespace {

const char *const FILES[] = {"C:\\APP\\ONE.TXT", "C:\\APP\\TWO.TXT", "C:\\APP\\SUB\\THREE.TXT", "C:\\APP\\LAST.TXT"};

const char MANIFEST[] = "title \"Update\"\n"
                        "file source=ONE.TXT dest=C:\\APP\\ONE.TXT\n"
                        "file source=TWO.TXT dest=C:\\APP\\TWO.TXT\n"
                        "file source=THREE.TXT dest=C:\\APP\\SUB\\THREE.TXT\n"
                        "file source=NEW.TXT dest=C:\\APP\\NEW.TXT\n"
                        "file source=LAST.TXT dest=C:\\APP\\LAST.TXT\n";

/* The machine with the old files (ONE.TXT read-only, which the install
 * makes writable before it replaces it), and the update packed. */
std::string prepare(Scenario &s)
{
    for (const char *path : FILES)
        write_dos_file(s, path, std::string("old ") + path + "\r\n");
    chmod(s.host_path("C:\\APP\\ONE.TXT").c_str(), 0444);
    for (const char *name : {"ONE.TXT", "TWO.TXT", "THREE.TXT", "NEW.TXT", "LAST.TXT"})
        s.write_file(name, std::string("new ") + name + "\r\n");
    std::string installer = s.pack(MANIFEST);
    EXPECT_FALSE(installer.empty()) << s.pack_error();
    return installer;
}

/* The line of the record of a run without faults that first touches
 * LAST.TXT. */
long line_of_last(void)
{
    Scenario s;
    RunResult run = s.run(prepare(s), "");
    EXPECT_EQ(run.exit_code, 0) << run.trace_text();
    for (const std::string &line : lines_of(read_host_file(record_file(s, 1))))
        if (line.find("\"kind\":\"path\"") != std::string::npos && line.find("LAST.TXT") != std::string::npos)
            return std::stol(line.substr(5));
    ADD_FAILURE() << "no line names LAST.TXT";
    return 0;
}

std::vector<std::string> store_entries(const Scenario &s)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(record_dir(s, 1) + "/undo"))
        names.push_back(e.path().filename().string());
    return names;
}

TEST(LostLines, EntriesNoLineNamesArePutBackByTheirNames)
{
    long last = line_of_last();
    ASSERT_GT(last, 0);
    Scenario s;
    std::string installer = prepare(s);
    Machine before = machine_of(s);
    RunOptions options;
    options.environment = {{"W16_FAULTS", "names_in_order=1,power_cut_at_record_line=" + std::to_string(last)}};
    RunResult run = s.run(installer, options);
    ASSERT_EQ(run.exit_code, 128 + SIGKILL) << run.trace_text();

    /* Three files replaced and the fourth about to be, each kept in the
     * store; the record kept only what it had before its first entry. */
    EXPECT_EQ(store_entries(s).size(), 4u);
    for (const std::string &line : lines_of(read_host_file(record_file(s, 1))))
        EXPECT_EQ(line.find("\"store\""), std::string::npos) << line;
    EXPECT_NE(read_host_file(s.host_path("C:\\APP\\TWO.TXT")).find("new"), std::string::npos);

    RunResult undo = uninstall(s, {"1"});
    EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
    for (const char *path : {"C:\\APP\\ONE.TXT", "C:\\APP\\TWO.TXT", "C:\\APP\\SUB\\THREE.TXT"})
        EXPECT_NE(undo.out.find(std::string("put back ") + path + "\n"), std::string::npos) << undo.out;
    /* Content, mode (ONE.TXT read-only again) and time, as they were; the
     * new file the lost lines named stays behind. */
    Machine after = machine_of(s);
    for (const char *path : FILES) {
        std::string key = "prefix/drive_c" + std::string(path + 2);
        std::replace(key.begin(), key.end(), '\\', '/');
        EXPECT_EQ(before[key], after[key]) << key;
    }
    RunResult again = uninstall(s, {"1"});
    EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("nothing of it is left to undo"), std::string::npos) << again.out;
}

TEST(LostLines, ALineWhoseEntryWasLostTakesTheFileAsItStillIs)
{
    /* Killed once LAST.TXT's line is written, before its attributes are
     * cleared: its entry is taken away, as a cut where names keep no order
     * can leave it; the file is the one the line names. */
    long last = line_of_last();
    ASSERT_GT(last, 0);
    Scenario s;
    std::string installer = prepare(s);
    RunOptions options;
    options.environment = {{"W16_FAULTS", "kill_at_record_line=" + std::to_string(last)}};
    RunResult run = s.run(installer, options);
    ASSERT_EQ(run.exit_code, 128 + SIGKILL) << run.trace_text();
    std::string entry;
    for (const std::string &line : lines_of(read_host_file(record_file(s, 1))))
        if (line.find("LAST.TXT") != std::string::npos)
            entry = store_of(s, 1, line);
    ASSERT_TRUE(fs::exists(entry)) << entry;
    fs::remove(entry);
    std::string last_before = read_host_file(s.host_path("C:\\APP\\LAST.TXT"));

    RunResult undo = uninstall(s, {"1"});
    EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
    EXPECT_NE(undo.out.find("put back C:\\APP\\TWO.TXT"), std::string::npos) << undo.out;
    EXPECT_EQ(undo.out.find("LAST.TXT"), std::string::npos) << undo.out;
    EXPECT_EQ(read_host_file(s.host_path("C:\\APP\\LAST.TXT")), last_before);
}

} // namespace
