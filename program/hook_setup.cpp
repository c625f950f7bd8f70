/*
 * hook_setup.cpp: the interpreter's dispatch table and the other calls the
 * core makes upward, as the installer has them.
 *
 * The core knows nothing of the rooms above it; this file is where they
 * meet: the run loop's handlers come from actions/, the pump from screen/,
 * the disk prompt from disk_prompt.cpp over screen/'s dialog, and the start of the run fills the DLL call block
 * and builds the macro table (asking for the system directories in manual
 * mode).
 */
#include "hook_setup.h"

#include "../actions/dll_call_block.h"
#include "../actions/handlers.h"
#include "../actions/macros.h"
#include "../screen/message_pump.h"
#include "../screen/prompt_dialog.h"
#include "disk_prompt.h"

const RecordHandler record_handlers[OPCODE_TABLE_SIZE] = {
    copy_file_record,       /* OP_FILE_COPY */
    nullptr,                /* 1: no record kind */
    prompt_record,          /* OP_PROMPT */
    message_record,         /* OP_MESSAGE */
    progman_command_record, /* OP_PROGMAN_COMMAND */
    edit_ini_record,        /* OP_EDIT_INI */
    show_bitmap_record,     /* OP_SHOW_BITMAP */
    run_program_record,     /* OP_RUN_PROGRAM */
    end_block_record,       /* OP_END_BLOCK */
    call_dll_record,        /* OP_CALL_DLL */
    add_regdb_record,       /* OP_ADD_REGDB */
    delete_file_record,     /* OP_DELETE_FILE */
    progman_open_record,    /* OP_PROGMAN_OPEN */
    progman_close_record,   /* OP_PROGMAN_CLOSE */
};

/* Once the script header is read: the call block's fixed fields (they name
 * the main window and the mode, both known by now), then the macro table. */
static int start_run(void)
{
    fill_dll_call_block();
    return init_macros();
}

void set_installer_hooks(void)
{
    installer_hooks.pump_messages = pump_messages;
    installer_hooks.show_disk_prompt = ask_for_disk;
    installer_hooks.start_run = start_run;
    installer_hooks.record_handlers = record_handlers;
}
