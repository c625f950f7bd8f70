/*
 * file_install.cpp: OP_FILE_COPY and OP_DELETE_FILE (not carried out yet).
 */
#include "handlers.h"

int copy_file_record(void) { return 0; }
int delete_file_record(void) { return 0; }
