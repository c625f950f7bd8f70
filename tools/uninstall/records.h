/*
 * records.h: the install records of a prefix as install16-uninstall reads
 * them (platform/journal/record_format.h has their layout): every line
 * checked against its check and read into the changes it names, with what
 * the path lines' later lines ("kept", "void", "after") add to them.
 *
 * An entry of the record's undo store that no line names is what a run
 * kept of a path just before it deleted or replaced it, whose line a power
 * cut took: its name says what path it keeps and the mode that path had,
 * and it is read as that path's line would have said (recovered).
 *
 * A record that does not check, holds a line that is not of the format, or
 * was written by a later version of the format is not used at all: its
 * `problem` says why, for the user.
 */
#ifndef I16_UNINSTALL_RECORDS_H
#define I16_UNINSTALL_RECORDS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/journal/put_back.h"
#include "platform/journal/record_format.h"

/* What a path held before an install or after it. */
struct PathState {
    enum Type { ABSENT, FILE, DIRECTORY, OTHER, UNKNOWN };
    Type type = UNKNOWN;        /* UNKNOWN: the run stopped before it said */
    int64_t size = 0;
    int mode = 0;
    int64_t mtime = 0;          /* nanoseconds since 1970 */
    int64_t inode = -1;         /* the inode the path named (-1: not recorded) */
    std::string sha256;
};

struct PathChange {
    long n = 0;
    std::string path;           /* as the record names it: below the prefix, or absolute */
    std::string dos, managed;
    PathState before, after;
    std::string kept = "none";  /* link, copy, append, none */
    std::string store;          /* link, copy: its entry's name in the undo store */
    bool recovered = false;     /* an entry of the store that no line names (the line was lost) */
};

struct ProfileChange {
    long n = 0;
    std::string path, dos, section, key;
    bool whole_section = false;
    W16MaybeLine old_line, new_line;
    long old_index = -1;
    std::vector<std::string> old_section;
    long old_section_index = -1;
};

struct RegistryChange {
    long n = 0;
    std::string path, dos, key;
    W16MaybeLine old_line, new_line;
};

struct GroupChange {
    long n = 0;
    std::string name, file;
    bool created = false, deleted = false;
    std::vector<std::vector<std::string>> before, after;
    std::string desktop_data, desktop_config;   /* empty: no menu entries */
};

struct Record {
    long number = 0;
    int version = 1;
    std::string prefix;               /* the prefix it lies in */
    std::string recorded_prefix;      /* where the prefix was when the install ran (absolute) */
    std::string dir;                  /* host path of PREFIX/install16/installs/N */
    std::string title, started, installer, command_line;
    int codepage = 1252;              /* the Windows code page its texts are in */
    std::string outcome;              /* finished, aborted, stopped; empty: the run did not end */
    std::string undone;               /* when it was undone; empty while it is installed */
    bool undo_begun = false;          /* an undo began (and perhaps did not end) */
    std::vector<PathChange> paths;
    std::vector<ProfileChange> profiles;
    std::vector<RegistryChange> registry;
    std::vector<GroupChange> groups;
    long lines = 0;                   /* the last line read */
    int64_t length = 0;               /* the bytes of its whole lines (a torn last line lies behind) */
    std::string last_check;
    std::string problem;              /* why it cannot be used; empty when it can */
    bool holds_nothing = false;       /* no whole line: its run stopped before its first line was on the disk */

    bool installed() const { return undone.empty(); }
    /* The host path of a path as the record names it. */
    std::string host_path(const std::string &path) const;
    /* The files it changed in the end: paths whose after-state differs
     * from their before-state (for a run that stopped, every path it
     * touched but the temporary files it made and removed). */
    int files_changed() const;
};

/* The records below PREFIX/install16/installs, in number order. */
std::vector<Record> read_records(const std::string &prefix);
/* Record N of a prefix. */
Record read_record(const std::string &prefix, long number);

/* The undo store file that keeps the old content of a path. */
std::string store_path(const Record &record, const PathChange &path);
/* Appends a line to a record, numbered and checked after its last whole
 * line (a torn line behind it, which its writer was writing when it
 * stopped, goes first); false when it cannot be written. */
bool append_record_line(Record &record, W16RecordLine &line);

#endif
