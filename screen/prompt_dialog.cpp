/*
 * prompt_dialog.cpp: the prompt dialog (template 106) and the rule by which
 * it closes.
 *
 * The dialog shows the four shared buffers when it opens. OK and Cancel
 * (and so Enter, Escape and Close on the system menu, which the dialog
 * manager turns into them) first copy the edit field back into the value
 * buffer, and end the dialog only when that answer is not empty: an empty
 * field keeps the dialog open whichever button was pressed, so every answer
 * a caller sees has at least one character.
 */
#include "prompt_dialog.h"

#include "../core/installer_state.h"

int show_prompt_dialog(void)
{
    return DialogBox(instance, MAKEINTRESOURCE(PROMPT_DIALOG_TEMPLATE), main_window, prompt_dialog_proc);
}

BOOL prompt_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    (void)lparam;
    switch (message) {
    case WM_INITDIALOG:
        SetWindowText(dialog, title_buffer);
        SetDlgItemText(dialog, ID_PROMPT_VALUE, value_buffer);
        SetDlgItemText(dialog, ID_PROMPT_LABEL, label_buffer);
        SetDlgItemText(dialog, ID_PROMPT_DESCRIPTION, description_buffer);
        return TRUE; /* the focus goes to the first tab stop: the edit field */
    case WM_COMMAND:
        if (wparam != IDOK && wparam != IDCANCEL)
            return FALSE;
        GetDlgItemText(dialog, ID_PROMPT_VALUE, value_buffer, PROMPT_ANSWER_SIZE);
        if (value_buffer[0] != '\0')
            EndDialog(dialog, (int)wparam);
        return TRUE;
    default:
        return FALSE;
    }
}
