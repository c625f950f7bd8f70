/*
 * journal.cpp: the record of this run: when it starts, how its lines are
 * appended, what happens when it cannot be written, and how it ends.
 *
 * The record is started by the first change of the run (a run that never
 * changes anything, such as one cancelled at its first box, makes none):
 * the prefix's install16/installs directory gets the next number, N, and
 * N/record.jsonl its header, naming the installer, its command line and
 * the time the run began. Every line is in the file (the page cache)
 * before the change it announces, so it stays there even when the process
 * is killed right after (record_file.cpp: through a shared mapping).
 * Against a power cut the record is not synced line by line: what a
 * delete or a replacement loses is kept in the undo store
 * under a name that says what it keeps, which the file systems that
 * journal their metadata put on the disk before the change made after it
 * (journal_internal.h). A line is synced only where it alone says what a
 * change loses: an edit of an INI file, the registration database or a
 * Program Manager file that existed, a directory removed, old content that
 * could not be kept, a store entry whose name could not say it. Creations
 * are never synced: after a power cut one may be missing from the record,
 * which leaves a file behind but loses nothing.
 *
 * At the end of the run every path the run touched gets its after-state
 * (for a file its size, mode, modification time and SHA-256), then the end
 * line with the outcome. A record whose paths all ended as they began
 * (temporary files made and deleted again) and that holds no configuration
 * change is removed again.
 *
 * The rule when the record cannot be written (no room, a prefix that does
 * not allow it): the installation goes on exactly as it would without a
 * record, since a record must never make an installation fail; the user is
 * told at once, once, on stderr and in the trace, that what the run does
 * from then on cannot be undone with install16-uninstall. The record keeps
 * what was written before, and install16-uninstall treats it as a run that
 * stopped there.
 */
#include "journal_internal.h"

#include "../codepage.h"
#include "../kernel/kernel_internal.h"
#include "../trace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

enum JournalState {
    JOURNAL_OFF,        /* this run records nothing */
    JOURNAL_WAITING,    /* it records, and nothing has changed yet */
    JOURNAL_OPEN,       /* the record is being written */
    JOURNAL_GIVEN_UP,   /* the record could not be written further */
};

static JournalState state = JOURNAL_OFF;
static std::string command_line;
static time_t started;
static std::string prefix;        /* as the platform names host paths */
static std::string record_dir;    /* PREFIX/install16/installs/N */
static long number;
static int record_fd = -1;
static int lock_fd = -1;
static long next_line = 1;
static off_t record_size;         /* the bytes written to the record */
static off_t durable_size;        /* ... of them on the disk */
static long durable_through;      /* the last line on the disk */
static bool store_made;           /* undo/ is there, with the record's header on the disk */
static int names_in_order = -1;   /* the record's file system keeps its names in order (-1: not asked yet) */
static bool store_unsynced;       /* entries were put into the store since its directory was synced */
static std::vector<std::string> unsynced_entries;   /* ... which, where names keep no order */
static std::string last_check;
static std::string title, title_written;
static bool changed_configuration;
static bool told_user;
static std::string *batch;        /* while set, lines are collected here and written at once */

bool w16_journal_recording(void) { return state == JOURNAL_WAITING || state == JOURNAL_OPEN; }

void w16_journal_start(const char *line)
{
    command_line = line ? line : "";
    started = time(nullptr);
    /* Test mode changes (almost) nothing and records nothing. */
    bool test_mode = command_line.size() >= 2 && command_line[0] == '/' && (command_line[1] | 0x20) == 't';
    state = test_mode ? JOURNAL_OFF : JOURNAL_WAITING;
}

void w16_journal_give_up(const std::string &why)
{
    if (state == JOURNAL_OPEN || state == JOURNAL_WAITING)
        state = JOURNAL_GIVEN_UP;
    if (record_fd >= 0)
        w16_record_file_end();   /* what was written stays, without the zeros after it */
    if (told_user)
        return;
    told_user = true;
    std::string where = record_dir.empty() ? prefix + "/" W16_RECORD_INSTALLS : record_dir;
    w16_trace("record problem=%s path=%s", w16_quote(why.c_str()).c_str(), w16_quote(where.c_str()).c_str());
    fprintf(stderr,
            "install16: cannot keep the record of this installation in %s (%s): what it does from here on "
            "cannot be undone with install16-uninstall\n",
            where.c_str(), why.c_str());
    fflush(stderr);
}

/* A small file written whole through a temporary file: the counter. */
static bool write_small_file(const std::string &path, const std::string &content)
{
    std::string temp = path + ".new";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = write(fd, content.data(), content.size()) == (ssize_t)content.size();
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}

static long read_number(const std::string &path)
{
    std::string content;
    if (!w16_read_file(path, content))
        return 0;
    return strtol(content.c_str(), nullptr, 10);
}

/* The highest install number in use or handed out. */
static long highest_number(const std::string &installs)
{
    long highest = read_number(installs + "/" W16_RECORD_LAST);
    if (DIR *d = opendir(installs.c_str())) {
        while (struct dirent *e = readdir(d)) {
            char *end;
            long n = strtol(e->d_name, &end, 10);
            if (*end == '\0' && n > highest)
                highest = n;
        }
        closedir(d);
    }
    return highest;
}

static void take_lock(const std::string &root)
{
    lock_fd = open((root + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0)
        return;
    if (flock(lock_fd, LOCK_SH | LOCK_NB) == 0)
        return;
    fprintf(stderr, "install16: waiting for install16-uninstall to finish in %s\n", prefix.c_str());
    fflush(stderr);
    flock(lock_fd, LOCK_SH);
}

static std::string installer_member(void)
{
    const std::string &path = w16_module_host_path();
    W16RecordLine m;
    m.text("host_path", path);
    m.text("dos_path", path.empty() ? w16_host_to_dos(path) : w16_module_dos_path());  /* found once a run */
    m.text("command_line", command_line);
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        m.number("size", (long long)st.st_size);
        m.number("mtime", (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
    } else {
        m.null("size");
        m.null("mtime");
    }
    return m.body + "}";
}

/* Makes PREFIX/install16/installs/N with its record and header. */
static bool begin_record(void)
{
    prefix = w16_prefix();
    if (prefix.empty() || !w16_prefix_problem().empty()) {
        state = JOURNAL_OFF;   /* no machine to change */
        return false;
    }
    std::string root = prefix + "/" W16_RECORD_DIR, installs = prefix + "/" W16_RECORD_INSTALLS;
    if ((mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) ||
        (mkdir(installs.c_str(), 0700) != 0 && errno != EEXIST)) {
        w16_journal_give_up(strerror(errno));
        return false;
    }
    take_lock(root);
    number = highest_number(installs) + 1;
    for (;; number++) {
        record_dir = installs + "/" + std::to_string(number);
        if (mkdir(record_dir.c_str(), 0700) == 0)
            break;
        if (errno != EEXIST) {
            std::string why = strerror(errno);
            record_dir.clear();
            w16_journal_give_up(why);
            return false;
        }
    }
    write_small_file(installs + "/" W16_RECORD_LAST, std::to_string(number) + "\n");
    record_fd = open((record_dir + "/" W16_RECORD_FILE).c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC,
                     0600);
    if (record_fd < 0) {
        w16_journal_give_up(strerror(errno));
        return false;
    }
    w16_record_file_begin(record_fd);
    state = JOURNAL_OPEN;
    store_made = false;
    names_in_order = -1;
    store_unsynced = false;
    unsynced_entries.clear();
    W16RecordLine header;
    header.text("record", W16_RECORD_NAME);
    header.number("version", W16_RECORD_VERSION);
    header.number("number", number);
    char *absolute = realpath(prefix.c_str(), nullptr);
    header.text("prefix", absolute ? absolute : prefix);
    free(absolute);
    header.raw("installer", installer_member());
    header.text("started", w16_record_time(started));
    header.text("title", title);
    header.number("codepage", w16_codepage());
    title_written = title;
    return w16_journal_append(header, false) != 0;
}

bool w16_journal_open(void)
{
    if (state == JOURNAL_WAITING)
        begin_record();
    return state == JOURNAL_OPEN;
}

long w16_journal_next_line(void) { return next_line; }

long w16_journal_durable_line(void) { return durable_through; }

const std::string &w16_journal_dir(void) { return record_dir; }

std::string w16_journal_store(const std::string &name) { return record_dir + "/" W16_RECORD_UNDO "/" + name; }

std::string w16_journal_path_text(const std::string &host)
{
    if (host.size() > prefix.size() + 1 && host.compare(0, prefix.size(), prefix) == 0 && host[prefix.size()] == '/')
        return host.substr(prefix.size() + 1);
    return host;
}

static bool keeps_order(void)
{
    if (names_in_order < 0) {
        int forced = w16_fault_names_in_order();
        names_in_order = forced >= 0 ? forced : w16_store_keeps_order(record_dir);
    }
    return names_in_order == 1;
}

bool w16_journal_store_ready(void)
{
    if (state != JOURNAL_OPEN)
        return false;
    if (store_made)
        return true;
    keeps_order();
    if (mkdir((record_dir + "/" W16_RECORD_UNDO).c_str(), 0700) != 0 && errno != EEXIST) {
        w16_journal_give_up(strerror(errno));
        return false;
    }
    if (durable_size != record_size) {
        if (fdatasync(record_fd) != 0) {
            w16_journal_give_up(strerror(errno));
            return false;
        }
        durable_size = record_size;
        durable_through = next_line - 1;
    }
    store_made = true;
    return true;
}

void w16_journal_stored(const std::string &name)
{
    store_unsynced = true;
    if (!keeps_order())
        unsynced_entries.push_back(name);
}

void w16_journal_sync_store(bool always)
{
    if (state != JOURNAL_OPEN || !store_unsynced || (!always && keeps_order()))
        return;
    int dir = open((record_dir + "/" W16_RECORD_UNDO).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    /* A file system that cannot sync a directory (some FUSE ones say so)
     * has nothing better to offer: what it keeps is all there is. */
    if (dir < 0 || (fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP)) {
        std::string why = strerror(errno);
        if (dir >= 0)
            close(dir);
        w16_journal_give_up(why);
        return;
    }
    close(dir);
    store_unsynced = false;
    unsynced_entries.clear();
}

void w16_journal_sync_record(void)
{
    if (state != JOURNAL_OPEN)
        return;
    if (durable_size != record_size) {
        if (fdatasync(record_fd) != 0) {
            w16_journal_give_up(strerror(errno));
            return;
        }
        durable_size = record_size;
        durable_through = next_line - 1;
    }
    /* Where names keep their order, the commit that put the record's data
     * on the disk took every name made before it along. */
    w16_journal_sync_store(false);
}

/* A power cut just after line n (W16_FAULTS power_cut_at_record_line): the
 * record loses what it had not synced, the store the entries whose names
 * were not on the disk yet where the file system keeps no order among
 * them, and every change made stays; then the process dies. */
static void power_cut(void)
{
    for (const std::string &name : unsynced_entries)
        unlink(w16_journal_store(name).c_str());
    if (ftruncate(record_fd, durable_size) == 0)
        kill(getpid(), SIGKILL);
}

long w16_journal_append(W16RecordLine &line, bool durable)
{
    if (state != JOURNAL_OPEN)
        return 0;
    long n = next_line;
    line.body = "{\"n\":" + std::to_string(n) + (line.body.size() > 1 ? "," : "") + line.body.substr(1);
    std::string check;
    std::string text = line.finish(last_check, check);
    if (batch) {
        *batch += text;
        /* Written in pieces of some 64 KB, not held whole. */
        if (batch->size() >= 65536) {
            if (!w16_record_file_append(*batch)) {
                w16_journal_give_up(strerror(errno));
                return 0;
            }
            record_size += (off_t)batch->size();
            batch->clear();
        }
    } else {
        if (!w16_record_file_append(text)) {
            w16_journal_give_up(strerror(errno));
            return 0;
        }
        record_size += (off_t)text.size();
        if (durable) {
            w16_journal_sync_record();
            if (state != JOURNAL_OPEN)
                return 0;
        }
    }
    last_check = check;
    next_line++;
    if (w16_fault_power_cut_at_record_line((uint64_t)n))
        power_cut();
    w16_fault_record_line((uint64_t)n);
    return n;
}

void w16_journal_title(const char *text)
{
    title = text ? text : "";
    if (state != JOURNAL_OPEN || title == title_written)
        return;
    W16RecordLine line;
    line.word("kind", "title");
    line.text("title", title);
    line.number("codepage", w16_codepage());
    if (w16_journal_append(line, false))
        title_written = title;
}

/* ---- Configuration changes ------------------------------------------------------ *
 * Their lines are not synced here: the whole-file write of the file that
 * follows each syncs the record first when that file was there before the
 * run (w16_journal_replace), since only these lines say what changed in
 * it; a file the run made loses nothing. */

static std::string text_array(const std::vector<std::string> &items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); i++)
        out += (i ? "," : "") + w16_record_text(items[i]);
    return out + "]";
}

void w16_journal_profile(const W16ProfileChange &c)
{
    if (!w16_journal_open())
        return;
    W16RecordLine line;
    line.word("kind", "profile");
    line.text("path", w16_journal_path_text(c.host));
    line.text("dos_path", c.dos);
    line.text("section", c.section);
    if (c.whole_section) {
        line.null("key");
        line.raw("old_section", text_array(c.old_section));
        line.number("old_section_index", c.old_section_index);
    } else {
        line.text("key", c.key);
        if (c.had_line) {
            line.text("old_line", c.old_line);
            line.number("old_index", c.old_index);
        } else {
            line.null("old_line");
        }
        if (c.has_line)
            line.text("new_line", c.new_line);
        else
            line.null("new_line");
    }
    if (w16_journal_append(line, false))
        changed_configuration = true;
}

void w16_journal_registry(const std::string &host, const std::string &dos, const std::string &key, bool had_line,
                          const std::string &old_line, const std::string &new_line)
{
    if (!w16_journal_open())
        return;
    W16RecordLine line;
    line.word("kind", "registry");
    line.text("path", w16_journal_path_text(host));
    line.text("dos_path", dos);
    line.text("key", key);
    if (had_line)
        line.text("old_line", old_line);
    else
        line.null("old_line");
    line.text("new_line", new_line);
    if (w16_journal_append(line, false))
        changed_configuration = true;
}

static std::string items_array(const std::vector<std::vector<std::string>> &items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); i++)
        out += (i ? "," : "") + text_array(items[i]);
    return out + "]";
}

void w16_journal_group(const W16GroupChange &c)
{
    if (!w16_journal_open())
        return;
    W16RecordLine line;
    line.word("kind", "group");
    line.text("group", c.name);
    line.text("group_file", c.file);
    line.flag("created", c.created);
    line.flag("deleted", c.deleted);
    line.raw("before", items_array(c.before));
    line.raw("after", items_array(c.after));
    if (c.desktop_data.empty()) {
        line.null("desktop");
    } else {
        W16RecordLine desktop;
        desktop.text("data", c.desktop_data);
        desktop.text("config", c.desktop_config);
        line.raw("desktop", desktop.body + "}");
    }
    if (w16_journal_append(line, false))
        changed_configuration = true;
}

/* ---- The end ------------------------------------------------------------------ */

void w16_journal_written(const std::string &host, int fd)
{
    struct stat st;
    if (state == JOURNAL_OPEN && w16_hasher_add(fd, st))
        w16_journal_note_left(host, st);
}

void w16_journal_content(const std::string &host, const struct stat &st, const std::string &sha256)
{
    if (state != JOURNAL_OPEN)
        return;
    w16_hasher_note(st, sha256);
    w16_journal_note_left(host, st);
}

static void append_after(const W16PathTouch &t)
{
    W16RecordLine line;
    line.word("kind", "after");
    line.number("of", t.n);
    struct stat st;
    std::string sha;
    if (!w16_journal_left_state(t, st) && lstat(t.host.c_str(), &st) != 0) {
        line.word("after", "absent");
    } else if (S_ISDIR(st.st_mode)) {
        line.word("after", "directory");
        line.number("mode", st.st_mode & 07777);
    } else if (S_ISREG(st.st_mode) && w16_hasher_sha256(t.host, st, sha)) {
        line.word("after", "file");
        line.number("size", (long long)st.st_size);
        line.number("mode", st.st_mode & 07777);
        line.number("mtime", (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
        line.word("sha256", sha.c_str());
    } else {
        line.word("after", "other");
    }
    w16_journal_append(line, false);
}

/* Whether the run left every path as it found it and changed no setting. */
static bool nothing_changed(void)
{
    if (changed_configuration)
        return false;
    for (const W16PathTouch *t : w16_journal_touched()) {
        struct stat st;
        if (t->before != W16_BEFORE_ABSENT || lstat(t->host.c_str(), &st) == 0)
            return false;
    }
    return true;
}

static void remove_record(void)
{
    unlink((record_dir + "/" W16_RECORD_FILE).c_str());
    rmdir((record_dir + "/" W16_RECORD_UNDO).c_str());
    rmdir(record_dir.c_str());
    /* The number goes back when nobody took a later one. */
    std::string installs = prefix + "/" W16_RECORD_INSTALLS;
    if (read_number(installs + "/" W16_RECORD_LAST) == number)
        write_small_file(installs + "/" W16_RECORD_LAST, std::to_string(number - 1) + "\n");
}

void w16_journal_finish(int exit_code)
{
    if (state == JOURNAL_OPEN) {
        if (nothing_changed()) {
            remove_record();
        } else {
            /* The after-states and the end go out in a few large writes. */
            std::string lines;
            w16_hasher_finish();
            batch = &lines;
            for (const W16PathTouch *t : w16_journal_touched())
                append_after(*t);
            W16RecordLine end;
            end.word("kind", "end");
            end.word("outcome", exit_code == W16_EXIT_FINISHED  ? "finished"
                                : exit_code == W16_EXIT_ABORTED ? "aborted"
                                                                : "stopped");
            end.number("exit_code", exit_code);
            end.text("time", w16_record_time(time(nullptr)));
            w16_journal_append(end, false);
            batch = nullptr;
            /* Not synced: a record that loses its end to a power cut is one
             * of a run that stopped, and nothing it keeps is lost. */
            if (!w16_record_file_append(lines))
                w16_journal_give_up(strerror(errno));
        }
        w16_record_file_end();
        close(record_fd);
        record_fd = -1;
    }
    state = JOURNAL_OFF;   /* nothing after the end is recorded */
    w16_hasher_finish();
    w16_hasher_forget();
    w16_journal_forget_paths();
}
