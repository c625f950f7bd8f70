/*
 * hook_setup.h: what the top room plugs into the core's hooks.
 */
#ifndef I16_HOOK_SETUP_H
#define I16_HOOK_SETUP_H

#include "../core/installer_hooks.h"
#include "../core/script_format.h"

/* The interpreter's dispatch table: the handler of each opcode, null for
 * opcode 1, which is no record kind. */
extern const RecordHandler record_handlers[OPCODE_TABLE_SIZE];

/* Points the core's hooks at the program's message pump, prompt dialog,
 * start of the run and record handlers. Start-up calls it first thing. */
void set_installer_hooks(void);

#endif
