/*
 * undo_paths.cpp: taking a path back to what it held before an install.
 *
 * The path goes back when it still holds what the install left: the same
 * kind of entry, for a file the same size and SHA-256 (a run that stopped
 * before its end said nothing of that, and its paths are taken as it left
 * them). Its old content comes from the undo store: the kept inode is
 * linked back under a temporary name beside the file and renamed over it
 * (a copy where the store lies on another file system), with its old mode
 * and modification time; a file that only grew is cut back to its old
 * length. A directory the install made goes when it is empty; one that
 * still holds files says whose.
 */
#include "undo_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/journal/put_back.h"
#include "platform/kernel/kernel_internal.h"

namespace {

/* Where the old content of a path comes from. */
struct Source {
    enum Type { ABSENT, DIRECTORY, STORE, CURRENT, LOST };
    Type type = LOST;
    std::string store;          /* STORE: the undo store file */
    int64_t length = -1;        /* the old length, when the content is cut back to it */
    PathState before;           /* the mode and time to give back */
};

bool is_link_kind(const PathState &state) { return state.type == PathState::OTHER; }

/* The old content of `path` before the first install of its run of removed
 * touches up to the one being undone. */
Source source_of(UndoRun &run, const std::string &path)
{
    auto has = [&path](const Record &r) { return path_in(r, path) != nullptr; };
    size_t first = run.chain.first_of_run(has);
    const PathChange *origin = path_in(run.records[first], path);
    Source s;
    s.before = origin->before;
    switch (origin->before.type) {
    case PathState::ABSENT: s.type = Source::ABSENT; return s;
    case PathState::DIRECTORY: s.type = Source::DIRECTORY; return s;
    default: break;
    }
    if (origin->kept == "link" || origin->kept == "copy") {
        s.type = Source::STORE;
        s.store = store_path(run.records[first], *origin);
        /* A power cut where names keep no order can take the entry of a
         * line that reached the disk; the change it came before was not
         * made then (it waits for the entry's sync), and the path still
         * names the inode the line names, as it was. */
        struct stat kept, now;
        if (lstat(s.store.c_str(), &kept) != 0 && errno == ENOENT && origin->before.inode >= 0 &&
            lstat(run.record().host_path(path).c_str(), &now) == 0 && (int64_t)now.st_ino == origin->before.inode &&
            (int64_t)now.st_size == origin->before.size &&
            (int64_t)now.st_mtim.tv_sec * 1000000000LL + now.st_mtim.tv_nsec == origin->before.mtime &&
            (S_ISREG(now.st_mode) ? origin->before.type == PathState::FILE : origin->before.type == PathState::OTHER)) {
            s.type = Source::CURRENT;
            s.length = origin->before.size;
        }
        return s;
    }
    if (origin->kept != "append")
        return s;   /* LOST */
    /* It only grew: the old content is the first bytes of what the next
     * touch kept, or of the file as it is now. */
    s.type = Source::CURRENT;
    s.length = origin->before.size;
    for (size_t i = first + 1; i <= run.x; i++) {
        const PathChange *c = path_in(run.records[i], path);
        if (!c)
            continue;
        if (c->kept == "link" || c->kept == "copy") {
            s.type = Source::STORE;
            s.store = store_path(run.records[i], *c);
            break;
        }
        if (c->kept != "append") {
            s.type = Source::LOST;
            break;
        }
        if (c->before.size < s.length)
            s.length = c->before.size;
    }
    return s;
}

PathState current_state(UndoRun &run, const std::string &path, const std::string &host)
{
    PathState now;
    struct stat st;
    if ((run.dry_run && run.gone.count(path)) || lstat(host.c_str(), &st) != 0) {
        now.type = PathState::ABSENT;
        return now;
    }
    now.type = S_ISDIR(st.st_mode) ? PathState::DIRECTORY : S_ISREG(st.st_mode) ? PathState::FILE : PathState::OTHER;
    now.size = (int64_t)st.st_size;
    now.mode = (int)(st.st_mode & 07777);
    now.mtime = (int64_t)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return now;
}

/* Whether the path holds what the install left. */
bool holds_after(const PathState &now, const PathState &after, const std::string &host)
{
    if (after.type == PathState::UNKNOWN)
        return true;
    if (now.type != after.type)
        return false;
    if (now.type != PathState::FILE)
        return true;
    std::string sha;
    return now.size == after.size && w16_sha256_file(host, sha) && sha == after.sha256;
}

bool same_bytes(const std::string &a, const std::string &b, int64_t length)
{
    int fa = open(a.c_str(), O_RDONLY | O_CLOEXEC), fb = open(b.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = fa >= 0 && fb >= 0;
    char ca[65536], cb[65536];
    for (int64_t done = 0; same && done < length;) {
        size_t want = length - done < (int64_t)sizeof ca ? (size_t)(length - done) : sizeof ca;
        ssize_t na = pread(fa, ca, want, done), nb = pread(fb, cb, want, done);
        same = na > 0 && na == nb && memcmp(ca, cb, (size_t)na) == 0;
        done += na > 0 ? na : 0;
    }
    if (fa >= 0)
        close(fa);
    if (fb >= 0)
        close(fb);
    return same;
}

/* Whether the path holds its old content already (with its mode and time). */
bool holds_source(const PathState &now, const Source &s, const std::string &host)
{
    switch (s.type) {
    case Source::ABSENT: return now.type == PathState::ABSENT;
    case Source::DIRECTORY: return now.type == PathState::DIRECTORY;
    case Source::LOST: return false;
    default: break;
    }
    int64_t length = s.length >= 0 ? s.length : s.before.size;
    if (now.type != s.before.type || now.size != length)
        return false;
    if (is_link_kind(s.before))
        return true;
    if (now.mode != s.before.mode || now.mtime != s.before.mtime)
        return false;
    if (s.type == Source::CURRENT)
        return true;
    struct stat a, b;
    if (stat(host.c_str(), &a) == 0 && stat(s.store.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    return same_bytes(host, s.store, length);
}

void make_parents(const std::string &host)
{
    for (size_t slash = host.find('/', 1); slash != std::string::npos; slash = host.find('/', slash + 1))
        mkdir(host.substr(0, slash).c_str(), 0777);
}

bool copy_file(const std::string &from, const std::string &to, int64_t length)
{
    std::string why;
    return w16_keep_copy(from, -1, length, to, why);
}

bool give_mode_and_time(const std::string &path, const PathState &before)
{
    if (is_link_kind(before))
        return true;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = (time_t)(before.mtime / 1000000000LL);
    times[1].tv_nsec = (long)(before.mtime % 1000000000LL);
    return chmod(path.c_str(), (mode_t)before.mode) == 0 && utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

/* Puts the old content in place: linked (or copied) beside the path, given
 * its mode and time, renamed over it. */
bool put_content_back(const Source &s, const std::string &host)
{
    if (s.type == Source::CURRENT)
        return truncate(host.c_str(), (off_t)s.length) == 0 && give_mode_and_time(host, s.before);
    /* The kept inode still has the name (only its mode changed): a rename
     * of one of its names over the other would do nothing. */
    struct stat a, b;
    if (s.length < 0 && lstat(host.c_str(), &a) == 0 && lstat(s.store.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
        return give_mode_and_time(host, s.before);
    make_parents(host);
    std::string temp = host.substr(0, host.rfind('/') + 1) + ".install16-undo." + std::to_string(getpid());
    unlink(temp.c_str());
    bool placed = s.length < 0 ? (link(s.store.c_str(), temp.c_str()) == 0 || copy_file(s.store, temp, -1))
                               : copy_file(s.store, temp, s.length);
    if (placed && give_mode_and_time(temp, s.before) && rename(temp.c_str(), host.c_str()) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}

/* Who the entries of a directory that cannot go belong to: a later install
 * (its number), nobody recorded (-1), or only to pieces this undo kept
 * (0). */
long owner_of_entries(UndoRun &run, const std::string &path, const std::string &host)
{
    DIR *d = opendir(host.c_str());
    if (!d)
        return -1;
    long owner = 0;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string child = path + "/" + name;
        if ((run.dry_run && run.gone.count(child)) || run.kept.count(child))
            continue;
        long later = -1;
        for (size_t i = 0; i < run.records.size() && later < 0; i++)
            if (i != run.x && run.records[i].installed() && path_in(run.records[i], child))
                later = (long)i;
        if (later < 0) {
            owner = -1;
            break;
        }
        owner = later + 1;
    }
    closedir(d);
    return owner;
}

bool directory_empty(UndoRun &run, const std::string &path, const std::string &host)
{
    DIR *d = opendir(host.c_str());
    if (!d)
        return false;
    bool empty = true;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && !(run.dry_run && run.gone.count(path + "/" + name)))
            empty = false;
    }
    closedir(d);
    return empty;
}

} // namespace

const PathChange *path_in(const Record &record, const std::string &path)
{
    for (const PathChange &p : record.paths)
        if (p.path == path)
            return &p;
    return nullptr;
}

bool check_stores(UndoRun &run, std::string &problem)
{
    for (const PathChange &p : run.record().paths) {
        Source s = source_of(run, p.path);
        if (s.type != Source::STORE)
            continue;
        struct stat st;
        bool there = lstat(s.store.c_str(), &st) == 0;
        if (there && (is_link_kind(s.before) || (S_ISREG(st.st_mode) && (int64_t)st.st_size >= (s.length >= 0 ? s.length : s.before.size))))
            continue;
        problem = "the undo store " + s.store + " does not hold the old content of " + shown(p.dos) +
                  (there ? " (its size is not the size it had)" : " (it is missing)");
        return false;
    }
    return true;
}

void undo_path(UndoRun &run, const PathChange &p, bool final)
{
    /* Made and removed again by the run (its temporary files): nothing of
     * it is left to undo, whoever touched the name later. */
    if (p.before.type == PathState::ABSENT && p.after.type == PathState::ABSENT)
        return;
    std::string host = run.record().host_path(p.path), what = shown(p.dos);
    long later = run.chain.later_present([&p](const Record &r) { return path_in(r, p.path) != nullptr; });
    if (later >= 0) {
        run.kept.insert(p.path);
        run.keep_shared(what, (size_t)later);
        return;
    }
    Source s = source_of(run, p.path);
    PathState now = current_state(run, p.path, host);
    if (holds_source(now, s, host))
        return;
    if (s.type == Source::LOST) {
        run.kept.insert(p.path);
        run.keep_changed(what, "its old content could not be kept when the installation changed it");
        return;
    }
    if (!holds_after(now, p.after, host)) {
        run.kept.insert(p.path);
        run.keep_changed(what, "it changed after the installation");
        return;
    }
    /* Content that is there but with another mode or time gets them back. */
    bool is_directory = now.type == PathState::DIRECTORY;
    if (s.type == Source::ABSENT && is_directory && !directory_empty(run, p.path, host)) {
        if (!final) {
            run.waiting.push_back(&p);
            return;
        }
        run.kept.insert(p.path);
        long owner = owner_of_entries(run, p.path, host);
        if (owner > 0)
            run.keep_shared("directory " + what, (size_t)(owner - 1));
        else if (owner == 0)
            run.tell("kept", "would keep", "directory " + what, "it holds what was kept");
        else
            run.keep_changed("directory " + what, "it holds files the installation did not make");
        return;
    }
    const char *done = "put back", *would = "would put back";
    if (s.type == Source::ABSENT) {
        done = "removed";
        would = "would remove";
        if (is_directory)
            what = "directory " + what;
    } else if (s.type == Source::DIRECTORY) {
        done = "made again";
        would = "would make again";
        what = "directory " + what;
    }
    if (run.dry_run) {
        if (s.type == Source::ABSENT)
            run.gone.insert(p.path);
        run.tell(done, would, what);
        run.counts.done++;
        return;
    }
    bool ok;
    switch (s.type) {
    case Source::ABSENT:
        ok = (is_directory ? rmdir(host.c_str()) : unlink(host.c_str())) == 0;
        break;
    case Source::DIRECTORY:
        make_parents(host);
        if (now.type != PathState::ABSENT)
            unlink(host.c_str());
        ok = mkdir(host.c_str(), (mode_t)s.before.mode) == 0 && chmod(host.c_str(), (mode_t)s.before.mode) == 0;
        break;
    default:
        ok = put_content_back(s, host);
        break;
    }
    if (!ok) {
        run.kept.insert(p.path);
        run.keep_changed(what, std::string("it cannot be changed: ") + strerror(errno));
        return;
    }
    run.tell(done, would, what);
    run.counts.done++;
}

void tidy_machine_file(UndoRun &run, const std::string &path, const std::string &kind)
{
    auto has = [&path](const Record &r) { return path_in(r, path) != nullptr; };
    long last = -1;
    for (size_t i = 0; i < run.records.size(); i++)
        if (has(run.records[i]))
            last = (long)i;
    if (last < 0 || !run.chain.removed((size_t)last))
        return;   /* an install still on the machine changed it last */
    size_t first = run.chain.first_of_run(has, (size_t)last);
    const Record &owner = run.records[first];
    const PathChange *origin = path_in(owner, path);
    std::string host = owner.host_path(path), content;
    if (!w16_read_file(host, content))
        return;
    if (origin->before.type == PathState::ABSENT) {
        bool empty = kind == W16_MANAGED_INI        ? w16_profile_empty(content)
                     : kind == W16_MANAGED_REGISTRY ? w16_registry_empty(content)
                     : kind == W16_MANAGED_PROGMAN  ? w16_progman_list_empty(content)
                                                    : !w16_progman_group_listed(origin->dos);
        if (empty && unlink(host.c_str()) == 0)
            run.tell("removed", "would remove", shown(origin->dos),
                     kind == W16_MANAGED_GROUP ? "Program Manager lists no group in it" : "nothing is left in it");
        return;
    }
    if (origin->kept != "link" && origin->kept != "copy")
        return;
    Source s;
    s.type = Source::STORE;
    s.store = store_path(owner, *origin);
    s.before = origin->before;
    std::string old;
    if (!w16_read_file(s.store, old))
        return;
    if (old == content) {
        give_mode_and_time(host, s.before);   /* rewritten to what it held: its time comes back too */
        return;
    }
    bool same = kind == W16_MANAGED_INI        ? w16_profile_same_meaning(content, old)
                : kind == W16_MANAGED_REGISTRY ? w16_registry_same_meaning(content, old)
                : kind == W16_MANAGED_PROGMAN  ? w16_progman_list_same(content, old)
                                               : w16_progman_group_text_same(content, old);
    if (same && put_content_back(s, host))
        run.tell("put back", "would put back", shown(origin->dos), "as it was, byte for byte");
}

void remove_left_directories(UndoRun &run)
{
    /* Deepest first, so that a directory emptied by its child's going goes
     * too. */
    std::vector<std::pair<const Record *, const PathChange *>> made;
    for (size_t i = 0; i < run.records.size(); i++)
        if (i != run.x && run.chain.removed(i))
            for (const PathChange &p : run.records[i].paths)
                if (p.before.type == PathState::ABSENT && p.after.type != PathState::FILE)
                    made.emplace_back(&run.records[i], &p);
    std::sort(made.begin(), made.end(),
              [](const auto &a, const auto &b) { return a.second->path.size() > b.second->path.size(); });
    for (const auto &[owner, p] : made) {
        bool installed_touch = false;
        for (size_t i = 0; i < run.records.size(); i++)
            installed_touch |= !run.chain.removed(i) && path_in(run.records[i], p->path);
        std::string host = owner->host_path(p->path);
        struct stat st;
        if (installed_touch || lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            !directory_empty(run, p->path, host))
            continue;
        if (!run.dry_run && rmdir(host.c_str()) != 0)
            continue;
        run.gone.insert(p->path);
        run.tell("removed", "would remove", "directory " + shown(p->dos), "made by " + install_name(*owner));
        run.counts.done++;
    }
}
