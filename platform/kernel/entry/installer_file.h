/*
 * installer_file.h: the installer file the bare program runs, taken from
 * its host arguments before WinMain.
 */
#ifndef W16_INSTALLER_FILE_H
#define W16_INSTALLER_FILE_H

#include <string>
#include <vector>

struct InstallerFile {
    std::string path;           /* as the user named it */
    std::vector<std::string> images;   /* disk images given instead of it, path the first */
    std::string stray;          /* a word behind the images that is no switch: a disk image mistyped */
    std::string command_line;   /* the arguments behind it, joined by single spaces */
    bool from_desktop = false;  /* started through the desktop entry (--from-desktop) */
};

/* Reads the host arguments of the bare program: [--from-desktop] FILE
 * [ARGUMENTS...], or [--from-desktop] IMAGE... [ARGUMENTS...] for disk
 * images that hold the installer. Returns -1 to go on, or, with the usage on stderr, the
 * exit status for a command line that names no file (2). */
int w16_installer_file_arguments(int argc, char **argv, InstallerFile &file);

/* Judges the file and makes it the program file, the run being one of an
 * installer given as a file; a file that cannot be run ends the run with
 * exit status 4 and one line on stderr (and a message box when started
 * from the desktop). Call after w16_run_start and before anything makes
 * the prefix. */
void w16_take_installer_file(const InstallerFile &file);

#endif
