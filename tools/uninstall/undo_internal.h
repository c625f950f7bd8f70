/*
 * undo_internal.h: what the files of the undo share: the undo in progress
 * (what it counts, what a dry run pretends is gone), and the steps for
 * paths (undo_paths.cpp) and for settings (undo_settings.cpp) that the
 * driver (undo.cpp) runs newest first.
 */
#ifndef I16_UNINSTALL_UNDO_INTERNAL_H
#define I16_UNINSTALL_UNDO_INTERNAL_H

#include "undo.h"
#include "undo_chain.h"

#include <set>
#include <string>

struct UndoRun {
    std::vector<Record> &records;
    size_t x;
    bool dry_run;
    Chain chain;
    UndoCounts counts;
    std::set<std::string> gone;       /* paths a dry run would have removed */
    std::set<std::string> kept;       /* paths kept by this undo */
    std::set<std::string> rewritten;  /* files of the machine's formats the settings steps changed (name_key of their DOS paths) */
    std::vector<const PathChange *> waiting;   /* directories for the second pass */

    UndoRun(std::vector<Record> &r, size_t index, bool dry) : records(r), x(index), dry_run(dry), chain{r, index} {}
    Record &record() { return records[x]; }

    /* One line on stdout: "removed C:\X" (a dry run: "would remove C:\X"),
     * with the reason behind a colon. */
    void tell(const char *done, const char *would, const std::string &what, const std::string &why = "");
    void keep_shared(const std::string &what, size_t later);
    void keep_changed(const std::string &what, const std::string &why);
};

/* DOS paths and texts of the program as the terminal shows them, in the
 * code page of the record at hand (use_codepage_of makes it the page the
 * platform works in too). */
std::string shown(const std::string &ansi);
void use_codepage_of(const Record &record);
/* A name or text of the page as it is matched without regard to case (as
 * the platform matches sections, keys and file names). */
std::string name_key(const std::string &text);

/* ---- Paths (undo_paths.cpp) ---- */

const PathChange *path_in(const Record &record, const std::string &path);
/* Every undo store file the undo of run.x may take content from is there
 * as the record says; else the reason. */
bool check_stores(UndoRun &run, std::string &problem);
/* A directory the install made that is not empty waits in `waiting` for
 * the second pass (final), after the files of the machine's formats were
 * tidied: some of those may have been all that kept it. */
void undo_path(UndoRun &run, const PathChange &change, bool final);
/* Directories that earlier undone installs made and had to keep, because
 * files of the install being undone were in them: they go once empty. */
void remove_left_directories(UndoRun &run);
/* A file of the machine's formats whose last toucher is undone: when it now
 * means what stood there before the first of them, that content comes back
 * byte for byte (and a file that did not exist goes once it holds
 * nothing). */
void tidy_machine_file(UndoRun &run, const std::string &path, const std::string &managed);

/* ---- Settings (undo_settings.cpp) ---- */

/* Each takes the install's last change of its piece. */
void undo_profile_key(UndoRun &run, const ProfileChange &last);
void undo_registry_key(UndoRun &run, const RegistryChange &last);
void undo_group(UndoRun &run, const GroupChange &last);
/* The identity of the piece a change touches, the same in every record. */
std::string profile_identity(const ProfileChange &change);
std::string registry_identity(const RegistryChange &change);
std::string group_identity(const GroupChange &change);

#endif
