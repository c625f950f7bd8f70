/*
 * gdi_private.h: what the files of GDI share among themselves: the object
 * table (brushes, pens, fonts, regions, device contexts behind 16-bit
 * handles), the device context's state, and the font instances that text
 * drawing renders glyphs from.
 *
 * Nothing outside platform/gdi/ includes this header; the rest of the
 * platform uses gdi_internal.h.
 */
#ifndef W16_GDI_PRIVATE_H
#define W16_GDI_PRIVATE_H

#include "gdi_internal.h"

enum W16GdiKind {
    W16_GDI_FREE = 0,
    W16_GDI_BRUSH,
    W16_GDI_PEN,
    W16_GDI_FONT,
    W16_GDI_REGION,
    W16_GDI_DC
};

/* Logical font as CreateFont asked for it, resolved to a font instance. */
struct W16Font {
    int instance;                /* index into the font instance table, -1: none */
};

struct W16Brush {
    bool hollow;                 /* NULL_BRUSH: paints nothing */
    COLORREF colour;
};

struct W16Dc {
    W16Surface *surface;
    int origin_x, origin_y;      /* logical (0, 0) in surface pixels */
    W16Region visible;           /* the clip the DC was opened with (surface pixels) */
    W16Region clip;              /* visible, narrowed by a selected clip region */
    COLORREF text_colour;
    COLORREF background_colour;
    int background_mode;         /* OPAQUE or TRANSPARENT */
    int stretch_mode;
    HBRUSH brush;
    HPEN pen;
    HFONT font;
};

struct W16GdiObject {
    W16GdiKind kind;
    bool stock;                  /* stock objects survive DeleteObject */
    union {
        W16Brush brush;
        W16Font font;
        COLORREF pen_colour;
    };
    W16Region *region;           /* W16_GDI_REGION: owned copy */
    W16Dc *dc;                   /* W16_GDI_DC: owned state */
};

/* Allocates a table entry of `kind`; returns its handle, 0 when full. */
HGDIOBJ w16_gdi_alloc(W16GdiKind kind);
/* The entry behind `handle` when it is of `kind`, else NULL. */
W16GdiObject *w16_gdi_get(HGDIOBJ handle, W16GdiKind kind);
/* Releases a table entry (its owned parts first). */
void w16_gdi_release(HGDIOBJ handle);
W16Dc *w16_dc_get(HDC dc);
/* The font instance a DC's selected font resolves to (system font fallback). */
int w16_dc_font_instance(W16Dc *dc);

/* ---- Font instances: one face at one size, with its cached glyphs ------- */

struct W16Glyph {
    bool measured;               /* advance known */
    bool rendered;               /* bits made (implies measured) */
    int advance;                 /* whole pixels */
    int left, top;               /* bitmap offset from the pen position on the baseline (top: up) */
    int width, rows;
    uint8_t *bits;               /* width * rows bytes, 1 = ink; NULL when empty */
};

#define W16_FONT_FACE_NAME_SIZE 32   /* LF_FACESIZE */

struct W16FontInstance {
    bool used;
    /* What was asked for, so that the instance can be made again in another
     * code page (W16_CODEPAGE=auto chooses one once the script is read). */
    int request_height;
    bool request_bold;
    char request_name[W16_FONT_FACE_NAME_SIZE];  /* "" for none */
    int face;                    /* the face that draws it (font_faces.h) */
    bool embolden;               /* bold made by overstriking one pixel to the right */
    int size_26_6;               /* scalable faces: FreeType size in 1/64 pixel; 0 for bitmap strikes */
    TEXTMETRIC metrics;          /* as GetTextMetrics reports them */
    W16Glyph glyphs[256];        /* by ANSI byte */
};

/* The instance for `height` as CreateFont takes it (negative: character
 * height, positive: cell height, 0: the default) in face `face_name` (NULL:
 * none), bold or not. -1 when the instance table is full. */
int w16_font_instance_for(int height, bool bold, const char *face_name);
W16FontInstance *w16_font_instance(int index);
/* The glyph of ANSI byte `c`, rendered on first use. */
const W16Glyph *w16_font_glyph(int index, unsigned char c);
/* The advance of ANSI byte `c` in whole pixels, without rendering it. */
int w16_font_advance(int index, unsigned char c);
int w16_system_font_instance(void);

/* Whether drawing stores pixels (w16_gdi_set_drawing). */
extern bool w16_gdi_drawing;

/* Calls `fn(rect)` for each clip rectangle of `dc` intersected with `area`
 * (surface pixels) and with the surface itself, skipping empty
 * intersections. The surface bound is applied here, at every drawing call,
 * so a surface that shrank under an open DC is never written past its end.
 * Every call that stores pixels goes through here, so with drawing off
 * none does. */
template <typename Fn>
void w16_dc_for_each_clip(const W16Dc *dc, const RECT &area, Fn fn)
{
    if (!w16_gdi_drawing || !dc->surface || !dc->surface->pixels)
        return;
    int sw = dc->surface->width, sh = dc->surface->height;
    for (int i = 0; i < dc->clip.count; i++) {
        const RECT &c = dc->clip.rects[i];
        int left = c.left > area.left ? c.left : area.left;
        int top = c.top > area.top ? c.top : area.top;
        int right = c.right < area.right ? c.right : area.right;
        int bottom = c.bottom < area.bottom ? c.bottom : area.bottom;
        if (left < 0) left = 0;
        if (top < 0) top = 0;
        if (right > sw) right = sw;
        if (bottom > sh) bottom = sh;
        if (left < right && top < bottom) {
            RECT r;
            r.left = static_cast<int16_t>(left);
            r.top = static_cast<int16_t>(top);
            r.right = static_cast<int16_t>(right);
            r.bottom = static_cast<int16_t>(bottom);
            fn(r);
        }
    }
}

/* Fills `area` (surface pixels) with `pixel` within the DC's clip. */
void w16_dc_fill_rect(W16Dc *dc, const RECT &area, uint32_t pixel);

/* A rectangle in surface pixels from logical coordinates, clamped to the
 * 16-bit range that RECT holds. */
RECT w16_dc_to_surface(const W16Dc *dc, long left, long top, long right, long bottom);

#endif
