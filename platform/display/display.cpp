/*
 * display.cpp: the screen. Holds the framebuffer of W16_SCREEN pixels,
 * composes the top-level surfaces into it (bottom first, black where no
 * surface lies: the desktop) and hands it to the backend that W16_DISPLAY
 * chose: the SDL window, or none (headless, and the terminal, where USER
 * asks its questions as text and the display only brings the keys). A
 * stale framebuffer is brought up to date through USER's compose handler
 * before anyone reads it.
 */
#include "display.h"

#include "display_sdl.h"
#include "terminal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <ctime>

enum W16DisplayMode { W16_DISPLAY_CLOSED, W16_DISPLAY_HEADLESS, W16_DISPLAY_SDL, W16_DISPLAY_TERMINAL };

static W16DisplayMode display_mode = W16_DISPLAY_CLOSED;
static W16Surface *framebuffer;
static W16InputHandler input_handler;
static bool framebuffer_shown;   /* present has been called since open */
static W16Surface *window_icon;  /* kept for a window opened after set_icon */
static char window_title[256];
static std::string display_problem; /* why W16_DISPLAY=sdl or terminal could not be honoured */
static bool framebuffer_stale;   /* the windows changed since the last present */
static W16ComposeHandler compose_handler;
static long long last_frame_ms = -1000000;  /* when the SDL window last got a frame */

/* Used when the host does not say how often its display refreshes. */
#define W16_DEFAULT_REFRESH_HZ 60

static bool ensure_framebuffer(void)
{
    if (framebuffer)
        return true;
    int width, height;
    w16_screen_size(&width, &height);
    framebuffer = w16_surface_create(width, height);
    return framebuffer != NULL && framebuffer->pixels != NULL;
}

/* A display server to talk to: without one, auto does not try SDL at all,
 * so that it never takes over a console. */
static bool host_display_present(void)
{
    const char *names[] = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    for (const char *name : names) {
        const char *v = getenv(name);
        if (v && *v)
            return true;
    }
    return false;
}

bool w16_display_open(void)
{
    if (display_mode != W16_DISPLAY_CLOSED)
        return true;
    if (!ensure_framebuffer())
        return false;
    const char *setting = getenv("W16_DISPLAY");
    bool want_sdl = setting && strcmp(setting, "sdl") == 0;
    bool want_headless = setting && strcmp(setting, "headless") == 0;
    bool want_terminal = setting && strcmp(setting, "terminal") == 0;
    bool want_auto = !want_sdl && !want_headless && !want_terminal;
    if (want_auto && setting && *setting && strcmp(setting, "auto") != 0) {
        fprintf(stderr, "install16: W16_DISPLAY=%s is not auto, sdl, terminal or headless; auto is taken\n",
                setting);
        fflush(stderr);
    }
    display_mode = W16_DISPLAY_HEADLESS;
    display_problem.clear();
    std::string why;
    bool server = host_display_present();
    if (want_sdl && !server) {
        display_problem = "W16_DISPLAY=sdl, but no display server is named (DISPLAY and WAYLAND_DISPLAY are not "
                          "set): no window can be shown";
    } else if (server && (want_sdl || want_auto) && w16_sdl_open(framebuffer->width, framebuffer->height, why)) {
        display_mode = W16_DISPLAY_SDL;
        if (window_icon)
            w16_sdl_set_icon(window_icon);
        if (window_title[0])
            w16_sdl_set_title(window_title);
    } else if (want_sdl) {
        display_problem = "W16_DISPLAY=sdl, but no window can be opened: " + why;
    } else if ((want_terminal || want_auto) && w16_terminal_available()) {
        display_mode = W16_DISPLAY_TERMINAL;
    } else if (want_terminal) {
        display_problem = "W16_DISPLAY=terminal, but stdin and stderr are not both a terminal: nobody can be "
                          "asked there";
    }
    framebuffer_shown = false;
    return true;
}

const char *w16_display_problem(void) { return display_problem.empty() ? nullptr : display_problem.c_str(); }

void w16_display_close(void)
{
    if (display_mode == W16_DISPLAY_SDL)
        w16_sdl_close();
    if (display_mode == W16_DISPLAY_TERMINAL)
        w16_terminal_ask(false);
    display_mode = W16_DISPLAY_CLOSED;
    w16_surface_destroy(framebuffer);
    framebuffer = NULL;
    framebuffer_shown = false;
    framebuffer_stale = false;
}

bool w16_display_is_headless(void)
{
    return display_mode != W16_DISPLAY_SDL;
}

bool w16_display_is_terminal(void)
{
    return display_mode == W16_DISPLAY_TERMINAL;
}

int w16_display_width(void)
{
    int width;
    w16_screen_size(&width, NULL);
    return framebuffer ? framebuffer->width : width;
}

int w16_display_height(void)
{
    int height;
    w16_screen_size(NULL, &height);
    return framebuffer ? framebuffer->height : height;
}

void w16_display_set_input_handler(W16InputHandler handler)
{
    input_handler = handler;
}

/* Composes the part [x0, x1) x [y0, y1) of the target (already within it). */
static void compose_area(W16Surface *target, const W16Layer *layers, int count, long x0, long y0, long x1, long y1)
{
    for (long y = y0; y < y1; y++)
        memset(target->pixels + y * target->width + x0, 0, static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
    for (int i = 0; layers && i < count; i++) {
        const W16Surface *s = layers[i].surface;
        if (!s || !s->pixels)
            continue;
        /* The part of the surface that lies in the area. */
        long left = layers[i].x, top = layers[i].y;
        long lx0 = left < x0 ? x0 : left, ly0 = top < y0 ? y0 : top;
        long lx1 = left + s->width, ly1 = top + s->height;
        if (lx1 > x1) lx1 = x1;
        if (ly1 > y1) ly1 = y1;
        if (lx0 >= lx1 || ly0 >= ly1)
            continue;
        for (long y = ly0; y < ly1; y++)
            memcpy(target->pixels + y * target->width + lx0, s->pixels + (y - top) * s->width + (lx0 - left),
                   static_cast<size_t>(lx1 - lx0) * sizeof(uint32_t));
    }
}

void w16_display_compose(W16Surface *target, const W16Layer *layers, int count)
{
    if (!target || !target->pixels)
        return;
    compose_area(target, layers, count, 0, 0, target->width, target->height);
}

static long long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void w16_display_present_area(const W16Layer *layers, int count, const RECT *area)
{
    if (!ensure_framebuffer())
        return;
    long x0 = 0, y0 = 0, x1 = framebuffer->width, y1 = framebuffer->height;
    if (area) {
        x0 = area->left < 0 ? 0 : area->left;
        y0 = area->top < 0 ? 0 : area->top;
        if (area->right < x1) x1 = area->right;
        if (area->bottom < y1) y1 = area->bottom;
    }
    framebuffer_stale = false;
    framebuffer_shown = true;
    if (x0 >= x1 || y0 >= y1)
        return;
    compose_area(framebuffer, layers, count, x0, y0, x1, y1);
    if (display_mode == W16_DISPLAY_SDL) {
        w16_sdl_present_area(framebuffer, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                             static_cast<int>(y1 - y0));
        last_frame_ms = now_ms();
    }
}

void w16_display_present(const W16Layer *layers, int count)
{
    w16_display_present_area(layers, count, NULL);
}

bool w16_display_frame_due(void)
{
    if (display_mode != W16_DISPLAY_SDL)
        return false;
    int hz = w16_sdl_refresh_rate();
    if (hz <= 0)
        hz = W16_DEFAULT_REFRESH_HZ;
    return now_ms() - last_frame_ms >= 1000 / hz;
}

void w16_display_set_compose_handler(W16ComposeHandler handler)
{
    compose_handler = handler;
}

void w16_display_mark_stale(void)
{
    framebuffer_stale = true;
}

/* Composes a stale framebuffer before it is read. */
static void bring_up_to_date(void)
{
    if (framebuffer_stale && compose_handler) {
        framebuffer_stale = false;
        compose_handler();
    }
}

bool w16_display_poll(int timeout_ms)
{
    if (display_mode == W16_DISPLAY_SDL)
        w16_sdl_poll(timeout_ms, input_handler);
    else if (display_mode == W16_DISPLAY_TERMINAL)
        return w16_terminal_poll(timeout_ms, input_handler);
    return false;
}

bool w16_display_takes_input(void)
{
    return display_mode == W16_DISPLAY_SDL || (display_mode == W16_DISPLAY_TERMINAL && !w16_terminal_input_ended());
}

const W16Surface *w16_display_framebuffer(void)
{
    bring_up_to_date();
    return framebuffer;
}

bool w16_display_write_png(const char *path)
{
    if (!ensure_framebuffer())
        return false;
    bring_up_to_date();
    return w16_surface_write_png(framebuffer, path);
}

/* Icon and title are remembered, so that they may be set before the
 * display opens. */
void w16_display_set_icon(const W16Surface *icon)
{
    if (!icon || !icon->pixels)
        return;
    if (!window_icon)
        window_icon = w16_surface_create(icon->width, icon->height);
    w16_surface_resize(window_icon, icon->width, icon->height);
    if (!window_icon || !window_icon->pixels || window_icon->width != icon->width ||
        window_icon->height != icon->height)
        return;
    memcpy(window_icon->pixels, icon->pixels, static_cast<size_t>(icon->width) * icon->height * sizeof(uint32_t));
    if (display_mode == W16_DISPLAY_SDL)
        w16_sdl_set_icon(window_icon);
}

void w16_display_set_title(LPCSTR title)
{
    if (!title)
        return;
    size_t n = strlen(title);
    if (n >= sizeof window_title)
        n = sizeof window_title - 1;
    memcpy(window_title, title, n);
    window_title[n] = '\0';
    if (display_mode == W16_DISPLAY_SDL)
        w16_sdl_set_title(window_title);
}

bool w16_display_read_window(W16Surface *out)
{
    bring_up_to_date();
    if (!out || !framebuffer || !framebuffer_shown)
        return false;
    if (display_mode == W16_DISPLAY_SDL)
        return w16_sdl_read_window(out);
    w16_surface_resize(out, framebuffer->width, framebuffer->height);
    if (out->width != framebuffer->width || !out->pixels)
        return false;
    memcpy(out->pixels, framebuffer->pixels,
           static_cast<size_t>(framebuffer->width) * framebuffer->height * sizeof(uint32_t));
    return true;
}
