/*
 * look_3d.cpp: the look of the 3-D controls library. A dialog or message
 * box created while the library subclasses (platform/ctl3d) gets it for its
 * whole life: a button-face grey background instead of white, statics on
 * that grey, edit fields chiselled into the face (a shadow and highlight
 * ring outside their border, whose bottom and right side turn face grey),
 * group boxes drawn as an etched line, and black-rectangle statics drawn as
 * a sunken frame that leaves what lies inside them alone, as the library
 * draws frames.
 */
#include "../ctl3d/ctl3d.h"
#include "user_internal.h"

bool user_3d_look_for_new_window(void) { return w16_ctl3d_subclassing(); }

bool user_has_3d_look(const W16Window *window)
{
    const W16Window *top = user_top_level(const_cast<W16Window *>(window));
    return top && top->dialog && top->dialog->look_3d;
}

COLORREF user_face_colour(const W16Window *window)
{
    return GetSysColor(user_has_3d_look(window) ? COLOR_BTNFACE : COLOR_WINDOW);
}

void user_draw_edge(HDC dc, const RECT *r, int top_left, int bottom_right)
{
    user_fill_index(dc, r->left, r->top, r->right - 1, r->top + 1, top_left);
    user_fill_index(dc, r->left, r->top, r->left + 1, r->bottom - 1, top_left);
    user_fill_index(dc, r->left, r->bottom - 1, r->right, r->bottom, bottom_right);
    user_fill_index(dc, r->right - 1, r->top, r->right, r->bottom, bottom_right);
}

void user_draw_etched_frame(HDC dc, const RECT *r)
{
    RECT inner = {(int16_t)(r->left + 1), (int16_t)(r->top + 1), (int16_t)(r->right - 1), (int16_t)(r->bottom - 1)};
    user_draw_edge(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    user_draw_edge(dc, &inner, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

void user_draw_3d_field_rings(W16Window *dialog, HDC dc)
{
    if (!user_has_3d_look(dialog))
        return;
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog->handle, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        W16Window *k = user_window(kids[i]);
        if (!k->visible || !user_is_edit(k) || !(k->style & WS_BORDER))
            continue;
        RECT ring = {(int16_t)(k->rect.left - 1), (int16_t)(k->rect.top - 1), (int16_t)(k->rect.right + 1),
                     (int16_t)(k->rect.bottom + 1)};
        user_draw_edge(dc, &ring, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    }
}
