/*
 * display.h: the screen the window system shows its windows on.
 *
 * USER hands the display its top-level windows, bottom first, whenever the
 * picture changed; the display composes them into one framebuffer of
 * W16_SCREEN pixels (default 640x480) and shows it: in an SDL2 window
 * (W16_DISPLAY=sdl), nowhere (headless), or picks itself (auto, the default).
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
void w16_display_close(void);
bool w16_display_is_headless(void);
int w16_display_width(void);
int w16_display_height(void);
void w16_display_set_input_handler(W16InputHandler handler);
void w16_display_present(const W16Layer *layers, int count);
/* Delivers pending host input through the handler; waits up to timeout_ms for
 * some when there is none (0: do not wait). Headless: returns at once. */
void w16_display_poll(int timeout_ms);
const W16Surface *w16_display_framebuffer(void);  /* the last composed screen */
bool w16_display_write_png(const char *path);      /* the composed screen as PNG */
void w16_display_set_icon(const W16Surface *icon);

#endif
