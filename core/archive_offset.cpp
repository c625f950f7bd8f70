/*
 * archive_offset.cpp: the archive offset field.
 *
 * The file offset of the appended archive, in the program's initialised data
 * so that it can be patched in the program file. install16-pack finds it by
 * the 12-byte marker right in front of it, which occurs nowhere else in the
 * stub (it is spelled out byte by byte here and nowhere else in the program).
 */
#include "archive_offset.h"

__attribute__((used)) volatile ArchiveOffsetField archive_offset_field = {
    {'I', 'N', 'S', 'T', 'A', 'L', 'L', '1', '6', 'A', 'O', 'F'},
    0x65C0u,
};

uint32_t archive_offset(void) { return archive_offset_field.offset; }
