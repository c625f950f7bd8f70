/*
 * display_sdl.h: the SDL2 backend of the display, used by display.cpp only.
 * Nothing else calls SDL, and SDL2 itself is loaded when a window is to be
 * opened (sdl_library.h), so a headless run never loads or starts it.
 */
#ifndef W16_DISPLAY_SDL_H
#define W16_DISPLAY_SDL_H

#include "display.h"

#include <string>

/* Loads SDL2, starts its video and opens a window for a width x height
 * screen; false (with SDL shut down again and the reason in `why`) when
 * SDL2 cannot be loaded or no window can be made on a display server:
 * SDL's offscreen and dummy drivers count as none unless SDL_VIDEODRIVER
 * asks for them. SDL leaves the signals alone. */
bool w16_sdl_open(int width, int height, std::string &why);
void w16_sdl_close(void);
/* The scale W16_SCALE asks for (1 to 8), or 0 for the largest that fits:
 * unset, or (with the reason in `problem`) not a whole number in range. */
int w16_sdl_scale_setting(const char *setting, std::string &problem);
/* Shows the part (x, y, width, height) of the framebuffer that changed. */
void w16_sdl_present_area(const W16Surface *framebuffer, int x, int y, int width, int height);
/* How often the window's display refreshes, in Hz; 0 when it does not say. */
int w16_sdl_refresh_rate(void);
void w16_sdl_poll(int timeout_ms, W16InputHandler handler);
void w16_sdl_set_icon(const W16Surface *icon);
void w16_sdl_set_title(const char *title);
bool w16_sdl_read_window(W16Surface *out);

#endif
