/*
 * volume_name.h: the file names of an installer's volume files.
 *
 * Volume k (k >= 2) carries the program file's name with its last three
 * characters replaced by "W%02d" of k: SETUP.EXE, SETUP.W02, SETUP.W03, ...;
 * from volume 100 on the number has three digits and the name grows by one.
 */
#ifndef I16_TOOLS_VOLUME_NAME_H
#define I16_TOOLS_VOLUME_NAME_H

#include <string>

/* The path of volume `number` next to the program file `program_path`, or an
 * empty string when the file name is shorter than three characters. */
std::string volume_file_path(const std::string &program_path, int number);

#endif
