/*
 * record_test.cpp: W16_RECORD writes what the user did as an input file;
 * replayed with W16_INPUT on a fresh machine, it gives the same trace, the
 * same installed tree and the same INSTALL.LOG. Here the "user" is scripted
 * input of keys, typing and a Cancel in the progress dialog, which the
 * recording must turn into answers by caption and text.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

#include "tests/support/noise.h"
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
        {"typed beyond ASCII, recorded in UTF-8", false,
         "key Enter\ntype \"C:\\\\CAFÉ\"\nkey Enter\nkey Enter\ntype \"Outils à café\"\nkey Enter\nkey Tab\nkey Enter\n",
         "edit 1000 \"C:\\\\CAFÉ\"", STATUS_FINISHED},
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

/* A trace with the clock's readings left out: a run in real time and one in
 * virtual time reach the same events at different times. */
std::string untimed_trace(const RunResult &r)
{
    static const std::regex clock_reading(" time=[0-9]+");
    return std::regex_replace(comparable_trace(r), clock_reading, "");
}

TEST(Recording, ACancelRecordedInOneTimeReplaysInTheOther)
{
    /* Four paced copies of two blocks each; the cancel comes as the third
     * begins. In real time a block's pacing polls the queue as often as the
     * clock allows, in virtual time three times: the recording must say
     * where the cancel came in terms of neither. */
    struct Case {
        const char *recorded_in, *replayed_in;
    } cases[] = {
        {"real", "virtual"},
        {"virtual", "real"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("recorded in ") + c.recorded_in + " time, replayed in " + c.replayed_in);
        Scenario first, second;
        std::string manifest = "title \"Paced\"\npacing on\n";
        for (int i = 1; i <= 4; i++) {
            std::string name = "PART" + std::to_string(i) + ".BIN";
            first.write_file(name, noise(40000, (uint32_t)i));
            manifest += "file source=" + name + " dest=C:\\APP\\" + name + "\n";
        }
        std::string installer = first.pack(manifest);
        ASSERT_FALSE(installer.empty()) << first.pack_error();

        RunOptions o;
        o.input = "when text 3829 contains \"PART3\" button Cancel\n";
        std::string path = first.root() + "/recorded.input";
        o.environment = {{"W16_RECORD", path}, {"W16_TIME", c.recorded_in}};
        RunResult recorded = first.run(installer, o);
        std::string recording = read_host_file(path);
        ASSERT_EQ(recorded.exit_code, STATUS_ABORTED) << recorded.err << recorded.trace_text();
        ASSERT_TRUE(first.exists("C:\\APP\\PART2.BIN"));
        ASSERT_FALSE(first.exists("C:\\APP\\PART3.BIN")) << "the cancel came in the third copy";

        RunOptions replay_options;
        replay_options.input = recording;
        replay_options.environment = {{"W16_TIME", c.replayed_in}};
        RunResult replay = second.run(copy_installer(second, installer), replay_options);
        EXPECT_EQ(replay.exit_code, STATUS_ABORTED) << replay.err << "\nrecorded:\n" << recording;
        EXPECT_EQ(second.list("C:\\APP"), first.list("C:\\APP")) << recording;
        EXPECT_EQ(second.read("C:\\APP\\INSTALL.LOG"), first.read("C:\\APP\\INSTALL.LOG"));
        EXPECT_EQ(untimed_trace(replay), untimed_trace(recorded)) << recording;
        EXPECT_TRUE(replay.events("input-unused").empty()) << recording;
    }
}

} // namespace
