/*
 * faults.cpp: fault injection for tests (W16_FAULTS), so that a test can
 * run the installer into a full disk, an unreadable file or a file that
 * cannot be created without arranging any of that on the host.
 *
 * W16_FAULTS is a comma-separated list of settings:
 *   write_limit=N[:PATTERN]  writes through handles opened for writing on
 *                            files matching PATTERN (all files without one)
 *                            come up short once N bytes in total have been
 *                            written through such handles; later writes
 *                            write nothing
 *   read_fail=PATTERN        reads of matching files fail (HFILE_ERROR)
 *   open_fail=PATTERN        opening or creating matching files fails, and
 *                            so does creating a matching temporary file
 *   delete_fail=PATTERN      deleting matching files fails (access denied),
 *                            as for a file in use
 *   disk_free=N              the free space of every drive is N bytes
 *                            exactly (a figure of 4 GB or more that 32-bit
 *                            cluster counts cannot hold is rounded down)
 *   alloc_fail=N             GlobalAlloc of a block of exactly N bytes fails
 *   kill_at_pump=N           the process kills itself with SIGKILL at the N-th
 *                            poll of its message queue (a crash or a power
 *                            cut at a chosen point of the run)
 *   kill_at_record_line=N    ... once line N of the run's install record is
 *                            written, before the change it announces
 *   power_cut_at_record_line=N  ... and the record loses what was not on
 *                            the disk yet (cut back to its last sync), as
 *                            a power cut would leave it
 *   names_in_order=0|1       the install record takes its file system to keep
 *                            (1) or not to keep (0) the changes of its
 *                            directories in order across a power cut,
 *                            whatever it is; a power cut also loses the
 *                            undo store's entries not synced yet where
 *                            they keep no order
 *   kill_at_undo_step=N      install16-uninstall kills itself once it has
 *                            said what it did N times
 *   marks=none               files keep no marks of the installer that wrote
 *                            them, as on a file system without user
 *                            extended attributes (containment.cpp)
 *   unnamed=refused          the host makes no unnamed file (O_TMPFILE), as
 *                            an old kernel or some file systems: the in-place
 *                            file of a free destination is named
 *   unnamed=no_empty_path    ... it makes one, but refuses to link it in
 *                            through its descriptor (AT_EMPTY_PATH without
 *                            the privilege older kernels ask)
 *   unnamed=no_link          ... and through /proc/self/fd as well: its bytes
 *                            are copied into a named in-place file
 * PATTERN is matched against the file's full DOS path (C:\APP\X.DLL) without
 * regard to case: with * or ? it is a glob over the whole path (* also
 * crosses backslashes), without them a substring. A handle takes its faults
 * when it is opened, by the name it was opened with. Unknown settings are
 * reported on stderr once and ignored.
 */
#include "kernel_private.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

struct W16Faults {
    bool loaded;
    bool write_limit_set;
    uint64_t write_limit;        /* bytes that limited handles may still write */
    std::string write_pattern;   /* empty: every file */
    std::string read_pattern;    /* empty: none */
    std::string open_pattern;    /* empty: none */
    std::string delete_pattern;  /* empty: none */
    bool disk_free_set;
    uint64_t disk_free;
    bool alloc_fail_set;
    uint64_t alloc_fail_size;
    uint64_t kill_at_pump;       /* 0: never */
    uint64_t kill_at_record_line;
    uint64_t power_cut_at_record_line;
    uint64_t kill_at_undo_step;
    int names_in_order = -1;     /* -1: as the file system does */
    bool no_marks;
    int unnamed;                 /* W16_UNNAMED_FAULT_ */
};

static W16Faults faults;

static bool parse_number(const std::string &text, uint64_t &value)
{
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10)
            return false;
        value = value * 10 + (uint64_t)(c - '0');
    }
    return true;
}

static void parse_setting(const std::string &item)
{
    size_t eq = item.find('=');
    std::string key = item.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    bool ok = eq != std::string::npos;
    if (ok && key == "write_limit") {
        size_t colon = value.find(':');
        ok = parse_number(value.substr(0, colon), faults.write_limit);
        faults.write_limit_set = ok;
        faults.write_pattern = colon == std::string::npos ? "" : value.substr(colon + 1);
    } else if (ok && key == "read_fail") {
        faults.read_pattern = value;
        ok = !value.empty();
    } else if (ok && key == "open_fail") {
        faults.open_pattern = value;
        ok = !value.empty();
    } else if (ok && key == "delete_fail") {
        faults.delete_pattern = value;
        ok = !value.empty();
    } else if (ok && key == "disk_free") {
        ok = parse_number(value, faults.disk_free);
        faults.disk_free_set = ok;
    } else if (ok && key == "alloc_fail") {
        ok = parse_number(value, faults.alloc_fail_size);
        faults.alloc_fail_set = ok;
    } else if (ok && key == "kill_at_pump") {
        ok = parse_number(value, faults.kill_at_pump) && faults.kill_at_pump > 0;
    } else if (ok && key == "kill_at_record_line") {
        ok = parse_number(value, faults.kill_at_record_line) && faults.kill_at_record_line > 0;
    } else if (ok && key == "power_cut_at_record_line") {
        ok = parse_number(value, faults.power_cut_at_record_line) && faults.power_cut_at_record_line > 0;
    } else if (ok && key == "kill_at_undo_step") {
        ok = parse_number(value, faults.kill_at_undo_step) && faults.kill_at_undo_step > 0;
    } else if (ok && key == "names_in_order") {
        ok = value == "0" || value == "1";
        faults.names_in_order = ok ? value[0] - '0' : -1;
    } else if (ok && key == "unnamed") {
        faults.unnamed = value == "no_empty_path" ? W16_UNNAMED_FAULT_NO_EMPTY_PATH
                         : value == "no_link"     ? W16_UNNAMED_FAULT_NO_LINK
                         : value == "refused"     ? W16_UNNAMED_FAULT_REFUSED
                                                  : W16_UNNAMED_FAULT_NONE;
        ok = faults.unnamed != W16_UNNAMED_FAULT_NONE;
    } else if (ok && key == "marks") {
        ok = value == "none";
        faults.no_marks = ok;
    } else {
        ok = false;
    }
    if (!ok)
        fprintf(stderr, "install16: W16_FAULTS: ignoring \"%s\"\n", item.c_str());
}

void w16_faults_reload()
{
    faults = W16Faults();
    faults.loaded = true;
    const char *setting = getenv("W16_FAULTS");
    if (!setting)
        return;
    std::string all = setting, item;
    for (size_t i = 0; i <= all.size(); i++) {
        if (i == all.size() || all[i] == ',') {
            while (!item.empty() && item.front() == ' ')
                item.erase(0, 1);
            while (!item.empty() && item.back() == ' ')
                item.pop_back();
            if (!item.empty())
                parse_setting(item);
            item.clear();
        } else {
            item += all[i];
        }
    }
}

static W16Faults &current_faults()
{
    if (!faults.loaded)
        w16_faults_reload();
    return faults;
}

static char fold(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

/* Glob with * and ?, iterative with one backtrack point (linear enough for
 * the short patterns of tests). */
static bool glob_matches(const char *pattern, const char *text)
{
    const char *star = nullptr, *resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || (*pattern && fold(*pattern) == fold(*text))) {
            pattern++;
            text++;
        } else if (star) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        pattern++;
    return *pattern == '\0';
}

bool w16_fault_pattern_matches(const std::string &pattern, const std::string &path)
{
    if (pattern.find_first_of("*?") != std::string::npos)
        return glob_matches(pattern.c_str(), path.c_str());
    if (pattern.size() > path.size())
        return false;
    for (size_t i = 0; i + pattern.size() <= path.size(); i++) {
        size_t k = 0;
        while (k < pattern.size() && fold(pattern[k]) == fold(path[i + k]))
            k++;
        if (k == pattern.size())
            return true;
    }
    return false;
}

bool w16_fault_open_fails(const std::string &path)
{
    W16Faults &f = current_faults();
    return !f.open_pattern.empty() && w16_fault_pattern_matches(f.open_pattern, path);
}

bool w16_fault_delete_set(void) { return !current_faults().delete_pattern.empty(); }

bool w16_fault_delete_fails(const std::string &path)
{
    W16Faults &f = current_faults();
    return !f.delete_pattern.empty() && w16_fault_pattern_matches(f.delete_pattern, path);
}

bool w16_fault_read_fails(const std::string &path)
{
    W16Faults &f = current_faults();
    return !f.read_pattern.empty() && w16_fault_pattern_matches(f.read_pattern, path);
}

bool w16_fault_write_limited(const std::string &path)
{
    W16Faults &f = current_faults();
    return f.write_limit_set && (f.write_pattern.empty() || w16_fault_pattern_matches(f.write_pattern, path));
}

size_t w16_fault_allow_write(size_t count)
{
    W16Faults &f = current_faults();
    if (!f.write_limit_set)
        return count;
    size_t allowed = (uint64_t)count < f.write_limit ? count : (size_t)f.write_limit;
    f.write_limit -= allowed;
    return allowed;
}

/* disk_free=N is reported as N bytes exactly: the cluster is the largest
 * power of two that divides N, at most FAULT_CLUSTER_MAX, and only when the
 * count of such clusters does not fit its 32 bits is the cluster doubled,
 * and N rounded down to it. Clusters smaller than a sector are one sector
 * of that size. The drive is at least N bytes large. */
#define FAULT_CLUSTER_MAX 65536
bool w16_fault_disk_free(uint64_t total_bytes, struct _diskfree_t *answer)
{
    W16Faults &f = current_faults();
    if (!f.disk_free_set)
        return false;
    uint64_t free_bytes = f.disk_free, cluster = 1;
    while (cluster < FAULT_CLUSTER_MAX && (free_bytes & cluster) == 0)
        cluster *= 2;
    while (free_bytes / cluster > 0xFFFFFFFFull)
        cluster *= 2;
    uint64_t total = total_bytes > free_bytes ? total_bytes : free_bytes;
    if (answer) {
        uint64_t sector = cluster < W16_DOS_BYTES_PER_SECTOR ? cluster : W16_DOS_BYTES_PER_SECTOR;
        answer->total_clusters = (DWORD)(total / cluster > 0xFFFFFFFFull ? 0xFFFFFFFFull : total / cluster);
        answer->avail_clusters = (DWORD)(free_bytes / cluster);
        answer->sectors_per_cluster = (DWORD)(cluster / sector);
        answer->bytes_per_sector = (DWORD)sector;
    }
    return true;
}

bool w16_fault_alloc_fails(uint64_t size)
{
    W16Faults &f = current_faults();
    return f.alloc_fail_set && f.alloc_fail_size == size;
}

void w16_fault_poll(uint64_t polls)
{
    if (current_faults().kill_at_pump == polls)
        kill(getpid(), SIGKILL);
}

void w16_fault_record_line(uint64_t line)
{
    if (current_faults().kill_at_record_line == line)
        kill(getpid(), SIGKILL);
}

bool w16_fault_power_cut_at_record_line(uint64_t line)
{
    return current_faults().power_cut_at_record_line == line;
}

int w16_fault_names_in_order(void) { return current_faults().names_in_order; }

void w16_fault_undo_step(uint64_t step)
{
    if (current_faults().kill_at_undo_step == step)
        kill(getpid(), SIGKILL);
}
bool w16_fault_no_marks(void) { return current_faults().no_marks; }
int w16_fault_unnamed(void) { return current_faults().unnamed; }
