/*
 * backdrop_bitmaps.h: the script's pictures on the backdrop.
 *
 * The bitmap slot table holds up to eight pictures placed by OP_SHOW_BITMAP;
 * the backdrop paint draws them over the gradient, and shutdown frees them.
 */
#ifndef I16_BACKDROP_BITMAPS_H
#define I16_BACKDROP_BITMAPS_H

#include "../platform/windows.h"

/* Draws the occupied slots in slot order (called by the backdrop paint). */
void draw_backdrop_bitmaps(HDC hdc);
/* Frees the data of every slot from slot 0 up to the first empty one. */
void free_backdrop_bitmaps(void);

#endif
