/*
 * archive_offset.h: the patched-in file offset of the archive.
 */
#ifndef I16_ARCHIVE_OFFSET_H
#define I16_ARCHIVE_OFFSET_H

#include <cstdint>

struct ArchiveOffsetField {
    char marker[12];
    uint32_t offset;
};

extern volatile ArchiveOffsetField archive_offset_field;
uint32_t archive_offset(void);

#endif
