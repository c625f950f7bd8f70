/*
 * journal.h: the record of what a run changes on the machine, so that
 * install16-uninstall can undo it (record_format.h has the layout).
 *
 * The journal belongs to the platform: it is told of every change at the
 * place where the host is changed (a file created, written, renamed,
 * deleted, its attributes set, a directory made or removed, an INI entry,
 * a registration value, a Program Manager group), always just before the
 * change, and it appends the line that says how to undo it before the call
 * returns. So a run stopped at any point (a crash, SIGKILL, a power cut)
 * can be undone up to where it got. The program above sees nothing of it.
 *
 * What a file held before the run first changed it is kept in the record's
 * undo store, under a name that says what it keeps: by a hard link taken
 * just before the file is deleted,
 * renamed or replaced (the old inode keeps the old content, at no cost),
 * by a copy where no link can be made (another file system) or where the
 * file is changed in place, and not at all for a file that only grows (its
 * old length is enough).
 *
 * Only a run of the program records (main() started it), and not one in
 * test mode ("/T"). The first change starts the record; a run that changed
 * nothing in the end leaves none. A record that cannot be written never
 * stops the run: the user is told once on stderr (and in the trace) that
 * what follows cannot be undone, and the run goes on unrecorded.
 */
#ifndef W16_JOURNAL_H
#define W16_JOURNAL_H

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "record_format.h"

/* ---- The run (run.cpp, USER) ------------------------------------------------ */

void w16_journal_start(const char *command_line);
/* The after-state of every path, then the end line; a record of no change
 * is removed. */
void w16_journal_finish(int exit_code);
/* The main window's caption: the install's title. */
void w16_journal_title(const char *title);
/* Whether this run records at all (a quick test for callers that would
 * otherwise build what they pass). */
bool w16_journal_recording(void);

/* ---- Files and directories (KERNEL) ------------------------------------------
 * host: the host path as mapped; dos: the full DOS path, for messages. */

/* A file or directory is about to be made where the caller found nothing. */
void w16_journal_create(const std::string &host, const std::string &dos);
/* ... and its making failed because the name was taken after all. */
void w16_journal_create_failed(const std::string &host);
/* What the path names is about to leave it: deleted, or replaced by a
 * rename of a new file over it (the old content is kept). `now`: the path
 * as the caller just found it with lstat, when it did (else looked at). */
void w16_journal_remove(const std::string &host, const std::string &dos, const struct stat *now = nullptr);
/* A rename of from to to (to names nothing yet). */
void w16_journal_rename(const std::string &from_host, const std::string &from_dos, const std::string &to_host,
                        const std::string &to_dos);
/* Its attributes or modification time are about to change. */
void w16_journal_attributes(const std::string &host, const std::string &dos, const struct stat *now = nullptr);
/* Its bytes from offset on are about to change in place (a write, or a
 * truncation to offset), through the open descriptor fd (-1: before it is
 * opened). Returns the offset below which the next write through the same
 * file must be announced again, or -1 when no later write needs to be. */
int64_t w16_journal_write(const std::string &host, const std::string &dos, int fd, int64_t offset,
                          const struct stat *now = nullptr);
/* A directory is about to be removed. */
void w16_journal_rmdir(const std::string &host, const std::string &dos);
/* A handle that wrote the file at host is about to be closed (fd: its descriptor):
 * the file is hashed now, on a thread of its own, for its after-state. */
void w16_journal_written(const std::string &host, int fd);
/* ... or it was hashed as it was written (st: the file at the close, at
 * host): what it holds then is what the run leaves there, unless
 * something changes it later. */
void w16_journal_content(const std::string &host, const struct stat &st, const std::string &sha256);
/* The file at host may have changed since the run last knew it (opened
 * for writing, replaced, renamed away or over). */
void w16_journal_changed(const std::string &host);
/* A rename of the run from from_host to to_host was made. */
void w16_journal_renamed(const std::string &from_host, const std::string &to_host);
/* A program was started or a library loaded: from now on the record
 * looks at every path at the end of the run, as what they run may change
 * files without the record hearing of it. */
void w16_journal_outside_ran(void);

/* A file of one of the formats of record_format.h's W16_MANAGED_ names is about to be written whole (replaced,
 * or made when it does not exist). */
void w16_journal_replace(const std::string &host, const std::string &dos, const char *managed);

/* ---- Configuration (KERNEL profiles, SHELL, DDE) -------------------------------- */

/* One INI write that changes the file, as a line-level change: the key's
 * line before (absent: null) and after (deleted: null), where the old line
 * stood below its section's header; or for a deleted section its lines
 * with their endings and where its header stood. */
struct W16ProfileChange {
    std::string host, dos, section;
    bool whole_section = false;                /* the write deleted the section */
    std::string key;
    bool had_line = false, has_line = false;
    std::string old_line, new_line;
    long old_index = -1;                       /* lines below the header */
    std::vector<std::string> old_section;      /* text + ending per line */
    long old_section_index = -1;
};
void w16_journal_profile(const W16ProfileChange &change);

/* One RegSetValue that changes REGDB.REG: the line that counted for the key
 * before (none: absent) and the line after. */
void w16_journal_registry(const std::string &host, const std::string &dos, const std::string &key, bool had_line,
                          const std::string &old_line, const std::string &new_line);

/* A Program Manager group an execute string changed: its items before and
 * after (nine fields each), whether the string made or deleted it, and
 * where its menu entries went (empty when none are mirrored). */
struct W16GroupChange {
    std::string name, file;                    /* file: the group file's full DOS path */
    bool created = false, deleted = false;
    std::vector<std::vector<std::string>> before, after;
    std::string desktop_data, desktop_config;
};
void w16_journal_group(const W16GroupChange &change);

#endif
