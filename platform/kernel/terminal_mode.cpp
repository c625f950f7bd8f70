/*
 * terminal_mode.cpp: the mode of the terminal the run was started on, while
 * the terminal display reads its keys one by one.
 *
 * While a question waits for an answer, the terminal gives each key as it is
 * pressed and echoes nothing (the display draws the answer line itself);
 * Ctrl+C and the other signal keys still send their signals. Otherwise the
 * terminal keeps the mode it came with, so that programs the installer
 * starts get it as the user left it. Every end of the run puts the mode
 * back: the normal end, an exit from anywhere, and the abrupt ends (a
 * second stop signal, SIGQUIT, a crash), whose handlers may call only
 * async-signal-safe functions: tcsetattr is one, on a copy kept ready.
 *
 * The display also leaves lines unfinished on the terminal (the progress
 * line, rewritten in place, and the answer being typed); the end of the run
 * finishes such a line before it writes its own.
 */
#include "kernel_internal.h"

#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

static struct termios saved;                 /* the mode the terminal came with */
static volatile sig_atomic_t keys_mode;      /* the terminal is in the key-by-key mode */
static bool line_open;                       /* the cursor stands behind an unfinished line */

bool w16_terminal_keys(bool on)
{
    if (on == (keys_mode != 0))
        return true;
    if (!on) {
        keys_mode = 0;
        return tcsetattr(STDIN_FILENO, TCSANOW, &saved) == 0;
    }
    struct termios raw;
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return false;
    raw = saved;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~(tcflag_t)(ICRNL | INLCR | IGNCR | IXON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
        return false;
    keys_mode = 1;
    return true;
}

void w16_terminal_restore(void)
{
    if (keys_mode) {
        keys_mode = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
}

void w16_terminal_line_open(bool open) { line_open = open; }

void w16_terminal_break_line(void)
{
    if (!line_open)
        return;
    line_open = false;
    fputc('\n', stderr);
    fflush(stderr);
}
