/*
 * version_paths.cpp: the DOS path handling of VerFindFile and VerInstallFile.
 *
 * Directory values carry no trailing backslash, a bare drive ("C:") standing
 * for its root; joining a directory and a file name inserts the backslash.
 * Comparisons go through the kernel's full form of a path, so "c:\windows\"
 * and "C:\WINDOWS" are the same directory.
 */
#include "version_internal.h"

#include "../kernel/kernel_internal.h"

#include <cstring>

bool w16_ver_trim_dir(char *out, size_t size, LPCSTR dir)
{
    if (!dir)
        dir = "";
    size_t length = strlen(dir);
    while (length > 0 && dir[length - 1] == '\\' && !(length == 1))
        length--;
    if (length + 1 > size)
        return false;
    memcpy(out, dir, length);
    out[length] = 0;
    return true;
}

bool w16_ver_join(char *out, size_t size, LPCSTR dir, LPCSTR name)
{
    if (!dir)
        dir = "";
    if (!name)
        name = "";
    size_t dir_length = strlen(dir);
    size_t name_length = strlen(name);
    bool separator = dir_length > 0 && dir[dir_length - 1] != '\\';
    size_t total = dir_length + (separator ? 1 : 0) + name_length;
    if (total + 1 > size)
        return false;
    memcpy(out, dir, dir_length);
    if (separator)
        out[dir_length] = '\\';
    memcpy(out + dir_length + (separator ? 1 : 0), name, name_length);
    out[total] = 0;
    return true;
}

/* A bare drive stands for its root: "X:" is looked at as "X:\". */
static std::string root_of_bare_drive(LPCSTR path)
{
    std::string p = path;
    if (p.size() == 2 && p[1] == ':')
        p += '\\';
    return p;
}

/* The full form of a path without a trailing backslash ("X:\" becomes
 * "X:"), in upper case. */
static bool comparable(LPCSTR path, std::string &out)
{
    if (!path || !*path || !w16_dos_full_path(root_of_bare_drive(path).c_str(), out))
        return false;
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return true;
}

bool w16_ver_same_path(LPCSTR a, LPCSTR b)
{
    std::string full_a, full_b;
    if (!comparable(a, full_a) || !comparable(b, full_b))
        return false;
    return full_a == full_b;
}

bool w16_ver_is_file(LPCSTR path)
{
    UINT attributes = 0;
    return path && *path && _dos_getfileattr(path, &attributes) == 0 && (attributes & _A_SUBDIR) == 0;
}

bool w16_ver_is_dir(LPCSTR path)
{
    UINT attributes = 0;
    return path && *path && _dos_getfileattr(root_of_bare_drive(path).c_str(), &attributes) == 0 &&
           (attributes & _A_SUBDIR) != 0;
}
