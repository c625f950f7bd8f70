/*
 * installer_file.cpp: the bare program's look at the installer file it is
 * to run.
 *
 * install16 as built holds its archive offset field at the initial value
 * 0x65C0: no archive was appended to it, and every installer install16-pack
 * makes has the field patched to where its archive lies. Such a program
 * runs installer files instead (the platform's start-up hands it the file
 * before WinMain). The file may have been built with any stub, so its
 * archive is found by the archive search, whose answer start-up then reads
 * from as it reads its own field's.
 */
#include "installer_file.h"

#include "../core/archive_offset.h"
#include "../core/archive_search.h"
#include "../core/script_format.h"

static ArchiveSearch given;     /* the search of the installer file given */
static bool file_given;         /* a file was given and holds an archive */

BOOL w16_program_runs_files(void) { return archive_offset() == ARCHIVE_OFFSET_DEFAULT; }

int w16_check_program_file(HFILE file, LPSTR reason, int size)
{
    int result = find_archive(file, &given);
    file_given = result == ARCHIVE_FOUND;
    if (reason && size > 0)
        lstrcpyn(reason, file_given ? "" : no_archive_reason(result), size);
    return result;
}

uint32_t program_archive_offset(void) { return file_given ? given.offset : archive_offset(); }

LPCSTR program_archive_found_by(void)
{
    return file_given && given.found_by == ARCHIVE_BY_LAYOUT ? "layout" : "offset_field";
}
