/*
 * timer.cpp: the run's clock and the timers of SetTimer and KillTimer.
 *
 * Time is virtual by default: it stands still while the program works and
 * jumps straight to the next due timer when the program waits and only a
 * timer can end the wait, so a headless run is fast and repeatable.
 * W16_TIME=real uses the host's monotonic clock instead.
 *
 * A due timer yields one WM_TIMER when the queue has nothing of higher
 * priority; the next one falls due an interval after it was taken, so a slow
 * program never piles up timer messages (as in Windows).
 */
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "../trace.h"
#include "user_internal.h"

/* Timers the program can have at once; SetTimer returns 0 beyond this. */
#define W16_MAX_TIMERS 32

struct W16Timer {
    bool used;
    HWND window;
    UINT id;
    UINT interval;
    DWORD due;
    TIMERPROC proc;
};

static W16Timer timers[W16_MAX_TIMERS];
static DWORD virtual_now;
static int time_mode = -1;           /* -1 unknown, 0 virtual, 1 real */
static struct timespec real_start;
static UINT next_window_less_id = 1;

bool user_time_is_real(void)
{
    if (time_mode < 0) {
        const char *setting = getenv("W16_TIME");
        time_mode = (setting && strcmp(setting, "real") == 0) ? 1 : 0;
        clock_gettime(CLOCK_MONOTONIC, &real_start);
    }
    return time_mode == 1;
}

DWORD user_clock_now(void)
{
    if (!user_time_is_real())
        return virtual_now;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ms = (long long)(now.tv_sec - real_start.tv_sec) * 1000 + (now.tv_nsec - real_start.tv_nsec) / 1000000;
    return (DWORD)ms;
}

/* Due times are compared as signed differences, so the 32-bit clock may wrap. */
static bool is_due(DWORD due, DWORD now) { return (int32_t)(now - due) >= 0; }

bool user_next_timer_due(DWORD *due)
{
    bool found = false;
    DWORD best = 0;
    for (auto &t : timers) {
        if (!t.used)
            continue;
        if (!found || (int32_t)(t.due - best) < 0)
            best = t.due;
        found = true;
    }
    if (found && due)
        *due = best;
    return found;
}

bool user_clock_skip_to_next_timer(void)
{
    DWORD due;
    if (!user_next_timer_due(&due))
        return false;
    if (!user_time_is_real() && !is_due(due, virtual_now))
        virtual_now = due;
    return true;
}

UINT SetTimer(HWND window, UINT id, UINT elapse_ms, TIMERPROC proc)
{
    if (window && !user_window(window))
        return 0;
    W16Timer *slot = nullptr;
    if (window) {
        for (auto &t : timers)
            if (t.used && t.window == window && t.id == id)
                slot = &t;
    }
    if (!slot) {
        for (auto &t : timers)
            if (!t.used) {
                slot = &t;
                break;
            }
        if (!slot)
            return 0;
        if (!window)
            id = next_window_less_id++;
    }
    UINT interval = elapse_ms ? elapse_ms : 1;
    slot->used = true;
    slot->window = window;
    slot->id = id;
    slot->interval = interval;
    slot->due = user_clock_now() + interval;
    slot->proc = proc;
    w16_trace("timer-set window=%s id=%u ms=%u time=%u", user_window_ref(window).c_str(), id, elapse_ms,
              (unsigned)user_clock_now());
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT id)
{
    for (auto &t : timers) {
        if (t.used && t.window == window && t.id == id) {
            t.used = false;
            w16_trace("timer-kill window=%s id=%u time=%u", user_window_ref(window).c_str(), id,
                      (unsigned)user_clock_now());
            return TRUE;
        }
    }
    return FALSE;
}

void user_kill_timers_of(HWND window)
{
    for (auto &t : timers)
        if (t.used && t.window == window)
            t.used = false;
}

TIMERPROC user_timer_proc(HWND window, UINT id)
{
    for (auto &t : timers)
        if (t.used && t.window == window && t.id == id)
            return t.proc;
    return nullptr;
}

bool user_take_due_timer(MSG *message, HWND window)
{
    DWORD now = user_clock_now();
    W16Timer *best = nullptr;
    for (auto &t : timers) {
        if (!t.used || !is_due(t.due, now))
            continue;
        if (window && !user_is_ancestor(window, t.window))
            continue;
        if (!best || (int32_t)(t.due - best->due) < 0)
            best = &t;
    }
    if (!best)
        return false;
    best->due = now + best->interval;
    *message = MSG();
    message->hwnd = best->window;
    message->message = WM_TIMER;
    message->wParam = (WPARAM)best->id;
    message->lParam = 0;
    message->time = now;
    w16_trace("timer-fire window=%s id=%u time=%u", user_window_ref(best->window).c_str(), best->id,
              (unsigned)now);
    return true;
}
