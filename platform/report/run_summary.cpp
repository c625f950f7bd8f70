/*
 * run_summary.cpp: the one line a run on a terminal ends with: how many
 * files it installed or replaced, in which DOS directories, and where those
 * are on the host; for a run that did not finish, how far it got (the
 * progress it showed last) and what it had installed by then.
 *
 * The line goes to stderr when stderr is a terminal and W16_QUIET is not 1;
 * scripts read the run report instead. It counts the files the run left
 * written through the file functions, from the same list of changed files
 * as the run report; the configuration files written whole (INI files, the
 * registration database, Program Manager's files, menu entries) are left
 * out, as are files made and gone again.
 */
#include "../codepage.h"
#include "../kernel/kernel_internal.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool checked;
bool quiet;
bool wanted;
int progress = -1;               /* the highest percentage shown; -1: none */

void check_settings(void)
{
    if (checked)
        return;
    checked = true;
    const char *setting = getenv("W16_QUIET");
    quiet = setting && strcmp(setting, "1") == 0;
    wanted = !quiet && isatty(STDERR_FILENO);
}

/* One DOS directory and what the run installed there. */
struct Directory {
    std::string dos;             /* ANSI */
    std::string host;
    int files;
};

/* The host directory with its links resolved (the prefix's drive links
 * lead into drive_c and so on). */
std::string resolved_directory(const std::string &host_dir)
{
    char buffer[PATH_MAX];
    return realpath(host_dir.c_str(), buffer) ? std::string(buffer) : host_dir;
}

std::string files(int n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

/* "4 files installed (1 replaced): 3 in C:\APP (/host/APP), 1 in ..." */
std::string installed_files(void)
{
    std::vector<Directory> dirs;
    int count = 0, replaced = 0;
    for (const W16FileChange &c : w16_file_changes()) {
        struct stat st;
        if (c.whole_file || lstat(c.host_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        count++;
        replaced += c.existed_before;
        std::string dos = w16_host_to_dos(c.host_path);
        size_t cut = dos.find_last_of('\\');
        dos = cut == std::string::npos ? dos : cut == 2 ? dos.substr(0, 3) : dos.substr(0, cut);
        size_t slash = c.host_path.find_last_of('/');
        std::string host = slash == std::string::npos ? c.host_path : c.host_path.substr(0, slash ? slash : 1);
        Directory *d = nullptr;
        for (Directory &known : dirs)
            if (known.host == host)
                d = &known;
        if (!d) {
            dirs.push_back({dos, host, 0});
            d = &dirs.back();
        }
        d->files++;
    }
    if (count == 0)
        return "no file was installed";
    std::string line = files(count) + " installed";
    if (replaced)
        line += " (" + std::to_string(replaced) + " replaced)";
    line += ":";
    for (size_t i = 0; i < dirs.size(); i++) {
        std::string dos = w16_cp_to_terminal(dirs[i].dos.data(), dirs[i].dos.size());
        line += (i ? ", " : " ") + std::to_string(dirs[i].files) + " in " + dos + " (" +
                resolved_directory(dirs[i].host) + ")";
    }
    return line;
}

} // namespace

bool w16_quiet(void)
{
    check_settings();
    return quiet;
}

bool w16_summary_wanted(void)
{
    check_settings();
    return wanted;
}

void w16_summary_progress(int percent)
{
    if (percent > progress)
        progress = percent > 100 ? 100 : percent;
}

void w16_summary_write(int exit_code)
{
    if (!w16_summary_wanted())
        return;
    std::string line;
    if (exit_code == W16_EXIT_FINISHED)
        line = "finished: " + installed_files();
    else if (progress < 0)
        line = "the installation did not finish; it stopped before it copied any file: " + installed_files();
    else
        line = "the installation did not finish; it stopped at " + std::to_string(progress) +
               "% of the copying: " + installed_files();
    fprintf(stderr, "install16: %s\n", line.c_str());
    fflush(stderr);
}
