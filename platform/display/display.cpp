/*
 * display.cpp: the screen. Holds the framebuffer of W16_SCREEN pixels,
 * composes the top-level surfaces into it (bottom first, black where no
 * surface lies: the desktop) and hands it to the backend that W16_DISPLAY
 * chose: the SDL window, or none (headless).
 */
#include "display.h"

#include "display_sdl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

enum W16DisplayMode { W16_DISPLAY_CLOSED, W16_DISPLAY_HEADLESS, W16_DISPLAY_SDL };

static W16DisplayMode display_mode = W16_DISPLAY_CLOSED;
static W16Surface *framebuffer;
static W16InputHandler input_handler;
static bool framebuffer_shown;   /* present has been called since open */
static W16Surface *window_icon;  /* kept for a window opened after set_icon */
static char window_title[256];
static std::string display_problem; /* why W16_DISPLAY=sdl could not be honoured */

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
    display_mode = W16_DISPLAY_HEADLESS;
    display_problem.clear();
    std::string why;
    bool server = host_display_present();
    if (want_sdl && !server) {
        display_problem = "W16_DISPLAY=sdl, but no display server is named (DISPLAY and WAYLAND_DISPLAY are not "
                          "set): no window can be shown";
    } else if (server && !want_headless && w16_sdl_open(framebuffer->width, framebuffer->height, why)) {
        display_mode = W16_DISPLAY_SDL;
        if (window_icon)
            w16_sdl_set_icon(window_icon);
        if (window_title[0])
            w16_sdl_set_title(window_title);
    } else if (want_sdl) {
        display_problem = "W16_DISPLAY=sdl, but no window can be opened: " + why;
    }
    framebuffer_shown = false;
    return true;
}

const char *w16_display_problem(void) { return display_problem.empty() ? nullptr : display_problem.c_str(); }

void w16_display_close(void)
{
    if (display_mode == W16_DISPLAY_SDL)
        w16_sdl_close();
    display_mode = W16_DISPLAY_CLOSED;
    w16_surface_destroy(framebuffer);
    framebuffer = NULL;
    framebuffer_shown = false;
}

bool w16_display_is_headless(void)
{
    return display_mode != W16_DISPLAY_SDL;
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

void w16_display_compose(W16Surface *target, const W16Layer *layers, int count)
{
    if (!target || !target->pixels)
        return;
    memset(target->pixels, 0, static_cast<size_t>(target->width) * target->height * sizeof(uint32_t));
    for (int i = 0; layers && i < count; i++) {
        const W16Surface *s = layers[i].surface;
        if (!s || !s->pixels)
            continue;
        /* The part of the surface that lies on the target. */
        long left = layers[i].x, top = layers[i].y;
        long x0 = left < 0 ? 0 : left, y0 = top < 0 ? 0 : top;
        long x1 = left + s->width, y1 = top + s->height;
        if (x1 > target->width) x1 = target->width;
        if (y1 > target->height) y1 = target->height;
        if (x0 >= x1 || y0 >= y1)
            continue;
        for (long y = y0; y < y1; y++)
            memcpy(target->pixels + y * target->width + x0, s->pixels + (y - top) * s->width + (x0 - left),
                   static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
    }
}

void w16_display_present(const W16Layer *layers, int count)
{
    if (!ensure_framebuffer())
        return;
    w16_display_compose(framebuffer, layers, count);
    framebuffer_shown = true;
    if (display_mode == W16_DISPLAY_SDL)
        w16_sdl_present(framebuffer);
}

void w16_display_poll(int timeout_ms)
{
    if (display_mode == W16_DISPLAY_SDL)
        w16_sdl_poll(timeout_ms, input_handler);
}

const W16Surface *w16_display_framebuffer(void)
{
    return framebuffer;
}

bool w16_display_write_png(const char *path)
{
    if (!ensure_framebuffer())
        return false;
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
