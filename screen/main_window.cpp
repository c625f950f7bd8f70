/*
 * main_window.cpp: the main window's class, creation, window procedure and
 * backdrop paint.
 *
 * The backdrop is drawn whole on every WM_PAINT, in the order gradient,
 * bitmaps, status line; the update region clips it. The window never erases
 * its background: the paint covers the whole client area.
 */
#include "main_window.h"

#include "../core/installer_state.h"
#include "backdrop_bitmaps.h"

int16_t screen_width = 0;
int16_t screen_height = 0;

int backdrop_band_height(int height)
{
    int band = height / BACKDROP_BANDS_PER_SCREEN;
    /* A screen under 69 lines would give bands of no height, and the
     * gradient would never reach the bottom. */
    return band < 1 ? 1 : band;
}

int backdrop_band_blue(int band)
{
    int blue = BACKDROP_BLUE_START - BACKDROP_BLUE_STEP * band;
    return blue < 0 ? 0 : blue;
}

ATOM register_main_class(HINSTANCE instance)
{
    WNDCLASS window_class;
    window_class.style = 0;
    window_class.lpfnWndProc = main_window_proc;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIcon(instance, MAKEINTRESOURCE(MAIN_ICON_ID));
    window_class.hCursor = LoadCursor(0, IDC_ARROW);
    window_class.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = MAIN_CLASS_NAME;
    return RegisterClass(&window_class);
}

int create_main_window(HINSTANCE program_instance, int show_command)
{
    (void)show_command; /* the window is always shown maximized */
    instance = program_instance;
    main_window = CreateWindow(MAIN_CLASS_NAME, "", MAIN_WINDOW_STYLE, 0, 0, MAIN_WINDOW_WIDTH,
                               MAIN_WINDOW_HEIGHT, 0, 0, program_instance, nullptr);
    if (!main_window)
        return 0;
    ShowWindow(main_window, SW_SHOWMAXIMIZED);
    UpdateWindow(main_window);
    return 1;
}

static void paint_gradient(HDC hdc)
{
    int band_height = backdrop_band_height(screen_height);
    int band = 0;
    for (int y = 0; y < screen_height; y += band_height, band++) {
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, backdrop_band_blue(band)));
        RECT rect;
        rect.left = 0;
        rect.top = (int16_t)y;
        rect.right = screen_width;
        rect.bottom = (int16_t)(y + band_height);
        FillRect(hdc, &rect, brush);
        DeleteObject(brush);
    }
}

static void paint_status_line(HWND window, HDC hdc)
{
    if (!status_line || !status_line[0])
        return;
    RECT client;
    GetClientRect(window, &client);
    SetTextColor(hdc, RGB(255, 255, 255));
    SetBkColor(hdc, RGB(0, 0, 0));
    int length = lstrlen(status_line);
    DWORD extent = GetTextExtent(hdc, status_line, length);
    TextOut(hdc, 0, client.bottom - (int16_t)HIWORD(extent), status_line, length);
}

static void paint_backdrop(HWND window)
{
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(window, &paint);
    screen_width = (int16_t)GetDeviceCaps(hdc, HORZRES);
    screen_height = (int16_t)GetDeviceCaps(hdc, VERTRES);
    paint_gradient(hdc);
    draw_backdrop_bitmaps(hdc);
    paint_status_line(window, hdc);
    EndPaint(window, &paint);
}

LRESULT main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT:
        paint_backdrop(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SYSCOMMAND:
        if (wparam == SC_CLOSE) {
            /* Closing asks for a cancel; the window stays until shutdown. */
            cancel_requested = 1;
            return 0;
        }
        break;
    case WM_TIMER:
        waiting_for_timer = 0;
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(window, message, wparam, lparam);
}
