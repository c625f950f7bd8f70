/*
 * dos_path.cpp: DOS paths on the host, both ways, and the current drive and
 * directory.
 *
 * A DOS path splits at backslashes only. Its drive (or the current drive)
 * names a link in the prefix's dosdevices directory; a path without a
 * leading backslash continues from the drive's current directory. "." and
 * ".." are resolved on the DOS components before anything touches the host,
 * and ".." at a drive root stays at the root, so no DOS path leaves its
 * drive's directory by name. Each component then matches an existing host
 * entry case-insensitively (host_names.cpp says which), through the
 * directory's name index (name_index.cpp) where one can be kept; once a
 * component is not found, it and the rest become their host names (the
 * UTF-8 of the DOS names), which is how new files and directories get
 * their names. Host paths map back to DOS paths with each name read in
 * the run's code page.
 *
 * Format notes: a '/' inside a component is not a separator in DOS and
 * would be one on the host, so such a path is refused as invalid. DOS drops
 * trailing dots and spaces of a name ("README." is "README"); a component
 * of only dots other than "." and ".." is refused. A bare "X:" stands for
 * the drive's root; "X:NAME" continues from the drive's current directory.
 *
 * A name that does not exist on the host must be one DOS could create: no
 * control characters and none of " * : < > ? |, and not a device name (NUL,
 * CON, AUX, PRN, COM1-COM4, LPT1-LPT3, with any extension). DOS would send
 * the data to the device; here there is none, so such a path is refused as
 * invalid rather than made into a host file of that name. Host entries that
 * exist keep their names, so an installer in a host directory called, say,
 * "disk 1: tools" still runs.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../codepage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#define W16_MAX_COMPONENT 255   /* the host's NAME_MAX */
#define W16_MAX_HOST_PATH 4095  /* the host's PATH_MAX less the terminator */

/* The current directory of each drive (components below its root) and the
 * current drive. Until the program file is known the current directory is
 * C:\; the first use after w16_set_module_path moves it to the program
 * file's directory, as Windows does for a program started from File Manager. */
static std::vector<std::string> drive_dirs[26];
static char current_drive = 'C';
static bool dirs_from_module_pending;
static std::string module_host_path;
static std::string module_dos_path;    /* set for a program file on an image drive */
/* The DOS path of the host program file, found once: as Windows names a
 * module by the path it was loaded from, whatever the links do later. */
static std::string module_dos_found;
/* The host directory each drive's current directory was found at, so that
 * its names can be read again when the run's code page changes
 * (W16_CODEPAGE=auto); empty for a root. */
static std::string drive_hosts[26];
static unsigned dirs_generation;

static char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

static void init_dirs_from_module();

/* Reads each drive's current directory again from its host directory,
 * its names in the run's code page as it now is. */
static void read_dirs_again(void)
{
    for (int d = 0; d < 26; d++) {
        std::string root;
        const std::string &host = drive_hosts[d];
        if (host.empty() || !w16_drive_root((char)('A' + d), root) || host.compare(0, root.size(), root) != 0)
            continue;
        drive_dirs[d].clear();
        std::string name;
        for (size_t start = root.size() + 1; start <= host.size();) {
            size_t end = host.find('/', start);
            if (end == std::string::npos)
                end = host.size();
            w16_host_name_to_cp(host.data() + start, end - start, name);
            if (!name.empty())
                drive_dirs[d].push_back(name);
            start = end + 1;
        }
    }
}

static void ensure_current_dirs()
{
    if (dirs_generation != w16_codepage_generation()) {
        dirs_generation = w16_codepage_generation();
        read_dirs_again();
    }
    if (dirs_from_module_pending) {
        dirs_from_module_pending = false;
        init_dirs_from_module();
    }
}

/* DOS's device names, which no file can take, whatever its extension. */
static const char *const DEVICE_NAMES[] = {"NUL",  "CON",  "AUX",  "PRN",  "COM1", "COM2",
                                           "COM3", "COM4", "LPT1", "LPT2", "LPT3"};

/* Whether DOS could create a file or directory of the name. */
static int creatable_problem(const char *name, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        char c = name[i];
        if ((unsigned char)c < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' ||
            c == '|')
            return W16_NAME_CHARACTER;
    }
    const char *dot = (const char *)memchr(name, '.', length);
    size_t base = dot ? (size_t)(dot - name) : length;
    if (base != 3 && base != 4)  /* the length of every device name */
        return W16_NAME_OK;
    for (const char *device : DEVICE_NAMES) {
        if (strlen(device) != base)
            continue;
        size_t i = 0;
        while (i < base && ascii_upper(name[i]) == device[i])
            i++;
        if (i == base)
            return W16_NAME_DEVICE;
    }
    return W16_NAME_OK;
}

int w16_dos_name_check(const char *name, size_t &length, bool is_new)
{
    if (memchr(name, '/', length))
        return W16_NAME_SLASH;
    while (length > 0 && (name[length - 1] == '.' || name[length - 1] == ' '))
        length--;
    if (length == 0)
        return W16_NAME_DOTS;
    if (w16_host_name_length(name, length) > W16_MAX_COMPONENT)
        return W16_NAME_TOO_LONG;
    return is_new ? creatable_problem(name, length) : W16_NAME_OK;
}

const char *w16_dos_name_problem(int code)
{
    switch (code) {
    case W16_NAME_SLASH: return "holds a '/'";
    case W16_NAME_DOTS: return "holds only dots or blanks";
    case W16_NAME_TOO_LONG: return "is longer than 255 bytes in UTF-8";
    case W16_NAME_CHARACTER: return "holds a control character or one of \" * : < > ? |";
    case W16_NAME_DEVICE: return "is a DOS device name";
    }
    return "is a name DOS takes";
}

bool w16_dos_name_creatable(const std::string &name)
{
    return creatable_problem(name.data(), name.size()) == W16_NAME_OK;
}

/* Appends the DOS component of `length` bytes at `name` to a component
 * list: resolves "." and "..", drops trailing dots and spaces, refuses what
 * DOS or the host cannot name. */
static bool push_component(std::vector<std::string> &components, const char *name, size_t length)
{
    if (length == 0 || (length == 1 && name[0] == '.'))
        return true;
    if (length == 2 && name[0] == '.' && name[1] == '.') {
        if (!components.empty())
            components.pop_back();
        return true;
    }
    int problem = w16_dos_name_check(name, length, false);
    if (problem != W16_NAME_OK) {
        if (problem == W16_NAME_TOO_LONG)
            w16_host_name_too_long(name, length);
        return false;
    }
    components.emplace_back(name, length);
    return true;
}

bool w16_parse_dos_path(const char *dos_path, W16DosPath &parsed)
{
    if (!dos_path)
        return false;
    ensure_current_dirs();
    const char *rest = dos_path;
    char drive = current_drive;
    if (rest[0] != '\0' && rest[1] == ':') {
        char letter = ascii_upper(rest[0]);
        if (letter < 'A' || letter > 'Z')
            return false;
        drive = letter;
        rest += 2;
        if (*rest == '\0') {  /* bare drive: its root */
            parsed.drive = drive;
            parsed.components.clear();
            return true;
        }
    }
    if (*dos_path == '\0')
        return false;
    parsed.drive = drive;
    if (*rest == '\\')
        parsed.components.clear();
    else
        parsed.components = drive_dirs[drive - 'A'];
    parsed.components.reserve(8);
    for (const char *start = rest;; ) {
        const char *end = start;
        while (*end && *end != '\\')
            end++;
        if (!push_component(parsed.components, start, (size_t)(end - start)))
            return false;
        if (*end == '\0')
            break;
        start = end + 1;
    }
    return true;
}

std::string w16_format_dos_path(const W16DosPath &parsed)
{
    size_t length = 3;
    for (const std::string &c : parsed.components)
        length += c.size() + 1;
    std::string out;
    out.reserve(length);
    out += parsed.drive;
    out += ':';
    if (parsed.components.empty())
        return out + "\\";
    for (const std::string &c : parsed.components) {
        out += '\\';
        out += c;
    }
    return out;
}

/* The lookup where a directory has no name index: the host name itself,
 * else every entry read. */
static bool find_entry_by_reading(const std::string &host_dir, const std::string &name, std::string &found)
{
    W16NameMatch match;
    w16_name_match_start(match, name);
    struct stat st;
    std::string exact = host_dir + "/" + match.host;
    if (lstat(exact.c_str(), &st) == 0) {
        found = match.host;
        return true;
    }
    DIR *dir = opendir(host_dir.c_str());
    if (!dir)
        return false;
    while (struct dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            w16_name_match_offer(match, entry->d_name);
    closedir(dir);
    if (match.rank < 0)
        return false;
    found = match.best;
    return true;
}

bool w16_find_entry_nocase(const std::string &host_dir, const std::string &name, std::string &found)
{
    w16_name_index_refresh();
    switch (w16_name_index_lookup(host_dir, name, found)) {
    case W16_INDEX_FOUND:
        return true;
    case W16_INDEX_ABSENT:
        return false;
    case W16_INDEX_NONE:
        break;
    }
    return find_entry_by_reading(host_dir, name, found);
}

/* The components a mapping last found through name indexes, from a drive's
 * root: the DOS spelling asked for, where each one's host spelling ends in
 * `host`, and the index it was found in as it then stood. A file
 * installation maps a dozen paths of one directory a file; they share their
 * leading components, which are taken from here as long as the drive's root
 * leads to the same directory and none of the indexes they were found in
 * has changed since (an entry of their directories came or went, or the
 * index was dropped). The last component of a path is always looked up. */
struct ResolvedChain {
    unsigned generation;               /* of the code page the names were read in */
    char drive;
    dev_t root_device;
    ino_t root_inode;
    size_t root_length;                /* host[0, root_length) is the root's path */
    std::string host;
    std::vector<std::string> dos;
    std::vector<size_t> ends;
    std::vector<W16IndexStamp> stamps;
};
static ResolvedChain chain;

/* How many leading components of `parsed`, short of its last, the chain
 * still resolves for a root at `root` (its host path) leading to `st`. */
static size_t chain_reuse(const W16DosPath &parsed, const std::string &root, const struct stat &st)
{
    if (chain.generation != w16_codepage_generation() || chain.drive != parsed.drive ||
        chain.root_device != st.st_dev || chain.root_inode != st.st_ino ||
        chain.root_length != root.size() || chain.host.compare(0, root.size(), root) != 0)
        return 0;
    size_t n = 0;
    while (n + 1 < parsed.components.size() && n < chain.dos.size() && chain.dos[n] == parsed.components[n] &&
           w16_name_index_unchanged(chain.stamps[n]))
        n++;
    return n;
}

bool w16_map_dos_path(const W16DosPath &parsed, std::string &host_path, W16MapInfo *info)
{
    w16_windows_dir_looked_at();
    w16_release_held_writes(); /* the file a held line goes to may be the one looked at */
    std::string host;
    W16MapInfo mapped;
    /* Finding the drive's root refreshes the name indexes too. */
    if (!w16_drive_root_stat(parsed.drive, host, &mapped.root))
        return false;
    w16_name_index_check_root(host, mapped.root);
    size_t reused = chain_reuse(parsed, host, mapped.root);
    if (reused == 0) {
        chain.generation = w16_codepage_generation();
        chain.drive = parsed.drive;
        chain.root_device = mapped.root.st_dev;
        chain.root_inode = mapped.root.st_ino;
        chain.root_length = host.size();
        chain.host = host;
    } else {
        chain.host.resize(chain.ends[reused - 1]);
        host.assign(chain.host);
    }
    chain.dos.resize(reused);
    chain.ends.resize(reused);
    chain.stamps.resize(reused);
    bool chaining = true;  /* the components so far are in the chain */
    bool exists = true;  /* the host path so far names an existing entry */
    bool absent = false;
    int dir_fd = AT_FDCWD;
    size_t leaf = 0;
    std::string found, created;
    for (size_t i = reused; i < parsed.components.size(); i++) {
        const std::string &c = parsed.components[i];
        const std::string *name = &c;
        bool last = i + 1 == parsed.components.size();
        if (exists) {
            int index_fd = -1;
            W16IndexStamp stamp = {-1, 0};
            W16IndexAnswer answer = w16_name_index_lookup(host, c, found, last ? &index_fd : nullptr, &stamp);
            if (index_fd >= 0) {
                dir_fd = index_fd;
                leaf = host.size() + 1;
            }
            if (answer == W16_INDEX_NONE ? find_entry_by_reading(host, c, found) : answer == W16_INDEX_FOUND) {
                name = &found;
            } else {
                exists = false;
                absent = answer == W16_INDEX_ABSENT && last;
            }
            chaining = chaining && answer == W16_INDEX_FOUND;
            if (chaining) {
                chain.dos.push_back(c);
                chain.ends.push_back(host.size() + 1 + found.size());
                chain.stamps.push_back(stamp);
            }
        }
        if (!exists) {
            if (!w16_dos_name_creatable(c))
                return false;
            if (!(last && w16_host_name_given_back(host, c, created)))
                created = w16_host_name(c);
            name = &created;
        }
        host += '/';
        host += *name;
        if (host.size() > W16_MAX_HOST_PATH)
            return false;
        if (chaining)
            chain.host.assign(host);
    }
    host_path = std::move(host);
    if (info) {
        mapped.exists = exists;
        mapped.absent = absent;
        mapped.dir_fd = dir_fd;
        mapped.leaf = leaf;
        *info = mapped;
    }
    return true;
}

bool w16_dos_to_host(const char *dos_path, std::string &host_path)
{
    W16DosPath parsed;
    return w16_parse_dos_path(dos_path, parsed) && w16_map_dos_path(parsed, host_path);
}

bool w16_dos_full_path(const char *dos_path, std::string &full_path)
{
    W16DosPath parsed;
    if (!w16_parse_dos_path(dos_path, parsed))
        return false;
    full_path = w16_format_dos_path(parsed);
    return true;
}

/* Absolute, canonical form of a host path: symbolic links of the existing
 * part resolved, "." and ".." of the rest resolved lexically. */
static std::string canonical_host_path(const std::string &path)
{
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd))
            absolute = std::string(cwd) + "/" + absolute;
    }
    /* Resolve the longest existing leading part through realpath. */
    std::string head = absolute, tail;
    while (true) {
        char resolved[PATH_MAX];
        if (realpath(head.c_str(), resolved)) {
            head = resolved;
            break;
        }
        size_t slash = head.find_last_of('/');
        if (slash == std::string::npos || head == "/") {
            head = "";
            break;
        }
        tail = head.substr(slash + 1) + (tail.empty() ? "" : "/" + tail);
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
    std::vector<std::string> parts;
    std::string all = head + "/" + tail, part;
    for (size_t i = 0; i <= all.size(); i++) {
        if (i == all.size() || all[i] == '/') {
            if (part == "..") {
                if (!parts.empty())
                    parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += all[i];
        }
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    return out.empty() ? "/" : out;
}

/* Appends the names of a host path (from a '/') as DOS names: each read
 * in the run's code page, behind a backslash. */
static void append_dos_names(std::string &out, const std::string &host_rest)
{
    std::string name;
    for (size_t start = 0; start < host_rest.size();) {
        size_t end = host_rest.find('/', start + 1);
        if (end == std::string::npos)
            end = host_rest.size();
        size_t from = host_rest[start] == '/' ? start + 1 : start;
        w16_host_name_to_cp(host_rest.data() + from, end - from, name);
        out += '\\';
        out += name;
        start = end;
    }
}

/* The Windows directories by their DOS names, the deepest first. */
static const char *const WINDOWS_DIRS[] = {W16_SYSTEM_DIR, W16_TEMP_DIR, W16_WINDOWS_DIR};

/* A path of drive C below one of the Windows directories, with that
 * directory's DOS name in front, as GetWindowsDirectory spells it, whatever
 * the host calls it (Wine's "windows", say); "" for another path. */
static std::string in_windows_dirs(const std::string &path)
{
    for (const char *dos : WINDOWS_DIRS) {
        std::string host;
        if (!w16_dos_to_host(dos, host))
            continue;
        std::string dir = canonical_host_path(host);
        if (path.compare(0, dir.size(), dir) != 0 || (path.size() != dir.size() && path[dir.size()] != '/'))
            continue;
        std::string out = dos;
        append_dos_names(out, path.substr(dir.size()));
        return out;
    }
    return "";
}

std::string w16_host_to_dos(const std::string &host_path)
{
    std::string path = canonical_host_path(host_path);
    const std::string devices = w16_prefix() + "/dosdevices/";
    /* The drive links there are (resolving a missing one costs a look at
     * every directory above it). */
    bool linked[26] = {};
    if (DIR *dir = opendir(devices.c_str())) {
        while (struct dirent *entry = readdir(dir)) {
            const char *n = entry->d_name;
            if (n[0] >= 'a' && n[0] <= 'z' && n[1] == ':' && n[2] == '\0')
                linked[n[0] - 'a'] = true;
        }
        closedir(dir);
    }
    char best_drive = 'Z';
    size_t best_length = 0;  /* length of the best drive's target */
    bool found = false;
    for (char letter = 'a'; letter <= 'z'; letter++) {
        if (!linked[letter - 'a'])
            continue;
        std::string link = devices + letter + ":";
        char target[PATH_MAX];
        if (!realpath(link.c_str(), target))
            continue;
        size_t n = strlen(target);
        bool matches = (n == 1 && target[0] == '/') ||
                       (path.compare(0, n, target) == 0 && (path.size() == n || path[n] == '/'));
        if (matches && (!found || n > best_length)) {
            best_drive = (char)(letter - 'a' + 'A');
            best_length = n == 1 ? 0 : n;
            found = true;
        }
    }
    if (best_drive == 'C') {
        std::string windows = in_windows_dirs(path);
        if (!windows.empty())
            return windows;
    }
    std::string rest = path.substr(best_length);
    std::string out;
    out += best_drive;
    out += ':';
    append_dos_names(out, rest);
    if (out.size() == 2)
        out += '\\';
    return out;
}

static void init_dirs_from_module()
{
    std::string dos = w16_module_dos_path();
    if (dos.size() < 3)
        return;
    W16DosPath parsed;
    parsed.drive = dos[0];
    parsed.components.clear();
    std::string name;
    for (size_t i = 3; i <= dos.size(); i++) {
        if (i == dos.size() || dos[i] == '\\') {
            if (!name.empty())
                parsed.components.push_back(name);
            name.clear();
        } else {
            name += dos[i];
        }
    }
    if (!parsed.components.empty())
        parsed.components.pop_back();  /* the file's own name */
    current_drive = parsed.drive;
    drive_dirs[parsed.drive - 'A'] = parsed.components;
    std::string host;
    drive_hosts[parsed.drive - 'A'] =
        !parsed.components.empty() && w16_map_dos_path(parsed, host) ? host : std::string();
}

void w16_reset_current_dirs()
{
    module_dos_found.clear();
    for (auto &d : drive_dirs)
        d.clear();
    for (auto &h : drive_hosts)
        h.clear();
    current_drive = 'C';
    dirs_from_module_pending = !module_host_path.empty() || !module_dos_path.empty();
}

std::string w16_current_dir()
{
    ensure_current_dirs();
    W16DosPath parsed;
    parsed.drive = current_drive;
    parsed.components = drive_dirs[current_drive - 'A'];
    return w16_format_dos_path(parsed);
}

bool w16_set_current_dir(const char *dos_dir)
{
    W16DosPath parsed;
    std::string host;
    if (!w16_parse_dos_path(dos_dir, parsed))
        return false;
    if (!w16_map_dos_path(parsed, host)) {
        if (!w16_is_image_drive(parsed.drive) || !w16_image_directory_exists(parsed))
            return false;
    } else {
        struct stat st;
        if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
    }
    current_drive = parsed.drive;
    drive_dirs[parsed.drive - 'A'] = parsed.components;
    drive_hosts[parsed.drive - 'A'] = parsed.components.empty() ? std::string() : host;
    return true;
}

void w16_set_module_path(const char *host_path)
{
    module_host_path = host_path ? host_path : "";
    module_dos_path.clear();
    w16_reset_current_dirs();
}

void w16_set_module_dos_path(const char *dos_path)
{
    module_host_path.clear();
    module_dos_path.clear();
    if (dos_path)
        w16_dos_full_path(dos_path, module_dos_path);
    w16_reset_current_dirs();
}

std::string w16_module_dos_path()
{
    if (!module_dos_path.empty())
        return module_dos_path;
    if (module_dos_found.empty() && !module_host_path.empty())
        module_dos_found = w16_host_to_dos(module_host_path);
    return module_dos_found;
}

const std::string &w16_module_host_path() { return module_host_path; }
