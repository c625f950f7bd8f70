/*
 * objects.cpp: the GDI object table. Brushes, pens, fonts, regions and
 * device contexts live in one fixed table and are named by 16-bit handles
 * (W16_GDI_HANDLE_BASE + index). The stock objects take the first entries,
 * at their GetStockObject index, and are never freed.
 */
#include "gdi_private.h"

#include <cstring>

/* Enough for every window's DCs and the program's brushes and fonts at once:
 * the program creates and deletes its brushes within one paint. */
#define W16_GDI_MAX_OBJECTS 4096
#define W16_GDI_HANDLE_BASE 0x2000
#define W16_GDI_STOCK_COUNT 14      /* WHITE_BRUSH .. SYSTEM_FONT */

static W16GdiObject gdi_objects[W16_GDI_MAX_OBJECTS];
static bool gdi_stock_ready;
static int gdi_next_free = W16_GDI_STOCK_COUNT; /* where the search for a free entry starts */

static void make_stock_brush(int index, COLORREF colour, bool hollow)
{
    W16GdiObject &o = gdi_objects[index];
    o.kind = W16_GDI_BRUSH;
    o.stock = true;
    o.brush.hollow = hollow;
    o.brush.colour = colour;
}

static void make_stock_pen(int index, COLORREF colour)
{
    W16GdiObject &o = gdi_objects[index];
    o.kind = W16_GDI_PEN;
    o.stock = true;
    o.pen_colour = colour;
}

static void ensure_stock(void)
{
    if (gdi_stock_ready)
        return;
    gdi_stock_ready = true;
    make_stock_brush(WHITE_BRUSH, RGB(255, 255, 255), false);
    make_stock_brush(LTGRAY_BRUSH, RGB(192, 192, 192), false);
    make_stock_brush(GRAY_BRUSH, RGB(128, 128, 128), false);
    make_stock_brush(DKGRAY_BRUSH, RGB(64, 64, 64), false);
    make_stock_brush(BLACK_BRUSH, RGB(0, 0, 0), false);
    make_stock_brush(NULL_BRUSH, RGB(0, 0, 0), true);
    make_stock_pen(WHITE_PEN, RGB(255, 255, 255));
    make_stock_pen(BLACK_PEN, RGB(0, 0, 0));
    make_stock_pen(NULL_PEN, RGB(0, 0, 0));
    /* Indices 9 to 12 are fonts Windows has and the program never asks for;
     * they all stand for the system font here. */
    for (int i = 9; i <= SYSTEM_FONT; i++) {
        W16GdiObject &o = gdi_objects[i];
        o.kind = W16_GDI_FONT;
        o.stock = true;
        o.font.instance = -1; /* resolved to the system font when drawing */
    }
}

HGDIOBJ w16_gdi_alloc(W16GdiKind kind)
{
    ensure_stock();
    /* Searching on from the last allocation delays the reuse of a freed
     * handle, so a stale handle rarely names a new object. */
    for (int n = 0; n < W16_GDI_MAX_OBJECTS - W16_GDI_STOCK_COUNT; n++) {
        int i = gdi_next_free + n;
        if (i >= W16_GDI_MAX_OBJECTS)
            i -= W16_GDI_MAX_OBJECTS - W16_GDI_STOCK_COUNT;
        W16GdiObject &o = gdi_objects[i];
        if (o.kind == W16_GDI_FREE) {
            memset(static_cast<void *>(&o), 0, sizeof o);
            o.kind = kind;
            gdi_next_free = i + 1 < W16_GDI_MAX_OBJECTS ? i + 1 : W16_GDI_STOCK_COUNT;
            return static_cast<HGDIOBJ>(W16_GDI_HANDLE_BASE + i);
        }
    }
    return 0;
}

static W16GdiObject *lookup(HGDIOBJ handle)
{
    ensure_stock();
    int index = static_cast<int>(handle) - W16_GDI_HANDLE_BASE;
    if (index < 0 || index >= W16_GDI_MAX_OBJECTS)
        return NULL;
    W16GdiObject *o = &gdi_objects[index];
    return o->kind == W16_GDI_FREE ? NULL : o;
}

W16GdiObject *w16_gdi_get(HGDIOBJ handle, W16GdiKind kind)
{
    W16GdiObject *o = lookup(handle);
    return o && o->kind == kind ? o : NULL;
}

void w16_gdi_release(HGDIOBJ handle)
{
    W16GdiObject *o = lookup(handle);
    if (!o || o->stock)
        return;
    delete o->region;
    delete o->dc;
    memset(static_cast<void *>(o), 0, sizeof *o);
}

HGDIOBJ GetStockObject(int index)
{
    ensure_stock();
    if (index < 0 || index >= W16_GDI_STOCK_COUNT || gdi_objects[index].kind == W16_GDI_FREE)
        return 0;
    return static_cast<HGDIOBJ>(W16_GDI_HANDLE_BASE + index);
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    HBRUSH handle = w16_gdi_alloc(W16_GDI_BRUSH);
    W16GdiObject *o = w16_gdi_get(handle, W16_GDI_BRUSH);
    if (!o)
        return 0;
    o->brush.hollow = false;
    o->brush.colour = colour;
    return handle;
}

/* Deleting a stock object succeeds and does nothing, as in Windows. DCs are
 * not objects DeleteObject takes. */
BOOL DeleteObject(HGDIOBJ object)
{
    W16GdiObject *o = lookup(object);
    if (!o || o->kind == W16_GDI_DC)
        return FALSE;
    if (!o->stock)
        w16_gdi_release(object);
    return TRUE;
}
