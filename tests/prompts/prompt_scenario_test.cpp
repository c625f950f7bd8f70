/*
 * prompt_scenario_test.cpp: prompts through the real stub, headless: the
 * prompt dialog as the user meets it (default answer, Enter, an empty field,
 * Cancel), directory prompts whose answers become macros, the free-space
 * error, test mode, and manual mode's four directory prompts before the
 * first record.
 *
 * Every run must end with exit code 0 (the program's own result, never a
 * run that could not go on as scripted); finish() checks it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario.h"

namespace {

typedef std::vector<std::string> Texts;

const std::string ABORTED = "Install: Installation Aborted!";

class PromptScenario : public ::testing::Test {
protected:
    Scenario s;

    std::string pack(const std::string &manifest)
    {
        std::string installer = s.pack("title \"Prompt Test\"\n" + manifest);
        EXPECT_FALSE(installer.empty()) << s.pack_error();
        return installer;
    }
    RunResult run(const std::string &installer, const std::string &input,
                  const std::vector<std::string> &arguments = {}, const std::string &faults = "")
    {
        RunOptions options;
        options.input = input;
        options.arguments = arguments;
        if (!faults.empty())
            options.environment.push_back({"W16_FAULTS", faults});
        RunResult r = s.run(installer, options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, r.status_shown()) << r.err << r.trace_text();
        return r;
    }
    /* The prompt dialogs' results, as "result value". */
    static Texts dialog_ends(const RunResult &r)
    {
        Texts out;
        for (const TraceLine &t : r.events_where("dialog-end", "template", "106"))
            out.push_back(t.get("result") + " " + t.get("value"));
        return out;
    }
    /* The texts the prompt dialog showed in one control, in order. */
    static Texts shown(const RunResult &r, const std::string &id)
    {
        Texts out;
        for (const TraceLine &t : r.events_where("dlgitem-text", "window", "dialog:106"))
            if (t.get("id") == id)
                out.push_back(t.get("text"));
        return out;
    }
};

const char *APPDIR_PROMPT =
    "prompt flags=DIRECTORY macro=%APPDIR% default=C:\\DEMO label=\"Install to:\" "
    "title=\"Demo Setup\" description=\"Setup installs Demo here.\"\n"
    "message type=OK caption=Where text=\"%APPDIR%\"\n";

TEST_F(PromptScenario, EnterAcceptsTheDefaultShown)
{
    RunResult r = run(pack(APPDIR_PROMPT), "key Enter\nbox OK\n");
    EXPECT_EQ(shown(r, "1000"), Texts{"C:\\DEMO"});
    EXPECT_EQ(shown(r, "1002"), Texts{"Install to:"});
    EXPECT_EQ(shown(r, "1001"), Texts{"Setup installs Demo here."});
    std::vector<TraceLine> open = r.events_where("dialog-open", "template", "106");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].get("caption"), "Demo Setup");
    EXPECT_EQ(open[0].get("owner"), "class:MIRDInstall");
    EXPECT_EQ(dialog_ends(r), Texts{"1 C:\\DEMO"});
    EXPECT_EQ(r.boxes(), Texts{"Where: C:\\DEMO"});
    EXPECT_TRUE(s.exists("C:\\DEMO"));
}

TEST_F(PromptScenario, EmptiedFieldKeepsTheDialogOpen)
{
    std::string installer = pack(APPDIR_PROMPT);
    const char *closers[] = {"button OK", "button Cancel", "key Enter", "key Escape", "close dialog"};
    for (const char *closer : closers) {
        RunResult r = run(installer, std::string("edit 1000 \"\"\n") + closer +
                                         "\nexpect dialog 106\nedit 1000 \"C:\\\\APP\"\nbutton OK\nbox OK\n");
        EXPECT_EQ(dialog_ends(r), Texts{"1 C:\\APP"}) << closer;
        EXPECT_EQ(r.boxes(), Texts{"Where: C:\\APP"}) << closer;
    }
}

TEST_F(PromptScenario, CancelWithTextEndsTheInstallation)
{
    std::string installer = pack(APPDIR_PROMPT);
    const char *closers[] = {"button Cancel", "key Escape", "close dialog"};
    for (const char *closer : closers) {
        RunResult r = run(installer, std::string("edit 1000 \"C:\\\\OTHER\"\n") + closer + "\nbox OK\n");
        EXPECT_EQ(dialog_ends(r), Texts{"2 C:\\OTHER"}) << closer;
        EXPECT_EQ(r.boxes(), Texts{ABORTED}) << closer;
        EXPECT_FALSE(s.exists("C:\\OTHER")) << closer;
    }
}

TEST_F(PromptScenario, DirectoryAnswersBecomeMacros)
{
    s.write_file("a.txt", "alpha");
    std::string installer = pack(
        "prompt flags=DIRECTORY|CONFIRM_EXISTING macro=%APPDIR% default=C:\\WINDOWS\\ label=\"Install to:\"\n"
        "prompt macro=%GROUP% default=\"Demo Group\" label=\"Group:\"\n"
        "file source=a.txt dest=%APPDIR%\\A.TXT\n"
        "message type=OK caption=Group text=\"[%GROUP%] in %appdir%\"\n");
    RunResult r = run(installer,
                      /* an existing directory: No asks again */
                      "key Enter\nbox \"Install\" No\n"
                      /* a parent that does not exist */
                      "edit 1000 \"C:\\\\NO\\\\APP  \"\nbutton OK\nbox \"Error\" OK\n"
                      "edit 1000 \"C:\\\\APP\\\\ \"\nbutton OK\n"
                      "edit 1000 \"  My Group \"\nbutton OK\n"
                      "box OK\n");
    EXPECT_EQ(r.boxes(), (Texts{"Install: The directory C:\\WINDOWS already exists, would you like to install "
                               "into that directory anyway?",
                               "Error: Invalid directory name.", "Group: [  My Group ] in C:\\APP"}));
    /* Each time the dialog opens again with the last answer, trimmed. */
    EXPECT_EQ(shown(r, "1000"), (Texts{"C:\\WINDOWS\\", "C:\\WINDOWS", "C:\\NO\\APP", "Demo Group"}));
    EXPECT_EQ(s.read("C:\\APP\\A.TXT"), "alpha");
    EXPECT_FALSE(s.exists("C:\\NO"));
}

TEST_F(PromptScenario, TooLittleSpaceEndsWithTheError)
{
    std::string installer = pack("space-required 3000000\n" + std::string(APPDIR_PROMPT));
    RunResult r = run(installer, "key Enter\nbox \"Error\" OK\nbox OK\n", {}, "disk_free=2097152");
    EXPECT_EQ(r.boxes(), (Texts{"Error: You must have 3000000 bytes free on your disk to install this program.  "
                               "Please clean your disk and try again.",
                               ABORTED}));
    EXPECT_FALSE(s.exists("C:\\DEMO"));

    r = run(installer, "key Enter\nbox OK\n", {}, "disk_free=3145728");
    EXPECT_EQ(r.boxes(), Texts{"Where: C:\\DEMO"});
}

TEST_F(PromptScenario, TestModeCreatesNothing)
{
    std::string installer = pack(
        "space-required 100\n"
        "prompt flags=DIRECTORY|CONFIRM_EXISTING macro=%APPDIR% default=C:\\NO\\APP label=\"Install to:\"\n"
        "prompt flags=DIRECTORY|CONFIRM_EXISTING macro=%OLD% default=C:\\WINDOWS label=\"Old:\"\n"
        "message type=OK caption=Dirs text=\"%APPDIR% %OLD%\"\n");
    RunResult r = run(installer, "key Enter\nkey Enter\nbox \"Install\" Yes\nbox OK\n", {"/T"});
    EXPECT_EQ(r.boxes(), (Texts{"Install: The directory C:\\WINDOWS already exists, would you like to install "
                               "into that directory anyway?",
                               "Dirs: C:\\NO\\APP C:\\WINDOWS"}));
    EXPECT_FALSE(s.exists("C:\\NO"));
}

/* ---- Manual mode ---- */

const char *MANUAL_LABELS[] = {
    "Select Pathname for the Windows Directory:",
    "Select Pathname for the System Directory:",
    "Select Pathname for the Temp Directory:",
    "Select Pathname for the Source Directory:",
};

TEST_F(PromptScenario, ManualModeAsksForTheFourDirectoriesFirst)
{
    std::string installer = pack("message type=OK caption=Dirs text=\"%WIN%|%SYS%|%TEMP%|%INST%\"\n");
    RunResult r = run(installer,
                      "edit 1000 \"C:\\\\WIN31\"\nbutton OK\n"
                      "key Enter\n"
                      "edit 1000 \"C:\\\\TMP\"\nbutton OK\n"
                      "key Enter\n"
                      "box OK\n",
                      {"/M"});
    EXPECT_EQ(shown(r, "1002"), Texts(MANUAL_LABELS, MANUAL_LABELS + 4));
    EXPECT_EQ(shown(r, "1000"), (Texts{"C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM", "C:\\WINDOWS\\TEMP", "C:\\SETUP"}));
    for (const TraceLine &t : r.events_where("dialog-open", "template", "106"))
        EXPECT_EQ(t.get("caption"), "Manual Installation");
    EXPECT_EQ(r.boxes(), Texts{"Dirs: C:\\WIN31|C:\\WINDOWS\\SYSTEM|C:\\TMP|C:\\SETUP"});
    EXPECT_TRUE(s.exists("C:\\WIN31"));
    EXPECT_TRUE(s.exists("C:\\TMP"));
}

TEST_F(PromptScenario, ManualModeWithTheInstallerOnTheHostsDriveChangesNothingAndSaysNothing)
{
    /* The installer lies outside the prefix, so its directory, the source
     * directory's default, is on Z:, which installers may only read. That
     * directory is there: accepting it writes nothing and warns of nothing. */
    std::string inside = pack("message type=OK caption=Source text=\"%INST%\"\n");
    std::string outside = s.root() + "/outside";
    ASSERT_EQ(system(("mkdir -p '" + outside + "' && cp '" + inside + "' '" + outside + "/SETUP.EXE'").c_str()), 0);
    RunResult r = run(outside + "/SETUP.EXE", "key Enter\nkey Enter\nkey Enter\nkey Enter\nbox OK\n", {"/M"});
    ASSERT_EQ(r.boxes().size(), 1u) << r.trace_text();
    EXPECT_EQ(r.boxes()[0].rfind("Source: Z:\\", 0), 0u) << r.boxes()[0];
    EXPECT_EQ(r.count("write-refused"), 0) << r.trace_text();
    EXPECT_EQ(r.err, "");
}

TEST_F(PromptScenario, ManualModeCancelOnAnyPromptAborts)
{
    std::string installer = pack("message type=OK caption=First text=never\n");
    for (int cancelled = 1; cancelled <= 4; cancelled++) {
        std::string input;
        for (int i = 1; i < cancelled; i++)
            input += "key Enter\n";
        input += "edit 1000 \"C:\\\\X\"\nbutton Cancel\nbox OK\n";
        RunResult r = run(installer, input, {"/M"});
        EXPECT_EQ(r.boxes(), Texts{ABORTED}) << "cancel on prompt " << cancelled;
        EXPECT_EQ(shown(r, "1002"), Texts(MANUAL_LABELS, MANUAL_LABELS + cancelled));
        EXPECT_FALSE(s.exists("C:\\X"));
    }
}

} // namespace
