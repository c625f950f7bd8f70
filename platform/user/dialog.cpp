/*
 * dialog.cpp: the dialog manager: dialogs from Windows 3.1 binary dialog
 * templates, modeless (CreateDialog) and modal (DialogBox, with its own
 * message loop and the owner disabled meanwhile), the dialog keyboard
 * (IsDialogMessage: Tab and Shift+Tab between tab stops, Enter, Escape, the
 * arrow keys between the push buttons of a group, a button's underlined
 * letter with Alt, or alone where the focus takes no text),
 * the dialog procedure's defaults, and the item functions.
 *
 * Format notes (16-bit dialog template, little-endian):
 *   header: style DWORD, item count BYTE, x y cx cy WORDs (dialog units),
 *           menu, class and caption strings (a string is zero-terminated;
 *           0xFF followed by a WORD is a number instead), and with DS_SETFONT
 *           a point size WORD and a face name string;
 *   item:   x y cx cy WORDs, id WORD, style DWORD, class (a BYTE 0x80 button,
 *           0x81 edit, 0x82 static, 0x83 list box, 0x84 scroll bar, 0x85 combo
 *           box, or a string), text string, extra-bytes count BYTE + bytes.
 * Dialog units become pixels from the dialog font's average character size:
 * x * cxChar / 4 and y * cyChar / 8. The template's size is the client area's.
 */
#include <cstring>

#include "../trace.h"
#include "user_internal.h"

/* A dialog has at most this many controls; a template that claims more is refused. */
#define W16_MAX_DIALOG_ITEMS 255
#define W16_TEMPLATE_TEXT_MAX 1024

/* ---- Template reading ---------------------------------------------------------- */

struct TemplateReader {
    const BYTE *data;
    DWORD size;
    DWORD pos;
    bool bad;
};

static BYTE read_byte(TemplateReader *r)
{
    if (r->pos >= r->size) {
        r->bad = true;
        return 0;
    }
    return r->data[r->pos++];
}

static WORD read_word(TemplateReader *r)
{
    WORD lo = read_byte(r);
    return (WORD)(lo | (read_byte(r) << 8));
}

static DWORD read_dword(TemplateReader *r)
{
    DWORD lo = read_word(r);
    return lo | ((DWORD)read_word(r) << 16);
}

/* A string or a number (0xFF + WORD, returned in *number with an empty text). */
static std::string read_string(TemplateReader *r, int *number)
{
    std::string s;
    if (number)
        *number = -1;
    if (r->pos < r->size && r->data[r->pos] == 0xFF) {
        r->pos++;
        WORD n = read_word(r);
        if (number)
            *number = n;
        return s;
    }
    for (;;) {
        BYTE c = read_byte(r);
        if (r->bad || c == 0)
            break;
        if (s.size() < W16_TEMPLATE_TEXT_MAX)
            s += (char)c;
    }
    return s;
}

struct DialogItem {
    int x, y, cx, cy, id;
    DWORD style;
    std::string class_name;
    std::string text;
};

struct DialogTemplate {
    DWORD style;
    int count;
    int x, y, cx, cy;
    std::string class_name, caption, face;
    int point_size;
    DialogItem items[W16_MAX_DIALOG_ITEMS];
};

static bool parse_template(const BYTE *data, DWORD size, DialogTemplate *t)
{
    TemplateReader r = {data, size, 0, false};
    t->style = read_dword(&r);
    t->count = read_byte(&r);
    t->x = (int16_t)read_word(&r);
    t->y = (int16_t)read_word(&r);
    t->cx = (int16_t)read_word(&r);
    t->cy = (int16_t)read_word(&r);
    read_string(&r, nullptr); /* menu: dialogs here have none */
    t->class_name = read_string(&r, nullptr);
    t->caption = read_string(&r, nullptr);
    t->point_size = 0;
    if (t->style & DS_SETFONT) {
        t->point_size = read_word(&r);
        t->face = read_string(&r, nullptr);
    }
    for (int i = 0; i < t->count && !r.bad; i++) {
        DialogItem &item = t->items[i];
        item.x = (int16_t)read_word(&r);
        item.y = (int16_t)read_word(&r);
        item.cx = (int16_t)read_word(&r);
        item.cy = (int16_t)read_word(&r);
        item.id = (int16_t)read_word(&r);
        item.style = read_dword(&r);
        if (r.pos < r.size && (r.data[r.pos] & 0x80)) {
            static const char *const builtin[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
            BYTE b = read_byte(&r);
            int k = b - 0x80;
            item.class_name = (k >= 0 && k < 6) ? builtin[k] : "";
        } else {
            item.class_name = read_string(&r, nullptr);
        }
        int number;
        item.text = read_string(&r, &number);
        BYTE extra = read_byte(&r);
        r.pos += extra;
        if (r.pos > r.size)
            r.bad = true;
    }
    return !r.bad;
}

static const W16RESOURCE *find_dialog_resource(LPCSTR name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    WORD id = (WORD)(uintptr_t)name;
    for (const W16RESOURCE *r = w16_resources; r->data; r++)
        if (r->type == (WORD)(uintptr_t)RT_DIALOG && r->id == id)
            return r;
    return nullptr;
}

/* ---- Base units ------------------------------------------------------------------ */

/* The average width of the font's letters, rounded as Windows does, and its height. */
static void font_base_units(HFONT font, int *cx, int *cy)
{
    HDC dc = GetDC(0);
    SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE size = {0, 0};
    GetTextExtentPoint(dc, letters, 52, &size);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    ReleaseDC(0, dc);
    *cx = (size.cx / 26 + 1) / 2;
    *cy = tm.tmHeight;
    if (*cx < 1)
        *cx = 1;
    if (*cy < 1)
        *cy = 1;
}

LONG GetDialogBaseUnits(void)
{
    int cx, cy;
    font_base_units(0, &cx, &cy);
    return MAKELONG(cx, cy);
}

/* ---- Creation ------------------------------------------------------------------------ */

static HWND first_tab_stop(HWND dialog);

/* Builds the dialog window and its controls and runs WM_INITDIALOG. */
static HWND create_from_template(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, bool modal)
{
    const W16RESOURCE *res = find_dialog_resource(name);
    if (!res)
        return 0;
    static DialogTemplate t; /* large; dialogs are built one at a time */
    if (!parse_template((const BYTE *)res->data, res->size, &t))
        return 0;
    HFONT font = 0;
    if (t.style & DS_SETFONT)
        font = w16_font_for_dialog(t.face.c_str(), t.point_size);
    int cx, cy;
    font_base_units(font, &cx, &cy);
    /* Window size from the client size plus the frame. */
    W16Window probe = W16Window();
    probe.style = t.style;
    int frame = user_frame_width(&probe);
    int caption = user_has_caption(&probe) ? GetSystemMetrics(SM_CYCAPTION) : 0;
    int width = t.cx * cx / 4 + 2 * frame;
    int height = t.cy * cy / 8 + 2 * frame + caption;
    int x = t.x * cx / 4, y = t.y * cy / 8;
    W16Window *ow = user_window(owner);
    if (!(t.style & DS_ABSALIGN) && ow) {
        POINT o = user_client_origin_on_screen(ow);
        x += o.x;
        y += o.y;
    }
    DWORD style = t.style & ~(DWORD)WS_VISIBLE;
    HWND dialog = CreateWindow(W16_DIALOG_CLASS, t.caption.c_str(), style, x, y, width, height, owner, 0,
                               instance, nullptr);
    W16Window *dw = user_window(dialog);
    if (!dw) {
        if (font)
            DeleteObject(font);
        return 0;
    }
    dw->resource_id = res->id;
    dw->font = font;
    dw->dialog = new W16DialogState();
    dw->dialog->modal = modal;
    dw->dialog->look_3d = user_3d_look_for_new_window();
    dw->dialog->font = font;
    dw->dialog->base_x = cx;
    dw->dialog->base_y = cy;
    for (int i = 0; i < t.count; i++) {
        const DialogItem &item = t.items[i];
        HWND c = CreateWindow(item.class_name.c_str(), item.text.c_str(), item.style | WS_CHILD,
                              item.x * cx / 4, item.y * cy / 8, item.cx * cx / 4, item.cy * cy / 8, dialog,
                              (HMENU)(WORD)item.id, instance, nullptr);
        if (c && font)
            SendMessage(c, WM_SETFONT, font, 0);
    }
    dw->dialog->proc = proc;
    /* WM_INITDIALOG may open another dialog, which reuses the template buffer. */
    bool visible = (t.style & WS_VISIBLE) != 0;
    HWND focus = first_tab_stop(dialog);
    BOOL set_focus = proc ? proc(dialog, WM_INITDIALOG, focus, 0) : TRUE;
    if (!user_window(dialog))
        return 0;
    if (set_focus && focus)
        SetFocus(focus);
    if (visible && !dw->dialog->ended)
        ShowWindow(dialog, SW_SHOW);
    w16_trace("dialog-open template=%d modal=%d owner=%s caption=%s", res->id, modal ? 1 : 0,
              user_window_ref(owner).c_str(), w16_quote(dw->text.c_str()).c_str());
    return dialog;
}

HWND CreateDialog(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC dialog_proc)
{
    return create_from_template(instance, template_name, owner, dialog_proc, false);
}

HWND user_first_edit(HWND dialog)
{
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++)
        if (user_is_edit(user_window(kids[i])))
            return kids[i];
    return 0;
}

/* The text of a dialog's first edit field, for the trace. */
static std::string edit_value(HWND dialog, bool *found)
{
    W16Window *edit = user_window(user_first_edit(dialog));
    *found = edit != nullptr;
    return edit ? edit->text : "";
}

int DialogBox(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC dialog_proc)
{
    HWND dialog = create_from_template(instance, template_name, owner, dialog_proc, true);
    W16Window *w = user_window(dialog);
    if (!w)
        return -1;
    return user_run_modal(dialog);
}

int user_run_modal(HWND dialog)
{
    W16Window *w = user_window(dialog);
    if (!w || !w->dialog)
        return -1;
    W16Window *owner = user_window(w->owner);
    HWND owner_handle = owner ? owner->handle : 0;
    bool disabled_owner = false;
    if (owner && owner->enabled) {
        EnableWindow(owner_handle, FALSE);
        disabled_owner = true;
    }
    if (!w->visible && !w->dialog->ended)
        ShowWindow(dialog, SW_SHOW);
    while (user_window(dialog) && !w->dialog->ended) {
        MSG m;
        if (user_take_message(&m, 0, 0, 0, true, false, true)) {
            if (!IsDialogMessage(dialog, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            continue;
        }
        user_present_before_wait();
        user_idle(W16_WAIT_MODAL, dialog);
    }
    int result = -1;
    if (user_window(dialog)) {
        result = w->dialog->result;
        user_record_modal_end(dialog, result);
        user_announce_answer(dialog, result);
        user_terminal_modal_end(dialog, result);
        bool has_value = false;
        std::string value = edit_value(dialog, &has_value);
        if (!w->is_message_box) {
            if (has_value)
                w16_trace("dialog-end template=%d result=%d value=%s", w->resource_id, result,
                          w16_quote(value.c_str()).c_str());
            else
                w16_trace("dialog-end template=%d result=%d", w->resource_id, result);
        }
    }
    if (disabled_owner && user_window(owner_handle))
        EnableWindow(owner_handle, TRUE);
    if (user_window(dialog)) {
        /* The owner comes back before the dialog goes, as Windows hands
         * the activation back. */
        if (user_window(owner_handle) && user_active_window() == dialog)
            user_activate(owner_handle);
        DestroyWindow(dialog);
    }
    return result;
}

void EndDialog(HWND dialog, int result)
{
    W16Window *w = user_window(dialog);
    if (!w || !w->dialog)
        return;
    w->dialog->ended = true;
    w->dialog->result = result;
    if (!w->dialog->modal)
        ShowWindow(dialog, SW_HIDE);
}

/* ---- Items ------------------------------------------------------------------------------ */

HWND user_find_control(HWND dialog, int id)
{
    HWND kids[W16_MAX_WINDOWS];
    if (dialog) {
        int n = user_children(dialog, kids, W16_MAX_WINDOWS);
        for (int i = 0; i < n; i++)
            if ((int16_t)user_window(kids[i])->id == (int16_t)id)
                return kids[i];
        return 0;
    }
    HWND tops[W16_MAX_WINDOWS];
    int n = user_top_levels(tops, W16_MAX_WINDOWS);
    for (int i = n - 1; i >= 0; i--)
        if (HWND c = user_find_control(tops[i], id))
            return c;
    return 0;
}

HWND GetDlgItem(HWND dialog, int id)
{
    if (!user_window(dialog))
        return 0;
    return user_find_control(dialog, id);
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text)
{
    HWND c = GetDlgItem(dialog, id);
    if (w16_trace_wanted())
        w16_trace("dlgitem-text window=%s id=%d text=%s%s", user_window_ref(dialog).c_str(), id,
                  w16_quote(text ? text : "").c_str(), c ? "" : " missing=1");
    if (c)
        SetWindowText(c, text);
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    HWND c = GetDlgItem(dialog, id);
    return c ? GetWindowText(c, buffer, size) : 0;
}

/* ---- Tab stops and the default button ------------------------------------------------------ */

bool user_is_tab_stop(const W16Window *w)
{
    return w && (w->style & WS_TABSTOP) && w->visible && w->enabled;
}

static HWND first_tab_stop(HWND dialog)
{
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        W16Window *k = user_window(kids[i]);
        if ((k->style & WS_TABSTOP) && k->enabled)
            return kids[i];
    }
    return 0;
}

/* The next (or previous) tab stop after the focus, wrapping around. */
static HWND next_tab_stop(HWND dialog, HWND from, bool backwards)
{
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog, kids, W16_MAX_WINDOWS);
    int at = -1;
    for (int i = 0; i < n; i++)
        if (user_is_ancestor(kids[i], from))
            at = i;
    for (int step = 1; step <= n; step++) {
        int i = at < 0 ? (backwards ? n - step : step - 1) : (backwards ? at - step : at + step);
        i = ((i % n) + n) % n;
        if (user_is_tab_stop(user_window(kids[i])))
            return kids[i];
    }
    return 0;
}

/* The dialog's default button id: the template's first default push button,
 * else IDOK. It stays the default while the focus visits other buttons. */
static int default_button_id(HWND dialog)
{
    W16Window *d = user_window(dialog);
    if (d && d->dialog && d->dialog->default_id)
        return d->dialog->default_id;
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog, kids, W16_MAX_WINDOWS);
    int id = IDOK;
    for (int i = 0; i < n; i++)
        if (user_is_default_button(user_window(kids[i]))) {
            id = user_window(kids[i])->id;
            break;
        }
    if (d && d->dialog)
        d->dialog->default_id = id;
    return id;
}

void user_dialog_focus_moved(HWND dialog, HWND focus)
{
    /* As in Windows, a push button with the focus looks like the default
     * one (thick border); with the focus elsewhere the default returns to
     * the dialog's own default button. */
    W16Window *f = user_window(focus);
    int wanted = (f && user_is_push_button(f) && user_is_ancestor(dialog, focus)) ? f->id : default_button_id(dialog);
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        W16Window *k = user_window(kids[i]);
        if (!user_is_push_button(k))
            continue;
        bool should = k->id == wanted;
        if (should != user_is_default_button(k))
            SendMessage(kids[i], BM_SETSTYLE, should ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

static void send_command(HWND dialog, int id)
{
    HWND c = user_find_control(dialog, id);
    W16Window *cw = user_window(c);
    if (cw && !cw->enabled)
        return; /* a disabled button does not answer */
    SendMessage(dialog, WM_COMMAND, (WPARAM)id, MAKELPARAM(c, BN_CLICKED));
}

/* The push button whose text marks `c` with '&' (case-insensitive), or 0. */
static HWND button_with_mnemonic(HWND dialog, char c)
{
    if (!c || c == '&')
        return 0;
    char lower = (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c;
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        W16Window *k = user_window(kids[i]);
        if (!user_is_push_button(k) || !k->enabled || !k->visible)
            continue;
        size_t at = k->text.find('&');
        if (at == std::string::npos || at + 1 >= k->text.size())
            continue;
        char m = k->text[at + 1];
        if (m >= 'A' && m <= 'Z')
            m = (char)(m + 32);
        if (m == lower)
            return kids[i];
    }
    return 0;
}

/* The push button before or after the focused one among the controls of
 * its group (from a control with WS_GROUP to the next one; a dialog without
 * any is one group), wrapping around, as the arrow keys move between the
 * buttons of a message box; 0 when the focus is on no push button. */
static HWND next_button_in_group(HWND dialog, HWND focus, bool backwards)
{
    W16Window *f = user_window(focus);
    if (!user_is_push_button(f) || !user_is_ancestor(dialog, focus))
        return 0;
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog, kids, W16_MAX_WINDOWS);
    int at = -1;
    for (int i = 0; i < n; i++)
        if (kids[i] == focus)
            at = i;
    if (at < 0)
        return 0;
    int first = at, last = at;
    while (first > 0 && !(user_window(kids[first])->style & WS_GROUP))
        first--;
    while (last + 1 < n && !(user_window(kids[last + 1])->style & WS_GROUP))
        last++;
    int size = last - first + 1;
    for (int step = 1; step < size; step++) {
        int i = first + (((at - first) + (backwards ? -step : step)) % size + size) % size;
        W16Window *k = user_window(kids[i]);
        if (user_is_push_button(k) && k->enabled && user_is_shown(k))
            return kids[i];
    }
    return 0;
}

BOOL IsDialogMessage(HWND dialog, MSG *message)
{
    W16Window *dw = user_window(dialog);
    if (!dw || !message || !user_is_ancestor(dialog, message->hwnd))
        return FALSE;
    if (message->message == WM_KEYDOWN) {
        switch (message->wParam) {
        case VK_TAB: {
            HWND next = next_tab_stop(dialog, GetFocus(), user_key_shift(message->lParam));
            if (next)
                SetFocus(next);
            return TRUE;
        }
        case VK_RETURN: {
            W16Window *focus = user_window(GetFocus());
            int id = (focus && user_is_push_button(focus) && user_is_ancestor(dialog, focus->handle))
                         ? focus->id
                         : default_button_id(dialog);
            send_command(dialog, id);
            return TRUE;
        }
        case VK_ESCAPE:
            send_command(dialog, IDCANCEL);
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
            if (HWND next = next_button_in_group(dialog, GetFocus(), message->wParam == VK_LEFT ||
                                                                         message->wParam == VK_UP)) {
                SetFocus(next);
                return TRUE;
            }
            break;
        default:
            break;
        }
    }
    if (message->message == WM_CHAR &&
        (message->wParam == VK_TAB || message->wParam == VK_RETURN || message->wParam == VK_ESCAPE))
        return TRUE;
    /* A button's mnemonic letter presses it: with Alt always, alone unless
     * an edit field has the focus and takes the letter as text. */
    bool alt_letter = message->message == WM_SYSCHAR;
    if (alt_letter || (message->message == WM_CHAR && !user_is_edit(user_window(GetFocus())))) {
        if (HWND b = button_with_mnemonic(dialog, (char)message->wParam)) {
            send_command(dialog, user_window(b)->id);
            return TRUE;
        }
    }
    TranslateMessage(message);
    DispatchMessage(message);
    return TRUE;
}

/* ---- The dialog window procedure ------------------------------------------------------------ */

LRESULT user_dialog_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    W16Window *w = user_window(window);
    if (!w)
        return 0;
    if (message == WM_COMMAND && w->dialog && !w->dialog->modal && HIWORD(lparam) == BN_CLICKED)
        user_record_command(window, (int16_t)wparam);
    if (w->dialog && w->dialog->proc) {
        BOOL handled = w->dialog->proc(window, message, wparam, lparam);
        if (!user_window(window))
            return 0;
        if (handled)
            return handled;
    }
    switch (message) {
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(window, &rc);
        user_fill_colour((HDC)wparam, &rc, user_face_colour(w));
        user_draw_3d_field_rings(w, (HDC)wparam);
        return 1;
    }
    case WM_CLOSE: {
        /* Close arrives as Cancel, unless the Cancel button is disabled. */
        W16Window *cancel = user_window(user_find_control(window, IDCANCEL));
        if (!cancel || cancel->enabled)
            PostMessage(window, WM_COMMAND, IDCANCEL, MAKELPARAM(cancel ? cancel->handle : 0, BN_CLICKED));
        return 0;
    }
    case WM_SETFOCUS: {
        if (!w->dialog)
            return 0;
        HWND target = w->dialog->saved_focus;
        W16Window *tw = user_window(target);
        if (!tw || !user_is_ancestor(window, target) || !tw->enabled)
            target = first_tab_stop(window);
        if (target)
            SetFocus(target);
        return 0;
    }
    case DM_GETDEFID:
        return MAKELONG(default_button_id(window), DC_HASDEFID);
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}

/* ---- What scripted input addresses ------------------------------------------------------------- */

HWND user_target_dialog(HWND modal, bool boxes)
{
    W16Window *m = user_window(modal);
    if (m && m->dialog && (boxes || !m->is_message_box))
        return modal;
    HWND tops[W16_MAX_WINDOWS];
    int n = user_top_levels(tops, W16_MAX_WINDOWS);
    for (int i = n - 1; i >= 0; i--) {
        W16Window *t = user_window(tops[i]);
        if (t->dialog && t->visible && (boxes || !t->is_message_box))
            return tops[i];
    }
    return 0;
}

HWND user_find_button_by_text(HWND dialog, const char *text)
{
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        W16Window *k = user_window(kids[i]);
        if (!user_is_push_button(k))
            continue;
        int marks = 0; /* the label as shown: "&&" is one '&' */
        std::string label = user_strip_prefixes(k->text, nullptr, 0, &marks);
        if (lstrcmpi(label.c_str(), text) == 0)
            return kids[i];
    }
    return 0;
}

void user_press_button(HWND button)
{
    W16Window *b = user_window(button);
    if (!b)
        return;
    RECT rc;
    GetClientRect(button, &rc);
    LPARAM at = MAKELPARAM(rc.right / 2, rc.bottom / 2);
    PostMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessage(button, WM_LBUTTONUP, 0, at);
}

void user_sysclose(HWND window) { PostMessage(window, WM_SYSCOMMAND, SC_CLOSE, 0); }
