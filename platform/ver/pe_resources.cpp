/*
 * pe_resources.cpp: finds a resource of a 32-bit (or 64-bit) PE executable
 * (its version resource, its icons).
 *
 * Format notes. "PE\0\0" is followed by the 20-byte file header (WORD
 * machine, WORD number of sections at +2, ..., WORD size of the optional
 * header at +16) and the optional header, whose magic is 0x10B (PE32) or
 * 0x20B (PE32+). Its data directories (RVA and size pairs) start at offset
 * 96 (PE32) or 112 (PE32+), preceded by their count; entry 2 is the resource
 * directory. The section table follows the optional header: 40-byte entries
 * with the virtual size at +8, the virtual address at +12, the raw size at
 * +16 and the raw data's file offset at +20. An RVA lies in the file at
 * raw offset + (rva - virtual address) when it falls inside a section's raw
 * data; beyond the raw data a section holds only zeros that the loader adds.
 *
 * The resources form a three-level tree: type, name, language. A directory is
 * 16 bytes (counts of named and of numbered entries at +12 and +14) followed
 * by 8-byte entries: DWORD name or id (high bit: a name), DWORD offset (high
 * bit: a subdirectory), offsets counting from the start of the resource
 * directory. A leaf is a 16-byte data entry: DWORD RVA of the data, DWORD
 * size. A resource is found by its type, then its name (an integer id, or
 * the n-th name of the type), then the first language; the version resource
 * is the first language of the first name under type 16 (RT_VERSION).
 */
#include "version_internal.h"

#define PE_FILE_HEADER_SIZE 20
#define PE_SECTION_COUNT 2
#define PE_OPTIONAL_SIZE 16
#define PE_MAGIC_32 0x10B
#define PE_MAGIC_64 0x20B
#define PE_DIRECTORY_COUNT_32 92
#define PE_DIRECTORIES_32 96
#define PE_DIRECTORY_COUNT_64 108
#define PE_DIRECTORIES_64 112
#define PE_RESOURCE_DIRECTORY 2
#define PE_SECTION_SIZE 40
#define PE_RESOURCE_DIR_SIZE 16
#define PE_RESOURCE_ENTRY_SIZE 8
#define PE_DATA_ENTRY_SIZE 16
#define PE_HIGH_BIT 0x80000000u

/* The part of a section entry that maps RVAs to file offsets. */
struct PeSection {
    DWORD virtual_address;
    DWORD virtual_size;
    DWORD raw_size;
    DWORD raw_offset;
};

struct PeImage {
    const W16ByteSource *source;
    DWORD section_table;       /* file offset of the section table */
    DWORD section_count;
    DWORD resource_rva;        /* start of the resource directory */
    PeSection resources;       /* the section that holds the directory tree */
};

/* Finds the section whose virtual range holds rva. */
static bool find_section(const PeImage *image, DWORD rva, PeSection *found)
{
    for (DWORD i = 0; i < image->section_count; i++) {
        BYTE entry[PE_SECTION_SIZE];
        if (image->source->read(image->source->context, image->section_table + i * PE_SECTION_SIZE, entry,
                                sizeof entry) != 0)
            return false;
        PeSection s = {w16_ver_dword(entry + 12), w16_ver_dword(entry + 8), w16_ver_dword(entry + 16),
                       w16_ver_dword(entry + 20)};
        DWORD span = s.virtual_size > s.raw_size ? s.virtual_size : s.raw_size;
        if (rva >= s.virtual_address && (uint64_t)rva - s.virtual_address < span) {
            *found = s;
            return true;
        }
    }
    return false;
}

/* The file offset of count bytes that lie `into` bytes into a section, when
 * its raw data in the file holds them all. */
static bool section_offset(const PeImage *image, const PeSection *s, uint64_t into, DWORD count, DWORD *offset)
{
    if (into + count > s->raw_size)
        return false; /* not in the file: beyond the section's raw data */
    uint64_t at = (uint64_t)s->raw_offset + into;
    if (at + count > image->source->size)
        return false;
    *offset = (DWORD)at;
    return true;
}

/* Reads count bytes at an offset from the start of the resource directory.
 * The whole tree lies in the resource directory's own section, so one
 * section is enough for it (and a hostile tree costs no section searches). */
static bool read_resource(const PeImage *image, DWORD offset, void *buffer, DWORD count)
{
    uint64_t into = (uint64_t)image->resource_rva - image->resources.virtual_address + offset;
    DWORD file_offset;
    if (!section_offset(image, &image->resources, into, count, &file_offset))
        return false;
    return image->source->read(image->source->context, file_offset, buffer, count) == 0;
}

/* Finds, in the directory at dir_offset, the entry whose integer id is
 * `value` (or, by_index, the value-th entry) among those that are
 * subdirectories (want_directory) or data entries. Answers the offset it
 * points to. */
static bool find_entry(const PeImage *image, DWORD dir_offset, bool by_index, DWORD value, bool want_directory,
                       DWORD *target)
{
    BYTE dir[PE_RESOURCE_DIR_SIZE];
    if (!read_resource(image, dir_offset, dir, sizeof dir))
        return false;
    DWORD count = (DWORD)w16_ver_word(dir + 12) + w16_ver_word(dir + 14);
    DWORD seen = 0;   /* entries of the wanted kind passed so far */
    for (DWORD i = 0; i < count; i++) {
        BYTE entry[PE_RESOURCE_ENTRY_SIZE];
        uint64_t at = (uint64_t)dir_offset + PE_RESOURCE_DIR_SIZE + (uint64_t)i * PE_RESOURCE_ENTRY_SIZE;
        if (at > 0xFFFFFFFFu || !read_resource(image, (DWORD)at, entry, sizeof entry))
            return false;
        DWORD name = w16_ver_dword(entry);
        DWORD points_to = w16_ver_dword(entry + 4);
        if (((points_to & PE_HIGH_BIT) != 0) != want_directory)
            continue;
        if (by_index ? seen++ != value : ((name & PE_HIGH_BIT) != 0 || name != value))
            continue;
        *target = points_to & ~PE_HIGH_BIT;
        return true;
    }
    return false;
}

int w16_ver_find_pe(const W16ByteSource *source, DWORD pe_offset, const W16ResourceWanted *wanted, DWORD *offset,
                    DWORD *length)
{
    BYTE header[4 + PE_FILE_HEADER_SIZE];
    if (source->read(source->context, pe_offset, header, sizeof header) != 0)
        return W16_VER_NONE;
    if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0)
        return W16_VER_NONE;
    DWORD section_count = w16_ver_word(header + 4 + PE_SECTION_COUNT);
    DWORD optional_size = w16_ver_word(header + 4 + PE_OPTIONAL_SIZE);
    DWORD optional = pe_offset + 4 + PE_FILE_HEADER_SIZE;
    if (optional < pe_offset)
        return W16_VER_NONE;

    BYTE magic[2];
    if (optional_size < 2 || source->read(source->context, optional, magic, 2) != 0)
        return W16_VER_NONE;
    DWORD count_at, directories_at;
    if (w16_ver_word(magic) == PE_MAGIC_32) {
        count_at = PE_DIRECTORY_COUNT_32;
        directories_at = PE_DIRECTORIES_32;
    } else if (w16_ver_word(magic) == PE_MAGIC_64) {
        count_at = PE_DIRECTORY_COUNT_64;
        directories_at = PE_DIRECTORIES_64;
    } else {
        return W16_VER_NONE;
    }
    DWORD entry_at = directories_at + PE_RESOURCE_DIRECTORY * 8;
    if (optional_size < entry_at + 8)
        return W16_VER_NONE;
    BYTE field[8];
    if (source->read(source->context, optional + count_at, field, 4) != 0 ||
        w16_ver_dword(field) <= PE_RESOURCE_DIRECTORY)
        return W16_VER_NONE;
    if (source->read(source->context, optional + entry_at, field, 8) != 0)
        return W16_VER_NONE;

    PeImage image;
    image.source = source;
    image.resource_rva = w16_ver_dword(field);
    if (image.resource_rva == 0 || w16_ver_dword(field + 4) == 0)
        return W16_VER_NONE;
    image.section_table = optional + optional_size;
    image.section_count = section_count;
    if (image.section_table < optional || section_count == 0 ||
        (uint64_t)image.section_table + (uint64_t)section_count * PE_SECTION_SIZE > source->size)
        return W16_VER_NONE;
    if (!find_section(&image, image.resource_rva, &image.resources))
        return W16_VER_NONE;

    /* the type, then the name, then the first language */
    DWORD names, languages, data_entry;
    if (!find_entry(&image, 0, false, wanted->type, true, &names) ||
        !find_entry(&image, names, wanted->by_index, wanted->value, true, &languages) ||
        !find_entry(&image, languages, true, 0, false, &data_entry))
        return W16_VER_NONE;
    BYTE data[PE_DATA_ENTRY_SIZE];
    if (!read_resource(&image, data_entry, data, sizeof data))
        return W16_VER_NONE;
    DWORD data_rva = w16_ver_dword(data);
    DWORD data_size = w16_ver_dword(data + 4);
    if (data_size > wanted->max_length)
        data_size = wanted->max_length;
    PeSection data_section;
    DWORD file_offset;
    if (data_size == 0 || !find_section(&image, data_rva, &data_section) ||
        !section_offset(&image, &data_section, (uint64_t)data_rva - data_section.virtual_address, data_size,
                        &file_offset))
        return W16_VER_NONE;
    *offset = file_offset;
    *length = data_size;
    return W16_VER_OK;
}
