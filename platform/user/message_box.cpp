/*
 * message_box.cpp: MessageBox. A modal box centred on the screen, sized to
 * its text (word-wrapped to at most five eighths of the screen's width),
 * with the caller's caption, its buttons in a centred row below the text,
 * the first of them the default, and the system font throughout, as
 * Windows 3.1 shows it. The owner (if any) is disabled while the box is up.
 *
 * The layout is in dialog units of the system font, as a dialog's is, so
 * that it follows the font: margins of 8 units around the text and between
 * the text and the buttons, 6 below the buttons, buttons of 40 x 14 units
 * (wider when a label needs it) with 8 units between them.
 *
 * Escape and Close on the system menu (and Alt+F4) arrive as IDCANCEL: the
 * answer Cancel where the box has a Cancel button, OK in an OK-only box, and
 * nothing at all otherwise (a Yes/No box waits for Yes or No).
 */
#include <cstring>

#include "../trace.h"
#include "user_internal.h"

/* The layout, in dialog units (4 across and 8 down to the average character). */
#define MB_MARGIN_X 8            /* left and right of the text and the buttons */
#define MB_MARGIN_TOP 8          /* above the text */
#define MB_TEXT_GAP 8            /* between the text and the buttons */
#define MB_MARGIN_BOTTOM 6       /* below the buttons */
#define MB_BUTTON_WIDTH 40
#define MB_BUTTON_HEIGHT 14
#define MB_BUTTON_GAP 8          /* between two buttons */
#define MB_LABEL_PADDING 8       /* beside a label that makes its button wider */

struct BoxButton {
    int id;
    const char *text;
};

/* The buttons of a box type, left to right; returns their count. */
static int box_buttons(UINT type, BoxButton out[3])
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        out[0] = {IDOK, "OK"};
        out[1] = {IDCANCEL, "Cancel"};
        return 2;
    case MB_ABORTRETRYIGNORE:
        out[0] = {IDABORT, "&Abort"};
        out[1] = {IDRETRY, "&Retry"};
        out[2] = {IDIGNORE, "&Ignore"};
        return 3;
    case MB_YESNOCANCEL:
        out[0] = {IDYES, "&Yes"};
        out[1] = {IDNO, "&No"};
        out[2] = {IDCANCEL, "Cancel"};
        return 3;
    case MB_YESNO:
        out[0] = {IDYES, "&Yes"};
        out[1] = {IDNO, "&No"};
        return 2;
    case MB_RETRYCANCEL:
        out[0] = {IDRETRY, "&Retry"};
        out[1] = {IDCANCEL, "Cancel"};
        return 2;
    default:
        out[0] = {IDOK, "OK"};
        return 1;
    }
}

static const char *type_name(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return "OKCANCEL";
    case MB_ABORTRETRYIGNORE: return "ABORTRETRYIGNORE";
    case MB_YESNOCANCEL: return "YESNOCANCEL";
    case MB_YESNO: return "YESNO";
    case MB_RETRYCANCEL: return "RETRYCANCEL";
    default: return "OK";
    }
}

int user_answer_id(const char *name)
{
    static const struct { const char *name; int id; } answers[] = {
        {"OK", IDOK}, {"Cancel", IDCANCEL}, {"Abort", IDABORT}, {"Retry", IDRETRY},
        {"Ignore", IDIGNORE}, {"Yes", IDYES}, {"No", IDNO},
    };
    for (auto &a : answers)
        if (lstrcmpi(a.name, name) == 0)
            return a.id;
    return 0;
}

const char *user_answer_name(int id)
{
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "none";
    }
}

static BOOL box_proc(HWND box, UINT message, WPARAM wparam, LPARAM)
{
    W16Window *w = user_window(box);
    if (!w || !w->dialog || message != WM_COMMAND)
        return FALSE;
    int id = (int16_t)wparam;
    UINT type = w->dialog->box_type & MB_TYPEMASK;
    BoxButton buttons[3];
    int n = box_buttons(type, buttons);
    if (id == IDCANCEL) {
        bool has_cancel = false;
        for (int i = 0; i < n; i++)
            has_cancel |= buttons[i].id == IDCANCEL;
        if (has_cancel)
            EndDialog(box, IDCANCEL);
        else if (n == 1 && buttons[0].id == IDOK) /* MB_OK, and types it shows as MB_OK */
            EndDialog(box, IDOK);
        return TRUE;
    }
    for (int i = 0; i < n; i++)
        if (buttons[i].id == id) {
            EndDialog(box, id);
            return TRUE;
        }
    return FALSE;
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    user_ensure_display();
    W16Window *ow = user_top_level(user_window(owner));
    HWND owner_top = ow ? ow->handle : 0;
    if (!text)
        text = "";
    if (!caption)
        caption = "Error";
    bool marked = user_note_box_shown(caption, text);
    int screen_w = w16_display_width(), screen_h = w16_display_height();
    LONG units = GetDialogBaseUnits();
    int cx = LOWORD(units), cy = HIWORD(units);
    auto across = [cx](int dialog_units) { return dialog_units * cx / 4; };
    auto down = [cy](int dialog_units) { return dialog_units * cy / 8; };
    /* Measure the text wrapped to the widest line the box allows. */
    HDC dc = GetDC(0);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    int max_text = screen_w * 5 / 8;
    RECT measure = {0, 0, (int16_t)max_text, 32000};
    int widest = 0;
    int text_h = user_draw_wrapped(dc, &measure, text, SS_LEFT, false, &widest);
    SIZE caption_size = {0, 0};
    GetTextExtentPoint(dc, caption, lstrlen(caption), &caption_size);
    BoxButton buttons[3];
    int n = box_buttons(type, buttons);
    int button_w = across(MB_BUTTON_WIDTH);
    for (int i = 0; i < n; i++) {
        int marks = 0;
        std::string label = user_strip_prefixes(buttons[i].text, nullptr, 0, &marks);
        SIZE s;
        GetTextExtentPoint(dc, label.c_str(), (int)label.size(), &s);
        if (s.cx + across(MB_LABEL_PADDING) > button_w)
            button_w = s.cx + across(MB_LABEL_PADDING);
    }
    ReleaseDC(0, dc);
    int button_h = down(MB_BUTTON_HEIGHT);
    int gap = across(MB_BUTTON_GAP);
    int margin = across(MB_MARGIN_X);
    int row_w = n * button_w + (n - 1) * gap;
    int client_w = widest + 2 * margin;
    if (row_w + 2 * margin > client_w)
        client_w = row_w + 2 * margin;
    int caption_need = caption_size.cx + GetSystemMetrics(SM_CYCAPTION) + 2 * cx;
    if (caption_need > client_w)
        client_w = caption_need;
    if (client_w > screen_w - 16)
        client_w = screen_w - 16;
    int text_top = down(MB_MARGIN_TOP);
    int buttons_top = text_top + text_h + down(MB_TEXT_GAP);
    int client_h = buttons_top + button_h + down(MB_MARGIN_BOTTOM);
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    W16Window probe = W16Window();
    probe.style = style;
    int frame = user_frame_width(&probe);
    int win_w = client_w + 2 * frame;
    int win_h = client_h + 2 * frame + GetSystemMetrics(SM_CYCAPTION);
    int x = (screen_w - win_w) / 2, y = (screen_h - win_h) / 2;
    HWND box = CreateWindow(W16_DIALOG_CLASS, caption, style, x, y, win_w, win_h, owner_top, 0, 0, nullptr);
    W16Window *bw = user_window(box);
    if (!bw)
        return 0;
    bw->is_message_box = true;
    bw->dialog = new W16DialogState();
    bw->dialog->modal = true;
    bw->dialog->look_3d = user_3d_look_for_new_window();
    bw->dialog->box_type = type;
    bw->dialog->box_text = text;
    bw->dialog->marked = marked;
    bw->dialog->base_x = cx;
    bw->dialog->base_y = cy;
    int text_w = client_w - 2 * margin;
    CreateWindow(W16_STATIC_CLASS, text, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                 margin + (text_w - widest) / 2, text_top, widest + 1, text_h, box, (HMENU)(WORD)-1, 0, nullptr);
    int bx = (client_w - row_w) / 2, by = buttons_top;
    HWND first = 0;
    for (int i = 0; i < n; i++) {
        DWORD bs = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        HWND b = CreateWindow(W16_BUTTON_CLASS, buttons[i].text, bs, bx + i * (button_w + gap), by, button_w,
                              button_h, box, (HMENU)(WORD)buttons[i].id, 0, nullptr);
        if (!first)
            first = b;
    }
    bw->dialog->proc = box_proc;
    ShowWindow(box, SW_SHOW);
    if (first)
        SetFocus(first);
    std::string owner_ref = user_window_ref(owner_top);
    int answer = user_run_modal(box);
    w16_trace("msgbox owner=%s caption=%s text=%s buttons=%s answer=%s", owner_ref.c_str(),
              w16_quote(caption).c_str(), w16_quote(text).c_str(), type_name(type), user_answer_name(answer));
    return answer;
}
