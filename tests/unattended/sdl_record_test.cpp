/*
 * sdl_record_test.cpp: the example installer in an SDL window under Xvfb,
 * answered by key presses that xdotool sends to the window. Recorded with
 * W16_RECORD and replayed headless on a fresh machine, the run installs the
 * same tree and writes the same INSTALL.LOG. And a SIGTERM while a box waits
 * in the window ends the run: nobody has to answer it. Skips when Xvfb
 * cannot start.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "example_window.h"

namespace {

class SdlRecord : public ExampleWindow {};

TEST_F(SdlRecord, ARunInTheWindowReplaysHeadlessToTheSameInstall)
{
    RunningInstaller running = start_in_window();
    /* Each key press waits until the recording describes the box or dialog
     * it is meant for. */
    struct Step {
        int window;
        const char *keys;
        bool ends_run;   /* the window may be gone before xdotool is done with it */
    } steps[] = {
        {1, "key Return", false},                  /* the welcome box: OK */
        {2, "type 'C:\\TOOLS'", false},           /* the directory prompt (its text is selected) */
        {2, "key Return", false},
        {3, "key Return", false},                  /* a Program Manager group: Yes */
        {4, "type 'Tools'", false},                /* its name */
        {4, "key Return", false},
        {5, "key n", true},                        /* view the read-me: No, by its mnemonic */
    };
    for (const Step &step : steps) {
        ASSERT_TRUE(wait_for_window(step.window)) << step.keys << "\n" << read_host_file(recording);
        /* The last key ends the run, which destroys the window while
         * xdotool may still be sending to it (BadWindow); whether the key
         * arrived shows in the run's outcome below. */
        bool sent = keys(step.keys);
        if (!step.ends_run) {
            ASSERT_TRUE(sent) << step.keys;
        }
    }
    RunResult in_window = s.finish(running);
    ASSERT_FALSE(in_window.timed_out);
    ASSERT_EQ(in_window.exit_code, STATUS_FINISHED) << in_window.err << in_window.trace_text();
    ASSERT_TRUE(s.exists("C:\\TOOLS\\DEMO.EXE"));
    std::string recorded = read_host_file(recording);

    Scenario headless;
    std::string copy = headless.write_file("SETUP.EXE", read_host_file(installer));
    chmod(copy.c_str(), 0755);
    RunResult replay = headless.run(copy, recorded);
    EXPECT_EQ(replay.exit_code, STATUS_FINISHED) << replay.err << "\nrecorded:\n" << recorded;
    EXPECT_EQ(installed_tree(headless), installed_tree(s)) << recorded;
    EXPECT_EQ(headless.read("C:\\TOOLS\\INSTALL.LOG"), s.read("C:\\TOOLS\\INSTALL.LOG"));
    EXPECT_EQ(comparable_trace(replay), comparable_trace(in_window)) << recorded;
}

TEST_F(SdlRecord, ASigtermWhileABoxWaitsInTheWindowEndsTheRun)
{
    RunningInstaller running = start_in_window();
    ASSERT_TRUE(wait_for_window(1));
    ASSERT_EQ(kill(running.pid, SIGTERM), 0);
    RunResult r = s.finish(running);
    ASSERT_FALSE(r.timed_out) << "a box still waited for an answer";
    EXPECT_EQ(r.exit_code, STATUS_ABORTED) << r.err << r.trace_text();
    std::vector<TraceLine> boxes = r.events("msgbox");
    ASSERT_EQ(boxes.size(), 2u) << r.trace_text();
    EXPECT_EQ(boxes[0].get("answer"), "Cancel");
    EXPECT_EQ(boxes[1].get("text"), "Installation Aborted!");
    EXPECT_TRUE(s.temp_files("MIA").empty());
}

} // namespace
