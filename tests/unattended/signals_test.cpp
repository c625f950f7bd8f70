/*
 * signals_test.cpp: signals sent to an installer while it copies a large
 * file in real time. SIGINT, SIGTERM and SIGHUP cancel the installation at
 * once: no box waits, the old destination stays, no partial or temporary
 * file is left, and the exit status says aborted. A second stop signal and
 * SIGQUIT end the run at once, and a fatal signal ends it as it would, each
 * taking the temporary files and the half-written copy with it.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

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

TEST_F(Signals, ACopyToAFreeDestinationLeavesNoInPlaceFileHoweverTheRunEnds)
{
    /* Nothing stands under the in-place name while the copy is written
     * (unless the host makes no file without a name), not even after a
     * SIGKILL, which no program can clean up after. */
    const struct {
        const char *faults;
        int sig;
        bool named_while_copying;
    } cases[] = {
        {"", SIGKILL, false},
        {"", SIGTERM, false},
        {"unnamed=refused", SIGTERM, true},
    };
    for (const auto &c : cases) {
        std::string where = std::string(c.faults) + " " + strsignal(c.sig);
        if (s.exists("C:\\APP\\BIG.BIN")) {
            ASSERT_EQ(unlink(s.host_path("C:\\APP\\BIG.BIN").c_str()), 0);
        }
        RunOptions o;
        o.environment = {{"W16_FAULTS", c.faults}};
        RunningInstaller running = start_copying(s, installer, o);
        EXPECT_EQ(s.exists("C:\\APP\\MIRDINST.%$C"), c.named_while_copying) << where;
        ASSERT_EQ(kill(running.pid, c.sig), 0);
        RunResult r = s.finish(running);
        ASSERT_FALSE(r.timed_out) << where;
        EXPECT_FALSE(s.exists("C:\\APP\\MIRDINST.%$C")) << where;
        EXPECT_FALSE(s.exists("C:\\APP\\BIG.BIN")) << where;
        EXPECT_FALSE(s.exists("C:\\APP\\AFTER.TXT")) << where;
    }
}

TEST_F(Signals, AnEndAtOnceTakesTheTemporaryFilesAndTheHalfWrittenCopyWithIt)
{
    struct Case {
        const char *what;
        std::vector<int> signals;      /* sent one right behind the other */
        int status;
    } cases[] = {
        /* Two different signals, so that the second is not merged into
         * the first while it is pending. */
        {"a second stop signal", {SIGTERM, SIGINT}, 128 + SIGINT},
        {"SIGQUIT", {SIGQUIT}, 128 + SIGQUIT},
        {"SIGABRT", {SIGABRT}, 128 + SIGABRT},
    };
    for (const Case &c : cases) {
        RunningInstaller running = start_copying(s, installer, RunOptions());
        ASSERT_TRUE(s.exists("C:\\APP\\MIRDINST.%$C")) << c.what << ": the copy is being written";
        ASSERT_EQ(s.temp_files("MIA").size(), 1u) << c.what << ": and the script file is there";
        for (int sig : c.signals)
            ASSERT_EQ(kill(running.pid, sig), 0);
        RunResult r = s.finish(running);
        ASSERT_FALSE(r.timed_out) << c.what;
        if (c.signals.size() == 2) {
            /* The second of the two ends the run; when both are pending at
             * once, the kernel chooses which it hands over second. */
            EXPECT_TRUE(r.exit_code == 128 + c.signals[0] || r.exit_code == 128 + c.signals[1])
                << c.what << ": the signal goes on as it would have (" << r.exit_code << ")\n" << r.err;
        } else {
            EXPECT_EQ(r.exit_code, c.status) << c.what << ": the signal goes on as it would have\n" << r.err;
        }
        EXPECT_FALSE(s.exists("C:\\APP\\MIRDINST.%$C")) << c.what;
        EXPECT_TRUE(s.temp_files("MI").empty()) << c.what;
        EXPECT_TRUE(s.read("C:\\APP\\BIG.BIN") == old_content) << c.what;
    }
}

} // namespace
