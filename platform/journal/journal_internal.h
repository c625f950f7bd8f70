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
#define W16_KEPT_LINK 1         /* undo/N is a hard link to the old inode */
#define W16_KEPT_COPY 2         /* undo/N is a copy */
#define W16_KEPT_APPEND 3       /* the file only grew: its first old-size bytes are the old content */
#define W16_KEPT_LOST 4         /* it could not be kept */

struct W16PathTouch {
    long n = 0;                 /* the record line that names it */
    std::string host;
    int before = W16_BEFORE_ABSENT;
    int kept = W16_KEPT_NOTHING;
    int64_t old_size = 0;
    dev_t kept_dev = 0;         /* the inode a link keeps */
    ino_t kept_ino = 0;
    long shares = -1;           /* made by renaming a path whose kept link is this inode: that path's line */
};

/* ---- The record (journal.cpp) ---- */

/* Whether changes are recorded now: a run that records, whose record could
 * be started and is still writable. Starts the record at the first call. */
bool w16_journal_open(void);
/* Appends a line (numbered here: "n" comes first); its number, or 0 when
 * the record could not be written (it is then given up). `durable`: the
 * change behind it loses what the line keeps, so the line is on the disk
 * before it. */
long w16_journal_append(W16RecordLine &line, bool durable);
/* Line n and every line before it are on the disk when this returns (a
 * sync unless they are already): before a change that loses what line n
 * keeps, when n was written without one. */
void w16_journal_make_durable(long n);
/* The line number the next append gets. */
long w16_journal_next_line(void);
/* The record's directory, and the store path of line n. */
const std::string &w16_journal_dir(void);
std::string w16_journal_store(long n);
/* The prefix as the platform names host paths, and a host path as the
 * record names it (below the prefix: relative to it). */
std::string w16_journal_path_text(const std::string &host);
/* Tells the user once that the record cannot be kept (why), and stops
 * recording. */
void w16_journal_give_up(const std::string &why);

/* ---- Touched paths (journal_paths.cpp) ---- */

std::vector<W16PathTouch *> &w16_journal_touched(void);
void w16_journal_forget_paths(void);

/* ---- The digests of written files (hasher.cpp) ---- */

/* A file just written, open as fd: hashed on the hashing thread. */
void w16_hasher_add(int fd);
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
