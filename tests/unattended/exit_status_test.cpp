/*
 * exit_status_test.cpp: what a script running an installer learns from it:
 * the exit status (0 only for a finished installation, 1 for one that was
 * cancelled, failed or met a damaged installer) and, headless, the error and
 * outcome boxes as lines on stderr; the SDL display without a display
 * server, which ends the run at once instead of waiting for nobody; and
 * the files a run that cannot go on as scripted leaves: none.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/noise.h"
#include "unattended_fixture.h"

namespace {

typedef std::vector<std::string> Lines;

const std::string ABORTED_LINE = "install16: Install: Installation Aborted!";
const std::string CORRUPT_LINE = "install16: Error: Corrupt installation file.";

/* The installer's bytes with the first block of its compressed script made
 * invalid (block type 3). */
std::string damage_script(std::string bytes)
{
    size_t marker = bytes.find(ARCHIVE_OFFSET_MARKER);
    EXPECT_NE(marker, std::string::npos);
    uint32_t offset = get_u32((const uint8_t *)bytes.data() + marker + ARCHIVE_OFFSET_MARKER_LENGTH);
    bytes[offset + 4] = (char)(bytes[offset + 4] | 0x06);
    return bytes;
}

TEST(ExitStatus, FinishedAbortedDamagedAndTruncatedInstallers)
{
    Scenario s;
    std::string example = pack_example(s);
    add_notepad_stand_in(s);
    std::string bytes = read_host_file(example);
    struct Case {
        const char *what;
        std::string installer;      /* the bytes; empty: the example as packed */
        const char *input;          /* W16_INPUT: a file's content, or "defaults" */
        int status;
        Lines err;
    } cases[] = {
        {"finished", "", "defaults", STATUS_FINISHED, {}},
        {"cancelled", "", "box \"Demo Notepad Setup\" Cancel\n", STATUS_ABORTED, {ABORTED_LINE}},
        {"damaged", damage_script(bytes), "defaults", STATUS_ABORTED, {CORRUPT_LINE, ABORTED_LINE}},
        /* Cut inside the data area: the script runs until the last file. */
        {"truncated", bytes.substr(0, bytes.size() - 600), "defaults", STATUS_ABORTED, {CORRUPT_LINE, ABORTED_LINE}},
    };
    for (const Case &c : cases) {
        std::string installer = example;
        if (!c.installer.empty()) {
            installer = s.write_file(std::string(c.what) + ".EXE", c.installer);
            chmod(installer.c_str(), 0755);
        }
        RunOptions o;
        if (std::string(c.input) == "defaults")
            o.environment = {{"W16_INPUT", "defaults"}};
        else
            o.input = c.input;
        RunResult r = s.run(installer, o);
        EXPECT_FALSE(r.timed_out) << c.what;
        EXPECT_EQ(r.exit_code, c.status) << c.what << "\n" << r.trace_text();
        EXPECT_EQ(lines_of(r.err), c.err) << c.what;
        EXPECT_TRUE(s.temp_files("MIA").empty()) << c.what;
    }
}

TEST(ExitStatus, AnErrorIsOnStderrEvenWhenTheRunCannotGoOnAfterIt)
{
    /* The run ends at the error box (its input does not fit it); the
     * error was told before that. */
    Scenario s;
    std::string installer = s.pack("title \"T\"\nrun program=C:\\NOWHERE.EXE\n");
    RunResult r = s.run(installer, "box Yes\n");
    EXPECT_EQ(r.exit_code, 3) << r.trace_text();
    Lines err = lines_of(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], "install16: Error: Could not execute program.");
}

TEST(ExitStatus, ADisplayThatCannotBeHadEndsAtOnce)
{
    Scenario s;
    std::string installer = pack_example(s);
    struct Case {
        const char *what;
        const char *display;        /* W16_DISPLAY */
        const char *server;         /* DISPLAY */
        int status;
        const char *says;           /* what stderr's first line begins with */
    } cases[] = {
        {"sdl, no server named", "sdl", "", 4, "install16: W16_DISPLAY=sdl, but no display server is named"},
        {"sdl, a server that is not there", "sdl", ":1999", 4,
         "install16: W16_DISPLAY=sdl, but no window can be opened"},
        /* auto runs headless: the welcome box gets Escape, which cancels. */
        {"auto, no server named", "auto", "", STATUS_ABORTED, "install16: Install: Installation Aborted!"},
        /* stdin and stderr are files here: nobody at a terminal to ask. */
        {"terminal, not on a terminal", "terminal", "", 4,
         "install16: W16_DISPLAY=terminal, but stdin and stderr are not both a terminal"},
    };
    for (const Case &c : cases) {
        RunOptions o;
        /* The host's display libraries keep allocations to the end, which
         * LeakSanitizer would report as the stub's. */
        o.environment = {{"W16_DISPLAY", c.display}, {"DISPLAY", c.server}, {"WAYLAND_DISPLAY", ""},
                         {"SDL_VIDEODRIVER", ""}, {"ASAN_OPTIONS", "detect_leaks=0"}};
        o.timeout_seconds = 20;
        RunResult r = s.run(installer, o);
        EXPECT_FALSE(r.timed_out) << c.what;
        EXPECT_EQ(r.exit_code, c.status) << c.what << "\n" << r.err;
        Lines err = lines_of(r.err);
        bool said = false;
        for (const std::string &line : err)
            said |= line.rfind(c.says, 0) == 0;
        EXPECT_TRUE(said) << c.what << ": " << r.err;
        EXPECT_TRUE(s.temp_files("MIA").empty()) << c.what;
    }
}

/* A headless run without W16_INPUT, a window or a terminal answers its
 * questions itself: each one is on stderr with the answer it got, the
 * first after a line that says nobody is asked and names the ways to have
 * the defaults or a window; W16_QUIET=1 leaves those lines out, and an
 * input file (which answers as asked) has none of them. */
TEST(ExitStatus, QuestionsAnsweredWithoutAnybodyAreOnStderr)
{
    const std::string NOBODY = "install16: nobody is asked: there is no W16_INPUT, no DISPLAY for a window and no "
                               "terminal, so each question is answered as Escape answers it; W16_INPUT=defaults "
                               "takes every default answer instead";
    const std::string WELCOME = "install16: Demo Notepad Setup: Welcome to Demo Notepad 1.0.\\n\\nThis program "
                                "installs Demo Notepad on your computer. Press OK to go on, or Cancel to leave "
                                "Setup. -> Cancel";
    Scenario s;
    std::string example = pack_example(s);
    std::string prompt = s.pack("title \"Asks\"\n"
                                "message type=OK caption=\"Hello\" text=\"Tab\tand\\nline\"\n"
                                "prompt macro=%APPDIR% default=C:\\APP label=\"Install to:\" title=\"Where\"\n",
                                "ASKS.EXE");
    ASSERT_FALSE(prompt.empty()) << s.pack_error();
    struct Case {
        const char *what;
        std::string installer;
        std::vector<std::pair<std::string, std::string>> environment;
        Lines err;
    } cases[] = {
        {"the welcome box cancelled", example, {}, {NOBODY, WELCOME, ABORTED_LINE}},
        {"quiet", example, {{"W16_QUIET", "1"}}, {ABORTED_LINE}},
        {"an input file", example, {{"W16_INPUT", "/dev/null"}}, {ABORTED_LINE}},
        {"a box and a prompt", prompt, {},
         {NOBODY, "install16: Hello: Tab\\tand\\nline -> OK", "install16: Where: Install to: C:\\APP -> Cancel",
          ABORTED_LINE}},
    };
    for (const Case &c : cases) {
        RunOptions o;
        o.environment = c.environment;
        RunResult r = s.run(c.installer, o);
        EXPECT_EQ(r.exit_code, STATUS_ABORTED) << c.what << "\n" << r.err;
        EXPECT_EQ(lines_of(r.err), c.err) << c.what;
    }
}

TEST(ExitStatus, ARunThatCannotGoOnLeavesNoTemporaryOrHalfWrittenFile)
{
    /* The first file runs from the program file into a volume file that is
     * not there; the disk prompt asks for it. Each input ends the run while
     * the copy is written in place. */
    Scenario s;
    struct stat stub;
    ASSERT_EQ(stat(stub_path().c_str(), &stub), 0);
    uint32_t volume = (uint32_t)((stub.st_size + 511) / 512 * 512 + 16384);
    s.write_file("BIG.BIN", noise(2 * volume, 3));
    std::string installer = s.pack("title \"Volumes\"\nvolume-size " + std::to_string(volume) +
                                   "\nfile source=BIG.BIN dest=C:\\APP\\BIG.BIN\n");
    ASSERT_FALSE(installer.empty()) << s.pack_error();
    ASSERT_EQ(unlink((s.work() + "/SETUP.W02").c_str()), 0);
    struct Case {
        const char *what;
        const char *input;
        int status;
        const char *says;           /* what stderr tells */
    } cases[] = {
        {"an input file with an error", "fly away\n", 2, "line 1: "},
        {"an action that does not fit the disk prompt", "box OK\n", 3, "dialog 106 \"Insert New Disk\""},
        {"a condition that cannot come true at the disk prompt", "at pump 100000 button OK\n", 3,
         "dialog 106 \"Insert New Disk\""},
    };
    for (const Case &c : cases) {
        RunResult r = s.run(installer, c.input);
        EXPECT_EQ(r.exit_code, c.status) << c.what << "\n" << r.err << r.trace_text();
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(s.list("C:\\APP"), std::vector<std::string>{"INSTALL.LOG"}) << c.what;
        EXPECT_TRUE(s.temp_files("MI").empty()) << c.what;
    }
}

} // namespace
