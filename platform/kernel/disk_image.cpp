/*
 * disk_image.cpp: opening a disk image by what its bytes hold, finding a
 * DOS path in its tree and reading a file's bytes, whatever the format.
 *
 * An image whose primary volume descriptor says "CD001" is a CD image
 * (ISO 9660, read through libarchive); anything else must be a FAT file
 * system (our own reader). The two readers fill the same tree of nodes.
 */
#include "disk_image.h"
#include "../codepage.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a disk image from a host file or from memory, lets the matching reader fill its tree, then
// serves lookups and file reads from it. Both open functions reset the image, set its source and
// call mount, which picks the reader by content. Lookups walk the node indices from the root at
// index 0; reads go to the reader that the image's format names. Reads of a host file need the
// image still open, since each goes through its descriptor.
bool W16DiskSource::read(uint64_t offset, void *buffer, size_t count) const
{
    // Subtracting after the first test cannot wrap, where offset + count could: with size 512 and
    // offset 500, a count of 20 exceeds 12 and is refused.
    if (offset > size || count > size - offset)
        return false;
    if (memory) {
        memcpy(buffer, memory + offset, count);
        return true;
    }
    size_t done = 0;
    // pread may return fewer bytes than asked, so the rest is asked for again; 0 means the file
    // ended early.
    while (done < count) {
        ssize_t n = pread(fd, (char *)buffer + done, count - done, (off_t)(offset + done));
        if (n <= 0)
            return false;
        done += (size_t)n;
    }
    return true;
}

static bool mount(W16DiskImage &image, std::string &problem)
{
    // An image with the CD signature is never tried as FAT, so the ISO reader's own reason reaches
    // the caller.
    if (w16_iso_signature(image.source))
        return w16_iso_mount(image, problem);
    std::string fat_problem;
    if (w16_fat_mount(image, fat_problem))
        return true;
    problem = "no FAT or ISO 9660 image: " + fat_problem;
    return false;
}

bool w16_disk_open(const std::string &host_path, W16DiskImage &image, std::string &problem)
{
    // This overwrites the descriptor without closing it, so an image still open must go through
    // w16_disk_close first.
    image = W16DiskImage();
    image.host_path = host_path;
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = fd < 0 ? std::string("it cannot be opened: ") + strerror(errno) : "it is not a file";
        if (fd >= 0)
            close(fd);
        return false;
    }
    // From here the image owns the descriptor, and a failed mount releases it through
    // w16_disk_close.
    image.source.fd = fd;
    image.source.size = (uint64_t)st.st_size;
    if (mount(image, problem))
        return true;
    w16_disk_close(image);
    return false;
}

bool w16_disk_open_memory(const uint8_t *data, size_t size, W16DiskImage &image, std::string &problem)
{
    image = W16DiskImage();
    image.source.memory = data;
    image.source.size = size;
    return mount(image, problem);
}

// Setting the descriptor to -1 makes a second close harmless, and with no nodes w16_disk_find
// returns -1.
void w16_disk_close(W16DiskImage &image)
{
    if (image.source.fd >= 0)
        close(image.source.fd);
    image.source.fd = -1;
    image.nodes.clear();
    image.fat.clear();
}

/* Names compared without regard to case, as the run's code page folds
 * them (as host names are matched). */
static bool same_name(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (w16_cp_fold((unsigned char)a[i]) != w16_cp_fold((unsigned char)b[i]))
            return false;
    return true;
}

long w16_disk_find(const W16DiskImage &image, const std::vector<std::string> &components)
{
    if (image.nodes.empty())
        return -1;
    // No components at all yields 0, the root.
    uint32_t at = 0;
    for (const std::string &c : components) {
        const W16DiskNode &dir = image.nodes[at];
        if (!dir.is_directory())
            return -1;
        // An exact match wins even after a folded one; otherwise the first folded match in the
        // directory's order is taken.
        long exact = -1, folded = -1;
        for (uint32_t child : dir.children) {
            const std::string &name = image.nodes[child].name;
            if (name == c) {
                exact = child;
                break;
            }
            if (folded < 0 && same_name(name, c))
                folded = child;
        }
        long found = exact >= 0 ? exact : folded;
        if (found < 0)
            return -1;
        at = (uint32_t)found;
    }
    return at;
}

bool w16_disk_read(const W16DiskImage &image, const W16DiskNode &node, const W16DiskSink &sink,
                   std::string &problem)
{
    if (node.is_directory()) {
        problem = "it is a directory";
        return false;
    }
    return image.format == W16_DISK_ISO ? w16_iso_read(image, node, sink, problem)
                                        : w16_fat_read(image, node, sink, problem);
}

bool w16_disk_read_all(const W16DiskImage &image, const W16DiskNode &node, std::string &content,
                       std::string &problem, uint64_t max_size)
{
    content.clear();
    if (node.size > max_size) {
        problem = "it is too large";
        return false;
    }
    content.reserve((size_t)node.size);
    auto sink = [&](uint64_t offset, const uint8_t *data, size_t length) {
        if (offset + length > node.size) {
            problem = "it holds more bytes than its size";
            return false;
        }
        // Fills a gap between blocks with zeros: after 10 bytes, a block at offset 16 leaves bytes
        // 10 to 15 zero. It also keeps replace's position within the string.
        if (content.size() < offset)
            content.resize((size_t)offset, '\0');
        content.replace((size_t)offset, length, (const char *)data, length);
        return true;
    };
    if (!w16_disk_read(image, node, sink, problem))
        return false;
    // A file that yields fewer bytes than its size is padded with zeros.
    content.resize((size_t)node.size, '\0');
    return true;
}
