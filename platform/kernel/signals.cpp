/*
 * signals.cpp: what the host's signals do to a run.
 *
 * SIGINT, SIGTERM and SIGHUP ask the run to stop: the handler only notes the
 * signal, and USER turns it into a cancel at the program's next wait for its
 * queue (a poll of the message pump, a message box, a dialog), where it also
 * answers every box that follows, so nothing waits for a user who has gone.
 * A second such signal, and SIGQUIT (Ctrl+\) at any time, end the process
 * at once, the way the signal itself would, after removing the temporary
 * files and the file being written in place. A signal that was ignored when
 * the program started (nohup) stays ignored.
 *
 * Fatal signals (a crash, abort) remove the temporary files first and then
 * go on as they would have: the previous action is put back and the signal
 * delivered again, so a core dump or a sanitizer's report still comes.
 * Both also give the terminal its own mode back when the terminal display
 * had it give keys one by one. Everything the handlers do is
 * async-signal-safe: a flag, unlink of paths kept ready in fixed buffers,
 * tcsetattr, sigaction, raise.
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <csignal>
#include <cstring>

static volatile sig_atomic_t stop_signal;

static const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
static const int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
#define FATAL_COUNT ((int)(sizeof fatal_signals / sizeof fatal_signals[0]))

static struct sigaction previous_fatal[FATAL_COUNT];

static void end_at_once(int sig)
{
    w16_release_held_writes();
    w16_remove_temp_files();
    w16_terminal_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

static void on_stop_signal(int sig)
{
    if (stop_signal) {
        end_at_once(sig);
        return;
    }
    stop_signal = sig;
}

static void on_fatal_signal(int sig, siginfo_t *info, void *)
{
    w16_release_held_writes();
    w16_remove_temp_files();
    w16_terminal_restore();
    for (int i = 0; i < FATAL_COUNT; i++)
        if (fatal_signals[i] == sig)
            sigaction(sig, &previous_fatal[i], nullptr);
    /* Sent (kill, raise, abort): deliver it again under the previous
     * action. A fault comes back by itself when the instruction reruns. */
    if (info->si_code <= 0)
        raise(sig);
}

/* Installs `handler` for `sig` unless the signal was ignored. */
static void take_unless_ignored(int sig, void (*handler)(int))
{
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
        return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void w16_install_signal_handlers(void)
{
    for (int sig : stop_signals)
        take_unless_ignored(sig, on_stop_signal);
    take_unless_ignored(SIGQUIT, end_at_once);
    for (int i = 0; i < FATAL_COUNT; i++) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_sigaction = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO;
        sigaction(fatal_signals[i], &action, &previous_fatal[i]);
    }
}

int w16_stop_signal(void) { return stop_signal; }

const char *w16_signal_name(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
    }
}

void w16_reset_stop_signal(void) { stop_signal = 0; }
