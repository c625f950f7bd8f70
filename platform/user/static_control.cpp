/*
 * static_control.cpp: the "Static" class: left-aligned (word-wrapped, line
 * feeds honoured), centred and right-aligned texts, and black rectangles
 * (SS_BLACKRECT). Statics fill their background with the window colour and
 * draw in the font the dialog gave them (WM_SETFONT).
 */
#include "user_internal.h"

#define STATIC_KIND(style) ((style) & 0x0F)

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
            if (kind == SS_BLACKRECT) {
                user_fill_colour(dc, &rc, GetSysColor(COLOR_WINDOWFRAME));
            } else {
                user_fill_colour(dc, &rc, GetSysColor(COLOR_WINDOW));
                if (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT) {
                    SelectObject(dc, w->font ? w->font : GetStockObject(SYSTEM_FONT));
                    SetBkMode(dc, TRANSPARENT);
                    SetTextColor(dc, GetSysColor(w->enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
                    user_draw_wrapped(dc, &rc, w->text.c_str(), (int)kind, true, nullptr);
                }
            }
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(window, message, wparam, lparam);
        user_invalidate(w, nullptr, true);
        return r;
    }
    case WM_SETFONT:
        w->font = (HFONT)wparam;
        if (lparam)
            user_invalidate(w, nullptr, true);
        return 0;
    case WM_ENABLE:
        user_invalidate(w, nullptr, true);
        return 0;
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}
