/*
 * disk_images.cpp: FAT images through mtools and CD images through
 * xorriso, each a host program run through the shell.
 */
#include "disk_images.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

static std::string last_output;

const std::string &image_tool_output() { return last_output; }

std::string shell_quote(const std::string &word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool run_image_tool(const std::string &command)
{
    last_output.clear();
    FILE *p = popen(("MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 " + command + " 2>&1").c_str(), "r");
    if (!p)
        return false;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0)
        last_output.append(chunk, n);
    int status = pclose(p);
    if (status != 0)
        last_output = command + "\n" + last_output;
    return status == 0;
}

/* The path with '/' for '\'. */
static std::string slashes(const std::string &path)
{
    std::string out = path;
    for (char &c : out)
        if (c == '\\')
            c = '/';
    return out;
}

/* Writes the files into a fresh staging directory beside the image. */
static std::string stage(const std::string &image, const std::vector<ImageFile> &files)
{
    std::string dir = image + ".files";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const ImageFile &f : files) {
        std::string host = dir + "/" + slashes(f.path);
        fs::create_directories(fs::path(host).parent_path());
        std::ofstream(host, std::ios::binary) << f.content;
        if (!f.time.empty())
            run_image_tool("touch -d " + shell_quote(f.time) + " " + shell_quote(host));
    }
    return dir;
}

bool make_fat_image(const std::string &image, const std::string &format, const std::vector<ImageFile> &files,
                    const std::string &label)
{
    unlink(image.c_str());
    std::string img = " -i " + shell_quote(image) + " ";
    if (!run_image_tool("mformat -C " + format + (label.empty() ? "" : " -v " + shell_quote(label)) + img + "::"))
        return false;
    std::string dir = stage(image, files);
    std::vector<std::string> made;
    bool ok = true;
    for (const ImageFile &f : files) {
        std::string path = slashes(f.path);
        /* The directories above the file, each made once. */
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            std::string sub = path.substr(0, slash);
            bool known = false;
            for (const std::string &m : made)
                known = known || m == sub;
            if (!known) {
                made.push_back(sub);
                ok = ok && run_image_tool("mmd" + img + shell_quote("::/" + sub));
            }
        }
        ok = ok && run_image_tool("mcopy -m" + img + shell_quote(dir + "/" + path) + " " + shell_quote("::/" + path));
        if (f.read_only)
            ok = ok && run_image_tool("mattrib" + img + "+r " + shell_quote("::/" + path));
    }
    fs::remove_all(dir);
    return ok;
}

bool make_iso_image(const std::string &image, const std::vector<ImageFile> &files, bool joliet,
                    const std::string &volume_id)
{
    unlink(image.c_str());
    std::string dir = stage(image, files);
    bool ok = run_image_tool("xorriso -as mkisofs -quiet" + std::string(joliet ? " -J" : "") + " -V " +
                             shell_quote(volume_id) + " -o " + shell_quote(image) + " " + shell_quote(dir));
    fs::remove_all(dir);
    return ok;
}

void set_fat12_entry(std::string &image, unsigned cluster, unsigned value)
{
    size_t at = 0x200 + cluster * 3 / 2;
    unsigned pair = (unsigned char)image[at] | (unsigned char)image[at + 1] << 8;
    pair = (cluster & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | value;
    image[at] = (char)(pair & 0xFF);
    image[at + 1] = (char)(pair >> 8);
}
