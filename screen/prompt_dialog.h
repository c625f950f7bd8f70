/*
 * prompt_dialog.h: the modal dialog that asks the user for one line of text.
 *
 * Every question that needs a typed answer uses it: the script's prompts,
 * manual mode's system directories and the request for the next disk. The
 * caller fills the title, description, label and value buffers of the
 * installer state and calls show_prompt_dialog(); the answer comes back in
 * the value buffer (at most PROMPT_ANSWER_MAX characters).
 */
#ifndef I16_PROMPT_DIALOG_H
#define I16_PROMPT_DIALOG_H

#include "../platform/windows.h"

#define PROMPT_DIALOG_TEMPLATE 106
#define ID_PROMPT_VALUE 1000        /* edit field: the answer */
#define ID_PROMPT_DESCRIPTION 1001  /* static: the description buffer */
#define ID_PROMPT_LABEL 1002        /* static: the label buffer */

/* The edit field's text is read back into the value buffer with room for
 * this many characters and the terminating zero. */
#define PROMPT_ANSWER_SIZE 128
#define PROMPT_ANSWER_MAX (PROMPT_ANSWER_SIZE - 1)

/* Shows the dialog over the main window and waits for it: IDOK (1) when it
 * ended by OK, IDCANCEL (2) by Cancel, -1 when it could not be created.
 * Callers treat anything but IDOK as a refusal. */
int show_prompt_dialog(void);

BOOL prompt_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

#endif
