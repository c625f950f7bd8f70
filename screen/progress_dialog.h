/*
 * progress_dialog.h: the "Installing" dialog with its percentage bar.
 *
 * Created from dialog template 105 by the first file that is decoded and kept
 * until shutdown. The bar shows how much of the archive stream has been read;
 * file installation sets the two text lines (ID_PROGRESS_TEXT) itself.
 */
#ifndef I16_PROGRESS_DIALOG_H
#define I16_PROGRESS_DIALOG_H

#include "../platform/windows.h"

#define PROGRESS_DIALOG_TEMPLATE 105
#define ID_PROGRESS_TEXT 3829       /* static: two lines of text about the file */
#define ID_PROGRESS_BAR 3830        /* static black rectangle: the bar's frame */
#define PROGRESS_BAR_COLOUR RGB(0, 0, 127)  /* the filled part: dark blue */
#define PROGRESS_DIALOG_POSITIONS 16        /* header positions 0-15 */

/* The bar's inner rectangle in the dialog's client coordinates, one pixel
 * inside control 3830 on every side; bottom right is exclusive. Fixed when the
 * dialog is created. */
extern POINT bar_top_left;
extern POINT bar_bottom_right;

/* First call: create, place and show the dialog. Later calls: invalidate the
 * whole dialog without erasing. */
void show_progress_dialog(void);

BOOL progress_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

/* Where the dialog of size w x h goes for header position p (0-15): its centre
 * on the grid of quarter points of the screen, in signed 16-bit arithmetic. */
POINT progress_dialog_origin(int position, int screen_w, int screen_h, int w, int h);

/* The bar's figures for done bytes of total: the filled width of a bar of
 * width pixels, and the percentage. Computed in 64 bits and clamped to the
 * bar (0..width, 0..100); a total of 0 shows an empty bar at 0 percent. */
int progress_fill(uint32_t done, uint32_t total, int width);
int progress_percent(uint32_t done, uint32_t total);

/* The bar's text: the percentage right-aligned in three characters and a
 * percent sign ("  7%"). dest holds PROGRESS_PERCENT_TEXT_SIZE bytes;
 * returns the length. */
#define PROGRESS_PERCENT_TEXT_SIZE 16
int progress_percent_text(LPSTR dest, int percent);

#endif
