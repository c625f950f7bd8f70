/*
 * disk_image.h: disk images read as drives: FAT12 and FAT16 floppy and
 * hard-disk images (fat_reader.cpp) and ISO 9660 CD images (iso_reader.cpp),
 * all read-only.
 *
 * Opening an image reads its whole directory tree into memory (a floppy's
 * tree is a few hundred entries; a CD's some thousands) and checks it: a
 * FAT image whose boot sector, FAT chains or directory entries do not fit
 * together is refused with a sentence saying what is wrong, so that nothing
 * read from it later can loop or reach outside the image. A file's bytes
 * are read when the file is opened.
 *
 * Names are as DOS sees them: a FAT image's 8.3 names (long-name entries
 * are passed over; bytes as the disk holds them), a CD image's Joliet
 * names where it has them, else its ISO 9660 names, in the run's code
 * page.
 *
 * Users: the kernel's image drives (image_drives.cpp, image_files.cpp),
 * install16 given images, install16-list, the image reader's fuzz target.
 */
#ifndef W16_DISK_IMAGE_H
#define W16_DISK_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define W16_DISK_FAT 1          /* a FAT12 or FAT16 file system */
#define W16_DISK_ISO 2          /* an ISO 9660 file system */

/* DOS attribute bits of an entry, as FAT stores them. */
#define W16_DISK_READ_ONLY 0x01
#define W16_DISK_HIDDEN 0x02
#define W16_DISK_SYSTEM 0x04
#define W16_DISK_DIRECTORY 0x10
#define W16_DISK_ARCHIVE 0x20

/* One file or directory of an image. */
struct W16DiskNode {
    std::string name;                /* as DOS sees it; empty for the root */
    uint8_t attributes = 0;          /* W16_DISK_ bits */
    uint16_t date = 0, time = 0;     /* packed DOS date and time */
    uint64_t size = 0;               /* bytes; 0 for directories */
    uint32_t first_cluster = 0;      /* FAT: where the file's chain begins */
    int64_t entry_number = -1;       /* ISO: the entry's place in the archive's order */
    std::vector<uint32_t> children;  /* directories: their entries, as nodes' indices */

    bool is_directory() const { return (attributes & W16_DISK_DIRECTORY) != 0; }
};

/* Where an image's bytes come from: a host file (pread) or memory. Every
 * read is checked against the size; none reaches past it. */
struct W16DiskSource {
    int fd = -1;
    const uint8_t *memory = nullptr;
    uint64_t size = 0;

    bool read(uint64_t offset, void *buffer, size_t count) const;
};

struct W16DiskImage {
    int format = 0;                  /* W16_DISK_FAT, W16_DISK_ISO */
    std::string host_path;           /* the image file; empty for memory */
    W16DiskSource source;
    std::vector<W16DiskNode> nodes;  /* nodes[0] is the root directory */
    std::string label;               /* the volume label, if any */
    std::string format_name;         /* "FAT12", "FAT16", "ISO 9660" */
    bool fixed_disk = false;         /* FAT: a hard-disk image (media byte 0xF8) */

    /* FAT geometry (the whole file system lies within the image). */
    uint64_t volume_offset = 0;      /* of the boot sector: 0, or a partition's start */
    uint64_t data_offset = 0;        /* of cluster 2 */
    uint32_t cluster_bytes = 0;
    uint32_t bytes_per_sector = 0;
    uint32_t sectors_per_cluster = 0;
    uint32_t cluster_count = 0;      /* data clusters: 2 .. cluster_count + 1 */
    uint32_t free_clusters = 0;
    std::vector<uint16_t> fat;       /* the first FAT, one entry a cluster */
};

/* Opens the image in a host file: its format told by its content. False,
 * with the reason as a sentence, when it is no image of a known format or
 * is damaged. The image keeps the file open until w16_disk_close. */
bool w16_disk_open(const std::string &host_path, W16DiskImage &image, std::string &problem);
/* The same for an image in memory (kept by the caller while it is used). */
bool w16_disk_open_memory(const uint8_t *data, size_t size, W16DiskImage &image, std::string &problem);
void w16_disk_close(W16DiskImage &image);

/* The readers behind w16_disk_open, for a source already set in image. */
bool w16_fat_mount(W16DiskImage &image, std::string &problem);
bool w16_iso_mount(W16DiskImage &image, std::string &problem);

/* Whether the bytes of the source look like an ISO 9660 image (its
 * primary volume descriptor where CDs keep it). */
bool w16_iso_signature(const W16DiskSource &source);

/* The node of a path given as its DOS components below the root, matched
 * without regard to case (as the run's code page folds letters), an exact
 * match first; -1 when there is none. */
long w16_disk_find(const W16DiskImage &image, const std::vector<std::string> &components);

/* Hands a file's bytes, in order, to `sink` (offset within the file, data,
 * length); false with the reason when they cannot be read, or when the sink
 * says stop (returns false). */
typedef std::function<bool(uint64_t offset, const uint8_t *data, size_t length)> W16DiskSink;
bool w16_disk_read(const W16DiskImage &image, const W16DiskNode &node, const W16DiskSink &sink,
                   std::string &problem);
bool w16_fat_read(const W16DiskImage &image, const W16DiskNode &node, const W16DiskSink &sink,
                  std::string &problem);
bool w16_iso_read(const W16DiskImage &image, const W16DiskNode &node, const W16DiskSink &sink,
                  std::string &problem);

/* A file's whole content (at most max_size bytes; false beyond). */
bool w16_disk_read_all(const W16DiskImage &image, const W16DiskNode &node, std::string &content,
                       std::string &problem, uint64_t max_size = UINT64_MAX);

#endif
