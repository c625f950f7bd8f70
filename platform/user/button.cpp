/*
 * button.cpp: the "Button" class: push buttons (normal and default) and
 * group boxes, drawn as Windows 3.1 draws them: a black border with its
 * corner pixels cut, a thicker border for the default button, a grey face
 * with a white highlight at the top and left and a grey shadow at the
 * bottom and right, the pushed-in look while pressed, and a dotted focus
 * rectangle around the text. With the 3-D look the corners show the grey
 * face of the dialog and group boxes are an etched line.
 *
 * A click (the left button released over the button after it went down
 * there, or the space bar) sends WM_COMMAND with the button's id and
 * BN_CLICKED to the parent.
 */
#include <cstring>

#include "user_internal.h"

#define BUTTON_KIND(style) ((style) & 0x0F)

bool user_is_push_button(const W16Window *w)
{
    if (!w || lstrcmpi(user_class_name(w), W16_BUTTON_CLASS) != 0)
        return false;
    DWORD kind = BUTTON_KIND(w->style);
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

bool user_is_default_button(const W16Window *w)
{
    return user_is_push_button(w) && BUTTON_KIND(w->style) == BS_DEFPUSHBUTTON;
}

std::string user_strip_prefixes(const std::string &text, int *marks, int max_marks, int *mark_count)
{
    std::string out;
    *mark_count = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '&' && i + 1 < text.size()) {
            i++;
            if (text[i] != '&' && *mark_count < max_marks)
                marks[(*mark_count)++] = (int)out.size();
        }
        out += text[i];
    }
    return out;
}

/* The label without its '&' markers; *underline gets the index of the
 * first marked character, or -1. */
static std::string strip_mnemonic(const std::string &text, int *underline)
{
    int mark = -1, count = 0;
    std::string out = user_strip_prefixes(text, &mark, 1, &count);
    *underline = count ? mark : -1;
    return out;
}

static void select_font(HDC dc, const W16Window *w)
{
    SelectObject(dc, w->font ? w->font : GetStockObject(SYSTEM_FONT));
}

static void draw_push_button(W16Window *w, HDC dc)
{
    RECT rc;
    GetClientRect(w->handle, &rc);
    int W = rc.right, H = rc.bottom;
    if (W <= 0 || H <= 0)
        return;
    bool pressed = w->button_state != 0;
    bool focused = GetFocus() == w->handle;
    int border = user_is_default_button(w) ? 2 : 1;
    /* The parent's background shows at the cut corners. */
    RECT whole = {0, 0, (int16_t)W, (int16_t)H};
    user_fill_colour(dc, &whole, user_face_colour(w));
    for (int i = 0; i < border; i++) {
        user_fill_index(dc, 1, i, W - 1, i + 1, COLOR_WINDOWFRAME);
        user_fill_index(dc, 1, H - 1 - i, W - 1, H - i, COLOR_WINDOWFRAME);
        user_fill_index(dc, i, 1, i + 1, H - 1, COLOR_WINDOWFRAME);
        user_fill_index(dc, W - 1 - i, 1, W - i, H - 1, COLOR_WINDOWFRAME);
    }
    int l = border, t = border, r = W - border, b = H - border;
    user_fill_index(dc, l, t, r, b, COLOR_BTNFACE);
    if (pressed) {
        user_fill_index(dc, l, t, r, t + 1, COLOR_BTNSHADOW);
        user_fill_index(dc, l, t, l + 1, b, COLOR_BTNSHADOW);
    } else {
        user_fill_index(dc, l, t, r - 1, t + 2, COLOR_BTNHIGHLIGHT);
        user_fill_index(dc, l, t, l + 2, b - 1, COLOR_BTNHIGHLIGHT);
        user_fill_index(dc, l + 1, b - 2, r, b, COLOR_BTNSHADOW);
        user_fill_index(dc, r - 2, t + 1, r, b, COLOR_BTNSHADOW);
    }
    int underline;
    std::string label = strip_mnemonic(w->text, &underline);
    select_font(dc, w);
    SIZE size = {0, 0};
    GetTextExtentPoint(dc, label.c_str(), (int)label.size(), &size);
    int x = (W - size.cx) / 2 + (pressed ? 1 : 0);
    int y = (H - size.cy) / 2 + (pressed ? 1 : 0);
    RECT face = {(int16_t)(l + 1), (int16_t)(t + 1), (int16_t)(r - 1), (int16_t)(b - 1)};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(w->enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    ExtTextOut(dc, x, y, ETO_CLIPPED, &face, label.c_str(), (UINT)label.size(), nullptr);
    if (underline >= 0) {
        SIZE before, ch;
        GetTextExtentPoint(dc, label.c_str(), underline, &before);
        GetTextExtentPoint(dc, label.c_str() + underline, 1, &ch);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        int uy = y + tm.tmAscent + 1;
        user_fill_index(dc, x + before.cx, uy, x + before.cx + ch.cx, uy + 1,
                   w->enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    }
    if (focused) {
        /* Two pixels around the label's cell, so that the dots keep clear
         * of its letters (descenders and underlines reach the cell's last
         * row), but never over the bevel. */
        RECT f = {(int16_t)(x - 2), (int16_t)(y - 2), (int16_t)(x + size.cx + 2), (int16_t)(y + size.cy + 2)};
        RECT inside = {(int16_t)(l + 2), (int16_t)(t + 2), (int16_t)(r - 2), (int16_t)(b - 2)};
        f = w16_rect_intersect(&f, &inside);
        if (!w16_rect_empty(&f))
            user_draw_focus_rect(dc, &f);
    }
}

static void draw_group_box(W16Window *w, HDC dc)
{
    RECT rc;
    GetClientRect(w->handle, &rc);
    select_font(dc, w);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    int top = tm.tmHeight / 2;
    RECT frame = {0, (int16_t)top, rc.right, rc.bottom};
    if (user_has_3d_look(w)) {
        user_draw_etched_frame(dc, &frame);
    } else {
        HBRUSH black = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
        FrameRect(dc, &frame, black);
        DeleteObject(black);
    }
    if (!w->text.empty()) {
        int underline;
        std::string label = strip_mnemonic(w->text, &underline);
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, user_face_colour(w));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        TextOut(dc, 8, 0, label.c_str(), (int)label.size());
    }
}

static void click(W16Window *w)
{
    HWND self = w->handle;
    HWND parent = w->parent;
    SendMessage(parent, WM_COMMAND, (WPARAM)w->id, MAKELPARAM(self, BN_CLICKED));
}

static void set_pressed(W16Window *w, int state)
{
    if (w->button_state != state) {
        w->button_state = state;
        user_invalidate(w, nullptr, false);
    }
}

LRESULT user_button_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    W16Window *w = user_window(window);
    if (!w)
        return 0;
    bool group = BUTTON_KIND(w->style) == BS_GROUPBOX;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc) {
            if (group)
                draw_group_box(w, dc);
            else
                draw_push_button(w, dc);
        }
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT:
        return user_control_set_text(w, wparam, lparam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        if (!group)
            user_invalidate(w, nullptr, false);
        return 0;
    case WM_LBUTTONDOWN:
        if (group || !w->enabled)
            return 0;
        SetFocus(window);
        w->tracking = true;
        set_pressed(w, 1);
        return 0;
    case WM_LBUTTONUP: {
        if (!w->tracking)
            return 0;
        w->tracking = false;
        set_pressed(w, 0);
        RECT rc;
        GetClientRect(window, &rc);
        int x = (int16_t)LOWORD(lparam), y = (int16_t)HIWORD(lparam);
        if (x >= 0 && y >= 0 && x < rc.right && y < rc.bottom)
            click(w);
        return 0;
    }
    case WM_KEYDOWN:
        if (!group && wparam == VK_SPACE)
            set_pressed(w, 1);
        return 0;
    case WM_KEYUP:
        if (!group && wparam == VK_SPACE && w->button_state) {
            set_pressed(w, 0);
            click(w);
        }
        return 0;
    case BM_SETSTYLE:
        w->style = (w->style & ~0x0FUL) | (wparam & 0x0F);
        if (lparam)
            user_invalidate(w, nullptr, false);
        return 0;
    case BM_SETSTATE:
        set_pressed(w, wparam ? 1 : 0);
        return 0;
    case BM_GETSTATE:
        return w->button_state ? 4 : 0;
    case WM_SETFONT:
        return user_control_set_font(w, wparam, lparam);
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}
