/*
 * handlers.h: the record handlers the run loop dispatches to, one per opcode.
 * Each takes the current record and returns 0 to go on with the next record,
 * or RUN_FINISHED / RUN_ABORTED to end the run.
 */
#ifndef I16_HANDLERS_H
#define I16_HANDLERS_H

int copy_file_record(void);         /* OP_FILE_COPY */
int prompt_record(void);            /* OP_PROMPT */
int message_record(void);           /* OP_MESSAGE */
int progman_command_record(void);   /* OP_PROGMAN_COMMAND */
int edit_ini_record(void);          /* OP_EDIT_INI */
int show_bitmap_record(void);       /* OP_SHOW_BITMAP */
int run_program_record(void);       /* OP_RUN_PROGRAM */
int end_block_record(void);         /* OP_END_BLOCK */
int call_dll_record(void);          /* OP_CALL_DLL */
int add_regdb_record(void);         /* OP_ADD_REGDB */
int delete_file_record(void);       /* OP_DELETE_FILE */
int progman_open_record(void);      /* OP_PROGMAN_OPEN */
int progman_close_record(void);     /* OP_PROGMAN_CLOSE */

#endif
