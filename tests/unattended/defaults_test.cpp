/*
 * defaults_test.cpp: the example installer unattended: the defaults mode
 * alone installs it completely; answers by name put a prompt's value where
 * the run wants it, whatever the order; an answer the installer rejects is
 * not given again for ever; and input that was never used is reported.
 */
#include <gtest/gtest.h>

#include "unattended_fixture.h"

namespace {

typedef std::vector<std::string> Texts;

class Defaults : public ::testing::Test {
protected:
    Scenario s;
    std::string installer;

    void SetUp() override
    {
        installer = pack_example(s);
        add_notepad_stand_in(s);
    }
    RunResult run(const std::string &input, const std::string &setting = "")
    {
        RunOptions o;
        o.input = input;
        if (!setting.empty())
            o.environment = {{"W16_INPUT", setting}};
        RunResult r = s.run(installer, o);
        EXPECT_FALSE(r.timed_out);
        return r;
    }
    static Texts answers(const RunResult &r)
    {
        Texts out;
        for (const TraceLine &t : r.events("msgbox"))
            out.push_back(t.get("answer"));
        return out;
    }
    static Texts prompt_values(const RunResult &r)
    {
        Texts out;
        for (const TraceLine &t : r.events("dialog-end"))
            out.push_back(t.get("result") + " " + t.get("value"));
        return out;
    }
};

TEST_F(Defaults, TheDefaultsSettingAloneInstallsTheExample)
{
    RunResult r = run("", "defaults");
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err << r.trace_text();
    EXPECT_EQ(r.err, "");
    /* Each box's first button, each prompt's OK with the value it shows. */
    EXPECT_EQ(answers(r), (Texts{"OK", "Yes", "Yes"}));
    EXPECT_EQ(prompt_values(r), (Texts{"1 C:\\DEMO", "1 Demo Notepad"}));
    EXPECT_TRUE(r.events_where("input", "action", "auto Escape").empty());
    for (const char *file : {"C:\\DEMO\\DEMO.EXE", "C:\\DEMO\\README.TXT", "C:\\DEMO\\DEMO.INI",
                             "C:\\WINDOWS\\SYSTEM\\DEMOCTL.DLL"})
        EXPECT_TRUE(s.exists(file)) << file;
    EXPECT_NE(s.read("C:\\WINDOWS\\DEMONOTE.GRP").find("Name=Demo Notepad"), std::string::npos);
    EXPECT_EQ(r.events_where("winexec", "result", "33").size(), 1u) << "the read-me viewer was started";
}

TEST_F(Defaults, AnswersByNameFillTheirPromptsInAnyOrder)
{
    /* The group's answer comes first, though its prompt comes last; a name
     * may be written without its percent signs and in any case. */
    RunResult r = run("answer group \"Tools Group\"\nanswer %APPDIR% C:\\TOOLS\ndefaults\n");
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err << r.trace_text();
    EXPECT_EQ(prompt_values(r), (Texts{"1 C:\\TOOLS", "1 Tools Group"}));
    EXPECT_TRUE(s.exists("C:\\TOOLS\\DEMO.EXE"));
    EXPECT_FALSE(s.exists("C:\\DEMO"));
    EXPECT_NE(s.read("C:\\TOOLS\\INSTALL.LOG").find("File Copy: C:\\TOOLS\\README.TXT"), std::string::npos);
    bool grouped = false;
    for (const std::string &name : s.list("C:\\WINDOWS"))
        grouped |= s.read("C:\\WINDOWS\\" + name).find("Name=Tools Group") != std::string::npos;
    EXPECT_TRUE(grouped);
}

TEST_F(Defaults, ScriptedActionsComeFirstAndDefaultsAnswerTheRest)
{
    RunResult r = run("defaults\nbox \"Demo Notepad Setup\" OK\nedit 1000 \"C:\\\\MINE\"\nbutton OK\n"
                      "box \"Demo Notepad Setup\" No\n");
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err << r.trace_text();
    /* No to the group question skips its block; the last box is the
     * defaults' again. */
    EXPECT_EQ(answers(r), (Texts{"OK", "No", "Yes"}));
    EXPECT_EQ(prompt_values(r), (Texts{"1 C:\\MINE"}));
}

TEST_F(Defaults, ARejectedAnswerIsNotGivenAgain)
{
    /* A directory whose parent does not exist is refused, and the prompt
     * comes back with the same value: the run cancels instead of answering
     * it the same way for ever. */
    RunResult r = run("answer %APPDIR% \"C:\\\\NO\\\\SUCH\\\\DIR\"\ndefaults\n");
    EXPECT_EQ(r.exit_code, STATUS_ABORTED) << r.err << r.trace_text();
    EXPECT_EQ(r.boxes()[1], "Error: Invalid directory name.");
    EXPECT_EQ(r.boxes().back(), "Install: Installation Aborted!");
    EXPECT_EQ(prompt_values(r), (Texts{"1 C:\\NO\\SUCH\\DIR", "2 C:\\NO\\SUCH\\DIR"}));
    EXPECT_NE(r.err.find("came back with the answer it was given; pressing Cancel"), std::string::npos) << r.err;
}

TEST_F(Defaults, InputLeftOverIsReported)
{
    std::string input = "answer %NOPE% x\n" + read_host_file(I16_EXAMPLES "/demo.input") +
                        "box \"Demo Notepad Setup\" OK\n# a comment is no action\n";
    int last = (int)lines_of(input).size() - 1;
    RunResult r = run(input);
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err << r.trace_text();
    std::vector<TraceLine> unused = r.events("input-unused");
    ASSERT_EQ(unused.size(), 2u) << r.trace_text();
    EXPECT_EQ(unused[0].get("line"), std::to_string(last));
    EXPECT_EQ(unused[0].get("action"), "box \"Demo Notepad Setup\" OK");
    EXPECT_EQ(unused[1].get("line"), "1");
    EXPECT_EQ(lines_of(r.err),
              (Texts{"install16: input line " + std::to_string(last) + " was not used: box \"Demo Notepad Setup\" OK",
                     "install16: input line 1 was not used (no prompt for %NOPE% came): answer %NOPE% x"}));
}

} // namespace
