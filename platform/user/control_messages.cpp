/*
 * control_messages.cpp: messages that the controls (buttons, statics, edit
 * controls) answer alike: a new font and a new text, both of which change
 * what the control shows.
 */
#include "user_internal.h"

LRESULT user_control_set_font(W16Window *window, WPARAM wparam, LPARAM lparam)
{
    window->font = (HFONT)wparam;
    if (lparam)
        user_invalidate(window, nullptr, true);
    return 0;
}

LRESULT user_control_set_text(W16Window *window, WPARAM wparam, LPARAM lparam)
{
    LRESULT result = DefWindowProc(window->handle, WM_SETTEXT, wparam, lparam);
    user_invalidate(window, nullptr, true);
    return result;
}
