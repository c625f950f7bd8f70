/*
 * run.cpp: the run as the host sees it, from main() to the exit status.
 *
 * main() starts the run (signal handlers, the run's install record, the run
 * report's file, the code page) before WinMain and finishes it with
 * WinMain's result: the other areas' end hooks run (USER reports input that
 * was never used and closes its recording), the record gets its
 * after-states and its end (platform/journal), then the run report is
 * written, and on a terminal the line that sums up what was installed. A
 * run that the headless interface cannot carry on ends through w16_end_run
 * instead, which says why on stderr and in the trace, finishes the run the
 * same way, removes the temporary files the
 * program could not remove itself, and exits with its own status.
 *
 * The program marks the message boxes that tell how the installation ends
 * (its error boxes and "Installation Aborted!"); USER asks here whether the
 * box it is about to show is one of them.
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <cstdio>
#include <cstdlib>

#include "../codepage.h"
#include "../journal/journal.h"
#include "../trace.h"

#define W16_MAX_END_HOOKS 4

static W16RunEndHook end_hooks[W16_MAX_END_HOOKS];
static int end_hook_count;
static bool run_started;
static bool run_finished;
static int next_box_kind;

/* exit() from anywhere but the two ends above (a library giving up, say)
 * still takes the temporary files with it. */
static void remove_temp_files_at_exit(void)
{
    if (!run_finished)
        w16_remove_temp_files();
    w16_terminal_restore();
}

void w16_run_start(const char *command_line)
{
    run_started = true;
    w16_install_signal_handlers();
    atexit(remove_temp_files_at_exit);
    w16_journal_start(command_line);
    std::string problem;
    if (!w16_report_start(command_line, problem))
        w16_end_run(W16_EXIT_SETUP, problem.c_str());
    if (!w16_codepage_from_setting(problem))
        w16_end_run(W16_EXIT_SETUP, problem.c_str());
}

bool w16_run_started(void) { return run_started; }

void w16_at_run_end(W16RunEndHook hook)
{
    for (int i = 0; i < end_hook_count; i++)
        if (end_hooks[i] == hook)
            return;
    if (end_hook_count < W16_MAX_END_HOOKS)
        end_hooks[end_hook_count++] = hook;
}

int w16_run_finish(int exit_code)
{
    if (run_finished)
        return exit_code;
    run_finished = true;
    w16_release_held_writes();
    w16_terminal_break_line();
    for (int i = 0; i < end_hook_count; i++)
        end_hooks[i](exit_code);
    w16_journal_finish(exit_code);
    w16_report_write(exit_code);
    w16_terminal_restore();
    w16_summary_write(exit_code);
    return exit_code;
}

[[noreturn]] void w16_end_run(int exit_code, const char *reason)
{
    w16_trace("run-end code=%d reason=%s", exit_code, w16_quote_host(reason).c_str());
    w16_terminal_break_line();
    fprintf(stderr, "install16: %s\n", reason);
    fflush(stderr);
    w16_report_stop_reason(reason);
    w16_remove_temp_files();
    w16_terminal_restore();
    w16_run_finish(exit_code);
    exit(exit_code);
}

void w16_next_box_reports(int kind) { next_box_kind = kind; }

int w16_take_box_kind(void)
{
    int kind = next_box_kind;
    next_box_kind = 0;
    return kind;
}
