/*
 * host_writes.cpp: which drives the program may change.
 *
 * Drive Z: maps the host's root directory, so that an installer reads its
 * own program file, its volumes and anything else where it lies on the host.
 * Writing through it would let a damaged or mistaken script create, replace,
 * delete or edit any host file the user may change. So a drive whose link
 * leads to the host's root directory (a *host drive*: Z: as the prefix is
 * made) is read-only unless W16_HOST_WRITES=1. Every other drive is written
 * as usual: C:, and the links a user adds to dosdevices, which is how a user
 * lets an installer write to one place of the host.
 *
 * Every write goes through here: creating and opening for writing, making
 * and removing directories, renaming, deleting, setting attributes, profile,
 * registration-database and Program Manager files. A refused write fails as
 * "access denied" and leaves a trace line that names the setting allowing it;
 * the first refusal of a run also says so on stderr, for a user without a
 * trace. (A drive backed by a disk image refuses every write of its own,
 * image_files.cpp.)
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../codepage.h"
#include "../trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#define W16_HOST_WRITES_SETTING "W16_HOST_WRITES=1"

static bool refusal_told;   /* stderr has had its note */

static bool host_writes_enabled()
{
    const char *setting = getenv("W16_HOST_WRITES");
    return setting && strcmp(setting, "1") == 0;
}

/* A drive is a host drive when its link leads to the very directory that
 * is the host's root: the same device and inode, which also catches a view
 * of the root by another name (a bind mount). */
static bool is_host_root(const struct stat &target)
{
    static struct stat host_root;
    static bool host_root_known;
    if (!host_root_known)
        host_root_known = stat("/", &host_root) == 0;
    return host_root_known && target.st_dev == host_root.st_dev && target.st_ino == host_root.st_ino;
}

bool w16_is_host_drive(char drive)
{
    std::string link;
    struct stat target;
    return w16_drive_root_stat(drive, link, &target) && is_host_root(target);
}

bool w16_write_refused(const W16DosPath &parsed, const W16MapInfo *mapped)
{
    bool host_drive = mapped ? is_host_root(mapped->root) : w16_is_host_drive(parsed.drive);
    return host_drive && !host_writes_enabled();
}

bool w16_write_allowed(const W16DosPath &parsed, const char *operation, const W16MapInfo *mapped)
{
    if (!w16_write_refused(parsed, mapped))
        return true;
    std::string path = w16_format_dos_path(parsed);
    w16_trace("write-refused op=%s path=%s allow=%s", operation, w16_quote(path.c_str()).c_str(),
              w16_quote(W16_HOST_WRITES_SETTING).c_str());
    if (!refusal_told) {
        refusal_told = true;
        fprintf(stderr,
                "install16: %s left unchanged: drive %c: is the host's file system, which installers may only "
                "read; set " W16_HOST_WRITES_SETTING ", or link a drive to the directory in %s/dosdevices, to "
                "allow it\n",
                w16_cp_to_utf8(path).c_str(), parsed.drive, w16_prefix().c_str());
    }
    return false;
}

bool w16_dos_to_host_for_write(const char *dos_path, const char *operation, std::string &host_path)
{
    W16DosPath parsed;
    W16MapInfo mapped;
    if (!w16_parse_dos_path(dos_path, parsed))
        return false;
    if (!w16_map_dos_path(parsed, host_path, &mapped))
        return w16_is_image_drive(parsed.drive) && w16_image_refuse(parsed, operation);
    return w16_write_allowed(parsed, operation, &mapped);
}
