/*
 * default_run.h: where a run that takes every default, in a new prefix,
 * puts each file, and what of it is left at the end.
 *
 * Macros get the values such a run gives them: the directories of every run
 * (C:\WINDOWS, C:\WINDOWS\SYSTEM, C:\WINDOWS\TEMP), the program file's
 * directory as an installer started from outside the prefix sees it (Z: and
 * its host directory), and for each prompt, in record order, its default
 * answer as pressing OK would store it. The expansion is the installer's
 * own. A DLL that adds macros while it runs is not called, so a name that
 * only a DLL defines stays as written. Records inside conditional blocks
 * run, as every default button (OK, Yes) lets them.
 *
 * With the files followed, the file records are carried out on a picture
 * of a new prefix (default_prefix.h) as a run carries them out, with the
 * installer's own rules where it has them: COPY_IF_ABSENT finds what earlier
 * records (or the new prefix) put there; a plain install makes the
 * directories, backs up the old file into the backup directory a prompt
 * named, and replaces it; a version-checked one goes where VerFindFile's
 * decision sends it (the system directory for shared files), is refused
 * where VerInstallFile's comparison refuses it, and deletes the copy in use
 * it replaces elsewhere; a delete record deletes. Members are taken to
 * decode: a damaged one is found when it is written.
 */
#ifndef I16_TOOLS_DEFAULT_RUN_H
#define I16_TOOLS_DEFAULT_RUN_H

#include <string>
#include <vector>

#include "tools/common/installer_reader.h"

/* What a default run does with a file record's member. */
#define FATE_INSTALLED 0   /* installed at `place`; `stands` says whether it is still there at the end */
#define FATE_SKIPPED 1     /* not installed, as the run decides (COPY_IF_ABSENT, the version check): why */
#define FATE_REFUSED 2     /* the run cannot install it (its name, its directory): why */

struct MemberFate {
    int what = FATE_REFUSED;
    std::string why;                    /* skipped or refused: why; installed but gone: what removed it */
    std::vector<std::string> place;     /* where the run puts it, spelt as the run spells it */
    std::string dos_path;               /* the same as a DOS path (or the destination when it has no place) */
    bool stands = false;                /* installed and still there at the end */
};

/* A file of the run that no record installed as such: the backup of a file
 * that a record replaced. */
struct BackupCopy {
    size_t content = 0;                 /* the record whose member it is a copy of */
    size_t made_by = 0;                 /* the record whose install made the backup */
    std::vector<std::string> place;
    std::string dos_path;
    bool stands = true;
    std::string why;                    /* when gone: what removed it */
};

struct DefaultRun {
    std::string program_dir;               /* %INST%, also the current directory: "Z:\HOME\U" */
    std::vector<std::string> destinations; /* per record: a file record's expanded destination, else "" */
    std::vector<bool> whole;               /* per record: the destination fitted the installer's buffer */
    std::vector<MemberFate> fates;         /* per record, for file records, when the files are followed */
    std::vector<BackupCopy> backups;       /* in the order they were made */
};

/* The macros and destinations; with follow_files also the fates of the file
 * records and the backups. */
void run_defaults(const Installer &installer, DefaultRun &run, bool follow_files = false);

#endif
