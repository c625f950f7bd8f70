/*
 * dib_test.cpp: StretchDIBits at every depth and raster operation, 1:1 and
 * stretched, clipped at every edge, and the two-pass drawing that makes
 * pure-blue colour-table entries transparent. Bitmaps live in buffers of
 * exactly the size their headers describe, so a read past the end shows
 * up under AddressSanitizer.
 */
#include "gdi_test_support.h"

#include <cstring>
#include <functional>
#include <memory>

namespace {

/* A DIB built from a picture given top row first. */
struct TestDib {
    std::vector<uint8_t> info;    /* header + colour table, exact size */
    std::unique_ptr<uint8_t[]> bits;
    size_t bits_size = 0;
    int width = 0, height = 0;

    const BITMAPINFO *bmi() const { return reinterpret_cast<const BITMAPINFO *>(info.data()); }
    RGBQUAD *table() { return reinterpret_cast<RGBQUAD *>(info.data() + sizeof(BITMAPINFOHEADER)); }
};

/* `value(x, y)` gives the palette index (bpp <= 8) or the 0x00RRGGBB pixel. */
TestDib make_dib(int w, int h, int bpp, const std::vector<uint32_t> &palette,
                 const std::function<uint32_t(int, int)> &value, bool top_down = false)
{
    TestDib d;
    d.width = w;
    d.height = h;
    d.info.assign(sizeof(BITMAPINFOHEADER) + palette.size() * 4, 0);
    BITMAPINFOHEADER hdr = {};
    hdr.biSize = sizeof(BITMAPINFOHEADER);
    hdr.biWidth = w;
    hdr.biHeight = top_down ? -h : h;
    hdr.biPlanes = 1;
    hdr.biBitCount = static_cast<WORD>(bpp);
    hdr.biCompression = BI_RGB;
    hdr.biClrUsed = static_cast<DWORD>(palette.size());
    memcpy(d.info.data(), &hdr, sizeof hdr);
    for (size_t i = 0; i < palette.size(); i++) {
        RGBQUAD &q = d.table()[i];
        q.rgbRed = palette[i] >> 16;
        q.rgbGreen = (palette[i] >> 8) & 0xFF;
        q.rgbBlue = palette[i] & 0xFF;
    }
    size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
    d.bits_size = stride * h;
    d.bits.reset(new uint8_t[d.bits_size]());
    for (int y = 0; y < h; y++) {
        uint8_t *row = d.bits.get() + (top_down ? y : h - 1 - y) * stride;
        for (int x = 0; x < w; x++) {
            uint32_t v = value(x, y);
            switch (bpp) {
            case 1: row[x / 8] |= (v & 1) << (7 - x % 8); break;
            case 4: row[x / 2] |= (x % 2) ? (v & 15) : (v & 15) << 4; break;
            case 8: row[x] = static_cast<uint8_t>(v); break;
            case 24: row[x * 3] = v & 0xFF; row[x * 3 + 1] = (v >> 8) & 0xFF; row[x * 3 + 2] = v >> 16; break;
            }
        }
    }
    return d;
}

uint32_t colour_of(const TestDib &d, uint32_t v, int bpp)
{
    if (bpp > 8)
        return v;
    const RGBQUAD &q = reinterpret_cast<const RGBQUAD *>(d.info.data() + sizeof(BITMAPINFOHEADER))[v];
    return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

std::vector<uint32_t> palette_of(int n)
{
    std::vector<uint32_t> p;
    for (int i = 0; i < n; i++)
        p.push_back(((i * 37) & 0xFF) << 16 | ((i * 91) & 0xFF) << 8 | ((i * 13 + 5) & 0xFF));
    return p;
}

using DibTest = SurfaceFixture;

struct Depth {
    int bpp;
    int palette;
};
const Depth depths[] = {{1, 2}, {4, 16}, {8, 256}, {24, 0}};

uint32_t pattern(int bpp, int x, int y)
{
    if (bpp == 24)
        return ((x * 40) & 0xFF) << 16 | ((y * 50) & 0xFF) << 8 | ((x * y + 1) & 0xFF);
    return (x * 3 + y * 5) % (1 << bpp);
}

TEST_F(DibTest, EachDepthDrawsOneToOneAtAnyPlace)
{
    struct Place { const char *name; int x, y; };
    const Place places[] = {
        {"inside", 2, 3}, {"negative origin", -3, -2}, {"past right and bottom", 12, 9}, {"all outside", 40, 2},
    };
    for (const Depth &dp : depths) {
        TestDib d = make_dib(7, 5, dp.bpp, palette_of(dp.palette),
                             [&](int x, int y) { return pattern(dp.bpp, x, y); });
        for (const Place &pl : places) {
            SCOPED_TRACE(std::to_string(dp.bpp) + " bpp, " + pl.name);
            open(16, 12, TEST_RED);
            int lines = StretchDIBits(dc, pl.x, pl.y, 7, 5, 0, 0, 7, 5, d.bits.get(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
            EXPECT_EQ(5, lines);
            for (int y = 0; y < 12; y++)
                for (int x = 0; x < 16; x++) {
                    int ix = x - pl.x, iy = y - pl.y;
                    uint32_t expect = TEST_RED;
                    if (ix >= 0 && ix < 7 && iy >= 0 && iy < 5)
                        expect = colour_of(d, pattern(dp.bpp, ix, iy), dp.bpp);
                    ASSERT_EQ(expect, at(x, y)) << x << "," << y;
                }
        }
    }
}

TEST_F(DibTest, StretchedAndShrunk)
{
    for (const Depth &dp : depths) {
        SCOPED_TRACE(dp.bpp);
        TestDib d = make_dib(4, 3, dp.bpp, palette_of(dp.palette), [&](int x, int y) { return pattern(dp.bpp, x, y); });
        open(16, 12, TEST_RED);
        StretchDIBits(dc, 0, 0, 8, 6, 0, 0, 4, 3, d.bits.get(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(colour_of(d, pattern(dp.bpp, x / 2, y / 2), dp.bpp), at(x, y)) << x << "," << y;
        EXPECT_EQ(TEST_RED, at(8, 0));
        EXPECT_EQ(TEST_RED, at(0, 6));

        TestDib big = make_dib(8, 6, dp.bpp, palette_of(dp.palette), [&](int x, int y) { return pattern(dp.bpp, x, y); });
        open(16, 12, TEST_RED);
        StretchDIBits(dc, 1, 1, 4, 3, 0, 0, 8, 6, big.bits.get(), big.bmi(), DIB_RGB_COLORS, SRCCOPY);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 4; x++)
                ASSERT_EQ(colour_of(big, pattern(dp.bpp, 2 * x + 1, 2 * y + 1), dp.bpp), at(1 + x, 1 + y));
    }
}

TEST_F(DibTest, SourceRectangleCountsFromTheBottomOfABottomUpBitmap)
{
    auto value = [](int x, int y) { return uint32_t(x << 16 | y << 8 | 0x80); };
    TestDib up = make_dib(6, 5, 24, {}, value), down = make_dib(6, 5, 24, {}, value, true);
    /* Bottom-up: src_y 1 starts one row above the bottom, so the 2-row source
     * is picture rows 2 and 3 (top row 0). Top-down: rows 1 and 2. */
    struct Case { const TestDib *d; int first_row; };
    const Case cases[] = {{&up, 2}, {&down, 1}};
    for (const Case &c : cases) {
        open(8, 4, TEST_RED);
        StretchDIBits(dc, 0, 0, 3, 2, 2, 1, 3, 2, c.d->bits.get(), c.d->bmi(), DIB_RGB_COLORS, SRCCOPY);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++)
                ASSERT_EQ(value(2 + x, c.first_row + y), at(x, y)) << x << "," << y;
        EXPECT_EQ(TEST_RED, at(3, 0));
    }
    /* A source rectangle reaching past the bitmap reads nothing beyond it:
     * from (3, 2) up 8 rows, only bottom-up rows 2 to 4 (picture rows 2 to
     * 0) and columns 3 to 5 exist; they land in the bottom-left corner. */
    open(8, 8, TEST_RED);
    StretchDIBits(dc, 0, 0, 8, 8, 3, 2, 8, 8, up.bits.get(), up.bmi(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(value(3, 0), at(0, 5));
    EXPECT_EQ(value(5, 2), at(2, 7));
    EXPECT_EQ(TEST_RED, at(0, 4));
    EXPECT_EQ(TEST_RED, at(3, 7));
    EXPECT_EQ(64 - 9, count(TEST_RED));
    StretchDIBits(dc, 0, 0, 4, 4, -2, -2, 4, 4, up.bits.get(), up.bmi(), DIB_RGB_COLORS, SRCCOPY);
}

TEST_F(DibTest, OriginAndClipRegionApply)
{
    W16Region clip;
    w16_region_clear(&clip);
    RECT a = make_rect(0, 0, 4, 12), b = make_rect(10, 0, 16, 12);
    w16_region_add_rect(&clip, &a);
    w16_region_add_rect(&clip, &b);
    open(16, 12, TEST_RED, 2, 1, &clip);
    TestDib d = make_dib(14, 10, 24, {}, [](int, int) { return 0x00FF00u; });
    StretchDIBits(dc, -1, 0, 14, 10, 0, 0, 14, 10, d.bits.get(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++) {
            bool in_dib = x >= 1 && x < 15 && y >= 1 && y < 11;
            bool in_clip = x < 4 || x >= 10;
            ASSERT_EQ(in_dib && in_clip ? 0x00FF00u : TEST_RED, at(x, y)) << x << "," << y;
        }
}

TEST_F(DibTest, RasterOperationsCombineWithTheScreen)
{
    struct Case { DWORD rop; uint32_t dib; uint32_t screen; uint32_t result; };
    const Case cases[] = {
        {SRCCOPY, 0x123456, 0xABCDEF, 0x123456},
        {SRCAND, 0xFFFFFF, 0xABCDEF, 0xABCDEF},   /* white mask: unchanged */
        {SRCAND, 0x000000, 0xABCDEF, 0x000000},   /* black mask: cut out */
        {SRCAND, 0xF0F0F0, 0xABCDEF, 0xA0C0E0},
        {SRCPAINT, 0x000000, 0xABCDEF, 0xABCDEF}, /* black: unchanged */
        {SRCPAINT, 0x120000, 0x000034, 0x120034},
    };
    for (const Case &c : cases) {
        for (const Depth &dp : depths) {
            SCOPED_TRACE(std::to_string(dp.bpp) + " bpp, rop " + std::to_string(c.rop));
            std::vector<uint32_t> pal = dp.palette ? std::vector<uint32_t>(dp.palette, c.dib) : std::vector<uint32_t>{};
            TestDib d = make_dib(3, 2, dp.bpp, pal, [&](int, int) { return dp.bpp == 24 ? c.dib : 0u; });
            open(5, 4, c.screen);
            StretchDIBits(dc, 1, 1, 3, 2, 0, 0, 3, 2, d.bits.get(), d.bmi(), DIB_RGB_COLORS, c.rop);
            EXPECT_EQ(c.result, at(1, 1));
            EXPECT_EQ(c.result, at(3, 2));
            EXPECT_EQ(c.screen, at(0, 0));
            EXPECT_EQ(c.screen, at(4, 3));
        }
    }
}

/* The backdrop's transparent drawing: rewrite the colour table for a mask
 * pass (pure blue white, all else black) and an image pass (white black,
 * all else restored), drawing with SRCAND then SRCPAINT. */
void draw_transparent(HDC dc, TestDib &d, int x, int y, int colours)
{
    RGBQUAD saved[256];
    RGBQUAD *t = d.table();
    memcpy(saved, t, colours * 4);
    for (int j = 0; j < colours; j++) {
        if (t[j].rgbBlue == 255 && t[j].rgbGreen == 0 && t[j].rgbRed == 0)
            t[j].rgbGreen = t[j].rgbRed = 255;
        else
            t[j].rgbBlue = t[j].rgbGreen = t[j].rgbRed = 0;
    }
    StretchDIBits(dc, x, y, d.width, d.height, 0, 0, d.width, d.height, d.bits.get(), d.bmi(), DIB_RGB_COLORS, SRCAND);
    for (int j = 0; j < colours; j++) {
        if (t[j].rgbBlue == 255 && t[j].rgbGreen == 255 && t[j].rgbRed == 255)
            t[j].rgbBlue = t[j].rgbGreen = t[j].rgbRed = 0;
        else
            t[j] = saved[j];
    }
    StretchDIBits(dc, x, y, d.width, d.height, 0, 0, d.width, d.height, d.bits.get(), d.bmi(), DIB_RGB_COLORS, SRCPAINT);
    memcpy(t, saved, colours * 4);
}

TEST_F(DibTest, PureBlueEntriesAreTransparentInTwoPasses)
{
    /* Entries 1 and 3 are pure blue; entry 2 is blue with red (drawn). */
    std::vector<uint32_t> pal = {0x112233, 0x0000FF, 0xFF00FF, 0x0000FF, 0x00FF00, 0xFFFFFF};
    TestDib d = make_dib(6, 4, 4, pal, [](int x, int y) { return uint32_t((x + y) % 6); });
    open(10, 8, 0);
    for (int i = 0; i < 80; i++)
        surface->pixels[i] = 0x400000 + i * 0x0305; /* a screen that varies */
    std::vector<uint32_t> before = snapshot();
    draw_transparent(dc, d, 2, 2, 6);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 10; x++) {
            uint32_t expect = before[y * 10 + x];
            int ix = x - 2, iy = y - 2;
            if (ix >= 0 && ix < 6 && iy >= 0 && iy < 4) {
                int idx = (ix + iy) % 6;
                if (idx != 1 && idx != 3)
                    expect = pal[idx];
            }
            ASSERT_EQ(expect, at(x, y)) << x << "," << y;
        }
    /* The table is back as it was. */
    for (int j = 0; j < 6; j++)
        EXPECT_EQ(pal[j], colour_of(d, j, 4));
}

TEST_F(DibTest, ColourIndicesPastTheTableAreBlack)
{
    TestDib d = make_dib(4, 1, 8, {0xFFFFFF, 0x00FF00}, [](int x, int) { return uint32_t(x * 100); });
    open(4, 1, TEST_RED);
    StretchDIBits(dc, 0, 0, 4, 1, 0, 0, 4, 1, d.bits.get(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(0xFFFFFFu, at(0, 0));
    EXPECT_EQ(0u, at(1, 0));
    EXPECT_EQ(0u, at(3, 0));
}

TEST_F(DibTest, UnsupportedRequestsDrawNothing)
{
    struct Case {
        const char *name;
        std::function<void(BITMAPINFOHEADER &)> change;
        int width;
        DWORD rop;
        UINT usage;
    };
    const Case cases[] = {
        {"16 bpp", [](BITMAPINFOHEADER &h) { h.biBitCount = 16; }, 4, SRCCOPY, DIB_RGB_COLORS},
        {"RLE", [](BITMAPINFOHEADER &h) { h.biCompression = 1; }, 4, SRCCOPY, DIB_RGB_COLORS},
        {"core header", [](BITMAPINFOHEADER &h) { h.biSize = 12; }, 4, SRCCOPY, DIB_RGB_COLORS},
        {"zero width", [](BITMAPINFOHEADER &h) { h.biWidth = 0; }, 4, SRCCOPY, DIB_RGB_COLORS},
        {"zero height", [](BITMAPINFOHEADER &h) { h.biHeight = 0; }, 4, SRCCOPY, DIB_RGB_COLORS},
        {"huge", [](BITMAPINFOHEADER &h) { h.biWidth = 1 << 30; }, 4, SRCCOPY, DIB_RGB_COLORS},
        {"no destination width", [](BITMAPINFOHEADER &) {}, 0, SRCCOPY, DIB_RGB_COLORS},
        {"mirrored", [](BITMAPINFOHEADER &) {}, -4, SRCCOPY, DIB_RGB_COLORS},
        {"unknown raster op", [](BITMAPINFOHEADER &) {}, 4, 0x00660046, DIB_RGB_COLORS},
        {"palette indices", [](BITMAPINFOHEADER &) {}, 4, SRCCOPY, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDib d = make_dib(4, 2, 24, {}, [](int, int) { return 0u; });
        BITMAPINFOHEADER *h = reinterpret_cast<BITMAPINFOHEADER *>(d.info.data());
        c.change(*h);
        open(6, 4, TEST_RED);
        EXPECT_EQ(0, StretchDIBits(dc, 0, 0, c.width, 2, 0, 0, 4, 2, d.bits.get(), d.bmi(), c.usage, c.rop));
        EXPECT_EQ(24, count(TEST_RED));
    }
    open(2, 2, TEST_RED);
    TestDib d = make_dib(1, 1, 24, {}, [](int, int) { return 0u; });
    EXPECT_EQ(0, StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, nullptr, d.bmi(), DIB_RGB_COLORS, SRCCOPY));
    EXPECT_EQ(0, StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, d.bits.get(), nullptr, DIB_RGB_COLORS, SRCCOPY));
    EXPECT_EQ(0, StretchDIBits(0, 0, 0, 1, 1, 0, 0, 1, 1, d.bits.get(), d.bmi(), DIB_RGB_COLORS, SRCCOPY));
}

/* Random bitmaps, places and source rectangles: nothing is read outside the
 * exact-size buffers (AddressSanitizer watches), nothing is written outside
 * the clip, and every pixel drawn is one of the bitmap's colours. */
TEST_F(DibTest, RandomRequestsStayInsideTheirBuffers)
{
    srand(4242);
    const int bpps[] = {1, 4, 8, 24};
    for (int run = 0; run < 400; run++) {
        int bpp = bpps[rand() % 4];
        int w = 1 + rand() % 40, h = 1 + rand() % 30;
        int colours = bpp <= 8 ? 1 + rand() % (1 << bpp) : 0;
        std::vector<uint32_t> pal(colours);
        for (int i = 0; i < colours; i++)
            pal[i] = 0x010101u * (i % 200 + 1);
        TestDib d = make_dib(w, h, bpp, pal, [&](int x, int y) {
            return bpp <= 8 ? uint32_t((x * 7 + y * 3) % (1 << bpp)) : 0x010101u * ((x + y) % 200 + 1);
        }, rand() % 4 == 0);
        W16Region clip;
        w16_region_clear(&clip);
        RECT cr = make_rect(rand() % 16, rand() % 12, 16 + rand() % 17, 12 + rand() % 13);
        w16_region_add_rect(&clip, &cr);
        open(32, 24, TEST_RED, rand() % 9 - 4, rand() % 9 - 4, &clip);
        int x = rand() % 100 - 50, y = rand() % 80 - 40;
        int dw = 1 + rand() % 80, dh = 1 + rand() % 60;
        int sx = rand() % 70 - 20, sy = rand() % 60 - 20, sw = 1 + rand() % 60, sh = 1 + rand() % 50;
        DWORD rops[] = {SRCCOPY, SRCAND, SRCPAINT};
        DWORD rop = rops[rand() % 3];
        StretchDIBits(dc, x, y, dw, dh, sx, sy, sw, sh, d.bits.get(), d.bmi(), DIB_RGB_COLORS, rop);
        for (int py = 0; py < 24; py++)
            for (int px = 0; px < 32; px++) {
                uint32_t p = at(px, py);
                bool in_clip = px >= cr.left && px < cr.right && py >= cr.top && py < cr.bottom;
                if (!in_clip) {
                    ASSERT_EQ(TEST_RED, p) << "run " << run << " at " << px << "," << py;
                } else if (rop == SRCCOPY && p != TEST_RED) {
                    /* grey levels from the picture, or black for indices past the table */
                    ASSERT_EQ((p & 0xFF) * 0x010101u, p) << "run " << run;
                }
            }
    }
}

TEST_F(DibTest, StretchModeIsKeptAndReported)
{
    open(1, 1, TEST_RED);
    EXPECT_EQ(BLACKONWHITE, SetStretchBltMode(dc, COLORONCOLOR));
    EXPECT_EQ(COLORONCOLOR, SetStretchBltMode(dc, WHITEONBLACK));
    EXPECT_EQ(0, SetStretchBltMode(dc, 99));
}

} // namespace
