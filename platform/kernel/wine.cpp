/*
 * wine.cpp: Windows programs, which the host cannot run itself, started
 * through Wine.
 *
 * A Windows program is an MZ executable whose new-header offset (the DWORD
 * at 0x3C) leads to "NE" (16-bit) or "PE\0\0" (32- and 64-bit); a plain DOS
 * program has neither and is not one. The Wine that runs it is the program
 * W16_WINE names (a path, or a name looked for on PATH), else "wine" on
 * PATH. Wine gets our prefix as WINEPREFIX: the prefix has Wine's layout
 * (dosdevices/ with the drive links, drive_c/), so every DOS path means to
 * Wine what it means to us, and the program and its arguments are handed
 * to Wine as the DOS command line gives them. A window to be shown
 * maximised or minimised goes through Wine's own "start /max" or
 * "start /min", which passes the show mode on to the program.
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern char **environ;

#define MZ_NEW_HEADER 0x3C              /* e_lfanew: where the new header is */
#define MZ_HEADER_SIZE 0x40
#define WINE_DEFAULT "wine"
#define WINE_PREFIX_VARIABLE "WINEPREFIX"
#define WINE_START "start"              /* Wine's program that starts another one as asked */

static bool read_at(int fd, off_t offset, unsigned char *buffer, size_t count)
{
    return pread(fd, buffer, count, offset) == (ssize_t)count;
}

/* What kind of Windows program the file open as fd is. */
static int image_kind_of(int fd)
{
    unsigned char mz[MZ_HEADER_SIZE], signature[4];
    int kind = W16_IMAGE_NONE;
    if (read_at(fd, 0, mz, sizeof mz) && mz[0] == 'M' && mz[1] == 'Z') {
        uint32_t new_header = (uint32_t)mz[MZ_NEW_HEADER] | (uint32_t)mz[MZ_NEW_HEADER + 1] << 8 |
                              (uint32_t)mz[MZ_NEW_HEADER + 2] << 16 | (uint32_t)mz[MZ_NEW_HEADER + 3] << 24;
        if (new_header >= MZ_HEADER_SIZE && read_at(fd, (off_t)new_header, signature, sizeof signature)) {
            if (signature[0] == 'N' && signature[1] == 'E')
                kind = W16_IMAGE_NE;
            else if (memcmp(signature, "PE\0\0", 4) == 0)
                kind = W16_IMAGE_PE;
        }
    }
    return kind;
}

int w16_windows_image_kind(const std::string &host_path)
{
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return W16_IMAGE_NONE;
    int kind = image_kind_of(fd);
    close(fd);
    return kind;
}

int w16_found_file_image_kind(const std::string &host_path, const std::string &dos_path)
{
    if (!host_path.empty())
        return w16_windows_image_kind(host_path);
    HFILE file = _lopen(dos_path.c_str(), OF_READ);
    if (file == HFILE_ERROR)
        return W16_IMAGE_NONE;
    W16OpenFile *entry = w16_open_file(file);
    int kind = entry ? image_kind_of(entry->fd) : W16_IMAGE_NONE;
    _lclose(file);
    return kind;
}

const char *w16_image_kind_name(int kind)
{
    return kind == W16_IMAGE_NE ? "NE" : kind == W16_IMAGE_PE ? "PE" : "none";
}

bool w16_find_wine(std::string &wine, std::string &reason)
{
    const char *setting = getenv("W16_WINE");
    if (setting && *setting) {
        if (w16_find_host_program(setting, wine))
            return true;
        reason = std::string("W16_WINE names no program that can run: ") + setting;
        return false;
    }
    if (w16_find_host_program(WINE_DEFAULT, wine))
        return true;
    reason = "there is no wine on PATH";
    return false;
}

std::vector<std::string> w16_wine_environment(std::string &prefix)
{
    std::vector<std::string> env;
    const size_t name_length = strlen(WINE_PREFIX_VARIABLE);
    for (char **e = environ; e && *e; e++)
        if (strncmp(*e, WINE_PREFIX_VARIABLE, name_length) != 0 || (*e)[name_length] != '=')
            env.push_back(*e);
    /* Wine wants an absolute prefix; W16PREFIX may be relative. */
    prefix = w16_prefix();
    char *absolute = realpath(prefix.c_str(), nullptr);
    if (absolute) {
        prefix = absolute;
        free(absolute);
    }
    env.push_back(std::string(WINE_PREFIX_VARIABLE) + "=" + prefix);
    return env;
}

std::vector<std::string> w16_wine_command(const std::string &wine, UINT show, const char *&window)
{
    std::vector<std::string> words = {wine};
    window = "normal";
    if (show == SW_SHOWMAXIMIZED)
        window = "max";
    else if (show == SW_SHOWMINIMIZED || show == SW_MINIMIZE)
        window = "min";
    else
        return words;
    words.push_back(WINE_START);
    words.push_back(std::string("/") + window);
    return words;
}
