/*
 * journal_paths.cpp: the paths a run touches, each recorded once, when it
 * is first touched and before that touch changes it.
 *
 * The first touch writes a "path" line: what the path held (nothing, a
 * directory, a file with its size, mode and modification time) and how the
 * old content is kept. Which way depends on what is about to happen:
 *
 *   the file leaves its name (delete, rename away, a rename over it) or
 *   its attributes change: a hard link to its inode, taken now (a copy
 *   where the store lies on another file system);
 *   its bytes change in place: a copy, unless the change lies wholly
 *   behind its old end (a log that grows), when the old length is enough.
 *
 * Later touches of the same path in the run write nothing, except where
 * what was kept would stop holding the old content: a file that only grew
 * is written below its old end or leaves its name, an inode kept by link
 * is about to be written in place (also under a name a rename gave it).
 * Its old content is then copied and a "kept" line says so.
 *
 * What is on the disk before the change (journal_internal.h): a store
 * entry is named by what it keeps, so a delete or rename after a link
 * needs no sync where the file system keeps its names in order, and a
 * sync of the store's directory elsewhere; a copy is on the disk under its
 * name before the change, which changes data or another file system. The
 * record is synced before a file of the machine's formats that existed is
 * rewritten, a directory that existed is removed, and where no store entry
 * could say what it keeps.
 */
#include "journal_internal.h"

#include "../kernel/kernel_internal.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

enum TouchOp { TOUCH_CREATE, TOUCH_REMOVE, TOUCH_ATTRIBUTES, TOUCH_WRITE, TOUCH_RMDIR };

static std::unordered_map<std::string, W16PathTouch> paths;   /* by host path; the nodes stay put */
static std::vector<W16PathTouch *> order;                      /* in the order first touched */

std::vector<W16PathTouch *> &w16_journal_touched(void) { return order; }

static bool left_trusted = true;   /* no program or library has run since the paths were known */

void w16_journal_forget_paths(void)
{
    order.clear();
    paths.clear();
    left_trusted = true;
}

static W16PathTouch *find_touch(const std::string &host)
{
    auto it = paths.find(host);
    return it == paths.end() ? nullptr : &it->second;
}

static W16PathTouch *touch_of_line(long n)
{
    for (W16PathTouch *t : order)
        if (t->n == n)
            return t;
    return nullptr;
}

static const char *kept_name(int kept)
{
    switch (kept) {
    case W16_KEPT_LINK: return "link";
    case W16_KEPT_COPY: return "copy";
    case W16_KEPT_APPEND: return "append";
    default: return "none";
    }
}

static long long mtime_of(const struct stat &st)
{
    return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

/* Copies the old content into the store under `name`, through a
 * temporary name, so that an entry of that name is whole. */
static bool copy_into_store(const std::string &host, int fd, int64_t length, const std::string &name,
                            std::string &why)
{
    std::string temp = w16_journal_store(".copy." + std::to_string(getpid()));
    if (w16_keep_copy(host, fd, length, temp, why) && rename(temp.c_str(), w16_journal_store(name).c_str()) == 0)
        return true;
    if (why.empty())
        why = strerror(errno);
    unlink(temp.c_str());
    return false;
}

/* The first touch of a path: keeps what must be kept and writes its line.
 * `now`: the path as the caller just found it (lstat), when it did. */
static W16PathTouch *first_touch(const std::string &host, const std::string &dos, TouchOp op, int fd, int64_t offset,
                                 const struct stat *now, const char *managed = nullptr)
{
    if (!w16_journal_open())
        return nullptr;
    W16PathTouch t;
    t.host = host;
    /* The store entry is named after the line, and nothing appends in
     * between. */
    long n = w16_journal_next_line();
    std::string text = w16_journal_path_text(host);
    W16RecordLine line;
    line.word("kind", "path");
    line.text("path", text);
    line.text("dos_path", dos);
    if (managed)
        line.word("managed", managed);
    enum { SYNC_NONE, SYNC_STORE, SYNC_STORE_ALWAYS, SYNC_RECORD } sync = SYNC_NONE;
    struct stat st;
    /* A creation comes only where the caller found nothing. */
    bool exists = op != TOUCH_CREATE && (now ? (st = *now, true) : lstat(host.c_str(), &st) == 0);
    if (!exists) {
        line.word("before", "absent");
    } else if (S_ISDIR(st.st_mode)) {
        t.before = W16_BEFORE_DIRECTORY;
        line.word("before", "directory");
        line.number("mode", st.st_mode & 07777);
        if (op == TOUCH_RMDIR)
            sync = SYNC_RECORD;
    } else {
        bool regular = S_ISREG(st.st_mode);
        t.before = regular ? W16_BEFORE_FILE : W16_BEFORE_OTHER;
        t.old_size = (int64_t)st.st_size;
        t.old_mode = (int)(st.st_mode & 07777);
        line.word("before", regular ? "file" : "other");
        line.number("size", (long long)st.st_size);
        line.number("mode", st.st_mode & 07777);
        line.number("mtime", mtime_of(st));
        line.number("inode", (long long)st.st_ino);
        std::string why;
        if (op == TOUCH_WRITE && regular && offset >= (int64_t)st.st_size) {
            t.kept = W16_KEPT_APPEND;
        } else {
            if (!w16_journal_store_ready())
                return nullptr;
            std::string name = w16_store_name(n, t.old_mode, text);
            bool described = !name.empty();
            if (!described)
                name = std::to_string(n);
            if (op != TOUCH_WRITE && w16_keep_link(host, w16_journal_store(name))) {
                t.kept = W16_KEPT_LINK;
                t.kept_dev = st.st_dev;
                t.kept_ino = st.st_ino;
                /* An attribute change loses the mode at most, which the
                 * entry's name keeps; the delete that follows syncs. */
                sync = op == TOUCH_ATTRIBUTES ? SYNC_NONE : described ? SYNC_STORE : SYNC_RECORD;
            } else if (op != TOUCH_WRITE && !regular) {
                t.kept = W16_KEPT_LOST;
                why = strerror(errno);
            } else if (copy_into_store(host, fd, -1, name, why)) {
                t.kept = W16_KEPT_COPY;
                sync = described ? SYNC_STORE_ALWAYS : SYNC_RECORD;
            } else {
                t.kept = W16_KEPT_LOST;
            }
            if (t.kept == W16_KEPT_LINK || t.kept == W16_KEPT_COPY) {
                t.store = name;
                w16_journal_stored(name);
            }
        }
        line.word("kept", kept_name(t.kept));
        if (!t.store.empty())
            line.text("store", t.store);
        if (t.kept == W16_KEPT_LOST) {
            line.text("reason", why);
            if (op != TOUCH_ATTRIBUTES)
                sync = SYNC_RECORD;   /* the undo can say what it could not keep */
        }
        if (op == TOUCH_WRITE)
            w16_keep_protect_inode(host, fd);
        /* Only the settings lines before this say what changes inside it. */
        if (managed)
            sync = SYNC_RECORD;
    }
    t.n = w16_journal_append(line, false);
    if (t.n == 0) {
        if (!t.store.empty())
            unlink(w16_journal_store(t.store).c_str());
        return nullptr;
    }
    switch (sync) {
    case SYNC_RECORD: w16_journal_sync_record(); break;
    case SYNC_STORE: w16_journal_sync_store(false); break;
    case SYNC_STORE_ALWAYS: w16_journal_sync_store(true); break;
    case SYNC_NONE: break;
    }
    W16PathTouch &kept = paths[host] = t;
    order.push_back(&kept);
    return &kept;
}

/* The old content, kept so far as a length or a link that is about to stop
 * holding it, is copied; a "kept" line says how it is kept now, on the disk
 * with the copy before the change, which changes data. */
static void keep_by_copy_now(W16PathTouch &t, const std::string &source_host, int fd)
{
    std::string why, name = t.store;
    if (name.empty()) {
        name = w16_store_name(t.n, t.old_mode, w16_journal_path_text(t.host));
        if (name.empty())
            name = std::to_string(t.n);
    }
    int64_t length = t.kept == W16_KEPT_APPEND ? t.old_size : -1;
    bool copied = w16_journal_store_ready() && copy_into_store(source_host, fd, length, name, why);
    if (copied) {
        t.store = name;
        w16_journal_stored(name);
    } else {
        if (!t.store.empty())
            unlink(w16_journal_store(t.store).c_str());
        t.store.clear();
    }
    t.kept = copied ? W16_KEPT_COPY : W16_KEPT_LOST;
    W16RecordLine line;
    line.word("kind", "kept");
    line.number("of", t.n);
    line.word("kept", kept_name(t.kept));
    if (copied)
        line.text("store", name);
    else
        line.text("reason", why);
    if (w16_journal_append(line, true))
        w16_journal_sync_store(true);
}

void w16_journal_create(const std::string &host, const std::string &dos)
{
    if (!w16_journal_recording())
        return;
    w16_journal_changed(host);
    if (!find_touch(host))
        first_touch(host, dos, TOUCH_CREATE, -1, 0, nullptr);
}

void w16_journal_create_failed(const std::string &host)
{
    W16PathTouch *t = find_touch(host);
    if (!t || t->before != W16_BEFORE_ABSENT || t->n != w16_journal_next_line() - 1)
        return;
    W16RecordLine line;
    line.word("kind", "void");
    line.number("of", t->n);
    w16_journal_append(line, false);
    for (size_t i = 0; i < order.size(); i++)
        if (order[i] == t)
            order.erase(order.begin() + (long)i);
    paths.erase(host);
}

/* A path touched before is about to lose its name: what keeps its old
 * content must be on the disk first. Its first touch may have synced
 * nothing (an attribute change, the plain install's step before the
 * delete), or may have kept only a length. */
static void before_name_goes(W16PathTouch &t, const std::string &host)
{
    if (t.kept == W16_KEPT_APPEND)
        keep_by_copy_now(t, host, -1);
    else if (t.kept == W16_KEPT_LINK && t.store == std::to_string(t.n))
        w16_journal_sync_record();   /* a name that could not say what it keeps */
    else if (t.kept == W16_KEPT_LINK)
        w16_journal_sync_store(false);
    else if (t.before == W16_BEFORE_DIRECTORY)
        w16_journal_sync_record();
}

void w16_journal_remove(const std::string &host, const std::string &dos, const struct stat *now)
{
    if (!w16_journal_recording())
        return;
    W16PathTouch *t = find_touch(host);
    if (t)
        t->left_known = false;
    if (!t)
        first_touch(host, dos, TOUCH_REMOVE, -1, 0, now);
    else
        before_name_goes(*t, host);
}

void w16_journal_replace(const std::string &host, const std::string &dos, const char *managed)
{
    if (!w16_journal_recording())
        return;
    W16PathTouch *t = find_touch(host);
    if (t)
        t->left_known = false;
    if (!t) {
        first_touch(host, dos, TOUCH_REMOVE, -1, 0, nullptr, managed);
        return;
    }
    before_name_goes(*t, host);
    /* The settings lines just written say what this write changes: in a
     * file that was there, what only they keep; in one the run made, what
     * the undo needs to take it for the run's own once a line of it is on
     * the disk (a group's later items, without which the group and its
     * place in PROGMAN.INI would be kept as changed since). A file the run
     * made whose lines are all lost only stays behind. */
    if (t->before != W16_BEFORE_ABSENT || t->n <= w16_journal_durable_line())
        w16_journal_sync_record();
}

void w16_journal_rename(const std::string &from_host, const std::string &from_dos, const std::string &to_host,
                        const std::string &to_dos)
{
    if (!w16_journal_recording())
        return;
    /* What the run left at from_host moves to to_host once the rename is
     * made (w16_journal_renamed); a rename that fails leaves it. */
    W16PathTouch *moving = find_touch(from_host);
    bool left_known = moving && moving->left_known;
    w16_journal_remove(from_host, from_dos);
    if ((moving = find_touch(from_host)))
        moving->left_known = left_known;
    w16_journal_create(to_host, to_dos);
    /* The inode that moves may be one a link keeps: writing it in place
     * under its new name must copy it first. */
    W16PathTouch *from = find_touch(from_host), *to = find_touch(to_host);
    if (!from || !to || to->before != W16_BEFORE_ABSENT)
        return;
    struct stat st;
    if (from->kept == W16_KEPT_LINK && lstat(from_host.c_str(), &st) == 0 && st.st_dev == from->kept_dev &&
        st.st_ino == from->kept_ino)
        to->shares = from->n;
    else if (from->before == W16_BEFORE_ABSENT && from->shares >= 0)
        to->shares = from->shares;
}

void w16_journal_attributes(const std::string &host, const std::string &dos, const struct stat *now)
{
    if (!w16_journal_recording())
        return;
    w16_journal_changed(host);
    if (!find_touch(host))
        first_touch(host, dos, TOUCH_ATTRIBUTES, -1, 0, now);
}

void w16_journal_rmdir(const std::string &host, const std::string &dos)
{
    if (!w16_journal_recording())
        return;
    w16_journal_changed(host);
    if (W16PathTouch *t = find_touch(host))
        before_name_goes(*t, host);
    else
        first_touch(host, dos, TOUCH_RMDIR, -1, 0, nullptr);
}

int64_t w16_journal_write(const std::string &host, const std::string &dos, int fd, int64_t offset,
                          const struct stat *now)
{
    if (!w16_journal_recording())
        return -1;
    W16PathTouch *t = find_touch(host);
    if (t)
        t->left_known = false;
    if (!t) {
        t = first_touch(host, dos, TOUCH_WRITE, fd, offset, now);
        if (!t)
            return -1;
        return t->kept == W16_KEPT_APPEND ? t->old_size : -1;
    }
    if (t->before == W16_BEFORE_ABSENT) {
        /* A file of this run; its inode may be one that a link keeps. */
        if (W16PathTouch *owner = t->shares >= 0 ? touch_of_line(t->shares) : nullptr;
            owner && owner->kept == W16_KEPT_LINK) {
            keep_by_copy_now(*owner, host, fd);
            w16_keep_protect_inode(host, fd);
        }
        t->shares = -1;
        return -1;
    }
    if (t->kept == W16_KEPT_APPEND) {
        if (offset >= t->old_size)
            return t->old_size;
        keep_by_copy_now(*t, host, fd);
        return -1;
    }
    if (t->kept == W16_KEPT_LINK) {
        struct stat st;
        bool same = (fd >= 0 ? fstat(fd, &st) : lstat(host.c_str(), &st)) == 0 && st.st_dev == t->kept_dev &&
                    st.st_ino == t->kept_ino;
        if (same) {
            keep_by_copy_now(*t, host, fd);
            w16_keep_protect_inode(host, fd);
        }
    }
    return -1;
}

/* ---- What the run left ---- */

void w16_journal_note_left(const std::string &host, const struct stat &st)
{
    W16PathTouch *t = left_trusted ? find_touch(host) : nullptr;
    if (!t)
        return;
    t->left_known = true;
    t->left.mode = (uint32_t)st.st_mode;
    t->left.size = (int64_t)st.st_size;
    t->left.mtime = st.st_mtim;
    t->left.dev = st.st_dev;
    t->left.ino = st.st_ino;
}

void w16_journal_changed(const std::string &host)
{
    if (paths.empty())
        return;
    if (W16PathTouch *t = find_touch(host))
        t->left_known = false;
}

void w16_journal_renamed(const std::string &from_host, const std::string &to_host)
{
    W16PathTouch *from = find_touch(from_host), *to = find_touch(to_host);
    if (to)
        to->left_known = false;
    if (!from)
        return;
    if (to && from->left_known) {
        to->left_known = true;
        to->left = from->left;
    }
    from->left_known = false;
}

void w16_journal_outside_ran(void)
{
    left_trusted = false;
    for (W16PathTouch *t : order)
        t->left_known = false;
}

bool w16_journal_left_state(const W16PathTouch &t, struct stat &st)
{
    if (!t.left_known)
        return false;
    st = {};
    st.st_mode = (mode_t)t.left.mode;
    st.st_size = (off_t)t.left.size;
    st.st_mtim = t.left.mtime;
    st.st_dev = t.left.dev;
    st.st_ino = t.left.ino;
    return true;
}
