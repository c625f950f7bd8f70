/*
 * terminal_test.cpp: installers asked on a terminal (a pseudo-terminal, as
 * in a terminal window with no desktop): the example answered by keys
 * installs the tree, and writes the report and the trace, that a headless
 * run given the same answers does, and its recording replays headless; a
 * prompt's line editing; the Insert New Disk prompt; the progress line;
 * Ctrl+C; the line that sums up the run, and W16_QUIET.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <csignal>
#include <regex>
#include <sys/stat.h>
#include <termios.h>

#include "unattended_fixture.h"

namespace {

const char *const ENTER = "\r";
const char *const CTRL_U = "\x15";

/* A run on the terminal: started, then driven step by step. */
struct TerminalRun {
    Scenario &s;
    RunningInstaller running;

    TerminalRun(Scenario &scenario, const std::string &installer, RunOptions options) : s(scenario)
    {
        options.terminal = true;
        running = s.start(installer, options);
    }
    /* Waits until the terminal shows `text`, then types `keys`. */
    bool answer(const std::string &text, const std::string &keys)
    {
        if (!terminal_wait_for(running, text)) {
            ADD_FAILURE() << "the terminal never showed \"" << text << "\"; it showed:\n" << running.screen;
            return false;
        }
        terminal_type(running, keys);
        return true;
    }
    RunResult finish() { return s.finish(running); }
};

/* The answers of the example's questions, for the terminal and as input. */
struct ExampleAnswers {
    std::vector<std::pair<std::string, std::string>> keys;   /* what the terminal shows, what is typed */
    std::string input;                                        /* the same answers as W16_INPUT */
};

const ExampleAnswers TOOLS_ANSWERS = {
    {
        {"[O]K  [C]ancel  (Enter: OK)", ENTER},
        {"Install to: C:\\DEMO", std::string(CTRL_U) + "C:\\TOOLS" + ENTER},
        {"[Y]es  [N]o  [C]ancel", "\x1by"},                   /* Alt+Y */
        {"Group name: Demo Notepad", std::string(" Tools") + ENTER},
        {"View the read-me file now?", "\x1b[C\r"},           /* Right, to No, and Enter */
    },
    "box \"Demo Notepad Setup\" OK\n"
    "edit 1000 \"C:\\\\TOOLS\"\nbutton OK\n"
    "box \"Demo Notepad Setup\" Yes\n"
    "edit 1000 \"Demo Notepad Tools\"\nbutton OK\n"
    "box \"Demo Notepad Setup\" No\n",
};

TEST(Terminal, KeysOnTheTerminalMakeTheRunThatTheSameAnswersMakeHeadless)
{
    Scenario term, headless, replayed;
    std::string installer = pack_example(term);
    add_notepad_stand_in(term);
    RunOptions o;
    std::string recording = term.root() + "/terminal.input";
    o.environment = {{"W16_REPORT", term.root() + "/report.json"}, {"W16_RECORD", recording}};
    TerminalRun run(term, installer, o);
    for (const auto &[shown, keys] : TOOLS_ANSWERS.keys)
        ASSERT_TRUE(run.answer(shown, keys));
    RunResult t = run.finish();
    ASSERT_EQ(t.exit_code, STATUS_FINISHED) << t.err << t.trace_text();

    /* What the terminal showed: each question with its caption and texts,
     * the answer after it, the progress line, and the summary. */
    for (const char *shown : {
             "\r\nDemo Notepad Setup\r\n------------------\r\nWelcome to Demo Notepad 1.0.\r\n\r\nThis program",
             "[O]K  [C]ancel\x1b[K -> OK\r\n",
             "Setup installs Demo Notepad into the directory below.",
             "(Enter: OK, Escape: Cancel)\r\n",
             "\rInstall to: C:\\TOOLS\x1b[K -> OK\r\n",
             "\rInstalling [", "] 100%  Copying ",
             "[Y]es  [N]o  [C]ancel\x1b[K -> Yes\r\n",
             "\rGroup name: Demo Notepad Tools\x1b[K -> OK\r\n",
             "[Y]es  [N]o  (Enter: No)",
             "[Y]es  [N]o\x1b[K -> No\r\n",
         })
        EXPECT_NE(t.err.find(shown), std::string::npos) << "missing: " << shown << "\nin:\n" << t.err;
    EXPECT_EQ(t.err.find("Press the OK button"), std::string::npos) << "how to use the mouse is left out";
    std::string summary = "install16: finished: 5 files installed: 4 in C:\\TOOLS (" + term.prefix() +
                          "/drive_c/TOOLS), 1 in C:\\WINDOWS\\SYSTEM (" + term.prefix() +
                          "/drive_c/windows/system)\r\n";
    EXPECT_NE(t.err.find(summary), std::string::npos) << t.err;

    std::string headless_installer = pack_example(headless);
    add_notepad_stand_in(headless);
    RunOptions h;
    h.input = TOOLS_ANSWERS.input;
    h.environment = {{"W16_REPORT", headless.root() + "/report.json"}};
    RunResult r = headless.run(headless_installer, h);
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err << r.trace_text();
    EXPECT_EQ(r.err, "") << "answered by the input: nothing to say";

    EXPECT_EQ(installed_tree(term), installed_tree(headless));
    EXPECT_EQ(comparable_trace(t), comparable_trace(r));
    ReportCheck on_terminal = check_report(term.root() + "/report.json");
    ReportCheck given = check_report(headless.root() + "/report.json");
    EXPECT_TRUE(on_terminal.valid) << on_terminal.problems;
    EXPECT_EQ(on_terminal.facts, given.facts);

    /* What was recorded on the terminal replays headless. */
    std::string replayed_installer = pack_example(replayed);
    add_notepad_stand_in(replayed);
    RunResult again = replayed.run(replayed_installer, read_host_file(recording));
    EXPECT_EQ(again.exit_code, STATUS_FINISHED) << again.err;
    EXPECT_EQ(installed_tree(replayed), installed_tree(term));
    EXPECT_TRUE(again.events("input-unused").empty());
}

/* A prompt of its own, without a directory to check: its value is in the
 * trace as typed. */
std::string pack_name_prompt(Scenario &s)
{
    std::string installer = s.pack("title \"Names\"\n"
                                   "prompt macro=%NAME% default=C:\\DEMO label=\"Name:\" title=\"Your name\" "
                                   "description=\"Type it below.\"\n");
    EXPECT_FALSE(installer.empty()) << s.pack_error();
    return installer;
}

TEST(Terminal, APromptsAnswerIsEditedOnOneLine)
{
    const std::string LEFT = "\x1b[D", RIGHT = "\x1b[C", HOME = "\x1b[H", END = "\x1b[F";
    struct Case {
        const char *what;
        std::string keys;            /* typed after the prompt shows, before Enter */
        std::string value;           /* the answer, as the trace shows the code page's text: UTF-8 */
        std::string shown;           /* the answer line as the terminal shows it at the end */
    } cases[] = {
        {"typing goes to the end", "X", "C:\\DEMOX", "C:\\DEMOX"},
        {"the arrows move in the text", LEFT + LEFT + "X" + RIGHT + "Y", "C:\\DEXMYO", "C:\\DEXMYO"},
        {"Home and End, also as ESC [ 1 ~ and ESC O F", HOME + "A" + END + "B" + "\x1b[1~" + "C" + "\x1bOF" + "D",
         "CAC:\\DEMOBD", "CAC:\\DEMOBD"},
        {"Backspace, as DEL and as BS", "\x7f\x7f\x08", "C:\\D", "C:\\D"},
        {"Delete", HOME + "\x1b[3~", ":\\DEMO", ":\\DEMO"},
        {"Ctrl+U deletes to the start", LEFT + LEFT + CTRL_U + "NE", "NEMO", "NEMO"},
        {"Ctrl+K deletes to the end", HOME + RIGHT + RIGHT + "\x0b", "C:", "C:"},
        {"Ctrl+A, Ctrl+F and Ctrl+D", "\x01\x06\x04", "C\\DEMO", "C\\DEMO"},
        {"Shift+Left selects, a key replaces it", "\x1b[1;2D\x1b[1;2D" "Z", "C:\\DEZ", "C:\\DEZ"},
        {"UTF-8 typed is the code page's", std::string(CTRL_U) + "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xC3\xA9 \xE2\x82\xAC",
         "Caf\xC3\xA9 \xE2\x82\xAC"},
        {"characters the code page lacks are dropped", std::string(CTRL_U) + "a\xE2\x86\x92z", "az", "az"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        TerminalRun run(s, pack_name_prompt(s), RunOptions());
        ASSERT_TRUE(run.answer("Name: C:\\DEMO", c.keys + ENTER));
        RunResult r = run.finish();
        EXPECT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
        std::vector<TraceLine> ends = r.events("dialog-end");
        ASSERT_EQ(ends.size(), 1u) << r.err;
        EXPECT_EQ(ends[0].get("value"), c.value);
        EXPECT_NE(r.err.find("\rName: " + c.shown + "\x1b[K -> OK\r\n"), std::string::npos) << r.err;
    }
}

TEST(Terminal, WithoutAUtf8LocaleTextIsAscii)
{
    Scenario s;
    RunOptions o;
    o.environment = {{"LANG", "C"}};
    TerminalRun run(s, pack_name_prompt(s), o);
    ASSERT_TRUE(run.answer("Name: C:\\DEMO", std::string(CTRL_U) + "Caf\xC3\xA9" + ENTER));
    RunResult r = run.finish();
    EXPECT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
    EXPECT_EQ(r.events("dialog-end").at(0).get("value"), "Caf\xC3\xA9") << "typed in UTF-8 all the same";
    EXPECT_NE(r.err.find("\rName: Caf?\x1b[K -> OK\r\n"), std::string::npos) << r.err;
}

/* Escape is Cancel; an empty answer keeps the prompt (the installer's own
 * rule), and the terminal waits for more. */
TEST(Terminal, EscapeCancelsAndAnEmptyAnswerIsAskedAgain)
{
    Scenario s;
    TerminalRun run(s, pack_name_prompt(s), RunOptions());
    ASSERT_TRUE(run.answer("Name: C:\\DEMO", std::string(CTRL_U) + ENTER + "kept"));
    ASSERT_TRUE(run.answer("\rName: kept\x1b[K", "\x1b"));
    ASSERT_TRUE(run.answer("Installation Aborted!", ENTER));
    RunResult r = run.finish();
    EXPECT_EQ(r.exit_code, STATUS_ABORTED) << r.err;
    std::vector<TraceLine> ends = r.events("dialog-end");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].get("result"), "2");
    EXPECT_EQ(ends[0].get("value"), "kept");
    EXPECT_NE(r.err.find("\rName: kept\x1b[K -> Cancel\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("install16: the installation did not finish; it stopped before it copied any file: no "
                         "file was installed\r\n"),
              std::string::npos)
        << r.err;
}

TEST(Terminal, CtrlCCancelsAsItDoesHeadless)
{
    Scenario s;
    std::string installer = pack_example(s);
    TerminalRun run(s, installer, RunOptions());
    ASSERT_TRUE(run.answer("[O]K  [C]ancel", "\x03"));   /* the terminal makes it SIGINT */
    RunResult r = run.finish();
    EXPECT_EQ(r.exit_code, STATUS_ABORTED) << r.err;
    EXPECT_EQ(r.events("signal").size(), 1u);
    EXPECT_NE(r.err.find("\r\ninstall16: SIGINT: cancelling the installation\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[O]K  [C]ancel\x1b[K -> Cancel\r\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Installation Aborted!"), std::string::npos) << r.err;
}

/* Keys are read one by one without echo only while a question waits; the
 * terminal has its own mode again at every end, also one that comes at
 * once (a second Ctrl+C while the box waits). */
TEST(Terminal, TheTerminalGetsItsOwnModeBack)
{
    struct Case {
        const char *what;
        std::string keys;
        std::vector<int> signals;    /* sent one right behind the other, different so as not to merge */
        int status;
    } cases[] = {
        {"answers", ENTER + std::string("\x1b"), {}, STATUS_ABORTED},    /* OK, then Escape at the prompt */
        {"a second stop signal", "", {SIGTERM, SIGINT}, 128 + SIGINT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        std::string installer = pack_example(s);
        TerminalRun run(s, installer, RunOptions());
        ASSERT_TRUE(run.answer("[O]K  [C]ancel  (Enter: OK)", c.keys));
        for (int sig : c.signals)
            ASSERT_EQ(kill(run.running.pid, sig), 0);
        if (c.signals.empty()) {
            ASSERT_TRUE(run.answer("Installation Aborted!", ENTER));
        }
        terminal_wait_for(run.running, std::string(1, '\0'), 20000);   /* to its end */
        struct termios mode;
        ASSERT_EQ(0, tcgetattr(run.running.terminal, &mode));
        EXPECT_TRUE(mode.c_lflag & ICANON);
        EXPECT_TRUE(mode.c_lflag & ECHO);
        EXPECT_TRUE(mode.c_iflag & ICRNL);
        RunResult r = run.finish();
        if (c.signals.size() == 2) {
            /* The second of two signals ends the run, and which of the two
             * the kernel hands over second when both are pending at once
             * is its own choice. */
            EXPECT_TRUE(r.exit_code == 128 + c.signals[0] || r.exit_code == 128 + c.signals[1])
                << r.exit_code << "\n" << r.err;
        } else {
            EXPECT_EQ(r.exit_code, c.status) << r.err;
        }
    }
}

/* With W16_INPUT its rules hold, and the terminal shows what was answered. */
TEST(Terminal, WithInputTheTerminalShowsTheAnswersGiven)
{
    Scenario s;
    std::string installer = pack_example(s);
    add_notepad_stand_in(s);
    RunOptions o;
    o.environment = {{"W16_INPUT", "defaults"}};
    TerminalRun run(s, installer, o);
    RunResult r = run.finish();
    EXPECT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
    for (const char *shown : {"[O]K  [C]ancel\x1b[K -> OK\r\n", "\rInstall to: C:\\DEMO\x1b[K -> OK\r\n",
                              "[Y]es  [N]o  [C]ancel\x1b[K -> Yes\r\n", "[Y]es  [N]o\x1b[K -> Yes\r\n"})
        EXPECT_NE(r.err.find(shown), std::string::npos) << "missing: " << shown << "\nin:\n" << r.err;
}

/* A terminal that goes away (its window shut while SIGHUP is ignored, as
 * under nohup) leaves nobody to ask: the rules of a headless run answer. */
TEST(Terminal, WhenTheTerminalIsGoneTheHeadlessRulesAnswer)
{
    Scenario s;
    std::string installer = pack_example(s);
    RunOptions o;
    o.nohup = true;
    TerminalRun run(s, installer, o);
    ASSERT_TRUE(terminal_wait_for(run.running, "[O]K  [C]ancel"));
    terminal_hang_up(run.running);
    RunResult r = run.finish();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, STATUS_ABORTED);
    std::vector<TraceLine> boxes = r.events("msgbox");
    ASSERT_EQ(boxes.size(), 2u) << r.trace_text();
    EXPECT_EQ(boxes[0].get("answer"), "Cancel");
    EXPECT_EQ(r.events_where("input", "action", "auto Escape").size(), 2u);
}

/* The disk prompt is a prompt like the others: the directory is typed. */
TEST(Terminal, TheNextDiskIsAskedForOnTheTerminal)
{
    Scenario s;
    std::string installer = pack_example(s);
    std::string manifest = read_host_file(std::string(I16_EXAMPLES) + "/demo.manifest");
    size_t size = read_host_file(installer).size();
    size_t at = manifest.find("volume-size 0");
    ASSERT_NE(at, std::string::npos);
    manifest.replace(at, 13, "volume-size " + std::to_string(size - 600));
    std::string volumes = s.pack(manifest, "DISKS.EXE");
    ASSERT_FALSE(volumes.empty()) << s.pack_error();
    std::string disk2 = s.work() + "/disk2";
    std::filesystem::create_directories(disk2);
    std::filesystem::rename(s.work() + "/DISKS.W02", disk2 + "/DISKS.W02");
    add_notepad_stand_in(s);

    TerminalRun run(s, volumes, RunOptions());
    ASSERT_TRUE(run.answer("[O]K  [C]ancel", ENTER));
    ASSERT_TRUE(run.answer("Install to: C:\\DEMO", ENTER));
    ASSERT_TRUE(run.answer("Insert New Disk\r\n---------------\r\nPlace installation disk #2 into the floppy drive "
                           "and press the OK button.",
                           ""));
    std::string dos_disk2 = "Z:" + disk2;
    std::replace(dos_disk2.begin(), dos_disk2.end(), '/', '\\');
    ASSERT_TRUE(run.answer("Source Pathname: ", std::string(CTRL_U) + dos_disk2 + ENTER));
    ASSERT_TRUE(run.answer("[Y]es  [N]o  [C]ancel", "n"));
    ASSERT_TRUE(run.answer("View the read-me file now?", "n"));
    RunResult r = run.finish();
    EXPECT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
    EXPECT_TRUE(s.exists("C:\\WINDOWS\\SYSTEM\\DEMOCTL.DLL")) << r.err;
}

/* The summary on a terminal, whatever the display, and W16_QUIET. */
TEST(Terminal, TheRunEndsWithALineThatSumsItUp)
{
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, std::string>> environment;
        std::string line;            /* the last line; empty: none */
    } cases[] = {
        {"finished", {{"W16_DISPLAY", "headless"}, {"W16_INPUT", "defaults"}},
         "install16: finished: 5 files installed: 4 in C:\\DEMO ($C/DEMO), 1 in C:\\WINDOWS\\SYSTEM "
         "($C/windows/system)"},
        {"quiet", {{"W16_DISPLAY", "headless"}, {"W16_INPUT", "defaults"}, {"W16_QUIET", "1"}}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        std::string installer = pack_example(s);
        add_notepad_stand_in(s);
        RunOptions o;
        o.environment = c.environment;
        TerminalRun run(s, installer, o);
        RunResult r = run.finish();
        EXPECT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
        std::string line = c.line;
        for (size_t at; (at = line.find("$C")) != std::string::npos;)
            line.replace(at, 2, s.prefix() + "/drive_c");
        EXPECT_EQ(r.err, line.empty() ? "" : line + "\r\n");
    }

    /* A run stopped in the middle says how far it got: a slow copy
     * cancelled half way, when only the log was written. How far beyond
     * the half the copy gets before the cancel is taken depends on where
     * the archive's reads fall, and so on the stub's size: at least 50% and
     * short of the end. */
    Scenario s;
    std::string installer = pack_slow_copy(s);
    RunOptions o;
    o.environment = {{"W16_DISPLAY", "headless"}};
    o.input = "at percent 50 button Cancel\nbox OK\n";
    TerminalRun run(s, installer, o);
    RunResult r = run.finish();
    EXPECT_EQ(r.exit_code, STATUS_ABORTED) << r.err;
    std::smatch stopped;
    ASSERT_TRUE(std::regex_search(r.err, stopped, std::regex("install16: the installation did not finish; it stopped at "
                                                              "([0-9]+)% of the copying")))
        << r.err;
    EXPECT_GE(std::stoi(stopped[1]), 50) << r.err;
    EXPECT_LT(std::stoi(stopped[1]), 100) << r.err;
    EXPECT_NE(r.err.find("% of the copying: 1 file installed: 1 in C:\\APP (" + s.prefix() + "/drive_c/APP)\r\n"),
              std::string::npos)
        << r.err;
}

} // namespace
