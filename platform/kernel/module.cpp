/*
 * module.cpp: the program file, the Windows and system directories,
 * temporary files and the error mode.
 *
 * The Windows directory is C:\WINDOWS, the system directory
 * C:\WINDOWS\SYSTEM and temporary files go to C:\WINDOWS\TEMP, all in the
 * prefix's drive C. A temporary name has the Windows form ~PPPUUUU.TMP:
 * a tilde, the first three characters of the prefix and four hex digits.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../journal/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define W16_TEMP_NAME_SIZE 144   /* Windows' documented size of the answer buffer */

static UINT error_mode;
static UINT next_unique;         /* where the search for a free unique number goes on */

/* Copies text into a caller's buffer of size bytes, truncating; returns the
 * number of characters stored. */
static int copy_out(const std::string &text, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    size_t n = text.size() < (size_t)size ? text.size() : (size_t)size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return (int)n;
}

int GetModuleFileName(HINSTANCE instance, LPSTR buffer, int size)
{
    std::string dos;
    if (!w16_library_dos_path(instance, dos))
        dos = w16_module_dos_path();
    return copy_out(dos, buffer, size);
}

/* As Windows: the length without terminator, or the size needed when the
 * buffer is too small (then nothing is stored). */
static UINT copy_directory(const char *dir, LPSTR buffer, UINT size)
{
    w16_prefix();
    UINT n = (UINT)strlen(dir);
    if (!buffer || size <= n)
        return (UINT)(n + 1);
    memcpy(buffer, dir, n + 1);
    return n;
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size) { return copy_directory(W16_WINDOWS_DIR, buffer, size); }

UINT GetSystemDirectory(LPSTR buffer, UINT size) { return copy_directory(W16_SYSTEM_DIR, buffer, size); }

BYTE GetTempDrive(char) { return 'C'; }

UINT SetErrorMode(UINT mode)
{
    UINT previous = error_mode;
    error_mode = mode;
    return previous;
}

/* The name for one unique number: directory, backslash, ~PPPUUUU.TMP. */
static std::string temp_name(const std::string &dir, LPCSTR prefix, UINT unique)
{
    std::string name = dir;
    if (name.back() != '\\')
        name += '\\';
    name += '~';
    for (int i = 0; prefix && i < 3 && prefix[i]; i++)
        name += prefix[i];
    char digits[5];
    snprintf(digits, sizeof digits, "%04X", (unsigned)unique);
    return name + digits + ".TMP";
}

int GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR temp_file_name)
{
    if (!temp_file_name)
        return 0;
    std::string dir = W16_TEMP_DIR;
    if (drive & TF_FORCEDRIVE) {
        char letter = (char)(drive & 0x7F);
        if (letter >= 'a' && letter <= 'z')
            letter = (char)(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z')
            return 0;
        dir = std::string(1, letter) + ":\\";
    }
    w16_prefix();
    if (unique != 0) {
        copy_out(temp_name(dir, prefix, unique), temp_file_name, W16_TEMP_NAME_SIZE);
        return unique;
    }
    /* Start from the clock, as Windows does, and take the first free number. */
    if (next_unique == 0)
        next_unique = (UINT)((time(nullptr) ^ getpid()) & 0xFFFF);
    for (unsigned tries = 0; tries < 0xFFFF; tries++) {
        UINT candidate = next_unique++;
        if (candidate == 0)
            continue;
        std::string name = temp_name(dir, prefix, candidate);
        std::string host;
        if (!w16_dos_to_host_for_write(name.c_str(), "create", host) || w16_fault_open_fails(name))
            return 0;
        /* The record hears of a name that is free, just before it is taken. */
        struct stat st;
        bool recording = w16_journal_recording() && lstat(host.c_str(), &st) != 0;
        if (recording)
            w16_journal_create(host, name);
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && recording)
            w16_journal_create_failed(host);
        if (fd >= 0) {
            close(fd);
            w16_note_temp_file(host);
            copy_out(name, temp_file_name, W16_TEMP_NAME_SIZE);
            return candidate;
        }
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}
