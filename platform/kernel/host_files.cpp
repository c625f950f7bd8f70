/*
 * host_files.cpp: small host helpers the kernel and the rest of the platform
 * share: DOS error codes for errno values, the read-only test, writing and
 * copying bytes in full, and whole-file reads and writes (a write goes
 * through a temporary file renamed into place, so a crash never leaves half
 * a file).
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../journal/journal.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/* Largest file read whole: far beyond any INI or group file. */
#define W16_MAX_WHOLE_FILE (64u * 1024u * 1024u)

int w16_dos_error_from_errno(int error)
{
    switch (error) {
    case ENOENT: return DOSERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DOSERR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return DOSERR_TOO_MANY_OPEN;
    case EBADF: return DOSERR_INVALID_HANDLE;
    case EXDEV: return DOSERR_NOT_SAME_DEVICE;
    default: return DOSERR_ACCESS_DENIED;  /* EACCES, EPERM, EROFS, EEXIST, EISDIR, ENOTEMPTY, EBUSY... */
    }
}

int w16_dos_error_for_path(int error, const std::string &host_path)
{
    if (error == ENOENT) {
        size_t slash = host_path.find_last_of('/');
        if (slash != std::string::npos && slash > 0) {
            struct stat st;
            std::string parent = host_path.substr(0, slash);
            if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return DOSERR_PATH_NOT_FOUND;
        }
    }
    return w16_dos_error_from_errno(error);
}

bool w16_host_read_only(const std::string &host_path)
{
    struct stat st;
    return stat(host_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

bool w16_read_file(const std::string &host_path, std::string &content)
{
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size > W16_MAX_WHOLE_FILE) {
        close(fd);
        return false;
    }
    content.clear();
    char chunk[8192];
    while (true) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        content.append(chunk, (size_t)n);
        if (content.size() > W16_MAX_WHOLE_FILE) {
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

bool w16_write_all(int fd, const void *bytes, size_t count)
{
    const char *next = (const char *)bytes;
    while (count > 0) {
        ssize_t n = write(fd, next, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        next += n;
        count -= (size_t)n;
    }
    return true;
}

bool w16_copy_bytes(int source, int target, int64_t length)
{
    int64_t done = 0;
    /* copy_file_range moves the data inside the kernel (and may share
     * blocks); it is not offered by every file system. */
    while (done < length) {
        loff_t in = done;
        ssize_t n = copy_file_range(source, &in, target, nullptr, (size_t)(length - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    char chunk[65536];
    while (done < length) {
        size_t want = length - done < (int64_t)sizeof chunk ? (size_t)(length - done) : sizeof chunk;
        ssize_t got = pread(source, chunk, want, done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !w16_write_all(target, chunk, (size_t)got))
            return false;
        done += got;
    }
    return true;
}

bool w16_write_file_atomic(const std::string &host_path, const std::string &content)
{
    size_t slash = host_path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : host_path.substr(0, slash);
    std::string temp = dir + "/.w16-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        return false;
    /* Keep the permissions of the file being replaced (umask default
     * otherwise), and the mark of an installer run as a file. */
    struct stat st;
    bool existed = stat(host_path.c_str(), &st) == 0;
    if (existed) {
        fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    w16_mark_written_file(fd, existed ? host_path.c_str() : nullptr);
    bool ok = w16_write_all(fd, content.data(), content.size());
    if (ok && fsync(fd) != 0)
        ok = false;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(name.data(), host_path.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(name.data());
    else
        w16_note_file_change(host_path, existed, true);
    if (ok && w16_journal_recording())
        w16_journal_changed(host_path);
    return ok;
}

bool w16_write_machine_file(const std::string &host_path, const std::string &dos_path, const std::string &content,
                            const char *managed)
{
    if (w16_journal_recording())
        w16_journal_replace(host_path, dos_path, managed);
    return w16_write_file_atomic(host_path, content);
}
