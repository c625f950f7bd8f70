/*
 * text.cpp: drawing and measuring text. TextOut and ExtTextOut place the
 * top-left corner of the text cell at (x, y): the baseline lies tmAscent
 * below. Every byte is a character, control characters included (they show
 * as the font's box); nothing is interpreted, as Windows does. Opaque
 * background mode fills the text cell with the background colour; ETO_OPAQUE
 * fills the given rectangle instead; ETO_CLIPPED keeps the text inside it.
 */
#include "gdi_private.h"

static int text_length(LPCSTR text, int length)
{
    return text && length > 0 ? length : 0;
}

/* Width of the text in pixels: the sum of its advances (or of dx). An
 * advance measured once is read from the font's glyph table. */
static long text_width(int instance, const W16FontInstance *font, LPCSTR text, int length, const int16_t *dx)
{
    long width = 0;
    for (int i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (dx)
            width += dx[i];
        else
            width += font->glyphs[c].measured ? font->glyphs[c].advance : w16_font_advance(instance, c);
    }
    return width;
}

/* Fills `area` (surface pixels, within `limit`) with `pixel` through the clip. */
static void fill_area(W16Dc *dc, const RECT &area, const RECT &limit, uint32_t pixel)
{
    w16_dc_fill_rect(dc, w16_rect_intersect(&area, &limit), pixel);
}

/* Draws one glyph's ink with its origin (pen position on the baseline) at
 * (pen_x, baseline) in surface pixels, within `limit` and the clip. */
static void draw_glyph(W16Dc *dc, const W16Glyph *g, long pen_x, long baseline, const RECT &limit, uint32_t pixel)
{
    if (!g->bits)
        return;
    long gx = pen_x + g->left, gy = baseline - g->top;
    RECT box;
    box.left = static_cast<int16_t>(gx < -32768 ? -32768 : gx > 32767 ? 32767 : gx);
    box.top = static_cast<int16_t>(gy < -32768 ? -32768 : gy > 32767 ? 32767 : gy);
    long gr = gx + g->width, gb = gy + g->rows;
    box.right = static_cast<int16_t>(gr > 32767 ? 32767 : gr < -32768 ? -32768 : gr);
    box.bottom = static_cast<int16_t>(gb > 32767 ? 32767 : gb < -32768 ? -32768 : gb);
    W16Surface *s = dc->surface;
    w16_dc_for_each_clip(dc, w16_rect_intersect(&box, &limit), [&](const RECT &r) {
        for (int y = r.top; y < r.bottom; y++) {
            const uint8_t *src = g->bits + (y - gy) * g->width;
            uint32_t *row = s->pixels + static_cast<size_t>(y) * s->width;
            for (int x = r.left; x < r.right; x++)
                if (src[x - gx])
                    row[x] = pixel;
        }
    });
}

static W16TextObserver text_observer;

void w16_gdi_set_text_observer(W16TextObserver observer) { text_observer = observer; }

BOOL ExtTextOut(HDC handle, int x, int y, UINT options, const RECT *rect, LPCSTR text, UINT count,
                const int16_t *dx)
{
    W16Dc *dc = w16_dc_get(handle);
    if (!dc)
        return FALSE;
    int length = text_length(text, count > 32767 ? 32767 : static_cast<int>(count));
    int instance = w16_dc_font_instance(dc);
    W16FontInstance *font = w16_font_instance(instance);
    if (!font)
        return FALSE;

    const RECT everything = {-32768, -32768, 32767, 32767};
    RECT limit = everything;
    RECT given = everything;
    if (rect && (options & (ETO_OPAQUE | ETO_CLIPPED)))
        given = w16_dc_to_surface(dc, rect->left, rect->top, rect->right, rect->bottom);
    if (rect && (options & ETO_CLIPPED))
        limit = given;

    uint32_t background = w16_colorref_to_pixel(dc->background_colour);
    if (rect && (options & ETO_OPAQUE))
        fill_area(dc, given, everything, background);

    long width = text_width(instance, font, text, length, dx);
    if (dc->background_mode == OPAQUE && !(rect && (options & ETO_OPAQUE)) && length > 0) {
        RECT cell = w16_dc_to_surface(dc, x, y, x + width, static_cast<long>(y) + font->metrics.tmHeight);
        fill_area(dc, cell, limit, background);
    }

    uint32_t ink = w16_colorref_to_pixel(dc->text_colour);
    long pen = static_cast<long>(x) + dc->origin_x;
    long baseline = static_cast<long>(y) + dc->origin_y + font->metrics.tmAscent;
    /* With drawing off no glyph is rendered, let alone drawn. */
    for (int i = 0; w16_gdi_drawing && i < length; i++) {
        const W16Glyph *g = w16_font_glyph(instance, static_cast<unsigned char>(text[i]));
        draw_glyph(dc, g, pen, baseline, limit, ink);
        pen += dx ? dx[i] : g->advance;
    }
    if (text_observer && length > 0)
        text_observer(text, length);
    return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length)
{
    if (length < 0)
        return FALSE;
    return ExtTextOut(dc, x, y, 0, NULL, text, static_cast<UINT>(length), NULL);
}

BOOL GetTextExtentPoint(HDC handle, LPCSTR text, int length, SIZE *size)
{
    W16Dc *dc = w16_dc_get(handle);
    if (!dc || !size)
        return FALSE;
    int instance = w16_dc_font_instance(dc);
    W16FontInstance *font = w16_font_instance(instance);
    if (!font)
        return FALSE;
    long width = text_width(instance, font, text, text_length(text, length), NULL);
    size->cx = static_cast<int16_t>(width > 32767 ? 32767 : width);
    size->cy = static_cast<int16_t>(font->metrics.tmHeight);
    return TRUE;
}

DWORD GetTextExtent(HDC dc, LPCSTR text, int length)
{
    SIZE size;
    if (!GetTextExtentPoint(dc, text, length, &size))
        return 0;
    return static_cast<DWORD>(MAKELONG(size.cx, size.cy));
}

BOOL GetTextMetrics(HDC handle, TEXTMETRIC *metrics)
{
    W16Dc *dc = w16_dc_get(handle);
    if (!dc || !metrics)
        return FALSE;
    W16FontInstance *font = w16_font_instance(w16_dc_font_instance(dc));
    if (!font)
        return FALSE;
    *metrics = font->metrics;
    return TRUE;
}
