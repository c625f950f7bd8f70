/*
 * run_program_record.cpp: OP_RUN_PROGRAM, which starts a program and goes on
 * at once.
 *
 * The command line is the program string, one blank and the arguments
 * string, joined as stored and then expanded in place in work_text. The
 * installer neither waits for the program nor keeps a handle of it. Both
 * the joined text and its expansion are cut to work_text's 1024 bytes, as
 * every expansion is cut to its buffer.
 */
#include "../core/interpreter.h"
#include "../core/script_format.h"
#include "handlers.h"
#include "macros.h"

#define WINEXEC_FIRST_SUCCESS 32    /* smaller WinExec results are error codes */

static const char EXEC_FAILED_TEXT[] = "Could not execute program.";

/* Appends text to the zero-terminated contents of dest (size bytes),
 * cutting it to what fits. */
static void append_bounded(char *dest, const char *text, int size)
{
    int n = 0;
    while (n < size - 1 && dest[n])
        n++;
    while (n < size - 1 && *text)
        dest[n++] = *text++;
    dest[n] = 0;
}

int run_program_record(void)
{
    uint8_t flags = current_record[RP_FLAGS];
    work_text[0] = 0;
    append_bounded(work_text, record_string(0), WORK_TEXT_SIZE);
    append_bounded(work_text, " ", WORK_TEXT_SIZE);
    append_bounded(work_text, record_string(1), WORK_TEXT_SIZE);
    expand_macros(work_text, work_text, WORK_TEXT_SIZE);

    UINT show = (flags & LAUNCH_MAXIMIZED) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    if (WinExec(work_text, show) < WINEXEC_FIRST_SUCCESS) {
        show_error(EXEC_FAILED_TEXT);
        return RUN_ABORTED;
    }
    return 0;
}
