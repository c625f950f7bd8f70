/*
 * main_window.h: the installer's one top-level window and its backdrop.
 *
 * The window of class "MIRDInstall" is shown maximized for the whole run.
 * Its client area, the backdrop, carries a blue-to-black gradient sized by
 * the screen height, the script's bitmaps and the status line. Closing it
 * asks for the installation to be cancelled; it receives the pacing timer.
 */
#ifndef I16_MAIN_WINDOW_H
#define I16_MAIN_WINDOW_H

#include "../platform/windows.h"

#define MAIN_CLASS_NAME "MIRDInstall"
#define MAIN_ICON_ID 107
#define MAIN_WINDOW_STYLE (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)   /* 0xCC0000 */
#define MAIN_WINDOW_WIDTH 640       /* the restored size */
#define MAIN_WINDOW_HEIGHT 480

#define BACKDROP_BANDS_PER_SCREEN 69   /* the band height is the screen height / 69 */
#define BACKDROP_BLUE_START 255
#define BACKDROP_BLUE_STEP 4

/* Screen size in pixels, refreshed by every backdrop paint. */
extern int16_t screen_width;
extern int16_t screen_height;

ATOM register_main_class(HINSTANCE instance);                 /* RegisterClass's result */
int create_main_window(HINSTANCE instance, int show_command);  /* 1, or 0 on failure */
LRESULT main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

/* The height of one gradient band on a screen of `height` lines: at least 1. */
int backdrop_band_height(int height);
/* The blue of gradient band `band` (0 at the top): 255, 251, ... 3, then 0. */
int backdrop_band_blue(int band);

#endif
