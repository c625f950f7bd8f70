/*
 * version_file.cpp: reads the version resource of an executable file, from
 * memory or from a file named by a DOS path.
 *
 * Format notes. Every Windows executable starts with an MZ header whose
 * DWORD at 0x3C (e_lfanew) gives the offset of the new header: "NE" for a
 * 16-bit executable, "PE\0\0" for a 32-bit one. Anything else (a plain DOS
 * program, a data file, a VxD) has no version resource that is read here.
 */
#include "version_internal.h"

#include <cstring>

#define MZ_SIGNATURE 0x5A4D          /* "MZ" */
#define MZ_NEW_HEADER 0x3C
#define MZ_HEADER_SIZE 0x40

int w16_ver_read_image(const W16ByteSource *source, W16VersionInfo *info)
{
    BYTE mz[MZ_HEADER_SIZE];
    if (source->read(source->context, 0, mz, sizeof mz) != 0 || w16_ver_word(mz) != MZ_SIGNATURE)
        return W16_VER_NONE;
    DWORD new_header = w16_ver_dword(mz + MZ_NEW_HEADER);
    BYTE signature[2];
    if (new_header < MZ_HEADER_SIZE || source->read(source->context, new_header, signature, 2) != 0)
        return W16_VER_NONE;

    DWORD offset = 0, length = 0;
    int found;
    bool is_ne = signature[0] == 'N' && signature[1] == 'E';
    if (is_ne)
        found = w16_ver_find_ne(source, new_header, &offset, &length);
    else if (signature[0] == 'P' && signature[1] == 'E')
        found = w16_ver_find_pe(source, new_header, &offset, &length);
    else
        return W16_VER_NONE;
    if (found != W16_VER_OK)
        return W16_VER_NONE;

    static BYTE resource[W16_VER_RESOURCE_MAX];
    if (length > sizeof resource)
        length = sizeof resource;
    if (source->read(source->context, offset, resource, length) != 0)
        return W16_VER_NONE;
    return is_ne ? w16_ver_parse_block16(resource, length, info) : w16_ver_parse_block32(resource, length, info);
}

/* ---- bytes in memory ---------------------------------------------------- */

struct MemoryBytes {
    const BYTE *data;
    DWORD size;
};

static int read_memory(void *context, DWORD offset, void *buffer, DWORD count)
{
    const MemoryBytes *m = (const MemoryBytes *)context;
    if (offset > m->size || count > m->size - offset)
        return 1;
    if (count)
        memcpy(buffer, m->data + offset, count);
    return 0;
}

int w16_ver_read_memory(const void *data, DWORD size, W16VersionInfo *info)
{
    MemoryBytes m = {(const BYTE *)data, data ? size : 0};
    W16ByteSource source = {read_memory, &m, m.size};
    return w16_ver_read_image(&source, info);
}

/* ---- a file through the KERNEL file calls --------------------------------- */

static int read_file(void *context, DWORD offset, void *buffer, DWORD count)
{
    HFILE file = *(const HFILE *)context;
    if (offset > 0x7FFFFFFFu || _llseek(file, (LONG)offset, FILE_BEGIN) != (LONG)offset)
        return 1;
    BYTE *out = (BYTE *)buffer;
    while (count > 0) {
        UINT chunk = count > 0x8000 ? 0x8000 : (UINT)count;
        UINT got = _lread(file, out, chunk);
        if (got != chunk)
            return 1;
        out += chunk;
        count -= chunk;
    }
    return 0;
}

int w16_ver_read_file(LPCSTR dos_path, W16VersionInfo *info)
{
    HFILE file = _lopen(dos_path, OF_READ | OF_SHARE_DENY_NONE);
    if (file == HFILE_ERROR)
        return W16_VER_CANNOT_OPEN;
    LONG size = _llseek(file, 0, FILE_END);
    int result = W16_VER_NONE;
    if (size > 0) {
        W16ByteSource source = {read_file, &file, (DWORD)size};
        result = w16_ver_read_image(&source, info);
    }
    _lclose(file);
    return result;
}
