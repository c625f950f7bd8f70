/*
 * gdi_internal.h: what the rest of the platform (USER, the displays) needs of
 * GDI beyond the Windows calls: pixel surfaces, rectangle regions, and device
 * contexts opened on a window's part of a surface.
 *
 * Ownership: USER owns windows and creates one surface per top-level window;
 * GDI owns the pixels' format, regions and DCs; the display composes the
 * top-level surfaces in z-order (platform/display/display.h).
 */
#ifndef W16_GDI_INTERNAL_H
#define W16_GDI_INTERNAL_H

#include "../windows.h"

/* 0x00RRGGBB pixels, rows top-down, no padding. The pixels belong to
 * surface.cpp (large ones are a mapping of their own): a surface that is
 * not w16_surface_create's gives them back with w16_surface_resize(s, 0, 0). */
struct W16Surface {
    int width;
    int height;
    uint32_t *pixels;
};

W16Surface *w16_surface_create(int width, int height);     /* filled with black */
void w16_surface_destroy(W16Surface *surface);
void w16_surface_resize(W16Surface *surface, int width, int height);
uint32_t w16_colorref_to_pixel(COLORREF colour);           /* RGB(r,g,b) -> 0x00RRGGBB */

/* Rectangles, right and bottom exclusive: empty when no wider or taller
 * than zero. The intersection of two that do not overlap is an empty
 * rectangle that is never inverted (right >= left, bottom >= top). */
bool w16_rect_empty(const RECT *rect);
RECT w16_rect_intersect(const RECT *a, const RECT *b);

/* A region: a union of rectangles (right and bottom exclusive). When more
 * rectangles arrive than it holds, it keeps their bounding box instead, which
 * only ever paints more than asked, never less. */
#define W16_REGION_MAX_RECTS 32
struct W16Region {
    int count;
    RECT rects[W16_REGION_MAX_RECTS];
};

void w16_region_clear(W16Region *region);
bool w16_region_is_empty(const W16Region *region);
void w16_region_add_rect(W16Region *region, const RECT *rect);      /* union */
void w16_region_intersect_rect(W16Region *region, const RECT *rect);
void w16_region_subtract_rect(W16Region *region, const RECT *rect);
void w16_region_offset(W16Region *region, int dx, int dy);
RECT w16_region_bounds(const W16Region *region);                    /* empty rect when empty */
bool w16_region_contains(const W16Region *region, int x, int y);
/* The region that an HRGN object holds; NULL for a handle that is no region. */
const W16Region *w16_region_of(HRGN region);

/* A device context drawing into `surface` with its logical origin at
 * (origin_x, origin_y) in surface pixels, clipped to `clip` (surface pixels;
 * NULL = the whole surface). Default state as Windows gives a new DC: black
 * text, white opaque background, the system font, WHITE_BRUSH. */
HDC w16_dc_open(W16Surface *surface, int origin_x, int origin_y, const W16Region *clip);
void w16_dc_close(HDC dc);

/* Whether drawing stores pixels; on until turned off. A run whose screen
 * nothing can see turns it off: every drawing call still does everything
 * else it does (clipping, measuring, the text observer), and no surface
 * pixel changes. Turned on again, surfaces hold what was drawn while it was
 * on; nothing is drawn again by itself. */
void w16_gdi_set_drawing(bool on);
bool w16_gdi_drawing_on(void);

/* The font a dialog template names, at its point size (96 dpi): a size of
 * the Windows bitmap font of that name, else DejaVu Sans at that size.
 * Owned by the caller (DeleteObject). */
HFONT w16_font_for_dialog(LPCSTR face, int point_size);

/* Forgets every font instance and face, so that the next text looks for the
 * font files again (W16_FONTS) and reports a missing one again. For tests:
 * font objects made before it draw nothing afterwards. */
void w16_fonts_reset(void);

/* Replaces a DC's clip with `clip` (surface pixels; NULL = the whole surface),
 * e.g. when BeginPaint narrows a DC to the update region. */
void w16_dc_set_clip(HDC dc, const W16Region *clip);
/* The surface a DC draws into; NULL for a handle that is no DC. */
W16Surface *w16_dc_surface(HDC dc);

/* A new HRGN object holding a copy of `region` (NULL: empty); 0 when the
 * object table is full. Freed with DeleteObject. */
HRGN w16_region_create(const W16Region *region);

/* The screen size from W16_SCREEN ("WIDTHxHEIGHT", each 160 to 4096),
 * 640x480 when unset or malformed. GetDeviceCaps and the display agree on it. */
void w16_screen_size(int *width, int *height);

/* An observer that sees the text of every ExtTextOut and TextOut call once
 * it is drawn (NULL: none). USER uses it to learn what the screen shows. */
typedef void (*W16TextObserver)(const char *text, int length);
void w16_gdi_set_text_observer(W16TextObserver observer);


/* Text metrics as GDI reports them (GetTextMetrics):
 *   tmHeight        the line: ascent + descent, the height of the text cell
 *                   that TextOut fills in opaque mode and GetTextExtent's cy;
 *   tmAscent        cell top to baseline; tmDescent = tmHeight - tmAscent;
 *   tmAveCharWidth  a bitmap font's own figure from its header; for DejaVu
 *                   the advance of 'x' (dialog base units come from the 52
 *                   letters "A..Za..z" instead, as Windows computes them);
 *   tmMaxCharWidth  the header's figure, or the widest DejaVu advance among
 *                   the characters 0x20 to 0xFF.
 * Advances are whole pixels; no kerning, so the extent of a string is the sum
 * of its characters' advances. */

#endif
