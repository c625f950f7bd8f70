/*
 * install_log.h: INSTALL.LOG, the record of what an installation did.
 *
 * The log is opened once per run, by the first file installed in place, in
 * that file's destination directory; an existing log is appended to, each run
 * opening with its own header line. Lines end in CR LF and are written piece
 * by piece, as the texts are. log_handle (installer state) is -1 while no log
 * is open; every writer here does nothing then.
 */
#ifndef I16_INSTALL_LOG_H
#define I16_INSTALL_LOG_H

#include "../platform/windows.h"

#define LOG_FILE_NAME "INSTALL.LOG"
#define LOG_PROGRAM_PATH_SIZE 256   /* the program file's path in the header */

/* Opens (appending) or creates the log at path and writes the header line. */
void open_log(LPCSTR path);

/* The line of the current record's opcode: OP_FILE_COPY (the value buffer),
 * OP_PROGMAN_COMMAND (first: the command; one whose second character is
 * 'A', an AddItem, gives an icon line),
 * OP_EDIT_INI (first: the INI file or NULL for WIN.INI; second: the section),
 * OP_ADD_REGDB (first: key; second: value). Other opcodes write nothing. */
void log_action(LPCSTR first, LPCSTR second);

/* "Following not copied, version check:" CR LF, in front of a refused file's
 * "File Copy: " line. */
void log_version_check_line(void);

/* "Installation Aborted!" CR LF: start-up's last line of a run that did not
 * finish. */
void log_aborted_line(void);

#endif
