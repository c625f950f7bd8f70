/*
 * journal_internal.h: what the files of platform/journal share: the open
 * record of this run (journal.cpp) and the paths it has touched with what
 * was kept of them (journal_paths.cpp, keep.cpp).
 */
#ifndef W16_JOURNAL_INTERNAL_H
#define W16_JOURNAL_INTERNAL_H

#include "journal.h"
#include "record_format.h"

#include <sys/types.h>

/* What a path held when the run first touched it. */
#define W16_BEFORE_ABSENT 0
#define W16_BEFORE_FILE 1
#define W16_BEFORE_DIRECTORY 2
#define W16_BEFORE_OTHER 3      /* a symbolic link, a device: kept by link only */

/* How its old content is kept. */
#define W16_KEPT_NOTHING 0      /* nothing to keep: absent, a directory */
#define W16_KEPT_LINK 1         /* its store entry is a hard link to the old inode */
#define W16_KEPT_COPY 2         /* its store entry is a copy */
#define W16_KEPT_APPEND 3       /* the file only grew: its first old-size bytes are the old content */
#define W16_KEPT_LOST 4         /* it could not be kept */

/* What the run left at a path: the parts of its stat that its after-state
 * and digest need. */
struct W16LeftState {
    uint32_t mode = 0;
    int64_t size = 0;
    struct timespec mtime = {};
    dev_t dev = 0;
    ino_t ino = 0;
};

struct W16PathTouch {
    long n = 0;                 /* the record line that names it */
    std::string host;
    int before = W16_BEFORE_ABSENT;
    int kept = W16_KEPT_NOTHING;
    int64_t old_size = 0;
    int old_mode = 0;
    std::string store;          /* its entry's name in the undo store (kept by link or copy) */
    dev_t kept_dev = 0;         /* the inode a link keeps */
    ino_t kept_ino = 0;
    long shares = -1;           /* made by renaming a path whose kept link is this inode: that path's line */
    /* What the run left at the path, when known (w16_journal_note_left). */
    bool left_known = false;
    W16LeftState left;
};

/* ---- The record (journal.cpp) ---- */

/* Whether changes are recorded now: a run that records, whose record could
 * be started and is still writable. Starts the record at the first call. */
bool w16_journal_open(void);
/* Appends a line (numbered here: "n" comes first); its number, or 0 when
 * the record could not be written (it is then given up). `durable`: the
 * line is on the disk when this returns (w16_journal_sync_record). */
long w16_journal_append(W16RecordLine &line, bool durable);
/* The line number the next append gets, and the last line on the disk. */
long w16_journal_next_line(void);
long w16_journal_durable_line(void);
/* The record's directory, and the host path of the store entry `name`. */
const std::string &w16_journal_dir(void);
std::string w16_journal_store(const std::string &name);
/* The prefix as the platform names host paths, and a host path as the
 * record names it (below the prefix: relative to it). */
std::string w16_journal_path_text(const std::string &host);
/* Tells the user once that the record cannot be kept (why), and stops
 * recording. */
void w16_journal_give_up(const std::string &why);

/* ---- The record's file (record_file.cpp) ---- */

/* The record file just made, open for reading and writing as fd. */
void w16_record_file_begin(int fd);
/* Appends bytes to it (a line is whole in it or lacks its last bytes);
 * false with errno when they cannot be. */
bool w16_record_file_append(const std::string &bytes);
/* The file cut to the record's length, as the record ends or is given up. */
bool w16_record_file_end(void);

/* ---- What is on the disk before a change (journal.cpp) ----
 * A store entry's name says what it keeps (store_name.cpp). Where the file
 * system keeps the changes of its directories in order (store_order.cpp),
 * an entry is on the disk whenever the delete or rename made after it is,
 * and nothing needs to be synced for it; elsewhere the store's directory is
 * synced before such a change. The lines themselves are synced only where
 * nothing but a line says what a change loses. */

/* Before the first entry goes into the store: the store's directory is
 * made, and the record so far (its header) is on the disk, so that an
 * entry never lies beside a record that cannot be read. False when the
 * record is given up. */
bool w16_journal_store_ready(void);
/* An entry was just put into the store under `name`. */
void w16_journal_stored(const std::string &name);
/* Every line written so far is on the disk, and every store entry where
 * the file system does not keep names in order. */
void w16_journal_sync_record(void);
/* Every store entry made so far is on the disk: before a change to a
 * file's data or on another file system (`always`), which no order of
 * names covers, or where the file system does not keep names in order. */
void w16_journal_sync_store(bool always);
/* Whether the store's file system keeps the changes of its directories in
 * the order they were made, across a power cut (store_order.cpp). */
bool w16_store_keeps_order(const std::string &dir);

/* ---- Touched paths (journal_paths.cpp) ---- */

std::vector<W16PathTouch *> &w16_journal_touched(void);
/* What the run itself left at the path, as its after-state, without a look
 * at the host: known when the path holds the file a handle of the run
 * wrote and closed (or a rename of the run moved there), nothing changed
 * it since, and no program or library of the installation has run since
 * it was written, which could have changed it without the record hearing
 * of it. */
bool w16_journal_left_state(const W16PathTouch &t, struct stat &st);
/* A handle of the run that wrote the file at host was closed: st is what
 * the run leaves there, unless something changes it later. */
void w16_journal_note_left(const std::string &host, const struct stat &st);
void w16_journal_forget_paths(void);

/* ---- The digests of written files (hasher.cpp) ---- */

/* A file just written, open as fd: hashed on the hashing thread; false
 * when it is no regular file. st: the file as it is now. */
bool w16_hasher_add(int fd, struct stat &st);
/* A file hashed already (st: as it was then). */
void w16_hasher_note(const struct stat &st, const std::string &hex);
/* Waits until every file given is hashed. */
void w16_hasher_finish(void);
/* The SHA-256 of a host file (st: as it is now): noted, else read. */
bool w16_hasher_sha256(const std::string &host, const struct stat &st, std::string &hex);
void w16_hasher_forget(void);

/* ---- Keeping old content (keep.cpp) ---- */

/* Hard-links host's entry to store; errno kept on failure. */
bool w16_keep_link(const std::string &host, const std::string &store);
/* Before an in-place change of the inode at host: every store of another
 * record that links that inode gets a copy of it instead. */
void w16_keep_protect_inode(const std::string &host, int fd);

#endif
