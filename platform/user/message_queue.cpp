/*
 * message_queue.cpp: the program's one message queue: posting and sending,
 * GetMessage and PeekMessage with the priorities Windows gives them (posted
 * messages, then the quit message, then WM_PAINT, then WM_TIMER), key
 * translation and dispatching.
 *
 * An empty queue is where the program waits: GetMessage and PeekMessage then
 * hand over to user_idle (scripted input, host input, time).
 */
#include <cstring>

#include "user_internal.h"

/* Posted messages beyond this many are refused, as a full Windows queue
 * refuses them: PostMessage returns FALSE. */
#define W16_QUEUE_SIZE 1024
/* Nested SendMessage calls deeper than this are refused: a window procedure
 * that keeps sending to itself ends instead of overflowing the stack. */
#define W16_MAX_SEND_DEPTH 200

static MSG queue[W16_QUEUE_SIZE];
static int queue_head;               /* index of the oldest message */
static int queue_count;
static bool quit_posted;
static int quit_code;
static int send_depth;

/* Pointers in lParam (WM_SETTEXT, WM_GETTEXT): a 32-bit lParam holds the
 * address itself when it lies below W16_TOKEN_BASE (the program's data
 * does); any other pointer stands in a small ring of tokens for the time of
 * the call. The ring is larger than any nesting of text messages. */
#define W16_TOKEN_BASE 0x7FFFFF00u
#define W16_TOKENS 256
static const void *tokens[W16_TOKENS];
static unsigned next_token;

LPARAM user_pointer_lparam(const void *pointer)
{
    uintptr_t p = (uintptr_t)pointer;
    if (p < W16_TOKEN_BASE)
        return (LPARAM)(DWORD)p;
    unsigned slot = next_token++ % W16_TOKENS;
    tokens[slot] = pointer;
    return (LPARAM)(DWORD)(W16_TOKEN_BASE + slot);
}

void *user_lparam_pointer(LPARAM lparam)
{
    DWORD v = (DWORD)lparam;
    if (v >= W16_TOKEN_BASE)
        return const_cast<void *>(tokens[v - W16_TOKEN_BASE]);
    return (void *)(uintptr_t)v;
}

static MSG *queue_at(int i) { return &queue[(queue_head + i) % W16_QUEUE_SIZE]; }

static bool post(HWND window, UINT message, WPARAM wparam, LPARAM lparam, bool front)
{
    if (queue_count >= W16_QUEUE_SIZE)
        return false;
    MSG m;
    m.hwnd = window;
    m.message = message;
    m.wParam = wparam;
    m.lParam = lparam;
    m.time = user_clock_now();
    m.pt.x = m.pt.y = 0;
    if (front) {
        queue_head = (queue_head + W16_QUEUE_SIZE - 1) % W16_QUEUE_SIZE;
        queue[queue_head] = m;
    } else {
        *queue_at(queue_count) = m;
    }
    queue_count++;
    return true;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (window && !user_window(window))
        return FALSE;
    return post(window, message, wparam, lparam, false) ? TRUE : FALSE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    W16Window *w = user_window(window);
    if (!w || !w->proc || send_depth >= W16_MAX_SEND_DEPTH)
        return 0;
    if (message == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE && window == user_main_window())
        user_record_close_main();
    send_depth++;
    LRESULT r = w->proc(window, message, wparam, lparam);
    send_depth--;
    return r;
}

void PostQuitMessage(int exit_code)
{
    quit_posted = true;
    quit_code = exit_code;
}

bool user_queue_has_messages(void) { return queue_count > 0; }

void user_purge_messages(HWND window)
{
    int kept = 0;
    for (int i = 0; i < queue_count; i++) {
        MSG m = *queue_at(i);
        if (m.hwnd != window)
            *queue_at(kept++) = m;
    }
    queue_count = kept;
}

static bool matches(const MSG *m, HWND window, UINT first, UINT last)
{
    if (window && !user_is_ancestor(window, m->hwnd))
        return false;
    if ((first || last) && (m->message < first || m->message > last))
        return false;
    return true;
}

bool user_take_message(MSG *message, HWND window, UINT first, UINT last, bool remove, bool allow_quit,
                       bool allow_timer)
{
    /* While messages are taken the program may wait: a line held back for
     * one write goes out first. */
    w16_release_held_writes();
    for (int i = 0; i < queue_count; i++) {
        MSG *m = queue_at(i);
        if (!matches(m, window, first, last))
            continue;
        *message = *m;
        if (remove) {
            for (int j = i; j > 0; j--)
                *queue_at(j) = *queue_at(j - 1);
            queue_head = (queue_head + 1) % W16_QUEUE_SIZE;
            queue_count--;
        }
        return true;
    }
    if (allow_quit && quit_posted && !window) {
        *message = MSG();
        message->message = WM_QUIT;
        message->wParam = (WPARAM)quit_code;
        message->time = user_clock_now();
        if (remove)
            quit_posted = false;
        return true;
    }
    bool want_paint = !(first || last) || (WM_PAINT >= first && WM_PAINT <= last);
    if (want_paint) {
        HWND p = user_find_paint_window();
        if (p && (!window || user_is_ancestor(window, p))) {
            *message = MSG();
            message->hwnd = p;
            message->message = WM_PAINT;
            message->time = user_clock_now();
            return true;
        }
    }
    bool want_timer = !(first || last) || (WM_TIMER >= first && WM_TIMER <= last);
    if (want_timer && remove && allow_timer && user_take_due_timer(message, window))
        return true;
    return false;
}

static bool take(MSG *message, HWND window, UINT first, UINT last, bool remove, bool allow_quit, bool allow_timer)
{
    if (!user_take_message(message, window, first, last, remove, allow_quit, allow_timer))
        return false;
    user_note_message_taken();
    return true;
}

BOOL GetMessage(MSG *message, HWND window, UINT first, UINT last)
{
    if (!message)
        return FALSE;
    for (;;) {
        if (take(message, window, first, last, true, true, true))
            return message->message == WM_QUIT ? FALSE : TRUE;
        user_present_before_wait();
        user_idle(W16_WAIT_GET, 0);
    }
}

BOOL PeekMessage(MSG *message, HWND window, UINT first, UINT last, UINT remove)
{
    if (!message)
        return FALSE;
    bool remove_it = (remove & PM_REMOVE) != 0;
    if (take(message, window, first, last, remove_it, true, true))
        return TRUE;
    user_present(false);
    /* What the poll brought (scripted or host input) is returned at once; a
     * timer that became due by the poll's step of time waits for the next
     * call, so that a loop that empties the queue still ends. */
    if (user_idle(W16_WAIT_POLL, 0) && take(message, window, first, last, remove_it, true, false))
        return TRUE;
    return FALSE;
}

/* ---- Keys ---------------------------------------------------------------- */

LPARAM user_key_lparam(int character, bool shift, bool alt, bool key_up)
{
    DWORD l = 1;
    l |= (DWORD)(character & 0xFF) << 16;
    if (shift)
        l |= 1UL << 25;
    if (alt)
        l |= 1UL << 29;
    if (key_up)
        l |= (1UL << 30) | (1UL << 31);
    return (LPARAM)l;
}

bool user_key_shift(LPARAM lparam) { return ((DWORD)lparam >> 25) & 1; }

void user_post_key_message(HWND target, bool down, int vk, int character, bool shift, bool alt)
{
    if (!target)
        return;
    UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    PostMessage(target, message, (WPARAM)vk, user_key_lparam(character, shift, alt, !down));
}

void user_post_key(HWND target, int vk, int character, bool shift, bool alt)
{
    user_post_key_message(target, true, vk, character, shift, alt);
    user_post_key_message(target, false, vk, character, shift, alt);
}

BOOL TranslateMessage(const MSG *message)
{
    if (!message)
        return FALSE;
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)
        return FALSE;
    int character = (int)(((DWORD)message->lParam >> 16) & 0xFF);
    /* Alt with a letter or digit types that character as WM_SYSCHAR, also
     * when the host sent no text for it (SDL sends none while Alt is held
     * on some desktops): the dialog manager's accelerators need it. */
    bool alt = ((DWORD)message->lParam >> 29) & 1;
    WPARAM vk = message->wParam;
    bool letter = vk >= 'A' && vk <= 'Z', digit = vk >= '0' && vk <= '9';
    if (!character && alt && message->message == WM_SYSKEYDOWN && (letter || digit))
        character = (letter && !user_key_shift(message->lParam)) ? (int)(vk + 32) : (int)vk;
    if (!character)
        return FALSE;
    /* The character comes next, before the key's release. */
    UINT char_message = message->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    return post(message->hwnd, char_message, (WPARAM)character, message->lParam, true) ? TRUE : FALSE;
}

LONG DispatchMessage(const MSG *message)
{
    if (!message)
        return 0;
    if (message->message == WM_TIMER) {
        if (TIMERPROC proc = user_timer_proc(message->hwnd, message->wParam)) {
            proc(message->hwnd, WM_TIMER, message->wParam, message->time);
            return 0;
        }
    }
    if (message->message == WM_PAINT) {
        unsigned before = user_paints_begun_counter();
        LONG r = SendMessage(message->hwnd, WM_PAINT, 0, 0);
        /* A procedure that ignores WM_PAINT would be asked again at once,
         * forever: what it did not validate counts as painted. */
        if (user_paints_begun_counter() == before)
            ValidateRect(message->hwnd, nullptr);
        return r;
    }
    return SendMessage(message->hwnd, message->message, message->wParam, message->lParam);
}
