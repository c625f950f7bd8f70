/*
 * keep.cpp: keeping a file's old content in a record's undo store.
 *
 * A hard link is the way: it costs no copy and no space beyond the blocks
 * the old inode holds anyway, and it is taken just before the name is
 * deleted, renamed away or replaced, so the inode never changes after.
 * Where no link can be made (the store lies on another file system than
 * the file, a file system without hard links) and where the file is about
 * to be changed in place, the content is copied: a clone of its blocks
 * where the file system shares them (FICLONE), else the kernel's
 * copy_file_range, else read and write; the copy is on the disk before the
 * change is made.
 *
 * A store's link keeps an inode that may still have a name: a file that
 * only had its attributes set, or one renamed away. Before such an inode
 * is written in place (by this run or a later one), every store that links
 * it gets a copy instead, so that no kept content changes afterwards.
 */
#include "journal_internal.h"

#include "../kernel/kernel_internal.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

bool w16_keep_link(const std::string &host, const std::string &store)
{
    return linkat(AT_FDCWD, host.c_str(), AT_FDCWD, store.c_str(), 0) == 0;
}

bool w16_keep_copy(const std::string &host, int fd, int64_t length, const std::string &store, std::string &why)
{
    int source = fd >= 0 ? fd : open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) {
        why = strerror(errno);
        return false;
    }
    struct stat st;
    bool ok = false;
    int target = -1;
    if (fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if ((target = open(store.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) < 0) {
        why = strerror(errno);
    } else {
        int64_t want = length < 0 || length > (int64_t)st.st_size ? (int64_t)st.st_size : length;
        ok = (want == (int64_t)st.st_size && ioctl(target, FICLONE, source) == 0) || w16_copy_bytes(source, target, want);
        if (ok) {
            w16_copy_installer_mark(source, target);   /* put back, the bytes are still no host code */
            /* The copy keeps the file's time, so that it says by itself
             * what the file was. */
            struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
            futimens(target, times);
        }
        ok = ok && fdatasync(target) == 0;
        if (!ok)
            why = strerror(errno);
        if (close(target) != 0 && ok) {
            ok = false;
            why = strerror(errno);
        }
        if (!ok)
            unlink(store.c_str());
    }
    if (fd < 0)
        close(source);
    return ok;
}

/* Gives a store file that links the inode a copy of it instead (made
 * under a name that is no store entry's, so that an entry is always
 * whole). */
static void copy_over(const std::string &store, const std::string &host, int fd)
{
    std::string dir = store.substr(0, store.rfind('/')), copy = dir + "/.copy." + std::to_string(getpid()), why;
    if (w16_keep_copy(host, fd, -1, copy, why) && rename(copy.c_str(), store.c_str()) == 0) {
        /* The write in place that follows changes data, which no order of
         * names covers: the copy's name goes to the disk first. */
        int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            fsync(d);
            close(d);
        }
        return;
    }
    unlink(copy.c_str());
}

void w16_keep_protect_inode(const std::string &host, int fd)
{
    struct stat st;
    if ((fd >= 0 ? fstat(fd, &st) : lstat(host.c_str(), &st)) != 0 || !S_ISREG(st.st_mode) || st.st_nlink < 2)
        return;
    /* Some other name links it: perhaps a store. Look through them all;
     * this happens only for files with more than one name. */
    std::string installs = w16_prefix() + "/" W16_RECORD_INSTALLS;
    DIR *records = opendir(installs.c_str());
    if (!records)
        return;
    while (struct dirent *r = readdir(records)) {
        if (r->d_name[0] == '.')
            continue;
        std::string undo = installs + "/" + r->d_name + "/" W16_RECORD_UNDO;
        DIR *stores = opendir(undo.c_str());
        if (!stores)
            continue;
        while (struct dirent *s = readdir(stores)) {
            std::string store = undo + "/" + s->d_name;
            struct stat kept;
            if (s->d_name[0] != '.' && lstat(store.c_str(), &kept) == 0 && kept.st_dev == st.st_dev &&
                kept.st_ino == st.st_ino)
                copy_over(store, host, fd);
        }
        closedir(stores);
    }
    closedir(records);
}
