/*
 * file_search.cpp: finds a program or library file the way Windows does.
 *
 * A name with a drive or a backslash is taken as given. A bare name is
 * looked for in the current directory, the Windows directory, the system
 * directory, (for libraries) the program file's directory, and then the
 * directories of the host's PATH, matching names without regard to case.
 * A name without an extension is tried as written and with the default
 * extension (".EXE" for programs, ".DLL" for libraries).
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

static bool is_regular_file(const std::string &host)
{
    struct stat st;
    return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

static bool try_dos(const std::string &dos, std::string &host_path, std::string &dos_path)
{
    std::string host;
    if (!w16_dos_to_host(dos.c_str(), host) || !is_regular_file(host))
        return false;
    host_path = host;
    dos_path = w16_host_to_dos(host);  /* with the names as the host spells them */
    return true;
}

static std::string directory_of(const std::string &dos)
{
    size_t slash = dos.find_last_of('\\');
    if (slash == std::string::npos)
        return dos;
    return slash <= 2 ? dos.substr(0, 3) : dos.substr(0, slash);
}

bool w16_search_file(const char *name, const char *default_extension, bool program_dir, std::string &host_path,
                     std::string &dos_path)
{
    if (!name || !*name)
        return false;
    std::string given = name;
    std::vector<std::string> names = {given};
    size_t last_slash = given.find_last_of('\\');
    std::string base = last_slash == std::string::npos ? given : given.substr(last_slash + 1);
    if (base.find('.') == std::string::npos && default_extension)
        names.push_back(given + default_extension);

    bool bare = given.find('\\') == std::string::npos && given.find(':') == std::string::npos;
    if (!bare) {
        for (const std::string &n : names)
            if (try_dos(n, host_path, dos_path))
                return true;
        return false;
    }
    std::vector<std::string> dirs = {w16_current_dir(), W16_WINDOWS_DIR, W16_SYSTEM_DIR};
    if (program_dir && !w16_module_host_path().empty())
        dirs.push_back(directory_of(w16_host_to_dos(w16_module_host_path())));
    for (const std::string &dir : dirs) {
        std::string sep = dir.back() == '\\' ? "" : "\\";
        for (const std::string &n : names)
            if (try_dos(dir + sep + n, host_path, dos_path))
                return true;
    }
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
