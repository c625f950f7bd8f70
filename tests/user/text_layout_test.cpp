/*
 * text_layout_test.cpp: word wrapping of statics and message boxes (greedy
 * by words, line feeds honoured, a word wider than the line alone on its
 * line) and the '&' prefixes of labels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/user/user_internal.h"

namespace {

int width_of(HDC dc, const char *text)
{
    SIZE s;
    GetTextExtentPoint(dc, text, lstrlen(text), &s);
    return s.cx;
}

int widest_of(HDC dc, std::initializer_list<const char *> lines)
{
    int w = 0;
    for (const char *l : lines)
        w = std::max(w, width_of(dc, l));
    return w;
}

TEST(TextLayout, WrapsByWordsAndHonoursLineFeeds)
{
    HDC dc = GetDC(0);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    int line = tm.tmHeight;
    int fits_two = width_of(dc, "aaa bbb");
    /* Narrower than either pair of words: one word a line. */
    int fits_one = std::min(fits_two, width_of(dc, "bbb ccc")) - 1;
    struct Case {
        const char *text;
        int width;
        int lines;
        int widest;
    } cases[] = {
        {"aaa bbb ccc", fits_two, 2, fits_two},
        {"aaa bbb ccc", fits_one, 3, widest_of(dc, {"aaa", "bbb", "ccc"})},
        {"aaa bbb ccc", 1000, 1, width_of(dc, "aaa bbb ccc")},
        {"aaa\nbbb", 1000, 2, widest_of(dc, {"aaa", "bbb"})},
        {"aaa\r\n\r\nbbb", 1000, 3, widest_of(dc, {"aaa", "bbb"})},
        {"aaa\n", 1000, 1, width_of(dc, "aaa")},
        {"averyveryverylongword b", width_of(dc, "b b"), 2, width_of(dc, "averyveryverylongword")},
        {"", 100, 0, 0},
        {"a    b", width_of(dc, "a"), 2, widest_of(dc, {"a", "b"})},
    };
    for (const Case &c : cases) {
        RECT r = {0, 0, (int16_t)c.width, 1000};
        int widest = -1;
        EXPECT_EQ(c.lines * line, user_draw_wrapped(dc, &r, c.text, SS_LEFT, false, &widest)) << c.text;
        EXPECT_EQ(c.widest, widest) << c.text;
    }
    ReleaseDC(0, dc);
}

TEST(TextLayout, PrefixesMarkTheNextCharacter)
{
    struct Case {
        const char *text, *shown;
        std::vector<int> marks;
    } cases[] = {
        {"&Yes", "Yes", {0}},
        {"A&&B", "A&B", {}},
        {"Tom & Jerry", "Tom  Jerry", {4}},
        {"end&", "end&", {}},
        {"&a&b", "ab", {0, 1}},
        {"plain", "plain", {}},
    };
    for (const Case &c : cases) {
        int marks[4], count = 0;
        EXPECT_EQ(c.shown, user_strip_prefixes(c.text, marks, 4, &count)) << c.text;
        EXPECT_EQ(c.marks, std::vector<int>(marks, marks + count)) << c.text;
    }
    int one[1], count = 0;
    EXPECT_EQ("abc", user_strip_prefixes("&a&b&c", one, 1, &count));
    EXPECT_EQ(1, count) << "marks beyond the room are dropped, the text stays whole";
}

} // namespace
