/*
 * region.cpp: rectangle regions, the clip and update areas of windows and
 * DCs. A region is a list of disjoint rectangles (right and bottom
 * exclusive). Adding a rectangle first cuts away what the region already
 * covers, so no pixel is listed twice and painting through a region touches
 * each pixel once. When the list would overflow, the region falls back to
 * its bounding box: it then covers more than asked, never less. The
 * rectangle tests and intersections that the rest of the platform uses are
 * here too.
 */
#include "gdi_private.h"

#include <cstring>

/* Copies the rectangles in use only: a region is mostly one or two of its
 * W16_REGION_MAX_RECTS. */
static void copy_region(W16Region *to, const W16Region *from)
{
    to->count = from->count;
    memcpy(to->rects, from->rects, static_cast<size_t>(from->count) * sizeof(RECT));
}

bool w16_rect_empty(const RECT *rect)
{
    return rect->left >= rect->right || rect->top >= rect->bottom;
}

RECT w16_rect_intersect(const RECT *a, const RECT *b)
{
    RECT r;
    r.left = a->left > b->left ? a->left : b->left;
    r.top = a->top > b->top ? a->top : b->top;
    r.right = a->right < b->right ? a->right : b->right;
    r.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    if (r.left > r.right)
        r.right = r.left;
    if (r.top > r.bottom)
        r.bottom = r.top;
    return r;
}

static void collapse_to_bounds(W16Region *region, const RECT &extra)
{
    RECT bounds = w16_region_bounds(region);
    if (w16_rect_empty(&bounds)) {
        bounds = extra;
    } else if (!w16_rect_empty(&extra)) {
        if (extra.left < bounds.left) bounds.left = extra.left;
        if (extra.top < bounds.top) bounds.top = extra.top;
        if (extra.right > bounds.right) bounds.right = extra.right;
        if (extra.bottom > bounds.bottom) bounds.bottom = extra.bottom;
    }
    region->count = w16_rect_empty(&bounds) ? 0 : 1;
    region->rects[0] = bounds;
}

/* The parts of `r` outside `hole`: up to four rectangles (bands above and
 * below the hole, then the pieces left and right of it). Returns their count. */
static int rect_subtract(const RECT &r, const RECT &hole, RECT out[4])
{
    RECT h = w16_rect_intersect(&r, &hole);
    if (w16_rect_empty(&h)) {
        out[0] = r;
        return 1;
    }
    int n = 0;
    if (r.top < h.top) out[n++] = RECT{r.left, r.top, r.right, h.top};
    if (h.bottom < r.bottom) out[n++] = RECT{r.left, h.bottom, r.right, r.bottom};
    if (r.left < h.left) out[n++] = RECT{r.left, h.top, h.left, h.bottom};
    if (h.right < r.right) out[n++] = RECT{h.right, h.top, r.right, h.bottom};
    return n;
}

void w16_region_clear(W16Region *region)
{
    region->count = 0;
}

bool w16_region_is_empty(const W16Region *region)
{
    return !region || region->count <= 0;
}

void w16_region_subtract_rect(W16Region *region, const RECT *rect)
{
    if (!region || !rect || w16_rect_empty(rect))
        return;
    W16Region result;
    result.count = 0;
    for (int i = 0; i < region->count; i++) {
        RECT pieces[4];
        int n = rect_subtract(region->rects[i], *rect, pieces);
        if (result.count + n > W16_REGION_MAX_RECTS) {
            /* No room for the pieces: keep this rectangle whole (and all
             * after it), which leaves more covered than asked. */
            for (int j = i; j < region->count && result.count < W16_REGION_MAX_RECTS; j++)
                result.rects[result.count++] = region->rects[j];
            break;
        }
        for (int k = 0; k < n; k++)
            result.rects[result.count++] = pieces[k];
    }
    copy_region(region, &result);
}

void w16_region_add_rect(W16Region *region, const RECT *rect)
{
    if (!region || !rect || w16_rect_empty(rect))
        return;
    /* The new rectangle stays whole; what it covers leaves the old ones. */
    W16Region rest;
    copy_region(&rest, region);
    w16_region_subtract_rect(&rest, rect);
    if (rest.count + 1 > W16_REGION_MAX_RECTS) {
        collapse_to_bounds(region, *rect);
        return;
    }
    rest.rects[rest.count++] = *rect;
    copy_region(region, &rest);
}

void w16_region_intersect_rect(W16Region *region, const RECT *rect)
{
    if (!region)
        return;
    if (!rect || w16_rect_empty(rect)) {
        region->count = 0;
        return;
    }
    int n = 0;
    for (int i = 0; i < region->count; i++) {
        RECT r = w16_rect_intersect(&region->rects[i], rect);
        if (!w16_rect_empty(&r))
            region->rects[n++] = r;
    }
    region->count = n;
}

static int16_t clamp16(long v)
{
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

/* Coordinates saturate at the 16-bit range rather than wrap, and
 * rectangles that become empty there are dropped. */
void w16_region_offset(W16Region *region, int dx, int dy)
{
    if (!region)
        return;
    int n = 0;
    for (int i = 0; i < region->count; i++) {
        RECT r = region->rects[i];
        r.left = clamp16(static_cast<long>(r.left) + dx);
        r.right = clamp16(static_cast<long>(r.right) + dx);
        r.top = clamp16(static_cast<long>(r.top) + dy);
        r.bottom = clamp16(static_cast<long>(r.bottom) + dy);
        if (!w16_rect_empty(&r))
            region->rects[n++] = r;
    }
    region->count = n;
}

RECT w16_region_bounds(const W16Region *region)
{
    RECT bounds = {0, 0, 0, 0};
    if (w16_region_is_empty(region))
        return bounds;
    bounds = region->rects[0];
    for (int i = 1; i < region->count; i++) {
        const RECT &r = region->rects[i];
        if (r.left < bounds.left) bounds.left = r.left;
        if (r.top < bounds.top) bounds.top = r.top;
        if (r.right > bounds.right) bounds.right = r.right;
        if (r.bottom > bounds.bottom) bounds.bottom = r.bottom;
    }
    return bounds;
}

bool w16_region_contains(const W16Region *region, int x, int y)
{
    if (!region)
        return false;
    for (int i = 0; i < region->count; i++) {
        const RECT &r = region->rects[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    }
    return false;
}

const W16Region *w16_region_of(HRGN region)
{
    W16GdiObject *object = w16_gdi_get(region, W16_GDI_REGION);
    return object ? object->region : NULL;
}

HRGN w16_region_create(const W16Region *region)
{
    HRGN handle = w16_gdi_alloc(W16_GDI_REGION);
    W16GdiObject *object = w16_gdi_get(handle, W16_GDI_REGION);
    if (!object)
        return 0;
    object->region = new W16Region;
    object->region->count = 0;
    if (region)
        copy_region(object->region, region);
    return handle;
}
