/*
 * display_test.cpp: the headless display: composition of layers in order,
 * the framebuffer of W16_SCREEN pixels, PNG output read back with libpng,
 * that headless mode never starts SDL, and the keys a terminal sends.
 */
#include "display/display.h"
#include "display/terminal.h"
#include "gdi_test_support.h"

#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

W16Surface *solid(int w, int h, uint32_t pixel)
{
    W16Surface *s = w16_surface_create(w, h);
    for (int i = 0; i < w * h; i++)
        s->pixels[i] = pixel;
    return s;
}

/* Reads an 8-bit RGB PNG into a surface; nullptr when it is not one. */
W16Surface *read_png(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return nullptr;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    W16Surface *s = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        w16_surface_destroy(s);
        return nullptr;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return nullptr;
    }
    int w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    s = w16_surface_create(w, h);
    std::vector<unsigned char> row(w * 3);
    for (int y = 0; y < h; y++) {
        png_read_row(png, row.data(), nullptr);
        for (int x = 0; x < w; x++)
            s->pixels[y * w + x] = (row[x * 3] << 16) | (row[x * 3 + 1] << 8) | row[x * 3 + 2];
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return s;
}

std::string temp_path(const char *name)
{
    const char *dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/w16gdi_" + std::to_string(getpid()) + "_" + name;
}

TEST(Compose, LayersBottomFirstOnBlack)
{
    W16Surface *target = solid(20, 10, 0x123456);
    W16Surface *a = solid(8, 6, 0x0000FF), *b = solid(6, 6, 0x00FF00);
    const W16Layer layers[] = {{a, -3, -2}, {b, 3, 2}, {nullptr, 0, 0}, {b, 18, 8}};
    w16_display_compose(target, layers, 4);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++) {
            uint32_t expect = 0;
            if (x < 5 && y < 4) expect = 0x0000FF;
            if (x >= 3 && x < 9 && y >= 2 && y < 8) expect = 0x00FF00;
            if (x >= 18 && y >= 8) expect = 0x00FF00;
            ASSERT_EQ(expect, target->pixels[y * 20 + x]) << x << "," << y;
        }
    /* Layers wholly outside, and no layers at all. */
    const W16Layer away[] = {{a, 100, 0}, {a, -8, 0}, {a, 0, -6}, {a, 0, 10}};
    w16_display_compose(target, away, 4);
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(0u, target->pixels[i]);
    w16_display_compose(target, nullptr, 0);
    w16_surface_destroy(a);
    w16_surface_destroy(b);
    w16_surface_destroy(target);
}

TEST(Png, RoundTripKeepsEveryPixel)
{
    W16Surface *s = w16_surface_create(37, 23);
    for (int i = 0; i < 37 * 23; i++)
        s->pixels[i] = (i * 2654435761u) & 0xFFFFFF;
    std::string path = temp_path("round.png");
    ASSERT_TRUE(w16_surface_write_png(s, path.c_str()));
    W16Surface *back = read_png(path);
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(37, back->width);
    ASSERT_EQ(23, back->height);
    for (int i = 0; i < 37 * 23; i++)
        ASSERT_EQ(s->pixels[i], back->pixels[i]) << i;
    remove(path.c_str());
    EXPECT_FALSE(w16_surface_write_png(s, "/nonexistent-dir/x.png"));
    W16Surface *empty = w16_surface_create(0, 0);
    EXPECT_FALSE(w16_surface_write_png(empty, path.c_str()));
    w16_surface_destroy(empty);
    w16_surface_destroy(back);
    w16_surface_destroy(s);
}

TEST(HeadlessDisplay, ComposesTheScreenAndNeverStartsSdl)
{
    setenv("W16_DISPLAY", "headless", 1);
    setenv("W16_SCREEN", "800x600", 1);
    ASSERT_TRUE(w16_display_open());
    EXPECT_TRUE(w16_display_is_headless());
    EXPECT_EQ(0u, SDL_WasInit(0)) << "headless must not start SDL";
    EXPECT_EQ(800, w16_display_width());
    EXPECT_EQ(600, w16_display_height());
    W16Surface out = {0, 0, nullptr};
    EXPECT_FALSE(w16_display_read_window(&out)) << "nothing shown yet";

    W16Surface *win = solid(640, 480, 0xFFFFFF);
    HDC dc = w16_dc_open(win, 0, 0, nullptr);
    RECT r = make_rect(0, 0, 10, 10);
    FillRect(dc, &r, GetStockObject(BLACK_BRUSH));
    w16_dc_close(dc);
    W16Layer layer = {win, 100, 50};
    w16_display_present(&layer, 1);
    const W16Surface *fb = w16_display_framebuffer();
    ASSERT_NE(nullptr, fb);
    ASSERT_EQ(800, fb->width);
    EXPECT_EQ(0u, fb->pixels[0]) << "the desktop is black";
    EXPECT_EQ(0xFFFFFFu, fb->pixels[50 * 800 + 110]);
    EXPECT_EQ(0u, fb->pixels[55 * 800 + 105]);
    EXPECT_EQ(0u, fb->pixels[599 * 800 + 799]);

    ASSERT_TRUE(w16_display_read_window(&out));
    ASSERT_EQ(800, out.width);
    EXPECT_EQ(0, memcmp(out.pixels, fb->pixels, 800 * 600 * 4));
    w16_surface_resize(&out, 0, 0);

    std::string path = temp_path("screen.png");
    ASSERT_TRUE(w16_display_write_png(path.c_str()));
    W16Surface *back = read_png(path);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(600, back->height);
    EXPECT_EQ(0, memcmp(back->pixels, fb->pixels, 800 * 600 * 4));
    w16_surface_destroy(back);
    remove(path.c_str());

    w16_display_poll(50); /* returns at once */
    w16_display_close();
    EXPECT_EQ(0u, SDL_WasInit(0));
    w16_surface_destroy(win);
    unsetenv("W16_SCREEN");
}

TEST(HeadlessDisplay, AutoWithoutAHostDisplayStaysHeadless)
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"})
        unsetenv(name);
    /* A value it does not know counts as auto, and is said on stderr. */
    const struct {
        const char *setting;
        const char *said;
    } cases[] = {
        {"auto", ""},
        {"", ""},
        {"termnal", "install16: W16_DISPLAY=termnal is not auto, sdl, terminal or headless; auto is taken\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        setenv("W16_DISPLAY", c.setting, 1);
        testing::internal::CaptureStderr();
        bool opened = w16_display_open();
        EXPECT_EQ(c.said, testing::internal::GetCapturedStderr());
        ASSERT_TRUE(opened);
        EXPECT_TRUE(w16_display_is_headless());
        EXPECT_EQ(0u, SDL_WasInit(0));
        EXPECT_EQ(640, w16_display_width());
        w16_display_close();
    }
    setenv("W16_DISPLAY", "headless", 1);
}

} // namespace

namespace {

/* What a terminal sends for keys, as a keyboard's keys: one key at a time,
 * with the bytes it takes; a sequence cut short waits for the rest unless
 * no more will come. */
TEST(TerminalKeys, TheBytesOfEachKey)
{
    struct Case {
        std::string bytes;
        bool complete;
        size_t used;
        int key, character;
        bool shift, control, alt;
    } cases[] = {
        {"a", false, 1, 'A', 'a', false, false, false},
        {"Q", false, 1, 'Q', 'Q', true, false, false},
        {"7", false, 1, '7', '7', false, false, false},
        {" ", false, 1, VK_SPACE, ' ', false, false, false},
        {"\\", false, 1, 0, '\\', false, false, false},
        {"\r", false, 1, VK_RETURN, '\r', false, false, false},
        {"\r\n", false, 2, VK_RETURN, '\r', false, false, false},
        {"\n", false, 1, VK_RETURN, '\r', false, false, false},
        {"\t", false, 1, VK_TAB, '\t', false, false, false},
        {"\x7f", false, 1, VK_BACK, 8, false, false, false},
        {"\x08", false, 1, VK_BACK, 8, false, false, false},
        {"\x15", false, 1, 'U', 0x15, false, true, false},
        {"\x1b", false, 0, 0, 0, false, false, false},                  /* Escape, or a sequence coming */
        {"\x1b", true, 1, VK_ESCAPE, 0x1B, false, false, false},
        {"\x1b\x1b", false, 1, VK_ESCAPE, 0x1B, false, false, false},
        {"\x1b[A", false, 3, VK_UP, 0, false, false, false},
        {"\x1b[B", false, 3, VK_DOWN, 0, false, false, false},
        {"\x1b[C", false, 3, VK_RIGHT, 0, false, false, false},
        {"\x1b[D", false, 3, VK_LEFT, 0, false, false, false},
        {"\x1bOD", false, 3, VK_LEFT, 0, false, false, false},
        {"\x1b[H", false, 3, VK_HOME, 0, false, false, false},
        {"\x1bOF", false, 3, VK_END, 0, false, false, false},
        {"\x1b[1~", false, 4, VK_HOME, 0, false, false, false},
        {"\x1b[7~", false, 4, VK_HOME, 0, false, false, false},
        {"\x1b[4~", false, 4, VK_END, 0, false, false, false},
        {"\x1b[3~", false, 4, VK_DELETE, 0, false, false, false},
        {"\x1b[3;5~", false, 6, VK_DELETE, 0, false, true, false},
        {"\x1b[1;2D", false, 6, VK_LEFT, 0, true, false, false},
        {"\x1b[1;3C", false, 6, VK_RIGHT, 0, false, false, true},
        {"\x1b[Z", false, 3, VK_TAB, '\t', true, false, false},
        {"\x1b[1;2", false, 0, 0, 0, false, false, false},               /* cut short: more comes */
        {"\x1b[1;2", true, 5, 0, 0, false, false, false},                /* nothing will: dropped */
        {"\x1b[99~", false, 5, 0, 0, false, false, false},               /* no such key */
        {"\x1by", false, 2, 'Y', 'y', false, false, true},               /* Alt+Y */
        {"\x1bN", false, 2, 'N', 'N', true, false, true},
        {"\x1b\r", false, 2, VK_RETURN, '\r', false, false, true},
        {"\xc3\xa9", false, 2, 0, 0xE9, false, false, false},            /* UTF-8 */
        {"\xe2\x82\xac", false, 3, 0, 0x80, false, false, false},
        {"\xe2\x82", false, 0, 0, 0, false, false, false},
        {"\xe2\x86\x92", false, 3, 0, 0, false, false, false},          /* not in the code page */
        {std::string(1, '\0'), false, 1, 0, 0, false, false, false},
        {"ab", false, 1, 'A', 'a', false, false, false},                  /* one key at a time */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        W16InputEvent e;
        EXPECT_EQ(c.used, w16_terminal_decode_key(c.bytes.data(), c.bytes.size(), c.complete, &e));
        EXPECT_EQ(W16_INPUT_KEY_DOWN, e.kind);
        EXPECT_EQ(c.key, e.key);
        EXPECT_EQ(c.character, e.character);
        EXPECT_EQ(c.shift, e.shift);
        EXPECT_EQ(c.control, e.control);
        EXPECT_EQ(c.alt, e.alt);
    }
}

} // namespace
