/*
 * fill_test.cpp: FillRect and FrameRect through the DC's origin and clip:
 * right and bottom edges exclusive, nothing outside the surface or clip.
 */
#include "gdi_test_support.h"

namespace {

using FillTest = SurfaceFixture;

bool inside(int x, int y, const RECT &r)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

TEST_F(FillTest, FillsExactlyTheRectangleThroughOriginAndClip)
{
    struct Case {
        const char *name;
        RECT rect;       /* logical */
        int ox, oy;      /* DC origin */
        bool clipped;    /* clip to (4,4)-(12,10) in surface pixels */
    };
    const Case cases[] = {
        {"plain", make_rect(2, 3, 7, 9), 0, 0, false},
        {"one pixel", make_rect(5, 5, 6, 6), 0, 0, false},
        {"empty width", make_rect(5, 5, 5, 9), 0, 0, false},
        {"inverted", make_rect(9, 9, 5, 5), 0, 0, false},
        {"negative corner", make_rect(-5, -5, 3, 2), 0, 0, false},
        {"past right and bottom", make_rect(10, 8, 100, 100), 0, 0, false},
        {"origin shifts", make_rect(0, 0, 4, 4), 3, 2, false},
        {"negative origin", make_rect(0, 0, 6, 6), -2, -3, false},
        {"clip cuts", make_rect(0, 0, 16, 12), 0, 0, true},
        {"clip and origin", make_rect(0, 0, 5, 5), 10, 8, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        W16Region clip;
        w16_region_clear(&clip);
        RECT cr = make_rect(4, 4, 12, 10);
        w16_region_add_rect(&clip, &cr);
        open(16, 12, TEST_RED, c.ox, c.oy, c.clipped ? &clip : nullptr);
        EXPECT_EQ(1, FillRect(dc, &c.rect, (HBRUSH)GetStockObject(BLACK_BRUSH)));
        RECT s = make_rect(c.rect.left + c.ox, c.rect.top + c.oy, c.rect.right + c.ox, c.rect.bottom + c.oy);
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 16; x++) {
                bool painted = inside(x, y, s) && (!c.clipped || inside(x, y, cr));
                ASSERT_EQ(painted ? TEST_BLACK : TEST_RED, at(x, y)) << x << "," << y;
            }
    }
}

TEST_F(FillTest, BrushColoursAndBrushLifetime)
{
    open(4, 1, TEST_RED);
    struct { int stock; uint32_t pixel; } stock[] = {
        {WHITE_BRUSH, 0xFFFFFF}, {LTGRAY_BRUSH, 0xC0C0C0}, {GRAY_BRUSH, 0x808080},
        {DKGRAY_BRUSH, 0x404040}, {BLACK_BRUSH, 0x000000},
    };
    RECT r = make_rect(0, 0, 1, 1);
    for (auto &s : stock) {
        FillRect(dc, &r, (HBRUSH)GetStockObject(s.stock));
        EXPECT_EQ(s.pixel, at(0, 0)) << "stock " << s.stock;
    }
    FillRect(dc, &r, (HBRUSH)GetStockObject(NULL_BRUSH));
    EXPECT_EQ(0u, at(0, 0)) << "the null brush paints nothing";

    /* COLORREF is 0x00BBGGRR; pixels are 0x00RRGGBB. */
    HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
    ASSERT_NE(0, brush);
    EXPECT_EQ(1, FillRect(dc, &r, brush));
    EXPECT_EQ(0x123456u, at(0, 0));
    EXPECT_TRUE(DeleteObject(brush));
    RECT r2 = make_rect(1, 0, 2, 1);
    EXPECT_EQ(0, FillRect(dc, &r2, brush)) << "a deleted brush paints nothing";
    EXPECT_EQ(TEST_RED, at(1, 0));

    /* Stock objects survive DeleteObject. */
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(1, FillRect(dc, &r2, (HBRUSH)GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(0u, at(1, 0));
}

TEST_F(FillTest, ManyBrushesCreatedAndDeleted)
{
    /* The backdrop makes one brush per band on every paint. */
    open(2, 2, TEST_RED);
    RECT r = make_rect(0, 0, 2, 2);
    for (int i = 0; i < 20000; i++) {
        HBRUSH b = CreateSolidBrush(RGB(0, 0, i & 0xFF));
        ASSERT_NE(0, b) << "at brush " << i;
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    EXPECT_EQ((19999u & 0xFF), at(1, 1));
}

TEST_F(FillTest, FrameIsOnePixelInsideTheRectangle)
{
    struct Case { const char *name; RECT rect; };
    const Case cases[] = {
        {"plain", make_rect(2, 2, 10, 8)},
        {"one wide", make_rect(3, 1, 4, 7)},
        {"one pixel", make_rect(5, 5, 6, 6)},
        {"crossing the edges", make_rect(-1, -1, 13, 9)},
        {"empty", make_rect(4, 4, 4, 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open(12, 9, TEST_RED);
        EXPECT_EQ(1, FrameRect(dc, &c.rect, (HBRUSH)GetStockObject(WHITE_BRUSH)));
        const RECT &r = c.rect;
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 12; x++) {
                bool in = inside(x, y, r);
                bool edge = in && (x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1);
                ASSERT_EQ(edge ? TEST_WHITE : TEST_RED, at(x, y)) << x << "," << y;
            }
    }
}

TEST_F(FillTest, SelectedRegionNarrowsTheClip)
{
    W16Region vis;
    w16_region_clear(&vis);
    RECT v = make_rect(0, 0, 8, 8);
    w16_region_add_rect(&vis, &v);
    open(10, 10, TEST_RED, 1, 1, &vis);
    W16Region sel;
    w16_region_clear(&sel);
    RECT s1 = make_rect(5, 5, 20, 20); /* logical: surface (6,6)-(21,21), cut by the visible part */
    w16_region_add_rect(&sel, &s1);
    HRGN h = w16_region_create(&sel);
    SelectObject(dc, h);
    RECT all = make_rect(-10, -10, 50, 50);
    FillRect(dc, &all, (HBRUSH)GetStockObject(BLACK_BRUSH));
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++)
            ASSERT_EQ(x >= 6 && x < 8 && y >= 6 && y < 8 ? TEST_BLACK : TEST_RED, at(x, y)) << x << "," << y;
    DeleteObject(h);

    /* w16_dc_set_clip replaces the visible part (BeginPaint's update region). */
    W16Region upd;
    w16_region_clear(&upd);
    RECT u = make_rect(0, 0, 2, 10);
    w16_region_add_rect(&upd, &u);
    w16_dc_set_clip(dc, &upd);
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(20, count(TEST_WHITE));
    EXPECT_EQ(20, count(TEST_WHITE, 0, 0, 2, 10));
}

TEST_F(FillTest, SurfaceShrunkUnderAnOpenDcIsNotOverrun)
{
    open(20, 20, TEST_RED);
    w16_surface_resize(surface, 5, 4);
    RECT all = make_rect(0, 0, 20, 20);
    FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(20, count(TEST_WHITE));
}

TEST(Surface, ResizeKeepsTheSharedPart)
{
    W16Surface *s = w16_surface_create(3, 2);
    ASSERT_NE(nullptr, s);
    for (int i = 0; i < 6; i++)
        s->pixels[i] = 0x100 + i;
    w16_surface_resize(s, 4, 3);
    ASSERT_EQ(4, s->width);
    EXPECT_EQ(0x100u, s->pixels[0]);
    EXPECT_EQ(0x102u, s->pixels[2]);
    EXPECT_EQ(0u, s->pixels[3]);
    EXPECT_EQ(0x105u, s->pixels[4 + 2]);
    EXPECT_EQ(0u, s->pixels[8]);
    w16_surface_resize(s, -1, 5);
    EXPECT_EQ(0, s->width);
    EXPECT_EQ(nullptr, s->pixels);
    w16_surface_destroy(s);
}

/* Small surfaces live on the heap, large ones (64 KB and more) in mappings
 * of their own: a resize across that line in either direction keeps the
 * shared part, makes the new part black and gives the old pixels back the
 * way they were had (a wrong free crashes the test program). */
TEST(Surface, ResizeAcrossTheSizeOfAMappingKeepsPixels)
{
    const struct {
        int w1, h1, w2, h2;
    } cases[] = {
        {10, 10, 300, 200},    /* heap to mapping */
        {300, 200, 10, 10},    /* mapping to heap */
        {300, 200, 400, 300},  /* mapping to mapping */
        {128, 128, 128, 129},  /* exactly 64 KB to just over it */
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w1 << "x" << c.h1 << " to " << c.w2 << "x" << c.h2);
        W16Surface *s = w16_surface_create(c.w1, c.h1);
        ASSERT_NE(nullptr, s);
        for (int i = 0; i < c.w1 * c.h1; i++)
            EXPECT_EQ(0u, s->pixels[i]) << "a new surface is black at " << i;
        for (int y = 0; y < c.h1; y++)
            for (int x = 0; x < c.w1; x++)
                s->pixels[y * c.w1 + x] = (uint32_t)(y << 12 | x);
        w16_surface_resize(s, c.w2, c.h2);
        ASSERT_EQ(c.w2, s->width);
        ASSERT_EQ(c.h2, s->height);
        for (int y = 0; y < c.h2; y++)
            for (int x = 0; x < c.w2; x++) {
                uint32_t want = x < c.w1 && y < c.h1 ? (uint32_t)(y << 12 | x) : 0u;
                ASSERT_EQ(want, s->pixels[y * c.w2 + x]) << "at " << x << "," << y;
            }
        w16_surface_destroy(s);
    }
}

TEST(DeviceCaps, ScreenSizeFromTheSetting)
{
    struct Case { const char *setting; int w, h; };
    const Case cases[] = {
        {nullptr, 640, 480}, {"", 640, 480}, {"800x600", 800, 600}, {"1024X768", 1024, 768},
        {"abc", 640, 480}, {"100x100", 640, 480}, {"800x600x", 640, 480}, {"800x", 640, 480},
        {"99999999999x600", 640, 480}, {"4096x4096", 4096, 4096},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting)
            setenv("W16_SCREEN", c.setting, 1);
        else
            unsetenv("W16_SCREEN");
        EXPECT_EQ(c.w, GetDeviceCaps(0, HORZRES));
        EXPECT_EQ(c.h, GetDeviceCaps(0, VERTRES));
    }
    unsetenv("W16_SCREEN");
    EXPECT_EQ(24, GetDeviceCaps(0, BITSPIXEL));
    EXPECT_EQ(96, GetDeviceCaps(0, LOGPIXELSX));
    EXPECT_EQ(96, GetDeviceCaps(0, LOGPIXELSY));
}

TEST_F(FillTest, SelectObjectReturnsThePreviousObject)
{
    open(1, 1, TEST_RED);
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), SelectObject(dc, b));
    EXPECT_EQ(b, SelectObject(dc, GetStockObject(BLACK_BRUSH)));
    HFONT f = w16_font_for_dialog("MS Sans Serif", 8);
    EXPECT_EQ(GetStockObject(SYSTEM_FONT), SelectObject(dc, f));
    EXPECT_EQ(f, SelectObject(dc, GetStockObject(SYSTEM_FONT)));
    EXPECT_EQ(0, SelectObject(dc, 0));
    EXPECT_EQ(0, SelectObject(0, b));
    DeleteObject(b);
    DeleteObject(f);
    EXPECT_EQ(OPAQUE, SetBkMode(dc, TRANSPARENT));
    EXPECT_EQ(TRANSPARENT, SetBkMode(dc, OPAQUE));
    EXPECT_EQ(RGB(255, 255, 255), SetBkColor(dc, RGB(1, 1, 1)));
    EXPECT_EQ(RGB(0, 0, 0), SetTextColor(dc, RGB(2, 2, 2)));
}

} // namespace
