/*
 * ver_install_file.cpp: VerInstallFile, which installs a new copy of a file
 * unless the copy in use is newer or a different kind of file.
 *
 * Steps:
 *  1. Copy the source (source_dir\source_name) into a new temporary file of
 *     the destination directory, named "VERnnnn.TMP", and give it the
 *     source's DOS date and time.
 *  2. Find the copy in use: current_dir\dest_name when that file exists,
 *     else dest_dir\dest_name when that one does (the file about to be
 *     replaced is a copy in use as well).
 *  3. Unless VIFF_FORCEINSTALL is given, compare the version resources of
 *     the new file and of the copy in use (when both have one) and refuse
 *     the new file with VIF_SRCOLD, VIF_DIFFLANG, VIF_DIFFCODEPG,
 *     VIF_DIFFTYPE (each with VIF_MISMATCH), or with VIF_WRITEPROT when the
 *     copy in use or the destination file is read-only. A refusal leaves the temporary file:
 *     VIF_TEMPFILE, and its name (without directory) in temp_file.
 *  4. Else replace the destination: the old file is first renamed aside, the
 *     temporary file renamed to the destination name, and only then is the
 *     old file deleted; when the second rename fails the old file is put
 *     back, so a failed install never loses it.
 *  5. Delete the copy in use when it lies elsewhere than the destination,
 *     unless VIFF_DONTDELETEOLD (VIF_CANNOTDELETECUR when that fails).
 *
 * Failures from 0x100 up: VIF_CANNOTREADSRC (source missing or unreadable),
 * VIF_CANNOTCREATE (no temporary file in the destination directory, for
 * example because it does not exist), VIF_OUTOFSPACE (a short write), both
 * of the latter removing the temporary file again; VIF_CANNOTDELETE (the
 * old destination cannot be moved aside) and VIF_CANNOTRENAME (the new file
 * cannot take its name), both leaving the temporary file (VIF_TEMPFILE).
 * When temp_file is too small for the name, VIF_BUFFTOOSMALL is added, the
 * buffer receives an empty string and *temp_file_length the size needed.
 */
#include "version_internal.h"

#include "../trace.h"

#include <cstdio>
#include <cstring>

/* Attempts at a free temporary name before giving up. */
#define TEMP_NAME_ATTEMPTS 0x1000
/* Bytes copied per read. */
#define COPY_CHUNK 0x2000

static BYTE copy_buffer[COPY_CHUNK];
static unsigned temp_name_counter;

/* Makes a name "<stem>nnnn.<ext>" that no file of dir has yet. */
static bool unused_name(LPCSTR dir, LPCSTR stem, LPCSTR ext, char *name, size_t name_size, char *path,
                        size_t path_size)
{
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; attempt++) {
        unsigned number = temp_name_counter++ & 0xFFFF;
        snprintf(name, name_size, "%s%04X.%s", stem, number, ext);
        if (!w16_ver_join(path, path_size, dir, name))
            return false;
        if (_dos_access(path, DOS_ACCESS_EXISTS) != 0)
            return true;
    }
    return false;
}

/* Copies the open source into the new file; 0 or the VIF_ failure bit. */
static DWORD copy_contents(HFILE source, HFILE target)
{
    for (;;) {
        UINT got = _lread(source, copy_buffer, sizeof copy_buffer);
        if (got == (UINT)HFILE_ERROR)
            return VIF_CANNOTREADSRC;
        if (got == 0)
            return 0;
        if (_lwrite(target, copy_buffer, got) != got)
            return VIF_OUTOFSPACE;
    }
}

/* Step 1: the temporary copy of the source. */
static DWORD make_temp_copy(LPCSTR source_path, LPCSTR dest_dir, char *temp_name, size_t temp_name_size,
                            char *temp_path, size_t temp_path_size)
{
    HFILE source = _lopen(source_path, OF_READ);
    if (source == HFILE_ERROR)
        return VIF_CANNOTREADSRC;
    if (!w16_ver_is_dir(dest_dir) ||
        !unused_name(dest_dir, "VER", "TMP", temp_name, temp_name_size, temp_path, temp_path_size)) {
        _lclose(source);
        return VIF_CANNOTCREATE;
    }
    HFILE target = _lcreat(temp_path, 0);
    if (target == HFILE_ERROR) {
        _lclose(source);
        return VIF_CANNOTCREATE;
    }
    DWORD failure = copy_contents(source, target);
    UINT date = 0, time = 0;
    if (!failure && _dos_getftime(source, &date, &time) == 0)
        _dos_setftime(target, date, time);
    _lclose(source);
    if (_lclose(target) == HFILE_ERROR && !failure)
        failure = VIF_OUTOFSPACE;
    if (failure)
        _dos_delete(temp_path);
    return failure;
}

static bool is_read_only(LPCSTR path)
{
    UINT attributes = 0;
    return _dos_getfileattr(path, &attributes) == 0 && (attributes & _A_RDONLY) != 0;
}

/* Step 4: puts the temporary file in place of the destination. */
static DWORD replace_destination(LPCSTR temp_path, LPCSTR dest_path, LPCSTR dest_dir)
{
    if (!w16_ver_is_file(dest_path))
        return _dos_rename(temp_path, dest_path) == 0 ? 0 : VIF_CANNOTRENAME;

    UINT attributes = 0;
    _dos_getfileattr(dest_path, &attributes);
    char aside_name[16], aside_path[W16_VER_PATH_MAX];
    if (!unused_name(dest_dir, "VER", "OLD", aside_name, sizeof aside_name, aside_path, sizeof aside_path))
        return VIF_CANNOTDELETE;
    _dos_setfileattr(dest_path, _A_NORMAL);
    if (_dos_rename(dest_path, aside_path) != 0) {
        _dos_setfileattr(dest_path, attributes);
        return VIF_CANNOTDELETE;
    }
    if (_dos_rename(temp_path, dest_path) != 0) {
        _dos_rename(aside_path, dest_path);
        _dos_setfileattr(dest_path, attributes);
        return VIF_CANNOTRENAME;
    }
    _dos_delete(aside_path);
    return 0;
}

/* Gives the caller the temporary file's name. */
static DWORD hand_back_temp(LPCSTR temp_name, LPSTR temp_file, UINT *temp_file_length)
{
    size_t needed = strlen(temp_name) + 1;
    UINT room = temp_file && temp_file_length ? *temp_file_length : 0;
    if (temp_file_length)
        *temp_file_length = (UINT)needed;
    if (needed > room) {
        if (room > 0)
            temp_file[0] = 0;
        return VIF_TEMPFILE | VIF_BUFFTOOSMALL;
    }
    memcpy(temp_file, temp_name, needed);
    return VIF_TEMPFILE;
}

void w16_ver_copy_in_use(const W16VerFiles *files, LPCSTR current_dir, LPCSTR dest_name, LPCSTR dest_path,
                         char *current_path, size_t current_size, bool *elsewhere)
{
    *elsewhere = false;
    if (current_dir && *current_dir && w16_ver_join(current_path, current_size, current_dir, dest_name) &&
        files->is_file(files->context, current_path)) {
        *elsewhere = !w16_ver_same_path(current_path, dest_path);
    } else if (files->is_file(files->context, dest_path) && strlen(dest_path) < current_size) {
        memcpy(current_path, dest_path, strlen(dest_path) + 1);
    } else if (current_size > 0) {
        current_path[0] = 0;
    }
}

DWORD w16_ver_refuse(const W16VersionInfo *new_file, const W16VersionInfo *in_use)
{
    return new_file && in_use ? w16_ver_compare(new_file, in_use) : 0;
}

static DWORD install(UINT flags, LPCSTR source_path, LPCSTR dest_name, LPCSTR dest_dir, LPCSTR current_dir,
                     LPSTR temp_file, UINT *temp_file_length, char *temp_name, size_t temp_name_size)
{
    char dest_path[W16_VER_PATH_MAX], temp_path[W16_VER_PATH_MAX];
    if (!w16_ver_join(dest_path, sizeof dest_path, dest_dir, dest_name))
        return VIF_CANNOTCREATE;
    DWORD failure = make_temp_copy(source_path, dest_dir, temp_name, temp_name_size, temp_path, sizeof temp_path);
    if (failure)
        return failure;

    /* Step 2: the copy in use. */
    char current_path[W16_VER_PATH_MAX];
    bool in_use_elsewhere = false;
    w16_ver_copy_in_use(&w16_ver_machine_files, current_dir, dest_name, dest_path, current_path,
                        sizeof current_path, &in_use_elsewhere);

    /* Step 3: the comparison. */
    if ((flags & VIFF_FORCEINSTALL) == 0) {
        W16VersionInfo new_info, old_info;
        bool versions = *current_path && w16_ver_read_file(temp_path, &new_info) == W16_VER_OK &&
                        w16_ver_read_file(current_path, &old_info) == W16_VER_OK;
        DWORD refused = w16_ver_refuse(versions ? &new_info : nullptr, versions ? &old_info : nullptr);
        if ((*current_path && is_read_only(current_path)) || (w16_ver_is_file(dest_path) && is_read_only(dest_path)))
            refused |= VIF_WRITEPROT;
        if (refused)
            return refused | hand_back_temp(temp_name, temp_file, temp_file_length);
    }

    /* Step 4: the replacement. */
    failure = replace_destination(temp_path, dest_path, dest_dir);
    if (failure)
        return failure | hand_back_temp(temp_name, temp_file, temp_file_length);

    /* Step 5: the old copy elsewhere. */
    if (in_use_elsewhere && (flags & VIFF_DONTDELETEOLD) == 0) {
        _dos_setfileattr(current_path, _A_NORMAL);
        if (_dos_delete(current_path) != 0)
            return VIF_CANNOTDELETECUR;
    }
    temp_name[0] = 0;
    return 0;
}

DWORD VerInstallFile(UINT flags, LPCSTR source_name, LPCSTR dest_name, LPCSTR source_dir, LPCSTR dest_dir,
                     LPCSTR current_dir, LPSTR temp_file, UINT *temp_file_length)
{
    char source_path[W16_VER_PATH_MAX] = "";
    char dest_path[W16_VER_PATH_MAX] = "";
    char temp_name[16] = "";
    DWORD result;
    if (!source_name || !dest_name || !*dest_name || !dest_dir ||
        !w16_ver_join(source_path, sizeof source_path, source_dir, source_name))
        result = VIF_CANNOTREADSRC;
    else
        result = install(flags, source_path, dest_name, dest_dir, current_dir, temp_file, temp_file_length,
                         temp_name, sizeof temp_name);
    if ((result & VIF_TEMPFILE) == 0)
        temp_name[0] = 0;
    if (dest_name && dest_dir)
        w16_ver_join(dest_path, sizeof dest_path, dest_dir, dest_name);
    w16_trace("verinstallfile src=%s dest=%s result=0x%lX tmp=%s", w16_quote(source_path).c_str(),
              w16_quote(dest_path).c_str(), (unsigned long)result, w16_quote(temp_name).c_str());
    return result;
}
