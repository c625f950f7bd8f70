/*
 * backdrop_bitmaps.cpp: the backdrop's pictures (none are shown yet: the
 * slot table stays empty, so there is nothing to draw or free).
 */
#include "backdrop_bitmaps.h"

void draw_backdrop_bitmaps(HDC hdc) { (void)hdc; }

void free_backdrop_bitmaps(void) {}
