/*
 * version_file.cpp: finds the resources of an executable file and reads its
 * version resource, from memory or from a file named by a DOS path.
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

int w16_ver_find_resource(const W16ByteSource *source, const W16ResourceWanted *wanted, DWORD *offset,
                          DWORD *length, int *kind)
{
    BYTE mz[MZ_HEADER_SIZE];
    if (source->read(source->context, 0, mz, sizeof mz) != 0 || w16_ver_word(mz) != MZ_SIGNATURE)
        return W16_VER_NONE;
    DWORD new_header = w16_ver_dword(mz + MZ_NEW_HEADER);
    BYTE signature[2];
    if (new_header < MZ_HEADER_SIZE || source->read(source->context, new_header, signature, 2) != 0)
        return W16_VER_NONE;
    if (signature[0] == 'N' && signature[1] == 'E') {
        *kind = W16_VER_IMAGE_NE;
        return w16_ver_find_ne(source, new_header, wanted, offset, length);
    }
    if (signature[0] == 'P' && signature[1] == 'E') {
        *kind = W16_VER_IMAGE_PE;
        return w16_ver_find_pe(source, new_header, wanted, offset, length);
    }
    return W16_VER_NONE;
}

int w16_ver_read_image(const W16ByteSource *source, W16VersionInfo *info)
{
    const W16ResourceWanted version = {W16_VER_RT_VERSION, true, 0, W16_VER_RESOURCE_MAX};
    DWORD offset = 0, length = 0;
    int kind = 0;
    if (w16_ver_find_resource(source, &version, &offset, &length, &kind) != W16_VER_OK)
        return W16_VER_NONE;
    static BYTE resource[W16_VER_RESOURCE_MAX];
    if (length > sizeof resource)
        length = sizeof resource;
    if (source->read(source->context, offset, resource, length) != 0)
        return W16_VER_NONE;
    return kind == W16_VER_IMAGE_NE ? w16_ver_parse_block16(resource, length, info)
                                    : w16_ver_parse_block32(resource, length, info);
}

/* ---- bytes in memory ---------------------------------------------------- */

static int read_memory(void *context, DWORD offset, void *buffer, DWORD count)
{
    const W16MemorySource *m = (const W16MemorySource *)context;
    if (offset > m->size || count > m->size - offset)
        return 1;
    if (count)
        memcpy(buffer, m->data + offset, count);
    return 0;
}

void w16_ver_memory_source(const void *data, DWORD size, W16MemorySource *memory)
{
    memory->data = (const BYTE *)data;
    memory->size = data ? size : 0;
    memory->source = {read_memory, memory, memory->size};
}

int w16_ver_read_memory(const void *data, DWORD size, W16VersionInfo *info)
{
    W16MemorySource memory;
    w16_ver_memory_source(data, size, &memory);
    return w16_ver_read_image(&memory.source, info);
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

int w16_ver_open_file(LPCSTR dos_path, W16FileSource *file)
{
    file->file = _lopen(dos_path, OF_READ | OF_SHARE_DENY_NONE);
    if (file->file == HFILE_ERROR)
        return W16_VER_CANNOT_OPEN;
    LONG size = _llseek(file->file, 0, FILE_END);
    file->source = {read_file, &file->file, size > 0 ? (DWORD)size : 0};
    return W16_VER_OK;
}

void w16_ver_close_file(W16FileSource *file)
{
    if (file->file != HFILE_ERROR)
        _lclose(file->file);
    file->file = HFILE_ERROR;
}

int w16_ver_read_file(LPCSTR dos_path, W16VersionInfo *info)
{
    W16FileSource file;
    if (w16_ver_open_file(dos_path, &file) != W16_VER_OK)
        return W16_VER_CANNOT_OPEN;
    int result = file.source.size > 0 ? w16_ver_read_image(&file.source, info) : W16_VER_NONE;
    w16_ver_close_file(&file);
    return result;
}
