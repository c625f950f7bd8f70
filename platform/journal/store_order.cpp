/*
 * store_order.cpp: whether the file system of a record keeps the changes
 * of its directories in the order they were made across a power cut, so
 * that an entry put into the undo store is on the disk whenever the delete
 * or rename made after it is, with no sync between them.
 *
 * Known to keep that order:
 *   ext4 with a journal: every change of a directory or an inode is part
 *   of the running transaction, and transactions commit whole and in turn
 *   (data=ordered, data=writeback and data=journal alike, which differ only
 *   in how file data is written; fast commits replay the changes of
 *   directories in the order they were made). Told by the journal's entry
 *   in /proc/fs/jbd2, which ext4 without a journal (and ext2) lacks.
 *   XFS: every change of metadata goes through its log, written and
 *   recovered in order.
 *   tmpfs and ramfs: nothing of them outlasts a power cut.
 * Everything else is taken not to keep it: btrfs (an fsync of one file
 * writes its log tree, which a recovery replays on the last commit, ahead
 * of the changes to other directories made before it), ext4 and ext2
 * without a journal, network and FUSE file systems, and whatever cannot be
 * told. POSIX itself promises no order among the changes of directories
 * across a crash; there, the store's directory is synced before each
 * change that would lose what only the store keeps.
 */
#include "journal_internal.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#define STORE_EXT4_MAGIC 0xEF53
#define STORE_XFS_MAGIC 0x58465342
#define STORE_TMPFS_MAGIC 0x01021994
#define STORE_RAMFS_MAGIC 0x858458F6

/* Whether the ext4 file system of device dev has a journal: jbd2 names it
 * "<device>-<journal inode>" in /proc/fs/jbd2. */
static bool ext4_journaled(dev_t dev)
{
    char link[64], target[512];
    snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(dev), minor(dev));
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const char *slash = strrchr(target, '/');
    std::string device = std::string(slash ? slash + 1 : target) + "-";
    DIR *journals = opendir("/proc/fs/jbd2");
    if (!journals)
        return false;
    bool found = false;
    while (struct dirent *e = readdir(journals))
        if (strncmp(e->d_name, device.c_str(), device.size()) == 0)
            found = true;
    closedir(journals);
    return found;
}

bool w16_store_keeps_order(const std::string &dir)
{
    struct statfs fs;
    struct stat st;
    if (statfs(dir.c_str(), &fs) != 0 || stat(dir.c_str(), &st) != 0)
        return false;
    switch ((unsigned long)fs.f_type) {
    case STORE_XFS_MAGIC:
    case STORE_TMPFS_MAGIC:
    case STORE_RAMFS_MAGIC:
        return true;
    case STORE_EXT4_MAGIC:
        return ext4_journaled(st.st_dev);
    default:
        return false;
    }
}
