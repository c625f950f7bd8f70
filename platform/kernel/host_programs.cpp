/*
 * host_programs.cpp: finds a host program the way a shell finds it: a
 * name with a slash as it is, a bare name in the directories of PATH (an
 * empty entry standing for the current directory), the first one that the
 * host would execute.
 */
#include "kernel_internal.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

static bool executable_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool w16_find_host_program(const char *name, std::string &path)
{
    if (!name || !*name)
        return false;
    std::string wanted = name;
    if (wanted.find('/') != std::string::npos) {
        if (!executable_file(wanted))
            return false;
        path = wanted;
        return true;
    }
    const char *list = getenv("PATH");
    if (!list)
        return false;
    std::string dirs = list;
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + wanted;
        if (executable_file(candidate)) {
            path = candidate;
            return true;
        }
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}
