/*
 * log_test.cpp: INSTALL.LOG through real files: opening and appending with
 * the header line, every kind of line byte for byte, and the writers doing
 * nothing while no log is open.
 */
#include "install_fixture.h"

namespace {

const char HEADER[] = "*** Installation of C:\\SETUP.EXE ***\r\n";

class LogTest : public InstallTest {
protected:
    std::string log_host() { return drive_c + "/APP/INSTALL.LOG"; }

    void open_app_log()
    {
        make_dir(drive_c + "/APP");
        open_log("C:\\APP\\INSTALL.LOG");
        ASSERT_NE(log_handle, HFILE_ERROR);
    }

    void close_log()
    {
        _lclose(log_handle);
        log_handle = HFILE_ERROR;
    }
};

TEST_F(LogTest, OpenCreatesThenAppendsEachRunWithItsHeader)
{
    open_app_log();
    other_record(OP_ADD_REGDB, 0, {"k", "v"});
    log_action("key", "value");
    close_log();
    EXPECT_EQ(read_host(log_host()), std::string(HEADER) + "Add RegDB: key = value\r\n");

    /* A second run extends the file at its end. */
    open_app_log();
    log_aborted_line();
    close_log();
    EXPECT_EQ(read_host(log_host()), std::string(HEADER) + "Add RegDB: key = value\r\n" + HEADER +
                                         "Installation Aborted!\r\n");
}

TEST_F(LogTest, AFailedOpenLeavesNoLog)
{
    /* The directory does not exist: neither the open nor the creation works. */
    open_log("C:\\MISSING\\INSTALL.LOG");
    EXPECT_EQ(log_handle, HFILE_ERROR);
    EXPECT_FALSE(host_exists(drive_c + "/MISSING"));
}

struct LineCase {
    uint8_t opcode;
    const char *first;
    const char *second;
    const char *line;      /* what the log receives; "" for nothing */
};

TEST_F(LogTest, LinesByOpcode)
{
    const LineCase cases[] = {
        {OP_PROGMAN_COMMAND, "[AddItem(EDIT.EXE,Editor,,,-1,-1,C:\\EDIT)]", nullptr, "Add Icon:  Editor\r\n"},
        {OP_PROGMAN_COMMAND, "[AddItem(EDIT.EXE,,)]", nullptr, "Add Icon:  \r\n"},
        /* One comma: the title runs to the closing parenthesis. */
        {OP_PROGMAN_COMMAND, "[AddItem(EDIT.EXE,Editor)]", nullptr, "Add Icon:  Editor\r\n"},
        {OP_PROGMAN_COMMAND, "[AddItem(EDIT.EXE,Editor", nullptr, "Add Icon:  Editor\r\n"},
        /* No comma: no title, the item is still logged. */
        {OP_PROGMAN_COMMAND, "[AddItem(EDIT.EXE)]", nullptr, "Add Icon:  \r\n"},
        {OP_PROGMAN_COMMAND, "[CreateGroup(Tools)]", nullptr, ""},
        {OP_PROGMAN_COMMAND, "[ReplaceItem(Editor)]", nullptr, ""},
        {OP_PROGMAN_COMMAND, "[addItem(EDIT.EXE,Editor)]", nullptr, ""},
        {OP_PROGMAN_COMMAND, "[", nullptr, ""},
        {OP_PROGMAN_COMMAND, "", nullptr, ""},
        {OP_PROGMAN_COMMAND, nullptr, nullptr, ""},
        {OP_EDIT_INI, "C:\\APP\\APP.INI", "Options", "Edit INI:  C:\\APP\\APP.INI Section Options\r\n"},
        {OP_EDIT_INI, nullptr, "Desktop", "Edit INI:  WIN.INI Section Desktop\r\n"},
        {OP_ADD_REGDB, "App\\shell\\open\\command", "APP.EXE %1",
         "Add RegDB: App\\shell\\open\\command = APP.EXE %1\r\n"},
        {OP_ADD_REGDB, "App", "", "Add RegDB: App = \r\n"},
        /* No line for other record kinds. */
        {OP_MESSAGE, "x", "y", ""},
        {OP_DELETE_FILE, "x", "y", ""},
    };
    open_app_log();
    long before = file_size(log_host());
    for (const LineCase &c : cases) {
        other_record(c.opcode, 0, {});
        log_action(c.first, c.second);
        std::string log = read_host(log_host());
        EXPECT_EQ(log.substr(before), c.line) << (c.first ? c.first : "(null)");
        before = (long)log.size();
    }
}

TEST_F(LogTest, FileCopyLineNamesTheValueBuffer)
{
    open_app_log();
    file_record(0, Member{0, 0}, "%WIN%\\X.EXE");
    strcpy(value_buffer, "C:\\WINDOWS\\X.EXE");
    log_version_check_line();
    log_action(nullptr, nullptr);
    close_log();
    std::string version_line = "Following not copied, version check:\r\n";
    EXPECT_EQ(version_line.size(), 38u);
    EXPECT_EQ(read_host(log_host()), std::string(HEADER) + version_line + "File Copy: C:\\WINDOWS\\X.EXE\r\n");
}

TEST_F(LogTest, NothingIsWrittenWhileNoLogIsOpen)
{
    ASSERT_EQ(log_handle, HFILE_ERROR);
    other_record(OP_ADD_REGDB, 0, {});
    log_action("k", "v");
    file_record(0, Member{0, 0}, "C:\\X");
    log_action(nullptr, nullptr);
    log_version_check_line();
    log_aborted_line();
    EXPECT_EQ(log_handle, HFILE_ERROR);
    EXPECT_TRUE(entries(drive_c, "INSTALL").empty());
}

} // namespace
