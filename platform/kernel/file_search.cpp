/*
 * file_search.cpp: finds a program or library file the way Windows does.
 *
 * A name with a drive or a backslash is taken as given. A bare name is
 * looked for in the current directory, the Windows directory, the system
 * directory, (for libraries) the program file's directory, and then the
 * directories of the host's PATH, matching names without regard to case.
 * A name without an extension is tried as written and with the default
 * extension (".EXE" for programs, ".DLL" for libraries).
 *
 * A file on a disk image is found as on any drive, with no host path: a
 * Windows program or DLL there is told as one (it cannot run), and no host
 * code is ever taken from an image.
 *
 * The libraries the program loads for itself are looked for only in the
 * Windows and system directories of the prefix: a file of that name in the
 * current directory (a downloads folder, say) or on PATH is never loaded.
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

static bool is_regular_file(const std::string &host)
{
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static bool try_dos(const std::string &dos, std::string &host_path, std::string &dos_path)
{
    std::string host;
    W16DosPath parsed;
    UINT attributes = 0;
    if (w16_dos_to_host(dos.c_str(), host)) {
        if (!is_regular_file(host))
            return false;
        host_path = host;
        dos_path = w16_host_to_dos(host);  /* with the names as the host spells them */
        return true;
    }
    /* A file on a disk image: it is there, though no host path leads to it. */
    if (!w16_parse_dos_path(dos.c_str(), parsed) || !w16_is_image_drive(parsed.drive) ||
        w16_image_attributes(parsed, &attributes) != 0 || (attributes & _A_SUBDIR))
        return false;
    host_path.clear();
    dos_path = w16_format_dos_path(parsed);
    return true;
}

static std::string directory_of(const std::string &dos)
{
    size_t slash = dos.find_last_of('\\');
    if (slash == std::string::npos)
        return dos;
    return slash <= 2 ? dos.substr(0, 3) : dos.substr(0, slash);
}

/* The names to try: as given, and with the default extension when the
 * file name has none. */
static std::vector<std::string> names_to_try(const std::string &given, const char *default_extension)
{
    std::vector<std::string> names = {given};
    size_t last_slash = given.find_last_of('\\');
    std::string base = last_slash == std::string::npos ? given : given.substr(last_slash + 1);
    if (base.find('.') == std::string::npos && default_extension)
        names.push_back(given + default_extension);
    return names;
}

static bool is_bare_name(const std::string &name)
{
    return name.find('\\') == std::string::npos && name.find(':') == std::string::npos;
}

/* The first of the names found in one of the DOS directories, in order. */
static bool try_dirs(const std::vector<std::string> &dirs, const std::vector<std::string> &names,
                     std::string &host_path, std::string &dos_path)
{
    for (const std::string &dir : dirs) {
        std::string sep = dir.back() == '\\' ? "" : "\\";
        for (const std::string &n : names)
            if (try_dos(dir + sep + n, host_path, dos_path))
                return true;
    }
    return false;
}

/* Whether one of the names is a stand-in's, the only files of a Windows
 * directory as the prefix makes it. */
static bool names_a_standin(const std::vector<std::string> &names)
{
    for (const std::string &n : names)
        for (size_t i = 0; const char *standin = w16_standin_name(i); i++)
            if (strcasecmp(n.c_str(), standin) == 0)
                return true;
    return false;
}

bool w16_search_system_file(const char *name, const char *default_extension, std::string &host_path,
                            std::string &dos_path)
{
    if (!name || !*name || !is_bare_name(name))
        return false;
    std::vector<std::string> names = names_to_try(name, default_extension);
    /* A Windows directory this run has just made has no other file to find. */
    if (w16_windows_dir_as_made() && !names_a_standin(names))
        return false;
    return try_dirs({W16_WINDOWS_DIR, W16_SYSTEM_DIR}, names, host_path, dos_path);
}

bool w16_search_file(const char *name, const char *default_extension, bool program_dir, std::string &host_path,
                     std::string &dos_path)
{
    if (!name || !*name)
        return false;
    std::string given = name;
    std::vector<std::string> names = names_to_try(given, default_extension);
    if (!is_bare_name(given)) {
        for (const std::string &n : names)
            if (try_dos(n, host_path, dos_path))
                return true;
        return false;
    }
    std::vector<std::string> dirs = {w16_current_dir(), W16_WINDOWS_DIR, W16_SYSTEM_DIR};
    if (program_dir && !w16_module_dos_path().empty())
        dirs.push_back(directory_of(w16_module_dos_path()));
    if (try_dirs(dirs, names, host_path, dos_path))
        return true;
    const char *path = getenv("PATH");
    std::string all = path ? path : "", dir;
    for (size_t i = 0; i <= all.size(); i++) {
        if (i < all.size() && all[i] != ':') {
            dir += all[i];
            continue;
        }
        if (!dir.empty()) {
            for (const std::string &n : names) {
                std::string found;
                if (n.find('/') == std::string::npos && w16_find_entry_nocase(dir, n, found) &&
                    is_regular_file(dir + "/" + found)) {
                    host_path = dir + "/" + found;
                    dos_path = w16_host_to_dos(host_path);
                    return true;
                }
            }
        }
        dir.clear();
    }
    return false;
}
