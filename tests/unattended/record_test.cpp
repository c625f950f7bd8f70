/*
 * record_test.cpp: W16_RECORD writes what the user did as an input file;
 * replayed with W16_INPUT on a fresh machine, it gives the same trace, the
 * same installed tree and the same INSTALL.LOG. Here the "user" is scripted
 * input of keys, typing and a Cancel in the progress dialog, which the
 * recording must turn into answers by caption and text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "unattended_fixture.h"

namespace {

struct Recorded {
    RunResult run;
    std::string recording;
};

/* Runs `installer` in a scenario with `input`, recording. */
Recorded record(Scenario &s, const std::string &installer, const std::string &input)
{
    RunOptions o;
    o.input = input;
    std::string path = s.root() + "/recorded.input";
    o.environment = {{"W16_RECORD", path}};
    Recorded r;
    r.run = s.run(installer, o);
    r.recording = read_host_file(path);
    return r;
}

/* The installer of one scenario, byte for byte, in another. */
std::string copy_installer(Scenario &to, const std::string &installer)
{
    std::string path = to.write_file("SETUP.EXE", read_host_file(installer));
    chmod(path.c_str(), 0755);
    return path;
}

TEST(Recording, AReplayedRecordingGivesTheSameRun)
{
    struct Case {
        const char *what;
        bool slow;                   /* the slow copy, else the example */
        const char *input;
        const char *recorded;        /* a line the recording must hold */
        int status;
    } cases[] = {
        {"the example by keyboard", false,
         "key Enter\ntype \"C:\\\\TOOLS\"\nkey Enter\nkey Enter\ntype \"Tools\"\nkey Enter\nkey Tab\nkey Enter\n",
         "edit 1000 \"C:\\\\TOOLS\"", STATUS_FINISHED},
        {"a cancel while copying", true, "at percent 30 button Cancel\n", "button \"Cancel\"", STATUS_ABORTED},
    };
    for (const Case &c : cases) {
        Scenario first, second;
        std::string installer = c.slow ? pack_slow_copy(first) : pack_example(first);
        Recorded r = record(first, installer, c.input);
        ASSERT_EQ(r.run.exit_code, c.status) << c.what << "\n" << r.run.err << r.run.trace_text();
        EXPECT_NE(r.recording.find(c.recorded), std::string::npos) << c.what << "\n" << r.recording;
        for (const std::string &line : lines_of(r.recording))
            EXPECT_TRUE(line.rfind("key", 0) && line.rfind("type", 0) && line.rfind("click", 0))
                << c.what << ": answers, not keys: " << line;

        RunResult replay = second.run(copy_installer(second, installer), r.recording);
        EXPECT_EQ(replay.exit_code, c.status) << c.what << "\n" << replay.err << replay.trace_text();
        EXPECT_EQ(replay.err, r.run.err) << c.what;
        EXPECT_EQ(comparable_trace(replay), comparable_trace(r.run)) << c.what << "\nrecorded:\n" << r.recording;
        EXPECT_EQ(installed_tree(second), installed_tree(first)) << c.what;
        EXPECT_TRUE(replay.events("input-unused").empty()) << c.what << ": every recorded action was used";
    }
}

} // namespace
