/*
 * interpreter.h: the script reader and the run loop.
 *
 * The decompressed script is read through a 2048-byte buffer; current_record
 * points at the opcode byte of the record in hand. Handlers take the current
 * record and return 0 to go on, or RUN_FINISHED / RUN_ABORTED.
 */
#ifndef I16_INTERPRETER_H
#define I16_INTERPRETER_H

#include "installer_state.h"

/* A record that begins more than this far into the script buffer is moved to
 * the buffer's start first, so that every record in hand has at least
 * SCRIPT_MAX_RECORD bytes buffered behind its first byte. */
#define SCRIPT_REFILL_OFFSET 1024

extern uint8_t *script_buffer;      /* SCRIPT_BUFFER_SIZE bytes, allocated at start-up */
extern uint8_t *current_record;     /* nullptr before the first run_script call */
extern HFILE script_file;           /* read handle of the decompressed script */

/* Work buffers for expanded strings, used by the handlers. */
extern char work_text[WORK_TEXT_SIZE];
extern char work_name[WORK_NAME_SIZE];
extern char backup_path[BACKUP_PATH_SIZE];

int run_script(void);               /* RUN_CONTINUE, RUN_FINISHED or RUN_ABORTED */
int load_script_buffer(void);       /* 0 or RUN_ABORTED */
void next_record(void);
int skip_block(void);               /* 1 when the skip reached the end of the script */
void show_error(LPCSTR text);       /* "Error" box, OK alone, owned by the main window */

/* The n-th (0-based) string of the current record; "" when it has none. */
const char *record_string(int n);

/* The opcode of the current record (a byte that is no record kind once a
 * record was found not to end within the buffered script). */
int current_opcode(void);

#endif
