/*
 * pending_handlers.cpp: record kinds this build does not carry out yet. Each
 * handler does nothing and the run goes on with the next record; a handler
 * moves to its own file when its record kind is built.
 */
#include "handlers.h"
#include "macros.h"

int progman_command_record(void) { return 0; }
int edit_ini_record(void) { return 0; }
int show_bitmap_record(void) { return 0; }
int run_program_record(void) { return 0; }
int call_dll_record(void) { return 0; }
int add_regdb_record(void) { return 0; }
int progman_open_record(void) { return 0; }
int progman_close_record(void) { return 0; }
