/*
 * name_index.cpp: case-insensitive lookups in host directories at the cost
 * of a hash lookup, whatever the directory holds.
 *
 * DOS names match host entries case-insensitively, and a name that is not
 * there yet (every file an installer creates) can only be told absent by
 * looking at every entry. So a directory that is looked up often gets an
 * index of its names, each read in the run's code page and folded as the
 * page folds its letters (host_names.cpp), built by reading the directory
 * once. When the page changes (W16_CODEPAGE=auto), every index is dropped
 * and built again as it is used.
 *
 * The index is kept current by inotify: a watch on the directory reports
 * every entry created, deleted or renamed in it, by this program (its own
 * files, temporary files, renames) and by any other process alike, and the
 * events are applied before every lookup (while a file is copied, before
 * the copy's first; the program's own changes go in as it makes them). The
 * kernel queues an event before the call that made the change returns, so
 * a name another process created before a lookup began is seen by it.
 * Change times could not do this: they advance in ticks of a few
 * milliseconds, and two changes in one tick leave the same time.
 *
 * Each index also holds a descriptor of the directory it was read from, so
 * that creating and renaming a file in an indexed directory names it
 * relative to the directory the index describes, without walking the whole
 * host path again. A dropped index's descriptor is closed at the next look
 * at the queue, which begins every DOS call: a descriptor handed out by a
 * mapping stays open until the call that asked for it is over.
 *
 * Ownership: the index table and the inotify descriptor belong to this file.
 * An index is keyed by the host path it was built for. It is dropped when its
 * directory is deleted or moved, when the entry its path passes through is
 * removed or renamed in a parent directory, when a drive's root leads to
 * another directory than it did (a changed drive link), and when the event
 * queue overflows. Where no index can be kept (inotify unavailable, the watch
 * limit reached, a network or FUSE file system, whose other clients'
 * changes inotify does not see), the lookup reports that, and its caller
 * reads the directory as before.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../codepage.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <set>
#include <sys/stat.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

/* Directories indexed at once; beyond this every index is dropped and built
 * again as it is used, so that a long walk over many directories cannot
 * exhaust the host's watches. */
#define W16_NAME_INDEX_MAX_DIRS 1024
/* Lookups before indexes are kept at all, and then lookups in a directory
 * before it gets its index. Until then a lookup asks for the exact name and
 * reads the directory only when that misses, as without indexes, which
 * costs some microseconds a lookup: a run that installs a few dozen files
 * holds no watches at all (releasing them costs the process up to some
 * milliseconds when it ends), a longer one indexes every directory it uses
 * more than once. */
#define W16_NAME_INDEX_START_LOOKUPS 512
/* Indexes that hold a directory descriptor at once: the directories an
 * installation writes to at a time are few, and the descriptors count
 * against the process's limit of open files. Further indexes have none. */
#define W16_NAME_INDEX_MAX_FDS 64
#define W16_NAME_INDEX_AFTER_USES 2
#define W16_NAME_WATCH_EVENTS                                                                                        \
    (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR)

/* File systems whose entries other machines or processes change without
 * inotify hearing of it. */
#ifndef SMB2_MAGIC_NUMBER
#define SMB2_MAGIC_NUMBER 0xFE534D42
#endif
#ifndef CIFS_SUPER_MAGIC
#define CIFS_SUPER_MAGIC 0xFF534D42
#endif
#ifndef FUSE_SUPER_MAGIC
#define FUSE_SUPER_MAGIC 0x65735546
#endif
static const unsigned long UNWATCHABLE_FILE_SYSTEMS[] = {NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, SMB2_MAGIC_NUMBER,
                                                         CIFS_SUPER_MAGIC, FUSE_SUPER_MAGIC, CODA_SUPER_MAGIC,
                                                         0x6B414653 /* AFS */, 0x47504653 /* GPFS */};

struct NameIndex {
    /* Folded name -> the entries of that spelling in any case, smallest first. */
    std::unordered_map<std::string, std::set<std::string>> names;
    std::vector<std::string> paths;   /* the host paths that lead to the directory */
    dev_t device;                     /* the directory itself */
    ino_t inode;
    unsigned long last_change;        /* change_count when it was built or last changed */
    int dir_fd;                       /* the directory, opened when it was read */
    int watch;                        /* its inotify watch, the key of index_by_watch */
};

static int notify_fd = -2;           /* -2: not opened yet; -1: inotify is not to be had */
static bool index_enabled = true;
static unsigned index_after_uses = W16_NAME_INDEX_AFTER_USES;
static unsigned start_after_lookups = W16_NAME_INDEX_START_LOOKUPS;
static unsigned lookups_before_start;  /* lookups made while no index is kept yet */
static std::unordered_map<int, NameIndex> index_by_watch;
static std::unordered_map<std::string, int> watch_by_path;
static unsigned long change_count;  /* every build and every change of any index counts one */
/* Directories not indexed yet: how often they were used. */
static std::unordered_map<std::string, unsigned> uses_before_index;
/* Descriptors of dropped indexes, closed at the next refresh. */
static std::vector<int> closing_fds;
static int open_dir_fds;  /* held by indexes, closing ones included */
static unsigned index_generation;  /* of the code page the indexes' keys are made in */

/* The key a host entry is indexed by. */
static std::string fold(const std::string &name)
{
    std::string out;
    w16_host_name_key(name.data(), name.size(), out);
    return out;
}

static void drop_watch(int wd)
{
    auto it = index_by_watch.find(wd);
    if (it == index_by_watch.end())
        return;
    for (const std::string &p : it->second.paths)
        watch_by_path.erase(p);
    if (it->second.dir_fd >= 0)
        closing_fds.push_back(it->second.dir_fd);
    index_by_watch.erase(it);
    inotify_rm_watch(notify_fd, wd);
}

static void close_dropped_fds(void)
{
    for (int fd : closing_fds)
        close(fd);
    open_dir_fds -= (int)closing_fds.size();
    closing_fds.clear();
}

static void drop_all(void)
{
    std::vector<int> watches;
    for (const auto &entry : index_by_watch)
        watches.push_back(entry.first);
    for (int wd : watches)
        drop_watch(wd);
}

/* The entry `name` of an indexed directory went away or was renamed: an
 * index reached through it, and any below that, no longer fits its path. */
static void drop_paths_through(const NameIndex &parent, const std::string &name, bool is_directory)
{
    std::vector<int> stale;
    for (const std::string &p : parent.paths) {
        std::string child = p + "/" + name;
        auto exact = watch_by_path.find(child);
        bool indexed = exact != watch_by_path.end();
        if (indexed)
            stale.push_back(exact->second);
        else if (!is_directory)
            continue;  /* nothing is indexed below a file */
        std::string below = child + "/";
        for (const auto &entry : watch_by_path)
            if (entry.first.compare(0, below.size(), below) == 0)
                stale.push_back(entry.second);
    }
    for (int wd : stale)
        drop_watch(wd);
}

static void apply_event(const struct inotify_event *e)
{
    if (e->mask & IN_Q_OVERFLOW) {
        drop_all();
        return;
    }
    auto it = index_by_watch.find(e->wd);
    if (it == index_by_watch.end())
        return;
    if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
        drop_watch(e->wd);
        return;
    }
    if (e->len == 0)
        return;
    std::string name = e->name;
    it->second.last_change = ++change_count;
    if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
        it->second.names[fold(name)].insert(name);
    } else if (e->mask & (IN_DELETE | IN_MOVED_FROM)) {
        auto spelt = it->second.names.find(fold(name));
        if (spelt != it->second.names.end()) {
            spelt->second.erase(name);
            if (spelt->second.empty())
                it->second.names.erase(spelt);
        }
        drop_paths_through(it->second, name, (e->mask & IN_ISDIR) != 0);
    }
}

/* The largest event: its header and a name of NAME_MAX bytes with its
 * terminator, which the kernel pads to a multiple of the header's size. */
#define W16_MAX_EVENT_SIZE (sizeof(struct inotify_event) + NAME_MAX + 1)

/* Applies every event the kernel has queued. A read hands out events until
 * the queue is empty or the next one does not fit: one that leaves room for
 * the largest event has emptied the queue, and the usual drain is a single
 * read. */
static void drain_events(void)
{
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = read(notify_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (char *p = buffer; p < buffer + n;) {
            const struct inotify_event *e = reinterpret_cast<const struct inotify_event *>(p);
            apply_event(e);
            p += sizeof(struct inotify_event) + e->len;
        }
        if ((size_t)n <= sizeof buffer - W16_MAX_EVENT_SIZE)
            return;
    }
}

static bool watchable(const std::string &host_dir)
{
    struct statfs fs;
    if (statfs(host_dir.c_str(), &fs) != 0)
        return false;
    for (unsigned long magic : UNWATCHABLE_FILE_SYSTEMS)
        if ((unsigned long)fs.f_type == magic)
            return false;
    return true;
}

/* The index of a directory, built when it has none; NULL when none can be
 * kept for it. */
static NameIndex *index_for(const std::string &host_dir)
{
    auto known = watch_by_path.find(host_dir);
    if (known != watch_by_path.end())
        return &index_by_watch[known->second];
    if (watch_by_path.size() >= W16_NAME_INDEX_MAX_DIRS)
        drop_all();
    if (!watchable(host_dir))
        return nullptr;
    /* Watch first, then read: a change made while the directory is read is
     * in the queue as well, and applying it again changes nothing. */
    int wd = inotify_add_watch(notify_fd, host_dir.c_str(), W16_NAME_WATCH_EVENTS);
    if (wd < 0)
        return nullptr;
    auto same = index_by_watch.find(wd);
    if (same != index_by_watch.end()) {  /* another path to a directory indexed already */
        same->second.paths.push_back(host_dir);
        watch_by_path[host_dir] = wd;
        return &same->second;
    }
    struct stat st;
    DIR *dir = opendir(host_dir.c_str());
    if (!dir || fstat(dirfd(dir), &st) != 0) {
        if (dir)
            closedir(dir);
        inotify_rm_watch(notify_fd, wd);
        return nullptr;
    }
    NameIndex &index = index_by_watch[wd];
    index.device = st.st_dev;
    index.inode = st.st_ino;
    index.last_change = ++change_count;
    index.watch = wd;
    index.dir_fd = open_dir_fds < W16_NAME_INDEX_MAX_FDS ? fcntl(dirfd(dir), F_DUPFD_CLOEXEC, 0) : -1;
    if (index.dir_fd >= 0)
        open_dir_fds++;
    while (struct dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        index.names[fold(entry->d_name)].insert(entry->d_name);
    }
    closedir(dir);
    index.paths.push_back(host_dir);
    watch_by_path[host_dir] = wd;
    return &index;
}

/*
 * The last close of an inotify descriptor waits for the kernel to make sure
 * no event is being delivered to it any more (a grace period: 15 to 20 ms
 * on a busy machine, some milliseconds on a quiet one), and a process pays
 * it when it ends. So the process hands the descriptor to a child of its
 * own as it exits: the child closes every other descriptor at once (no
 * pipe or file of the run stays open behind it), then the queue, and ends;
 * the program's end does not wait for it, and the child's grace period
 * passes after the run is over. Without fork (or when it fails) the process
 * closes the queue itself, as before.
 */
static void hand_off_queue(void)
{
    if (notify_fd < 0)
        return;
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);   /* the child runs none of the run's handlers */
    pid_t child = fork();
    if (child == 0) {
        int queue = notify_fd;
        if (queue > 0)
            close_range(0, (unsigned)queue - 1, 0);
        close_range((unsigned)queue + 1, ~0u, 0);
        close(queue);
        _exit(0);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (child > 0) {
        close(notify_fd);   /* no longer the last: returns at once */
        notify_fd = -1;
    }
}

/* The directory's index: the one it has, else a new one once the
 * directory has been used often enough; NULL when it has none (yet). */
static NameIndex *index_when_used(const std::string &host_dir)
{
    if (!index_enabled || notify_fd == -1)
        return nullptr;
    auto known = watch_by_path.find(host_dir);
    if (known != watch_by_path.end())
        return &index_by_watch[known->second];
    if (notify_fd == -2 && ++lookups_before_start < start_after_lookups)
        return nullptr;
    if (uses_before_index.size() >= W16_NAME_INDEX_MAX_DIRS)
        uses_before_index.clear();
    if (++uses_before_index[host_dir] < index_after_uses)
        return nullptr;
    uses_before_index.erase(host_dir);
    if (notify_fd == -2) {
        notify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notify_fd < 0) {
            notify_fd = -1;
            return nullptr;
        }
        static bool at_exit;
        if (!at_exit)
            at_exit = std::atexit(hand_off_queue) == 0;
    }
    return index_for(host_dir);
}

static bool refresh_held;  /* w16_name_index_hold */

/*
 * A file's installation makes some eight DOS calls that name a path (the
 * directories of its path made, its destination looked at, the in-place
 * file created, the old file's attributes cleared and the file deleted, the
 * rename), and each would look at the queue first, to find it empty or
 * holding only the program's own create and rename. So the program's own
 * changes go into the index as it makes them (w16_name_index_own_entry),
 * and while a file is being copied (w16_file_copy_begin) the queue is read
 * only when the copy begins and after anything outside the program could
 * have run (a wait for the user, a program started, a library loaded): an
 * outside change made in the middle of one file's copy is seen from the
 * next file on. The events of the program's own changes are still in the
 * queue and are applied again at the next read, which changes nothing:
 * the last event of a name tells whether it is there, as the change made
 * last does.
 */
static bool copying_file;             /* between w16_file_copy_begin and _end */
static bool outside_may_have_run;     /* since the last look at the queue */

void w16_name_index_refresh(void)
{
    if (refresh_held)
        return;
    if (index_generation != w16_codepage_generation()) {
        index_generation = w16_codepage_generation();
        if (notify_fd >= 0)
            drop_all();
    }
    close_dropped_fds();
    if (!index_enabled || notify_fd < 0)
        return;
    if (copying_file && !outside_may_have_run)
        return;
    drain_events();
    outside_may_have_run = false;
}

void w16_name_index_hold(bool hold) { refresh_held = hold; }

void w16_name_index_own_entry(const std::string &host_path, bool present)
{
    if (!index_enabled || notify_fd < 0)
        return;
    size_t slash = host_path.rfind('/');
    if (slash == std::string::npos || slash + 1 == host_path.size())
        return;
    auto known = watch_by_path.find(host_path.substr(0, slash));
    if (known == watch_by_path.end())
        return;
    NameIndex &index = index_by_watch[known->second];
    std::string name = host_path.substr(slash + 1);
    std::string key = fold(name);
    if (present) {
        if (!index.names[key].insert(name).second)
            return;
    } else {
        auto spelt = index.names.find(key);
        if (spelt == index.names.end() || spelt->second.erase(name) == 0)
            return;
        if (spelt->second.empty())
            index.names.erase(spelt);
        drop_paths_through(index, name, true);   /* a directory's indexes below it, if it was one */
    }
    index.last_change = ++change_count;
}

void w16_name_index_outside_ran(void) { outside_may_have_run = true; }

void w16_file_copy_begin(void)
{
    copying_file = true;
    outside_may_have_run = true;   /* the copy begins with what is there now */
}

void w16_file_copy_end(void)
{
    copying_file = false;
    w16_unnamed_copy_end();
}

W16IndexAnswer w16_name_index_lookup(const std::string &host_dir, const std::string &name, std::string &found,
                                     int *dir_fd, W16IndexStamp *stamp)
{
    NameIndex *index = index_when_used(host_dir);
    if (dir_fd)
        *dir_fd = index ? index->dir_fd : -1;
    if (!index)
        return W16_INDEX_NONE;
    if (stamp) {
        stamp->watch = index->watch;
        stamp->change = index->last_change;
    }
    static std::string folded;  /* kept, so that a lookup allocates nothing */
    w16_cp_name_key(name.data(), name.size(), folded);
    auto spelt = index->names.find(folded);
    if (spelt == index->names.end())
        return W16_INDEX_ABSENT;
    const std::set<std::string> &spellings = spelt->second;
    if (spellings.size() == 1) {
        found = *spellings.begin();
        return W16_INDEX_FOUND;
    }
    /* Of several spellings, the one W16NameMatch prefers: the same answer
     * whatever order the host lists the entries in. */
    W16NameMatch match;
    w16_name_match_start(match, name);
    found = *spellings.begin();
    int rank = w16_name_match_rank(match, found);
    for (const std::string &s : spellings) {
        int r = w16_name_match_rank(match, s);
        if (r < rank) {
            found = s;
            rank = r;
        }
    }
    return W16_INDEX_FOUND;
}

int w16_host_name_lookup(const std::string &host_dir, const std::string &name, std::string &found)
{
    w16_name_index_refresh();
    switch (w16_name_index_lookup(host_dir, name, found)) {
    case W16_INDEX_FOUND:
        return 1;
    case W16_INDEX_ABSENT:
        return 0;
    case W16_INDEX_NONE:
        break;
    }
    return -1;
}

bool w16_name_index_unchanged(const W16IndexStamp &stamp)
{
    auto it = index_by_watch.find(stamp.watch);
    return it != index_by_watch.end() && it->second.last_change == stamp.change;
}

bool w16_name_index_last_change(const std::string &host_dir, unsigned long &last_change)
{
    w16_name_index_refresh();
    NameIndex *index = index_when_used(host_dir);
    if (!index)
        return false;
    last_change = index->last_change;
    return true;
}

void w16_name_index_check_root(const std::string &host_root, const struct stat &root)
{
    auto known = watch_by_path.find(host_root);
    if (known == watch_by_path.end())
        return;
    const NameIndex &index = index_by_watch[known->second];
    if (root.st_dev == index.device && root.st_ino == index.inode)
        return;
    /* The root's path leads elsewhere now (a drive link changed): nothing
     * indexed through it fits any more. */
    std::vector<int> stale = {known->second};
    std::string below = host_root + "/";
    for (const auto &entry : watch_by_path)
        if (entry.first.compare(0, below.size(), below) == 0)
            stale.push_back(entry.second);
    for (int wd : stale)
        drop_watch(wd);
}

void w16_name_index_enable(bool enabled, unsigned after_uses)
{
    index_enabled = enabled;
    index_after_uses = after_uses ? after_uses : W16_NAME_INDEX_AFTER_USES;
    start_after_lookups = after_uses ? 1 : W16_NAME_INDEX_START_LOOKUPS;
    uses_before_index.clear();
    if (!enabled && notify_fd >= 0)
        drop_all();
    close_dropped_fds();
}
