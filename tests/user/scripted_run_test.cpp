/*
 * scripted_run_test.cpp: whole headless runs of demo_program driven by
 * W16_INPUT: through a message box, the prompt dialog and the progress
 * dialog, with the trace recording each step and snapshots showing the
 * screen; and the ends of a run that cannot go on (no input left, a
 * condition that cannot come true, a bad input file).
 */
#include "scenario.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct DemoRun {
    int exit_code = -1;
    std::string out, err, trace;
    std::string dir;
};

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

/* The runs' directories, removed when the tests are done. */
std::vector<std::string> run_dirs;

class RemoveRunDirs : public ::testing::Environment {
public:
    void TearDown() override
    {
        for (const std::string &d : run_dirs)
            std::filesystem::remove_all(d);
    }
};
const auto *const remove_run_dirs = ::testing::AddGlobalTestEnvironment(new RemoveRunDirs);

std::string make_temp_dir()
{
    char tmpl[] = "/tmp/user-run-XXXXXX";
    char *d = mkdtemp(tmpl);
    if (!d)
        return "/tmp";
    run_dirs.push_back(d);
    return d;
}

DemoRun run_demo(const std::string &input, std::vector<std::string> extra_env = {})
{
    DemoRun r;
    r.dir = make_temp_dir();
    std::ofstream(r.dir + "/input.txt") << input;
    std::vector<std::string> env;
    for (char **e = environ; *e; e++) {
        std::string v = *e;
        if (v.rfind("W16_", 0) == 0)
            continue;
        env.push_back(v);
    }
    env.push_back("W16_DISPLAY=headless");
    env.push_back("W16PREFIX=" + r.dir + "/prefix");
    env.push_back("W16_INPUT=" + r.dir + "/input.txt");
    env.push_back("W16_TRACE=" + r.dir + "/trace.txt");
    env.push_back("W16_SNAPSHOTS=" + r.dir);
    /* A variable given here takes the place of the one above. */
    for (auto &e : extra_env) {
        std::string name = e.substr(0, e.find('=') + 1);
        std::erase_if(env, [&name](const std::string &v) { return v.rfind(name, 0) == 0; });
        env.push_back(e);
    }
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, (r.dir + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (r.dir + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char program[] = USER_DEMO_PROGRAM;
    char *argv[] = {program, nullptr};
    pid_t pid;
    if (posix_spawn(&pid, program, &fa, nullptr, argv, envp.data()) != 0)
        return r;
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(r.dir + "/out.txt");
    r.err = read_file(r.dir + "/err.txt");
    r.trace = read_file(r.dir + "/trace.txt");
    return r;
}

/* The trace lines that begin with `event`, in order. */
std::vector<std::string> lines_of(const std::string &trace, const std::string &event)
{
    std::vector<std::string> out;
    std::istringstream s(trace);
    std::string line;
    while (std::getline(s, line))
        if (line.rfind(event + " ", 0) == 0)
            out.push_back(line);
    return out;
}

TEST(ScriptedRun, ThroughBoxPromptAndProgressWithTraceAndSnapshot)
{
    DemoRun r = run_demo("# the whole path\n"
                     "box \"Demo\" Yes\n"
                     "edit 1000 \"C:\\\\GAMES\"\n"
                     "snapshot prompt\n"
                     "button OK\n"
                     "when text 3829 contains \"FILE3\" button Cancel\n"
                     "box OK\n");
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ("answer=6\nprompt=1 value=C:\\GAMES\ncancelled=1 closes=0\nquit=0\n", r.out);
    auto boxes = lines_of(r.trace, "msgbox");
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("msgbox owner=class:DemoMain caption=\"Demo\" text=\"Install the demo?\" buttons=YESNO answer=Yes",
              boxes[0]);
    EXPECT_EQ("msgbox owner=dialog:105 caption=\"Demo\" text=\"Cancelled.\" buttons=OK answer=OK", boxes[1]);
    auto ends = lines_of(r.trace, "dialog-end");
    ASSERT_EQ(1u, ends.size());
    EXPECT_EQ("dialog-end template=106 result=1 value=\"C:\\\\GAMES\"", ends[0]);
    auto opens = lines_of(r.trace, "dialog-open");
    ASSERT_EQ(2u, opens.size());
    EXPECT_EQ("dialog-open template=106 modal=1 owner=class:DemoMain caption=\"Destination\"", opens[0]);
    auto texts = lines_of(r.trace, "dlgitem-text");
    std::vector<std::string> progress;
    for (auto &t : texts)
        if (t.find("window=dialog:105 id=3829") != std::string::npos)
            progress.push_back(t);
    ASSERT_EQ(3u, progress.size()) << "cancelled during the third file";
    EXPECT_EQ("dlgitem-text window=dialog:105 id=3829 text=\"Copying FILE3.TXT\"", progress[2]);
    auto inputs = lines_of(r.trace, "input");
    ASSERT_EQ(6u, inputs.size());
    EXPECT_EQ("input line=6 action=\"when text 3829 contains \\\"FILE3\\\" button Cancel\"", inputs[4]);
    auto captions = lines_of(r.trace, "window-text");
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ("window-text window=class:DemoMain text=\"Demo Setup\"", captions[0]);
    auto fires = lines_of(r.trace, "timer-fire");
    ASSERT_EQ(3u, fires.size());
    EXPECT_EQ("timer-fire window=class:DemoMain id=8297 time=500", fires[0]);

    Picture p;
    ASSERT_TRUE(read_png(r.dir + "/prompt.png", p));
    ASSERT_EQ(640, p.width);
    ASSERT_EQ(480, p.height);
    EXPECT_EQ(0x008000u, p.at(5, 470)) << "the main window's green client";
    EXPECT_EQ(0xFFFFFFu, p.at(320, 3)) << "the main window's caption is inactive under the dialog";
    EXPECT_EQ(0xC0C0C0u, p.at(5, 5)) << "its system-menu box";
    /* The prompt dialog: its caption bar dark blue, the edit field holding
     * the new text, not selected (white field). */
    int blue = 0;
    for (int y = 40; y < 200; y++)
        blue += p.at(320, y) == 0x000080u;
    EXPECT_GT(blue, 10) << "an active caption crosses the middle column";
    EXPECT_TRUE(read_png(r.dir + "/final.png", p)) << "the final snapshot";
}

/* The keyboard and the mouse of a person, scripted: Alt and the underlined
 * letter answer the box, and the prompt dialog is dragged by its caption
 * (from where its template puts it, 157 x 101, below the main window's
 * caption) to 57 x 51, where the snapshot shows it. */
TEST(ScriptedRun, AnAcceleratorAnswersTheBoxAndTheDialogIsDragged)
{
    DemoRun r = run_demo("key Alt+Y\n"
                         "drag 257 111 157 61\n"
                         "snapshot moved\n"
                         "button OK\n"
                         "when text 3829 contains \"FILE3\" button Cancel\n"
                         "box OK\n");
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ("answer=6\nprompt=1 value=C:\\DEMO\ncancelled=1 closes=0\nquit=0\n", r.out);
    EXPECT_EQ((std::vector<std::string>{"window-move window=dialog:106 x=57 y=51"}), lines_of(r.trace, "window-move"));
    Picture p;
    ASSERT_TRUE(read_png(r.dir + "/moved.png", p));
    EXPECT_EQ(0x000080u, p.at(157, 61)) << "the dialog's active caption where the mouse let it go";
    EXPECT_EQ(0x008000u, p.at(40, 200)) << "the main window's green where the dialog was not";
    EXPECT_EQ(0x008000u, p.at(380, 360)) << "and where it was";
}

TEST(ScriptedRun, TheMaximizedWindowCoversALargerScreen)
{
    DemoRun r = run_demo("snapshot first\nbox No\n", {"W16_SCREEN=800x600"});
    EXPECT_EQ(0, r.exit_code) << r.err;
    Picture p;
    ASSERT_TRUE(read_png(r.dir + "/first.png", p));
    ASSERT_EQ(800, p.width);
    ASSERT_EQ(600, p.height);
    EXPECT_EQ(0x008000u, p.at(799, 599)) << "client to the corner";
    EXPECT_EQ(0x008000u, p.at(0, 20)) << "client just below the caption";
    EXPECT_NE(0x008000u, p.at(400, 19)) << "the caption's last line";
}

TEST(ScriptedRun, SnapshotsCreateTheirFolderOrSayWhyNot)
{
    /* A folder that is not there yet, two levels deep, is made. */
    std::string folder = make_temp_dir() + "/new/shots";
    DemoRun r = run_demo("snapshot first\nbox No\n", {"W16_SNAPSHOTS=" + folder});
    EXPECT_EQ(0, r.exit_code) << r.err;
    Picture p;
    EXPECT_TRUE(read_png(folder + "/first.png", p)) << r.err;
    EXPECT_TRUE(read_png(folder + "/final.png", p)) << r.err;
    EXPECT_EQ(lines_of(r.trace, "snapshot"),
              (std::vector<std::string>{"snapshot name=\"first\" path=\"" + folder + "/first.png\" ok=1",
                                        "snapshot name=\"final\" path=\"" + folder + "/final.png\" ok=1"}));
    EXPECT_EQ("", r.err);

    /* A folder that cannot be made: the run goes on, and stderr says why
     * for each snapshot. */
    r = run_demo("snapshot first\nbox No\n", {"W16_SNAPSHOTS=/dev/null/shots"});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(r.err, "install16: snapshot \"first\" not written: cannot create the folder /dev/null/shots: "
                     "Not a directory\n"
                     "install16: snapshot \"final\" not written: cannot create the folder /dev/null/shots: "
                     "Not a directory\n");
    EXPECT_EQ(lines_of(r.trace, "snapshot").size(), 2u);
    EXPECT_NE(r.trace.find("snapshot name=\"first\" path=\"/dev/null/shots/first.png\" ok=0"), std::string::npos)
        << r.trace;
}

TEST(ScriptedRun, ClosingTheMainWindowAtAChosenPump)
{
    DemoRun r = run_demo("box Yes\nbutton OK\nat pump 4 close main\nbox OK\n");
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("cancelled=1 closes=1")) << r.out;
}

TEST(ScriptedRun, CancelOnceTheProgressReachesAPercentage)
{
    struct Case {
        const char *condition;
        size_t files; /* progress texts shown until the cancel */
    } cases[] = {{"at percent 50", 3}, {"at percent 30", 3}, {"at percent 100", 5}, {"at percent 0", 1}};
    for (const Case &c : cases) {
        DemoRun r = run_demo(std::string("box Yes\nbutton OK\n") + c.condition + " button Cancel\nbox OK\n");
        EXPECT_EQ(0, r.exit_code) << c.condition << r.err;
        EXPECT_NE(std::string::npos, r.out.find("cancelled=1")) << c.condition << r.out;
        size_t files = 0;
        for (auto &t : lines_of(r.trace, "dlgitem-text"))
            files += t.find("window=dialog:105 id=3829") != std::string::npos;
        EXPECT_EQ(c.files, files) << c.condition;
    }
    DemoRun r = run_demo("at percent 101 box Yes\n");
    EXPECT_EQ(2, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("at percent N (N from 0 to 100)")) << r.err;
}

TEST(ScriptedRun, UsedUpInputPressesEscapeThenEndsTheRun)
{
    /* "box Yes" answers the first box; the prompt gets Escape (its field is
     * not empty: Cancel); then the program ends normally. */
    DemoRun r = run_demo("box Yes\n");
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("prompt=2 value=C:\\DEMO")) << r.out;
    EXPECT_EQ(1u, lines_of(r.trace, "input action=\"auto").size());

    /* Nothing at all: Escape does nothing in the Yes/No box. */
    r = run_demo("# no answers\n");
    EXPECT_EQ(3, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("still waits in message box \"Demo\" \"Install the demo?\" after Escape"))
        << r.err;
    auto ends = lines_of(r.trace, "run-end");
    ASSERT_EQ(1u, ends.size());
    EXPECT_EQ(0u, ends[0].find("run-end code=3 reason=")) << ends[0];
}

TEST(ScriptedRun, RunsThatCannotGoOnAsScripted)
{
    struct Case {
        const char *input;
        int code;
        const char *message;
    } cases[] = {
        {"at pump 100 box Yes\n", 3, "input line 1 (at pump 100 box Yes): its condition cannot come true"},
        {"box Yes\nbox OK\n", 3, "input line 2 (box OK): no message box is up"},
        {"box Yes\nbutton OK\nbutton 4242\n", 3, "has no such button"},
        {"frobnicate\n", 2, "line 1: unknown action 'frobnicate'"},
    };
    for (const Case &c : cases) {
        DemoRun r = run_demo(c.input);
        EXPECT_EQ(c.code, r.exit_code) << c.input;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.input << r.err;
    }
}

} // namespace
