/*
 * macros.h: the macro table and macro expansion.
 *
 * 32 slots of names (16 bytes, percent signs included) and values (128
 * bytes); slots 0-4 are built in ("%%", "%WIN%", "%SYS%", "%TEMP%", "%INST%").
 * Whoever adds a slot (a prompt, a called DLL) writes slot macro_count and
 * raises the count, and adds nothing once macro_count is MACRO_SLOTS.
 */
#ifndef I16_MACROS_H
#define I16_MACROS_H

#include "../platform/windows.h"

#define MACRO_SLOTS 32
#define MACRO_NAME_SIZE 16
#define MACRO_VALUE_SIZE 128
#define MACRO_BUILTIN_COUNT 5

/* The built-in slots. */
#define MACRO_SLOT_PERCENT 0        /* "%%" = "%" */
#define MACRO_SLOT_WIN 1            /* the Windows directory */
#define MACRO_SLOT_SYS 2            /* the system directory */
#define MACRO_SLOT_TEMP 3           /* the temporary-files directory */
#define MACRO_SLOT_INST 4           /* the program file's directory */

/* Substitutions one expansion makes at most whose value is not shorter than
 * the name it replaces: the end for values that name themselves. Shorter
 * values shorten the text and are not counted. */
#define MACRO_MAX_SUBSTITUTIONS 1024

extern char (*macro_names)[MACRO_NAME_SIZE];    /* MACRO_SLOTS slots, allocated at start-up */
extern char (*macro_values)[MACRO_VALUE_SIZE];
extern uint16_t macro_count;

int init_macros(void);              /* 0, or RUN_ABORTED when a manual-mode prompt is cancelled */
/* Expands src into dest (dest may be src); the result is cut to dest_size - 1
 * chars. Returns 1 when the whole result fitted, 0 when it was cut. */
int expand_macros(char *dest, const char *src, int dest_size);

/* Manual mode: lets the user confirm or change the directory of built-in
 * slot 1-4 (defined with the prompts). 0, or RUN_ABORTED on Cancel. */
int confirm_system_directory(int slot);

#endif
