/*
 * image_drives.cpp: drives backed by disk images instead of host
 * directories, and the disks in them.
 *
 * A drive is an image drive when W16_DISKS_X (X its letter) names one or
 * more image files, separated by ':' as in PATH, or when its link in
 * dosdevices leads to a file rather than a directory. The setting names a
 * set of disks, in order, with the first in the drive at the start; a link
 * names one. The image in the drive is opened (its tree read and checked,
 * disk_image.h) at its first use and again when its file changes; a disk
 * that cannot be read leaves the drive without a readable disk, told once
 * on stderr and in the trace.
 *
 * Disks change in two ways, both as a user at the drive would change them:
 * when the installer asks for a disk whose file is not in the drive, the
 * disk of the set that holds it goes in (w16_change_disk); when the user
 * names an image file in the disk prompt, that image goes in
 * (w16_insert_disk_image). Files open on the disk taken out stay readable:
 * a file is read into memory when it is opened.
 *
 * Ownership: the drive table is the kernel's, like the drives' links; it is
 * read again after w16_kernel_reset.
 */
#include "disk_image.h"
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../trace.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#define W16_DISKS_SETTING "W16_DISKS_"   /* followed by the drive letter */

/* One disk of a drive: its image file and, once read, its tree. */
struct DiskSlot {
    std::string path;                /* as set or linked */
    W16DiskImage image;
    bool mounted = false;
    bool problem_told = false;
    struct stat identity = {};       /* the file when it was read */
};

struct ImageDrive {
    bool from_setting = false;       /* W16_DISKS_X, or set by the program */
    std::vector<DiskSlot> disks;
    size_t current = 0;
};

static ImageDrive image_drives[26];
static bool settings_read;

static int letter_index(char drive)
{
    if (drive >= 'a' && drive <= 'z')
        drive = (char)(drive - 'a' + 'A');
    return drive >= 'A' && drive <= 'Z' ? drive - 'A' : -1;
}

static DiskSlot slot_for(const std::string &path)
{
    DiskSlot slot;
    slot.path = path;
    return slot;
}

static void set_disks(ImageDrive &d, const std::vector<std::string> &paths)
{
    for (DiskSlot &slot : d.disks)
        w16_disk_close(slot.image);
    d.disks.clear();
    for (const std::string &p : paths)
        if (!p.empty())
            d.disks.push_back(slot_for(p));
    d.from_setting = !d.disks.empty();
    d.current = 0;
}

static void read_settings(void)
{
    if (settings_read)
        return;
    settings_read = true;
    for (int i = 0; i < 26; i++) {
        std::string name = std::string(W16_DISKS_SETTING) + (char)('A' + i);
        const char *value = getenv(name.c_str());
        if (!value || !*value)
            continue;
        std::vector<std::string> paths;
        std::string all = value, part;
        for (size_t k = 0; k <= all.size(); k++) {
            if (k == all.size() || all[k] == ':') {
                paths.push_back(part);
                part.clear();
            } else {
                part += all[k];
            }
        }
        set_disks(image_drives[i], paths);
    }
}

bool w16_image_drive_set(char drive)
{
    read_settings();
    int i = letter_index(drive);
    return i >= 0 && image_drives[i].from_setting;
}

void w16_set_drive_images(char drive, const std::vector<std::string> &paths)
{
    read_settings();
    int i = letter_index(drive);
    if (i >= 0)
        set_disks(image_drives[i], paths);
}

void w16_image_drives_reset(void)
{
    for (ImageDrive &d : image_drives) {
        set_disks(d, {});
        d.from_setting = false;
    }
    settings_read = false;
}

static bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

/* Reads the slot's image unless it is read already and its file unchanged;
 * false (told once) when it cannot be read. */
static bool mount_slot(char letter, DiskSlot &slot)
{
    struct stat st;
    if (stat(slot.path.c_str(), &st) == 0 && slot.mounted && same_file(st, slot.identity))
        return true;
    if (slot.mounted)
        w16_disk_close(slot.image);
    slot.mounted = false;
    std::string problem;
    if (w16_disk_open(slot.path, slot.image, problem)) {
        slot.mounted = true;
        slot.problem_told = false;
        slot.identity = st;
        const char *type = slot.image.format == W16_DISK_ISO ? "cdrom" : slot.image.fixed_disk ? "fixed" : "removable";
        w16_trace("disk-image drive=%c image=%s format=%s type=%s", letter, w16_quote_host(slot.path).c_str(),
                  w16_quote(slot.image.format_name.c_str()).c_str(), type);
        return true;
    }
    if (!slot.problem_told) {
        slot.problem_told = true;
        w16_trace("disk-image drive=%c image=%s problem=%s", letter, w16_quote_host(slot.path).c_str(),
                  w16_quote_host(problem).c_str());
        fprintf(stderr, "install16: drive %c: cannot be read: %s: %s\n", letter, slot.path.c_str(), problem.c_str());
    }
    return false;
}

/* The drive's entry when it is an image drive, with its linked image
 * brought up to date; null for any other drive. */
static ImageDrive *image_drive_of(char drive)
{
    read_settings();
    int i = letter_index(drive);
    if (i < 0)
        return nullptr;
    ImageDrive &d = image_drives[i];
    if (d.from_setting)
        return &d;
    const std::string &prefix = w16_prefix();
    if (!w16_prefix_problem().empty())
        return nullptr;
    std::string link = prefix + "/dosdevices/" + (char)('a' + i) + ":";
    struct stat st;
    if (stat(link.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (!d.disks.empty())
            set_disks(d, {});
        return nullptr;
    }
    if (d.disks.empty()) {
        set_disks(d, {link});
        d.from_setting = false;
    }
    return &d;
}

bool w16_is_image_drive(char drive) { return image_drive_of(drive) != nullptr; }

W16DiskImage *w16_image_drive(char drive)
{
    ImageDrive *d = image_drive_of(drive);
    if (!d || d->disks.empty())
        return nullptr;
    DiskSlot &slot = d->disks[d->current];
    return mount_slot((char)('A' + letter_index(drive)), slot) ? &slot.image : nullptr;
}

std::string w16_image_drive_file(char drive)
{
    ImageDrive *d = image_drive_of(drive);
    return d && !d->disks.empty() ? d->disks[d->current].path : std::string();
}

static void put_in(char letter, ImageDrive &d, size_t disk, const std::string &wanted)
{
    d.current = disk;
    w16_trace("disk-change drive=%c disk=%u image=%s for=%s", letter, (unsigned)(disk + 1),
              w16_quote_host(d.disks[disk].path).c_str(), w16_quote(wanted.c_str()).c_str());
}

BOOL w16_change_disk(LPCSTR directory, LPCSTR name)
{
    if (!directory || !name)
        return FALSE;
    std::string path = std::string(directory) + name;
    W16DosPath parsed;
    if (!w16_parse_dos_path(path.c_str(), parsed))
        return FALSE;
    ImageDrive *d = image_drive_of(parsed.drive);
    if (!d || d->disks.size() < 2)
        return FALSE;
    for (size_t k = 1; k < d->disks.size(); k++) {
        size_t disk = (d->current + k) % d->disks.size();
        DiskSlot &slot = d->disks[disk];
        if (!mount_slot(parsed.drive, slot))
            continue;
        long node = w16_disk_find(slot.image, parsed.components);
        if (node >= 0 && !slot.image.nodes[(size_t)node].is_directory()) {
            put_in(parsed.drive, *d, disk, w16_format_dos_path(parsed));
            return TRUE;
        }
    }
    return FALSE;
}

BOOL w16_insert_disk_image(LPCSTR directory, LPCSTR image)
{
    W16DosPath parsed;
    if (!directory || !image || !*image || !w16_parse_dos_path(directory, parsed))
        return FALSE;
    ImageDrive *d = image_drive_of(parsed.drive);
    if (!d)
        return FALSE;
    /* The answer names an image by its host path or by its DOS path. */
    std::string host;
    if (image[0] == '/')
        host = image;
    else if (!w16_dos_to_host(image, host))
        return FALSE;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return FALSE;
    size_t disk = 0;
    while (disk < d->disks.size() && d->disks[disk].path != host)
        disk++;
    if (disk == d->disks.size()) {
        W16DiskImage probe;
        std::string problem;
        if (!w16_disk_open(host, probe, problem)) {
            fprintf(stderr, "install16: %s is no disk image that can be read: %s\n", host.c_str(), problem.c_str());
            return FALSE;
        }
        w16_disk_close(probe);
        d->disks.push_back(slot_for(host));
    }
    put_in(parsed.drive, *d, disk, image);
    return TRUE;
}

UINT GetDriveType(int drive)
{
    if (drive < 0 || drive >= 26)
        return 0;
    char letter = (char)('A' + drive);
    if (image_drive_of(letter)) {
        /* A drive whose disk cannot be read is still a floppy drive. */
        W16DiskImage *image = w16_image_drive(letter);
        if (image && image->format == W16_DISK_ISO)
            return DRIVE_CDROM;
        if (image && image->fixed_disk)
            return DRIVE_FIXED;
        return DRIVE_REMOVABLE;
    }
    std::string root;
    if (!w16_drive_root(letter, root))
        return 0;
    return letter <= 'B' ? DRIVE_REMOVABLE : DRIVE_FIXED;
}
