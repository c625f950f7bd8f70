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
 * letter, and a path that names no file. So is a name that a run would
 * refuse to make, by the kernel's own check (w16_dos_name_check: device
 * names, control characters, " * : < > ? |), and for a DOS path the file
 * installation's own test that it names a file (no drive inside the file
 * name); only the names of the current directory, which exist, pass
 * unchecked.
 */
#ifndef I16_TOOLS_EXTRACT_PATHS_H
#define I16_TOOLS_EXTRACT_PATHS_H

#include <string>
#include <vector>

/* Components below the output directory of a DOS path, resolved against the
 * current directory `current_dir` (a full DOS path such as "Z:\TMP" or a
 * bare drive "Z:"); false with the reason in why. */
bool dos_path_place(const std::string &dos_path, const std::string &current_dir, std::vector<std::string> &place,
                    std::string &why);

/* File installation's test that a destination names a file (a name behind
 * its last backslash, not "." or "..", no drive in it); false with the
 * reason. */
bool destination_file_check(const std::string &dos_path, std::string &why);

/* The components of a DOS path as dos_path_place finds them, with only the
 * names that DOS refuses in every path refused (no check that it names a
 * file, nor that a run could make its names). */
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
