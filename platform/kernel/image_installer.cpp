/*
 * image_installer.cpp: running an installer from disk images, as a user of
 * the period ran A:\SETUP: the images become a drive (floppies drive A:, a
 * CD drive D:) and the installer is found on the first of them.
 *
 * The installer is SETUP.EXE, else INSTALL.EXE, else the only program
 * (.EXE) that holds an installation archive, looked for in the root and
 * then in the directories below it, level by level, in the order of the
 * disk's directory: a CD often keeps its installer in a directory of its
 * own (\INSTALL\SETUP.EXE, \DISK1\SETUP.EXE).
 */
#include "disk_image.h"
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../codepage.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define W16_FLOPPY_DRIVE 'A'
#define W16_CD_DRIVE 'D'

bool w16_looks_like_disk_image(const std::string &host_path)
{
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    unsigned char first[512];
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ssize_t n = regular ? pread(fd, first, sizeof first, 0) : -1;
    W16DiskSource source;
    source.fd = fd;
    source.size = regular ? (uint64_t)st.st_size : 0;
    bool cd = regular && w16_iso_signature(source);
    close(fd);
    if (cd)
        return true;
    if (n < (ssize_t)sizeof first)
        return false;
    /* A boot sector begins with a jump; a hard disk's first sector is a
     * partition table. A program begins with "MZ", never with either. */
    return first[0] == 0xEB || first[0] == 0xE9 || (first[510] == 0x55 && first[511] == 0xAA && first[0] != 'M');
}

char w16_take_disk_images(const std::vector<std::string> &images, std::string &problem)
{
    int cds = 0;
    for (const std::string &path : images) {
        W16DiskImage image;
        std::string why;
        if (!w16_disk_open(path, image, why)) {
            problem = path + ": " + why;
            return 0;
        }
        if (image.format == W16_DISK_ISO)
            cds++;
        w16_disk_close(image);
    }
    if (cds != 0 && cds != (int)images.size()) {
        problem = "the images mix CDs and floppies, which go into different drives";
        return 0;
    }
    char drive = cds ? W16_CD_DRIVE : W16_FLOPPY_DRIVE;
    w16_set_drive_images(drive, images);
    return drive;
}

static bool equal_nocase(const std::string &a, const char *b)
{
    return w16_compare_nocase(a.c_str(), b) == 0;
}

static bool is_program_name(const std::string &name)
{
    return name.size() > 4 && equal_nocase(name.substr(name.size() - 4), ".EXE");
}

bool w16_find_installer_on_drive(char drive, bool (*holds_archive)(const std::string &dos_path), std::string &dos_path,
                                 std::string &why, std::string &problem)
{
    W16DiskImage *image = w16_image_drive(drive);
    if (!image) {
        problem = "its disk cannot be read";
        return false;
    }
    std::vector<uint32_t> level = {0};
    std::vector<std::string> level_paths = {std::string(1, drive) + ":\\"};
    while (!level.empty()) {
        std::vector<uint32_t> next;
        std::vector<std::string> next_paths;
        for (size_t d = 0; d < level.size(); d++) {
            const W16DiskNode &dir = image->nodes[level[d]];
            const std::string &base = level_paths[d];
            std::string sep = base.back() == '\\' ? "" : "\\";
            for (const char *wanted : {"SETUP.EXE", "INSTALL.EXE"})
                for (uint32_t child : dir.children)
                    if (!image->nodes[child].is_directory() && equal_nocase(image->nodes[child].name, wanted)) {
                        dos_path = base + sep + image->nodes[child].name;
                        why = std::string("its name is ") + wanted;
                        return true;
                    }
            std::vector<std::string> holding;
            for (uint32_t child : dir.children) {
                const W16DiskNode &entry = image->nodes[child];
                if (entry.is_directory()) {
                    next.push_back(child);
                    next_paths.push_back(base + sep + entry.name);
                } else if (is_program_name(entry.name) && holds_archive(base + sep + entry.name)) {
                    holding.push_back(base + sep + entry.name);
                }
            }
            if (holding.size() == 1) {
                dos_path = holding[0];
                why = "it is the only program there that holds an installation archive";
                return true;
            }
            if (holding.size() > 1) {
                problem = "several programs in " + w16_cp_to_utf8(base) + " hold installation archives (" +
                          w16_cp_to_utf8(holding[0]) + ", " + w16_cp_to_utf8(holding[1]) +
                          "); run the one you mean as its image's file";
                return false;
            }
        }
        level = next;
        level_paths = next_paths;
    }
    problem = "it holds no SETUP.EXE, no INSTALL.EXE and no other program with an installation archive";
    return false;
}

int w16_disk_image_arguments(int argc, char **argv, int first, std::vector<std::string> &images)
{
    images.clear();
    int i = first;
    while (i < argc && argv[i] && w16_looks_like_disk_image(argv[i]))
        images.push_back(argv[i++]);
    return images.empty() ? -1 : i;
}

bool w16_run_from_disk_images(const std::vector<std::string> &images,
                              bool (*holds_archive)(const std::string &dos_path), std::string &problem)
{
    char drive = w16_take_disk_images(images, problem);
    if (!drive)
        return false;
    std::string dos_path, why;
    if (!w16_find_installer_on_drive(drive, holds_archive, dos_path, why, problem)) {
        problem = images[0] + ": " + problem;
        return false;
    }
    /* Asked last of the file chosen, so that what the check learnt of its
     * archive is the chosen file's. */
    if (!holds_archive(dos_path)) {
        problem = images[0] + ": " + w16_cp_to_utf8(dos_path) + " holds no installation archive";
        return false;
    }
    fprintf(stderr, "install16: running %s from %s (%s)\n", w16_cp_to_utf8(dos_path).c_str(), images[0].c_str(),
            why.c_str());
    w16_set_module_dos_path(dos_path.c_str());
    return true;
}
