/*
 * text_layout.cpp: word-wrapped text for statics and message boxes, and the
 * dotted focus rectangle of push buttons.
 *
 * Wrapping is greedy: words (runs between blanks) are added to a line while
 * the line still fits the width; a line feed always starts a new line (a
 * carriage return before it is ignored); a word wider than the whole line
 * stands alone on its line and is clipped, as Windows leaves it. Marked
 * characters (a static's '&' prefixes) are underlined where they land.
 */
#include <cstring>

#include "user_internal.h"

static int text_width(HDC dc, const char *text, int length)
{
    if (length <= 0)
        return 0;
    SIZE size;
    GetTextExtentPoint(dc, text, length, &size);
    return size.cx;
}

struct Underlines {
    const char *base;            /* the whole text: positions count from here */
    const int *at;
    int count;
};

static void emit_line(HDC dc, const RECT *rect, int y, const char *text, int length, int align, bool draw,
                      int *widest, const Underlines *marks)
{
    while (length > 0 && text[length - 1] == ' ')
        length--;
    int width = text_width(dc, text, length);
    if (widest && width > *widest)
        *widest = width;
    if (!draw || length <= 0 || y >= rect->bottom)
        return;
    int x = rect->left;
    if (align == SS_CENTER)
        x = rect->left + ((rect->right - rect->left) - width) / 2;
    else if (align == SS_RIGHT)
        x = rect->right - width;
    ExtTextOut(dc, x, y, ETO_CLIPPED, rect, text, (UINT)length, nullptr);
    if (!marks)
        return;
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    for (int i = 0; i < marks->count; i++) {
        int at = marks->at[i] - (int)(text - marks->base);
        if (at < 0 || at >= length)
            continue;
        int left = x + text_width(dc, text, at);
        RECT line = {(int16_t)left, (int16_t)(y + tm.tmAscent + 1), (int16_t)(left + text_width(dc, text + at, 1)),
                     (int16_t)(y + tm.tmAscent + 2)};
        RECT clipped = line;
        if (clipped.bottom > rect->bottom)
            continue;
        user_fill_colour(dc, &clipped, GetSysColor(COLOR_WINDOWTEXT));
    }
}

int user_draw_wrapped(HDC dc, const RECT *rect, const char *text, int align, bool draw, int *widest,
                      const int *underlines, int underline_count)
{
    Underlines marks = {text, underlines, underline_count};
    const Underlines *m = underline_count > 0 ? &marks : nullptr;
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    int line_height = tm.tmHeight > 0 ? tm.tmHeight : 1;
    int max_width = rect->right - rect->left;
    int y = rect->top;
    if (widest)
        *widest = 0;
    if (!text)
        return 0;
    const char *p = text;
    for (;;) {
        /* One paragraph: up to a line feed or the end. */
        const char *end = strchr(p, '\n');
        int para_len = end ? (int)(end - p) : (int)strlen(p);
        if (para_len > 0 && p[para_len - 1] == '\r')
            para_len--;
        int start = 0;
        /* An empty paragraph is a blank line, except after the last line feed. */
        if (para_len == 0 && end)
            y += line_height;
        while (start < para_len) {
            int fit = -1;        /* end of the last word that fits */
            int i = start;
            while (i < para_len) {
                int word_end = i;
                while (word_end < para_len && p[word_end] == ' ')
                    word_end++;
                while (word_end < para_len && p[word_end] != ' ')
                    word_end++;
                if (text_width(dc, p + start, word_end - start) > max_width) {
                    if (fit < 0)
                        fit = word_end; /* one word alone, wider than the line */
                    break;
                }
                fit = word_end;
                i = word_end;
            }
            if (fit <= start)
                fit = para_len;
            emit_line(dc, rect, y, p + start, fit - start, align, draw, widest, m);
            y += line_height;
            start = fit;
            while (start < para_len && p[start] == ' ')
                start++;
        }
        if (!end)
            break;
        p = end + 1;
    }
    return y - rect->top;
}

void user_draw_focus_rect(HDC dc, const RECT *rect)
{
    if (!w16_gdi_drawing_on())
        return;  /* a hundred dots that only make pixels */
    HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
    for (int x = rect->left; x < rect->right; x += 2) {
        RECT a = {(int16_t)x, rect->top, (int16_t)(x + 1), (int16_t)(rect->top + 1)};
        RECT b = {(int16_t)x, (int16_t)(rect->bottom - 1), (int16_t)(x + 1), rect->bottom};
        FillRect(dc, &a, black);
        FillRect(dc, &b, black);
    }
    for (int y = rect->top; y < rect->bottom; y += 2) {
        RECT a = {rect->left, (int16_t)y, (int16_t)(rect->left + 1), (int16_t)(y + 1)};
        RECT b = {(int16_t)(rect->right - 1), (int16_t)y, rect->right, (int16_t)(y + 1)};
        FillRect(dc, &a, black);
        FillRect(dc, &b, black);
    }
}
