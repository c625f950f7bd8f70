/*
 * entry.cpp: the host's main(), which starts the Windows program.
 *
 * It tells the kernel where the program file is (so that GetModuleFileName
 * answers and the current directory is the program's own), answers --help
 * and --version (host_options.cpp), joins the host arguments into one
 * command line as Windows hands it over (everything after the program name,
 * words separated by single spaces) and calls WinMain between the start and
 * the finish of the run (signals, the run report). WinMain's result is the
 * exit status. Each process is a task of its own, so there is never a
 * previous instance. The bare program, whose own file carries no archive,
 * takes its program file from its first argument instead, the command line
 * from the arguments behind it (installer_file.cpp).
 *
 * A prefix that cannot be used (no home directory, another user's, writable
 * by others) stops the program before WinMain with a message on stderr and
 * exit code 4: nothing could be installed, and the user must mend it first.
 */
#include "../host_options.h"
#include "../kernel_internal.h"
#include "installer_file.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

/* Links in the C-named functions that DLLs call back into. */
static const void *volatile keep_dll_exports = &w16_dll_exports;

/* The program file is the process's own executable. */
static void own_program_file(char **argv)
{
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        w16_set_module_path(exe);
    } else if (argv[0] && realpath(argv[0], exe)) {
        w16_set_module_path(exe);
    }
}

int main(int argc, char **argv)
{
    (void)keep_dll_exports;
    bool runs_files = w16_program_runs_files();
    int early = w16_host_options(argc, argv, runs_files);
    if (early >= 0)
        return early;
    InstallerFile file;
    if (runs_files) {
        int usage = w16_installer_file_arguments(argc, argv, file);
        if (usage >= 0)
            return usage;
    } else {
        own_program_file(argv);
        for (int i = 1; i < argc; i++) {
            if (i > 1)
                file.command_line += ' ';
            file.command_line += argv[i];
        }
    }
    w16_run_start(file.command_line.c_str());
    if (runs_files)
        w16_take_installer_file(file);
    const std::string &problem = w16_prefix_problem();
    if (!problem.empty())
        w16_end_run(W16_EXIT_SETUP, problem.c_str());
    return w16_run_finish(WinMain(W16_PROGRAM_INSTANCE, 0, file.command_line.data(), SW_SHOWNORMAL));
}
