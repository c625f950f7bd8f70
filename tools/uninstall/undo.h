/*
 * undo.h: undoing one recorded install, newest change first.
 *
 * Each change is taken back only where the machine still holds what the
 * install left, and only to what stood there before it: for a path its
 * old content (from the undo store), for an INI key or registration value
 * its old line, for a Program Manager group its old items. A piece that a
 * later install still on the machine changed too (a shared DLL) is kept
 * for that install; when that one is undone in turn, it takes the piece
 * back to what stood there before the first of them. What changed since
 * for any other reason is kept and named.
 */
#ifndef I16_UNINSTALL_UNDO_H
#define I16_UNINSTALL_UNDO_H

#include "records.h"

#include <string>
#include <vector>

struct UndoCounts {
    int done = 0;               /* pieces taken back */
    int shared = 0;             /* kept for a later install */
    int changed = 0;            /* kept because they changed since; or could not be taken back */
    std::string problem;        /* why the undo could not start; nothing was changed */
};

/* Undoes records[index] (installed, every record readable), saying on
 * stdout what it does; with dry_run it only says what it would do. */
UndoCounts undo_install(std::vector<Record> &records, size_t index, bool dry_run);

/* Drops the undo store files that no install still on the machine can
 * need, and the undo directories left empty. */
void drop_unneeded_stores(std::vector<Record> &records);

/* "install 3 (Demo Notepad Setup)" */
std::string install_name(const Record &record);

#endif
