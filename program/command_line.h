/*
 * command_line.h: the two command-line options of the stub and the drives
 * that never pace extraction.
 */
#ifndef I16_COMMAND_LINE_H
#define I16_COMMAND_LINE_H

#include "../platform/windows.h"

/* MODE_TEST for "/T...", MODE_MANUAL for "/M..." (the letter in either case);
 * MODE_NORMAL for anything else. Only the first two characters are read. */
uint8_t parse_command_line(LPCSTR command_line);

/* Whether a program file at this path lies on drive A or B (either case). */
BOOL is_floppy_path(LPCSTR path);

#endif
