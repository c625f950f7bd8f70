/*
 * disk_images.h: disk images for tests, written by tools independent of
 * install16: mtools (mformat, mmd, mcopy, mattrib) for FAT images, xorriso
 * for CD images. install16's own reader never makes a fixture.
 *
 *   std::vector<ImageFile> files = {{"SUB\\README.TXT", "text", "1994-05-06 07:08:10"}};
 *   ASSERT_TRUE(make_fat_image(dir + "/disk1.img", "-f 1440", files)) << image_tool_output();
 */
#ifndef I16_TESTS_SUPPORT_DISK_IMAGES_H
#define I16_TESTS_SUPPORT_DISK_IMAGES_H

#include <string>
#include <utility>
#include <vector>

/* One file of an image: its path (backslashes; directories are made), its
 * content, its modification time as `touch -d` reads it (empty: now) and
 * whether it is to be read-only. */
struct ImageFile {
    std::string path;
    std::string content;
    std::string time;
    bool read_only;

    ImageFile(std::string path, std::string content, std::string time = "", bool read_only = false)
        : path(std::move(path)), content(std::move(content)), time(std::move(time)), read_only(read_only)
    {
    }
};

/* A FAT image made by mformat with `format` (its options, for example
 * "-f 1440" or "-t 64 -h 16 -n 32"), the files copied in with mcopy. */
bool make_fat_image(const std::string &image, const std::string &format, const std::vector<ImageFile> &files,
                    const std::string &label = "");
/* A CD image made by xorriso from the files, with Joliet names when asked. */
bool make_iso_image(const std::string &image, const std::vector<ImageFile> &files, bool joliet = true,
                    const std::string &volume_id = "CDROM");
/* Sets the entry of `cluster` in the first FAT of a 1.44 MB FAT12 image
 * (its FAT at 0x200), to damage an image mtools wrote. */
void set_fat12_entry(std::string &image, unsigned cluster, unsigned value);

/* What the last tool printed, for failure messages. */
const std::string &image_tool_output();

/* Runs a shell command; true when it exits 0. Its output is kept for
 * image_tool_output(). */
bool run_image_tool(const std::string &command);
/* A word quoted for the shell. */
std::string shell_quote(const std::string &word);

#endif
