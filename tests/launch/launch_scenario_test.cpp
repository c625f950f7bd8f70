/*
 * launch_scenario_test.cpp: the real stub run headless on OP_RUN_PROGRAM
 * and OP_CALL_DLL records: command lines and show modes, call results by
 * flags, blocks skipped on a zero result, macros a DLL adds or removes,
 * the call block as a DLL sees it, DLLs and programs that cannot be found.
 *
 * The call-out DLL (call_test_dll.cpp) is installed as
 * C:\WINDOWS\SYSTEM\CALLTEST.DLL, where LoadLibrary finds a bare name, and
 * a stand-in program C:\WINDOWS\RUNME.EXE (a shell script) is there to be
 * started. Message boxes of type OK, answered by the headless run, show
 * which records ran and what macros expanded to.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "scenario.h"

namespace {

typedef std::vector<std::string> Texts;

const std::string ABORTED = "Install: Installation Aborted!";
const std::string LOAD_FAILED = "Error: Could not load DLL library.";
const std::string EXEC_FAILED = "Error: Could not execute program.";
const char *const DLL = "CALLTEST.DLL";
/* The buffer that receives command lines and DLL paths. */
const size_t TEXT_BUFFER_SIZE = 1024;

class Launch : public ::testing::Test {
protected:
    Scenario s;

    void SetUp() override
    {
        std::string library = read_host_file(I16_CALL_TEST_DLL);
        ASSERT_FALSE(library.empty());
        std::ofstream(s.host_path("C:\\WINDOWS\\SYSTEM") + "/CALLTEST.DLL", std::ios::binary) << library;
        std::string program = s.host_path("C:\\WINDOWS") + "/RUNME.EXE";
        std::ofstream(program, std::ios::binary) << "#!/bin/sh\nexit 0\n";
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    }

    static ScriptBuilder script()
    {
        ScriptBuilder b;
        b.filler_kind = OP_DELETE_FILE;
        return b;
    }
    static ScriptBuilder &run(ScriptBuilder &b, uint8_t flags, const std::string &program,
                              const std::string &arguments)
    {
        return b.record(OP_RUN_PROGRAM, std::string(1, (char)flags), {program, arguments});
    }
    static ScriptBuilder &box(ScriptBuilder &b, const std::string &caption, const std::string &text = "")
    {
        return b.message(MESSAGE_OK, caption, text);
    }
    std::string pack(const ScriptBuilder &b)
    {
        std::string installer = s.pack_script(b);
        EXPECT_FALSE(installer.empty()) << s.pack_error();
        return installer;
    }
    RunResult run_installer(const ScriptBuilder &b, const std::string &input = "",
                            const std::vector<std::string> &arguments = {})
    {
        RunOptions o;
        o.input = input;
        o.arguments = arguments;
        RunResult r = s.run(pack(b), o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, r.status_shown()) << r.trace_text();
        return r;
    }
    /* The loads of one library (start-up also looks for the 3-D controls
     * library), and the frees of the handles they gave. */
    static std::vector<TraceLine> loads_of(const RunResult &r, const std::string &path)
    {
        return r.events_where("loadlibrary", "path", path);
    }
    static int frees_of(const RunResult &r, const std::string &path)
    {
        int n = 0;
        for (const TraceLine &load : loads_of(r, path))
            n += (int)r.events_where("freelibrary", "library", load.get("result")).size();
        return n;
    }
};

/* ---- OP_CALL_DLL: results and flags ---- */

TEST_F(Launch, EveryFlagsValueWithResultsZeroOneAndMinusOne)
{
    struct Case {
        uint8_t flags;
        const char *result;
        Texts shown;
    } cases[] = {
        {CALL_IGNORE_RESULT, "0", {"in: ", "after: "}},
        {CALL_IGNORE_RESULT, "1", {"in: ", "after: "}},
        {CALL_IGNORE_RESULT, "-1", {"in: ", "after: "}},
        {CALL_ABORT_IF_NONZERO, "0", {"in: ", "after: "}},
        {CALL_ABORT_IF_NONZERO, "1", {ABORTED}},
        {CALL_ABORT_IF_NONZERO, "-1", {ABORTED}},
        {CALL_SKIP_IF_ZERO, "0", {"after: "}},
        {CALL_SKIP_IF_ZERO, "1", {"in: ", "after: "}},
        {CALL_SKIP_IF_ZERO, "-1", {"in: ", "after: "}},
        /* any other value acts like CALL_IGNORE_RESULT: bit 1 set with
         * other bits is no skip */
        {3, "0", {"in: ", "after: "}},
        {3, "1", {"in: ", "after: "}},
        {6, "0", {"in: ", "after: "}},
        {255, "-1", {"in: ", "after: "}},
    };
    for (const Case &c : cases) {
        ScriptBuilder b = script();
        b.call_dll(c.flags, DLL, "Result", c.result);
        box(b, "in").end_block();
        box(b, "after");
        RunResult r = run_installer(b);
        std::string what = "flags " + std::to_string(c.flags) + " result " + c.result;
        EXPECT_EQ(r.boxes(), c.shown) << what;
        std::vector<TraceLine> calls = r.events("calldll");
        ASSERT_EQ(calls.size(), 1u) << what << "\n" << r.trace_text();
        EXPECT_EQ(calls[0].get("function"), "Result");
        EXPECT_EQ(calls[0].get("result"), c.result);
        /* loaded for the one call and freed right after it */
        EXPECT_EQ(loads_of(r, DLL).size(), 1u) << what;
        EXPECT_EQ(frees_of(r, DLL), 1) << what;
    }
}

TEST_F(Launch, ZeroResultSkipsNestedBlocksToTheMatchingEnd)
{
    /* call(skip) { YES_NO { yes-branch } call(skip, 0) { never } outer-body } after */
    auto build = [](const char *outer) {
        ScriptBuilder b = script();
        b.call_dll(CALL_SKIP_IF_ZERO, DLL, "Result", outer);
        b.message(MESSAGE_YES_NO, "ask", "");
        box(b, "yes-branch").end_block();
        b.call_dll(CALL_SKIP_IF_ZERO, DLL, "Result", "0");
        box(b, "never").end_block();
        box(b, "outer-body").end_block();
        box(b, "after");
        return b;
    };
    struct Case {
        const char *outer;
        const char *answer;
        Texts shown;
        int calls;
    } cases[] = {
        {"0", "", {"after: "}, 1},
        {"1", "box Yes\n", {"ask: ", "yes-branch: ", "outer-body: ", "after: "}, 2},
        {"1", "box No\n", {"ask: ", "outer-body: ", "after: "}, 2},
    };
    for (const Case &c : cases) {
        RunResult r = run_installer(build(c.outer), c.answer);
        EXPECT_EQ(r.boxes(), c.shown) << "outer result " << c.outer << " " << c.answer;
        EXPECT_EQ(r.count("calldll"), c.calls) << r.trace_text();
    }
}

TEST_F(Launch, ZeroResultWithoutEndBlockFinishesTheRun)
{
    ScriptBuilder b = script();
    b.call_dll(CALL_SKIP_IF_ZERO, DLL, "Result", "0");
    box(b, "never");
    b.message(MESSAGE_YES_NO, "nested", "");
    box(b, "never either").end_block();
    /* no END_BLOCK of the call's own block: the skip reaches the script's
     * end, and the run counts as finished: no aborted message */
    RunResult r = run_installer(b);
    EXPECT_EQ(r.boxes(), Texts{});
    EXPECT_EQ(r.count("calldll"), 1);
}

/* ---- The DLL cannot be loaded, or lacks the function ---- */

TEST_F(Launch, UnloadableDllOrMissingFunctionEndsTheInstallation)
{
    std::ofstream(s.host_path("C:\\WINDOWS\\SYSTEM") + "/BAD.DLL") << "not a library\n";
    struct Case {
        const char *dll;
        const char *function;
        bool loaded;
    } cases[] = {
        {"NOSUCH.DLL", "Result", false},
        {"C:\\NODIR\\CALLTEST.DLL", "Result", false},
        {"BAD.DLL", "Result", false},
        {DLL, "NoSuchFunction", true},
    };
    for (const Case &c : cases) {
        for (uint8_t flags : {0, 1, 2, 3}) {
            ScriptBuilder b = script();
            b.call_dll(flags, c.dll, c.function, "0");
            box(b, "in").end_block();
            box(b, "after");
            RunResult r = run_installer(b);
            std::string what = std::string(c.dll) + " " + c.function + " flags " + std::to_string(flags);
            /* also with CALL_SKIP_IF_ZERO: a missing function is no zero
             * result, the block is not skipped first */
            EXPECT_EQ(r.boxes(), (Texts{LOAD_FAILED, ABORTED})) << what;
            EXPECT_EQ(r.count("calldll"), 0) << what;
            /* a library that was loaded is freed also when its function is
             * missing; one that did not load is not freed */
            ASSERT_EQ(loads_of(r, c.dll).size(), 1u) << what;
            EXPECT_EQ(frees_of(r, c.dll), c.loaded ? 1 : 0) << what;
            std::vector<TraceLine> errors = r.events("msgbox");
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors[0].get("buttons"), "OK");
        }
    }
}

/* ---- Macros through the call block ---- */

TEST_F(Launch, MacroAddedByTheDllServesLaterRecords)
{
    ScriptBuilder b = script();
    b.call_dll(CALL_IGNORE_RESULT, DLL, "AddMacro", "%NEWDIR%=C:\\NEW");
    box(b, "seen", "[%NEWDIR%] [%newdir%]");
    /* the argument of a later call is expanded with it too */
    b.call_dll(CALL_IGNORE_RESULT, DLL, "AddMacro", "%SUB%=%NEWDIR%\\SUB");
    box(b, "sub", "%SUB%");
    b.call_dll(CALL_IGNORE_RESULT, DLL, "ReportBlock", "C:\\REPORT.TXT");
    RunResult r = run_installer(b);
    EXPECT_EQ(r.boxes(), (Texts{"seen: [C:\\NEW] [C:\\NEW]", "sub: C:\\NEW\\SUB"}));
    /* slots 5 and 6 are in use when the third call is made */
    std::string report = s.read("C:\\REPORT.TXT");
    EXPECT_NE(report.find(" count=7 "), std::string::npos) << report;
}

TEST_F(Launch, CountHandedBackByTheDll)
{
    /* %A% in slot 5, %B% in slot 6, then the DLL sets the count */
    struct Case {
        const char *count;
        const char *expanded;   /* of "%A%|%B%|%WIN%|%%" */
        int reported;           /* the count the next call sees */
    } cases[] = {
        {"7", "a|b|C:\\WINDOWS|%", 7},
        {"6", "a|%B%|C:\\WINDOWS|%", 6},
        {"5", "%A%|%B%|C:\\WINDOWS|%", 5},
        /* the built-in macros stay */
        {"4", "%A%|%B%|C:\\WINDOWS|%", 5},
        {"0", "%A%|%B%|C:\\WINDOWS|%", 5},
        /* never more than the table's 32 slots */
        {"32", "a|b|C:\\WINDOWS|%", 32},
        {"33", "a|b|C:\\WINDOWS|%", 32},
        {"65535", "a|b|C:\\WINDOWS|%", 32},
    };
    for (const Case &c : cases) {
        ScriptBuilder b = script();
        b.call_dll(CALL_IGNORE_RESULT, DLL, "AddMacro", "%A%=a");
        b.call_dll(CALL_IGNORE_RESULT, DLL, "AddMacro", "%B%=b");
        b.call_dll(CALL_IGNORE_RESULT, DLL, "SetCount", c.count);
        box(b, "x", "%A%|%B%|%WIN%|%%");
        b.call_dll(CALL_IGNORE_RESULT, DLL, "ReportBlock", "C:\\REPORT.TXT");
        RunResult r = run_installer(b);
        EXPECT_EQ(r.boxes(), Texts{std::string("x: ") + c.expanded}) << "count " << c.count;
        std::string report = s.read("C:\\REPORT.TXT");
        EXPECT_NE(report.find(" count=" + std::to_string(c.reported) + " "), std::string::npos)
            << "count " << c.count << ": " << report;
    }
}

TEST_F(Launch, SlotsOverrunByTheDllAreCutToTheirSize)
{
    ScriptBuilder b = script();
    b.call_dll(CALL_IGNORE_RESULT, DLL, "OverrunSlot", "");
    /* the name is cut to its 15 characters, the value to its 127 */
    box(b, "x", "[%ABCDEFGHIJKLMN%]");
    /* and the next DLL finds both slot texts ended within their slots */
    b.call_dll(CALL_IGNORE_RESULT, DLL, "MeasureSlot", "5");
    box(b, "lengths", "%SLOTLEN%");
    RunResult r = run_installer(b);
    EXPECT_EQ(r.boxes(), (Texts{"x: [" + std::string(127, 'v') + "%]", "lengths: 15/127"}));
}

TEST_F(Launch, ArgumentIsCutToTheNameBuffer)
{
    std::string many_dirs;
    for (int i = 0; i < 40; i++)
        many_dirs += "%WIN%";
    struct Case {
        std::string argument;
        const char *length;
    } cases[] = {
        {"", "0"},
        {"short", "5"},
        {std::string(255, 'a'), "255"},
        {many_dirs, "255"},   /* 400 characters once expanded */
    };
    for (const Case &c : cases) {
        ScriptBuilder b = script();
        b.call_dll(CALL_IGNORE_RESULT, DLL, "MeasureArgument", c.argument);
        box(b, "length", "%ARGLEN%");
        RunResult r = run_installer(b);
        EXPECT_EQ(r.boxes(), Texts{std::string("length: ") + c.length}) << c.argument;
    }
}

/* ---- The block as the DLL sees it ---- */

TEST_F(Launch, BlockSeenByTheDll)
{
    s.write_file("DATA.TXT", "data");
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        bool log_open;      /* a file was installed before the call */
        int mode;
        const char *input;
    } cases[] = {
        {"normal mode, no log", {}, false, 0, ""},
        {"normal mode, log open", {}, true, 0, ""},
        {"test mode", {"/T"}, true, 1, ""},   /* the file record opens no log in test mode */
        /* the four directory prompts of manual mode, confirmed */
        {"manual mode", {"/M"}, true, 2, "button OK\nbutton OK\nbutton OK\nbutton OK\n"},
    };
    for (const Case &c : cases) {
        std::string manifest = "title \"Setup\"\n";
        if (c.log_open)
            manifest += "file source=DATA.TXT dest=C:\\APP\\DATA.TXT\n";
        manifest += "call-dll dll=CALLTEST.DLL function=ReportBlock argument=C:\\REPORT.TXT\n";
        std::string installer = s.pack(manifest);
        ASSERT_FALSE(installer.empty()) << s.pack_error();
        RunOptions o;
        o.arguments = c.arguments;
        o.input = c.input;
        RunResult r = s.run(installer, o);
        ASSERT_EQ(r.exit_code, 0) << r.trace_text();
        EXPECT_EQ(r.events("msgbox").size(), 0u) << c.what << "\n" << r.trace_text();

        std::string main_window;
        for (const TraceLine &t : r.events("window-create"))
            if (t.get("window") == "class:MIRDInstall")
                main_window = t.get("hwnd");
        ASSERT_FALSE(main_window.empty()) << r.trace_text();
        bool logged = c.log_open && c.mode != 1;
        std::string expected = "size=28 window=" + main_window + " max=32 name=16 value=128 count=5 mode=" +
                               std::to_string(c.mode) + " reserved=0 log=" + (logged ? "1" : "-1") +
                               " slot1=%WIN%=C:\\WINDOWS argument=C:\\REPORT.TXT\r\n";
        EXPECT_EQ(s.read("C:\\REPORT.TXT"), expected) << c.what;
        std::string log = s.read("C:\\APP\\INSTALL.LOG");
        EXPECT_EQ(log.find("Note from the DLL\r\n") != std::string::npos, logged) << c.what << ": " << log;
        std::string log_path = s.host_path("C:\\APP\\INSTALL.LOG");
        if (!log_path.empty())
            remove(log_path.c_str());
    }
}

/* ---- OP_RUN_PROGRAM ---- */

TEST_F(Launch, CommandLineAndShowMode)
{
    struct Case {
        uint8_t flags;
        const char *program;
        const char *arguments;
        const char *command;    /* as WinExec is given it */
        const char *show;
    } cases[] = {
        /* empty arguments: the command line ends in one blank */
        {0, "RUNME.EXE", "", "RUNME.EXE ", "1"},
        {LAUNCH_MAXIMIZED, "RUNME.EXE", "", "RUNME.EXE ", "3"},
        {0, "%WIN%\\RUNME.EXE", "%SYS%\\X.INI /Q", "C:\\WINDOWS\\RUNME.EXE C:\\WINDOWS\\SYSTEM\\X.INI /Q", "1"},
        /* only bit 0 is read */
        {0xFE, "RUNME.EXE", "a", "RUNME.EXE a", "1"},
        {0xFF, "RUNME.EXE", "a", "RUNME.EXE a", "3"},
        /* a macro name split by the blank stays as written */
        {0, "RUNME.EXE%WIN", "%", "RUNME.EXE%WIN %", "1"},
    };
    for (const Case &c : cases) {
        ScriptBuilder b = script();
        run(b, c.flags, c.program, c.arguments);
        box(b, "after");
        RunResult r = run_installer(b);
        std::string what = std::string(c.program) + " " + c.arguments;
        std::vector<TraceLine> execs = r.events("winexec");
        ASSERT_EQ(execs.size(), 1u) << what << "\n" << r.trace_text();
        EXPECT_EQ(execs[0].get("cmd"), c.command) << what;
        EXPECT_EQ(execs[0].get("show"), c.show) << what;
        if (std::string(c.command).rfind("RUNME.EXE%", 0) == 0) {
            EXPECT_EQ(r.boxes(), (Texts{EXEC_FAILED, ABORTED})) << what;
        } else {
            EXPECT_GE(atoi(execs[0].get("result").c_str()), 32) << what;
            EXPECT_EQ(r.boxes(), Texts{"after: "}) << what;
        }
    }
}

TEST_F(Launch, ProgramThatCannotBeStartedEndsTheInstallation)
{
    std::string not_executable = s.host_path("C:\\WINDOWS") + "/NOEXEC.EXE";
    std::ofstream(not_executable) << "#!/bin/sh\n";
    chmod(not_executable.c_str(), 0644);
    for (const char *program : {"NOSUCH.EXE", "C:\\NODIR\\RUNME.EXE", "NOEXEC.EXE", ""}) {
        ScriptBuilder b = script();
        run(b, 0, program, "x");
        box(b, "after");
        RunResult r = run_installer(b);
        EXPECT_EQ(r.boxes(), (Texts{EXEC_FAILED, ABORTED})) << program;
        std::vector<TraceLine> execs = r.events("winexec");
        ASSERT_EQ(execs.size(), 1u) << program;
        EXPECT_LT(atoi(execs[0].get("result").c_str()), 32) << program;
    }
}

TEST_F(Launch, LongCommandLinesAndDllPathsAreCutToTheTextBuffer)
{
    std::string many_dirs, expanded;
    for (int i = 0; i < 150; i++) {
        many_dirs += "%WIN%";
        expanded += "C:\\WINDOWS";   /* 1500 characters in all */
    }
    ScriptBuilder b = script();
    run(b, 0, "RUNME.EXE", many_dirs);
    b.call_dll(CALL_IGNORE_RESULT, many_dirs, "Result", "0");
    RunResult r = run_installer(b);
    /* each is cut to the buffer as the expansion cuts every text (the
     * last name may be left half-written) */
    std::vector<TraceLine> execs = r.events("winexec");
    ASSERT_EQ(execs.size(), 1u) << r.trace_text();
    std::string command = execs[0].get("cmd");
    EXPECT_EQ(command.size(), TEXT_BUFFER_SIZE - 1);
    EXPECT_EQ(command.substr(0, 1000), ("RUNME.EXE " + expanded).substr(0, 1000));
    std::vector<TraceLine> loads = r.events("loadlibrary");
    ASSERT_FALSE(loads.empty());
    std::string path = loads.back().get("path");
    EXPECT_EQ(path.size(), TEXT_BUFFER_SIZE - 1);
    EXPECT_EQ(path.substr(0, 1000), expanded.substr(0, 1000));
    EXPECT_EQ(r.boxes(), (Texts{LOAD_FAILED, ABORTED}));
}

TEST_F(Launch, TestModeStartsProgramsAndCallsDlls)
{
    ScriptBuilder b = script();
    run(b, 0, "RUNME.EXE", "");
    b.call_dll(CALL_ABORT_IF_NONZERO, DLL, "Result", "0");
    box(b, "after");
    RunResult r = run_installer(b, "", {"/T"});
    EXPECT_EQ(r.count("winexec"), 1);
    EXPECT_EQ(r.count("calldll"), 1);
    EXPECT_EQ(r.boxes(), Texts{"after: "});
}

} // namespace
