/*
 * display.h: the screen the window system shows its windows on.
 *
 * USER hands the display its top-level windows, bottom first, when the
 * picture is to be shown; the display composes them into one framebuffer of
 * W16_SCREEN pixels (default 640x480) and shows it: in an SDL2 window
 * (W16_DISPLAY=sdl), nowhere (headless, and terminal, where USER asks its
 * questions on the terminal instead: terminal.h), or picks itself (auto,
 * the default: the window where a desktop is reachable, else the terminal
 * when stdin and stderr are one, else headless).
 *
 * Composing costs a copy of every window, so it happens only when something
 * will look at the picture: the SDL window's next frame (at most one a
 * display refresh, and only the part that changed), or a reader of the
 * framebuffer (a snapshot). Between those USER only marks the framebuffer
 * stale, and a reader has it composed first.
 * Host input (mouse, keyboard, closing the host window) comes back to USER
 * through the event callback.
 */
#ifndef W16_DISPLAY_H
#define W16_DISPLAY_H

#include "../gdi/gdi_internal.h"

struct W16Layer {
    const W16Surface *surface;
    int x, y;                    /* screen position of the surface's top-left pixel */
};

/* Host input as USER receives it. Keys: `key` is the Windows virtual-key
 * code (VK_RETURN, 'A' for the A key, '0' for the 0 key, VK_F1 + n, ...);
 * `character` is the ANSI character the press types, as WM_CHAR would carry
 * it (Enter 0x0D, Tab 0x09, Escape 0x1B, Backspace 0x08, Ctrl+letter 1 to
 * 26), or 0 when it types none. A character typed by a key that has no
 * virtual-key code here (an accented letter key, say) or by an input method
 * comes as a KEY_DOWN with key 0. Mouse events are for the left button
 * only; moves carry no button. */
enum W16InputKind {
    W16_INPUT_KEY_DOWN,          /* key: a VK_ code; character: the ANSI char typed, or 0 */
    W16_INPUT_KEY_UP,
    W16_INPUT_MOUSE_DOWN,        /* x, y: screen pixels; double click when clicks == 2 */
    W16_INPUT_MOUSE_UP,
    W16_INPUT_MOUSE_MOVE,
    W16_INPUT_CLOSE              /* the host window's close button */
};

struct W16InputEvent {
    W16InputKind kind;
    int key;
    int character;
    bool shift, control, alt;
    int x, y;
    int clicks;
};

typedef void (*W16InputHandler)(const W16InputEvent *event);

bool w16_display_open(void);                   /* reads W16_DISPLAY and W16_SCREEN */
/* After open: why W16_DISPLAY=sdl or W16_DISPLAY=terminal could not be
 * honoured (no display server, no window, no terminal), or NULL. The
 * display is then headless. */
const char *w16_display_problem(void);
void w16_display_close(void);
bool w16_display_is_headless(void);            /* no window: headless or the terminal */
/* The terminal display (W16_DISPLAY=terminal, or auto without a desktop on
 * a terminal): no window; USER asks its questions on the terminal. */
bool w16_display_is_terminal(void);
int w16_display_width(void);
int w16_display_height(void);
void w16_display_set_input_handler(W16InputHandler handler);
void w16_display_present(const W16Layer *layers, int count);
/* Composes only `area` (screen pixels; NULL: the whole screen) and shows
 * that part; the rest of the framebuffer keeps what it held. */
void w16_display_present_area(const W16Layer *layers, int count, const RECT *area);
/* Whether a frame shown now would be seen: the SDL window once the display's
 * refresh interval has passed since the last frame; headless never. */
bool w16_display_frame_due(void);
/* The picture has changed since the last present. A reader of the
 * framebuffer (w16_display_framebuffer, w16_display_write_png,
 * w16_display_read_window) then has the compose handler bring it up to
 * date first. */
typedef void (*W16ComposeHandler)(void);
void w16_display_set_compose_handler(W16ComposeHandler handler);
void w16_display_mark_stale(void);
/* Delivers pending host input through the handler; waits up to timeout_ms for
 * some when there is none (0: do not wait). Headless: returns at once. True
 * when the terminal delivered a key (it delivers one at a time). */
bool w16_display_poll(int timeout_ms);
/* A person can answer through the display: the SDL window, or the terminal
 * while its input lasts. */
bool w16_display_takes_input(void);
const W16Surface *w16_display_framebuffer(void);  /* the last composed screen */
bool w16_display_write_png(const char *path);      /* the composed screen as PNG */
bool w16_snapshots_enabled(void);                  /* W16_SNAPSHOTS names a folder */
/* The composed screen as W16_SNAPSHOTS/NAME.png, the folder created when
 * missing; traced, and on stderr why when it cannot be written. Nothing
 * without W16_SNAPSHOTS. */
void w16_display_snapshot(const char *name);
/* Any surface as an 8-bit RGB PNG file; false when it cannot be written. */
bool w16_surface_write_png(const W16Surface *surface, const char *path);
void w16_display_set_icon(const W16Surface *icon);
/* The host window's title (ANSI text, e.g. the main window's caption).
 * Icon and title may be set before the display opens; headless they are
 * kept and not shown. */
void w16_display_set_title(LPCSTR title);
/* Copies what the screen shows into `out` (resized to the screen size): the
 * SDL window's picture read back from the window, scaled down to screen
 * pixels; headless, the composed framebuffer. False when nothing is shown
 * yet or the read fails. */
bool w16_display_read_window(W16Surface *out);
/* Composes `layers` (bottom first) into `target`, which keeps its size;
 * what no layer covers is black. Used by present; exposed for tests. */
void w16_display_compose(W16Surface *target, const W16Layer *layers, int count);

#endif
