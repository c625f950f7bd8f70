/*
 * unnamed_files.cpp: the in-place file of a copy whose destination is free,
 * written without a name and linked in under the destination's once whole.
 *
 * A file installed over an old one is written beside it under the in-place
 * name and renamed over it, so that the old file is only removed once the
 * new one is whole. Where nothing of the destination's name is there, there
 * is no old file to keep, and on ext4 the in-place name and the rename cost
 * more than every other host call of a small file together. So the program
 * says which destination its next in-place file is for (w16_in_place_copy),
 * and when that destination names nothing, the file is made by O_TMPFILE in
 * the destination's directory. Its descriptor outlives the handle's _lclose
 * as the pending file of the in-place name, and the DOS services that name
 * that name see it as if it stood there: the access test and the attributes
 * find it (with its size and date), a delete drops it, and a rename of it to
 * a free name links it in there (linkat) and forgets it. Whatever else names
 * it (an open, an attribute change, a rename onto it, the program keeping it
 * after all) first gives it its in-place name, and from there it is an
 * ordinary file. The program's calls, the run's record, the name indexes and
 * the run report hear of the same changes as for a named in-place file.
 *
 * Where the host refuses an unnamed file (an old kernel, a file system
 * without O_TMPFILE) the in-place file is named, as before. A link made
 * through the descriptor itself (AT_EMPTY_PATH) needs a privilege on older
 * kernels; /proc/self/fd/N does not. When both are refused, the file's bytes
 * are copied into a file under the in-place name, stamped as it was, and
 * renamed from there as a named in-place file is: the outcome is the same.
 *
 * A run that ends in the middle of the copy, however it ends, leaves
 * nothing behind: a file without a name goes when its descriptor does.
 * Drives backed by a disk image never get here (their files are their own).
 * One pending file at a time; the program writes one in-place file at a time.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../journal/journal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

struct W16PendingFile {
    bool active;
    int fd;              /* the unnamed file */
    bool handle_open;    /* the handle that writes it is not closed yet (it owns fd) */
    std::string host;    /* host path of the in-place name it stands for */
};

static W16PendingFile pending;
static std::string armed_destination;   /* DOS path the next _lcreat's file is for; empty: none */

void w16_in_place_copy(LPCSTR destination) { armed_destination = destination ? destination : ""; }

static std::string directory_of(const std::string &host)
{
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : host.substr(0, slash);
}

/* Whether a host path names nothing, as the mapping found it or the host says. */
static bool names_nothing(const W16MapInfo &mapped, const std::string &host)
{
    if (mapped.absent)
        return true;
    if (mapped.exists)
        return false;
    struct stat st;
    return lstat(host.c_str(), &st) != 0 && errno == ENOENT;
}

int w16_unnamed_create(const W16MapInfo &mapped, const std::string &host)
{
    if (armed_destination.empty())
        return -1;
    std::string destination = armed_destination;
    armed_destination.clear();
    if (pending.active || w16_fault_unnamed() == W16_UNNAMED_FAULT_REFUSED || !S_ISDIR(mapped.root.st_mode))
        return -1;
    W16DosPath parsed;
    std::string dest_host;
    W16MapInfo dest_mapped;
    w16_name_index_hold(true);
    bool dest_mapped_ok =
        w16_parse_dos_path(destination.c_str(), parsed) && w16_map_dos_path(parsed, dest_host, &dest_mapped);
    w16_name_index_hold(false);
    if (!dest_mapped_ok || dest_host == host || directory_of(dest_host) != directory_of(host) ||
        !names_nothing(dest_mapped, dest_host))
        return -1;
    int fd;
    if (mapped.dir_fd != AT_FDCWD && mapped.leaf > 0)
        fd = openat(mapped.dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    else
        fd = open(directory_of(host).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;   /* EOPNOTSUPP, EISDIR, EINVAL...: the named file, as before */
    pending.active = true;
    pending.fd = fd;
    pending.handle_open = true;
    pending.host = host;
    return fd;
}

bool w16_unnamed_names(const std::string &host)
{
    if (!pending.active || host.size() != pending.host.size())
        return false;
    /* The directory as mapped, the name in any case, as DOS matches it
     * (the in-place name is ASCII). */
    size_t leaf = pending.host.rfind('/') + 1;
    return host.compare(0, leaf, pending.host, 0, leaf) == 0 &&
           strcasecmp(host.c_str() + leaf, pending.host.c_str() + leaf) == 0;
}

const std::string &w16_unnamed_host(void) { return pending.host; }

int w16_unnamed_stat(struct stat &st) { return fstat(pending.fd, &st); }

bool w16_unnamed_closing(int fd)
{
    if (!pending.active || pending.fd != fd || !pending.handle_open)
        return false;
    pending.handle_open = false;
    return true;
}

void w16_unnamed_drop(void)
{
    if (!pending.active)
        return;
    if (!pending.handle_open)
        close(pending.fd);
    pending = W16PendingFile();
}

/* Links the pending file in at name (relative to dir_fd): 0 when linked,
 * W16_UNNAMED_REFUSED when the host refuses both forms of the link, -1
 * (errno set) when the name is taken or the link failed for another reason. */
static int link_pending(int dir_fd, const char *name)
{
    int fault = w16_fault_unnamed();
    if (fault < W16_UNNAMED_FAULT_NO_EMPTY_PATH) {
        if (linkat(pending.fd, "", dir_fd, name, AT_EMPTY_PATH) == 0)
            return 0;
        if (errno == EEXIST)
            return -1;
    }
    if (fault < W16_UNNAMED_FAULT_NO_LINK) {
        char through_proc[64];
        snprintf(through_proc, sizeof through_proc, "/proc/self/fd/%d", pending.fd);
        if (linkat(AT_FDCWD, through_proc, dir_fd, name, AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno == EEXIST)
            return -1;
    }
    return W16_UNNAMED_REFUSED;
}

/* Copies the pending file's bytes, mode, mark and modification time into a
 * new file at its in-place name. A handle still open goes on writing the
 * copy, where it stood. */
static bool settle_by_copy(void)
{
    struct stat st;
    if (fstat(pending.fd, &st) != 0)
        return false;
    int named = open(pending.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (named < 0)
        return false;
    bool copied = w16_copy_bytes(pending.fd, named, (int64_t)st.st_size);
    struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    if (copied)
        copied = fchmod(named, st.st_mode & 07777) == 0 && futimens(named, times) == 0;
    if (!copied) {
        close(named);
        unlink(pending.host.c_str());
        return false;
    }
    w16_copy_installer_mark(pending.fd, named);
    if (pending.handle_open) {
        off_t position = lseek(pending.fd, 0, SEEK_CUR);
        if (dup3(named, pending.fd, O_CLOEXEC) < 0 || lseek(pending.fd, position, SEEK_SET) != position) {
            close(named);
            unlink(pending.host.c_str());
            return false;
        }
    }
    close(named);
    /* Another inode: what the record knew of the file at its close no
     * longer describes what stands there. */
    w16_journal_changed(pending.host);
    return true;
}

int w16_unnamed_link_to(int dir_fd, const char *name)
{
    int linked = link_pending(dir_fd, name);
    if (linked == 0) {
        w16_unnamed_drop();
        return 0;
    }
    if (linked < 0)
        return -1;
    if (!settle_by_copy()) {
        errno = EIO;
        return -1;
    }
    w16_unnamed_drop();
    return W16_UNNAMED_REFUSED;
}

bool w16_unnamed_settle(void)
{
    if (!pending.active)
        return true;
    int linked = link_pending(AT_FDCWD, pending.host.c_str());
    if (linked < 0 || (linked == W16_UNNAMED_REFUSED && !settle_by_copy()))
        return false;
    w16_unnamed_drop();
    return true;
}

void w16_unnamed_reset(void)
{
    armed_destination.clear();
    w16_unnamed_drop();
}

void w16_unnamed_copy_end(void)
{
    armed_destination.clear();
    w16_unnamed_settle();
}
