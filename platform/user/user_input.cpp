/*
 * user_input.cpp: where the program waits for its user, and what answers:
 * the scripted actions of W16_INPUT, host input from the display (the SDL
 * window, or the terminal's keys: terminal_questions.cpp), and time. Also
 * the mouse: hit testing a screen point to a window, a control or a frame
 * part, and dragging a window by its caption.
 *
 * Wait points, in the order the program meets them:
 *   poll  - PeekMessage found nothing (counted: "pump N" is the N-th poll,
 *           "wait N" the N-th run of polls that found nothing, which does
 *           not depend on how often the clock lets the program poll);
 *   get   - GetMessage found nothing;
 *   modal - the loop of a message box or DialogBox found nothing.
 * The first action of the script runs at the first wait point where its
 * condition holds: an action without a condition at a get or modal wait
 * (never at a poll: the program is busy there, not waiting for the user),
 * "at wait N" and "at pump N" at any wait once N runs of polls or N polls
 * have happened, "at percent N" at any wait once a percentage of N or more
 * has been drawn (the progress bar's figure), "when text ..." at any wait
 * once some control shows that text. Actions run strictly in order.
 * With no action left, a modal wait presses Escape once; if the same wait
 * goes on after that, or a get wait finds nothing to do, the run ends with
 * exit code 3 (nothing could ever arrive). Time moves on only where nothing
 * else can happen: virtual time jumps to the next due timer. A modal wait
 * that timers alone keep going counts as waiting for nothing once ten
 * seconds of the clock have passed in it.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "../codepage.h"
#include "../kernel/kernel_internal.h"
#include "../trace.h"
#include "user_internal.h"

static W16Action *actions;
static int action_count;
static int next_action;
/* The input as read, to be parsed again when the run's code page changes
 * (W16_CODEPAGE=auto); the page it was parsed in. */
static std::string input_text;
static std::string input_name;
static unsigned input_generation;
static bool input_checked;           /* its characters were found in the settled page */
static bool input_loaded;
static bool scripted;                /* W16_INPUT is set */
static unsigned polls;
static unsigned waits;               /* runs of empty polls ("wait N") */
static bool wait_counted;            /* the present run of empty polls is counted */
static HWND mouse_capture;           /* the window that got the last button-down */
static HWND dragged;                 /* the top-level window whose caption the mouse drags */
static POINT drag_grip;              /* where the mouse holds it, in window coordinates */
static bool drag_moved;              /* the drag has moved the window */
static bool polled_empty;            /* the last poll found nothing, and nothing came since */

void user_note_message_taken(void)
{
    polled_empty = false;
    wait_counted = false;
}

unsigned user_poll_count(void) { return polls; }

unsigned user_wait_count(void) { return waits; }

/* Reports the actions that never ran, at the end of the run. */
static void report_unused_input(int)
{
    for (int i = next_action; i < action_count; i++) {
        const W16Action *a = &actions[i];
        w16_trace("input-unused line=%d action=%s", a->line, w16_quote_host(a->source).c_str());
        fprintf(stderr, "install16: input line %d was not used: %s\n", a->line, a->source.c_str());
    }
    user_report_unused_answers();
}

/* W16_INPUT=defaults: the defaults mode alone, without an input file. */
#define W16_INPUT_DEFAULTS "defaults"

static void load_input(void)
{
    if (input_loaded)
        return;
    input_loaded = true;
    user_record_start();
    const char *path = getenv("W16_INPUT");
    if (!path || !*path)
        return;
    scripted = true;
    w16_at_run_end(report_unused_input);
    if (strcmp(path, W16_INPUT_DEFAULTS) == 0) {
        w16_trace("input action=\"defaults\"");
        user_set_defaults(true);
        return;
    }
    FILE *f = fopen(path, "rb");
    if (!f) {
        std::string reason = std::string("cannot read the input file ") + path;
        w16_end_run(W16_EXIT_BAD_INPUT, reason.c_str());
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    actions = new W16Action[W16_MAX_ACTIONS];
    std::string error;
    input_generation = w16_codepage_generation();
    int bad = user_parse_input(text.data(), text.size(), actions, W16_MAX_ACTIONS, &action_count, &error);
    if (bad) {
        std::string reason = std::string(path) + " line " + std::to_string(bad) + ": " + error;
        w16_end_run(W16_EXIT_BAD_INPUT, reason.c_str());
    }
    input_text = text;
    input_name = path;
}

/* Parses the input again when the run's code page has changed, and, once
 * the page is settled, ends the run at an action that holds a character
 * the page cannot hold: it could not be typed or shown. */
static void follow_code_page(void)
{
    if (!actions)
        return;
    if (input_generation != w16_codepage_generation()) {
        input_generation = w16_codepage_generation();
        std::string error;
        int count = 0;
        if (user_parse_input(input_text.data(), input_text.size(), actions, W16_MAX_ACTIONS, &count, &error) == 0)
            user_refresh_answers(actions, count);
        input_checked = false;
    }
    if (input_checked || w16_codepage_guess_pending())
        return;
    input_checked = true;
    for (int i = next_action; i < action_count; i++) {
        if (actions[i].unheld.empty())
            continue;
        std::string reason = input_name + " line " + std::to_string(actions[i].line) + ": the character " +
                             actions[i].unheld + " has no form in code page " + std::to_string(w16_codepage()) +
                             ", the installer's (W16_CODEPAGE)";
        w16_end_run(W16_EXIT_BAD_INPUT, reason.c_str());
    }
}

int user_set_input(const char *text, std::string *error)
{
    input_loaded = true;
    scripted = true;
    user_reset_unattended();
    if (!actions)
        actions = new W16Action[W16_MAX_ACTIONS];
    next_action = 0;
    action_count = 0;
    polls = 0;
    waits = 0;
    wait_counted = false;
    input_generation = w16_codepage_generation();
    input_checked = false;
    int bad = user_parse_input(text, strlen(text), actions, W16_MAX_ACTIONS, &action_count, error);
    if (bad)
        action_count = 0;
    input_text = text;
    input_name = "the input";
    return bad;
}

int user_input_left(void) { return action_count - next_action; }

bool user_scripted(void)
{
    load_input();
    return scripted;
}

/* ---- Describing what the program waits in ------------------------------------------- */

std::string user_describe_wait(W16WaitKind kind, HWND modal)
{
    W16Window *m = user_window(modal);
    if (kind == W16_WAIT_MODAL && m) {
        if (m->is_message_box)
            return "message box " + w16_quote(m->text.c_str()) + " " + w16_quote(m->dialog->box_text.c_str());
        return "dialog " + std::to_string(m->resource_id) + " " + w16_quote(m->text.c_str());
    }
    if (kind == W16_WAIT_GET)
        return "its message loop (GetMessage)";
    return "its message pump (PeekMessage)";
}

[[noreturn]] static void fail_action(const W16Action *a, const std::string &why)
{
    std::string reason = "input line " + std::to_string(a->line) + " (" + a->source + "): " + why;
    w16_end_run(W16_EXIT_STUCK, reason.c_str());
}

/* ---- Conditions -------------------------------------------------------------------------- */

static bool any_control_text_contains(int id, const std::string &text)
{
    HWND tops[W16_MAX_WINDOWS];
    int n = user_top_levels(tops, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        HWND c = user_find_control(tops[i], id);
        W16Window *w = user_window(c);
        if (w && w->text.find(text) != std::string::npos)
            return true;
    }
    return false;
}

static int highest_percent = -1;     /* the highest percentage drawn so far; -1 none */

int user_highest_percent(void) { return highest_percent; }

/* A drawn text that is a percentage: blanks, one to three digits, '%'. */
void user_note_drawn_text(const char *text, int length)
{
    int i = 0;
    while (i < length && text[i] == ' ')
        i++;
    int value = 0, digits = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9' && digits < 4)
        value = value * 10 + (text[i++] - '0'), digits++;
    if (digits < 1 || digits > 3 || i + 1 != length || text[i] != '%')
        return;
    if (value > highest_percent) {
        highest_percent = value;
        w16_summary_progress(value);
    }
}

static bool guard_holds(const W16Action *a, W16WaitKind kind)
{
    switch (a->guard) {
    case W16_GUARD_NONE:
        return kind != W16_WAIT_POLL;
    case W16_GUARD_PUMP:
        return polls >= a->guard_pump;
    case W16_GUARD_WAIT:
        return waits >= a->guard_pump;
    case W16_GUARD_TEXT:
        return any_control_text_contains(a->guard_id, a->guard_text);
    case W16_GUARD_PERCENT:
        return highest_percent >= (int)a->guard_pump;
    }
    return false;
}

/* ---- Actions ----------------------------------------------------------------------------------- */

static void take_snapshot(const std::string &name)
{
    user_present(true);
    if (!w16_snapshots_enabled()) {
        w16_trace("snapshot name=%s written=0", w16_quote(name.c_str()).c_str());
        return;
    }
    w16_display_snapshot(name.c_str());
}

static void run_action(const W16Action *a, W16WaitKind kind, HWND modal)
{
    W16Window *m = user_window(modal);
    switch (a->kind) {
    case W16_ACT_BOX: {
        if (!m || !m->is_message_box)
            fail_action(a, "no message box is up; the program waits in " + user_describe_wait(kind, modal));
        if (a->has_caption && m->text != a->caption)
            fail_action(a, "the message box is captioned " + w16_quote(m->text.c_str()) + " with the text " +
                               w16_quote(m->dialog->box_text.c_str()));
        HWND b = user_find_control(modal, a->answer);
        if (!b)
            fail_action(a, std::string("the message box ") + w16_quote(m->text.c_str()) + " has no button " +
                               user_answer_name(a->answer));
        user_press_button(b);
        return;
    }
    case W16_ACT_BUTTON: {
        HWND dialog = user_target_dialog(modal, true);
        if (!dialog)
            fail_action(a, "no dialog is up; the program waits in " + user_describe_wait(kind, modal));
        HWND b = a->id >= 0 || a->text.empty() ? user_find_control(dialog, a->id)
                                               : user_find_button_by_text(dialog, a->text.c_str());
        if (!b && a->id < 0) {
            int n;
            if (sscanf(a->text.c_str(), "%d", &n) == 1)
                b = user_find_control(dialog, n);
        }
        W16Window *bw = user_window(b);
        if (!bw)
            fail_action(a, "the dialog " + w16_quote(user_window(dialog)->text.c_str()) + " has no such button");
        if (!bw->enabled || !user_is_shown(bw))
            fail_action(a, "the button is disabled or hidden");
        user_press_button(b);
        return;
    }
    case W16_ACT_EDIT: {
        HWND dialog = user_target_dialog(modal, false);
        HWND c = dialog ? user_find_control(dialog, a->id) : 0;
        if (!user_is_edit(user_window(c)))
            fail_action(a, "no edit field with that id; the program waits in " + user_describe_wait(kind, modal));
        SetWindowText(c, a->text.c_str());
        return;
    }
    case W16_ACT_KEY:
        user_post_key(user_key_target(), a->vk, a->id, a->shift, a->alt);
        return;
    case W16_ACT_TYPE: {
        HWND target = user_key_target();
        for (char ch : a->text) {
            unsigned char c = (unsigned char)ch;
            int vk = (c >= 'a' && c <= 'z') ? c - 32 : ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : 0);
            if (c == ' ')
                vk = VK_SPACE;
            if (!vk)
                vk = 0xDC; /* some punctuation key: the character is what counts */
            user_post_key(target, vk, c, c >= 'A' && c <= 'Z', false);
        }
        return;
    }
    case W16_ACT_CLOSE: {
        HWND target = 0;
        if (a->close_target == W16_CLOSE_MAIN)
            target = user_main_window();
        else if (a->close_target == W16_CLOSE_DIALOG)
            target = user_target_dialog(modal, false);
        else if (m && m->is_message_box)
            target = modal;
        W16Window *t = user_window(target);
        if (!t)
            fail_action(a, "no such window; the program waits in " + user_describe_wait(kind, modal));
        if (!t->enabled)
            fail_action(a, "the window is disabled while the program waits in " + user_describe_wait(kind, modal));
        user_sysclose(target);
        return;
    }
    case W16_ACT_CLICK:
        user_click_at(a->x, a->y, a->clicks);
        return;
    case W16_ACT_DRAG:
        user_mouse_button(a->x, a->y, true, 1);
        user_mouse_move(a->x2, a->y2);
        user_mouse_button(a->x2, a->y2, false, 1);
        return;
    case W16_ACT_SNAPSHOT:
        take_snapshot(a->text);
        return;
    case W16_ACT_EXPECT:
        if (a->close_target == W16_CLOSE_BOX) {
            if (!m || !m->is_message_box || m->text != a->caption)
                fail_action(a, "the program waits in " + user_describe_wait(kind, modal));
        } else if (!m || m->is_message_box || m->resource_id != a->id) {
            fail_action(a, "the program waits in " + user_describe_wait(kind, modal));
        }
        return;
    case W16_ACT_DEFAULTS:
        user_set_defaults(true);
        return;
    case W16_ACT_ANSWER:
        user_add_answer(a);
        return;
    }
}

/* Settings for the rest of the run rather than answers: taken as soon as
 * they are next, at any wait, and the action behind them looked at at once. */
static bool is_standing(const W16Action *a) { return a->kind == W16_ACT_DEFAULTS || a->kind == W16_ACT_ANSWER; }

/* ---- Waiting ----------------------------------------------------------------------------------- */

/* Real time: waits up to the next timer (at most `cap_ms`), serving the display. */
static void wait_real(int cap_ms)
{
    DWORD due;
    int ms = cap_ms;
    if (user_next_timer_due(&due)) {
        int32_t left = (int32_t)(due - user_clock_now());
        if (left < ms)
            ms = left < 0 ? 0 : left;
    }
    if (w16_display_takes_input()) {
        w16_display_poll(ms);
    } else if (ms > 0) {
        struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
        nanosleep(&t, nullptr);
    }
}

/* A modal wait that only timers keep going (they tick, nobody answers) runs
 * them for this much of the clock; after that it counts as a wait with
 * nothing to come: Escape, then the end of the run. So a box shown while a
 * timer repeats never holds a run with no one to answer. */
#define W16_TIMER_ONLY_WAIT_MS 10000

static bool timers_outlast_the_user(W16WaitKind kind, HWND modal)
{
    W16Window *m = user_window(modal);
    if (kind != W16_WAIT_MODAL || !m || !m->dialog || (!scripted && w16_display_takes_input()))
        return false;
    DWORD now = user_clock_now();
    if (!m->dialog->timer_waiting) {
        m->dialog->timer_waiting = true;
        m->dialog->timer_wait_start = now;
        return false;
    }
    return now - m->dialog->timer_wait_start >= W16_TIMER_ONLY_WAIT_MS;
}

bool user_idle(W16WaitKind kind, HWND modal)
{
    load_input();
    follow_code_page();
    if (kind != W16_WAIT_POLL)
        w16_name_index_outside_ran();   /* the user may have changed files meanwhile */
    if (kind == W16_WAIT_POLL) {
        w16_fault_poll(++polls);
        /* However long a wait lasts, it ends only with a message taken: a
         * pacing wait is one or two of these in real and in virtual time. */
        if (!wait_counted)
            waits++;
        wait_counted = true;
    }
    user_record_wait(kind, modal);
    user_terminal_wait(kind, modal);
    /* A key from the terminal is handled before anything else is looked at. */
    if (w16_display_takes_input() && w16_display_poll(0))
        return true;
    if (user_handle_stop(kind, modal))
        return true;
    while (next_action < action_count && is_standing(&actions[next_action])) {
        const W16Action *a = &actions[next_action++];
        w16_trace("input line=%d action=%s", a->line, w16_quote_host(a->source).c_str());
        run_action(a, kind, modal);
    }
    if (next_action < action_count) {
        const W16Action *a = &actions[next_action];
        if (guard_holds(a, kind)) {
            next_action++;
            if (W16Window *m = user_window(modal); m && m->dialog)
                m->dialog->timer_waiting = false;
            w16_trace("input line=%d action=%s", a->line, w16_quote_host(a->source).c_str());
            run_action(a, kind, modal);
            return true;
        }
    }
    if (kind == W16_WAIT_MODAL && user_auto_answer(modal))
        return true;
    bool timers = user_next_timer_due(nullptr);
    if (kind == W16_WAIT_POLL) {
        /* One empty poll may be the program's last look at the queue; a
         * second one in a row means it waits, and then time moves on. */
        if (timers && polled_empty) {
            if (user_time_is_real())
                wait_real(10);
            else
                user_clock_skip_to_next_timer();
        }
        polled_empty = true;
        return true;
    }
    if (timers && !timers_outlast_the_user(kind, modal)) {
        if (user_time_is_real())
            wait_real(50);
        else
            user_clock_skip_to_next_timer();
        return true;
    }
    /* A person at the screen will answer; at the terminal only a question
     * (its keys are read while one waits), so a get wait there has nobody. */
    if (!scripted && w16_display_takes_input() && (kind == W16_WAIT_MODAL || !w16_display_is_terminal())) {
        w16_display_poll(100);
        return true;
    }
    if (next_action < action_count) {
        const W16Action *a = &actions[next_action];
        fail_action(a, "its condition cannot come true while the program waits in " + user_describe_wait(kind, modal));
    }
    W16Window *m = user_window(modal);
    if (kind == W16_WAIT_MODAL && m && m->dialog) {
        if (!m->dialog->escaped) {
            m->dialog->escaped = true;
            user_announce_escape(modal);
            w16_trace("input action=\"auto Escape\" window=%s", user_window_ref(modal).c_str());
            HWND target = user_key_target();
            if (!user_is_ancestor(modal, target))
                target = modal;
            user_post_key(target, VK_ESCAPE, 27, false, false);
            return true;
        }
        std::string reason = "the program still waits in " + user_describe_wait(kind, modal) +
                             " after Escape, and no input is left";
        w16_end_run(W16_EXIT_STUCK, reason.c_str());
    }
    std::string reason = "the program waits for input in " + user_describe_wait(kind, modal) + " and none is left";
    w16_end_run(W16_EXIT_STUCK, reason.c_str());
}

/* ---- The mouse ---------------------------------------------------------------------------------- */

/* Statics and group boxes let clicks through to their parent, as in Windows. */
static bool takes_clicks(const W16Window *w)
{
    const char *c = user_class_name(w);
    if (lstrcmpi(c, W16_STATIC_CLASS) == 0)
        return false;
    if (lstrcmpi(c, W16_BUTTON_CLASS) == 0 && (w->style & 0x0F) == BS_GROUPBOX)
        return false;
    return true;
}

/* The deepest visible child of `w` under the client point (x, y), or w. */
static W16Window *child_at(W16Window *w, int x, int y, int *cx, int *cy)
{
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(w->handle, kids, W16_MAX_WINDOWS);
    for (int i = n - 1; i >= 0; i--) {
        W16Window *k = user_window(kids[i]);
        if (!k->visible || !takes_clicks(k))
            continue;
        if (x >= k->rect.left && x < k->rect.right && y >= k->rect.top && y < k->rect.bottom) {
            RECT c = user_client_in_window(k);
            int kx = x - k->rect.left - c.left, ky = y - k->rect.top - c.top;
            return child_at(k, kx, ky, cx, cy);
        }
    }
    *cx = x;
    *cy = y;
    return w;
}

/* The screen point kept on the screen: a window dragged by its caption
 * can go partly off the screen, but the mouse that holds it cannot. */
static POINT on_screen(int x, int y)
{
    int w = w16_display_width(), h = w16_display_height();
    POINT p = {(int16_t)(x < 0 ? 0 : x >= w ? w - 1 : x), (int16_t)(y < 0 ? 0 : y >= h ? h - 1 : y)};
    return p;
}

void user_mouse_move(int x, int y)
{
    W16Window *d = user_window(dragged);
    if (!d)
        return;
    POINT p = on_screen(x, y);
    int left = p.x - drag_grip.x, top = p.y - drag_grip.y;
    if (left == d->rect.left && top == d->rect.top)
        return;
    MoveWindow(d->handle, left, top, d->rect.right - d->rect.left, d->rect.bottom - d->rect.top, FALSE);
    drag_moved = true;
}

/* The end of a drag: the window stays where the mouse let it go. */
static void end_drag(int x, int y)
{
    user_mouse_move(x, y);
    W16Window *d = user_window(dragged);
    if (d && drag_moved)
        w16_trace("window-move window=%s x=%d y=%d", user_window_ref(d->handle).c_str(), (int)d->rect.left,
                  (int)d->rect.top);
    dragged = 0;
    drag_moved = false;
}

void user_mouse_button(int x, int y, bool down, int clicks)
{
    if (!down) {
        if (dragged)
            end_drag(x, y);
        W16Window *c = user_window(mouse_capture);
        mouse_capture = 0;
        if (c) {
            POINT p = {(int16_t)x, (int16_t)y};
            ScreenToClient(c->handle, &p);
            PostMessage(c->handle, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        }
        return;
    }
    HWND tops[W16_MAX_WINDOWS];
    int n = user_top_levels(tops, W16_MAX_WINDOWS);
    for (int i = n - 1; i >= 0; i--) {
        W16Window *t = user_window(tops[i]);
        if (!t->visible)
            continue;
        int wx = x - t->rect.left, wy = y - t->rect.top;
        int hit = user_hit_test(t, wx, wy);
        if (hit == HTNOWHERE) {
            int width = t->rect.right - t->rect.left, height = t->rect.bottom - t->rect.top;
            if (wx >= 0 && wy >= 0 && wx < width && wy < height)
                return; /* the frame: nothing to do there */
            continue;
        }
        if (!t->enabled)
            return; /* a window disabled under a modal one ignores the mouse */
        if (user_active_window() != t->handle) {
            user_bring_to_top(t);
            user_activate(t->handle);
        }
        if (hit == HTCAPTION && clicks < 2 && !t->maximized) {
            /* The caption moves the window with the mouse until the button
             * comes up; a maximized window (the installer's own) stays. */
            dragged = t->handle;
            drag_grip.x = (int16_t)wx;
            drag_grip.y = (int16_t)wy;
            drag_moved = false;
        }
        if (hit != HTCLIENT) {
            UINT message = clicks >= 2 ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN;
            PostMessage(t->handle, message, (WPARAM)hit, MAKELPARAM(x, y));
            return;
        }
        RECT c = user_client_in_window(t);
        int cx, cy;
        W16Window *target = child_at(t, wx - c.left, wy - c.top, &cx, &cy);
        if (!target->enabled)
            return;
        mouse_capture = target->handle;
        PostMessage(target->handle, clicks >= 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, MK_LBUTTON,
                    MAKELPARAM(cx, cy));
        return;
    }
}

void user_click_at(int x, int y, int clicks)
{
    user_mouse_button(x, y, true, 1);
    user_mouse_button(x, y, false, 1);
    if (clicks >= 2) {
        user_mouse_button(x, y, true, 2);
        user_mouse_button(x, y, false, 2);
    }
}

/* ---- Host input ------------------------------------------------------------------------------------ */

void user_handle_display_input(const W16InputEvent *event)
{
    if (w16_display_is_terminal()) {
        user_terminal_key(event);
        return;
    }
    switch (event->kind) {
    case W16_INPUT_KEY_DOWN:
    case W16_INPUT_KEY_UP:
        user_post_key_message(user_key_target(), event->kind == W16_INPUT_KEY_DOWN, event->key, event->character,
                              event->shift, event->alt);
        return;
    case W16_INPUT_MOUSE_DOWN:
        user_mouse_button(event->x, event->y, true, event->clicks);
        return;
    case W16_INPUT_MOUSE_UP:
        user_mouse_button(event->x, event->y, false, event->clicks);
        return;
    case W16_INPUT_MOUSE_MOVE:
        user_mouse_move(event->x, event->y);
        return;
    case W16_INPUT_CLOSE: {
        /* Closing the host window is Close on the main window's system menu;
         * while a modal window keeps the main window disabled, that modal
         * window gets the Close instead. */
        HWND main = user_main_window();
        W16Window *mw = user_window(main);
        HWND target = (mw && mw->enabled) ? main : user_active_window();
        if (target)
            user_sysclose(target);
        return;
    }
    }
}
