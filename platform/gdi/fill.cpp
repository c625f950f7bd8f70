/*
 * fill.cpp: FillRect and FrameRect, solid rectangles in a brush's colour
 * (right and bottom edges exclusive), through the DC's origin and clip, and
 * the solid fill of surface pixels that text backgrounds use too.
 */
#include "gdi_private.h"

#include <cstring>

/* Rows narrower than this are stored pixel by pixel: lines of frames and
 * borders, where a copy costs more to start than the row to store. */
#define W16_FILL_COPY_MIN 16

/* Fills a rectangle of pixels. A wide first row is filled by doubling what
 * is filled already, and then copied to the rows below: memcpy stores as
 * wide as the processor allows, where a loop built for size (as this
 * library is) stores one pixel at a time. */
void w16_dc_fill_rect(W16Dc *dc, const RECT &area, uint32_t pixel)
{
    W16Surface *s = dc->surface;
    w16_dc_for_each_clip(dc, area, [&](const RECT &r) {
        size_t width = static_cast<size_t>(r.right - r.left);
        uint32_t *first = s->pixels + static_cast<size_t>(r.top) * s->width + r.left;
        if (width < W16_FILL_COPY_MIN) {
            for (int y = r.top; y < r.bottom; y++, first += s->width)
                for (size_t x = 0; x < width; x++)
                    first[x] = pixel;
            return;
        }
        first[0] = pixel;
        for (size_t done = 1; done < width; done *= 2)
            memcpy(first + done, first, (done < width - done ? done : width - done) * sizeof(uint32_t));
        for (int y = r.top + 1; y < r.bottom; y++)
            memcpy(s->pixels + static_cast<size_t>(y) * s->width + r.left, first, width * sizeof(uint32_t));
    });
}

static bool brush_pixel(HBRUSH brush, uint32_t *pixel)
{
    W16GdiObject *o = w16_gdi_get(brush, W16_GDI_BRUSH);
    if (!o || o->brush.hollow)
        return false;
    *pixel = w16_colorref_to_pixel(o->brush.colour);
    return true;
}

int FillRect(HDC handle, const RECT *rect, HBRUSH brush)
{
    W16Dc *dc = w16_dc_get(handle);
    uint32_t pixel;
    if (!dc || !rect || !brush_pixel(brush, &pixel))
        return 0;
    w16_dc_fill_rect(dc, w16_dc_to_surface(dc, rect->left, rect->top, rect->right, rect->bottom), pixel);
    return 1;
}

/* A one-pixel frame just inside the rectangle: its top and bottom rows and
 * its left and right columns. */
int FrameRect(HDC handle, const RECT *rect, HBRUSH brush)
{
    W16Dc *dc = w16_dc_get(handle);
    uint32_t pixel;
    if (!dc || !rect || !brush_pixel(brush, &pixel))
        return 0;
    long l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
    if (l >= r || t >= b)
        return 1;
    w16_dc_fill_rect(dc, w16_dc_to_surface(dc, l, t, r, t + 1), pixel);
    w16_dc_fill_rect(dc, w16_dc_to_surface(dc, l, b - 1, r, b), pixel);
    w16_dc_fill_rect(dc, w16_dc_to_surface(dc, l, t, l + 1, b), pixel);
    w16_dc_fill_rect(dc, w16_dc_to_surface(dc, r - 1, t, r, b), pixel);
    return 1;
}
