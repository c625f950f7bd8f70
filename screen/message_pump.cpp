/*
 * message_pump.cpp: where long work lets the window system run.
 *
 * Each call asks for the progress bar (with its frame, nothing else of the
 * dialog) to be repainted and dispatches every pending message. A call with
 * wait 1 and pacing on also holds the caller back until the 500 ms pacing
 * timer has fired on the main window, serving the windows all the while.
 * Until the progress dialog exists there is nothing to repaint or pace, so
 * the pump returns at once.
 */
#include "message_pump.h"

#include "../core/installer_state.h"
#include "progress_dialog.h"

void pump_messages(int wait)
{
    if (!progress_dialog)
        return;

    RECT bar = {(int16_t)(bar_top_left.x - 1), (int16_t)(bar_top_left.y - 1), (int16_t)(bar_bottom_right.x + 1),
                (int16_t)(bar_bottom_right.y + 1)};
    InvalidateRect(progress_dialog, &bar, FALSE);

    bool timer_started = false;
    if (wait && pace_extraction) {
        waiting_for_timer = 1;
        timer_started = SetTimer(main_window, PACING_TIMER_ID, PACING_INTERVAL_MS, (TIMERPROC)NULL) != 0;
        /* A timer that cannot be started would never end the wait: skip it. */
        if (!timer_started)
            waiting_for_timer = 0;
    }

    MSG message;
    for (;;) {
        if (PeekMessage(&message, (HWND)NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                /* Not ours to take: put it back for start-up's final loop
                 * and stop waiting, since that loop is where the run goes. */
                PostQuitMessage((int)message.wParam);
                waiting_for_timer = 0;
                break;
            }
            if (message.message == WM_TIMER && message.wParam == PACING_TIMER_ID)
                waiting_for_timer = 0;
            TranslateMessage(&message);
            DispatchMessage(&message);
            continue;
        }
        if (!waiting_for_timer)
            break;
    }

    if (timer_started)
        KillTimer(main_window, PACING_TIMER_ID);
}
