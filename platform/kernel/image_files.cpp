/*
 * image_files.cpp: the file functions and DOS services on a drive backed
 * by a disk image: opening and reading files, attributes, the access test,
 * free space, and the refusal of every change.
 *
 * A disk image is read-only, as a write-protected floppy or a CD is:
 * creating, opening for writing, making and removing directories,
 * renaming, deleting, setting attributes and dates, profile files and
 * temporary files there fail with "access denied", so that the installer
 * shows its own message for a file it cannot write. Each refusal leaves a
 * "write-refused" trace line naming the image; the first of a run is also
 * told on stderr.
 *
 * A file opened for reading is read whole from the image into an anonymous
 * memory file, sealed against writes, whose descriptor the handle table
 * takes as it takes a host file's: reads, seeks and the file's length then
 * work as for any other file, and the handle stays good when the disk is
 * changed. Its DOS date and time are those of its directory entry.
 * Attributes are the entry's own (a CD's files are read-only).
 */
#include "disk_image.h"
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../codepage.h"
#include "../trace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

static bool refusal_told;   /* stderr has had its note */

bool w16_image_refuse(const W16DosPath &parsed, const char *operation)
{
    std::string path = w16_format_dos_path(parsed);
    std::string image = w16_image_drive_file(parsed.drive);
    w16_trace("write-refused op=%s path=%s image=%s", operation, w16_quote(path.c_str()).c_str(),
              w16_quote_host(image).c_str());
    if (!refusal_told) {
        refusal_told = true;
        fprintf(stderr, "install16: %s left unchanged: drive %c: is the disk image %s, which is read-only\n",
                w16_cp_to_utf8(path).c_str(), parsed.drive, image.c_str());
    }
    return false;
}

/* The node a path names on its drive's disk; -1 when the disk cannot be
 * read or has no such entry (`error` says which DOS error that is). */
static long find_node(const W16DosPath &parsed, W16DiskImage *&image, int &error)
{
    image = w16_image_drive(parsed.drive);
    if (!image) {
        error = DOSERR_ACCESS_DENIED;  /* the disk in the drive cannot be read */
        return -1;
    }
    long node = w16_disk_find(*image, parsed.components);
    if (node >= 0)
        return node;
    W16DosPath dir = parsed;
    if (!dir.components.empty())
        dir.components.pop_back();
    long parent = w16_disk_find(*image, dir.components);
    error = parent >= 0 && image->nodes[(size_t)parent].is_directory() ? DOSERR_FILE_NOT_FOUND : DOSERR_PATH_NOT_FOUND;
    return -1;
}

/* A sealed memory file holding the node's bytes, at offset 0; -1 when it
 * cannot be made or read. */
static int memory_copy(const W16DiskImage &image, const W16DiskNode &node)
{
    int fd = memfd_create("w16-disk-file", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    std::string problem;
    auto sink = [&](uint64_t offset, const uint8_t *data, size_t length) {
        size_t done = 0;
        while (done < length) {
            ssize_t n = pwrite(fd, data + done, length - done, (off_t)(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += (size_t)n;
        }
        return true;
    };
    if (ftruncate(fd, (off_t)node.size) != 0 || !w16_disk_read(image, node, sink, problem)) {
        if (!problem.empty())
            w16_trace("disk-read image=%s file=%s problem=%s", w16_quote_host(image.host_path).c_str(),
                      w16_quote(node.name.c_str()).c_str(), w16_quote_host(problem).c_str());
        close(fd);
        return -1;
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL);
    lseek(fd, 0, SEEK_SET);
    return fd;
}

HFILE w16_image_open(const W16DosPath &parsed, int access)
{
    if (access != OF_READ) {
        w16_image_refuse(parsed, "open");
        return HFILE_ERROR;
    }
    std::string dos = w16_format_dos_path(parsed);
    if (w16_fault_open_fails(dos))
        return HFILE_ERROR;
    W16DiskImage *image;
    int error;
    long node = find_node(parsed, image, error);
    if (node < 0 || image->nodes[(size_t)node].is_directory())
        return HFILE_ERROR;
    const W16DiskNode &file = image->nodes[(size_t)node];
    int fd = memory_copy(*image, file);
    if (fd < 0)
        return HFILE_ERROR;
    return w16_handle_for_image_file(fd, dos, file.date, file.time);
}

HFILE w16_image_create(const W16DosPath &parsed)
{
    w16_image_refuse(parsed, "create");
    return HFILE_ERROR;
}

int w16_image_mkdir(const W16DosPath &parsed)
{
    /* A directory (or file) that is there already needs no change. */
    W16DiskImage *image;
    int error;
    if (find_node(parsed, image, error) >= 0)
        return DOSERR_ACCESS_DENIED;
    w16_image_refuse(parsed, "mkdir");
    return DOSERR_ACCESS_DENIED;
}

int w16_image_change(const W16DosPath &parsed, const char *operation)
{
    W16DiskImage *image;
    int error;
    if (find_node(parsed, image, error) < 0 && image)
        return error;  /* nothing there to change */
    w16_image_refuse(parsed, operation);
    return DOSERR_ACCESS_DENIED;
}

int w16_image_access(const W16DosPath &parsed, int mode)
{
    W16DiskImage *image;
    int error;
    long node = find_node(parsed, image, error);
    if (node < 0)
        return error;
    const W16DiskNode &entry = image->nodes[(size_t)node];
    if (entry.is_directory())
        return 0;
    return (mode & DOS_ACCESS_WRITE) ? DOSERR_ACCESS_DENIED : 0;
}

int w16_image_attributes(const W16DosPath &parsed, UINT *attributes)
{
    W16DiskImage *image;
    int error;
    long node = find_node(parsed, image, error);
    if (node < 0)
        return error;
    if (attributes)
        *attributes = image->nodes[(size_t)node].attributes;
    return 0;
}

bool w16_image_directory_exists(const W16DosPath &parsed)
{
    W16DiskImage *image;
    int error;
    long node = find_node(parsed, image, error);
    return node >= 0 && image->nodes[(size_t)node].is_directory();
}

int w16_image_disk_free(char drive, struct _diskfree_t *answer)
{
    W16DiskImage *image = w16_image_drive(drive);
    if (!image)
        return DOSERR_INVALID_DRIVE;
    if (!answer)
        return 0;
    if (image->format == W16_DISK_FAT) {
        answer->total_clusters = image->cluster_count;
        answer->avail_clusters = image->free_clusters;
        answer->sectors_per_cluster = image->sectors_per_cluster;
        answer->bytes_per_sector = image->bytes_per_sector;
    } else {
        /* A CD is full: its size in sectors of 2048 bytes, none free. */
        answer->total_clusters = (DWORD)(image->source.size / 2048);
        answer->avail_clusters = 0;
        answer->sectors_per_cluster = 1;
        answer->bytes_per_sector = 2048;
    }
    return 0;
}

bool w16_image_read_file(const W16DosPath &parsed, std::string &content)
{
    W16DiskImage *image;
    int error;
    long node = find_node(parsed, image, error);
    std::string problem;
    return node >= 0 && w16_disk_read_all(*image, image->nodes[(size_t)node], content, problem);
}
