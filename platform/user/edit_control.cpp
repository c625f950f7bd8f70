/*
 * edit_control.cpp: the "Edit" class as single-line fields: typing
 * (WM_CHAR), Backspace, Delete, Home, End, Left and Right (Shift extends the
 * selection), the whole text selected when the field gets the focus and
 * shown inverted, a caret, a click that places the caret, and
 * ES_AUTOHSCROLL, which scrolls the text to keep the caret visible (without
 * it, the field takes no more than fits its width).
 *
 * The text is the window text. Its length is limited to
 * W16_EDIT_MAX_TEXT characters unless EM_LIMITTEXT sets a smaller limit.
 */
#include <cstring>

#include "user_internal.h"

/* The longest text a field holds: more than any path or answer needs. */
#define W16_EDIT_MAX_TEXT 1024
/* Pixels between the field's edge and its text. */
#define W16_EDIT_MARGIN 2

struct W16EditState {
    int anchor;                  /* selection: from anchor to caret */
    int caret;
    int scroll;                  /* pixels of text scrolled out at the left */
    int limit;
};

bool user_is_edit(const W16Window *w) { return w && lstrcmpi(user_class_name(w), W16_EDIT_CLASS) == 0; }

void user_edit_free(W16Window *w)
{
    delete w->edit;
    w->edit = nullptr;
}

static W16EditState *state_of(W16Window *w)
{
    if (!w->edit) {
        w->edit = new W16EditState();
        w->edit->limit = W16_EDIT_MAX_TEXT;
    }
    return w->edit;
}

void user_edit_selection(W16Window *w, int *anchor, int *caret)
{
    W16EditState *e = state_of(w);
    int len = (int)w->text.size();
    *anchor = e->anchor < len ? e->anchor : len;
    *caret = e->caret < len ? e->caret : len;
}

static HDC measuring_dc(W16Window *w)
{
    HDC dc = GetDC(0);
    SelectObject(dc, w->font ? w->font : GetStockObject(SYSTEM_FONT));
    return dc;
}

static int prefix_width(HDC dc, const std::string &text, int count)
{
    if (count <= 0)
        return 0;
    SIZE size;
    GetTextExtentPoint(dc, text.c_str(), count, &size);
    return size.cx;
}

static int client_width(W16Window *w)
{
    RECT rc;
    GetClientRect(w->handle, &rc);
    return rc.right - 2 * W16_EDIT_MARGIN;
}

/* Scrolls so that the caret lies inside the field. */
static void keep_caret_visible(W16Window *w)
{
    W16EditState *e = state_of(w);
    HDC dc = measuring_dc(w);
    int x = prefix_width(dc, w->text, e->caret);
    ReleaseDC(0, dc);
    int width = client_width(w);
    if (width < 1)
        width = 1;
    if (x - e->scroll > width - 1)
        e->scroll = x - width + 1 + width / 4;   /* a step ahead, as Windows jumps */
    if (x - e->scroll < 0)
        e->scroll = x - width / 4;
    if (e->scroll < 0)
        e->scroll = 0;
}

static void changed(W16Window *w)
{
    keep_caret_visible(w);
    user_invalidate(w, nullptr, false);
}

static int sel_low(const W16EditState *e) { return e->anchor < e->caret ? e->anchor : e->caret; }
static int sel_high(const W16EditState *e) { return e->anchor < e->caret ? e->caret : e->anchor; }

static void delete_selection(W16Window *w)
{
    W16EditState *e = state_of(w);
    int lo = sel_low(e), hi = sel_high(e);
    w->text.erase((size_t)lo, (size_t)(hi - lo));
    e->anchor = e->caret = lo;
}

static bool fits(W16Window *w, const std::string &text)
{
    if (w->style & ES_AUTOHSCROLL)
        return true;
    HDC dc = measuring_dc(w);
    int width = prefix_width(dc, text, (int)text.size());
    ReleaseDC(0, dc);
    return width <= client_width(w);
}

static void type_char(W16Window *w, char c)
{
    W16EditState *e = state_of(w);
    std::string before = w->text;
    int anchor = e->anchor, caret = e->caret;
    delete_selection(w);
    if ((int)w->text.size() >= e->limit) {
        w->text = before;
        e->anchor = anchor, e->caret = caret;
        return;
    }
    w->text.insert(w->text.begin() + e->caret, c);
    if (!fits(w, w->text)) {
        w->text = before;
        e->anchor = anchor, e->caret = caret;
        return;
    }
    e->caret++;
    e->anchor = e->caret;
    changed(w);
}

static void move_caret(W16Window *w, int to, bool extend)
{
    W16EditState *e = state_of(w);
    int len = (int)w->text.size();
    if (to < 0)
        to = 0;
    if (to > len)
        to = len;
    e->caret = to;
    if (!extend)
        e->anchor = to;
    changed(w);
}

static void paint(W16Window *w, HDC dc)
{
    W16EditState *e = state_of(w);
    RECT rc;
    GetClientRect(w->handle, &rc);
    user_fill_colour(dc, &rc, GetSysColor(COLOR_WINDOW));
    SelectObject(dc, w->font ? w->font : GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    int y = (rc.bottom - tm.tmHeight) / 2;
    if (y < 0)
        y = 0;
    int x0 = W16_EDIT_MARGIN - e->scroll;
    RECT inner = {(int16_t)W16_EDIT_MARGIN, 0, (int16_t)(rc.right - W16_EDIT_MARGIN), rc.bottom};
    if (inner.right < inner.left)
        inner.right = inner.left;
    bool focused = GetFocus() == w->handle;
    int lo = focused ? sel_low(e) : 0, hi = focused ? sel_high(e) : 0;
    const std::string &t = w->text;
    SetBkMode(dc, OPAQUE);
    /* Three runs: before the selection, the selection (inverted), after it. */
    int runs[4] = {0, lo, hi, (int)t.size()};
    for (int i = 0; i < 3; i++) {
        int from = runs[i], to = runs[i + 1];
        if (to <= from)
            continue;
        bool selected = i == 1;
        SetBkColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : (w->enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)));
        int x = x0 + prefix_width(dc, t, from);
        ExtTextOut(dc, x, y, ETO_CLIPPED, &inner, t.c_str() + from, (UINT)(to - from), nullptr);
    }
    if (focused && lo == hi) {
        int cx = x0 + prefix_width(dc, t, e->caret);
        if (cx >= 0 && cx < rc.right) {
            RECT caret = {(int16_t)cx, (int16_t)y, (int16_t)(cx + 1), (int16_t)(y + tm.tmHeight)};
            user_fill_colour(dc, &caret, GetSysColor(COLOR_WINDOWTEXT));
        }
    }
}

/* The character boundary nearest to client x. */
static int index_at(W16Window *w, int x)
{
    W16EditState *e = state_of(w);
    HDC dc = measuring_dc(w);
    int target = x - W16_EDIT_MARGIN + e->scroll;
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i <= (int)w->text.size(); i++) {
        int d = prefix_width(dc, w->text, i) - target;
        if (d < 0)
            d = -d;
        if (d < best_d)
            best = i, best_d = d;
    }
    ReleaseDC(0, dc);
    return best;
}

LRESULT user_edit_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    W16Window *w = user_window(window);
    if (!w)
        return 0;
    W16EditState *e = state_of(w);
    int len = (int)w->text.size();
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        if (dc)
            paint(w, dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        const char *text = (const char *)user_lparam_pointer(lparam);
        std::string t = text ? text : "";
        if ((int)t.size() > e->limit)
            t.resize((size_t)e->limit);
        DefWindowProc(window, message, wparam, user_pointer_lparam(t.c_str()));
        e->anchor = e->caret = 0;
        e->scroll = 0;
        if (GetFocus() == window) {
            e->anchor = 0;
            e->caret = (int)w->text.size();
        }
        changed(w);
        return TRUE;
    }
    case WM_SETFOCUS:
        e->anchor = 0;
        e->caret = len;
        changed(w);
        return 0;
    case WM_KILLFOCUS:
        user_invalidate(w, nullptr, false);
        return 0;
    case WM_CHAR: {
        unsigned char c = (unsigned char)wparam;
        if (c == VK_BACK) {
            if (e->anchor == e->caret && e->caret > 0)
                e->anchor = e->caret - 1;
            delete_selection(w);
            changed(w);
        } else if (c >= 0x20 && c != 0x7F) {
            type_char(w, (char)c);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        bool shift = user_key_shift(lparam);
        switch (wparam) {
        case VK_DELETE:
            if (e->anchor == e->caret && e->caret < len)
                e->anchor = e->caret + 1;
            delete_selection(w);
            changed(w);
            break;
        case VK_HOME:
            move_caret(w, 0, shift);
            break;
        case VK_END:
            move_caret(w, len, shift);
            break;
        case VK_LEFT:
            move_caret(w, (e->anchor != e->caret && !shift) ? sel_low(e) : e->caret - 1, shift);
            break;
        case VK_RIGHT:
            move_caret(w, (e->anchor != e->caret && !shift) ? sel_high(e) : e->caret + 1, shift);
            break;
        default:
            break;
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (!w->enabled)
            return 0;
        SetFocus(window);
        move_caret(w, index_at(w, (int16_t)LOWORD(lparam)), false);
        return 0;
    case EM_SETSEL: {
        int from = (int16_t)LOWORD(lparam), to = (int16_t)HIWORD(lparam);
        if (from < 0 || from > len)
            from = len;
        if (to < 0 || to > len)
            to = len;
        e->anchor = from;
        e->caret = to;
        changed(w);
        return TRUE;
    }
    case EM_GETSEL:
        return MAKELONG(sel_low(e), sel_high(e));
    case EM_LIMITTEXT: {
        int limit = wparam ? (int)wparam : W16_EDIT_MAX_TEXT;
        e->limit = limit < W16_EDIT_MAX_TEXT ? limit : W16_EDIT_MAX_TEXT;
        return 0;
    }
    case WM_SETFONT:
        return user_control_set_font(w, wparam, lparam);
    case WM_ENABLE:
        user_invalidate(w, nullptr, true);
        return 0;
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}
