/*
 * dos_names.h: what the packer knows of DOS file names, to refuse a file
 * record's destination that cannot work on the installing machine.
 *
 * The installer splits a destination at backslashes only, extracts into
 * the directory in front of the last one and renames the file into place
 * there; a destination it cannot split that way leaves its temporary file
 * behind and installs nothing. Macros (%APPDIR%) are expanded only when the
 * installer runs, so the checks look at the text around them.
 */
#ifndef I16_TOOLS_DOS_NAMES_H
#define I16_TOOLS_DOS_NAMES_H

#include <string>

/* Checks a destination as the manifest writes it (its characters beyond
 * ASCII are never the ones refused, so either encoding gives one answer).
 * Returns false with what is wrong in why: a forward slash, a drive without
 * a backslash behind it (C:X.TXT), a trailing backslash or no file name, a
 * character DOS refuses in names, or a DOS device name (CON, NUL, LPT1...). */
bool check_destination(const std::string &dest, std::string &why);

/* Checks one name between backslashes: no character DOS refuses in names,
 * not a device name (unless it holds a macro, which only the run expands),
 * not made of dots only; false with what is wrong in why. */
bool check_dos_name(const std::string &name, std::string &why);

/* The path as DOS compares names: the letters a-z folded to upper case. */
std::string dos_fold(const std::string &path);

#endif
