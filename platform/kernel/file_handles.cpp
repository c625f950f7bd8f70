/*
 * file_handles.cpp: the KERNEL file functions (_lopen, _lcreat, _lread,
 * _hread, _lwrite, _hwrite, _llseek, _lclose) on a handle table of our own.
 *
 * Handles are small 16-bit numbers as DOS hands them out (from 5 up, the
 * first five being DOS's standard devices); HFILE_ERROR (-1) reports every
 * failure. DOS rules kept on the host: a read-only file (no host write bit)
 * cannot be opened for writing or created anew, even when the host would let
 * this process do it; a file created read-only keeps a writable handle; a
 * write of 0 bytes sets the file's size to the current position. Fault
 * settings (faults.cpp) attach to a handle when it is opened.
 *
 * Writing never reaches through a symbolic link at a file's own name, nor
 * into anything but a regular file: a link planted where the program makes
 * a temporary file or appends to its log would otherwise lead the write to
 * a file elsewhere. New files are created exclusively (O_EXCL); an existing
 * one is truncated in place. Writes through a host drive are refused unless
 * allowed (host_writes.cpp). A drive backed by a disk image is handed to
 * image_files.cpp, which reads its files into memory and refuses writes.
 *
 * The run's record (platform/journal) hears of each change before it is
 * made: a file created, an existing one truncated, and the first write
 * through a handle of an existing file (and any later one below the
 * length the record keeps of it), so that it can keep the old content.
 *
 * The in-place file of a copy whose destination is free is made without a
 * name (unnamed_files.cpp), and its descriptor outlives the handle's close
 * until a rename links it in or a delete drops it.
 *
 * A handle of a regular file opened here keeps its position: every read,
 * write and seek of the handle moves it as the host moves the descriptor's
 * offset, so asking for the position, or seeking to where the handle is,
 * costs the host nothing. The installer asks where its archive stands for
 * every repaint of the bar and positions it for every file.
 *
 * A line written in pieces (INSTALL.LOG takes "File Copy: ", the path and
 * CR LF in three writes) reaches the host in one write: a short write that
 * does not end a line is held back while nothing but further writes of the
 * same handle follow, and goes out together with the piece that ends the
 * line. Whatever else the program does first (any other call on any
 * handle, any DOS path, a message loop, the end of the run) writes the held
 * bytes out before it, so no reader, in this process or another, can find
 * the file without them: it holds what it would have held, at every moment
 * something can look.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../journal/journal.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#define W16_FIRST_FILE_HANDLE 5  /* DOS's standard devices hold 0 to 4 */
/* Files up to this size are hashed as they are written: handing a small
 * file to the record's hashing thread costs more than hashing it. */
#define W16_INLINE_HASH_MAX (16 << 10)
#define W16_MAX_FILES 255        /* DOS's own ceiling for FILES= */

static W16OpenFile *file_table[W16_MAX_FILES];

/* The entry of a handle, with nothing held written out. */
static W16OpenFile *entry_of(HFILE file)
{
    int index = (int)file - W16_FIRST_FILE_HANDLE;
    if (index < 0 || index >= W16_MAX_FILES)
        return nullptr;
    return file_table[index];
}

/* ---- Pieces of a line held back --------------------------------------- */

/* The most a write may be to be held back, and the room for held bytes. */
#define W16_HELD_PIECE_MAX 512
#define W16_HELD_ROOM 1024

static HFILE held_file = HFILE_ERROR;     /* whose bytes are held; HFILE_ERROR: none */
static size_t held_count;
static char held[W16_HELD_ROOM];

/* Writes the held bytes and then `count` more (none: count 0) in one host
 * write where the host takes it whole; returns how many of the `count`
 * bytes went out, -1 when the host refused them all. The handle's position
 * already counts the held bytes; one the host refused in part ends where
 * the host stopped. */
static long write_held_and(W16OpenFile *entry, const void *buffer, size_t count)
{
    size_t pending = held_count;
    held_count = 0;
    held_file = HFILE_ERROR;
    size_t total = pending + count, done = 0;
    bool failed = false;
    while (done < total) {
        struct iovec parts[2];
        int n_parts = 0;
        if (done < pending)
            parts[n_parts++] = {held + done, pending - done};
        size_t new_done = done > pending ? done - pending : 0;
        if (count > new_done)
            parts[n_parts++] = {(char *)const_cast<void *>(buffer) + new_done, count - new_done};
        ssize_t n = writev(entry->fd, parts, n_parts);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed = n < 0 && errno != ENOSPC;
            break;
        }
        done += (size_t)n;
    }
    /* The held bytes were counted when they were taken; those the host
     * refused are not in the file. */
    entry->position -= (int64_t)(pending - (done < pending ? done : pending));
    size_t written = done > pending ? done - pending : 0;
    entry->position += (int64_t)written;
    if (written)
        entry->written_after_stamp = true;
    return failed && !written ? -1 : (long)written;
}

void w16_release_held_writes(void)
{
    if (held_file == HFILE_ERROR)
        return;
    if (W16OpenFile *entry = entry_of(held_file))
        write_held_and(entry, nullptr, 0);
    held_file = HFILE_ERROR;
    held_count = 0;
}

/* Whether a write is a piece of a line to hold back: short, not the end of
 * a line, to a regular file of ours whose writes no fault counts, with
 * room left. */
static bool holds_piece(HFILE file, const W16OpenFile *entry, const void *buffer, size_t count)
{
    return count > 0 && count <= W16_HELD_PIECE_MAX && entry->position_known && !entry->write_limited &&
           !entry->on_image && ((const char *)buffer)[count - 1] != '\n' &&
           (held_file == HFILE_ERROR || held_file == file) && held_count + count <= W16_HELD_ROOM;
}

W16OpenFile *w16_open_file(HFILE file)
{
    w16_release_held_writes();
    return entry_of(file);
}

/* Registers fd; `regular`: a regular file just opened here, at offset 0. */
static HFILE register_file(int fd, int access, const std::string &dos_path, bool regular)
{
    for (int i = 0; i < W16_MAX_FILES; i++) {
        if (!file_table[i]) {
            W16OpenFile *entry = new W16OpenFile();
            entry->fd = fd;
            entry->access = access;
            entry->dos_path = dos_path;
            entry->position_known = regular;
            entry->position = 0;
            if (!dos_path.empty()) {
                entry->read_fails = w16_fault_read_fails(dos_path);
                entry->write_limited = access != OF_READ && w16_fault_write_limited(dos_path);
            }
            file_table[i] = entry;
            return (HFILE)(W16_FIRST_FILE_HANDLE + i);
        }
    }
    close(fd);
    return HFILE_ERROR;
}

HFILE w16_handle_for_image_file(int fd, const std::string &dos_path, UINT date, UINT time)
{
    HFILE file = register_file(fd, OF_READ, dos_path, true);
    if (W16OpenFile *entry = w16_open_file(file)) {
        entry->on_image = true;
        entry->image_date = date;
        entry->image_time = time;
    }
    return file;
}

HFILE w16_handle_from_fd(int fd)
{
    if (fd < 0)
        return HFILE_ERROR;
    return register_file(fd, OF_READWRITE, "", false);
}

int w16_fd_of(HFILE file)
{
    W16OpenFile *entry = w16_open_file(file);
    return entry ? entry->fd : -1;
}

/* Resolves a DOS path for opening: its full DOS form and host path, and
 * what the mapping found; false when it is invalid, unmapped, a write
 * (write_operation, for the trace) that is refused, or hit by an open
 * fault. */
static bool resolve_for_open(LPCSTR path, const char *write_operation, std::string &dos_full, std::string &host,
                             W16MapInfo &mapped)
{
    W16DosPath parsed;
    if (!w16_parse_dos_path(path, parsed) || !w16_map_dos_path(parsed, host, &mapped))
        return false;
    if (write_operation && !w16_write_allowed(parsed, write_operation, &mapped))
        return false;
    dos_full = w16_format_dos_path(parsed);
    return !w16_fault_open_fails(dos_full);
}

/* Opens an existing file for writing: only a regular file, never through a
 * symbolic link at its own name, and without waiting on a FIFO. -1 when it
 * cannot be opened or is anything else. The name is relative to dir_fd. */
static int open_existing_for_writing(int dir_fd, const char *name, int flags)
{
    int fd = openat(dir_fd, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

HFILE _lopen(LPCSTR path, int mode)
{
    int access = mode & 3;
    if (access == 3)
        return HFILE_ERROR;
    std::string dos_full, host;
    W16MapInfo mapped;
    if (!resolve_for_open(path, access == OF_READ ? nullptr : "open", dos_full, host, mapped)) {
        W16DosPath parsed;
        if (w16_parse_dos_path(path, parsed) && w16_is_image_drive(parsed.drive))
            return w16_image_open(parsed, access);
        return HFILE_ERROR;
    }
    if (w16_unnamed_names(host))
        w16_unnamed_settle();   /* opened by its name: it takes its name first */
    int fd;
    bool regular = true;
    if (access == OF_READ) {
        fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
            close(fd);
            fd = -1;
        }
        regular = fd >= 0 && S_ISREG(st.st_mode);
    } else {
        if (w16_host_read_only(host))
            return HFILE_ERROR;
        fd = open_existing_for_writing(AT_FDCWD, host.c_str(), access == OF_WRITE ? O_WRONLY : O_RDWR);
    }
    if (fd < 0)
        return HFILE_ERROR;
    if (access != OF_READ) {
        w16_mark_written_file(fd, nullptr);
        w16_note_file_change(host, true);
    }
    HFILE handle = register_file(fd, access, dos_full, regular);
    if (access != OF_READ && handle != HFILE_ERROR && w16_journal_recording()) {
        W16OpenFile *entry = w16_open_file(handle);
        entry->journal_floor = INT64_MAX;   /* its first write is announced, wherever it lands */
        entry->journal_host = host;
    }
    return handle;
}

HFILE _lcreat(LPCSTR path, int attributes)
{
    std::string dos_full, host;
    W16MapInfo mapped;
    if (!resolve_for_open(path, "create", dos_full, host, mapped)) {
        w16_in_place_copy(nullptr);
        W16DosPath parsed;
        if (w16_parse_dos_path(path, parsed) && w16_is_image_drive(parsed.drive))
            return w16_image_create(parsed);
        return HFILE_ERROR;
    }
    if (w16_unnamed_names(host))
        w16_unnamed_settle();   /* created again: it is there under its name */
    /* A directory or a read-only file of the name is not replaced; a name
     * the mapping found absent has neither. The name is made in the
     * directory the mapping found. */
    const char *name = w16_at_name(mapped, host);
    struct stat st;
    bool existed = !mapped.absent && fstatat(mapped.dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (existed && (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) {
        w16_in_place_copy(nullptr);
        return HFILE_ERROR;
    }
    if (!existed)
        w16_journal_create(host, dos_full);
    /* The in-place file of a free destination: without a name until it is
     * whole (unnamed_files.cpp); else, or where the host makes none, named. */
    int fd = existed ? -1 : w16_unnamed_create(mapped, host);
    w16_in_place_copy(nullptr);
    if (fd < 0)
        fd = openat(mapped.dir_fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        if (!existed)
            w16_journal_create_failed(host);
        w16_journal_write(host, dos_full, -1, 0, existed ? &st : nullptr);   /* truncated: its old content is kept first */
        fd = open_existing_for_writing(mapped.dir_fd, name, O_RDWR | O_TRUNC);
    }
    if (fd < 0)
        return HFILE_ERROR;
    w16_mark_written_file(fd, nullptr);
    w16_note_file_change(host, existed);
    if (attributes & _A_RDONLY) {
        if (fstat(fd, &st) == 0)
            fchmod(fd, st.st_mode & ~(mode_t)(S_IWUSR | S_IWGRP | S_IWOTH));
    }
    HFILE handle = register_file(fd, OF_READWRITE, dos_full, true);
    if (handle != HFILE_ERROR && w16_journal_recording()) {
        W16OpenFile *entry = w16_open_file(handle);
        entry->journal_host = host;
        entry->content_sha = new W16Sha256;
        w16_sha256_begin(*entry->content_sha);
    }
    return handle;
}

/* Reads up to count bytes; -1 on failure. */
static long read_bytes(HFILE file, void *buffer, size_t count)
{
    W16OpenFile *entry = w16_open_file(file);
    if (!entry || entry->access == OF_WRITE || entry->read_fails || (!buffer && count))
        return -1;
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(entry->fd, (char *)buffer + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            entry->position_known = false;
            return -1;
        }
        if (n == 0)
            break;
        done += (size_t)n;
    }
    entry->position += (int64_t)done;
    return (long)done;
}

/* The descriptor's offset: the one kept, else the host's. */
static off_t current_position(W16OpenFile *entry)
{
    return entry->position_known ? (off_t)entry->position : lseek(entry->fd, 0, SEEK_CUR);
}

/* Bytes written in order go into the hash of the file's content, while it
 * is kept as it is written. */
static void add_to_content_hash(W16OpenFile *entry, const void *buffer, size_t count)
{
    if (entry->content_sha) {
        w16_sha256_add(*entry->content_sha, buffer, count);
        entry->content_end += (int64_t)count;
    }
}

/* Writes count bytes (short when the disk or a write limit is full); -1 on
 * failure. A write of 0 bytes truncates or extends to the position. */
static long write_bytes(HFILE file, const void *buffer, size_t count)
{
    if (held_file != HFILE_ERROR && held_file != file)
        w16_release_held_writes();
    W16OpenFile *entry = entry_of(file);
    if (!entry || entry->access == OF_READ || (!buffer && count)) {
        w16_release_held_writes();
        return -1;
    }
    if (entry->journal_floor >= 0) {
        off_t position = current_position(entry);
        if (position >= 0 && position < entry->journal_floor) {
            w16_release_held_writes(); /* the record sees the file as the program has written it */
            entry->journal_floor = w16_journal_write(entry->journal_host, entry->dos_path, entry->fd, position);
        }
    }
    entry->written = true;
    /* Out of order, or about to be large: hashed at close instead, on the
     * record's own thread. */
    if (entry->content_sha &&
        (current_position(entry) != entry->content_end || entry->content_end + (int64_t)count > W16_INLINE_HASH_MAX)) {
        delete entry->content_sha;
        entry->content_sha = nullptr;
    }
    if (holds_piece(file, entry, buffer, count)) {
        static bool at_exit;
        if (!at_exit)
            at_exit = std::atexit(w16_release_held_writes) == 0; /* whatever way the process ends */
        memcpy(held + held_count, buffer, count);
        held_count += count;
        held_file = file;
        entry->position += (int64_t)count;
        entry->written_after_stamp = true;
        add_to_content_hash(entry, buffer, count);
        return (long)count;
    }
    if (held_file == file && count > 0) {
        long n = write_held_and(entry, buffer, count);
        if (n > 0)
            add_to_content_hash(entry, buffer, (size_t)n);
        return n;
    }
    w16_release_held_writes();
    if (count == 0) {
        off_t position = current_position(entry);
        if (position < 0 || ftruncate(entry->fd, position) != 0)
            return -1;
        entry->written_after_stamp = true;
        return 0;
    }
    size_t allowed = entry->write_limited ? w16_fault_allow_write(count) : count;
    size_t done = 0;
    bool failed = false;
    while (done < allowed) {
        ssize_t n = write(entry->fd, (const char *)buffer + done, allowed - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ENOSPC)
            break;
        if (n < 0) {
            failed = true;
            break;
        }
        done += (size_t)n;
    }
    entry->position += (int64_t)done;
    if (done)
        entry->written_after_stamp = true;
    add_to_content_hash(entry, buffer, done);
    return failed && !done ? -1 : (long)done;
}

UINT _lread(HFILE file, void *buffer, UINT count)
{
    long n = read_bytes(file, buffer, count);
    return n < 0 ? (UINT)HFILE_ERROR : (UINT)n;
}

LONG _hread(HFILE file, void *buffer, LONG count)
{
    if (count < 0)
        return -1;
    return (LONG)read_bytes(file, buffer, (size_t)count);
}

UINT _lwrite(HFILE file, const void *buffer, UINT count)
{
    long n = write_bytes(file, buffer, count);
    return n < 0 ? (UINT)HFILE_ERROR : (UINT)n;
}

LONG _hwrite(HFILE file, const void *buffer, LONG count)
{
    if (count < 0)
        return -1;
    return (LONG)write_bytes(file, buffer, (size_t)count);
}

LONG _llseek(HFILE file, LONG offset, int origin)
{
    W16OpenFile *entry = w16_open_file(file);
    if (!entry)
        return -1;
    int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : -1;
    if (whence < 0)
        return -1;
    off_t position;
    bool stays = entry->position_known &&
                 ((whence == SEEK_CUR && offset == 0) || (whence == SEEK_SET && offset == entry->position));
    if (stays) {
        position = (off_t)entry->position;
    } else {
        position = lseek(entry->fd, (off_t)offset, whence);
        if (position >= 0)
            entry->position = (int64_t)position;
    }
    if (position < 0 || position > (off_t)INT32_MAX)
        return -1;
    return (LONG)position;
}

HFILE _lclose(HFILE file)
{
    W16OpenFile *entry = w16_open_file(file);
    if (!entry)
        return HFILE_ERROR;
    if (entry->stamped && entry->written_after_stamp) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = (time_t)entry->stamp_seconds;
        times[1].tv_nsec = 0;
        futimens(entry->fd, times);
    }
    if (entry->written && w16_journal_recording()) {
        struct stat st;
        if (entry->content_sha && fstat(entry->fd, &st) == 0 && (int64_t)st.st_size == entry->content_end)
            w16_journal_content(entry->journal_host, st, w16_sha256_end(*entry->content_sha));
        else
            w16_journal_written(entry->journal_host, entry->fd);
    }
    delete entry->content_sha;
    /* The unnamed in-place file stays open: it is its name's until linked in. */
    int result = w16_unnamed_closing(entry->fd) ? 0 : close(entry->fd);
    file_table[(int)file - W16_FIRST_FILE_HANDLE] = nullptr;
    delete entry;
    return result == 0 ? 0 : HFILE_ERROR;
}
