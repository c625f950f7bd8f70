/*
 * default_run.h: where a run that takes every default would put each file.
 *
 * Macros get the values such a run gives them: the directories of every run
 * (C:\WINDOWS, C:\WINDOWS\SYSTEM, C:\WINDOWS\TEMP), the program file's
 * directory as an installer started from outside the prefix sees it (Z: and
 * its host directory), and for each prompt, in record order, its default
 * answer as pressing OK would store it. The expansion is the installer's
 * own. A DLL that adds macros while it runs is not called, so a name that
 * only a DLL defines stays as written.
 */
#ifndef I16_TOOLS_DEFAULT_RUN_H
#define I16_TOOLS_DEFAULT_RUN_H

#include <string>
#include <vector>

#include "tools/common/installer_reader.h"

struct DefaultRun {
    std::string program_dir;               /* %INST%, also the current directory: "Z:\HOME\U" */
    std::vector<std::string> destinations; /* per record: a file record's expanded destination, else "" */
    std::vector<bool> whole;               /* per record: the destination fitted the installer's buffer */
};

void run_defaults(const Installer &installer, DefaultRun &run);

#endif
