/*
 * config_scenario_test.cpp: the configuration records through the real
 * stub, headless: an installation that writes INI entries, a registration
 * entry and a Program Manager group, and what INSTALL.LOG, the INI files,
 * REGDB.REG, PROGMAN.INI and the trace show of it; the same installer in
 * test mode and in manual mode; and a script that uses Program Manager
 * carelessly (a command before the open, a close without a conversation,
 * a command Program Manager rejects, a second open).
 */
#include "scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::string> Lines;

const std::string RECORDS =
    "file source=files/A.TXT dest=C:\\APP\\A.TXT\n"
    "edit-ini file=\"\" section=Extensions entries=\"app=C:\\\\APP\\\\APP.EXE ^.app\"\n"
    "edit-ini file=SYSTEM.INI section=\"386Enh\" entries=\"device=C:\\\\APP\\\\APP.386\\r\\nold\\r\\n\"\n"
    "edit-ini file=%INST%\\SETUP.INI section=\"%WIN%\" entries=\"Done=1\"\n"
    "add-regdb key=AppFile\\shell\\open\\command value=\"%WIN%\\\\APP.EXE %1\"\n"
    "progman-open\n"
    "progman-command command=\"[CreateGroup(My App)]\"\n"
    "progman-command command=\"[AddItem(C:\\\\APP\\\\APP.EXE,My App,,,-1,-1,C:\\\\APP)]\"\n"
    "progman-close\n";

class ConfigScenario : public ::testing::Test {
protected:
    Scenario s;

    void SetUp() override { s.write_file("files/A.TXT", "alpha\r\n"); }

    std::string pack(const std::string &records)
    {
        std::string installer = s.pack("title \"Config Test\"\npacing off\n" + records);
        EXPECT_FALSE(installer.empty()) << s.pack_error();
        return installer;
    }

    RunResult run(const std::string &installer, const std::string &input = "",
                  const std::vector<std::string> &arguments = {})
    {
        RunOptions options;
        options.input = input;
        options.arguments = arguments;
        RunResult r = s.run(installer, options);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err << r.trace_text();
        return r;
    }

    /* INSTALL.LOG's lines behind the header. */
    Lines log_lines(const std::string &dos_path) const
    {
        Lines lines;
        std::string log = s.read(dos_path);
        size_t start = 0;
        while (start < log.size()) {
            size_t end = log.find("\r\n", start);
            if (end == std::string::npos)
                end = log.size();
            lines.push_back(log.substr(start, end - start));
            start = end + 2;
        }
        if (!lines.empty())
            lines.erase(lines.begin());
        return lines;
    }

    /* The DDE trace as "call result" or "execute TEXT result". */
    static Lines dde_calls(const RunResult &r)
    {
        Lines out;
        for (const TraceLine &t : r.events("dde"))
            out.push_back(t.has("execute") ? "execute " + t.get("execute") + " " + t.get("result")
                                           : t.get("call") + " " + t.get("result"));
        return out;
    }
};

TEST_F(ConfigScenario, AnInstallationChangesTheConfigurationAndLogsIt)
{
    /* The running Windows' SYSTEM.INI holds the key the record deletes. */
    std::string windows = s.host_path("C:\\WINDOWS");
    ASSERT_FALSE(windows.empty());
    FILE *f = fopen((windows + "/SYSTEM.INI").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("[386Enh]\r\nold=1\r\n", f);
    fclose(f);
    std::string installer = pack(RECORDS);
    RunResult r = run(installer);

    EXPECT_EQ(log_lines("C:\\APP\\INSTALL.LOG"),
              (Lines{"File Copy: C:\\APP\\A.TXT", "Edit INI:  WIN.INI Section Extensions",
                     "Edit INI:  SYSTEM.INI Section 386Enh", "Edit INI:  SYSTEM.INI Section 386Enh",
                     "Edit INI:  C:\\SETUP\\SETUP.INI Section %WIN%",
                     "Add RegDB: AppFile\\shell\\open\\command = C:\\WINDOWS\\APP.EXE %1", "Add Icon:  My App"}));

    EXPECT_NE(s.read("C:\\WINDOWS\\WIN.INI").find("[Extensions]\r\napp=C:\\APP\\APP.EXE ^.app\r\n"),
              std::string::npos);
    std::string system_ini = s.read("C:\\WINDOWS\\SYSTEM.INI");
    EXPECT_NE(system_ini.find("device=C:\\APP\\APP.386"), std::string::npos) << system_ini;
    EXPECT_EQ(system_ini.find("old="), std::string::npos) << system_ini;
    EXPECT_NE(s.read("C:\\SETUP\\SETUP.INI").find("[%WIN%]\r\nDone=1\r\n"), std::string::npos);
    EXPECT_EQ(s.read("C:\\WINDOWS\\REGDB.REG"),
              "REGEDIT\r\nHKEY_CLASSES_ROOT\\AppFile\\shell\\open\\command = C:\\WINDOWS\\APP.EXE %1\r\n");
    EXPECT_EQ(s.read("C:\\WINDOWS\\PROGMAN.INI"),
              "[Settings]\r\nSaveSettings=1\r\n\r\n[Groups]\r\nGroup1=C:\\WINDOWS\\MYAPP.GRP\r\nOrder= 1\r\n");
    std::string group = s.read("C:\\WINDOWS\\MYAPP.GRP");
    EXPECT_NE(group.find("Name=My App\r\nItems=1\r\n"), std::string::npos) << group;
    EXPECT_NE(group.find("Command=C:\\APP\\APP.EXE\r\nName=My App\r\n"), std::string::npos) << group;
    EXPECT_NE(group.find("DefDir=C:\\APP\r\n"), std::string::npos) << group;

    EXPECT_EQ(dde_calls(r), (Lines{"DdeInitialize 0", "DdeCreateStringHandle 49152", "DdeConnect 65537",
                                   "DdeFreeStringHandle 1", "DdeCreateDataHandle 131073",
                                   "execute [CreateGroup(My App)] ok", "DdeCreateDataHandle 131074",
                                   "execute [AddItem(C:\\APP\\APP.EXE,My App,,,-1,-1,C:\\APP)] ok",
                                   "DdeDisconnect 1", "DdeUninitialize 1"}));
    Lines commands;
    for (const TraceLine &t : r.events("progman"))
        commands.push_back(t.get("command") + "(" + t.get("args") + ") " + t.get("result"));
    EXPECT_EQ(commands, (Lines{"CreateGroup(My App) ok", "AddItem(C:\\APP\\APP.EXE,My App,,,-1,-1,C:\\APP) ok"}));
    EXPECT_EQ(r.count("regsetvalue"), 1);
}

TEST_F(ConfigScenario, TestModeChangesNoConfiguration)
{
    RunResult r = run(pack(RECORDS), "", {"/T"});
    for (const char *event : {"profile", "regsetvalue", "dde", "progman"})
        EXPECT_EQ(r.count(event), 0) << event << "\n" << r.trace_text();
    for (const char *file : {"C:\\WINDOWS\\WIN.INI", "C:\\WINDOWS\\SYSTEM.INI", "C:\\SETUP\\SETUP.INI",
                             "C:\\WINDOWS\\REGDB.REG", "C:\\WINDOWS\\PROGMAN.INI", "C:\\WINDOWS\\MYAPP.GRP",
                             "C:\\APP\\INSTALL.LOG"})
        EXPECT_FALSE(s.exists(file)) << file;
}

TEST_F(ConfigScenario, ManualModeWritesIniFilesIntoTheConfirmedWindowsDirectory)
{
    RunResult r = run(pack(RECORDS),
                      "edit 1000 \"C:\\\\WIN31\"\nbutton OK\nkey Enter\nkey Enter\nkey Enter\n", {"/M"});
    EXPECT_NE(s.read("C:\\WIN31\\WIN.INI").find("app=C:\\APP\\APP.EXE ^.app"), std::string::npos);
    EXPECT_NE(s.read("C:\\WIN31\\SYSTEM.INI").find("device=C:\\APP\\APP.386"), std::string::npos);
    /* A name that begins with a macro is used as it is. */
    EXPECT_TRUE(s.exists("C:\\SETUP\\SETUP.INI"));
    EXPECT_FALSE(s.exists("C:\\WINDOWS\\WIN.INI"));
    EXPECT_FALSE(s.exists("C:\\WINDOWS\\SYSTEM.INI"));
    /* The registration database and Program Manager stay the running ones. */
    EXPECT_TRUE(s.exists("C:\\WINDOWS\\REGDB.REG"));
    EXPECT_TRUE(s.exists("C:\\WINDOWS\\MYAPP.GRP"));
    EXPECT_EQ(log_lines("C:\\APP\\INSTALL.LOG")[1], "Edit INI:  C:\\WIN31\\WIN.INI Section Extensions");
    EXPECT_EQ(log_lines("C:\\APP\\INSTALL.LOG")[2], "Edit INI:  C:\\WIN31\\SYSTEM.INI Section 386Enh");
}

TEST_F(ConfigScenario, CarelessProgramManagerScriptsGoOn)
{
    std::string installer = pack("file source=files/A.TXT dest=C:\\APP\\A.TXT\n"
                                 "progman-command command=[CreateGroup(Early)]\n"
                                 "progman-close\n"
                                 "progman-open\n"
                                 "progman-command command=\"[CreateGroup(Tools)][Bogus]\"\n"
                                 "progman-command command=\"[CreateGroup(Tools)] [AddItem(\\\"EDIT.EXE, X\\\",Edit)]\"\n"
                                 "progman-close\n"
                                 "progman-open\n"
                                 "progman-command command=[AddItem(CALC.EXE,Calc)]\n"
                                 "progman-close\n"
                                 "message type=OK caption=Done text=Done\n");
    RunResult r = run(installer, "box OK\n");
    EXPECT_EQ(r.count("msgbox"), 1) << r.trace_text();

    Lines calls = dde_calls(r);
    /* The early command reaches nothing; the early close makes no call. */
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "DdeCreateDataHandle 0");
    EXPECT_EQ(calls[1], "DdeClientTransaction 0");
    EXPECT_EQ(calls[2], "DdeInitialize 0");
    int executes_ok = 0, executes_failed = 0;
    for (const std::string &c : calls) {
        executes_ok += c.rfind("execute ", 0) == 0 && c.size() > 3 && c.compare(c.size() - 3, 3, " ok") == 0;
        executes_failed += c.rfind("execute ", 0) == 0 && c.compare(c.size() - 5, 5, " fail") == 0;
    }
    EXPECT_EQ(executes_ok, 2);
    EXPECT_EQ(executes_failed, 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DdeUninitialize 1"), 2);

    EXPECT_FALSE(s.exists("C:\\WINDOWS\\EARLY.GRP"));
    std::string tools = s.read("C:\\WINDOWS\\TOOLS.GRP");
    EXPECT_NE(tools.find("Command=EDIT.EXE, X\r\nName=Edit\r\n"), std::string::npos) << tools;
    /* Program Manager runs on between conversations: the second one's
     * AddItem goes to the group the first one made current. */
    EXPECT_NE(tools.find("Command=CALC.EXE\r\nName=Calc\r\n"), std::string::npos) << tools;
    /* Only a command string that begins "[A" gives an icon line. */
    EXPECT_EQ(log_lines("C:\\APP\\INSTALL.LOG"), (Lines{"File Copy: C:\\APP\\A.TXT", "Add Icon:  Calc"}));
}

} // namespace
