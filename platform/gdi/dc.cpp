/*
 * dc.cpp: device contexts. A DC draws into a surface with a logical origin
 * and a clip region, both in surface pixels, and carries the drawing state
 * Windows keeps in a DC: colours, background mode, selected objects.
 * USER opens DCs on its windows' surfaces (GetDC, BeginPaint); the Windows
 * calls here set and read the state.
 */
#include "gdi_private.h"

/* Results of selecting a region, as Windows numbers them. */
#define W16_NULLREGION 1
#define W16_SIMPLEREGION 2
#define W16_COMPLEXREGION 3

bool w16_gdi_drawing = true;

void w16_gdi_set_drawing(bool on) { w16_gdi_drawing = on; }
bool w16_gdi_drawing_on(void) { return w16_gdi_drawing; }

static RECT surface_rect(const W16Surface *surface)
{
    RECT r = {0, 0, 0, 0};
    if (surface) {
        r.right = static_cast<int16_t>(surface->width > 32767 ? 32767 : surface->width);
        r.bottom = static_cast<int16_t>(surface->height > 32767 ? 32767 : surface->height);
    }
    return r;
}

/* The visible region: `clip`, or the whole surface, cut to the surface. */
static void set_visible(W16Dc *dc, const W16Region *clip)
{
    RECT whole = surface_rect(dc->surface);
    if (clip) {
        dc->visible = *clip;
        w16_region_intersect_rect(&dc->visible, &whole);
    } else {
        w16_region_clear(&dc->visible);
        w16_region_add_rect(&dc->visible, &whole);
    }
    dc->clip = dc->visible;
}

HDC w16_dc_open(W16Surface *surface, int origin_x, int origin_y, const W16Region *clip)
{
    HDC handle = w16_gdi_alloc(W16_GDI_DC);
    W16GdiObject *o = w16_gdi_get(handle, W16_GDI_DC);
    if (!o)
        return 0;
    W16Dc *dc = new W16Dc;
    o->dc = dc;
    dc->surface = surface;
    dc->origin_x = origin_x;
    dc->origin_y = origin_y;
    set_visible(dc, clip);
    dc->text_colour = RGB(0, 0, 0);
    dc->background_colour = RGB(255, 255, 255);
    dc->background_mode = OPAQUE;
    dc->stretch_mode = BLACKONWHITE;
    dc->brush = GetStockObject(WHITE_BRUSH);
    dc->pen = GetStockObject(BLACK_PEN);
    dc->font = GetStockObject(SYSTEM_FONT);
    return handle;
}

void w16_dc_close(HDC dc)
{
    if (w16_gdi_get(dc, W16_GDI_DC))
        w16_gdi_release(dc);
}

W16Dc *w16_dc_get(HDC dc)
{
    W16GdiObject *o = w16_gdi_get(dc, W16_GDI_DC);
    return o ? o->dc : NULL;
}

void w16_dc_set_clip(HDC handle, const W16Region *clip)
{
    W16Dc *dc = w16_dc_get(handle);
    if (dc)
        set_visible(dc, clip);
}

W16Surface *w16_dc_surface(HDC handle)
{
    W16Dc *dc = w16_dc_get(handle);
    return dc ? dc->surface : NULL;
}

static int16_t clamp16(long v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

RECT w16_dc_to_surface(const W16Dc *dc, long left, long top, long right, long bottom)
{
    RECT r;
    r.left = clamp16(left + dc->origin_x);
    r.top = clamp16(top + dc->origin_y);
    r.right = clamp16(right + dc->origin_x);
    r.bottom = clamp16(bottom + dc->origin_y);
    return r;
}

int w16_dc_font_instance(W16Dc *dc)
{
    W16GdiObject *o = w16_gdi_get(dc->font, W16_GDI_FONT);
    if (o && o->font.instance >= 0)
        return o->font.instance;
    return w16_system_font_instance();
}

/* Selecting a region sets the clip to the region (logical coordinates)
 * within what the DC was opened with; the result is the region's kind. */
static HGDIOBJ select_clip_region(W16Dc *dc, const W16Region *region)
{
    W16Region logical = *region;
    w16_region_offset(&logical, dc->origin_x, dc->origin_y);
    W16Region clip;
    w16_region_clear(&clip);
    for (int i = 0; i < dc->visible.count; i++) {
        for (int j = 0; j < logical.count; j++) {
            W16Region piece;
            w16_region_clear(&piece);
            w16_region_add_rect(&piece, &dc->visible.rects[i]);
            w16_region_intersect_rect(&piece, &logical.rects[j]);
            if (!w16_region_is_empty(&piece))
                w16_region_add_rect(&clip, &piece.rects[0]);
        }
    }
    dc->clip = clip;
    if (clip.count == 0)
        return W16_NULLREGION;
    return clip.count == 1 ? W16_SIMPLEREGION : W16_COMPLEXREGION;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object)
{
    W16Dc *dc = w16_dc_get(handle);
    W16GdiObject *o;
    if (!dc)
        return 0;
    HGDIOBJ previous = 0;
    if ((o = w16_gdi_get(object, W16_GDI_BRUSH))) {
        previous = dc->brush;
        dc->brush = object;
    } else if ((o = w16_gdi_get(object, W16_GDI_PEN))) {
        previous = dc->pen;
        dc->pen = object;
    } else if ((o = w16_gdi_get(object, W16_GDI_FONT))) {
        previous = dc->font;
        dc->font = object;
    } else if ((o = w16_gdi_get(object, W16_GDI_REGION))) {
        previous = select_clip_region(dc, o->region);
    }
    return previous;
}

COLORREF SetTextColor(HDC handle, COLORREF colour)
{
    W16Dc *dc = w16_dc_get(handle);
    if (!dc)
        return 0;
    COLORREF previous = dc->text_colour;
    dc->text_colour = colour;
    return previous;
}

COLORREF SetBkColor(HDC handle, COLORREF colour)
{
    W16Dc *dc = w16_dc_get(handle);
    if (!dc)
        return 0;
    COLORREF previous = dc->background_colour;
    dc->background_colour = colour;
    return previous;
}

int SetBkMode(HDC handle, int mode)
{
    W16Dc *dc = w16_dc_get(handle);
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    int previous = dc->background_mode;
    dc->background_mode = mode;
    return previous;
}

int SetStretchBltMode(HDC handle, int mode)
{
    W16Dc *dc = w16_dc_get(handle);
    if (!dc || mode < BLACKONWHITE || mode > COLORONCOLOR)
        return 0;
    int previous = dc->stretch_mode;
    dc->stretch_mode = mode;
    return previous;
}

#define W16_PLANES 14
#define W16_NUMCOLORS 24
#define W16_SCREEN_DPI 96

int GetDeviceCaps(HDC handle, int index)
{
    (void)handle; /* every DC is a screen DC */
    int width, height;
    w16_screen_size(&width, &height);
    switch (index) {
    case HORZRES: return width;
    case VERTRES: return height;
    case BITSPIXEL: return 24;
    case W16_PLANES: return 1;
    case W16_NUMCOLORS: return -1; /* more than 256 colours */
    case LOGPIXELSX:
    case LOGPIXELSY: return W16_SCREEN_DPI;
    default: return 0;
    }
}
