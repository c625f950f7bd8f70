/*
 * nonclient.cpp: the frames around top-level windows as Windows 3.1 draws
 * them: the sizing border (WS_THICKFRAME), the modal dialog frame
 * (DS_MODALFRAME), the caption bar with its centred text in the system font
 * and the system-menu box; and the hit test that tells which of these parts
 * a screen point falls on.
 *
 * Frames are drawn by USER straight into the window's surface whenever
 * they change (showing, a new text, activation, a new size).
 */
#include "user_internal.h"

void user_fill_index(HDC dc, int left, int top, int right, int bottom, int colour_index)
{
    RECT r = {(int16_t)left, (int16_t)top, (int16_t)right, (int16_t)bottom};
    user_fill_colour(dc, &r, GetSysColor(colour_index));
}

void user_fill_colour(HDC dc, const RECT *rect, COLORREF colour)
{
    if (!w16_gdi_drawing_on())
        return;  /* the brush would only make pixels */
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, rect, brush);
    DeleteObject(brush);
}

/* Draws `thickness` nested rectangle outlines starting at the outer edge. */
static void ring(HDC dc, int left, int top, int right, int bottom, int thickness, int colour_index)
{
    for (int i = 0; i < thickness; i++) {
        user_fill_index(dc, left + i, top + i, right - i, top + i + 1, colour_index);
        user_fill_index(dc, left + i, bottom - i - 1, right - i, bottom - i, colour_index);
        user_fill_index(dc, left + i, top + i, left + i + 1, bottom - i, colour_index);
        user_fill_index(dc, right - i - 1, top + i, right - i, bottom - i, colour_index);
    }
}

void user_draw_nonclient(W16Window *w)
{
    if (!w || !user_is_top_level(w) || !w->surface || w->destroying)
        return;
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    int frame = user_frame_width(w);
    bool active = user_active_window() == w->handle;
    HDC dc = w16_dc_open(w->surface, 0, 0, nullptr);
    if (frame > 0) {
        ring(dc, 0, 0, width, height, 1, COLOR_WINDOWFRAME);
        if (frame > 1) {
            int band;
            if (w->style & WS_THICKFRAME)
                band = active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER;
            else
                band = active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION;
            ring(dc, 1, 1, width - 1, height - 1, frame - 2, band);
            ring(dc, frame - 1, frame - 1, width - frame + 1, height - frame + 1, 1, COLOR_WINDOWFRAME);
        }
    }
    if (user_has_caption(w)) {
        int cy = GetSystemMetrics(SM_CYCAPTION);
        int top = frame, bottom = frame + cy - 1;  /* the bar; one black line below it */
        int left = frame, right = width - frame;
        user_fill_index(dc, left, bottom, right, bottom + 1, COLOR_WINDOWFRAME);
        user_fill_index(dc, left, top, right, bottom, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        int text_left = left;
        if (w->style & WS_SYSMENU) {
            int box = bottom - top;        /* square, as high as the bar */
            user_fill_index(dc, left, top, left + box, bottom, COLOR_BTNFACE);
            user_fill_index(dc, left + box, top, left + box + 1, bottom, COLOR_WINDOWFRAME);
            /* The box's bar: white with a shadow below and to the right. */
            int bar_w = box * 11 / 19, bar_h = 3;
            int bx = left + (box - bar_w) / 2, by = top + (box - bar_h) / 2;
            user_fill_index(dc, bx + 1, by + 1, bx + bar_w + 1, by + bar_h + 1, COLOR_BTNSHADOW);
            user_fill_index(dc, bx, by, bx + bar_w, by + bar_h, COLOR_BTNHIGHLIGHT);
            RECT outline = {(int16_t)bx, (int16_t)by, (int16_t)(bx + bar_w), (int16_t)(by + bar_h)};
            HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
            FrameRect(dc, &outline, black);
            text_left = left + box + 1;
        }
        if (!w->text.empty()) {
            RECT bar = {(int16_t)text_left, (int16_t)top, (int16_t)right, (int16_t)bottom};
            SelectObject(dc, GetStockObject(SYSTEM_FONT));
            SIZE size;
            GetTextExtentPoint(dc, w->text.c_str(), (int)w->text.size(), &size);
            int x = text_left + ((right - text_left) - size.cx) / 2;
            if (x < text_left + 2)
                x = text_left + 2;
            int y = top + ((bottom - top) - size.cy) / 2;
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
            ExtTextOut(dc, x, y, ETO_CLIPPED, &bar, w->text.c_str(), (UINT)w->text.size(), nullptr);
        }
    }
    w16_dc_close(dc);
    user_mark_dirty();
}

/* Which part of a top-level window a point in window coordinates hits. */
int user_hit_test(const W16Window *w, int x, int y)
{
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return HTNOWHERE;
    RECT client = user_client_in_window(w);
    if (x >= client.left && x < client.right && y >= client.top && y < client.bottom)
        return HTCLIENT;
    if (user_has_caption(w)) {
        int frame = user_frame_width(w);
        int cy = GetSystemMetrics(SM_CYCAPTION);
        if (y >= frame && y < frame + cy - 1 && x >= frame && x < width - frame) {
            if ((w->style & WS_SYSMENU) && x < frame + cy - 1)
                return HTSYSMENU;
            return HTCAPTION;
        }
    }
    return HTNOWHERE;
}
