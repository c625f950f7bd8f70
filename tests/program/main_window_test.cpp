/*
 * main_window_test.cpp: the backdrop's gradient bands and status line, and
 * the main window's message table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/installer_state.h"
#include "fake_windows.h"
#include "screen/main_window.h"

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override { reset_fake(); }
    void paint(int width, int height)
    {
        fake.screen_width = width;
        fake.screen_height = height;
        main_window_proc(1, WM_PAINT, 0, 0);
    }
};

TEST_F(MainWindow, BandsFollowTheScreenHeight)
{
    struct Case {
        int width, height;
        int band_height, bands;
    } cases[] = {
        {640, 480, 6, 80},
        {800, 600, 8, 75},
        {1024, 768, 11, 70},
        {320, 69, 1, 69},
        {320, 40, 1, 40},     /* under 69 lines: bands of one line */
        {320, 1, 1, 1},
    };
    for (const Case &c : cases) {
        reset_fake();
        paint(c.width, c.height);
        EXPECT_EQ(screen_width, c.width);
        EXPECT_EQ(screen_height, c.height);
        ASSERT_EQ(fake.fills.size(), (size_t)c.bands) << c.height << " lines";
        for (int i = 0; i < c.bands; i++) {
            const FakeFill &f = fake.fills[(size_t)i];
            EXPECT_EQ(f.rect.left, 0);
            EXPECT_EQ(f.rect.right, c.width);
            EXPECT_EQ(f.rect.top, i * c.band_height);
            EXPECT_EQ(f.rect.bottom, (i + 1) * c.band_height);
            int blue = i < 64 ? 255 - 4 * i : 0;
            EXPECT_EQ(f.colour, RGB(0, 0, blue)) << "band " << i;
        }
        EXPECT_EQ(fake.bitmap_draws, 1);
    }
}

TEST_F(MainWindow, BandColours)
{
    EXPECT_EQ(backdrop_band_blue(0), 255);
    EXPECT_EQ(backdrop_band_blue(1), 251);
    EXPECT_EQ(backdrop_band_blue(63), 3);
    EXPECT_EQ(backdrop_band_blue(64), 0);
    EXPECT_EQ(backdrop_band_blue(1000), 0);
    EXPECT_EQ(backdrop_band_height(0), 1);
    EXPECT_EQ(backdrop_band_height(68), 1);
    EXPECT_EQ(backdrop_band_height(138), 2);
}

TEST_F(MainWindow, StatusLineAtTheBottomLeftInWhiteOnBlack)
{
    strcpy(status_line, "Setup 1.0");
    fake.client = {0, 0, 632, 441};
    paint(640, 480);
    ASSERT_EQ(fake.texts.size(), 1u);
    EXPECT_EQ(fake.texts[0].text, "Setup 1.0");
    EXPECT_EQ(fake.texts[0].x, 0);
    EXPECT_EQ(fake.texts[0].y, 441 - 16);
    EXPECT_EQ(fake.texts[0].text_colour, 0xFFFFFFu);
    EXPECT_EQ(fake.texts[0].background_colour, 0u);

    reset_fake();
    paint(640, 480);
    EXPECT_TRUE(fake.texts.empty()) << "an empty status line draws nothing";
}

TEST_F(MainWindow, ClassAndWindow)
{
    ASSERT_NE(register_main_class(42), 0);
    ASSERT_EQ(fake.classes.size(), 1u);
    const FakeClass &c = fake.classes[0];
    EXPECT_EQ(c.name, "MIRDInstall");
    EXPECT_EQ(c.style, 0u);
    EXPECT_EQ(c.proc, main_window_proc);
    EXPECT_EQ(c.class_extra, 0);
    EXPECT_EQ(c.window_extra, 0);
    EXPECT_EQ(c.instance, 42);
    EXPECT_EQ(c.icon_id, 107u);
    EXPECT_TRUE(c.arrow_cursor);
    EXPECT_TRUE(c.white_brush);
    EXPECT_FALSE(c.menu);

    /* Shown maximized and painted at once, whatever the show command. */
    for (int command : {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_HIDE}) {
        reset_fake();
        main_window = 0;
        ASSERT_EQ(create_main_window(42, command), 1) << "show command " << command;
        ASSERT_EQ(fake.creates.size(), 1u);
        const FakeCreate &w = fake.creates[0];
        EXPECT_EQ(w.class_name, "MIRDInstall");
        EXPECT_EQ(w.title, "");
        EXPECT_EQ(w.style, 0xCC0000u);
        EXPECT_EQ(w.x, 0);
        EXPECT_EQ(w.y, 0);
        EXPECT_EQ(w.width, 640);
        EXPECT_EQ(w.height, 480);
        EXPECT_EQ(w.parent, 0);
        EXPECT_EQ(w.instance, 42);
        EXPECT_EQ(main_window, 1);
        EXPECT_EQ(fake.show_commands, std::vector<int>{SW_SHOWMAXIMIZED}) << "show command " << command;
        EXPECT_EQ(fake.update_windows, 1);
    }

    reset_fake();
    fake.create_result = 0;
    EXPECT_EQ(create_main_window(42, SW_SHOWNORMAL), 0);
    EXPECT_TRUE(fake.show_commands.empty()) << "no window, nothing shown";
}

TEST_F(MainWindow, MessageTable)
{
    EXPECT_EQ(main_window_proc(1, WM_ERASEBKGND, 9, 0), 1);
    EXPECT_EQ(fake.default_calls, 0);

    EXPECT_EQ(main_window_proc(1, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    EXPECT_EQ(cancel_requested, 1);
    EXPECT_EQ(fake.default_calls, 0) << "Close is not passed on: the window stays";

    main_window_proc(1, WM_SYSCOMMAND, 0xF020, 0);
    EXPECT_EQ(fake.default_calls, 1) << "other system commands go to DefWindowProc";

    for (WPARAM id : {8297, 1, 0}) {
        waiting_for_timer = 1;
        EXPECT_EQ(main_window_proc(1, WM_TIMER, id, 0), 0);
        EXPECT_EQ(waiting_for_timer, 0) << "timer " << id;
    }

    EXPECT_EQ(main_window_proc(1, WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(fake.quit_posts, 1);

    main_window_proc(1, WM_CLOSE, 0, 0);
    main_window_proc(1, WM_KEYDOWN, VK_F4, 0);
    EXPECT_EQ(fake.default_calls, 3);
}

} // namespace
