/*
 * config_records_test.cpp: the five configuration records as the run loop
 * hands them over: the INI entry walk, the file-name rules of normal and
 * manual mode, the section used literally, the registration record, the
 * Program Manager conversation with its DDEML calls, commands without a
 * conversation, closing and opening again, test mode, and the log lines.
 */
#include "config_fixture.h"

#include "actions/handlers.h"
#include "screen/progress_dialog.h"

namespace {

const char LOG_HEADER[] = "*** Installation of C:\\SETUP.EXE ***\r\n";

class ConfigRecords : public ConfigTest {
protected:
    void open_app_log()
    {
        make_dir(drive_c + "/APP");
        open_log("C:\\APP\\INSTALL.LOG");
        ASSERT_NE(log_handle, HFILE_ERROR);
    }
    /* The log's lines behind its header. */
    std::string log_lines() const
    {
        std::string log = read_host(drive_c + "/APP/INSTALL.LOG");
        return log.compare(0, strlen(LOG_HEADER), LOG_HEADER) == 0 ? log.substr(strlen(LOG_HEADER)) : "bad: " + log;
    }

    void edit_ini(const std::string &file, const std::string &section, const std::string &entries)
    {
        other_record(OP_EDIT_INI, 0, {file, section, entries});
        EXPECT_EQ(edit_ini_record(), 0);
    }
    void progman(const std::string &command)
    {
        other_record(OP_PROGMAN_COMMAND, 0, {command});
        EXPECT_EQ(progman_command_record(), 0);
    }
    void open_progman()
    {
        other_record(OP_PROGMAN_OPEN, 0, {});
        EXPECT_EQ(progman_open_record(), 0);
    }
    void close_progman()
    {
        other_record(OP_PROGMAN_CLOSE, 0, {});
        EXPECT_EQ(progman_close_record(), 0);
    }

    /* The profile writes of the test as "file|section|key|value", value
     * "(null)" for a deleted key. */
    std::vector<std::string> profile_writes() const
    {
        std::vector<std::string> out;
        for (const TraceLine &t : events("profile")) {
            bool deleted = t.raw.size() >= 10 && t.raw.compare(t.raw.size() - 10, 10, "value=null") == 0;
            out.push_back(t.get("file") + "|" + t.get("section") + "|" + t.get("key") + "|" +
                          (deleted ? "(null)" : t.get("value")));
        }
        return out;
    }

    /* The DDE trace of the test, one "call" or "execute" per line. */
    std::vector<std::string> dde_calls() const
    {
        std::vector<std::string> out;
        for (const TraceLine &t : events("dde"))
            out.push_back(t.has("execute") ? "execute " + t.get("execute") + " " + t.get("result")
                                           : t.get("call") + " " + t.get("result"));
        return out;
    }
};

typedef std::vector<std::string> Lines;

TEST_F(ConfigRecords, IniEntriesAreCutAtEqualsAndCarriageReturns)
{
    add_macro("%KV%", "P=Q\rR");
    add_macro("%NONE%", "");
    struct Case {
        const char *entries;
        Lines writes;       /* key|value */
    };
    const Case cases[] = {
        {"A=1\r\nB\r\n\r\nC=", {"A|1", "B|(null)", "C|"}},
        {"K=V", {"K|V"}},
        {"", {}},
        {"%NONE%", {}},
        {"\r\nK=V", {"|(null)", "K|V"}},
        {"A = 1", {"A | 1"}},
        {"A=x=y", {"A|x=y"}},
        {"A=1\nB=2", {"A|1\nB=2"}},
        {"A=1\r\r\n\n\rB=2\r\n", {"A|1", "B|2"}},
        {"%KV%\r\nS=%%", {"P|Q", "R|(null)", "S|%"}},
    };
    for (const Case &c : cases) {
        trace_mark = file_size(install_trace_path());
        edit_ini("APP.INI", "Options", c.entries);
        Lines got;
        for (const std::string &w : profile_writes()) {
            const std::string target = "C:\\WINDOWS\\APP.INI|Options|";
            EXPECT_EQ(w.compare(0, target.size(), target), 0) << w;
            got.push_back(w.substr(w.find('|', w.find('|') + 1) + 1));
        }
        EXPECT_EQ(got, c.writes) << c.entries;
    }
}

TEST_F(ConfigRecords, IniEntriesLandInTheFileWithOneLogLineEach)
{
    write_host(drive_c + "/windows/APP.INI", "[Options]\r\nB=old\r\nD=keep\r\n");
    open_app_log();
    edit_ini("APP.INI", "Options", "A=1\r\nB\r\n\r\nC=");
    EXPECT_EQ(c_file("windows/APP.INI"), "[Options]\r\nD=keep\r\nA=1\r\nC=\r\n");
    EXPECT_EQ(log_lines(), "Edit INI:  APP.INI Section Options\r\n"
                           "Edit INI:  APP.INI Section Options\r\n"
                           "Edit INI:  APP.INI Section Options\r\n");
}

TEST_F(ConfigRecords, FileNameRulesOfNormalAndManualMode)
{
    add_macro("%APPDIR%", "C:\\APP");
    struct Case {
        uint8_t mode;
        const char *file;
        const char *written;   /* the file the write went to, as traced */
        const char *logged;    /* the log line's file */
    };
    const Case cases[] = {
        {MODE_NORMAL, "", "C:\\WINDOWS\\WIN.INI", "WIN.INI"},
        {MODE_NORMAL, "SYSTEM.INI", "C:\\WINDOWS\\SYSTEM.INI", "SYSTEM.INI"},
        {MODE_NORMAL, "%APPDIR%\\APP.INI", "C:\\APP\\APP.INI", "C:\\APP\\APP.INI"},
        {MODE_MANUAL, "", "C:\\MYWIN\\WIN.INI", "C:\\MYWIN\\WIN.INI"},
        {MODE_MANUAL, "SYSTEM.INI", "C:\\MYWIN\\SYSTEM.INI", "C:\\MYWIN\\SYSTEM.INI"},
        {MODE_MANUAL, "%SYS%\\X.INI", "C:\\WINDOWS\\SYSTEM\\X.INI", "C:\\WINDOWS\\SYSTEM\\X.INI"},
        {MODE_MANUAL, "%APPDIR%\\APP.INI", "C:\\APP\\APP.INI", "C:\\APP\\APP.INI"},
        /* A name with its own drive gets the prefix as well. */
        {MODE_MANUAL, "C:\\APP\\APP.INI", "C:\\MYWIN\\C:\\APP\\APP.INI", "C:\\MYWIN\\C:\\APP\\APP.INI"},
    };
    make_dir(drive_c + "/MYWIN");
    strcpy(macro_texts[MACRO_SLOT_WIN], "C:\\MYWIN");
    open_app_log();
    std::string expected_log;
    for (const Case &c : cases) {
        trace_mark = file_size(install_trace_path());
        install_mode = c.mode;
        edit_ini(c.file, "S", "K=V");
        Lines writes = profile_writes();
        ASSERT_EQ(writes.size(), 1u) << c.file;
        EXPECT_EQ(writes[0], std::string(c.written) + "|S|K|V") << c.file;
        expected_log += std::string("Edit INI:  ") + c.logged + " Section S\r\n";
    }
    EXPECT_EQ(log_lines(), expected_log);
    EXPECT_NE(c_file("MYWIN/WIN.INI").find("K=V"), std::string::npos);
}

TEST_F(ConfigRecords, SectionIsWrittenLiterally)
{
    open_app_log();
    edit_ini("APP.INI", "%WIN% Options", "%WIN%=%WIN%");
    EXPECT_EQ(profile_writes(), Lines{"C:\\WINDOWS\\APP.INI|%WIN% Options|C:\\WINDOWS|C:\\WINDOWS"});
    EXPECT_EQ(log_lines(), "Edit INI:  APP.INI Section %WIN% Options\r\n");
}

TEST_F(ConfigRecords, RegistrationRecordExpandsKeyAndValue)
{
    add_macro("%APP%", "MyApp");
    add_macro("%APPDIR%", "C:\\APP");
    open_app_log();
    other_record(OP_ADD_REGDB, 0, {"%APP%\\shell\\open\\command", "%APPDIR%\\APP.EXE %1"});
    EXPECT_EQ(add_regdb_record(), 0);
    other_record(OP_ADD_REGDB, 0, {"%APP%", ""});
    EXPECT_EQ(add_regdb_record(), 0);
    /* A key the database refuses is logged all the same. */
    other_record(OP_ADD_REGDB, 0, {"\\bad", "x"});
    EXPECT_EQ(add_regdb_record(), 0);
    EXPECT_EQ(c_file("windows/REGDB.REG"), "REGEDIT\r\nHKEY_CLASSES_ROOT\\MyApp\\shell\\open\\command = "
                                           "C:\\APP\\APP.EXE %1\r\nHKEY_CLASSES_ROOT\\MyApp = \r\n");
    EXPECT_EQ(log_lines(), "Add RegDB: MyApp\\shell\\open\\command = C:\\APP\\APP.EXE %1\r\n"
                           "Add RegDB: MyApp = \r\n"
                           "Add RegDB: \\bad = x\r\n");
}

TEST_F(ConfigRecords, ProgramManagerConversation)
{
    open_app_log();
    add_macro("%APPDIR%", "C:\\APP");
    open_progman();
    EXPECT_NE(dde_instance, 0u);
    EXPECT_NE(progman_conversation, 0u);
    progman("[CreateGroup(Tools)]");
    progman("[AddItem(%APPDIR%\\EDIT.EXE,Editor,,,-1,-1,%APPDIR%)]");
    progman("[ReplaceItem(Editor)]");
    progman("[AddItem(%APPDIR%\\EDIT2.EXE,\"Editor, New\")]");
    close_progman();
    EXPECT_EQ(dde_instance, 0u);
    EXPECT_EQ(progman_conversation, 0u);

    EXPECT_EQ(dde_calls(), (Lines{"DdeInitialize 0", "DdeCreateStringHandle 49152", "DdeConnect 65537",
                                  "DdeFreeStringHandle 1", "DdeCreateDataHandle 131073",
                                  "execute [CreateGroup(Tools)] ok", "DdeCreateDataHandle 131074",
                                  "execute [AddItem(C:\\APP\\EDIT.EXE,Editor,,,-1,-1,C:\\APP)] ok",
                                  "DdeCreateDataHandle 131075", "execute [ReplaceItem(Editor)] ok",
                                  "DdeCreateDataHandle 131076",
                                  "execute [AddItem(C:\\APP\\EDIT2.EXE,\"Editor, New\")] ok", "DdeDisconnect 1",
                                  "DdeUninitialize 1"}));
    std::vector<TraceLine> init = events("dde");
    EXPECT_EQ(init[0].get("flags"), "0x3F000");
    EXPECT_EQ(init[1].get("text"), "PROGMAN");
    EXPECT_EQ(init[2].get("service"), "PROGMAN");
    EXPECT_EQ(init[2].get("topic"), "PROGMAN");
    EXPECT_EQ(init[4].get("length"), "21");   /* the command and its zero byte */

    std::vector<TraceLine> commands = events("progman");
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[1].get("command"), "AddItem");
    EXPECT_EQ(commands[1].get("args"), "C:\\APP\\EDIT.EXE,Editor,,,-1,-1,C:\\APP");
    EXPECT_EQ(commands[3].get("args"), "C:\\APP\\EDIT2.EXE,\"Editor, New\"");

    EXPECT_NE(c_file("windows/PROGMAN.INI").find("Group1=C:\\WINDOWS\\TOOLS.GRP"), std::string::npos);
    std::string group = c_file("windows/TOOLS.GRP");
    EXPECT_NE(group.find("Items=1\r\n"), std::string::npos) << group;
    EXPECT_NE(group.find("Name=Editor, New\r\n"), std::string::npos) << group;
    /* The icon line names the text between the first two commas as sent. */
    EXPECT_EQ(log_lines(), "Add Icon:  Editor\r\nAdd Icon:  \"Editor\r\n");
}

TEST_F(ConfigRecords, OpeningAgainAfterACloseStartsAfresh)
{
    open_progman();
    DWORD first = dde_instance;
    progman("[CreateGroup(One)]");
    close_progman();
    open_progman();
    EXPECT_NE(dde_instance, 0u);
    EXPECT_NE(dde_instance, first);
    EXPECT_NE(progman_conversation, 0u);
    progman("[CreateGroup(Two)]");
    close_progman();
    EXPECT_TRUE(c_exists("windows/ONE.GRP"));
    EXPECT_TRUE(c_exists("windows/TWO.GRP"));

    /* An open without a close re-initialises the instance it has and
     * connects anew, leaving the old conversation as it was. */
    open_progman();
    DWORD instance = dde_instance;
    HCONV old = progman_conversation;
    open_progman();
    EXPECT_EQ(dde_instance, instance);
    EXPECT_NE(progman_conversation, old);
    EXPECT_NE(progman_conversation, 0u);
}

TEST_F(ConfigRecords, AnOpenWhoseInitializeFailsLeavesNoConversation)
{
    /* An identifier that is no instance (as a stale one would be) cannot be
     * re-initialised: the open stops there. */
    dde_instance = 0x77;
    progman_conversation = 0x1234;
    open_progman();
    EXPECT_EQ(progman_conversation, 0u);
    EXPECT_EQ(dde_calls(), Lines{"DdeInitialize 16390"});   /* DMLERR_INVALIDPARAMETER */
    trace_mark = file_size(install_trace_path());
    close_progman();
    EXPECT_TRUE(events("dde").empty());
}

TEST_F(ConfigRecords, CommandWithoutConversationReachesNothingButIsLogged)
{
    open_app_log();
    progman("[CreateGroup(Tools)]");
    progman("[AddItem(EDIT.EXE,Editor)]");
    EXPECT_TRUE(events("progman").empty());
    for (const TraceLine &t : events("dde"))
        EXPECT_FALSE(t.has("execute")) << t.raw;
    EXPECT_FALSE(c_exists("windows/PROGMAN.INI"));
    EXPECT_EQ(log_lines(), "Add Icon:  Editor\r\n");

    /* Program Manager refusing a command changes nothing for the run. */
    open_progman();
    progman("[AddItem(EDIT.EXE,Editor)]");
    EXPECT_EQ(log_lines(), "Add Icon:  Editor\r\nAdd Icon:  Editor\r\n");
    EXPECT_EQ(events("dde").back().get("result"), "fail");
}

int pumped_messages = 0;

LRESULT CALLBACK counting_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_USER)
        pumped_messages++;
    return DefWindowProc(window, message, wparam, lparam);
}

TEST_F(ConfigRecords, CloseRunsThePumpOnlyWhenItEndsAConversation)
{
    WNDCLASS wc;
    memset(&wc, 0, sizeof wc);
    wc.lpfnWndProc = counting_window;
    wc.hInstance = W16_PROGRAM_INSTANCE;
    wc.lpszClassName = "ConfigPumpProbe";
    RegisterClass(&wc);
    progress_dialog = CreateWindow("ConfigPumpProbe", "probe", WS_POPUP, 0, 0, 100, 100, 0, 0,
                                   W16_PROGRAM_INSTANCE, nullptr);
    ASSERT_NE(progress_dialog, 0);
    pumped_messages = 0;

    /* No conversation: no DDEML call, and the message stays queued. */
    PostMessage(progress_dialog, WM_USER, 0, 0);
    close_progman();
    EXPECT_TRUE(events("dde").empty());
    EXPECT_EQ(pumped_messages, 0);

    open_progman();
    trace_mark = file_size(install_trace_path());
    close_progman();
    EXPECT_EQ(pumped_messages, 1);
    EXPECT_EQ(dde_calls(), (Lines{"DdeDisconnect 1", "DdeUninitialize 1"}));

    /* Closed already: nothing again. */
    trace_mark = file_size(install_trace_path());
    close_progman();
    EXPECT_TRUE(events("dde").empty());
}

TEST_F(ConfigRecords, ExitProgmanLeavesTheCloseToAnEndedConversation)
{
    open_progman();
    progman("[CreateGroup(Tools)][ExitProgman(0)]");
    EXPECT_EQ(events("dde").back().get("callback"), "XTYP_DISCONNECT");
    EXPECT_EQ(events("dde").back().get("result"), "0");
    progman("[AddItem(EDIT.EXE)]");
    close_progman();
    Lines calls = dde_calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "DdeDisconnect 0");
    EXPECT_EQ(calls.back(), "DdeUninitialize 1");
    EXPECT_EQ(dde_instance, 0u);
}

TEST_F(ConfigRecords, TestModeMakesNoCallAndNoLogLine)
{
    open_app_log();
    install_mode = MODE_TEST;
    progman_conversation = 0x1234;
    dde_instance = 0x99;
    edit_ini("", "S", "A=1\r\nB=2");
    edit_ini("APP.INI", "S", "A=1");
    other_record(OP_ADD_REGDB, 0, {"k", "v"});
    EXPECT_EQ(add_regdb_record(), 0);
    open_progman();
    progman("[AddItem(EDIT.EXE,Editor)]");
    close_progman();
    EXPECT_EQ(progman_conversation, 0x1234u);
    EXPECT_EQ(dde_instance, 0x99u);
    for (const char *event : {"profile", "regsetvalue", "dde", "progman"})
        EXPECT_TRUE(events(event).empty()) << event;
    EXPECT_EQ(log_lines(), "");
    EXPECT_FALSE(c_exists("windows/WIN.INI"));
    EXPECT_FALSE(c_exists("windows/REGDB.REG"));
}

} // namespace
