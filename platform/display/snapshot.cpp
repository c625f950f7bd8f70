/*
 * snapshot.cpp: snapshots of the composed screen as PNG files in the folder
 * W16_SNAPSHOTS names.
 *
 * The folder, and any folder above it that is missing, is created when a
 * snapshot is taken, so a run may name a new one. A snapshot that cannot be
 * written still leaves its trace line (ok=0) and says on stderr why: the
 * folder could not be created, or the file could not be written, with the
 * host's reason.
 */
#include "display.h"

#include "../trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

bool w16_snapshots_enabled(void)
{
    const char *dir = getenv("W16_SNAPSHOTS");
    return dir && *dir;
}

static bool is_directory(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/* mkdir -p. False, with errno set, when the folder is not there after. */
static bool make_folder(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); i++) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    if (is_directory(path))
        return true;
    errno = ENOTDIR;
    return false;
}

void w16_display_snapshot(const char *name)
{
    if (!w16_snapshots_enabled())
        return;
    std::string dir = getenv("W16_SNAPSHOTS");
    std::string path = dir + "/" + name + ".png";
    bool ok = false;
    if (!make_folder(dir)) {
        fprintf(stderr, "install16: snapshot \"%s\" not written: cannot create the folder %s: %s\n", name,
                dir.c_str(), strerror(errno));
    } else {
        errno = 0;
        ok = w16_display_write_png(path.c_str());
        if (!ok)
            fprintf(stderr, "install16: snapshot \"%s\" not written to %s: %s\n", name, path.c_str(),
                    errno ? strerror(errno) : "the picture could not be encoded");
    }
    w16_trace("snapshot name=%s path=%s ok=%d", w16_quote(name).c_str(), w16_quote_host(path).c_str(), ok ? 1 : 0);
}
