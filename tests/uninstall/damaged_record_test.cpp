/*
 * damaged_record_test.cpp: records that cannot be trusted are refused
 * with a clear message and change nothing: one changed after it was
 * written (a value edited, a line taken out, a line of something else),
 * one whose checks were made anew around lines that are not of the format
 * (a path that leads out of the prefix, a kind nobody knows, a later
 * version), one whose undo store lost a file, and one whose store holds an
 * entry named for a path out of the prefix.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/journal/record_format.h"
#include "tests/unattended/unattended_fixture.h"
#include "uninstall_fixture.h"

namespace fs = std::filesystem;

namespace {

class Damaged : public ::testing::Test {
protected:
    Scenario s;
    std::string setup;

    void SetUp() override
    {
        add_notepad_stand_in(s);
        setup = pack_example(s);
        RunResult r = s.run(setup, read_host_file(I16_EXAMPLES "/demo.input"));
        ASSERT_EQ(r.exit_code, 0) << r.trace_text();
    }

    /* Damages the record, then checks that an undo refuses it and leaves
     * the machine and the record as they were. */
    void expect_refused(int number, const std::string &why)
    {
        Machine installed = machine_of(s);
        std::string record = read_host_file(record_file(s, number));
        RunResult r = uninstall(s, {std::to_string(number)});
        EXPECT_EQ(r.exit_code, 2) << r.out;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("nothing was changed"), std::string::npos) << r.err;
        EXPECT_EQ(differences(installed, machine_of(s)), "");
        EXPECT_TRUE(read_host_file(record_file(s, number)) == record);
    }

    std::vector<std::string> record_lines(int number) { return lines_of(read_host_file(record_file(s, number))); }
    void write_record(int number, const std::vector<std::string> &lines) { write_record_lines(s, number, lines); }
};

struct Edit {
    const char *name;
    std::vector<std::string> (*apply)(std::vector<std::string> lines);
};

const Edit edits[] = {
    {"a value edited", [](std::vector<std::string> lines) {
         std::string &line = lines[8];
         line.replace(line.find("DEMO"), 4, "DEMX");
         return lines;
     }},
    {"a line taken out", [](std::vector<std::string> lines) {
         lines.erase(lines.begin() + 5);
         return lines;
     }},
    {"a line of something else", [](std::vector<std::string> lines) {
         lines[3] = "just some text";
         return lines;
     }},
};

TEST_F(Damaged, ARecordChangedAfterItWasWrittenIsRefused)
{
    std::vector<std::string> original = record_lines(1);
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.name);
        write_record(1, e.apply(original));
        expect_refused(1, "the record of install 1 cannot be used: line ");
        RunResult list = uninstall(s, {"--list"});
        EXPECT_NE(list.out.find("damaged"), std::string::npos) << list.out;
    }
    /* A last line without its line feed was being written when its writer
     * stopped (no room left for the rest): it is left out, and the rest is
     * used. The undo's own lines take its place, so the record stays whole. */
    write_record(1, original);
    std::ofstream(record_file(s, 1), std::ios::app) << "{\"n\":" << original.size() + 1 << ",\"kind\":\"pa";
    RunResult torn = uninstall(s, {"--dry-run", "1"});
    EXPECT_EQ(torn.exit_code, 0) << torn.err;
    Machine installed = machine_of(s);
    RunResult undo = uninstall(s, {"1"});
    EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
    RecordCheck after = check_records(s);
    EXPECT_TRUE(after.valid) << after.problems;
    RunResult gone = uninstall(s, {"1"});
    EXPECT_EQ(gone.exit_code, 0) << gone.err;
    EXPECT_NE(gone.out.find("was undone on"), std::string::npos) << gone.out;
    /* --forget is the way out, and the files stay. */
    write_record(1, original);
    RunResult forget = uninstall(s, {"--forget", "1"});
    EXPECT_EQ(forget.exit_code, 0) << forget.err;
    EXPECT_FALSE(s.exists("C:\\DEMO\\DEMO.EXE")) << "undone above, and forgetting puts nothing back";
}

TEST_F(Damaged, ARecordThatHoldsNoLineStopsNoOtherUndo)
{
    /* Its run stopped before the header was on the disk (a power cut, a
     * kill between making the file and writing it): it can have made files
     * but kept nothing another undo needs. */
    fs::create_directories(record_dir(s, 2));
    std::ofstream(record_file(s, 2)) << "{\"n\":1,\"record\":\"install16";
    RunResult list = uninstall(s, {"--list"});
    EXPECT_NE(list.err.find("the record of install 2 cannot be used: it recorded nothing"), std::string::npos)
        << list.err;
    expect_refused(2, "it recorded nothing");
    RunResult undo = uninstall(s, {"1"});
    EXPECT_EQ(undo.exit_code, 0) << undo.out << undo.err;
    EXPECT_FALSE(s.exists("C:\\DEMO\\DEMO.EXE"));
    RunResult forget = uninstall(s, {"--forget", "2"});
    EXPECT_EQ(forget.exit_code, 0) << forget.err;
}

TEST_F(Damaged, LinesThatAreNotOfTheFormatAreRefusedWhateverTheirChecks)
{
    std::vector<std::string> original = record_lines(1);
    const struct {
        size_t line;
        std::string body, why;
    } cases[] = {
        {8, "{\"n\":9,\"kind\":\"path\",\"path\":\"../../../etc/passwd\",\"dos_path\":\"C:\\\\X\",\"before\":\"absent\"",
         "line 9 \"path\" leads out of the prefix"},
        {8, "{\"n\":9,\"kind\":\"shortcut\"", "line 9 \"kind\" is no kind of line this install16 knows"},
        {8, "{\"n\":9,\"kind\":\"path\",\"path\":\"x\",\"dos_path\":\"C:\\\\X\",\"before\":\"file\",\"size\":1,"
            "\"mode\":420,\"mtime\":0,\"kept\":\"maybe\"",
         "line 9 \"kept\" is no way of keeping"},
        {8, "{\"n\":9,\"kind\":\"path\",\"path\":\"x\",\"dos_path\":\"C:\\\\X\",\"before\":\"file\",\"size\":1,"
            "\"mode\":420,\"mtime\":0,\"kept\":\"link\",\"store\":\"../../1/record.jsonl\"",
         "line 9 \"store\" names no entry of the undo store"},
        {0, "{\"n\":1,\"record\":\"install16 install record\",\"version\":3",
         "it was written by a later install16 (record version 3)"},
        {8, "{\"n\":12,\"kind\":\"title\",\"title\":\"x\"", "line 9 is out of its place"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> lines = original;
        lines[c.line] = c.body + W16_RECORD_CHECK_MEMBER "\"}";
        write_record(1, rechecked(lines));
        expect_refused(1, c.why);
    }
}

TEST_F(Damaged, AnUndoStoreThatLostAFileIsRefused)
{
    /* Installed again over itself: the second install replaced every file
     * and kept the old ones. */
    RunResult again = s.run(setup, "defaults\n");
    ASSERT_EQ(again.exit_code, 0);
    std::string store;
    for (const std::string &line : record_lines(2))
        if (line.find("\"dos_path\":\"C:\\\\DEMO\\\\DEMO.EXE\"") != std::string::npos &&
            line.find("\"kept\":\"link\"") != std::string::npos)
            store = store_of(s, 2, line);
    ASSERT_TRUE(fs::exists(store)) << store;
    fs::remove(store);
    expect_refused(2, "the undo store " + store + " does not hold the old content of C:\\DEMO\\DEMO.EXE (it is missing)");
}

TEST_F(Damaged, AStoreEntryNamedForAPathOutOfThePrefixIsRefused)
{
    /* The undo would put an entry no line names back at the path its name
     * says: one that leads out of the prefix is none of a run's. */
    fs::create_directories(record_dir(s, 1) + "/undo");
    std::ofstream(record_dir(s, 1) + "/undo/99.644..%2F..%2Fescape") << "planted";
    expect_refused(1, "its undo store holds 99.644..%2F..%2Fescape, whose path leads out of the prefix");
}

} // namespace
