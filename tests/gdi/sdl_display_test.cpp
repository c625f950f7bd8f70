/*
 * sdl_display_test.cpp: the SDL window (W16_DISPLAY=sdl) on a real X
 * display (Xvfb in the test run): the window shows the framebuffer at an
 * integer scale and reads it back, and host events become W16InputEvents.
 * Skipped when no display can be opened.
 */
#include "display/display.h"
#include "display/display_sdl.h"
#include "gdi_test_support.h"

#include <SDL.h>

#include <cstring>

namespace {

std::vector<W16InputEvent> received;

void record(const W16InputEvent *e)
{
    received.push_back(*e);
}

/* The display's one window (ids grow with every window opened). */
SDL_Window *the_window()
{
    for (Uint32 id = 1; id < 256; id++)
        if (SDL_Window *w = SDL_GetWindowFromID(id))
            return w;
    return nullptr;
}

struct SdlDisplay : ::testing::Test {
    void SetUp() override
    {
        setenv("W16_DISPLAY", "sdl", 1);
        setenv("W16_SCREEN", "320x200", 1);
        setenv("W16_SCALE", "2", 1);
        ASSERT_TRUE(w16_display_open());
        if (w16_display_is_headless()) {
            w16_display_close();
            GTEST_SKIP() << "no display to open an SDL window on";
        }
        w16_display_set_input_handler(record);
        received.clear();
    }
    void TearDown() override
    {
        w16_display_close();
        unsetenv("W16_SCALE");
        unsetenv("W16_SCREEN");
    }
};

TEST_F(SdlDisplay, WindowShowsTheComposedScreen)
{
    W16Surface *win = w16_surface_create(100, 60);
    HDC dc = w16_dc_open(win, 0, 0, nullptr);
    RECT all = make_rect(0, 0, 100, 60);
    FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    TextOut(dc, 4, 4, "Installing", 10);
    w16_dc_close(dc);
    W16Layer layer = {win, 30, 20};
    w16_display_present(&layer, 1);
    w16_display_poll(0);
    W16Surface *icon = w16_surface_create(32, 32);
    w16_display_set_icon(icon);
    w16_display_set_title("Setup \x80 \xE9");
    EXPECT_STREQ("Setup \xE2\x82\xAC \xC3\xA9", SDL_GetWindowTitle(the_window()));
    w16_surface_destroy(icon);

    W16Surface *back = w16_surface_create(1, 1);
    ASSERT_TRUE(w16_display_read_window(back));
    const W16Surface *fb = w16_display_framebuffer();
    ASSERT_EQ(320, back->width);
    ASSERT_EQ(200, back->height);
    EXPECT_EQ(0, memcmp(back->pixels, fb->pixels, 320 * 200 * 4));
    EXPECT_EQ(0xFFFFFFu, back->pixels[20 * 320 + 30]);
    EXPECT_EQ(0u, back->pixels[0]);
    w16_surface_destroy(back);
    w16_surface_destroy(win);
}

TEST_F(SdlDisplay, TitleSetBeforeOpeningIsShown)
{
    w16_display_close();
    w16_display_set_title("Before \x93open\x94");
    ASSERT_TRUE(w16_display_open());
    ASSERT_FALSE(w16_display_is_headless());
    EXPECT_STREQ("Before \xE2\x80\x9Copen\xE2\x80\x9D", SDL_GetWindowTitle(the_window()));
}

void push_key(SDL_Keycode key, const char *text, Uint16 mod = KMOD_NONE)
{
    SDL_SetModState(static_cast<SDL_Keymod>(mod));
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
    if (text) {
        SDL_Event t = {};
        t.type = SDL_TEXTINPUT;
        strncpy(t.text.text, text, sizeof t.text.text - 1);
        SDL_PushEvent(&t);
    }
}

TEST_F(SdlDisplay, HostEventsBecomeInputEvents)
{
    w16_display_poll(0); /* drop what the window manager sent */
    received.clear();

    push_key(SDLK_a, "a");
    push_key(SDLK_RETURN, nullptr);
    push_key(SDLK_F4, nullptr, KMOD_LALT);
    push_key(SDLK_c, nullptr, KMOD_LCTRL);
    SDL_SetModState(KMOD_NONE);
    SDL_Event t = {};
    t.type = SDL_TEXTINPUT;
    strcpy(t.text.text, "\xE2\x82\xAC"); /* the euro sign, alone */
    SDL_PushEvent(&t);
    SDL_Event up = {};
    up.type = SDL_KEYUP;
    up.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&up);
    SDL_Event m = {};
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.button = SDL_BUTTON_LEFT;
    m.button.x = 41;
    m.button.y = 21;
    m.button.clicks = 2;
    SDL_PushEvent(&m);
    SDL_Event r = m;
    r.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&r);
    SDL_Event q = {};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    w16_display_poll(0);

    struct Expect { W16InputKind kind; int key, character; bool control, alt; };
    const Expect expect[] = {
        {W16_INPUT_KEY_DOWN, 'A', 'a', false, false},
        {W16_INPUT_KEY_DOWN, VK_RETURN, 0x0D, false, false},
        {W16_INPUT_KEY_DOWN, VK_F4, 0, false, true},
        {W16_INPUT_KEY_DOWN, 'C', 3, true, false},
        {W16_INPUT_KEY_DOWN, 0, 0x80, false, false},
        {W16_INPUT_KEY_UP, VK_ESCAPE, 0, false, false},
        {W16_INPUT_MOUSE_DOWN, 0, 0, false, false},
        {W16_INPUT_CLOSE, 0, 0, false, false},
    };
    std::vector<W16InputEvent> got;
    for (const W16InputEvent &e : received)
        if (e.kind != W16_INPUT_MOUSE_MOVE)
            got.push_back(e);
    ASSERT_EQ(sizeof expect / sizeof expect[0], got.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expect[i].kind, got[i].kind);
        EXPECT_EQ(expect[i].key, got[i].key);
        EXPECT_EQ(expect[i].character, got[i].character);
        EXPECT_EQ(expect[i].control, got[i].control);
        EXPECT_EQ(expect[i].alt, got[i].alt);
    }
    /* Window pixels at scale 2 become screen pixels. */
    EXPECT_EQ(20, got[6].x);
    EXPECT_EQ(10, got[6].y);
    EXPECT_EQ(2, got[6].clicks);
}

} // namespace

namespace {

/* W16_DISPLAY=auto (and unset) takes the SDL window wherever the sdl setting
 * can open one. */
TEST(SdlDisplayAuto, AutoPicksTheWindowWhenADisplayCanBeOpened)
{
    setenv("W16_DISPLAY", "sdl", 1);
    ASSERT_TRUE(w16_display_open());
    bool can_open = !w16_display_is_headless();
    w16_display_close();
    if (!can_open)
        GTEST_SKIP() << "no display to open an SDL window on";
    for (const char *setting : {"auto", ""}) {
        SCOPED_TRACE(setting);
        setenv("W16_DISPLAY", setting, 1);
        ASSERT_TRUE(w16_display_open());
        EXPECT_FALSE(w16_display_is_headless());
        EXPECT_NE(nullptr, the_window());
        w16_display_close();
    }
}

} // namespace

namespace {

/* W16_SCALE: a whole number from 1 to 8; anything else is said once on
 * stderr and the window takes the largest scale that fits. */
TEST(SdlScale, OnlyAWholeNumberInRangeIsTaken)
{
    struct Case {
        const char *setting;
        int scale;         /* 0: the largest that fits */
        bool problem;
    } cases[] = {
        {nullptr, 0, false}, {"", 0, false}, {"1", 1, false}, {"8", 8, false}, {"3", 3, false},
        {"9", 0, true},      {"0", 0, true}, {"-2", 0, true}, {"abc", 0, true}, {"2x", 0, true},
        {" 2", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        std::string problem;
        EXPECT_EQ(c.scale, w16_sdl_scale_setting(c.setting, problem));
        EXPECT_EQ(c.problem, !problem.empty());
        if (c.problem) {
            EXPECT_NE(std::string::npos, problem.find(std::string("W16_SCALE=") + c.setting)) << problem;
        }
    }
}

TEST(SdlScale, AScaleOutOfRangeIsSaidOnceAndTheWindowFits)
{
    setenv("W16_DISPLAY", "sdl", 1);
    setenv("W16_SCREEN", "320x200", 1);
    setenv("W16_SCALE", "9", 1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(w16_display_open());
    std::string err = testing::internal::GetCapturedStderr();
    bool opened = !w16_display_is_headless();
    int width = 0, height = 0;
    if (opened)
        SDL_GetWindowSize(the_window(), &width, &height);
    w16_display_close();
    unsetenv("W16_SCALE");
    unsetenv("W16_SCREEN");
    if (!opened)
        GTEST_SKIP() << "no display to open an SDL window on";
    EXPECT_EQ("install16: W16_SCALE=9 is not a whole number from 1 to 8; the window takes the largest scale that "
              "fits the desktop\n",
              err);
    /* Xvfb's screen is 1280x1024: with room for a window frame, scale 3
     * fits it and 4 would not. */
    EXPECT_EQ(320 * 3, width);
    EXPECT_EQ(200 * 3, height);
}

} // namespace
