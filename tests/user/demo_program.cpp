/*
 * demo_program.cpp: a small Windows program that the scripted-input tests
 * drive: a maximized main window painted green, a Yes/No message box, the
 * prompt dialog (template 106), the progress dialog (template 105, showing
 * a percentage: 0, 25, ... 100 before each of five files) served by a
 * PeekMessage pump with a paced timer wait, a closing box, and the
 * ordinary shutdown through WM_DESTROY and GetMessage. It prints what it
 * got to stdout, one "key=value" line per step.
 */
#include <cstdio>

#include "../../platform/windows.h"

static HWND main_window;
static HWND progress;
static int cancelled;
static int closes;
static int waiting;
static char value[256] = "C:\\DEMO";

static LRESULT demo_main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT rc;
        GetClientRect(window, &rc);
        HBRUSH green = CreateSolidBrush(RGB(0, 128, 0));
        FillRect(dc, &rc, green);
        DeleteObject(green);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SYSCOMMAND:
        if (wparam == SC_CLOSE) {
            closes++;
            cancelled = 1;
            return 0;
        }
        return DefWindowProc(window, message, wparam, lparam);
    case WM_TIMER:
        waiting = 0;
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProc(window, message, wparam, lparam);
    }
}

static BOOL demo_prompt_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, "Destination");
        SetDlgItemText(dialog, 1000, value);
        SetDlgItemText(dialog, 1002, "Directory:");
        SetDlgItemText(dialog, 1001, "Where shall the demo go?");
        return TRUE;
    }
    if (message == WM_COMMAND && (wparam == IDOK || wparam == IDCANCEL)) {
        GetDlgItemText(dialog, 1000, value, 128);
        if (value[0])
            EndDialog(dialog, wparam);
        return TRUE;
    }
    return FALSE;
}

/* The progress dialog shows its percentage as the installer's bar does. */
static int percent_done;

static BOOL demo_progress_proc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        return TRUE;
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        char text[8];
        int length = wsprintf(text, "%3d%%", percent_done);
        TextOut(dc, 100, 60, text, length);
        EndPaint(dialog, &ps);
        return FALSE;
    }
    if (message == WM_COMMAND && dialog == progress)
        cancelled = 1;
    return FALSE;
}

static void pump(bool wait)
{
    MSG m;
    if (wait) {
        waiting = 1;
        SetTimer(main_window, 8297, 500, nullptr);
    }
    for (;;) {
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        if (!waiting)
            break;
    }
    if (wait)
        KillTimer(main_window, 8297);
}

int PASCAL WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASS wc = {};
    wc.lpfnWndProc = demo_main_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(107));
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "DemoMain";
    if (!RegisterClass(&wc))
        return 1;
    main_window = CreateWindow("DemoMain", "", 0xCC0000L, 0, 0, 640, 480, 0, 0, instance, nullptr);
    ShowWindow(main_window, SW_SHOWMAXIMIZED);
    UpdateWindow(main_window);
    SetWindowText(main_window, "Demo Setup");

    int answer = MessageBox(main_window, "Install the demo?", "Demo", MB_YESNO);
    printf("answer=%d\n", answer);
    if (answer == IDYES) {
        int result = DialogBox(instance, MAKEINTRESOURCE(106), main_window, demo_prompt_proc);
        printf("prompt=%d value=%s\n", result, value);
        if (result == IDOK) {
            progress = CreateDialog(instance, MAKEINTRESOURCE(105), main_window, demo_progress_proc);
            RECT r;
            GetWindowRect(progress, &r);
            MoveWindow(progress, (640 - (r.right - r.left)) / 2, 120, r.right - r.left, r.bottom - r.top, FALSE);
            ShowWindow(progress, SW_SHOW);
            for (int i = 1; i <= 5 && !cancelled; i++) {
                char text[64];
                wsprintf(text, "Copying FILE%d.TXT", i);
                SetDlgItemText(progress, 3829, text);
                percent_done = (i - 1) * 25;
                InvalidateRect(progress, nullptr, FALSE);
                UpdateWindow(main_window);
                pump(true);
                pump(false);
            }
            printf("cancelled=%d closes=%d\n", cancelled, closes);
            MessageBox(progress, cancelled ? "Cancelled." : "Done.", "Demo", MB_OK);
        }
    }
    if (progress)
        DestroyWindow(progress);
    DestroyWindow(main_window);
    MSG m;
    while (GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    printf("quit=%d\n", (int)m.wParam);
    return (int)m.wParam;
}

/* The program carries what it runs, as an installer does. */
BOOL w16_program_runs_files(void) { return FALSE; }

int w16_check_program_file(HFILE, LPSTR reason, int size)
{
    lstrcpyn(reason, "", size);
    return 0;
}
