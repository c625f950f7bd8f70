/*
 * window.cpp: window classes and the window table: creating, showing,
 * moving and destroying windows, their texts, rectangles, enabled state,
 * focus and activation.
 *
 * Top-level windows (no WS_CHILD) get a surface of their own, sized to the
 * window rectangle; child windows live in their top-level's surface.
 */
#include <cstdlib>
#include <cstring>

#include "../journal/journal.h"
#include "../trace.h"
#include "user_internal.h"

static W16Class classes[W16_MAX_CLASSES];
/* A slot's window is made when the slot is first used and kept for reuse:
 * a run uses a dozen of the 512, and building them all would touch every
 * page of the table before main. */
static W16Window *windows[W16_MAX_WINDOWS];
static int next_slot;                /* where the search for a free slot starts */
static int slots_end;                /* no slot at or beyond this was ever used */
static unsigned next_sequence = 1;
static int next_z = 1;
static HWND focus_window;
static HWND active_window;
static bool builtins_registered;

/* ---- Classes ---------------------------------------------------------------- */

W16Class *user_find_class(LPCSTR name)
{
    if (!name)
        return nullptr;
    user_register_builtin_classes();
    for (auto &c : classes)
        if (c.used && lstrcmpi(c.name, name) == 0)
            return &c;
    return nullptr;
}

static ATOM add_class(LPCSTR name, UINT style, WNDPROC proc, HINSTANCE instance, HICON icon, HCURSOR cursor,
                      HBRUSH background)
{
    if (!name || !proc)
        return 0;
    for (int i = 0; i < W16_MAX_CLASSES; i++) {
        W16Class &c = classes[i];
        if (c.used)
            continue;
        c.used = true;
        lstrcpyn(c.name, name, W16_CLASS_NAME_SIZE);
        c.style = style;
        c.proc = proc;
        c.instance = instance;
        c.icon = icon;
        c.cursor = cursor;
        c.background = background;
        return (ATOM)(0xC000 + i);
    }
    return 0;
}

void user_register_builtin_classes(void)
{
    if (builtins_registered)
        return;
    builtins_registered = true;
    add_class(W16_DIALOG_CLASS, 0, user_dialog_window_proc, 0, 0, 0, 0);
    add_class(W16_BUTTON_CLASS, 0, user_button_proc, 0, 0, 0, 0);
    add_class(W16_EDIT_CLASS, 0, user_edit_proc, 0, 0, 0, 0);
    add_class(W16_STATIC_CLASS, 0, user_static_proc, 0, 0, 0, 0);
}

ATOM RegisterClass(const WNDCLASS *window_class)
{
    if (!window_class || !window_class->lpszClassName || IS_INTRESOURCE(window_class->lpszClassName))
        return 0;
    if (user_find_class(window_class->lpszClassName))
        return 0; /* already registered, as Windows refuses it */
    return add_class(window_class->lpszClassName, window_class->style, window_class->lpfnWndProc,
                     window_class->hInstance, window_class->hIcon, window_class->hCursor,
                     window_class->hbrBackground);
}

BOOL UnregisterClass(LPCSTR class_name, HINSTANCE)
{
    W16Class *c = user_find_class(class_name);
    if (!c)
        return FALSE;
    for (const W16Window *w : windows)
        if (w && w->used && &classes[w->class_index] == c)
            return FALSE;
    c->used = false;
    return TRUE;
}

/* ---- The window table ----------------------------------------------------------- */

W16Window *user_window(HWND window)
{
    if (window == 0 || window > W16_MAX_WINDOWS)
        return nullptr;
    W16Window *w = windows[window - 1];
    return w && w->used ? w : nullptr;
}

bool user_is_top_level(const W16Window *window) { return !(window->style & WS_CHILD); }

W16Window *user_top_level(W16Window *window)
{
    while (window && !user_is_top_level(window))
        window = user_window(window->parent);
    return window;
}

bool user_is_ancestor(HWND ancestor, HWND window)
{
    for (W16Window *w = user_window(window); w; w = user_window(w->parent)) {
        if (w->handle == ancestor)
            return true;
        if (user_is_top_level(w))
            break;
    }
    return false;
}

/* The used windows that `wanted` accepts, at most max of them, sorted by
 * `key` (slots are not in any order once reused); returns their count. */
template <typename Wanted, typename Key>
static int collect_sorted(HWND *out, int max, Wanted wanted, Key key)
{
    int count = 0;
    for (int slot = 0; slot < slots_end; slot++) {
        if (!windows[slot])
            continue;
        W16Window &w = *windows[slot];
        if (!w.used || !wanted(w))
            continue;
        if (count >= max)
            break;
        int i = count++;
        while (i > 0 && key(*user_window(out[i - 1])) > key(w)) {
            out[i] = out[i - 1];
            i--;
        }
        out[i] = w.handle;
    }
    return count;
}

int user_children(HWND parent, HWND *out, int max)
{
    return collect_sorted(
        out, max, [parent](const W16Window &w) { return (w.style & WS_CHILD) && w.parent == parent; },
        [](const W16Window &w) { return w.sequence; });
}

int user_top_levels(HWND *out, int max)
{
    return collect_sorted(
        out, max, [](const W16Window &w) { return user_is_top_level(&w); }, [](const W16Window &w) { return w.z; });
}

bool user_is_shown(const W16Window *window)
{
    for (const W16Window *w = window; w; w = user_window(w->parent)) {
        if (!w->visible)
            return false;
        if (user_is_top_level(w))
            return true;
    }
    return false;
}

const char *user_class_name(const W16Window *window) { return classes[window->class_index].name; }

std::string user_window_ref(HWND window)
{
    W16Window *w = user_window(window);
    if (!w)
        return "0";
    if (w->is_message_box)
        return "msgbox";
    if (w->dialog && w->resource_id)
        return "dialog:" + std::to_string(w->resource_id);
    if (!user_is_top_level(w))
        return "control:" + std::to_string(w->id);
    return std::string("class:") + user_class_name(w);
}

HWND user_main_window(void)
{
    HWND best = 0;
    unsigned best_seq = 0;
    for (const W16Window *w : windows) {
        if (!w || !w->used || !user_is_top_level(w) || w->dialog || w->is_message_box || w->destroying)
            continue;
        if (!best || w->sequence < best_seq)
            best = w->handle, best_seq = w->sequence;
    }
    return best;
}

/* ---- Geometry ------------------------------------------------------------------- */

int user_frame_width(const W16Window *window)
{
    if (!user_is_top_level(window))
        return (window->style & WS_BORDER) ? 1 : 0;
    if (window->style & WS_THICKFRAME)
        return GetSystemMetrics(SM_CXFRAME);
    if ((window->style & DS_MODALFRAME) || (window->style & WS_CAPTION) == WS_DLGFRAME)
        return GetSystemMetrics(SM_CXDLGFRAME);
    if (window->style & WS_BORDER)
        return 1;
    return 0;
}

bool user_has_caption(const W16Window *window)
{
    return user_is_top_level(window) && (window->style & WS_CAPTION) == WS_CAPTION;
}

RECT user_client_in_window(const W16Window *window)
{
    int width = window->rect.right - window->rect.left;
    int height = window->rect.bottom - window->rect.top;
    int frame = user_frame_width(window);
    int top = frame + (user_has_caption(window) ? GetSystemMetrics(SM_CYCAPTION) : 0);
    RECT r;
    r.left = (int16_t)frame;
    r.top = (int16_t)top;
    r.right = (int16_t)(width - frame > frame ? width - frame : frame);
    r.bottom = (int16_t)(height - frame > top ? height - frame : top);
    return r;
}

/* Offset of the window's top-left corner in its top-level surface. */
static POINT window_origin_in_surface(const W16Window *window)
{
    POINT p = {0, 0};
    const W16Window *w = window;
    while (w && !user_is_top_level(w)) {
        const W16Window *parent = user_window(w->parent);
        if (!parent)
            break;
        RECT client = user_client_in_window(parent);
        p.x = (int16_t)(p.x + w->rect.left + client.left);
        p.y = (int16_t)(p.y + w->rect.top + client.top);
        w = parent;
    }
    return p;
}

POINT user_client_origin_in_surface(const W16Window *window)
{
    POINT p = window_origin_in_surface(window);
    RECT client = user_client_in_window(window);
    p.x = (int16_t)(p.x + client.left);
    p.y = (int16_t)(p.y + client.top);
    return p;
}

RECT user_window_on_screen(const W16Window *window)
{
    const W16Window *top = user_top_level(const_cast<W16Window *>(window));
    POINT p = window_origin_in_surface(window);
    RECT r;
    int16_t left = top ? top->rect.left : 0, tp = top ? top->rect.top : 0;
    r.left = (int16_t)(left + p.x);
    r.top = (int16_t)(tp + p.y);
    r.right = (int16_t)(r.left + window->rect.right - window->rect.left);
    r.bottom = (int16_t)(r.top + window->rect.bottom - window->rect.top);
    return r;
}

POINT user_client_origin_on_screen(const W16Window *window)
{
    RECT r = user_window_on_screen(window);
    RECT client = user_client_in_window(window);
    POINT p;
    p.x = (int16_t)(r.left + client.left);
    p.y = (int16_t)(r.top + client.top);
    return p;
}

/* ---- Creation --------------------------------------------------------------------- */

static void resize_surface(W16Window *w)
{
    if (!user_is_top_level(w))
        return;
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    if (w->surface && (w->surface->width != width || w->surface->height != height) && !w->visible) {
        /* Nothing of a hidden window is on the screen, and showing it
         * repaints it whole: it starts afresh instead of copying pixels
         * nobody saw (a maximized main window's first megabyte). */
        w16_surface_destroy(w->surface);
        w->surface = nullptr;
    }
    if (!w->surface)
        w->surface = w16_surface_create(width, height);
    else if (w->surface->width != width || w->surface->height != height)
        w16_surface_resize(w->surface, width, height);
}

HWND CreateWindow(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void *param)
{
    user_ensure_display();
    W16Class *c = user_find_class(class_name);
    if (!c)
        return 0;
    if ((style & WS_CHILD) && !user_window(parent))
        return 0;
    int slot = -1;
    for (int n = 0; n < W16_MAX_WINDOWS; n++) {
        int i = (next_slot + n) % W16_MAX_WINDOWS;
        if (!windows[i] || !windows[i]->used) {
            slot = i;
            break;
        }
    }
    if (slot < 0)
        return 0;
    next_slot = (slot + 1) % W16_MAX_WINDOWS;
    if (slot >= slots_end)
        slots_end = slot + 1;
    if (!windows[slot])
        windows[slot] = new W16Window();
    W16Window *w = windows[slot];
    *w = W16Window();
    w->used = true;
    w->handle = (HWND)(slot + 1);
    w->class_index = (int)(c - classes);
    w->proc = c->proc;
    w->style = style & ~WS_VISIBLE;
    w->instance = instance;
    w->sequence = next_sequence++;
    w->enabled = !(style & WS_DISABLED);
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = (int16_t)menu;
    } else {
        W16Window *owner = user_top_level(user_window(parent));
        w->owner = owner ? owner->handle : 0;
        w->z = next_z++;
    }
    if (x == CW_USEDEFAULT)
        x = 0, y = 0;
    if (width == CW_USEDEFAULT)
        width = w16_display_width() * 3 / 4, height = w16_display_height() * 3 / 4;
    w->rect.left = (int16_t)x;
    w->rect.top = (int16_t)y;
    w->rect.right = (int16_t)(x + (width > 0 ? width : 0));
    w->rect.bottom = (int16_t)(y + (height > 0 ? height : 0));
    w->restored = w->rect;
    w->text = title ? title : "";
    w16_region_clear(&w->update);
    resize_surface(w);
    HWND handle = w->handle;
    static bool icon_given;
    if (user_is_top_level(w) && !icon_given && c->icon) {
        if (const W16Surface *icon = user_icon_surface(c->icon)) {
            w16_display_set_icon(icon);
            icon_given = true;
        }
    }
    if (user_is_top_level(w) && handle == user_main_window() && !w->text.empty()) {
        w16_display_set_title(w->text.c_str());
        w16_journal_title(w->text.c_str());
    }
    /* Dialogs and message boxes have lines of their own (dialog-open, msgbox). */
    if (user_is_top_level(w) && c->proc != user_dialog_window_proc)
        w16_trace("window-create window=%s hwnd=%u style=0x%08X text=%s", user_window_ref(handle).c_str(),
                  handle, (unsigned)style, w16_quote(w->text.c_str()).c_str());
    (void)param;
    if (SendMessage(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    if (user_window(handle) && (style & WS_VISIBLE))
        ShowWindow(handle, SW_SHOW);
    return user_window(handle) ? handle : 0;
}

/* ---- Showing, moving -------------------------------------------------------------- */

void user_bring_to_top(W16Window *window)
{
    window = user_top_level(window);
    if (!window)
        return;
    window->z = next_z++;
    /* Owned windows stay above their owner. */
    HWND tops[W16_MAX_WINDOWS];
    int n = user_top_levels(tops, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        W16Window *t = user_window(tops[i]);
        if (t != window && t->owner == window->handle)
            user_bring_to_top(t);
    }
    user_mark_dirty();
}

HWND user_active_window(void) { return user_window(active_window) ? active_window : 0; }

void user_activate(HWND window)
{
    W16Window *w = user_top_level(user_window(window));
    HWND next = w ? w->handle : 0;
    if (next == active_window)
        return;
    HWND old = active_window;
    active_window = next;
    if (W16Window *o = user_window(old)) {
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, 0);
        user_draw_nonclient(o);
        /* Focus inside the old window is kept for when it comes back. */
    }
    if (w) {
        SendMessage(next, WM_ACTIVATE, WA_ACTIVE, 0);
        user_draw_nonclient(w);
        /* The focus moves into the window; a dialog hands it on to its
         * control that had it last. */
        if (!user_is_ancestor(next, focus_window))
            SetFocus(next);
    }
}

HWND GetActiveWindow(void) { return user_active_window(); }

/* The top-level window to activate when `leaving` goes away or hides. */
static void activate_another(W16Window *leaving)
{
    if (active_window != leaving->handle)
        return;
    W16Window *owner = user_window(leaving->owner);
    if (owner && owner->visible && owner->enabled) {
        user_activate(owner->handle);
        return;
    }
    HWND tops[W16_MAX_WINDOWS];
    int n = user_top_levels(tops, W16_MAX_WINDOWS);
    for (int i = n - 1; i >= 0; i--) {
        W16Window *t = user_window(tops[i]);
        if (t != leaving && t->visible && t->enabled && !t->destroying) {
            user_activate(t->handle);
            return;
        }
    }
    active_window = 0;
}

/* Invalidates, in the parent, the area a child covers. */
static void invalidate_under_child(W16Window *w)
{
    W16Window *parent = user_window(w->parent);
    if (parent)
        user_invalidate(parent, &w->rect, true);
}

BOOL ShowWindow(HWND window, int show_command)
{
    W16Window *w = user_window(window);
    if (!w)
        return FALSE;
    bool was_visible = w->visible;
    bool top = user_is_top_level(w);
    switch (show_command) {
    case SW_HIDE:
        if (!w->visible)
            return FALSE;
        w->visible = false;
        if (top) {
            user_mark_dirty();
            activate_another(w);
        } else {
            invalidate_under_child(w);
            if (user_is_ancestor(window, focus_window))
                SetFocus(w->parent);
        }
        if (top)
            w16_trace("window-show window=%s show=%d", user_window_ref(window).c_str(), show_command);
        return was_visible;
    case SW_SHOWMAXIMIZED:
        if (top && !w->maximized) {
            int frame = user_frame_width(w);
            w->restored = w->rect;
            w->maximized = true;
            w->rect.left = (int16_t)-frame;
            w->rect.top = (int16_t)-frame;
            w->rect.right = (int16_t)(w16_display_width() + frame);
            w->rect.bottom = (int16_t)(w16_display_height() + frame);
            resize_surface(w);
        }
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        if (top && w->maximized) {
            w->maximized = false;
            w->rect = w->restored;
            resize_surface(w);
        }
        break;
    default:
        break;
    }
    w->visible = true;
    if (top) {
        user_draw_nonclient(w);
        user_invalidate(w, nullptr, true);
        if (show_command != SW_SHOWNOACTIVATE) {
            user_bring_to_top(w);
            if (w->enabled)
                user_activate(window);
        }
        RECT client;
        GetClientRect(window, &client);
        if (!was_visible || show_command == SW_SHOWMAXIMIZED)
            SendMessage(window, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    } else if (!was_visible) {
        user_invalidate(w, nullptr, true);
    }
    if (!was_visible || show_command == SW_SHOWMAXIMIZED || show_command == SW_SHOWNORMAL)
        if (top)
            w16_trace("window-show window=%s show=%d", user_window_ref(window).c_str(), show_command);
    user_mark_dirty();
    return was_visible;
}

void MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    W16Window *w = user_window(window);
    if (!w)
        return;
    if (!user_is_top_level(w) && w->visible)
        invalidate_under_child(w);
    w->maximized = false;
    w->rect.left = (int16_t)x;
    w->rect.top = (int16_t)y;
    w->rect.right = (int16_t)(x + (width > 0 ? width : 0));
    w->rect.bottom = (int16_t)(y + (height > 0 ? height : 0));
    w->restored = w->rect;
    if (user_is_top_level(w)) {
        int old_w = w->surface ? w->surface->width : 0, old_h = w->surface ? w->surface->height : 0;
        resize_surface(w);
        /* A new size repaints everything; a move keeps the pixels, which
         * travel with the window's own surface. */
        if (w->surface->width != old_w || w->surface->height != old_h || repaint) {
            user_draw_nonclient(w);
            user_invalidate(w, nullptr, true);
        }
    } else if (w->visible) {
        user_invalidate(w, nullptr, true);
    }
    RECT client;
    GetClientRect(window, &client);
    SendMessage(window, WM_SIZE, 0, MAKELPARAM(client.right, client.bottom));
    user_mark_dirty();
}

/* ---- Destruction -------------------------------------------------------------------- */

static void write_final_snapshot_once(void);

BOOL DestroyWindow(HWND window)
{
    W16Window *w = user_window(window);
    if (!w || w->destroying)
        return FALSE;
    bool top = user_is_top_level(w);
    /* Message boxes and modal dialogs go away inside their own calls; the
     * program's own destruction of its windows marks the end of the run. */
    if (top && !w->is_message_box && !(w->dialog && w->dialog->modal))
        write_final_snapshot_once();
    w->destroying = true;
    /* Owned windows go first, then the children, then the window itself. */
    if (top) {
        HWND tops[W16_MAX_WINDOWS];
        int n = user_top_levels(tops, W16_MAX_WINDOWS);
        for (int i = n - 1; i >= 0; i--) {
            W16Window *t = user_window(tops[i]);
            if (t && t->owner == window)
                DestroyWindow(tops[i]);
        }
    }
    if (w->visible) {
        if (top) {
            w->visible = false;
            activate_another(w);
        } else {
            invalidate_under_child(w);
            w->visible = false;
        }
    }
    if (user_is_ancestor(window, focus_window))
        focus_window = 0;
    SendMessage(window, WM_DESTROY, 0, 0);
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(window, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++)
        DestroyWindow(kids[i]);
    SendMessage(window, WM_NCDESTROY, 0, 0);
    if (top)
        w16_trace("window-destroy window=%s", user_window_ref(window).c_str());
    user_kill_timers_of(window);
    user_purge_messages(window);
    if (active_window == window)
        active_window = 0;
    user_edit_free(w);
    if (w->dialog) {
        if (w->dialog->font)
            DeleteObject(w->dialog->font);
        delete w->dialog;
        w->dialog = nullptr;
    }
    if (w->surface)
        w16_surface_destroy(w->surface);
    *w = W16Window();
    user_mark_dirty();
    return TRUE;
}

static bool final_snapshot_written;

static void write_final_snapshot_once(void)
{
    if (final_snapshot_written)
        return;
    final_snapshot_written = true;
    if (!w16_snapshots_enabled())
        return;
    user_present(true);
    w16_display_snapshot("final");
}

BOOL IsWindow(HWND window) { return user_window(window) ? TRUE : FALSE; }
BOOL IsWindowVisible(HWND window)
{
    W16Window *w = user_window(window);
    return w && user_is_shown(w) ? TRUE : FALSE;
}
BOOL IsWindowEnabled(HWND window)
{
    W16Window *w = user_window(window);
    return w && w->enabled ? TRUE : FALSE;
}

HWND GetParent(HWND window)
{
    W16Window *w = user_window(window);
    if (!w)
        return 0;
    return user_is_top_level(w) ? w->owner : w->parent;
}

/* ---- Texts ------------------------------------------------------------------------ */

void SetWindowText(HWND window, LPCSTR text)
{
    if (user_window(window))
        SendMessage(window, WM_SETTEXT, 0, user_pointer_lparam(text ? text : ""));
}

int GetWindowText(HWND window, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    if (!user_window(window))
        return 0;
    return (int)SendMessage(window, WM_GETTEXT, (WPARAM)size, user_pointer_lparam(buffer));
}

/* The default text handling shared by every window (DefWindowProc). */
static LRESULT default_text_message(W16Window *w, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_SETTEXT) {
        const char *text = (const char *)user_lparam_pointer(lparam);
        w->text = text ? text : "";
        if (user_is_top_level(w)) {
            w16_trace("window-text window=%s text=%s", user_window_ref(w->handle).c_str(),
                      w16_quote(w->text.c_str()).c_str());
            /* The host window carries the main window's caption. */
            if (w->handle == user_main_window() && !w->text.empty()) {
                w16_display_set_title(w->text.c_str());
                w16_journal_title(w->text.c_str());
            }
            user_draw_nonclient(w);
        }
        return TRUE;
    }
    if (message == WM_GETTEXT) {
        char *buffer = (char *)user_lparam_pointer(lparam);
        int size = (int16_t)wparam;
        if (!buffer || size <= 0)
            return 0;
        size_t n = w->text.size();
        if (n > (size_t)(size - 1))
            n = (size_t)(size - 1);
        memcpy(buffer, w->text.data(), n);
        buffer[n] = 0;
        return (LRESULT)n;
    }
    return (LRESULT)w->text.size(); /* WM_GETTEXTLENGTH */
}

/* ---- Rectangles and coordinates ---------------------------------------------------- */

void GetClientRect(HWND window, RECT *rect)
{
    if (!rect)
        return;
    *rect = RECT{0, 0, 0, 0};
    W16Window *w = user_window(window);
    if (!w)
        return;
    RECT c = user_client_in_window(w);
    rect->right = (int16_t)(c.right - c.left);
    rect->bottom = (int16_t)(c.bottom - c.top);
}

void GetWindowRect(HWND window, RECT *rect)
{
    if (!rect)
        return;
    *rect = RECT{0, 0, 0, 0};
    if (W16Window *w = user_window(window))
        *rect = user_window_on_screen(w);
}

void ScreenToClient(HWND window, POINT *point)
{
    W16Window *w = user_window(window);
    if (!w || !point)
        return;
    POINT o = user_client_origin_on_screen(w);
    point->x = (int16_t)(point->x - o.x);
    point->y = (int16_t)(point->y - o.y);
}

void ClientToScreen(HWND window, POINT *point)
{
    W16Window *w = user_window(window);
    if (!w || !point)
        return;
    POINT o = user_client_origin_on_screen(w);
    point->x = (int16_t)(point->x + o.x);
    point->y = (int16_t)(point->y + o.y);
}

/* ---- Enabled state and focus ----------------------------------------------------------- */

BOOL EnableWindow(HWND window, BOOL enable)
{
    W16Window *w = user_window(window);
    if (!w)
        return FALSE;
    bool was_disabled = !w->enabled;
    bool now = enable != FALSE;
    if (w->enabled != now) {
        w->enabled = now;
        SendMessage(window, WM_ENABLE, (WPARAM)now, 0);
        if (!now && user_is_ancestor(window, focus_window))
            focus_window = 0;
        if (!user_is_top_level(w))
            user_invalidate(w, nullptr, true);
    }
    return was_disabled ? TRUE : FALSE;
}

HWND SetFocus(HWND window)
{
    HWND old = focus_window;
    W16Window *w = user_window(window);
    if (window && (!w || !w->enabled))
        return old;
    if (window == old)
        return old;
    focus_window = window;
    if (w) {
        W16Window *top = user_top_level(w);
        if (top && top != w && top->dialog) {
            top->dialog->saved_focus = window;
            user_dialog_focus_moved(top->handle, window);
        }
    }
    if (user_window(old))
        SendMessage(old, WM_KILLFOCUS, window, 0);
    if (w && focus_window == window) {
        W16Window *top = user_top_level(w);
        if (top && top->handle != active_window && top->visible && top->enabled)
            user_activate(top->handle);
        SendMessage(window, WM_SETFOCUS, old, 0);
    }
    return user_window(old) ? old : 0;
}

HWND GetFocus(void) { return user_window(focus_window) ? focus_window : 0; }

HWND user_key_target(void)
{
    if (user_window(focus_window))
        return focus_window;
    return user_active_window();
}

/* ---- DefWindowProc ------------------------------------------------------------------- */

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    W16Window *w = user_window(window);
    if (!w)
        return 0;
    switch (message) {
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        return default_text_message(w, message, wparam, lparam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = classes[w->class_index].background;
        if (!brush)
            return 0;
        RECT r;
        GetClientRect(window, &r);
        FillRect((HDC)wparam, &r, brush);
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_CLOSE)
            SendMessage(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        /* Alt+F4 closes the top-level window the key reached. */
        if (wparam == VK_F4 && (lparam & (1L << 29))) {
            W16Window *top = user_top_level(w);
            if (top && top->enabled)
                PostMessage(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wparam == HTSYSMENU)
            SendMessage(window, WM_SYSCOMMAND, SC_CLOSE, lparam);
        return 0;
    case WM_SETFONT:
        w->font = (HFONT)wparam;
        return 0;
    case WM_GETFONT:
        return w->font;
    case WM_NCHITTEST:
        return HTCLIENT;
    default:
        return 0;
    }
}
