/*
 * macros.h: the macro table and macro expansion.
 *
 * 32 slots of names (16 bytes, percent signs included) and values (128
 * bytes); slots 0-4 are built in ("%%", "%WIN%", "%SYS%", "%TEMP%", "%INST%").
 */
#ifndef I16_MACROS_H
#define I16_MACROS_H

#include "../platform/windows.h"

#define MACRO_SLOTS 32
#define MACRO_NAME_SIZE 16
#define MACRO_VALUE_SIZE 128
#define MACRO_BUILTIN_COUNT 5

extern char (*macro_names)[MACRO_NAME_SIZE];    /* MACRO_SLOTS slots, allocated at start-up */
extern char (*macro_values)[MACRO_VALUE_SIZE];
extern uint16_t macro_count;

int init_macros(void);              /* 0, or RUN_ABORTED when a manual-mode prompt is cancelled */
/* Expands src into dest (dest may be src); the result is cut to dest_size - 1 chars. */
void expand_macros(char *dest, const char *src, int dest_size);

#endif
