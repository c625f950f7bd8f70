/*
 * text_test.cpp: fonts and text. Metrics of the system and dialog fonts,
 * extents that match what is drawn, opaque, transparent and clipped text,
 * control characters drawn rather than interpreted, the same pixels every
 * time, and the ANSI code page.
 */
#include "gdi_test_support.h"
#include "codepage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

using TextTest = SurfaceFixture;

/* Bounding box of pixels that differ from `background`; right/bottom exclusive. */
RECT ink_box(const SurfaceFixture &f, uint32_t background)
{
    RECT b = make_rect(32767, 32767, -1, -1);
    for (int y = 0; y < f.surface->height; y++)
        for (int x = 0; x < f.surface->width; x++)
            if (f.at(x, y) != background) {
                if (x < b.left) b.left = x;
                if (y < b.top) b.top = y;
                if (x + 1 > b.right) b.right = x + 1;
                if (y + 1 > b.bottom) b.bottom = y + 1;
            }
    return b;
}

/* The reference: the headers of fonts-wine's vgasys.fon (System) and
 * sserife.fon (MS Sans Serif at 8, 10 and 12 points at 96 dpi), and Windows'
 * rule for dialog base units: the width of the 52 letters A-Z a-z as
 * (width / 26 + 1) / 2, and tmHeight. */
struct FontCase {
    const char *face;
    int height;                    /* as CreateFont takes it; 0: the stock system font */
    int cell, ascent, leading, average, widest, weight;
    int letters;                   /* extent of A-Z a-z */
    int base_x;                    /* dialog base unit across */
};

const FontCase bitmap_fonts[] = {
    {"System", 0, 16, 13, 3, 7, 15, FW_BOLD, 429, 8},
    {"MS Sans Serif", -11, 13, 11, 2, 5, 11, FW_NORMAL, 323, 6},
    {"MS Sans Serif", -13, 16, 13, 3, 7, 14, FW_NORMAL, 405, 8},
    {"MS Sans Serif", -16, 20, 16, 4, 8, 16, FW_NORMAL, 483, 9},
};

HFONT font_of(const FontCase &c)
{
    if (c.height == 0)
        return GetStockObject(SYSTEM_FONT);
    return CreateFont(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, c.face);
}

TEST_F(TextTest, TheBitmapFontsHaveTheirWindowsMetrics)
{
    open(1, 1, TEST_RED);
    const char *letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (const FontCase &c : bitmap_fonts) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
        HFONT f = font_of(c);
        SelectObject(dc, f);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(dc, &tm));
        EXPECT_EQ(c.cell, tm.tmHeight);
        EXPECT_EQ(c.ascent, tm.tmAscent);
        EXPECT_EQ(c.cell - c.ascent, tm.tmDescent);
        EXPECT_EQ(c.leading, tm.tmInternalLeading);
        EXPECT_EQ(0, tm.tmExternalLeading);
        EXPECT_EQ(c.average, tm.tmAveCharWidth);
        EXPECT_EQ(c.widest, tm.tmMaxCharWidth);
        EXPECT_EQ(c.weight, tm.tmWeight);
        EXPECT_EQ(0, tm.tmOverhang);
        EXPECT_EQ(0x20, tm.tmFirstChar);
        EXPECT_EQ(0xFF, tm.tmLastChar);
        EXPECT_EQ(96, tm.tmDigitizedAspectY);
        DWORD extent = GetTextExtent(dc, letters, 52);
        EXPECT_EQ(c.letters, LOWORD(extent));
        EXPECT_EQ(c.cell, HIWORD(extent));
        EXPECT_EQ(c.base_x, (LOWORD(extent) / 26 + 1) / 2);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
}

/* Extents of the texts the installer shows, summed from the advances in the
 * fonts' files. */
TEST_F(TextTest, TextExtentsInTheSystemAndDialogFonts)
{
    open(1, 1, TEST_RED);
    struct Case {
        const char *text;
        int system, dialog;        /* System; MS Sans Serif 8 */
    } cases[] = {
        {"Cancel", 44, 33},
        {"OK", 19, 15},
        {"Yes", 26, 18},
        {"Installing", 60, 41},
        {"Press the OK button to continue.", 208, 154},
        {"  7%", 27, 20},
        {"100%", 35, 26},
        {"C:\\WINDOWS\\SYSTEM", 149, 120},
    };
    HFONT dialog = w16_font_for_dialog("MS Sans Serif", 8);
    for (const Case &c : cases) {
        int n = static_cast<int>(strlen(c.text));
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        EXPECT_EQ(static_cast<DWORD>(MAKELONG(c.system, 16)), GetTextExtent(dc, c.text, n)) << c.text;
        SelectObject(dc, dialog);
        EXPECT_EQ(static_cast<DWORD>(MAKELONG(c.dialog, 13)), GetTextExtent(dc, c.text, n)) << c.text;
    }
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(dialog);
}

TEST_F(TextTest, CreateFontHeights)
{
    open(1, 1, TEST_RED);
    struct Case { int height; int weight; int expect_line; int expect_char; bool bold; };
    const Case cases[] = {
        {20, FW_NORMAL, 20, -1, false},
        {16, FW_BOLD, 16, -1, true},
        {-11, FW_NORMAL, -1, 11, false},
        {-24, 600, -1, 24, true},
        {0, FW_NORMAL, 16, -1, false},
        {-5000, FW_NORMAL, -1, 512, false}, /* cut to the largest size */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        HFONT f = CreateFont(c.height, 0, 0, 0, c.weight, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        ASSERT_NE(0, f);
        SelectObject(dc, f);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(dc, &tm));
        if (c.expect_line > 0) {
            EXPECT_EQ(c.expect_line, tm.tmHeight);
        }
        if (c.expect_char > 0) {
            EXPECT_EQ(c.expect_char, tm.tmHeight - tm.tmInternalLeading);
        }
        EXPECT_EQ(c.bold ? FW_BOLD : FW_NORMAL, tm.tmWeight);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
    /* Bold is wider than regular at the same size. */
    HFONT regular = CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Helv");
    SelectObject(dc, regular);
    int w_regular = LOWORD(GetTextExtent(dc, "Hello world", 11));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    int w_bold = LOWORD(GetTextExtent(dc, "Hello world", 11));
    EXPECT_GT(w_bold, w_regular);
    DeleteObject(regular);
}

/* A Windows font name draws its bitmap font when one of its strikes has the
 * size asked for; any other size or name is DejaVu (a TrueType face in
 * tmPitchAndFamily). Bold on a face that is not bold is overstruck: one
 * pixel wider per character. */
TEST_F(TextTest, FaceNamesChooseABitmapStrikeOfTheirSize)
{
    open(1, 1, TEST_RED);
    const int TRUETYPE = 0x04;
    struct Case {
        const char *face;
        int height, weight;
        bool bitmap;
        int cell;
        int weight_shown;
    } cases[] = {
        {"MS Sans Serif", -11, FW_NORMAL, true, 13, FW_NORMAL},
        {"ms sans serif", 13, FW_NORMAL, true, 13, FW_NORMAL},
        {"Helv", 16, FW_NORMAL, true, 16, FW_NORMAL},
        {"Helv", 0, FW_NORMAL, true, 16, FW_NORMAL},
        {"MS Sans Serif", -12, FW_NORMAL, false, -1, FW_NORMAL},
        {"MS Sans Serif", -11, FW_BOLD, true, 13, FW_BOLD},
        {"System", 16, FW_NORMAL, true, 16, FW_BOLD},
        {"System", 30, FW_NORMAL, false, 30, FW_NORMAL},
        {"Fixedsys", 15, FW_NORMAL, true, 15, FW_NORMAL},
        {"Arial", -11, FW_NORMAL, false, -1, FW_NORMAL},
        {nullptr, 16, FW_NORMAL, false, 16, FW_NORMAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.face ? c.face : "(none)") + " " + std::to_string(c.height));
        HFONT f = CreateFont(c.height, 0, 0, 0, c.weight, 0, 0, 0, 0, 0, 0, 0, 0, c.face);
        ASSERT_NE(0, f);
        SelectObject(dc, f);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(dc, &tm));
        EXPECT_EQ(!c.bitmap, (tm.tmPitchAndFamily & TRUETYPE) != 0);
        if (c.cell > 0) {
            EXPECT_EQ(c.cell, tm.tmHeight);
        }
        EXPECT_EQ(c.weight_shown, tm.tmWeight);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
    /* The overstruck bold: every advance and the average one pixel wider,
     * the ink one column wider. */
    HFONT regular = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    HFONT bold = CreateFont(-11, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    SelectObject(dc, regular);
    int regular_width = LOWORD(GetTextExtent(dc, "Cancel", 6));
    SelectObject(dc, bold);
    EXPECT_EQ(regular_width + 6, LOWORD(GetTextExtent(dc, "Cancel", 6)));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(6, tm.tmAveCharWidth);
    EXPECT_EQ(1, tm.tmOverhang);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(regular);
    DeleteObject(bold);
}

TEST_F(TextTest, ExtentIsTheSumOfCharacterExtents)
{
    open(1, 1, TEST_RED);
    const char *samples[] = {"Installing", "C:\\WINDOWS\\SYSTEM", " 7%", "100%", "\xC4\xE9\x80\x99"};
    for (const char *s : samples) {
        SCOPED_TRACE(s);
        int n = static_cast<int>(strlen(s));
        int sum = 0;
        for (int i = 0; i < n; i++)
            sum += LOWORD(GetTextExtent(dc, s + i, 1));
        SIZE size;
        ASSERT_TRUE(GetTextExtentPoint(dc, s, n, &size));
        EXPECT_EQ(sum, size.cx);
        EXPECT_EQ(16, size.cy);
        EXPECT_EQ(static_cast<DWORD>(MAKELONG(size.cx, size.cy)), GetTextExtent(dc, s, n));
    }
    SIZE empty;
    ASSERT_TRUE(GetTextExtentPoint(dc, "abc", 0, &empty));
    EXPECT_EQ(0, empty.cx);
    EXPECT_EQ(16, empty.cy);
    EXPECT_EQ(0, LOWORD(GetTextExtent(dc, "abc", -3)));
}

TEST_F(TextTest, OpaqueTextFillsExactlyItsCell)
{
    open(120, 30, TEST_RED, 3, 2);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    const char *text = "Setup 42%";
    DWORD ext = GetTextExtent(dc, text, 9);
    ASSERT_TRUE(TextOut(dc, 5, 4, text, 9));
    RECT box = ink_box(*this, TEST_RED);
    EXPECT_EQ(8, box.left);
    EXPECT_EQ(6, box.top);
    EXPECT_EQ(8 + LOWORD(ext), box.right);
    EXPECT_EQ(6 + HIWORD(ext), box.bottom);
    int cell = LOWORD(ext) * HIWORD(ext);
    int white = count(TEST_WHITE), black = count(TEST_BLACK);
    EXPECT_EQ(cell, white + black) << "only text and background colour in the cell";
    EXPECT_GT(white, 20);
    EXPECT_GT(black, white);
}

TEST_F(TextTest, TransparentTextDrawsOnlyInk)
{
    open(120, 30, TEST_RED);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 255));
    TextOut(dc, 2, 2, "Hello", 5);
    int ink = count(0x0000FF);
    EXPECT_GT(ink, 20);
    EXPECT_EQ(120 * 30, ink + count(TEST_RED));
    RECT box = ink_box(*this, TEST_RED);
    DWORD ext = GetTextExtent(dc, "Hello", 5);
    EXPECT_GE(box.left, 2);
    EXPECT_LE(box.right, 2 + LOWORD(ext));
    EXPECT_GE(box.top, 2);
    EXPECT_LE(box.bottom, 2 + HIWORD(ext));
    /* 'l' has ink from above the x-height to the baseline: ascent matters. */
    EXPECT_LT(box.top, 2 + 6);
}

TEST_F(TextTest, OpaqueClippedTextStaysInsideItsRectangle)
{
    /* The progress bar: one string drawn twice, each time clipped to one side
     * of the bar's edge with swapped colours. */
    open(100, 24, TEST_RED);
    const char *text = " 57%";
    SIZE sz;
    GetTextExtentPoint(dc, text, 4, &sz);
    RECT bar = make_rect(10, 4, 90, 20);
    int x = bar.left + (80 - sz.cx) / 2, y = bar.top + (16 - sz.cy) / 2;
    RECT filled = make_rect(10, 4, 10 + 45, 20), unfilled = make_rect(55, 4, 90, 20);
    SetBkColor(dc, RGB(0, 0, 127));
    SetTextColor(dc, RGB(255, 255, 255));
    ASSERT_TRUE(ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &filled, text, 4, nullptr));
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 127));
    ASSERT_TRUE(ExtTextOut(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &unfilled, text, 4, nullptr));
    for (int py = 0; py < 24; py++)
        for (int px = 0; px < 100; px++) {
            uint32_t p = at(px, py);
            bool in_bar = px >= 10 && px < 90 && py >= 4 && py < 20;
            if (!in_bar) {
                ASSERT_EQ(TEST_RED, p) << px << "," << py;
            } else {
                ASSERT_TRUE(p == 0x00007Fu || p == TEST_WHITE) << px << "," << py;
            }
        }
    /* Both colours of text appear: the string crosses the edge. */
    EXPECT_GT(count(TEST_WHITE, 10, 4, 55, 20), 0);
    EXPECT_GT(count(0x00007F, 55, 4, 90, 20), 0);
    EXPECT_LT(count(TEST_WHITE, 10, 4, 55, 20), 45 * 16);
}

TEST_F(TextTest, ClippedWithoutOpaqueKeepsTheRest)
{
    open(80, 20, TEST_RED);
    SetBkMode(dc, TRANSPARENT);
    RECT r = make_rect(0, 0, 12, 20);
    ExtTextOut(dc, 0, 0, ETO_CLIPPED, &r, "WWWWWW", 6, nullptr);
    EXPECT_GT(count(TEST_BLACK, 0, 0, 12, 20), 0);
    EXPECT_EQ(0, count(TEST_BLACK, 12, 0, 80, 20));
    /* Opaque mode without ETO_OPAQUE: the cell is filled, within the clip rect. */
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 255, 0));
    RECT r2 = make_rect(40, 0, 50, 20);
    ExtTextOut(dc, 30, 2, ETO_CLIPPED, &r2, "Wide text", 9, nullptr);
    EXPECT_EQ(0, count(0x00FF00, 0, 0, 40, 20));
    EXPECT_EQ(0, count(0x00FF00, 50, 0, 80, 20));
    EXPECT_GT(count(0x00FF00, 40, 0, 50, 20), 0);
}

TEST_F(TextTest, OpaqueRectangleWithoutText)
{
    open(20, 10, TEST_RED);
    SetBkColor(dc, RGB(0, 0, 0));
    RECT r = make_rect(2, 2, 8, 5);
    ASSERT_TRUE(ExtTextOut(dc, 0, 0, ETO_OPAQUE, &r, "", 0, nullptr));
    EXPECT_EQ(18, count(TEST_BLACK));
    EXPECT_EQ(18, count(TEST_BLACK, 2, 2, 8, 5));
}

TEST_F(TextTest, ControlCharactersAreDrawnNotInterpreted)
{
    open(200, 40, TEST_WHITE);
    SetBkMode(dc, TRANSPARENT);
    const char line[] = "ab\ncd";
    TextOut(dc, 0, 0, line, 5);
    RECT box = ink_box(*this, TEST_WHITE);
    EXPECT_LE(box.bottom, 16) << "a newline does not start a new line";
    int with_newline = LOWORD(GetTextExtent(dc, line, 5));
    int without = LOWORD(GetTextExtent(dc, "abcd", 4));
    EXPECT_GT(with_newline, without) << "the newline takes room as a glyph";
    /* Text with a NUL inside draws up to its length. */
    EXPECT_GT(LOWORD(GetTextExtent(dc, "a\0b", 3)), LOWORD(GetTextExtent(dc, "ab", 2)));
}

TEST_F(TextTest, SameTextSamePixels)
{
    HFONT f1 = w16_font_for_dialog("MS Sans Serif", 8);
    open(160, 20, TEST_WHITE);
    SelectObject(dc, f1);
    TextOut(dc, 1, 1, "Press the OK button", 19);
    std::vector<uint32_t> first = snapshot();
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f1);
    /* Other sizes in between must not disturb the cached glyphs. */
    HFONT big = CreateFont(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Times");
    open(160, 40, TEST_WHITE);
    SelectObject(dc, big);
    TextOut(dc, 0, 0, "Press", 5);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(big);
    HFONT f2 = w16_font_for_dialog("Helv", 8); /* Windows 3.1's older name of MS Sans Serif */
    open(160, 20, TEST_WHITE);
    SelectObject(dc, f2);
    TextOut(dc, 1, 1, "Press the OK button", 19);
    EXPECT_TRUE(first == snapshot());
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f2);
}

TEST_F(TextTest, SpacingArrayPlacesCharacters)
{
    open(100, 20, TEST_WHITE);
    SetBkMode(dc, TRANSPARENT);
    const int16_t dx[3] = {30, 30, 30};
    ExtTextOut(dc, 0, 0, 0, nullptr, "iii", 3, dx);
    EXPECT_GT(count(TEST_BLACK, 0, 0, 30, 20), 0);
    EXPECT_GT(count(TEST_BLACK, 30, 0, 60, 20), 0);
    EXPECT_GT(count(TEST_BLACK, 60, 0, 90, 20), 0);
    EXPECT_EQ(0, count(TEST_BLACK, 10, 0, 30, 20));
}

TEST_F(TextTest, TextAtNegativeAndFarPositionsIsClipped)
{
    open(30, 20, TEST_RED);
    SetBkColor(dc, RGB(0, 0, 0));
    TextOut(dc, -20, -8, "Clip me", 7);
    TextOut(dc, 25, 15, "Clip me", 7);
    TextOut(dc, 32000, 32000, "far", 3);
    TextOut(dc, -32000, -32000, "far", 3);
    EXPECT_GT(count(TEST_RED), 0);
    EXPECT_GT(count(TEST_BLACK, 0, 0, 5, 5), 0);
    EXPECT_GT(count(TEST_BLACK, 25, 15, 30, 20), 0);
}

/* Random bytes, places, options and fonts: nothing lands outside the clip,
 * nor outside the rectangle when ETO_CLIPPED, and the extent is the same
 * however often it is asked. */
TEST_F(TextTest, RandomTextStaysInsideClipAndRectangle)
{
    srand(777);
    HFONT fonts[3] = {GetStockObject(SYSTEM_FONT), w16_font_for_dialog("MS Sans Serif", 8),
                      CreateFont(-40, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Big")};
    for (int run = 0; run < 200; run++) {
        char text[24];
        int n = rand() % 24;
        for (int i = 0; i < n; i++)
            text[i] = static_cast<char>(rand() & 0xFF);
        W16Region clip;
        w16_region_clear(&clip);
        RECT cr = make_rect(rand() % 30, rand() % 20, 30 + rand() % 31, 20 + rand() % 21);
        w16_region_add_rect(&clip, &cr);
        int ox = rand() % 11 - 5, oy = rand() % 11 - 5;
        open(60, 40, TEST_RED, ox, oy, &clip);
        SelectObject(dc, fonts[rand() % 3]);
        SetBkMode(dc, rand() % 2 ? OPAQUE : TRANSPARENT);
        RECT r = make_rect(rand() % 60 - 10, rand() % 40 - 10, rand() % 70, rand() % 50);
        UINT options = (rand() % 2 ? ETO_OPAQUE : 0) | (rand() % 2 ? ETO_CLIPPED : 0);
        int x = rand() % 120 - 60, y = rand() % 80 - 40;
        DWORD e1 = GetTextExtent(dc, text, n);
        bool with_rect = rand() % 4 != 0;
        ExtTextOut(dc, x, y, options, with_rect ? &r : nullptr, text, static_cast<UINT>(n), nullptr);
        ASSERT_EQ(e1, GetTextExtent(dc, text, n));
        bool clipped = with_rect && (options & ETO_CLIPPED);
        for (int py = 0; py < 40; py++)
            for (int px = 0; px < 60; px++) {
                if (at(px, py) == TEST_RED)
                    continue;
                ASSERT_TRUE(px >= cr.left && px < cr.right && py >= cr.top && py < cr.bottom) << "run " << run;
                if (clipped) {
                    ASSERT_TRUE(px >= r.left + ox && px < r.right + ox && py >= r.top + oy && py < r.bottom + oy)
                        << "run " << run;
                }
            }
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
    }
    DeleteObject(fonts[1]);
    DeleteObject(fonts[2]);
}

/* The bitmap fonts are fonts of code page 1252: MS Sans Serif has the euro
 * sign at 0x80; a byte a font has no picture for (the control characters,
 * and the bytes the System font of Windows 3.1 leaves out) draws the font's
 * default character. */
TEST_F(TextTest, BytesTheFontLacksDrawItsDefaultCharacter)
{
    HFONT dialog = w16_font_for_dialog("MS Sans Serif", 8);
    auto picture = [&](HFONT font, const char *text) {
        open(40, 20, TEST_WHITE);
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        TextOut(dc, 0, 0, text, 1);
        EXPECT_GT(count(TEST_BLACK), 0) << int((unsigned char)text[0]);
        std::vector<uint32_t> p = snapshot();
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        return p;
    };
    HFONT system = GetStockObject(SYSTEM_FONT);
    struct Case {
        HFONT font;
        const char *a, *b;
        bool same;
    } cases[] = {
        {dialog, "\x80", "\x81", false}, /* the euro sign; 0x81, the default character */
        {dialog, "\x01", "\x81", true},
        {dialog, "\x1F", "\x81", true},
        {dialog, "A", "\x81", false},
        {system, "\x01", "\x80", true}, /* the System font's default character is 0x80 */
        {system, "A", "\x80", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.same, picture(c.font, c.a) == picture(c.font, c.b))
            << int((unsigned char)c.a[0]) << " against " << int((unsigned char)c.b[0]);
    DeleteObject(dialog);
}

/* The run's code page chooses the bitmap fonts' files: each page's System,
 * MS Sans Serif, Courier and Small Fonts, with the metrics of 1252's; a
 * size or face the page's files lack (12-point MS Sans Serif in 1250,
 * Fixedsys beyond 1252) is DejaVu, without a word on stderr. A font made
 * before the page changes draws in the new page's face afterwards. */
TEST_F(TextTest, TheCodePageChoosesItsOwnBitmapFonts)
{
    const int TRUETYPE = 0x04;
    struct Case {
        int page;
        const char *face;
        int height;
        int charset;                 /* 0 for DejaVu */
    } cases[] = {
        {1251, "System", 16, 204},        {1251, "MS Sans Serif", -11, 204}, {1251, "Courier", 13, 204},
        {1251, "Small Fonts", 11, 204},   {1250, "MS Sans Serif", -11, 238}, {1250, "MS Sans Serif", -16, 0},
        {1253, "System", 16, 161},        {1254, "MS Sans Serif", -13, 162}, {1257, "Small Fonts", 11, 186},
        {1251, "Fixedsys", 15, 0},        {1252, "Fixedsys", 15, 0 /* ANSI_CHARSET, bitmap */},
    };
    testing::internal::CaptureStderr();
    open(1, 1, TEST_WHITE);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " " + c.face + " " + std::to_string(c.height));
        w16_codepage_choose(c.page, "setting", "");
        HFONT f = CreateFont(c.height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, c.face);
        SelectObject(dc, f);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(dc, &tm));
        bool bitmap = c.charset != 0 || c.page == 1252;
        EXPECT_EQ(bitmap, (tm.tmPitchAndFamily & TRUETYPE) == 0);
        EXPECT_EQ(c.charset, tm.tmCharSet);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
    w16_codepage_choose(1252, "default", "");
    HFONT dialog = w16_font_for_dialog("MS Sans Serif", 8);
    SelectObject(dc, dialog);
    TEXTMETRIC before, after;
    GetTextMetrics(dc, &before);
    w16_codepage_choose(1251, "setting", "");
    GetTextMetrics(dc, &after);
    EXPECT_EQ(0, before.tmCharSet);
    EXPECT_EQ(204, after.tmCharSet) << "the same font, made again in the new page";
    EXPECT_EQ(before.tmHeight, after.tmHeight);
    EXPECT_EQ(before.tmAveCharWidth, after.tmAveCharWidth);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(dialog);
    w16_codepage_choose(1252, "default", "");
    close();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

/* Points W16_FONTS at another directory for one test, with the fonts read
 * afresh; the old setting and fonts come back at its end. */
struct FontDirectory {
    std::string saved;
    bool had;
    explicit FontDirectory(const char *dir)
    {
        const char *before = getenv("W16_FONTS");
        had = before != nullptr;
        saved = before ? before : "";
        setenv("W16_FONTS", dir, 1);
        w16_fonts_reset();
    }
    ~FontDirectory()
    {
        if (had)
            setenv("W16_FONTS", saved.c_str(), 1);
        else
            unsetenv("W16_FONTS");
        w16_fonts_reset();
    }
};

/* Without the bitmap fonts the text is DejaVu at the sizes the bitmap fonts
 * would have had, and one line on standard error names the font missing
 * and what draws instead. */
TEST_F(TextTest, WithoutTheBitmapFontsDejaVuDrawsAndOneLineSaysSo)
{
    FontDirectory fonts("/nonexistent/fonts");
    testing::internal::CaptureStderr();
    open(60, 20, TEST_WHITE);
    TEXTMETRIC tm;
    EXPECT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(16, tm.tmHeight) << "the system font keeps its 16-pixel line";
    EXPECT_EQ(FW_BOLD, tm.tmWeight);
    EXPECT_NE(0, tm.tmPitchAndFamily & 0x04) << "a TrueType face";
    TextOut(dc, 0, 0, "OK", 2);
    EXPECT_GT(count(TEST_BLACK), 0) << "DejaVu draws";
    HFONT dialog = w16_font_for_dialog("MS Sans Serif", 8);
    SelectObject(dc, dialog);
    EXPECT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(11, tm.tmHeight - tm.tmInternalLeading) << "8 points: an 11-pixel character height";
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(dialog);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    EXPECT_NE(std::string::npos, err.find("vgasys.fon")) << err;
    EXPECT_NE(std::string::npos, err.find("/nonexistent/fonts")) << err;
    EXPECT_NE(std::string::npos, err.find("DejaVu Sans")) << err;
    close();
}

/* W16_FONTS may name a directory that holds the fonts under the names a
 * Windows 3.1 installation gives them (upper case). */
TEST_F(TextTest, TheFontDirectoryMatchesNamesOfAnyCase)
{
    char dir[] = "/tmp/i16-fonts-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string link = std::string(dir) + "/VGASYS.FON";
    ASSERT_EQ(0, symlink("/usr/share/wine/fonts/vgasys.fon", link.c_str()));
    TEXTMETRIC tm = {};
    std::string err;
    {
        FontDirectory fonts(dir);
        testing::internal::CaptureStderr();
        open(1, 1, TEST_WHITE);
        GetTextMetrics(dc, &tm);
        close();
        err = testing::internal::GetCapturedStderr();
    }
    unlink(link.c_str());
    rmdir(dir);
    EXPECT_EQ(0, tm.tmPitchAndFamily & 0x04) << "the System bitmap font";
    EXPECT_EQ(7, tm.tmAveCharWidth);
    EXPECT_EQ("", err);
}

} // namespace
