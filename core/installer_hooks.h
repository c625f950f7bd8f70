/*
 * installer_hooks.h: the calls the core makes upward, through pointers that
 * the top room sets at start-up.
 *
 * The core (archive stream, volumes, decoder, script reader and run loop,
 * shared state) includes nothing above itself. Where its work has to let
 * the windows run, ask the user for a disk, prepare the run or hand a
 * record to the code that carries it out, it calls through these pointers,
 * part of the shared state. Start-up (program/) points them at the message
 * pump, the prompt dialog, the macro table's set-up and the record
 * handlers before anything else runs.
 *
 * A pointer left null does what a program without windows does: no pump,
 * a disk prompt that counts as cancelled, a run that needs no preparation,
 * a record that has no handler stepped over. The tools, which link the
 * decoder and the archive stream alone, leave every one of them null.
 *
 * Owner: written by start-up (and by tests standing in for it); read by
 * the core.
 */
#ifndef I16_INSTALLER_HOOKS_H
#define I16_INSTALLER_HOOKS_H

#include "../platform/windows.h"

/* A record handler: carries out the current record; 0 to go on with the
 * next record, or RUN_FINISHED / RUN_ABORTED to end the run. */
typedef int (*RecordHandler)(void);

struct InstallerHooks {
    /* Lets the windows run: with 0 after every record, with 1 before every
     * compressed block (where the pacing wait may come). */
    void (*pump_messages)(int wait);
    /* Asks for the disk that holds the volume file `volume_name`, with the
     * prompt dialog as the volume switch filled its buffers (the value
     * buffer holds the directory just tried); IDOK when the user answered
     * OK, anything else is a cancel. */
    int (*show_disk_prompt)(LPCSTR volume_name);
    /* Called once the script header is read, before the first record: 0,
     * or RUN_ABORTED to end the run (a cancelled manual-mode prompt). */
    int (*start_run)(void);
    /* The handler of each opcode (OPCODE_TABLE_SIZE entries). */
    const RecordHandler *record_handlers;
};

extern InstallerHooks installer_hooks;

/* The pump, when one is set. */
inline void pump_through_hook(int wait)
{
    if (installer_hooks.pump_messages)
        installer_hooks.pump_messages(wait);
}

#endif
