/*
 * signals_test.cpp: signals sent to an installer while it copies a large
 * file in real time. SIGINT, SIGTERM and SIGHUP cancel the installation at
 * once: no box waits, the old destination stays, no partial or temporary
 * file is left, and the exit status says aborted. A fatal signal still
 * takes the temporary script file with it.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "unattended_fixture.h"

namespace {

class Signals : public ::testing::Test {
protected:
    Scenario s;
    std::string installer;
    const std::string old_content = "the old BIG.BIN\r\n";

    void SetUp() override
    {
        installer = pack_slow_copy(s);
        s.write_file("../APP/BIG.BIN", old_content);
    }
};

TEST_F(Signals, AStopSignalCancelsTheCopyAtOnce)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::string name = sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
        std::string report = s.root() + "/" + name + ".json";
        RunOptions o;
        o.environment = {{"W16_REPORT", report}};
        RunningInstaller running = start_copying(s, installer, o);
        ASSERT_EQ(kill(running.pid, sig), 0);
        RunResult r = s.finish(running);
        /* The copy would take half a minute: the run ended long before. */
        ASSERT_FALSE(r.timed_out) << name;
        EXPECT_EQ(r.exit_code, STATUS_ABORTED) << name << "\n" << r.err << r.trace_text();
        EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{"install16: " + name + ": cancelling the installation",
                                                             "install16: Install: Installation Aborted!"}))
            << name;
        EXPECT_EQ(r.boxes(), std::vector<std::string>{"Install: Installation Aborted!"}) << name;
        EXPECT_EQ(r.events_where("input", "action", "stop").size(), 1u) << name << ": the box was answered";
        EXPECT_TRUE(s.read("C:\\APP\\BIG.BIN") == old_content) << name;
        EXPECT_FALSE(s.exists("C:\\APP\\AFTER.TXT")) << name;
        EXPECT_FALSE(s.exists("C:\\APP\\MIRDINST.%$C")) << name;
        EXPECT_TRUE(s.temp_files("MI").empty()) << name;
        ReportCheck check = check_report(report);
        ASSERT_TRUE(check.valid) << check.problems;
        EXPECT_EQ(check.facts[0], "outcome aborted 1 Installation Aborted!");
        EXPECT_EQ(check.facts[1], "signal " + name);
    }
}

TEST_F(Signals, AFatalSignalTakesTheScriptFileWithIt)
{
    RunningInstaller running = start_copying(s, installer, RunOptions());
    ASSERT_EQ(s.temp_files("MIA").size(), 1u);
    ASSERT_EQ(kill(running.pid, SIGABRT), 0);
    RunResult r = s.finish(running);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 128 + SIGABRT) << "the signal goes on as it would have";
    EXPECT_TRUE(s.temp_files("MIA").empty());
    EXPECT_TRUE(s.read("C:\\APP\\BIG.BIN") == old_content);
}

} // namespace
