/*
 * iso_reader.cpp: ISO 9660 CD images, read-only, through libarchive.
 *
 * libarchive reads ISO 9660 with its Joliet and Rock Ridge extensions and
 * checks the image's structures as it goes. Rock Ridge is turned off: its
 * names are those of a Unix machine, while Windows sees a CD's Joliet
 * names, and without Joliet its ISO 9660 names, as MSCDEX shows them. Names
 * come from libarchive as UTF-8 and are taken into the run's code page as
 * host names are. libarchive turns Joliet's UTF-16 names into the character
 * set of the thread's locale, and under the C locale the program runs in it
 * gives up on every name beyond ASCII (the entry comes without a name), so
 * its calls run under a UTF-8 locale set for this thread alone.
 *
 * Mounting walks the archive's entries once and builds the tree, noting
 * each file's place in libarchive's order. libarchive reads a CD image as a
 * stream of entries, so reading a file opens the image again and goes
 * forward to that entry (passing over the others is cheap: a CD's files do
 * not need decoding). Every file on a CD is read-only, as MSCDEX reports it.
 *
 * libarchive (and the dozen libraries it brings: XML, ICU, the compressors)
 * is opened with dlopen when the first CD image is mounted, not linked: a
 * run without one does not load it, which takes a sixth off the start-up
 * of a small installation.
 */
#include "disk_image.h"
#include "../codepage.h"
#include "kernel_internal.h"
#include "kernel_private.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <dlfcn.h>
#include <locale.h>
#include <map>

#define ISO_DESCRIPTOR_OFFSET 32768   /* sector 16 of 2048 bytes */
#define ISO_READ_CHUNK 65536          /* bytes handed to libarchive a read */

bool w16_iso_signature(const W16DiskSource &source)
{
    uint8_t id[6];
    return source.read(ISO_DESCRIPTOR_OFFSET, id, sizeof id) && memcmp(id + 1, "CD001", 5) == 0;
}

/* ---- libarchive, found at run time ---- */

/* The functions of libarchive this reader calls. */
#define ISO_ARCHIVE_FUNCTIONS(X)                                                                                     \
    X(archive_read_new)                                                                                              \
    X(archive_read_support_format_iso9660)                                                                           \
    X(archive_read_set_options)                                                                                      \
    X(archive_read_set_read_callback)                                                                                \
    X(archive_read_set_seek_callback)                                                                                \
    X(archive_read_set_skip_callback)                                                                                \
    X(archive_read_set_callback_data)                                                                                \
    X(archive_read_open1)                                                                                            \
    X(archive_error_string)                                                                                          \
    X(archive_read_free)                                                                                             \
    X(archive_read_next_header)                                                                                      \
    X(archive_read_data_block)                                                                                       \
    X(archive_entry_pathname_utf8)                                                                                   \
    X(archive_entry_pathname)                                                                                        \
    X(archive_entry_filetype)                                                                                        \
    X(archive_entry_hardlink)                                                                                        \
    X(archive_entry_mtime)                                                                                           \
    X(archive_entry_size)

struct IsoLibrary {
#define ISO_ARCHIVE_MEMBER(name) decltype(&::name) name;
    ISO_ARCHIVE_FUNCTIONS(ISO_ARCHIVE_MEMBER)
#undef ISO_ARCHIVE_MEMBER
};
static IsoLibrary la;

/* The runtime library's names: the versioned one, then the development
 * link. */
static const char *const archive_names[] = {"libarchive.so.13", "libarchive.so"};

/* Loads libarchive once; false with the problem when it cannot be had. */
static bool load_libarchive(std::string &problem)
{
    static void *library;
    if (library)
        return true;
    std::string why;
    void *handle = w16_open_host_library(archive_names, sizeof archive_names / sizeof archive_names[0],
                                         "libarchive.so.13 not found", why);
    if (!handle) {
        problem = "CD images are read through libarchive, which cannot be loaded (" + why + ")";
        return false;
    }
    IsoLibrary found;
#define ISO_ARCHIVE_FIND(name)                                                                                       \
    found.name = reinterpret_cast<decltype(found.name)>(dlsym(handle, #name));                                       \
    if (!found.name) {                                                                                               \
        problem = "the libarchive library lacks " #name;                                                             \
        dlclose(handle);                                                                                             \
        return false;                                                                                                \
    }
    ISO_ARCHIVE_FUNCTIONS(ISO_ARCHIVE_FIND)
#undef ISO_ARCHIVE_FIND
    la = found;
    library = handle;
    return true;
}

/* libarchive's view of the image: reads, seeks and skips over the source. */
struct IsoStream {
    const W16DiskSource *source;
    uint64_t position;
    uint8_t chunk[ISO_READ_CHUNK];
};

static la_ssize_t iso_read(struct archive *, void *data, const void **buffer)
{
    IsoStream *s = (IsoStream *)data;
    uint64_t left = s->source->size - s->position;
    size_t n = left < ISO_READ_CHUNK ? (size_t)left : ISO_READ_CHUNK;
    if (n > 0 && !s->source->read(s->position, s->chunk, n))
        return -1;
    s->position += n;
    *buffer = s->chunk;
    return (la_ssize_t)n;
}

static la_int64_t iso_seek(struct archive *, void *data, la_int64_t offset, int whence)
{
    IsoStream *s = (IsoStream *)data;
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)s->position : (int64_t)s->source->size;
    int64_t target = base + offset;
    if (target < 0 || (uint64_t)target > s->source->size)
        return ARCHIVE_FATAL;
    s->position = (uint64_t)target;
    return target;
}

static la_int64_t iso_skip(struct archive *, void *data, la_int64_t request)
{
    IsoStream *s = (IsoStream *)data;
    uint64_t left = s->source->size - s->position;
    uint64_t n = request < 0 ? 0 : (uint64_t)request < left ? (uint64_t)request : left;
    s->position += n;
    return (la_int64_t)n;
}

/* The UTF-8 locale of libarchive's calls, for as long as it lives; where
 * the host has no UTF-8 locale, the names beyond ASCII are left out. */
struct Utf8Locale {
    locale_t saved = (locale_t)0;
    Utf8Locale()
    {
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
        if (utf8)
            saved = uselocale(utf8);
    }
    ~Utf8Locale()
    {
        if (saved)
            uselocale(saved);
    }
};

/* Opens the image as an archive; null with the problem when libarchive
 * cannot. */
static struct archive *open_archive(const W16DiskImage &image, IsoStream &stream, std::string &problem)
{
    if (!load_libarchive(problem))
        return nullptr;
    stream.source = &image.source;
    stream.position = 0;
    struct archive *a = la.archive_read_new();
    if (!a) {
        problem = "out of memory";
        return nullptr;
    }
    la.archive_read_support_format_iso9660(a);
    la.archive_read_set_options(a, "iso9660:!rockridge");
    la.archive_read_set_read_callback(a, iso_read);
    la.archive_read_set_seek_callback(a, iso_seek);
    la.archive_read_set_skip_callback(a, iso_skip);
    la.archive_read_set_callback_data(a, &stream);
    if (la.archive_read_open1(a) != ARCHIVE_OK) {
        const char *why = la.archive_error_string(a);
        problem = std::string("not a readable ISO 9660 image: ") + (why ? why : "libarchive cannot open it");
        la.archive_read_free(a);
        return nullptr;
    }
    return a;
}

/* A name as libarchive gives it (UTF-8) in the run's code page, as host
 * names are: byte for byte where the page lacks one of its characters. */
static std::string ansi_name(const std::string &utf8)
{
    std::string out;
    w16_host_name_to_cp(utf8.data(), utf8.size(), out);
    return out;
}

/* The node of a directory path ("A/B"), made with its parents as needed. */
static uint32_t directory_node(W16DiskImage &image, std::map<std::string, uint32_t> &dirs, const std::string &path)
{
    if (path.empty())
        return 0;
    auto found = dirs.find(path);
    if (found != dirs.end())
        return found->second;
    size_t slash = path.find_last_of('/');
    uint32_t parent = directory_node(image, dirs, slash == std::string::npos ? "" : path.substr(0, slash));
    W16DiskNode node;
    node.name = ansi_name(path.substr(slash == std::string::npos ? 0 : slash + 1));
    node.attributes = W16_DISK_DIRECTORY | W16_DISK_READ_ONLY;
    node.date = (1 << 5) | 1;  /* 1 January 1980, until its own entry says otherwise */
    uint32_t index = (uint32_t)image.nodes.size();
    image.nodes.push_back(node);
    image.nodes[parent].children.push_back(index);
    dirs[path] = index;
    return index;
}

/* An entry's path without "./", a leading or a trailing '/'. */
static std::string clean_path(const char *raw)
{
    std::string path = raw ? raw : "";
    while (path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    while (!path.empty() && path[0] == '/')
        path.erase(0, 1);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

static const char *entry_path(struct archive_entry *entry)
{
    const char *utf8 = la.archive_entry_pathname_utf8(entry);
    return utf8 ? utf8 : la.archive_entry_pathname(entry);
}

bool w16_iso_mount(W16DiskImage &image, std::string &problem)
{
    Utf8Locale names;
    IsoStream *stream = new IsoStream;
    struct archive *a = open_archive(image, *stream, problem);
    if (!a) {
        delete stream;
        return false;
    }
    image.format = W16_DISK_ISO;
    image.format_name = "ISO 9660";
    image.nodes.assign(1, W16DiskNode());
    image.nodes[0].attributes = W16_DISK_DIRECTORY | W16_DISK_READ_ONLY;
    std::map<std::string, uint32_t> dirs, files;
    struct archive_entry *entry;
    bool ok = true;
    for (int64_t number = 0;; number++) {
        int r = la.archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r < ARCHIVE_WARN) {
            const char *why = la.archive_error_string(a);
            problem = std::string("the CD image is damaged: ") + (why ? why : "libarchive cannot read an entry");
            ok = false;
            break;
        }
        std::string path = clean_path(entry_path(entry));
        if (path.empty())
            continue;
        unsigned type = la.archive_entry_filetype(entry);
        const char *link = la.archive_entry_hardlink(entry);
        UINT date = 0, time = 0;
        w16_host_time_to_dos(la.archive_entry_mtime(entry), &date, &time);
        if (type == AE_IFDIR) {
            W16DiskNode &dir = image.nodes[directory_node(image, dirs, path)];
            dir.date = (uint16_t)date;
            dir.time = (uint16_t)time;
            continue;
        }
        if (type != AE_IFREG && !link)
            continue;
        size_t slash = path.find_last_of('/');
        uint32_t parent = directory_node(image, dirs, slash == std::string::npos ? "" : path.substr(0, slash));
        W16DiskNode node;
        node.name = ansi_name(path.substr(slash == std::string::npos ? 0 : slash + 1));
        node.attributes = W16_DISK_READ_ONLY;
        node.date = (uint16_t)date;
        node.time = (uint16_t)time;
        node.size = la.archive_entry_size(entry) > 0 ? (uint64_t)la.archive_entry_size(entry) : 0;
        node.entry_number = number;
        if (link) {
            /* The same bytes as a file read before: read them there. */
            auto target = files.find(clean_path(link));
            if (target == files.end())
                continue;
            node.size = image.nodes[target->second].size;
            node.entry_number = image.nodes[target->second].entry_number;
        }
        uint32_t index = (uint32_t)image.nodes.size();
        image.nodes.push_back(node);
        image.nodes[parent].children.push_back(index);
        files[path] = index;
    }
    la.archive_read_free(a);
    delete stream;
    return ok;
}

bool w16_iso_read(const W16DiskImage &image, const W16DiskNode &node, const W16DiskSink &sink, std::string &problem)
{
    Utf8Locale names;
    IsoStream *stream = new IsoStream;
    struct archive *a = open_archive(image, *stream, problem);
    if (!a) {
        delete stream;
        return false;
    }
    struct archive_entry *entry;
    bool ok = false, found = false;
    for (int64_t number = 0; number <= node.entry_number; number++) {
        if (la.archive_read_next_header(a, &entry) < ARCHIVE_WARN)
            break;
        found = number == node.entry_number;
    }
    if (!found) {
        problem = "the CD image no longer holds it";
    } else {
        const void *block;
        size_t length;
        la_int64_t offset;
        uint64_t done = 0;
        ok = true;
        while (true) {
            int r = la.archive_read_data_block(a, &block, &length, &offset);
            if (r == ARCHIVE_EOF)
                break;
            if (r < ARCHIVE_WARN || offset < 0 || (uint64_t)offset < done || (uint64_t)offset + length > node.size) {
                const char *why = la.archive_error_string(a);
                problem = std::string("the CD image is damaged: ") + (why ? why : "a file's data lies outside it");
                ok = false;
                break;
            }
            if (!sink((uint64_t)offset, (const uint8_t *)block, length)) {
                ok = false;
                break;
            }
            done = (uint64_t)offset + length;
        }
    }
    la.archive_read_free(a);
    delete stream;
    return ok;
}
