/*
 * prefix.cpp: the prefix directory that holds the emulated machine.
 *
 * W16PREFIX (default ~/.install16) holds dosdevices/ with one symbolic link
 * per drive letter ("c:" -> ../drive_c, "z:" -> /, more added by the user)
 * and drive_c/ with the Windows directory and its system and temporary
 * directories. Everything missing is created on first use; what exists is
 * left alone, so a user's own drive links and files survive. A new Windows
 * directory also gets the stand-ins for Windows' own programs (standins.cpp).
 *
 * The Windows directories are Wine's own: drive_c/windows, windows/system
 * and windows/temp, the names Wine gives them when it starts in a prefix,
 * so that a program run through Wine sees the same C:\WINDOWS, its WIN.INI
 * and its system DLLs. DOS names match host names without regard to case,
 * so an existing directory of another spelling (the WINDOWS of a prefix an
 * older install16 made) is used as it is and no second one is made.
 *
 * The prefix is private to its user. Without W16PREFIX and HOME the home
 * directory comes from the password database; there is no shared fallback.
 * A new prefix is made mode 0700. A prefix, or a dosdevices directory, that
 * belongs to another user or that group or others may write is refused:
 * whoever can change the drive links decides where every write goes. A
 * refused prefix maps no drive, so no DOS path reaches the host through it,
 * and w16_prefix_problem() says why for the user.
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#define W16_PREFIX_NAME "/.install16"   /* the prefix's name in a home directory */
#define W16_PREFIX_MODE 0700            /* a new prefix: its user's alone */
#define W16_DEVICES_MODE 0755           /* a new dosdevices directory */
/* The host names of new Windows directories: Wine's, so that Wine finds them */
#define W16_HOST_WINDOWS_NAME "windows"
#define W16_HOST_SYSTEM_NAME "system"
#define W16_HOST_TEMP_NAME "temp"

static std::string prefix_path;      /* the prefix in use; empty when there is none */
static std::string prefix_problem;   /* why the prefix cannot be used; empty when it can */
static bool prefix_ready;
/* The Windows directory was made by this run, and no DOS path has been
 * mapped since: it holds what the prefix put there and nothing else. */
static bool windows_as_made;

static void make_dirs(const std::string &path);

/* mkdir -p of the directories above path; existing directories pass. */
static void make_parent_dirs(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        make_dirs(path.substr(0, slash));
}

/* mkdir -p, from the end: a directory that is there (every run after the
 * first) costs one call, not one for each directory above it. */
static void make_dirs(const std::string &path)
{
    if (mkdir(path.c_str(), 0777) == 0 || errno != ENOENT)
        return;
    make_parent_dirs(path);
    mkdir(path.c_str(), 0777);
}

/* The entry of dir named `name` without regard to case (the exact spelling
 * first), else a new directory of that name; true when it was made. */
static bool find_or_make_dir(const std::string &dir, const char *name, std::string &path)
{
    std::string found;
    if (w16_find_entry_nocase(dir, name, found)) {
        path = dir + "/" + found;
        return false;
    }
    path = dir + "/" + name;
    make_dirs(path);
    return true;
}

static void make_link_if_missing(const std::string &target, const std::string &link)
{
    struct stat st;
    /* A link that cannot be made shows later as a drive that is missing. */
    if (lstat(link.c_str(), &st) != 0 && symlink(target.c_str(), link.c_str()) != 0)
        return;
}

/* The home directory of the user this process runs as, from the password
 * database; empty when there is none. */
static std::string password_home()
{
    char buffer[4096];
    struct passwd entry, *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_dir)
        return "";
    return found->pw_dir;
}

static void drop_trailing_slashes(std::string &path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

/* Where the prefix lies: W16PREFIX, else the prefix in HOME, else in the
 * user's home directory; empty when there is no absolute home directory. */
static std::string choose_prefix(const std::string &setting, const std::string &home)
{
    std::string path = setting;
    if (path.empty()) {
        std::string dir = !home.empty() && home[0] == '/' ? home : password_home();
        if (dir.empty() || dir[0] != '/')
            return "";
        drop_trailing_slashes(dir);
        path = (dir == "/" ? "" : dir) + W16_PREFIX_NAME;
    }
    drop_trailing_slashes(path);
    return path;
}

/* Why a directory of the prefix may not be used: not a directory, another
 * user's, or writable by others. Empty when it may. */
static std::string refusal_of(const std::string &path, const char *what)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return std::string("cannot create the ") + what + " " + path + ": " + strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return std::string("the ") + what + " " + path + " is not a directory";
    if (st.st_uid != geteuid())
        return std::string("the ") + what + " " + path + " belongs to another user (uid " +
               std::to_string((unsigned long)st.st_uid) + "); set W16PREFIX to a directory of your own";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", (unsigned)(st.st_mode & 07777));
        return std::string("the ") + what + " " + path + " can be written by other users (mode " + mode +
               "); remove their write permission: chmod go-w " + path;
    }
    return "";
}

/* Creates what is missing and checks the prefix; the problem, or empty. */
static std::string prepare_prefix(const std::string &prefix)
{
    make_parent_dirs(prefix);
    mkdir(prefix.c_str(), W16_PREFIX_MODE);
    std::string problem = refusal_of(prefix, "prefix");
    if (!problem.empty())
        return problem;
    std::string devices = prefix + "/dosdevices";
    mkdir(devices.c_str(), W16_DEVICES_MODE);
    problem = refusal_of(devices, "drive directory");
    if (!problem.empty())
        return problem;
    std::string windows, unused;
    bool new_windows = find_or_make_dir(prefix + "/drive_c", W16_HOST_WINDOWS_NAME, windows);
    if (new_windows) {
        /* A Windows directory just made holds nothing of any spelling:
         * its directories and stand-ins are made without looking. */
        make_dirs(windows + "/" W16_HOST_SYSTEM_NAME);
        make_dirs(windows + "/" W16_HOST_TEMP_NAME);
    } else {
        find_or_make_dir(windows, W16_HOST_SYSTEM_NAME, unused);
        find_or_make_dir(windows, W16_HOST_TEMP_NAME, unused);
    }
    make_link_if_missing("../drive_c", devices + "/c:");
    make_link_if_missing("/", devices + "/z:");
    if (new_windows)
        w16_place_standins(windows);
    windows_as_made = new_windows;
    return "";
}

/* W16PREFIX and HOME are read once: every DOS path asks for the prefix,
 * and a run does not change its own environment. w16_kernel_reset has them
 * read again. */
const std::string &w16_prefix()
{
    if (!prefix_ready) {
        const char *setting = getenv("W16PREFIX");
        const char *home = getenv("HOME");
        prefix_path = choose_prefix(setting ? setting : "", home ? home : "");
        if (prefix_path.empty())
            prefix_problem = "no place for the prefix: neither HOME nor the password database gives a home "
                             "directory; set W16PREFIX to a directory of your own";
        else
            prefix_problem = prepare_prefix(prefix_path);
        prefix_ready = true;
    }
    return prefix_path;
}

bool w16_prefix_prepared() { return prefix_ready; }

/*
 * A Windows directory this run has just made holds its system and temporary
 * directories and the stand-ins, and its system directory nothing, until
 * something may have changed them: start-up's search for the 3-D controls
 * library comes before the run maps any DOS path, and finds nothing there
 * without reading the directories (a dozen of the run's first host calls).
 * Whatever another process puts there after they were made might as well
 * have come after the search. The first DOS path mapped ends it: every
 * write, program start and library load of the run maps one first, and so
 * does every look at a directory's entries.
 */
bool w16_windows_dir_as_made() { return windows_as_made; }

void w16_windows_dir_looked_at() { windows_as_made = false; }

const std::string &w16_prefix_problem()
{
    w16_prefix();
    return prefix_problem;
}

bool w16_drive_root(char drive, std::string &host_root)
{
    struct stat st;
    return w16_drive_root_stat(drive, host_root, &st);
}

/* What a drive's link led to when it was last looked at. Every DOS path
 * starts at its drive's root, so a file installation asks for the same root
 * several times a file; the answer is kept while the dosdevices directory
 * stays as it was (its name index tells of every link added, removed or
 * replaced) and for W16_DRIVE_RECHECK_MS at most, so that a change further
 * along the link's way (a directory mounted over its target, say) is seen
 * soon. Only roots that lead to a directory are kept. */
#define W16_DRIVE_RECHECK_MS 20
struct DriveRoot {
    bool known;
    std::string link;             /* the drive's link in the prefix's dosdevices */
    unsigned long devices_change; /* dosdevices' last change then */
    long long checked_ms;
    struct stat target;
};
static DriveRoot drive_roots[26];
static std::string devices_dir;   /* the prefix's dosdevices directory */

static long long coarse_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

bool w16_drive_root_stat(char drive, std::string &host_root, struct stat *root)
{
    if (drive >= 'a' && drive <= 'z')
        drive = (char)(drive - 'a' + 'A');
    if (drive < 'A' || drive > 'Z' || w16_image_drive_set(drive))
        return false;
    const std::string &prefix = w16_prefix();
    if (!prefix_problem.empty())
        return false;
    if (devices_dir.empty())
        devices_dir = prefix + "/dosdevices";
    DriveRoot &kept = drive_roots[drive - 'A'];
    if (kept.link.empty()) {
        kept.link = devices_dir + "/";
        kept.link += (char)(drive - 'A' + 'a');
        kept.link += ':';
    }
    unsigned long change = 0;
    bool watched = w16_name_index_last_change(devices_dir, change);
    long long now = coarse_ms();
    if (watched && kept.known && kept.devices_change == change && now - kept.checked_ms < W16_DRIVE_RECHECK_MS) {
        *root = kept.target;
        host_root = kept.link;
        return true;
    }
    kept.known = false;
    if (stat(kept.link.c_str(), root) != 0 || !S_ISDIR(root->st_mode))
        return false;
    if (watched) {
        kept.known = true;
        kept.devices_change = change;
        kept.checked_ms = now;
        kept.target = *root;
    }
    host_root = kept.link;
    return true;
}

void w16_kernel_reset()
{
    prefix_ready = false;
    windows_as_made = false;
    devices_dir.clear();
    for (DriveRoot &kept : drive_roots) {
        kept.known = false;
        kept.link.clear();
    }
    w16_image_drives_reset();
    w16_unnamed_reset();
    w16_reset_current_dirs();
    w16_faults_reload();
}
