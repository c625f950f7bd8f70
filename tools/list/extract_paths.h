/*
 * extract_paths.h: where an extracted member goes below the output
 * directory, worked out from its name alone, before anything touches the
 * host.
 *
 * A DOS path lands at its drive letter's directory: C:\WINDOWS\SYSTEM\X.DLL
 * is C/WINDOWS/SYSTEM/X.DLL. A path without a drive is on the current
 * drive, one without a leading backslash continues from the current
 * directory (the program file's, as in a run). Names as written
 * (--raw-names) are taken from the output directory itself, with a leading
 * "X:" as a directory of that letter. Either way the path splits at
 * backslashes, "." and empty names drop out and ".." steps back a name;
 * as DOS does, trailing dots and blanks of a name are dropped.
 *
 * A name that cannot be placed safely is refused, never bent into shape:
 * a ".." that would climb above its drive (or the output directory), a '/'
 * inside a name (it would be a host directory separator), a name made only
 * of dots or blanks, one longer than the host allows, a drive that is no
 * letter, and a DOS path that names no file by the file installation's own
 * test (a name behind the last backslash, no drive in it). Whether a run
 * could make each name (the kernel's w16_dos_name_check: device names,
 * control characters, " * : < > ? |) depends on what is there already: the
 * default run (default_run.h) asks names_creatable for the names it makes,
 * and a name as written must be one DOS could make throughout.
 */
#ifndef I16_TOOLS_EXTRACT_PATHS_H
#define I16_TOOLS_EXTRACT_PATHS_H

#include <string>
#include <vector>

/* Components below the output directory of a file's destination, a DOS
 * path resolved against the current directory `current_dir` (a full DOS
 * path such as "Z:\TMP" or a bare drive "Z:"); false with the reason in
 * why. */
bool dos_path_place(const std::string &dos_path, const std::string &current_dir, std::vector<std::string> &place,
                    std::string &why);

/* The components of any DOS path (no test that it names a file). */
bool dos_path_components(const std::string &dos_path, const std::string &current_dir,
                         std::vector<std::string> &place, std::string &why);

/* Whether DOS could make each name of place from index `first` on (the
 * kernel's w16_dos_name_check); false with the reason. */
bool names_creatable(const std::vector<std::string> &place, size_t first, std::string &why);

/* The DOS path of a place: "C:\A\B" for C/A/B, "C:\" for C. */
std::string placed_dos_path(const std::vector<std::string> &place);

/* Components below the output directory of a name as written. */
bool raw_name_place(const std::string &name, std::vector<std::string> &place, std::string &why);

/* The letters A-Z of every component in lower case. */
void lowercase_place(std::vector<std::string> &place);

/* The components joined with '/'. */
std::string place_text(const std::vector<std::string> &place);

#endif
