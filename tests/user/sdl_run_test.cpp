/*
 * sdl_run_test.cpp: the window system on the SDL display under Xvfb: a
 * message box answered by a real key press (sent with xdotool), and the SDL
 * window showing exactly the composed screen of the headless framebuffer,
 * also after a repaint of part of a window under the box reached it as a
 * dirty rectangle, with icon 107 as the window's icon (read back with xprop).
 * Skips when Xvfb is missing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/display/display_sdl.h"
#include "platform/user/user_internal.h"
#include "xvfb.h"

namespace {

Xvfb xvfb;
int mismatched_pixels = -1;
bool read_back;
COLORREF main_colour = RGB(0, 128, 0);
uint32_t repainted_pixel, untouched_pixel; /* as the SDL window shows them */
std::string window_icon; /* the start of xprop's _NET_WM_ICON line */

LRESULT green_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT rc;
        GetClientRect(window, &rc);
        HBRUSH b = CreateSolidBrush(main_colour);
        FillRect(dc, &rc, b);
        DeleteObject(b);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProc(window, message, wparam, lparam);
}

/* Runs inside the message box's loop, once the box is on the screen: reads
 * the SDL window back (what the frames shown so far left in it), compares it
 * with the whole screen composed afresh, then has xdotool press Escape on
 * the window. */
void look_and_press(HWND, UINT, UINT id, DWORD)
{
    KillTimer(0, id);
    W16Surface *shown = w16_surface_create(1, 1);
    read_back = w16_sdl_read_window(shown);
    user_present(true);
    const W16Surface *fb = w16_display_framebuffer();
    if (read_back && fb && shown->width == fb->width && shown->height == fb->height) {
        mismatched_pixels = 0;
        for (int i = 0; i < fb->width * fb->height; i++)
            mismatched_pixels += shown->pixels[i] != fb->pixels[i];
        repainted_pixel = shown->pixels[150 * fb->width + 150];
        untouched_pixel = shown->pixels[50 * fb->width + 50];
    }
    w16_surface_destroy(shown);
    std::string icon_cmd = "DISPLAY=" + xvfb.name() +
                           " timeout 10 xprop -name 'SDL test' _NET_WM_ICON 2>/dev/null";
    if (FILE *p = popen(icon_cmd.c_str(), "r")) {
        char buf[256];
        if (fgets(buf, sizeof buf, p))
            window_icon = buf;
        while (fgets(buf, sizeof buf, p)) {
        }
        pclose(p);
    }
    if (!xvfb.xdotool("search --name 'SDL test' windowfocus key Escape"))
        ADD_FAILURE() << "xdotool failed";
}

/* Runs once the box is up: repaints a part of the main window that lies
 * partly under the box, in another colour, then looks a little later. */
void repaint_under_the_box(HWND, UINT, UINT id, DWORD)
{
    KillTimer(0, id);
    main_colour = RGB(128, 0, 0);
    RECT part = {100, 100, 400, 300};
    InvalidateRect(user_main_window(), &part, FALSE);
    SetTimer(0, 0, 50, look_and_press);
}

TEST(SdlRun, KeyPressAnswersABoxAndTheWindowShowsTheScreen)
{
    if (!xvfb.start())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", xvfb.name().c_str(), 1);
    setenv("W16_DISPLAY", "sdl", 1);
    unsetenv("W16_INPUT");
    alarm(60); /* a key that never arrives must not hang the suite */
    WNDCLASS wc = {};
    wc.lpfnWndProc = green_proc;
    wc.lpszClassName = "SdlTestMain";
    wc.hIcon = LoadIcon(1, MAKEINTRESOURCE(107));
    RegisterClass(&wc);
    HWND main = CreateWindow("SdlTestMain", "SDL test", 0xCC0000L, 0, 0, 640, 480, 0, 0, 1, nullptr);
    if (w16_display_is_headless()) {
        DestroyWindow(main);
        xvfb.stop();
        GTEST_SKIP() << "no SDL window could be opened";
    }
    ShowWindow(main, SW_SHOWMAXIMIZED);
    UpdateWindow(main);
    SetTimer(0, 0, 50, repaint_under_the_box);
    int answer = MessageBox(main, "Press Escape.", "SDL", MB_OKCANCEL);
    alarm(0);
    EXPECT_EQ(IDCANCEL, answer) << "Escape from the real keyboard";
    EXPECT_TRUE(read_back);
    EXPECT_EQ(0, mismatched_pixels) << "the SDL window shows the composed screen";
    EXPECT_EQ(0x800000u, repainted_pixel & 0xFFFFFF) << "the repainted part reached the window";
    EXPECT_EQ(0x008000u, untouched_pixel & 0xFFFFFF);
    if (system("command -v xprop >/dev/null 2>&1") == 0) {
        EXPECT_NE(std::string::npos, window_icon.find("Icon (32 x 32)")) << "icon 107 on the window: " << window_icon;
    }
    DestroyWindow(main);
    w16_display_close();
    xvfb.stop();
}

} // namespace
