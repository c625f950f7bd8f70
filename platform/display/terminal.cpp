/*
 * terminal.cpp: the terminal the run was started on: writing to it, reading
 * its keys while a question waits, and decoding what it sends for them.
 *
 * Format notes: a terminal sends a printable key as its character (UTF-8 in
 * a UTF-8 locale), Enter as CR (or LF), Backspace as DEL or BS, Ctrl with a
 * letter as the control character 1 to 26, and the other keys as escape
 * sequences: CSI (ESC [) with optional numbers and a final byte (A B C D
 * for the arrows, H and F for Home and End, Z for Shift+Tab, ~ after 1 to
 * 8 for Home, Insert, Delete, End, Page Up and Page Down), or SS3 (ESC O)
 * with one byte. A number after ';' carries the modifiers, 1 + (Shift 1,
 * Alt 2, Ctrl 4). Alt with a key sends ESC before the key. A lone ESC is the
 * Escape key; as it also begins the sequences, an ESC the terminal sends
 * nothing after within a short wait is taken alone.
 */
#include "terminal.h"

#include "../codepage.h"
#include "../kernel/kernel_internal.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

/* How long the rest of an escape sequence may take to come: terminals send
 * a key's sequence in one write, a person cannot type ESC and [ that fast. */
#define W16_ESCAPE_WAIT_MS 50
/* Bytes of keys read and not yet delivered: more than any sequence. */
#define W16_KEY_BUFFER 256
#define W16_DEFAULT_COLUMNS 80

static bool asking;
static bool input_ended;
static char pending[W16_KEY_BUFFER];
static size_t pending_length;

bool w16_terminal_available(void) { return isatty(STDIN_FILENO) && isatty(STDERR_FILENO); }

void w16_terminal_ask(bool on)
{
    if (on == asking)
        return;
    asking = on;
    w16_terminal_keys(on);
}

bool w16_terminal_input_ended(void) { return input_ended; }

void w16_terminal_write(const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += (size_t)n;
    }
}

int w16_terminal_width(void)
{
    struct winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return W16_DEFAULT_COLUMNS;
}

/* ---- Decoding ---- */

static void set_key(W16InputEvent *e, int vk, int character)
{
    e->key = vk;
    e->character = character;
}

/* A printable ASCII character as a keyboard types it. */
static void printable(W16InputEvent *e, unsigned char c)
{
    int vk = 0;
    if (c >= 'a' && c <= 'z')
        vk = c - 32;
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        vk = c;
    else if (c == ' ')
        vk = VK_SPACE;
    e->shift = c >= 'A' && c <= 'Z';
    set_key(e, vk, c);
}

/* The modifiers of a sequence's number after ';' (1 + Shift 1, Alt 2, Ctrl 4). */
static void modifiers(W16InputEvent *e, int m)
{
    if (m < 2)
        return;
    e->shift = ((m - 1) & 1) != 0;
    e->alt = ((m - 1) & 2) != 0;
    e->control = ((m - 1) & 4) != 0;
}

/* The key of a sequence's final byte, with its first number for '~'. */
static void sequence_key(W16InputEvent *e, char final, int number)
{
    switch (final) {
    case 'A': set_key(e, VK_UP, 0); return;
    case 'B': set_key(e, VK_DOWN, 0); return;
    case 'C': set_key(e, VK_RIGHT, 0); return;
    case 'D': set_key(e, VK_LEFT, 0); return;
    case 'H': set_key(e, VK_HOME, 0); return;
    case 'F': set_key(e, VK_END, 0); return;
    case 'M': set_key(e, VK_RETURN, '\r'); return;   /* the keypad's Enter (SS3 M) */
    case 'Z': e->shift = true; set_key(e, VK_TAB, '\t'); return;
    case '~':
        switch (number) {
        case 1: case 7: set_key(e, VK_HOME, 0); return;
        case 4: case 8: set_key(e, VK_END, 0); return;
        case 3: set_key(e, VK_DELETE, 0); return;
        case 2: set_key(e, 0x2D, 0); return;            /* VK_INSERT */
        case 5: set_key(e, 0x21, 0); return;            /* VK_PRIOR */
        case 6: set_key(e, 0x22, 0); return;            /* VK_NEXT */
        default: return;
        }
    default:
        return;
    }
}

/* CSI or SS3 from bytes[0] (ESC) on; 0 when it is not complete yet. */
static size_t escape_sequence(const char *bytes, size_t length, bool complete, W16InputEvent *e)
{
    bool csi = bytes[1] == '[';
    size_t i = 2;
    int numbers[2] = {0, 0}, count = 0;
    while (i < length) {
        unsigned char c = (unsigned char)bytes[i];
        if (csi && c >= '0' && c <= '9') {
            if (count < 2 && numbers[count] < 10000)
                numbers[count] = numbers[count] * 10 + (c - '0');
        } else if (csi && c == ';') {
            if (count < 2)
                count++;
        } else if (c >= 0x40 && c <= 0x7E) {
            sequence_key(e, (char)c, numbers[0]);
            if (e->key)
                modifiers(e, numbers[1]);
            return i + 1;
        } else if (c < 0x20 || c > 0x3F || !csi) {
            return i;   /* not a sequence after all: what came so far means nothing */
        }
        i++;
    }
    return complete ? length : 0;
}

size_t w16_terminal_decode_key(const char *bytes, size_t length, bool complete, W16InputEvent *e)
{
    memset(e, 0, sizeof *e);
    e->kind = W16_INPUT_KEY_DOWN;
    if (length == 0)
        return 0;
    unsigned char c = (unsigned char)bytes[0];
    if (c == 0x1B) {
        if (length == 1) {
            if (!complete)
                return 0;
            set_key(e, VK_ESCAPE, 0x1B);
            return 1;
        }
        if (bytes[1] == '[' || bytes[1] == 'O')
            return escape_sequence(bytes, length, complete, e);
        if (bytes[1] == 0x1B) {
            set_key(e, VK_ESCAPE, 0x1B);
            return 1;
        }
        /* Alt with a key: ESC, then the key. */
        size_t used = w16_terminal_decode_key(bytes + 1, length - 1, complete, e);
        if (used == 0)
            return 0;
        e->alt = true;
        if (e->character >= 'a' && e->character <= 'z')
            e->shift = false;
        return used + 1;
    }
    if (c == '\r' || c == '\n') {
        set_key(e, VK_RETURN, '\r');
        return c == '\r' && length > 1 && bytes[1] == '\n' ? 2 : 1;
    }
    if (c == '\t') {
        set_key(e, VK_TAB, '\t');
        return 1;
    }
    if (c == 0x7F || c == 0x08) {
        set_key(e, VK_BACK, 0x08);
        return 1;
    }
    if (c >= 1 && c <= 26) {
        e->control = true;
        set_key(e, 'A' + c - 1, c);
        return 1;
    }
    if (c < 0x20)
        return 1;
    if (c < 0x7F) {
        printable(e, c);
        return 1;
    }
    /* A character in UTF-8: the page's byte, or nothing when it has none. */
    size_t expected = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    size_t have = 1;
    while (have < expected && have < length && ((unsigned char)bytes[have] & 0xC0) == 0x80)
        have++;
    if (have < expected && have == length && !complete)
        return 0;   /* the rest of the character is still to come */
    uint32_t code;
    if (w16_utf8_next(bytes, have, code) == 0)
        return have;
    int byte = w16_cp_from_unicode(code);
    set_key(e, 0, byte < 0 ? 0 : byte);
    return have;
}

/* ---- Reading ---- */

/* Reads what stdin has into the pending bytes, waiting up to timeout_ms. */
static void read_keys(int timeout_ms)
{
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0 || pending_length >= sizeof pending)
        return;   /* nothing, or a signal came: the caller looks at it */
    ssize_t n = read(STDIN_FILENO, pending + pending_length, sizeof pending - pending_length);
    if (n > 0)
        pending_length += (size_t)n;
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        input_ended = true;
}

static void sleep_ms(int ms)
{
    if (ms <= 0)
        return;
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

bool w16_terminal_poll(int timeout_ms, W16InputHandler handler)
{
    if (!asking || input_ended) {
        sleep_ms(timeout_ms);
        return false;
    }
    if (pending_length == 0)
        read_keys(timeout_ms);
    while (pending_length > 0) {
        W16InputEvent e;
        size_t used = w16_terminal_decode_key(pending, pending_length, false, &e);
        if (used == 0) {
            size_t before = pending_length;
            read_keys(W16_ESCAPE_WAIT_MS);
            if (pending_length != before && !input_ended)
                continue;
            used = w16_terminal_decode_key(pending, pending_length, true, &e);
        }
        memmove(pending, pending + used, pending_length - used);
        pending_length -= used;
        if (e.key || e.character) {
            if (handler)
                handler(&e);
            return true;
        }
    }
    return false;
}
