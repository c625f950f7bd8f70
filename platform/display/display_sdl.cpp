/*
 * display_sdl.cpp: the screen in an SDL2 window. The window shows the
 * framebuffer at the largest whole-number scale that fits the desktop
 * (W16_SCALE=N overrides it), and turns the host's mouse, keyboard and
 * close button into W16InputEvents: mouse positions in screen pixels, keys
 * as Windows virtual-key codes with the ANSI character they type.
 *
 * The picture goes through the window's own surface (SDL_GetWindowSurface),
 * which SDL hands to the display server as an image (X11: shared memory or
 * XPutImage), never through a renderer: a 640 x 480 screen that changes a
 * few rectangles at a time needs no 3-D engine, and on a machine without a
 * GPU (Xvfb, a server) SDL's OpenGL renderer is Mesa's llvmpipe, which alone
 * starts some thirty threads and takes a hundred megabytes. SDL is also told
 * not to accelerate the window surface with a renderer of its own. Pixels
 * are scaled here, each screen pixel a square of scale x scale, so the
 * window shows exactly the framebuffer.
 */
#include "display_sdl.h"

#include "../kernel/kernel_internal.h"
#include "../codepage.h"
#include "sdl_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define W16_SCALE_MAX 8
/* The widest screen (W16_SCREEN allows 4096 pixels a side), in bytes of
 * the widest pixel format, for one row converted to the window's format. */
#define W16_ROW_BYTES_MAX (4096 * 4)

static SDL_Window *sdl_window;
static uint8_t converted_row[W16_ROW_BYTES_MAX];   /* one row in the window surface's format */
static int sdl_scale = 1;
static int screen_w, screen_h;
static const W16Surface *last_frame;   /* the framebuffer, for repaints on expose */
static int sdl_refresh_rate;           /* Hz of the window's display, 0 when unknown */

int w16_sdl_scale_setting(const char *setting, std::string &problem)
{
    problem.clear();
    if (!setting || !*setting)
        return 0;
    char *end = nullptr;
    long n = strtol(setting, &end, 10);
    if (setting[0] >= '0' && setting[0] <= '9' && *end == '\0' && n >= 1 && n <= W16_SCALE_MAX)
        return (int)n;
    problem = std::string("W16_SCALE=") + setting + " is not a whole number from 1 to " +
              std::to_string(W16_SCALE_MAX) + "; the window takes the largest scale that fits the desktop";
    return 0;
}

static int choose_scale(int width, int height)
{
    std::string problem;
    int n = w16_sdl_scale_setting(getenv("W16_SCALE"), problem);
    if (n)
        return n;
    if (!problem.empty())
        fprintf(stderr, "install16: %s\n", problem.c_str());
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    int scale = 1;
    /* Room for the host's window frame. */
    while (scale < W16_SCALE_MAX && width * (scale + 1) <= usable.w - 16 && height * (scale + 1) <= usable.h - 64)
        scale++;
    return scale;
}

/* Drivers that show nothing anywhere. */
static bool shows_nothing(const char *driver)
{
    return driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0);
}

bool w16_sdl_open(int width, int height, std::string &why)
{
    if (!w16_sdl_load(why))
        return false;
    /* SIGINT and SIGTERM are the run's own (a cancel), not a window close. */
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        SDL_Quit();
        return false;
    }
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *asked = getenv("SDL_VIDEODRIVER");
    if (shows_nothing(driver) && !(asked && strcmp(asked, driver) == 0)) {
        why = std::string("SDL found no display server, only its ") + driver + " driver";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        return false;
    }
    sdl_scale = choose_scale(width, height);
    screen_w = width;
    screen_h = height;
    /* The window surface as an image for the display server, not a
     * streaming texture of a renderer. */
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl_window = SDL_CreateWindow("install16", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * sdl_scale,
                                  height * sdl_scale, 0);
    SDL_Surface *surface = sdl_window ? SDL_GetWindowSurface(sdl_window) : NULL;
    if (!surface || surface->format->BytesPerPixel > 4) {
        why = surface ? "the window's pixels are wider than 32 bits" : SDL_GetError();
        w16_sdl_close();
        return false;
    }
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(sdl_window);
    sdl_refresh_rate = display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? mode.refresh_rate : 0;
    SDL_StartTextInput();
    return true;
}

void w16_sdl_close(void)
{
    if (sdl_window)
        SDL_DestroyWindow(sdl_window);   /* and its surface */
    sdl_window = NULL;
    last_frame = NULL;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

/* Copies the part (x, y, width, height) of the framebuffer into the window
 * surface, converted to its pixel format and scaled: every screen pixel
 * becomes a square of sdl_scale pixels. */
static void copy_to_surface(SDL_Surface *surface, const W16Surface *frame, int x, int y, int width, int height)
{
    int bytes = surface->format->BytesPerPixel;
    if (width <= 0 || height <= 0 || width * bytes > W16_ROW_BYTES_MAX)
        return;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return;
    size_t run = static_cast<size_t>(width) * sdl_scale * bytes;   /* bytes of one window row of the part */
    for (int row = y; row < y + height; row++) {
        const uint32_t *from = frame->pixels + static_cast<size_t>(row) * frame->width + x;
        uint8_t *to = static_cast<uint8_t *>(surface->pixels) + static_cast<size_t>(row) * sdl_scale * surface->pitch +
                      static_cast<size_t>(x) * sdl_scale * bytes;
        SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_RGB888, from, width * 4, surface->format->format,
                          sdl_scale == 1 ? to : converted_row, width * bytes);
        if (sdl_scale == 1)
            continue;
        uint8_t *out = to;
        for (int i = 0; i < width; i++)
            for (int k = 0; k < sdl_scale; k++, out += bytes)
                memcpy(out, converted_row + static_cast<size_t>(i) * bytes, static_cast<size_t>(bytes));
        for (int k = 1; k < sdl_scale; k++)
            memcpy(to + static_cast<size_t>(k) * surface->pitch, to, run);
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

/* Shows the window surface's part (x, y, width, height), in screen pixels. */
static void show_part(int x, int y, int width, int height)
{
    SDL_Rect part = {x * sdl_scale, y * sdl_scale, width * sdl_scale, height * sdl_scale};
    SDL_UpdateWindowSurfaceRects(sdl_window, &part, 1);
}

void w16_sdl_present_area(const W16Surface *frame, int x, int y, int width, int height)
{
    if (!sdl_window || !frame || !frame->pixels || frame->width != screen_w || frame->height != screen_h)
        return;
    SDL_Surface *surface = SDL_GetWindowSurface(sdl_window);
    if (!surface)
        return;
    last_frame = frame;
    copy_to_surface(surface, frame, x, y, width, height);
    show_part(x, y, width, height);
}

/* The window surface was lost (its window changed size) or its picture on
 * the screen was (uncovered): all of the last frame again. */
static void show_again(bool surface_lost)
{
    if (!last_frame)
        return;
    SDL_Surface *surface = SDL_GetWindowSurface(sdl_window);
    if (!surface)
        return;
    if (surface_lost)
        copy_to_surface(surface, last_frame, 0, 0, screen_w, screen_h);
    show_part(0, 0, screen_w, screen_h);
}

int w16_sdl_refresh_rate(void)
{
    return sdl_window ? sdl_refresh_rate : 0;
}

/* Windows virtual-key code of an SDL key; 0 when Windows has none we use. */
static int virtual_key(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9)
        return '0' + (key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return 0x70 + (key - SDLK_F1);
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return 0x61 + (key - SDLK_KP_1); /* VK_NUMPAD1 .. */
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_PAGEUP: return 0x21;   /* VK_PRIOR */
    case SDLK_PAGEDOWN: return 0x22; /* VK_NEXT */
    case SDLK_END: return VK_END;
    case SDLK_HOME: return VK_HOME;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return 0x2D;   /* VK_INSERT */
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_0: return 0x60;     /* VK_NUMPAD0 */
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_MINUS: return 0xBD;    /* VK_OEM_MINUS */
    case SDLK_PERIOD: return 0xBE;   /* VK_OEM_PERIOD */
    case SDLK_COMMA: return 0xBC;    /* VK_OEM_COMMA */
    case SDLK_SLASH: return 0xBF;    /* VK_OEM_2 */
    case SDLK_BACKSLASH: return 0xDC; /* VK_OEM_5 */
    case SDLK_SEMICOLON: return 0xBA; /* VK_OEM_1 */
    default: return 0;
    }
}

/* The character a key types that SDL reports as no text: the control
 * characters Windows puts in WM_CHAR. */
static int control_character(SDL_Keycode key, bool control)
{
    switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_TAB: return 0x09;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_BACKSPACE: return 0x08;
    default: break;
    }
    if (control && key >= SDLK_a && key <= SDLK_z)
        return 1 + (key - SDLK_a);
    return 0;
}

/* The byte of the first character of UTF-8 text in the run's code page;
 * 0 when the page has none for it. */
static int utf8_to_ansi(const char *text)
{
    uint32_t code;
    if (w16_utf8_next(text, strlen(text), code) == 0)
        return 0;
    int byte = w16_cp_from_unicode(code);
    return byte < 0 ? 0 : byte;
}

/* An event of `kind` with the modifier keys of `mod`. */
static W16InputEvent blank_event(W16InputKind kind, unsigned mod)
{
    W16InputEvent e;
    memset(&e, 0, sizeof e);
    e.kind = kind;
    e.shift = (mod & KMOD_SHIFT) != 0;
    e.control = (mod & KMOD_CTRL) != 0;
    e.alt = (mod & KMOD_ALT) != 0;
    return e;
}

static int to_screen(int v, int limit)
{
    v /= sdl_scale;
    return v < 0 ? 0 : v >= limit ? limit - 1 : v;
}

/* Turns one SDL event into input for USER. A key press is merged with the
 * text it types, which SDL queues as a separate event right behind it. */
static void deliver(const SDL_Event &ev, W16InputHandler handler)
{
    switch (ev.type) {
    case SDL_QUIT: {
        W16InputEvent e = blank_event(W16_INPUT_CLOSE, SDL_GetModState());
        handler(&e);
        break;
    }
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
            W16InputEvent e = blank_event(W16_INPUT_CLOSE, SDL_GetModState());
            handler(&e);
        } else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
            show_again(false);
        } else if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            show_again(true);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        W16InputEvent e = blank_event(ev.type == SDL_KEYDOWN ? W16_INPUT_KEY_DOWN : W16_INPUT_KEY_UP, ev.key.keysym.mod);
        e.key = virtual_key(ev.key.keysym.sym);
        if (ev.type == SDL_KEYDOWN) {
            e.character = control_character(ev.key.keysym.sym, e.control && !e.alt);
            /* Only a key that types a character is followed by its text;
             * text behind any other key is input of its own. */
            SDL_Keycode sym = ev.key.keysym.sym;
            bool types = (sym & SDLK_SCANCODE_MASK) == 0 && sym >= 0x20 && sym != SDLK_DELETE && !(e.control && !e.alt);
            SDL_Event next;
            if (types && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
                next.type == SDL_TEXTINPUT) {
                SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
                int c = utf8_to_ansi(next.text.text);
                if (c)
                    e.character = c;
            }
        }
        if (e.key || e.character)
            handler(&e);
        break;
    }
    case SDL_TEXTINPUT: {
        /* Text without a key press before it (an input method). */
        int c = utf8_to_ansi(ev.text.text);
        if (c) {
            W16InputEvent e = blank_event(W16_INPUT_KEY_DOWN, SDL_GetModState());
            e.character = c;
            handler(&e);
        }
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (ev.button.button != SDL_BUTTON_LEFT)
            break;
        W16InputEvent e =
            blank_event(ev.type == SDL_MOUSEBUTTONDOWN ? W16_INPUT_MOUSE_DOWN : W16_INPUT_MOUSE_UP, SDL_GetModState());
        e.x = to_screen(ev.button.x, screen_w);
        e.y = to_screen(ev.button.y, screen_h);
        e.clicks = ev.button.clicks == 2 ? 2 : 1;
        handler(&e);
        break;
    }
    case SDL_MOUSEMOTION: {
        W16InputEvent e = blank_event(W16_INPUT_MOUSE_MOVE, SDL_GetModState());
        e.x = to_screen(ev.motion.x, screen_w);
        e.y = to_screen(ev.motion.y, screen_h);
        handler(&e);
        break;
    }
    default:
        break;
    }
}

void w16_sdl_poll(int timeout_ms, W16InputHandler handler)
{
    if (!sdl_window)
        return;
    SDL_Event ev;
    bool have = timeout_ms > 0 ? SDL_WaitEventTimeout(&ev, timeout_ms) == 1 : SDL_PollEvent(&ev) == 1;
    while (have) {
        if (handler)
            deliver(ev, handler);
        have = SDL_PollEvent(&ev) == 1;
    }
}

void w16_sdl_set_icon(const W16Surface *icon)
{
    if (!sdl_window || !icon || !icon->pixels || icon->width <= 0 || icon->height <= 0)
        return;
    SDL_Surface *s = SDL_CreateRGBSurfaceWithFormat(0, icon->width, icon->height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s)
        return;
    if (SDL_LockSurface(s) == 0) {
        for (int y = 0; y < icon->height; y++) {
            uint32_t *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(s->pixels) + y * s->pitch);
            for (int x = 0; x < icon->width; x++)
                row[x] = 0xFF000000u | icon->pixels[y * icon->width + x];
        }
        SDL_UnlockSurface(s);
        SDL_SetWindowIcon(sdl_window, s);
    }
    SDL_FreeSurface(s);
}

/* The page's text as UTF-8 for the host; the title is cut at 255 bytes. */
void w16_sdl_set_title(const char *title)
{
    if (!sdl_window)
        return;
    size_t n = strlen(title);
    std::string utf8 = w16_cp_to_utf8(title, n < 255 ? n : 255);
    SDL_SetWindowTitle(sdl_window, utf8.empty() ? "install16" : utf8.c_str());
}

bool w16_sdl_read_window(W16Surface *out)
{
    SDL_Surface *surface = sdl_window ? SDL_GetWindowSurface(sdl_window) : NULL;
    if (!surface || !out)
        return false;
    w16_surface_resize(out, screen_w, screen_h);
    if (!out->pixels || out->width != screen_w || out->height != screen_h)
        return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0)
        return false;
    /* The top-left pixel of each screen pixel's square, back in 0x00RRGGBB. */
    int bytes = surface->format->BytesPerPixel;
    for (int y = 0; y < screen_h; y++) {
        const uint8_t *row =
            static_cast<const uint8_t *>(surface->pixels) + static_cast<size_t>(y) * sdl_scale * surface->pitch;
        for (int x = 0; x < screen_w; x++) {
            uint32_t value = 0;
            memcpy(&value, row + static_cast<size_t>(x) * sdl_scale * bytes, static_cast<size_t>(bytes));
            Uint8 r, g, b;
            SDL_GetRGB(value, surface->format, &r, &g, &b);
            out->pixels[y * screen_w + x] = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
        }
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return true;
}
