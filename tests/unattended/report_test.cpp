/*
 * report_test.cpp: the run report (W16_REPORT) of whole runs, read as its
 * readers would: valid against docs/run-report.schema.json, its SHA-256
 * values those of the installed files, and the facts it states those of the
 * run: the outcome, every box and prompt, and the files as they stand at
 * the end (written, replaced, deleted; temporary ones not at all).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "unattended_fixture.h"

namespace {

typedef std::vector<std::string> Facts;

/* The facts that begin with `kind`, in order. */
Facts facts_of(const ReportCheck &check, const std::string &kind)
{
    Facts out;
    for (const std::string &f : check.facts)
        if (f.rfind(kind + " ", 0) == 0)
            out.push_back(f);
    return out;
}

TEST(RunReport, TheExampleInstallIsReportedAsItHappened)
{
    Scenario s;
    std::string installer = pack_example(s);
    add_notepad_stand_in(s);
    std::string report = s.root() + "/report.json";
    RunOptions o;
    o.input = "answer %APPDIR% C:\\TOOLS\ndefaults\n";
    o.environment = {{"W16_REPORT", report}};
    RunResult r = s.run(installer, o);
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err;

    ReportCheck check = check_report(report);
    ASSERT_TRUE(check.valid) << check.problems << read_host_file(report);
    EXPECT_EQ(facts_of(check, "outcome"), Facts{"outcome finished 0 None"});
    EXPECT_EQ(facts_of(check, "box"),
              (Facts{"box Demo Notepad Setup: Welcome to Demo Notepad 1.0.\\n\\nThis program installs Demo Notepad "
                     "on your computer. Press OK to go on, or Cancel to leave Setup. -> OK",
                     "box Demo Notepad Setup: Create a Program Manager group for Demo Notepad? -> Yes",
                     "box Demo Notepad Setup: Setup is complete. View the read-me file now? -> Yes"}));
    EXPECT_EQ(facts_of(check, "prompt"), (Facts{"prompt %APPDIR% = C:\\TOOLS (1)", "prompt %GROUP% = Demo Notepad (1)"}));
    Facts files = facts_of(check, "file");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (Facts{"file written C:\\TOOLS\\DEMO.EXE", "file written C:\\TOOLS\\DEMO.INI",
                            "file written C:\\TOOLS\\INSTALL.LOG", "file written C:\\TOOLS\\README.TXT",
                            "file written C:\\WINDOWS\\DEMONOTE.GRP", "file written C:\\WINDOWS\\PROGMAN.INI",
                            "file written C:\\WINDOWS\\REGDB.REG", "file written C:\\WINDOWS\\SYSTEM\\DEMOCTL.DLL",
                            "file written C:\\WINDOWS\\WIN.INI"}))
        << "every file written, none of the temporary ones";
    std::string json = read_host_file(report);
    for (const char *text : {"\"DemoNotepad.Document\"", "\"CreateGroup\"", "\"NOTEPAD.EXE C:\\\\TOOLS\\\\README.TXT\"",
                             "\"CTL3D.DLL\""})
        EXPECT_NE(json.find(text), std::string::npos) << text << " is reported";
}

TEST(RunReport, ReplacedAndDeletedFiles)
{
    Scenario s;
    s.write_file("NEW.TXT", "new\r\n");
    s.write_file("../APP/KEPT.TXT", "old\r\n");
    s.write_file("../APP/GONE.TXT", "to be deleted\r\n");
    std::string installer = s.pack("title \"Changes\"\n"
                                   "file source=NEW.TXT dest=C:\\APP\\KEPT.TXT\n"
                                   "delete-file path=C:\\APP\\GONE.TXT\n"
                                   "delete-file path=C:\\APP\\NEVER.TXT\n");
    std::string report = s.root() + "/report.json";
    RunOptions o;
    o.environment = {{"W16_REPORT", report}};
    RunResult r = s.run(installer, o);
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err;
    ReportCheck check = check_report(report);
    ASSERT_TRUE(check.valid) << check.problems;
    EXPECT_EQ(facts_of(check, "file"), (Facts{"file written C:\\APP\\INSTALL.LOG", "file written C:\\APP\\KEPT.TXT",
                                              "file deleted C:\\APP\\GONE.TXT"}));
    std::string json = read_host_file(report);
    EXPECT_NE(json.find("\"dos_path\": \"C:\\\\APP\\\\KEPT.TXT\", \"host_path\": \"" + s.prefix() +
                        "/drive_c/APP/KEPT.TXT\", \"existed\": true"),
              std::string::npos)
        << json;
}

TEST(RunReport, DllCallsNameTheirLibrary)
{
    Scenario s;
    std::ofstream(s.prefix() + "/drive_c/windows/system/CALLTEST.DLL", std::ios::binary)
        << read_host_file(I16_CALL_TEST_DLL);
    std::string installer = s.pack("title \"Calls\"\n"
                                   "call-dll dll=CALLTEST.DLL function=Result argument=7 flags=0\n"
                                   "call-dll dll=CALLTEST.DLL function=Result argument=-2 flags=0\n");
    std::string report = s.root() + "/report.json";
    RunOptions o;
    o.environment = {{"W16_REPORT", report}};
    RunResult r = s.run(installer, o);
    ASSERT_EQ(r.exit_code, STATUS_FINISHED) << r.err << r.trace_text();
    ReportCheck check = check_report(report);
    ASSERT_TRUE(check.valid) << check.problems;
    EXPECT_EQ(facts_of(check, "dll"), (Facts{"dll CALLTEST.DLL Result 7", "dll CALLTEST.DLL Result -2"}));
}

TEST(RunReport, RunsThatDidNotFinish)
{
    Scenario s;
    std::string installer = pack_example(s);
    struct Case {
        const char *what;
        const char *input;
        const char *outcome;
    } cases[] = {
        {"cancelled", "box \"Demo Notepad Setup\" Cancel\n", "outcome aborted 1 Installation Aborted!"},
        {"a rejected directory", "answer %APPDIR% \"C:\\\\NO\\\\SUCH\"\ndefaults\n",
         "outcome aborted 1 Invalid directory name."},
        {"input that does not fit", "box \"Elsewhere\" OK\n",
         "outcome stopped 3 input line 1 (box \"Elsewhere\" OK): the message box is captioned \"Demo Notepad Setup\""},
    };
    for (const Case &c : cases) {
        std::string report = s.root() + "/report.json";
        RunOptions o;
        o.input = c.input;
        o.environment = {{"W16_REPORT", report}};
        s.run(installer, o);
        ReportCheck check = check_report(report);
        ASSERT_TRUE(check.valid) << c.what << ": " << check.problems;
        ASSERT_FALSE(check.facts.empty());
        EXPECT_EQ(check.facts[0].substr(0, strlen(c.outcome)), c.outcome) << c.what;
    }
}

TEST(RunReport, AReportThatCannotBeWrittenEndsTheRunBeforeItStarts)
{
    Scenario s;
    std::string installer = s.pack("title \"T\"\nmessage type=OK caption=Never text=shown\n");
    RunOptions o;
    o.environment = {{"W16_REPORT", s.root() + "/no/such/dir/report.json"}};
    RunResult r = s.run(installer, o);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_NE(r.err.find("cannot write the run report"), std::string::npos) << r.err;
    EXPECT_TRUE(r.events("msgbox").empty());
}

} // namespace
