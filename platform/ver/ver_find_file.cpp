/*
 * ver_find_file.cpp: VerFindFile, which says where a file should be
 * installed and where a copy of it already lies.
 *
 * Destination: a shared file (VFFF_ISSHAREDFILE) belongs in the system
 * directory; any other file in the application directory, or, when none is
 * given, in the Windows directory (the argument, else the machine's own).
 *
 * Copy in use: the first existing file of that name in the directories that
 * Windows would load it from. For a shared file these are the system
 * directory, the Windows directory and the application directory, in that
 * order. A file that is not shared is looked for only in its destination:
 * a file of the same name in the Windows or system directory belongs to
 * something else, and reporting it would make VerInstallFile delete it.
 * Only directories of the emulated drives are searched, never the host's
 * PATH.
 *
 * Answers: each buffer receives its directory, without a trailing backslash,
 * and its length field the bytes needed (terminator included). A buffer too
 * small receives an empty string (when it has room for that) and the answer
 * has VFF_BUFFTOOSMALL; no byte is written past the given length.
 */
#include "version_internal.h"

#include "../trace.h"

#include <cstring>

/* The file-name part of a name that may carry a directory. */
static LPCSTR name_part(LPCSTR file_name)
{
    LPCSTR name = file_name;
    for (LPCSTR p = file_name; *p; p++)
        if (*p == '\\' || *p == ':')
            name = p + 1;
    return name;
}

/* Stores an answer, or reports that its buffer is too small. */
static DWORD store_answer(LPSTR buffer, UINT *length, LPCSTR answer)
{
    size_t needed = strlen(answer) + 1;
    UINT room = length ? *length : 0;
    if (!buffer)
        room = 0;
    if (length)
        *length = (UINT)needed;
    if (needed > room) {
        if (room > 0)
            buffer[0] = 0;
        return VFF_BUFFTOOSMALL;
    }
    memcpy(buffer, answer, needed);
    return 0;
}

static bool machine_is_file(void *, LPCSTR dos_path) { return w16_ver_is_file(dos_path); }

const W16VerFiles w16_ver_machine_files = {machine_is_file, nullptr};

/* Whether dir\name is an existing file. */
static bool lies_in(const W16VerFiles *files, LPCSTR dir, LPCSTR name)
{
    char path[W16_VER_PATH_MAX];
    return *dir && w16_ver_join(path, sizeof path, dir, name) && files->is_file(files->context, path);
}

/* Copies text into a buffer of size bytes, cut to fit. */
static void copy_cut(char *out, size_t size, LPCSTR text)
{
    if (size == 0)
        return;
    size_t n = strlen(text);
    if (n > size - 1)
        n = size - 1;
    memcpy(out, text, n);
    out[n] = 0;
}

DWORD w16_ver_find(const W16VerFiles *files, UINT flags, LPCSTR file_name, LPCSTR windows_dir, LPCSTR app_dir,
                   char *found_dir, size_t found_size, char *destination_dir, size_t destination_size)
{
    char system[W16_VER_PATH_MAX] = "";
    char windows[W16_VER_PATH_MAX] = "";
    char application[W16_VER_PATH_MAX] = "";
    char machine_dir[W16_VER_PATH_MAX];

    GetSystemDirectory(machine_dir, sizeof machine_dir);
    w16_ver_trim_dir(system, sizeof system, machine_dir);
    if (!windows_dir || !*windows_dir || !w16_ver_trim_dir(windows, sizeof windows, windows_dir)) {
        GetWindowsDirectory(machine_dir, sizeof machine_dir);
        w16_ver_trim_dir(windows, sizeof windows, machine_dir);
    }
    if (app_dir && !w16_ver_trim_dir(application, sizeof application, app_dir))
        application[0] = 0;
    LPCSTR name = name_part(file_name ? file_name : "");

    bool shared = (flags & VFFF_ISSHAREDFILE) != 0;
    LPCSTR destination = shared ? system : (*application ? application : windows);
    LPCSTR found = "";
    if (*name) {
        if (shared) {
            LPCSTR order[] = {system, windows, application};
            for (LPCSTR dir : order) {
                if (lies_in(files, dir, name)) {
                    found = dir;
                    break;
                }
            }
        } else if (lies_in(files, destination, name)) {
            found = destination;
        }
    }
    copy_cut(found_dir, found_size, found);
    copy_cut(destination_dir, destination_size, destination);
    return *found && !w16_ver_same_path(found, destination) ? VFF_CURNEDEST : 0;
}

DWORD VerFindFile(UINT flags, LPCSTR file_name, LPCSTR windows_dir, LPCSTR app_dir, LPSTR current_dir,
                  UINT *current_dir_length, LPSTR dest_dir, UINT *dest_dir_length)
{
    char found[W16_VER_PATH_MAX], destination[W16_VER_PATH_MAX];
    DWORD result = w16_ver_find(&w16_ver_machine_files, flags, file_name, windows_dir, app_dir, found, sizeof found,
                                destination, sizeof destination);
    result |= store_answer(current_dir, current_dir_length, found);
    result |= store_answer(dest_dir, dest_dir_length, destination);

    w16_trace("verfindfile flags=%u file=%s cur=%s dest=%s result=0x%X", (unsigned)flags,
              w16_quote(file_name).c_str(), w16_quote(found).c_str(), w16_quote(destination).c_str(),
              (unsigned)result);
    return result;
}
