/*
 * progress_dialog.cpp: the "Installing" dialog, its placement and its bar.
 *
 * The dialog is modeless and lives from the first decoded file to shutdown
 * (start-up destroys it). Its procedure records the bar's inner rectangle once,
 * turns every command (the Cancel button, Close on the system menu) into a
 * cancel request, and paints the bar: a dark blue filled part, the unfilled
 * rest and the percentage drawn twice with swapped colours, so that the text
 * changes colour exactly where the edge of the bar crosses it.
 */
#include "progress_dialog.h"

#include "../core/archive_stream.h"
#include "../core/installer_state.h"
#include "main_window.h"

POINT bar_top_left = {0, 0};
POINT bar_bottom_right = {0, 0};

POINT progress_dialog_origin(int position, int screen_w, int screen_h, int w, int h)
{
    /* The arithmetic of a 16-bit program: every product, quotient and
     * difference is a signed 16-bit value, divisions truncate toward zero. */
    int16_t column = (int16_t)(position % 3);
    int16_t row = (int16_t)(position / 3);
    int16_t across = (int16_t)((column + 1) * (int16_t)screen_w);
    int16_t down = (int16_t)((row + 1) * (int16_t)screen_h);
    POINT origin;
    origin.x = (int16_t)((int16_t)(across / 4) - (int16_t)((int16_t)w / 2));
    origin.y = (int16_t)((int16_t)(down / 4) - (int16_t)((int16_t)h / 2));
    return origin;
}

int progress_fill(uint32_t done, uint32_t total, int width)
{
    if (total == 0 || width <= 0)
        return 0;
    uint64_t fill = (uint64_t)done * (uint64_t)width / total;
    return fill > (uint64_t)width ? width : (int)fill;
}

int progress_percent(uint32_t done, uint32_t total)
{
    if (total == 0)
        return 0;
    uint64_t percent = (uint64_t)done * 100u / total;
    return percent > 100u ? 100 : (int)percent;
}

int progress_percent_text(LPSTR dest, int percent) { return wsprintf(dest, "%3d%%", percent); }

void show_progress_dialog(void)
{
    if (progress_dialog) {
        InvalidateRgn(progress_dialog, (HRGN)NULL, FALSE);
        return;
    }
    /* WM_INITDIALOG runs inside CreateDialog, before the handle is stored. */
    progress_dialog = CreateDialog(instance, MAKEINTRESOURCE(PROGRESS_DIALOG_TEMPLATE), main_window,
                                   progress_dialog_proc);
    RECT frame = {0, 0, 0, 0};
    if (progress_dialog)
        GetWindowRect(progress_dialog, &frame);
    int w = frame.right - frame.left;
    int h = frame.bottom - frame.top;
    POINT origin = progress_dialog_origin(dialog_position & (PROGRESS_DIALOG_POSITIONS - 1), screen_width,
                                          screen_height, w, h);
    MoveWindow(progress_dialog, origin.x, origin.y, w, h, FALSE);
    ShowWindow(progress_dialog, SW_SHOW);
}

/* Records the bar's inner rectangle; without the 3-D controls library the
 * black control is hidden and the paint draws the frame in its place. */
static void init_progress_dialog(HWND dialog)
{
    HWND bar = GetDlgItem(dialog, ID_PROGRESS_BAR);
    if (!bar)
        return;
    RECT r;
    GetWindowRect(bar, &r);
    POINT top_left = {(int16_t)(r.left + 1), (int16_t)(r.top + 1)};
    POINT bottom_right = {(int16_t)(r.right - 1), (int16_t)(r.bottom - 1)};
    ScreenToClient(dialog, &top_left);
    ScreenToClient(dialog, &bottom_right);
    bar_top_left = top_left;
    bar_bottom_right = bottom_right;
    if (!ctl3d_registered)
        ShowWindow(bar, SW_HIDE);
}

static void paint_progress_bar(HWND dialog)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    int width = bar_bottom_right.x - bar_top_left.x;
    int height = bar_bottom_right.y - bar_top_left.y;
    uint32_t done = archive_position();
    int fill = progress_fill(done, progress_total, width);

    RECT filled = {bar_top_left.x, bar_top_left.y, (int16_t)(bar_top_left.x + fill), bar_bottom_right.y};
    RECT unfilled = {filled.right, bar_top_left.y, bar_bottom_right.x, bar_bottom_right.y};

    char text[PROGRESS_PERCENT_TEXT_SIZE];
    int length = progress_percent_text(text, progress_percent(done, progress_total));
    SIZE extent = {0, 0};
    GetTextExtentPoint(dc, text, length, &extent);
    /* Halves rounded down, also when the text is wider than the bar. */
    int x = bar_top_left.x + ((width - extent.cx) >> 1);
    int y = bar_top_left.y + ((height - extent.cy) >> 1);

    SetBkColor(dc, PROGRESS_BAR_COLOUR);
    SetTextColor(dc, progress_text_colour);
    ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &filled, text, (UINT)length, nullptr);
    SetBkColor(dc, progress_text_colour);
    SetTextColor(dc, PROGRESS_BAR_COLOUR);
    ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &unfilled, text, (UINT)length, nullptr);

    if (!ctl3d_registered) {
        RECT frame = {(int16_t)(bar_top_left.x - 1), (int16_t)(bar_top_left.y - 1),
                      (int16_t)(bar_bottom_right.x + 1), (int16_t)(bar_bottom_right.y + 1)};
        FrameRect(dc, &frame, (HBRUSH)GetStockObject(BLACK_BRUSH));
    }
    EndPaint(dialog, &paint);
}

BOOL progress_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    (void)wparam;
    (void)lparam;
    switch (message) {
    case WM_INITDIALOG:
        init_progress_dialog(dialog);
        return TRUE;
    case WM_COMMAND:
        /* A command during CreateDialog (no handle stored yet) is ignored. */
        if (progress_dialog && dialog == progress_dialog)
            cancel_requested = 1;
        return FALSE;
    case WM_PAINT:
        paint_progress_bar(dialog);
        return FALSE;
    default:
        return FALSE;
    }
}
