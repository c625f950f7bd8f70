/*
 * record_file.cpp: how the lines of the run's record reach its file.
 *
 * A line is written before the change it announces, one a file for a run
 * of many small files, and a write(2) to a file costs the host some
 * microseconds (the page cache's work and the file's times). So the file
 * is written through a shared mapping instead: a window of
 * W16_RECORD_WINDOW bytes of it, its blocks reserved with fallocate before
 * the window is mapped, and a line costs a copy into the page cache, which
 * keeps it when the process is killed right after, as it kept a written
 * one. The file is longer than the record while the run goes on (the
 * reserved rest holds zero bytes) and is cut to the record's length at its
 * end; a run killed before leaves the zeros after its last line, which the
 * readers pass over as they pass over a line it was writing.
 *
 * The record's first W16_RECORD_WRITTEN bytes are written with write(2):
 * reserving, mapping and at the end cutting the file cost a run some
 * 250 microseconds, more than a few dozen writes, so a short run (one file,
 * a few settings) never maps its record, and a long one begins to once it
 * is past them.
 *
 * The last byte of every append (a line's line feed) is stored after the
 * rest, so that a run killed in the middle of a copy leaves a line without
 * its end, never an end without its line. A sync (fdatasync) puts what the
 * mapping wrote on the disk as it does written bytes. Where no block can
 * be reserved (no room: the append fails as a write would) or the file
 * system reserves none or maps none, the lines are written with write(2).
 * Ownership: one record file at a time, the open record of journal.cpp.
 */
#include "journal_internal.h"
#include "../kernel/kernel_internal.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

/* The part of the file mapped at once, and the steps it is reserved in:
 * some 1,300 lines of a file installation (what the run's pages hold of
 * it stays small). */
#define W16_RECORD_WINDOW ((off_t)1 << 18)
/* The record's first bytes, written rather than mapped: the lines of some
 * twenty files. */
#define W16_RECORD_WRITTEN ((off_t)8 << 10)

static int file = -1;
static bool mapping = true;     /* lines go through the mapping (else write(2)) */
static char *window;            /* mapped at window_start, W16_RECORD_WINDOW bytes */
static off_t window_start;
static off_t reserved;          /* the file's length: the record and the zeros after it */
static off_t length;            /* the record's bytes */

void w16_record_file_begin(int fd)
{
    file = fd;
    mapping = true;
    window = nullptr;
    window_start = 0;
    reserved = 0;
    length = 0;
}

static void unmap(void)
{
    if (window)
        munmap(window, (size_t)W16_RECORD_WINDOW);
    window = nullptr;
}

/* From now on the lines are written: the file loses its zeros first.
 * False when it cannot. */
static bool stop_mapping(void)
{
    unmap();
    mapping = false;
    if (reserved != length && ftruncate(file, length) != 0)
        return false;
    reserved = length;
    return true;
}

enum WindowAnswer { WINDOW_READY, WINDOW_NONE, WINDOW_FAILED };

/* The window that holds the byte at `length`, its blocks reserved; NONE
 * when the file system reserves or maps none (the lines are written from
 * now on), FAILED with errno when there is no room. */
static WindowAnswer window_for_next_byte(void)
{
    if (window && length < window_start + W16_RECORD_WINDOW)
        return WINDOW_READY;
    unmap();
    off_t start = length / W16_RECORD_WINDOW * W16_RECORD_WINDOW;
    if (reserved < start + W16_RECORD_WINDOW) {
        if (fallocate(file, 0, reserved, start + W16_RECORD_WINDOW - reserved) != 0) {
            int error = errno;
            bool no_room = error == ENOSPC || error == EDQUOT || error == EFBIG;
            if (no_room) {
                if (ftruncate(file, length) == 0)   /* what it reserved in part */
                    reserved = length;
            } else if (stop_mapping()) {
                return WINDOW_NONE;
            }
            errno = error;
            return WINDOW_FAILED;
        }
        reserved = start + W16_RECORD_WINDOW;
    }
    void *at = mmap(nullptr, (size_t)W16_RECORD_WINDOW, PROT_READ | PROT_WRITE, MAP_SHARED, file, start);
    if (at == MAP_FAILED) {
        int error = errno;
        if (stop_mapping())
            return WINDOW_NONE;
        errno = error;
        return WINDOW_FAILED;
    }
    window = static_cast<char *>(at);
    window_start = start;
    return WINDOW_READY;
}

static bool write_bytes(const char *bytes, size_t n)
{
    if (!w16_write_all(file, bytes, n))
        return false;
    length += (off_t)n;
    reserved = length;
    return true;
}

bool w16_record_file_append(const std::string &bytes)
{
    if (bytes.empty())
        return true;
    const char *p = bytes.data();
    size_t rest = bytes.size() - 1;   /* the last byte goes in last */
    if (!window && length + (off_t)bytes.size() <= W16_RECORD_WRITTEN)
        return write_bytes(p, bytes.size());
    while (mapping) {
        WindowAnswer answer = window_for_next_byte();
        if (answer == WINDOW_FAILED)
            return false;
        if (answer == WINDOW_NONE)
            break;
        if (rest == 0) {
            /* Stored after the bytes before it, in the program's order and
             * the processor's. */
            std::atomic_thread_fence(std::memory_order_release);
            window[length - window_start] = *p;
            length++;
            return true;
        }
        size_t room = (size_t)(window_start + W16_RECORD_WINDOW - length);
        size_t n = rest < room ? rest : room;
        memcpy(window + (length - window_start), p, n);
        p += n;
        rest -= n;
        length += (off_t)n;
    }
    return write_bytes(p, rest + 1);
}

off_t w16_record_file_length(void) { return length; }

bool w16_record_file_end(void)
{
    if (file < 0)
        return true;
    unmap();
    bool ok = reserved == length || ftruncate(file, length) == 0;
    reserved = length;
    file = -1;
    return ok;
}
