/*
 * install_log.cpp: opening INSTALL.LOG and writing its lines.
 *
 * Each piece of a line is one write, in the order the line reads; the results
 * of the writes are not examined (a full disk may cut lines short). The log
 * stays open from its opening to shutdown, where start-up closes it. An
 * existing log is appended to only when it is a plain file: the system opens
 * no link or device for writing, so a link planted at INSTALL.LOG leaves the
 * run without a log instead of leading its lines elsewhere.
 */
#include "install_log.h"

#include "../core/installer_state.h"
#include "../core/interpreter.h"
#include "../core/script_format.h"

static const char LOG_HEADER_START[] = "*** Installation of ";
static const char LOG_HEADER_END[] = " ***\r\n";
static const char LOG_LINE_END[] = "\r\n";
static const char LOG_FILE_COPY[] = "File Copy: ";
static const char LOG_ADD_ICON[] = "Add Icon:  ";
static const char LOG_EDIT_INI[] = "Edit INI:  ";
static const char LOG_INI_SECTION[] = " Section ";
static const char LOG_WIN_INI[] = "WIN.INI";
static const char LOG_ADD_REGDB[] = "Add RegDB: ";
static const char LOG_REGDB_EQUALS[] = " = ";
static const char LOG_VERSION_CHECK[] = "Following not copied, version check:\r\n";
static const char LOG_ABORTED[] = "Installation Aborted!";

static void write_bytes(const char *text, int length)
{
    if (length > 0)
        _lwrite(log_handle, text, (UINT)length);
}

static void write_text(const char *text) { write_bytes(text, text ? lstrlen(text) : 0); }

void open_log(LPCSTR path)
{
    HFILE file = _lopen(path, OF_WRITE);
    if (file != HFILE_ERROR)
        _llseek(file, 0, FILE_END);
    else
        file = _lcreat(path, 0);
    log_handle = file;
    if (log_handle == HFILE_ERROR)
        return;

    char program[LOG_PROGRAM_PATH_SIZE];
    program[0] = '\0';
    int length = GetModuleFileName(instance, program, sizeof program);
    if (length < 0 || length >= (int)sizeof program)
        length = lstrlen(program);
    write_text(LOG_HEADER_START);
    write_bytes(program, length);
    write_text(LOG_HEADER_END);
}

/* The icon line of an AddItem command: the text that follows the first comma,
 * up to the next comma. When no comma follows, the item's title is the last
 * argument, which ends at the command's closing parenthesis (or at the end of
 * the text when there is none). A command without any comma names no title:
 * the line is written with an empty one, so the added item is still logged. */
static void log_icon_line(const char *command)
{
    if (!command || command[0] == '\0' || command[1] != 'A')
        return;
    const char *title = command;
    while (*title && *title != ',')
        title++;
    const char *end = title;
    if (*title == ',') {
        title++;
        end = title;
        while (*end && *end != ',')
            end++;
        if (*end != ',') {
            end = title;
            while (*end && *end != ')')
                end++;
        }
    }
    write_text(LOG_ADD_ICON);
    write_bytes(title, (int)(end - title));
    write_text(LOG_LINE_END);
}

void log_action(LPCSTR first, LPCSTR second)
{
    if (log_handle == HFILE_ERROR || !current_record)
        return;
    switch (current_record[0]) {
    case OP_FILE_COPY:
        write_text(LOG_FILE_COPY);
        write_text(value_buffer);
        write_text(LOG_LINE_END);
        break;
    case OP_PROGMAN_COMMAND:
        log_icon_line(first);
        break;
    case OP_EDIT_INI:
        write_text(LOG_EDIT_INI);
        write_text(first ? first : LOG_WIN_INI);
        write_text(LOG_INI_SECTION);
        write_text(second);
        write_text(LOG_LINE_END);
        break;
    case OP_ADD_REGDB:
        write_text(LOG_ADD_REGDB);
        write_text(first);
        write_text(LOG_REGDB_EQUALS);
        write_text(second);
        write_text(LOG_LINE_END);
        break;
    default:
        break;
    }
}

void log_version_check_line(void)
{
    if (log_handle != HFILE_ERROR)
        write_text(LOG_VERSION_CHECK);
}

void log_aborted_line(void)
{
    if (log_handle == HFILE_ERROR)
        return;
    write_text(LOG_ABORTED);
    write_text(LOG_LINE_END);
}
