/*
 * run_files.cpp: the files a run changes, as far as the host must know them.
 *
 * Two lists. The temporary files GetTempFileName made, and the files the
 * program marked as scratch (a file being written in place before it is
 * renamed to its name), that nobody has deleted or renamed away yet: a run
 * that ends before the program can clean up (the headless interface gives
 * up, a signal, a crash) removes them. That list is a table of fixed
 * buffers, each path formatted before its entry is marked in use, so a
 * signal handler may walk it and unlink what it names. And, for the run
 * report only, every file the run created, wrote, renamed or deleted, in the
 * order it was first touched, with whether it existed before: the report
 * then tells what stands at the end (a file made and deleted again, such as
 * a temporary one, is no change at all).
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

/* More temporary files than the stub ever has at one time (the script, one
 * being extracted or written in place, one bitmap); further ones are not
 * tracked. */
#define W16_MAX_TEMP_FILES 32

static char temp_paths[W16_MAX_TEMP_FILES][PATH_MAX];
static volatile sig_atomic_t temp_in_use[W16_MAX_TEMP_FILES];

static std::vector<W16FileChange> changes;
static std::unordered_map<std::string, size_t> change_index;   /* host path -> index in changes */

static bool host_entry_exists(const std::string &host_path)
{
    struct stat st;
    return lstat(host_path.c_str(), &st) == 0;
}

static void forget_temp_file_if_gone(const std::string &host_path, bool known_gone)
{
    for (int i = 0; i < W16_MAX_TEMP_FILES; i++)
        if (temp_in_use[i] && host_path == temp_paths[i] && (known_gone || !host_entry_exists(host_path)))
            temp_in_use[i] = 0;
}

static void note_change(const std::string &host_path, bool existed_before, bool whole_file)
{
    if (!(w16_report_enabled() || w16_summary_wanted()) || change_index.count(host_path))
        return;
    change_index[host_path] = changes.size();
    changes.push_back({host_path, existed_before, whole_file});
}

void w16_note_file_change(const std::string &host_path, bool existed_before, bool whole_file)
{
    w16_name_index_own_entry(host_path, true);
    forget_temp_file_if_gone(host_path, false);
    note_change(host_path, existed_before, whole_file);
}

void w16_note_file_gone(const std::string &host_path)
{
    w16_name_index_own_entry(host_path, false);
    forget_temp_file_if_gone(host_path, true);
    note_change(host_path, true, false);
}

static void track_temp_file(const std::string &host_path)
{
    if (host_path.size() >= PATH_MAX)
        return;
    for (int i = 0; i < W16_MAX_TEMP_FILES; i++)
        if (temp_in_use[i] && host_path == temp_paths[i])
            return;
    for (int i = 0; i < W16_MAX_TEMP_FILES; i++)
        if (!temp_in_use[i]) {
            memcpy(temp_paths[i], host_path.c_str(), host_path.size() + 1);
            temp_in_use[i] = 1;
            return;
        }
}

void w16_note_temp_file(const std::string &host_path)
{
    w16_note_file_change(host_path, false);
    track_temp_file(host_path);
}

void w16_scratch_file(LPCSTR path, BOOL scratch)
{
    /* The file is the one the call before made or renamed: the name
     * indexes need not hear of other processes' changes first, which
     * spares every installed file a look at their queue. */
    std::string host;
    w16_name_index_hold(true);
    bool mapped = path && w16_dos_to_host(path, host);
    w16_name_index_hold(false);
    if (!mapped)
        return;
    if (scratch) {
        track_temp_file(host);
        return;
    }
    if (w16_unnamed_names(host))
        w16_unnamed_settle();   /* it stays: under its name */
    for (int i = 0; i < W16_MAX_TEMP_FILES; i++)
        if (temp_in_use[i] && host == temp_paths[i])
            temp_in_use[i] = 0;
}

void w16_remove_temp_files(void)
{
    for (int i = 0; i < W16_MAX_TEMP_FILES; i++)
        if (temp_in_use[i]) {
            unlink(temp_paths[i]);
            temp_in_use[i] = 0;
        }
}

const std::vector<W16FileChange> &w16_file_changes(void) { return changes; }
