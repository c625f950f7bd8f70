/*
 * extract_tree.cpp: directories walked and files written relative to
 * directory descriptors, never through a symbolic link. Names are DOS
 * names of the installer's code page and become the host names the
 * installer itself makes (their UTF-8), found among what is there as the
 * installer finds them (platform/kernel/host_names.cpp).
 */
#include "extract_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kernel/kernel_internal.h"
#include "tools/common/c_escape.h"

/* Finds the DOS name `name` in the directory dir_fd, whose path is
 * dir_path: its host name, else the entry the installer would take for it
 * (another case, the DOS name's own bytes). False when there is none. A directory looked up often is looked up through the
 * name index the installer's own paths are mapped by, so that a member
 * costs the same however many files its directory holds already; the
 * index only chooses the spelling, and the entry is then looked at
 * through the directory's descriptor, never its path. */
static bool find_entry(int dir_fd, const std::string &dir_path, const std::string &name, std::string &found,
                       struct stat &st)
{
    int indexed = w16_host_name_lookup(dir_path, name, found);
    if (indexed == 0)
        return false;
    if (indexed == 1 && fstatat(dir_fd, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    /* No index yet (or the index names what is no longer there): the host
     * name, else every entry read. */
    W16NameMatch match;
    w16_name_match_start(match, name);
    if (fstatat(dir_fd, match.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        found = match.host;
        return true;
    }
    int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return false;
    }
    while (struct dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            w16_name_match_offer(match, e->d_name);
    closedir(d);
    found = match.best;
    return match.rank >= 0 && fstatat(dir_fd, found.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

/* The names joined with '/', escaped for a message. */
static std::string shown(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &n : names)
        text += (text.empty() ? "" : "/") + n;
    return c_escape_host(text);
}

bool open_output_tree(const std::string &dir, OutputTree &tree, std::string &error)
{
    tree.root = dir;
    /* Make the directory and its parents as given: the user's own path,
     * whose links are followed as the user set them. */
    for (size_t at = 1; at <= dir.size(); at++) {
        if (at == dir.size() || dir[at] == '/') {
            std::string part = dir.substr(0, at);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
                error = part + ": " + std::strerror(errno);
                return false;
            }
        }
    }
    tree.root_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tree.root_fd < 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void close_output_tree(OutputTree &tree)
{
    if (tree.root_fd >= 0)
        close(tree.root_fd);
    tree.root_fd = -1;
}

static bool write_all(int fd, const uint8_t *data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= (size_t)n;
    }
    return true;
}

bool write_bytes_to(int fd, const uint8_t *data, size_t length) { return write_all(fd, data, length); }

/* What a file is to hold: bytes in memory, or the content of a complete
 * file without a name (open_unnamed_file). */
struct FileContent {
    const std::vector<uint8_t> *data = nullptr;
    int fd = -1;
};

/* Copies the content into the open file; false with errno set. */
static bool copy_content(int fd, const FileContent &content)
{
    if (content.data)
        return write_all(fd, content.data->data(), content.data->size());
    uint8_t chunk[65536];
    for (off_t at = 0;;) {
        ssize_t n = pread(content.fd, chunk, sizeof chunk, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!write_all(fd, chunk, (size_t)n))
            return false;
        at += n;
    }
}

/* Gives the open file its modification time (-1: none); false with the
 * errno in error. */
static bool stamp_file(int fd, int64_t modified, int &error)
{
    if (modified < 0)
        return true;
    struct timespec times[2] = {{0, UTIME_OMIT}, {(time_t)modified, 0}};
    if (futimens(fd, times) != 0) {
        error = errno;
        return false;
    }
    return true;
}

/* Writes the content into the open file and gives it its modification
 * time; false with the errno in error. */
static bool fill_file(int fd, const FileContent &content, int64_t modified, int &error)
{
    if (!copy_content(fd, content)) {
        error = errno ? errno : EIO;
        return false;
    }
    return stamp_file(fd, modified, error);
}

#define WRITE_DONE 0
#define WRITE_FAILED 1        /* the data could not be written (why says why) */
#define WRITE_NOT_THIS_WAY 2  /* the host cannot do it this way: try the other */

/* Gives the file without a name open at fd the name `name` in dir_fd. */
static bool link_unnamed(int fd, int dir_fd, const std::string &name)
{
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

/* A file that no name holds yet is written without a name (O_TMPFILE) and
 * given its name, complete, by a link: one change of the directory. */
static int write_unnamed(int dir_fd, const std::string &name, const FileContent &content, int64_t modified,
                         std::string &why)
{
    int fd = openat(dir_fd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0)
        return WRITE_NOT_THIS_WAY;   /* a file system without unnamed files */
    int error = 0;
    if (!fill_file(fd, content, modified, error)) {
        close(fd);
        why = std::strerror(error);
        return WRITE_FAILED;
    }
    if (!link_unnamed(fd, dir_fd, name)) {
        close(fd);
        return WRITE_NOT_THIS_WAY;   /* no /proc, or the name was taken meanwhile */
    }
    if (close(fd) != 0) {
        error = errno;
        unlinkat(dir_fd, name.c_str(), 0);
        why = std::strerror(error);
        return WRITE_FAILED;
    }
    return WRITE_DONE;
}

/* A temporary name in a directory, unique to this process. */
static std::string temporary_name(void)
{
    static unsigned counter;
    static const std::string pid = std::to_string(getpid());
    return ".i16-" + pid + "-" + std::to_string(counter++) + ".tmp";
}

/* A complete file without a name given its place: linked to its name when
 * no file holds it, else linked to a temporary name and renamed over it.
 * WRITE_NOT_THIS_WAY when the link cannot be made (another file system, no
 * /proc): the content is then copied. */
static int link_content(int dir_fd, const std::string &name, bool exists, const FileContent &content,
                        int64_t modified, std::string &why)
{
    int error = 0;
    if (!stamp_file(content.fd, modified, error)) {
        why = std::strerror(error);
        return WRITE_FAILED;
    }
    if (!exists)
        return link_unnamed(content.fd, dir_fd, name) ? WRITE_DONE : WRITE_NOT_THIS_WAY;
    std::string temp = temporary_name();
    if (!link_unnamed(content.fd, dir_fd, temp))
        return WRITE_NOT_THIS_WAY;
    if (renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) {
        error = errno;
        unlinkat(dir_fd, temp.c_str(), 0);
        why = std::strerror(error);
        return WRITE_FAILED;
    }
    return WRITE_DONE;
}

/* Writes the file into dir_fd under name: a new one without a name and
 * then linked, else (or where the host cannot) under a temporary name that
 * is renamed over name. */
static int write_in_place(int dir_fd, const std::string &name, bool exists, const FileContent &content,
                          int64_t modified, std::string &why)
{
    if (content.fd >= 0) {
        int linked = link_content(dir_fd, name, exists, content, modified, why);
        if (linked != WRITE_NOT_THIS_WAY)
            return linked == WRITE_DONE ? TREE_WRITTEN : TREE_FAILED;
    }
    if (!exists) {
        int unnamed = write_unnamed(dir_fd, name, content, modified, why);
        if (unnamed != WRITE_NOT_THIS_WAY)
            return unnamed == WRITE_DONE ? TREE_WRITTEN : TREE_FAILED;
    }
    std::string temp = temporary_name();
    int fd = openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return TREE_FAILED;
    }
    int error = 0;
    bool ok = fill_file(fd, content, modified, error);
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlinkat(dir_fd, temp.c_str(), 0);
        why = std::strerror(error ? error : EIO);
        return TREE_FAILED;
    }
    return TREE_WRITTEN;
}

int open_unnamed_file(const OutputTree &tree)
{
    return openat(tree.root_fd, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
}

static int place_file(const OutputTree &tree, const std::vector<std::string> &place, const FileContent &content,
                      bool replace, int64_t modified, std::vector<std::string> &written, std::string &why)
{
    written.clear();
    if (place.empty()) {
        why = "no name";
        return TREE_REFUSED;
    }
    int dir_fd = dup(tree.root_fd);
    if (dir_fd < 0) {
        why = std::strerror(errno);
        return TREE_FAILED;
    }
    int result = TREE_WRITTEN;
    std::string dir_path = tree.root;   /* the path of dir_fd, for its name index */
    for (size_t i = 0; i + 1 < place.size() && result == TREE_WRITTEN; i++) {
        std::string found;
        struct stat st;
        if (find_entry(dir_fd, dir_path, place[i], found, st)) {
            written.push_back(found);
            if (S_ISLNK(st.st_mode)) {
                why = shown(written) + " is a symbolic link";
                result = TREE_REFUSED;
                break;
            }
            if (!S_ISDIR(st.st_mode)) {
                why = shown(written) + " is a file, not a directory";
                result = TREE_REFUSED;
                break;
            }
        } else {
            found = w16_host_name(place[i]);
            written.push_back(found);
            if (mkdirat(dir_fd, found.c_str(), 0777) != 0 && errno != EEXIST) {
                why = shown(written) + ": " + std::strerror(errno);
                result = TREE_FAILED;
                break;
            }
        }
        int next = openat(dir_fd, found.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            why = shown(written) + (errno == ELOOP || errno == ENOTDIR ? std::string(" is no directory")
                                                                         : ": " + std::string(std::strerror(errno)));
            result = errno == ELOOP || errno == ENOTDIR ? TREE_REFUSED : TREE_FAILED;
            break;
        }
        close(dir_fd);
        dir_fd = next;
        dir_path += "/" + found;
    }
    if (result == TREE_WRITTEN) {
        std::string found;
        struct stat st;
        bool exists = false;
        if (find_entry(dir_fd, dir_path, place.back(), found, st)) {
            written.push_back(found);
            if (S_ISDIR(st.st_mode)) {
                why = shown(written) + " is a directory";
                result = TREE_REFUSED;
            } else if (!replace) {
                why = shown(written) + " exists";
                result = TREE_EXISTS;
            }
            exists = true;
        } else {
            found = w16_host_name(place.back());
            written.push_back(found);
        }
        if (result == TREE_WRITTEN) {
            result = write_in_place(dir_fd, found, exists, content, modified, why);
            if (result != TREE_WRITTEN)
                why = shown(written) + ": " + why;
        }
    }
    close(dir_fd);
    return result;
}

int write_tree_file(const OutputTree &tree, const std::vector<std::string> &place, const std::vector<uint8_t> &data,
                    bool replace, int64_t modified, std::vector<std::string> &written, std::string &why)
{
    FileContent content;
    content.data = &data;
    return place_file(tree, place, content, replace, modified, written, why);
}

int place_unnamed_file(const OutputTree &tree, const std::vector<std::string> &place, int fd, bool replace,
                       int64_t modified, std::vector<std::string> &written, std::string &why)
{
    FileContent content;
    content.fd = fd;
    return place_file(tree, place, content, replace, modified, written, why);
}

int64_t dos_stamp_seconds(uint16_t date, uint16_t time)
{
    struct tm local = {};
    local.tm_year = 80 + (date >> 9);
    local.tm_mon = (int)((date >> 5) & 0x0F) - 1;
    local.tm_mday = (int)(date & 0x1F);
    local.tm_hour = (int)(time >> 11);
    local.tm_min = (int)((time >> 5) & 0x3F);
    local.tm_sec = (int)(time & 0x1F) * 2;
    local.tm_isdst = -1;
    time_t seconds = mktime(&local);
    return seconds == (time_t)-1 ? -1 : (int64_t)seconds;
}
