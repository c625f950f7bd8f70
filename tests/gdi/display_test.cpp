/*
 * display_test.cpp: the headless display: composition of layers in order,
 * the framebuffer of W16_SCREEN pixels, PNG output read back with libpng,
 * and that headless mode never starts SDL.
 */
#include "display/display.h"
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
    free(out.pixels);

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
    const char *settings[] = {"auto", "", "something else"};
    for (const char *setting : settings) {
        SCOPED_TRACE(setting);
        setenv("W16_DISPLAY", setting, 1);
        ASSERT_TRUE(w16_display_open());
        EXPECT_TRUE(w16_display_is_headless());
        EXPECT_EQ(0u, SDL_WasInit(0));
        EXPECT_EQ(640, w16_display_width());
        w16_display_close();
    }
    setenv("W16_DISPLAY", "headless", 1);
}

} // namespace
