/*
 * ne_resources.cpp: finds a resource of a 16-bit NE executable (its version
 * resource, its icons).
 *
 * Format notes. The NE header ("NE") holds at offset 0x24 the offset of the
 * resource table and at 0x26 that of the resident-name table, both relative
 * to the NE header; the resource table ends where the resident names begin.
 * The table is
 *   WORD align_shift                  resource offsets and lengths count
 *                                     units of (1 << align_shift) bytes
 *   type entries, ended by a type id of 0:
 *     WORD type_id                    0x8000 | number, or an offset of a name
 *     WORD count                      resources of this type
 *     DWORD reserved
 *     count resource entries of 12 bytes:
 *       WORD offset, WORD length      in alignment units, from the file start
 *       WORD flags, WORD id, WORD handle, WORD usage
 *   resource names (length-prefixed strings)
 * A resource with an integer id has 0x8000 | id in its id field; the
 * version resource is the first resource of type 0x8010 (RT_VERSION).
 */
#include "version_internal.h"

#define NE_SIGNATURE 0x454E              /* "NE" */
#define NE_RESOURCE_TABLE 0x24
#define NE_RESIDENT_NAMES 0x26
#define NE_HEADER_SIZE 0x40
#define NE_TYPE_ENTRY_SIZE 8
#define NE_RESOURCE_ENTRY_SIZE 12
#define NE_INTEGER_TYPE 0x8000
/* Offsets within the NE header are WORDs, so the table lies within 64 KB. */
#define NE_TABLE_MAX 0xFFFF
/* Shifts beyond this would place resources beyond any 16-bit executable. */
#define NE_ALIGN_SHIFT_MAX 24

int w16_ver_find_ne(const W16ByteSource *source, DWORD ne_offset, const W16ResourceWanted *wanted, DWORD *offset,
                    DWORD *length)
{
    BYTE header[NE_HEADER_SIZE];
    if (source->read(source->context, ne_offset, header, sizeof header) != 0)
        return W16_VER_NONE;
    if (w16_ver_word(header) != NE_SIGNATURE)
        return W16_VER_NONE;
    DWORD table_start = w16_ver_word(header + NE_RESOURCE_TABLE);
    DWORD names_start = w16_ver_word(header + NE_RESIDENT_NAMES);
    if (table_start == names_start || table_start < NE_HEADER_SIZE)
        return W16_VER_NONE; /* no resources */

    /* The table's bytes: up to the resident names when they follow it, else
     * up to what the file holds. */
    DWORD table_size = names_start > table_start ? names_start - table_start : NE_TABLE_MAX;
    DWORD table_offset = ne_offset + table_start;
    if (table_offset < ne_offset || table_offset >= source->size)
        return W16_VER_NONE;
    if (table_size > source->size - table_offset)
        table_size = source->size - table_offset;
    static BYTE table[NE_TABLE_MAX];
    if (table_size < 2 || source->read(source->context, table_offset, table, table_size) != 0)
        return W16_VER_NONE;

    DWORD shift = w16_ver_word(table);
    if (shift > NE_ALIGN_SHIFT_MAX)
        return W16_VER_NONE;
    DWORD at = 2;
    while (table_size - at >= 2) {
        WORD type = w16_ver_word(table + at);
        if (type == 0)
            break;
        if (table_size - at < NE_TYPE_ENTRY_SIZE)
            break;
        DWORD count = w16_ver_word(table + at + 2);
        at += NE_TYPE_ENTRY_SIZE;
        if (count > (table_size - at) / NE_RESOURCE_ENTRY_SIZE)
            break;
        if (type == (NE_INTEGER_TYPE | wanted->type)) {
            for (DWORD i = 0; i < count; i++) {
                const BYTE *entry = table + at + i * NE_RESOURCE_ENTRY_SIZE;
                bool match = wanted->by_index ? i == wanted->value
                                              : w16_ver_word(entry + 6) == (NE_INTEGER_TYPE | wanted->value);
                if (!match)
                    continue;
                uint64_t start = (uint64_t)w16_ver_word(entry) << shift;
                uint64_t size = (uint64_t)w16_ver_word(entry + 2) << shift;
                if (start == 0 || start >= source->size)
                    return W16_VER_NONE;
                if (size > source->size - start)
                    size = source->size - start;
                if (size > wanted->max_length)
                    size = wanted->max_length;
                *offset = (DWORD)start;
                *length = (DWORD)size;
                return W16_VER_OK;
            }
        }
        at += count * NE_RESOURCE_ENTRY_SIZE;
    }
    return W16_VER_NONE;
}
