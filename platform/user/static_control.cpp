/*
 * static_control.cpp: the "Static" class: left-aligned (word-wrapped, line
 * feeds honoured), centred and right-aligned texts, and black rectangles
 * (SS_BLACKRECT). Statics fill their background with the dialog's face (the
 * window colour, grey with the 3-D look) and draw in the font the dialog
 * gave them (WM_SETFONT). Unless SS_NOPREFIX is set, '&' underlines the
 * character after it and "&&" shows one '&'. With the 3-D look a black
 * rectangle is a sunken frame around what its parent drew inside it.
 */
#include "user_internal.h"

#define STATIC_KIND(style) ((style) & 0x0F)
/* Underlined characters a static shows at most; more '&' marks show plain. */
#define W16_STATIC_MAX_MARKS 16

LRESULT user_static_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    W16Window *w = user_window(window);
    if (!w)
        return 0;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc) {
            RECT rc;
            GetClientRect(window, &rc);
            DWORD kind = STATIC_KIND(w->style);
            if (kind == SS_BLACKRECT && user_has_3d_look(w)) {
                /* A sunken frame; what the parent drew inside stays. */
                user_draw_edge(dc, &rc, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
            } else if (kind == SS_BLACKRECT) {
                user_fill_colour(dc, &rc, GetSysColor(COLOR_WINDOWFRAME));
            } else {
                user_fill_colour(dc, &rc, user_face_colour(w));
                if (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT) {
                    SelectObject(dc, w->font ? w->font : GetStockObject(SYSTEM_FONT));
                    SetBkMode(dc, TRANSPARENT);
                    SetTextColor(dc, GetSysColor(w->enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
                    if (w->style & SS_NOPREFIX) {
                        user_draw_wrapped(dc, &rc, w->text.c_str(), (int)kind, true, nullptr);
                    } else {
                        int marks[W16_STATIC_MAX_MARKS], count = 0;
                        std::string shown = user_strip_prefixes(w->text, marks, W16_STATIC_MAX_MARKS, &count);
                        user_draw_wrapped(dc, &rc, shown.c_str(), (int)kind, true, nullptr, marks, count);
                    }
                }
            }
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT:
        return user_control_set_text(w, wparam, lparam);
    case WM_SETFONT:
        return user_control_set_font(w, wparam, lparam);
    case WM_ENABLE:
        user_invalidate(w, nullptr, true);
        return 0;
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}
