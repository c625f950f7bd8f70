/*
 * dos_services.cpp: the DOS file services (INT 21h as a Windows program's C
 * runtime reaches it): directories, the access test, rename, delete,
 * attributes, a file's date and time, and free disk space.
 *
 * DOS rules kept on the host: read-only is the missing host write bit and
 * stops deleting and writing even where the host would allow it (a
 * superuser); rename never replaces an existing file and never crosses
 * drives; an existing directory passes every access test. Hidden, system and
 * archive attributes are accepted and not stored. A file's DOS date and time
 * are its modification time in local time, to the DOS resolution of two
 * seconds.
 *
 * The services that change something (make and remove a directory, rename,
 * delete, set attributes) are refused on a host drive unless host writes are
 * allowed (host_writes.cpp), and always on a drive backed by a disk image,
 * whose services image_files.cpp answers. None of them reaches through a symbolic link at
 * the name it is given: delete and rename act on the link itself, and the
 * attributes of a link are not set. Each of them tells the run's record
 * (platform/journal) of its change just before it is made. The in-place
 * file kept without a name (unnamed_files.cpp) answers to its name: the
 * access test and the attributes find it, a delete drops it, a rename links
 * it in, and anything else gives it its name first.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../journal/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#define W16_DOS_VOLUME_LABEL 0x08  /* attribute bit that no file can be given */

/* Maps a parsed DOS path for a service; the DOS error when it cannot be
 * mapped: an unmapped drive, else an invalid path. */
static int map_parsed(const W16DosPath &parsed, std::string &host, W16MapInfo &mapped)
{
    if (w16_map_dos_path(parsed, host, &mapped))
        return 0;
    std::string root;
    return w16_drive_root(parsed.drive, root) ? DOSERR_PATH_NOT_FOUND : DOSERR_INVALID_DRIVE;
}

/* Maps a DOS path for a service; the DOS error when it cannot be mapped,
 * or, with write_operation (its name in the trace), when the write is
 * refused. `mapped` receives what the mapping found, `parsed` the path. */
static int map_for_service(LPCSTR path, std::string &host, W16MapInfo &mapped, W16DosPath &parsed,
                           const char *write_operation = nullptr)
{
    if (!w16_parse_dos_path(path, parsed))
        return DOSERR_PATH_NOT_FOUND;
    if (int error = map_parsed(parsed, host, mapped))
        return error;
    if (write_operation && !w16_write_allowed(parsed, write_operation, &mapped))
        return DOSERR_ACCESS_DENIED;
    return 0;
}

/* The error of a service on a path the mapping found absent from its
 * directory's index, as the host would give it: the directory is there,
 * the name is not. Asking the host costs a call and a look at the directory
 * for each of the several names a file installation tries. */
static int absent_error(void) { return w16_dos_error_from_errno(ENOENT); }

/* Whether a service whose path could not be mapped (`error`) is to be
 * answered by the image drive the path lies on. */
static bool on_image_drive(int error, const W16DosPath &parsed)
{
    return error == DOSERR_INVALID_DRIVE && w16_is_image_drive(parsed.drive);
}

/* Maps a DOS path for a service and reads what it names (links followed);
 * the DOS error when it cannot be mapped or names nothing. */
static int stat_for_service(LPCSTR path, std::string &host, struct stat &st, W16DosPath &parsed)
{
    W16MapInfo mapped;
    if (int error = map_for_service(path, host, mapped, parsed))
        return error;
    if (w16_unnamed_names(host))
        return w16_unnamed_stat(st) == 0 ? 0 : w16_dos_error_from_errno(errno);
    if (mapped.absent)
        return absent_error();
    if (stat(host.c_str(), &st) != 0)
        return w16_dos_error_for_path(errno, host);
    return 0;
}

int _dos_mkdir(LPCSTR path)
{
    std::string host;
    W16MapInfo mapped;
    W16DosPath parsed;
    if (int error = map_for_service(path, host, mapped, parsed))
        return on_image_drive(error, parsed) ? w16_image_mkdir(parsed) : error;
    if (w16_unnamed_names(host))
        w16_unnamed_settle();   /* the name is taken, as it would be */
    /* What the mapping found is there already: making each directory of a
     * path, as file installation does for every file, costs the host
     * nothing for those that exist. Nor is it a write: a directory (or
     * file) of that name on a drive that may not be written is no refusal
     * either, only the making of a new one is. */
    if (mapped.exists)
        return w16_dos_error_from_errno(EEXIST);
    if (w16_write_refused(parsed, &mapped)) {
        struct stat st;
        if (!mapped.absent && lstat(host.c_str(), &st) == 0)
            return w16_dos_error_from_errno(EEXIST);
        w16_write_allowed(parsed, "mkdir", &mapped);
        return DOSERR_ACCESS_DENIED;
    }
    bool recording = w16_journal_recording();
    if (recording)
        w16_journal_create(host, w16_format_dos_path(parsed));
    if (mkdir(host.c_str(), 0777) == 0) {
        w16_name_index_own_entry(host, true);
        return 0;
    }
    if (recording && errno == EEXIST)
        w16_journal_create_failed(host);
    return errno == ENOENT ? DOSERR_PATH_NOT_FOUND : w16_dos_error_from_errno(errno);
}

int _dos_rmdir(LPCSTR path)
{
    std::string host;
    W16MapInfo mapped;
    W16DosPath parsed;
    if (int error = map_for_service(path, host, mapped, parsed, "rmdir"))
        return on_image_drive(error, parsed) ? w16_image_change(parsed, "rmdir") : error;
    if (w16_unnamed_names(host))
        w16_unnamed_settle();
    if (w16_journal_recording())
        w16_journal_rmdir(host, w16_format_dos_path(parsed));
    if (rmdir(host.c_str()) == 0) {
        w16_name_index_own_entry(host, false);
        return 0;
    }
    return errno == ENOENT ? DOSERR_PATH_NOT_FOUND : w16_dos_error_from_errno(errno);
}

int _dos_access(LPCSTR path, int mode)
{
    std::string host;
    struct stat st;
    W16DosPath parsed;
    if (int error = stat_for_service(path, host, st, parsed))
        return on_image_drive(error, parsed) ? w16_image_access(parsed, mode) : error;
    if (S_ISDIR(st.st_mode))
        return 0;
    if (w16_unnamed_names(host)) {
        /* The program's own new file, owned by it: its mode says. */
        bool readable = (st.st_mode & S_IRUSR) != 0 || geteuid() == 0;
        if (((mode & DOS_ACCESS_WRITE) && (st.st_mode & S_IWUSR) == 0) || ((mode & DOS_ACCESS_READ) && !readable))
            return DOSERR_ACCESS_DENIED;
        return 0;
    }
    if ((mode & DOS_ACCESS_WRITE) && ((st.st_mode & S_IWUSR) == 0 || access(host.c_str(), W_OK) != 0))
        return DOSERR_ACCESS_DENIED;
    if ((mode & DOS_ACCESS_READ) && access(host.c_str(), R_OK) != 0)
        return DOSERR_ACCESS_DENIED;
    return 0;
}

/* rename(2) that never replaces an existing target; each name relative to
 * the directory its mapping found. */
static int rename_no_replace(const W16MapInfo &from_mapped, const std::string &from, const W16MapInfo &to_mapped,
                             const std::string &to)
{
    const char *from_name = w16_at_name(from_mapped, from), *to_name = w16_at_name(to_mapped, to);
    if (renameat2(from_mapped.dir_fd, from_name, to_mapped.dir_fd, to_name, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    /* A file system without RENAME_NOREPLACE: test, then rename. */
    struct stat st;
    if (fstatat(to_mapped.dir_fd, to_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(from_mapped.dir_fd, from_name, to_mapped.dir_fd, to_name);
}

int _dos_rename(LPCSTR from, LPCSTR to)
{
    W16DosPath source, target;
    if (!w16_parse_dos_path(from, source) || !w16_parse_dos_path(to, target))
        return DOSERR_PATH_NOT_FOUND;
    if (source.drive != target.drive)
        return DOSERR_NOT_SAME_DEVICE;
    std::string from_host, to_host;
    W16MapInfo from_mapped, to_mapped;
    if (int error = map_parsed(source, from_host, from_mapped))
        return on_image_drive(error, source) ? w16_image_change(source, "rename") : error;
    w16_name_index_hold(true);
    int target_error = map_parsed(target, to_host, to_mapped);
    w16_name_index_hold(false);
    if (target_error)
        return target_error;
    if (!w16_write_allowed(source, "rename", &from_mapped) || !w16_write_allowed(target, "rename", &to_mapped))
        return DOSERR_ACCESS_DENIED;
    struct stat st;
    if (w16_unnamed_names(to_host))
        w16_unnamed_settle();   /* a rename onto it finds it there */
    bool unnamed = w16_unnamed_names(from_host);
    if (unnamed)
        from_host = w16_unnamed_host();   /* as it was created (the same length, in the same directory) */
    if (!unnamed && from_mapped.absent)
        return absent_error();
    if (!unnamed && !from_mapped.exists && lstat(from_host.c_str(), &st) != 0)
        return w16_dos_error_for_path(errno, from_host);
    if (to_mapped.exists || (!to_mapped.absent && lstat(to_host.c_str(), &st) == 0))
        return DOSERR_ACCESS_DENIED;
    if (w16_journal_recording())
        w16_journal_rename(from_host, w16_format_dos_path(source), to_host, w16_format_dos_path(target));
    /* The unnamed in-place file is linked in; where the host refuses the
     * link it now stands under its in-place name and is renamed from there. */
    int moved =
        unnamed ? w16_unnamed_link_to(to_mapped.dir_fd, w16_at_name(to_mapped, to_host)) : W16_UNNAMED_REFUSED;
    if (moved == W16_UNNAMED_REFUSED)
        moved = rename_no_replace(from_mapped, from_host, to_mapped, to_host);
    if (moved == 0) {
        if (w16_journal_recording())
            w16_journal_renamed(from_host, to_host);
        w16_note_file_gone(from_host);
        w16_note_file_change(to_host, false);
        return 0;
    }
    return errno == ENOENT ? DOSERR_PATH_NOT_FOUND : w16_dos_error_from_errno(errno);
}

int _dos_delete(LPCSTR path)
{
    std::string host;
    W16MapInfo mapped;
    W16DosPath parsed;
    if (int error = map_for_service(path, host, mapped, parsed, "delete"))
        return on_image_drive(error, parsed) ? w16_image_change(parsed, "delete") : error;
    if (w16_fault_delete_set() && w16_fault_delete_fails(w16_format_dos_path(parsed)))
        return DOSERR_ACCESS_DENIED;
    struct stat st;
    bool unnamed = w16_unnamed_names(host);
    if (unnamed) {
        /* The unnamed in-place file: it goes with its descriptor. */
        host = w16_unnamed_host();
        if (w16_unnamed_stat(st) != 0)
            return w16_dos_error_from_errno(errno);
    } else {
        if (mapped.absent)
            return absent_error();
        if (lstat(host.c_str(), &st) != 0)
            return w16_dos_error_for_path(errno, host);
    }
    /* Read-only is the write bit of what a link leads to; of anything else,
     * the one just looked at. */
    bool read_only = S_ISLNK(st.st_mode) ? w16_host_read_only(host) : (st.st_mode & S_IWUSR) == 0;
    if (S_ISDIR(st.st_mode) || read_only)
        return DOSERR_ACCESS_DENIED;
    if (w16_journal_recording())
        w16_journal_remove(host, w16_format_dos_path(parsed), &st);
    bool gone = unnamed || unlink(host.c_str()) == 0;
    if (gone) {
        if (unnamed)
            w16_unnamed_drop();
        w16_note_file_gone(host);
        if (!parsed.components.empty())
            w16_host_name_deleted(host, parsed.components.back());
        return 0;
    }
    return w16_dos_error_for_path(errno, host);
}

int _dos_getfileattr(LPCSTR path, UINT *attributes)
{
    std::string host;
    struct stat st;
    W16DosPath parsed;
    if (int error = stat_for_service(path, host, st, parsed))
        return on_image_drive(error, parsed) ? w16_image_attributes(parsed, attributes) : error;
    UINT value = _A_NORMAL;
    if (S_ISDIR(st.st_mode))
        value |= _A_SUBDIR;
    else if ((st.st_mode & S_IWUSR) == 0)
        value |= _A_RDONLY;
    if (attributes)
        *attributes = value;
    return 0;
}

int _dos_setfileattr(LPCSTR path, UINT attributes)
{
    std::string host;
    W16MapInfo mapped;
    W16DosPath parsed;
    if (int error = map_for_service(path, host, mapped, parsed, "setattr"))
        return on_image_drive(error, parsed) ? w16_image_change(parsed, "setattr") : error;
    if (w16_unnamed_names(host))
        w16_unnamed_settle();   /* an attribute of its own: it takes its name first */
    if (mapped.absent)
        return absent_error();
    struct stat st;
    if (lstat(host.c_str(), &st) != 0)
        return w16_dos_error_for_path(errno, host);
    if (S_ISLNK(st.st_mode) || (attributes & (_A_SUBDIR | W16_DOS_VOLUME_LABEL)))
        return DOSERR_ACCESS_DENIED;
    if (S_ISDIR(st.st_mode))
        return 0;  /* a directory's read-only bit is not stored */
    mode_t mode = st.st_mode & 07777;
    if (attributes & _A_RDONLY) {
        mode &= ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH);
    } else if ((mode & S_IWUSR) == 0) {
        mode_t mask = umask(0);
        umask(mask);
        mode |= (mode_t)((S_IWUSR | S_IWGRP | S_IWOTH) & ~mask) | S_IWUSR;
    }
    if (w16_journal_recording())
        w16_journal_attributes(host, w16_format_dos_path(parsed), &st);
    /* Clearing the attributes of a writable file, as every file installed
     * over an old one does first, changes nothing on the host. */
    if (mode != (st.st_mode & 07777) && chmod(host.c_str(), mode) != 0)
        return w16_dos_error_for_path(errno, host);
    return 0;
}

/* Packed DOS date: bits 15-9 year since 1980, 8-5 month, 4-0 day; time:
 * bits 15-11 hours, 10-5 minutes, 4-0 seconds / 2. Times outside what the
 * date can hold (before 1980, after 2107) are clamped to its ends. */
void w16_host_time_to_dos(time_t seconds, UINT *date, UINT *time_of_day)
{
    struct tm local;
    if (!localtime_r(&seconds, &local) || local.tm_year < 80) {
        *date = (UINT)((1 << 5) | 1);
        *time_of_day = 0;
        return;
    }
    if (local.tm_year > 80 + 127) {
        *date = (UINT)((127 << 9) | (12 << 5) | 31);
        *time_of_day = (UINT)((23 << 11) | (59 << 5) | 29);
        return;
    }
    *date = (UINT)(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    *time_of_day = (UINT)((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

int _dos_getftime(HFILE file, UINT *date, UINT *time_of_day)
{
    W16OpenFile *entry = w16_open_file(file);
    if (!entry)
        return DOSERR_INVALID_HANDLE;
    if (entry->on_image) {
        if (date)
            *date = entry->image_date;
        if (time_of_day)
            *time_of_day = entry->image_time;
        return 0;
    }
    struct stat st;
    if (fstat(entry->fd, &st) != 0)
        return w16_dos_error_from_errno(errno);
    UINT d, t;
    w16_host_time_to_dos(st.st_mtime, &d, &t);
    if (date)
        *date = d;
    if (time_of_day)
        *time_of_day = t;
    return 0;
}

/* A DOS date and time in local time as host seconds; -1 when they name no
 * moment. Files of one installation mostly carry a few stamps, and mktime
 * looks at the time zone file each time it is called: the last answer is
 * kept for the same stamp in the same TZ. */
static time_t dos_stamp_to_host(UINT date, UINT time_of_day)
{
    static bool known;
    static UINT known_date, known_time;
    static std::string known_zone;
    static time_t known_seconds;
    const char *zone = getenv("TZ");
    std::string zone_now = zone ? std::string("=") + zone : std::string();
    if (known && date == known_date && time_of_day == known_time && zone_now == known_zone)
        return known_seconds;
    /* Fields out of range (month 0, 30 February, ...) carry over as mktime
     * carries them, as the date still names a moment. */
    struct tm local = {};
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = (int)((date >> 5) & 0x0F) - 1;
    local.tm_mday = (int)(date & 0x1F);
    local.tm_hour = (int)(time_of_day >> 11);
    local.tm_min = (int)((time_of_day >> 5) & 0x3F);
    local.tm_sec = (int)(time_of_day & 0x1F) * 2;
    local.tm_isdst = -1;
    time_t seconds = mktime(&local);
    known = true;
    known_date = date;
    known_time = time_of_day;
    known_zone = zone_now;
    known_seconds = seconds;
    return seconds;
}

int _dos_setftime(HFILE file, UINT date, UINT time_of_day)
{
    W16OpenFile *entry = w16_open_file(file);
    if (!entry)
        return DOSERR_INVALID_HANDLE;
    if (entry->on_image) {
        W16DosPath parsed;
        if (w16_parse_dos_path(entry->dos_path.c_str(), parsed))
            w16_image_refuse(parsed, "setftime");
        return DOSERR_ACCESS_DENIED;
    }
    time_t seconds = dos_stamp_to_host(date, time_of_day);
    if (seconds == (time_t)-1)
        return DOSERR_ACCESS_DENIED;
    /* A new stamp on a file that was there before the run: the record keeps
     * its old one (its content so far stays, as for a write at its end). */
    if (entry->journal_floor == INT64_MAX)
        entry->journal_floor = w16_journal_write(entry->journal_host, entry->dos_path, entry->fd, INT64_MAX - 1);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = 0;
    if (futimens(entry->fd, times) != 0)
        return w16_dos_error_from_errno(errno);
    entry->stamped = true;
    entry->stamp_seconds = (int64_t)seconds;
    entry->written_after_stamp = false;
    return 0;
}

int _dos_getdiskfree(UINT drive, struct _diskfree_t *answer)
{
    char letter;
    if (drive == 0)
        letter = w16_current_dir()[0];
    else if (drive <= 26)
        letter = (char)('A' + drive - 1);
    else
        return DOSERR_INVALID_DRIVE;
    std::string root;
    if (!w16_drive_root(letter, root))
        return w16_is_image_drive(letter) ? w16_image_disk_free(letter, answer) : DOSERR_INVALID_DRIVE;
    struct statvfs vfs;
    if (statvfs(root.c_str(), &vfs) != 0)
        return DOSERR_INVALID_DRIVE;
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    uint64_t total = (uint64_t)vfs.f_blocks * unit;
    uint64_t avail = (uint64_t)vfs.f_bavail * unit;
    if (w16_fault_disk_free(total, answer))
        return 0;
    /* Clusters of at least one host block; larger when the counts would
     * not fit their 32-bit fields. */
    uint64_t sectors = unit / W16_DOS_BYTES_PER_SECTOR;
    if (sectors == 0)
        sectors = 1;
    while (total / (sectors * W16_DOS_BYTES_PER_SECTOR) > 0xFFFFFFFFull)
        sectors *= 2;
    if (answer) {
        uint64_t cluster = sectors * W16_DOS_BYTES_PER_SECTOR;
        answer->total_clusters = (DWORD)(total / cluster);
        answer->avail_clusters = (DWORD)(avail / cluster);
        answer->sectors_per_cluster = (DWORD)sectors;
        answer->bytes_per_sector = W16_DOS_BYTES_PER_SECTOR;
    }
    return 0;
}
