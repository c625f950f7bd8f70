/*
 * default_prefix.h: the files and directories of a new prefix as a run
 * that takes every default changes them, one record after another.
 *
 * Extraction follows such a run to put each member where the run leaves
 * it: default_run.cpp carries out the file records on this picture with the
 * installer's own rules, and the version checks decide on it through the
 * same code as on the machine (W16VerFiles). Nothing here touches the host.
 *
 * A new prefix holds drive C: with C:\WINDOWS, C:\WINDOWS\SYSTEM and
 * C:\WINDOWS\TEMP, the stand-ins in C:\WINDOWS (NOTEPAD.EXE, ...), and the
 * installer's own directory on drive Z:, which the run finds on the host.
 * Every drive's root is there. Names match without regard to the case of
 * A-Z, as DOS paths find host files: an entry keeps the spelling it was
 * made with.
 *
 * Each file knows whose it is: a record that installed a member there, a
 * backup a record made of another file, or the prefix's own.
 */
#ifndef I16_TOOLS_DEFAULT_PREFIX_H
#define I16_TOOLS_DEFAULT_PREFIX_H

#include <map>
#include <string>
#include <vector>

#define OWNER_PREFIX (-1)    /* a file of the new prefix itself */

/* Whose a file is: a record's installed member (owner >= 0: the record),
 * the prefix's own, or a backup (backup_owner(n): the n-th backup). */
inline long backup_owner(size_t n) { return -2 - (long)n; }
inline bool owner_is_backup(long owner) { return owner <= -2; }
inline size_t backup_of_owner(long owner) { return (size_t)(-2 - owner); }

struct PrefixEntry {
    bool directory = false;
    std::string name;        /* its component as spelt on the host */
    long owner = OWNER_PREFIX;
    long content = OWNER_PREFIX;   /* a file: the record whose member it holds (OWNER_PREFIX: not a member) */
};

struct DefaultPrefix {
    std::map<std::string, PrefixEntry> entries;   /* by place, A-Z folded, joined with '/' */
};

/* A new prefix, for an installer whose directory is program_dir ("Z:\..."). */
void new_default_prefix(DefaultPrefix &prefix, const std::string &program_dir);

/* The entry at a place, or NULL. A drive's root is no entry. */
const PrefixEntry *prefix_entry(const DefaultPrefix &prefix, const std::vector<std::string> &place);

/* Whether the directory that holds the last component of place is there. */
bool prefix_parent_is_directory(const DefaultPrefix &prefix, const std::vector<std::string> &place);

/* The place spelt as the prefix spells what it holds; the rest as given. */
std::vector<std::string> prefix_spelling(const DefaultPrefix &prefix, const std::vector<std::string> &place);

/* Makes the directory when its parent is there and nothing holds its name
 * (DOS's make-directory); false when it does not. */
bool prefix_make_directory(DefaultPrefix &prefix, const std::vector<std::string> &place);

/* Makes the directory in front of every component but the last, from the
 * left, each result ignored (file installation's make_path_dirs). */
void prefix_make_path_dirs(DefaultPrefix &prefix, const std::vector<std::string> &place);

/* Puts a file at the place (its directory is there), replacing what file
 * was there: under the place's own last name (a replacement that removes
 * the old file first), or with keep_name under the old file's name (a file
 * that is truncated and written again). Returns whether a file was
 * replaced, and whose it was in replaced_owner. */
bool prefix_put_file(DefaultPrefix &prefix, const std::vector<std::string> &place, long owner, long content,
                     bool keep_name, long &replaced_owner);

/* Removes the file at the place; returns whether there was one, and whose
 * it was. */
bool prefix_remove_file(DefaultPrefix &prefix, const std::vector<std::string> &place, long &owner);

#endif
