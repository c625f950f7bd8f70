/*
 * installer_file.h: which archive start-up reads: its own, or that of the
 * installer file the bare program was given.
 */
#ifndef I16_INSTALLER_FILE_H
#define I16_INSTALLER_FILE_H

#include "../platform/windows.h"

/* The file offset of the archive in the program file: the archive offset
 * field's value, or, for an installer file the bare program runs, where
 * the archive search found it. */
uint32_t program_archive_offset(void);

/* How that offset was found, as w16_program_archive names it. */
LPCSTR program_archive_found_by(void);

#endif
