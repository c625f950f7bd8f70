/*
 * message_record.cpp: OP_MESSAGE, a message box whose answer can end the
 * installation or skip a block, and OP_END_BLOCK, which closes a block.
 */
#include "../core/interpreter.h"
#include "../core/script_format.h"
#include "handlers.h"
#include "macros.h"

/* The box of each message type (bits 0-1 of the record's flags). */
static const UINT message_box_types[4] = {
    MB_OKCANCEL,    /* MESSAGE_OK_CANCEL */
    MB_YESNOCANCEL, /* MESSAGE_YES_NO_CANCEL */
    MB_OK,          /* MESSAGE_OK */
    MB_YESNO,       /* MESSAGE_YES_NO */
};

int message_record(void)
{
    uint8_t flags = current_record[MS_FLAGS];
    const char *caption = record_string(0);
    expand_macros(work_text, record_string(1), WORK_TEXT_SIZE);
    HWND owner = progress_dialog ? progress_dialog : main_window;
    int answer = MessageBox(owner, work_text, caption, message_box_types[flags & MESSAGE_TYPE_MASK]);
    if (answer == IDCANCEL)
        return RUN_ABORTED;
    if (answer == IDNO && skip_block() == 1)
        return RUN_FINISHED;
    return 0;
}

/* Reached by the run loop, the end of a block that was not skipped. */
int end_block_record(void) { return 0; }
