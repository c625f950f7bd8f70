/*
 * prefix.cpp: the prefix directory that holds the emulated machine.
 *
 * W16PREFIX (default ~/.install16) holds dosdevices/ with one symbolic link
 * per drive letter ("c:" -> ../drive_c, "z:" -> /, more added by the user)
 * and drive_c/ with WINDOWS, WINDOWS/SYSTEM and WINDOWS/TEMP. Everything
 * missing is created on first use; what exists is left alone, so a user's
 * own drive links and files survive. A new Windows directory also gets the
 * stand-ins for Windows' own programs (standins.cpp).
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

static std::string prefix_path;      /* the prefix in use */
static std::string prefix_setting;   /* the W16PREFIX value it came from */
static bool prefix_ready;

/* mkdir -p; existing directories pass. */
static void make_host_dirs(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); i++) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            mkdir(part.c_str(), 0777);
        }
    }
}

static void make_link_if_missing(const std::string &target, const std::string &link)
{
    struct stat st;
    if (lstat(link.c_str(), &st) != 0)
        symlink(target.c_str(), link.c_str());
}

static void create_prefix(const std::string &prefix)
{
    struct stat st;
    bool new_windows = stat((prefix + "/drive_c/WINDOWS").c_str(), &st) != 0;
    make_host_dirs(prefix + "/dosdevices");
    make_host_dirs(prefix + "/drive_c/WINDOWS/SYSTEM");
    make_host_dirs(prefix + "/drive_c/WINDOWS/TEMP");
    make_link_if_missing("../drive_c", prefix + "/dosdevices/c:");
    make_link_if_missing("/", prefix + "/dosdevices/z:");
    if (new_windows)
        w16_place_standins(prefix + "/drive_c/WINDOWS");
}

const std::string &w16_prefix()
{
    const char *setting = getenv("W16PREFIX");
    std::string value = setting ? setting : "";
    if (!prefix_ready || value != prefix_setting) {
        prefix_setting = value;
        if (!value.empty()) {
            prefix_path = value;
        } else {
            const char *home = getenv("HOME");
            prefix_path = std::string(home && *home ? home : "/tmp") + "/.install16";
        }
        while (prefix_path.size() > 1 && prefix_path.back() == '/')
            prefix_path.pop_back();
        create_prefix(prefix_path);
        prefix_ready = true;
    }
    return prefix_path;
}

bool w16_drive_root(char drive, std::string &host_root)
{
    if (drive >= 'a' && drive <= 'z')
        drive = (char)(drive - 'a' + 'A');
    if (drive < 'A' || drive > 'Z')
        return false;
    std::string link = w16_prefix() + "/dosdevices/";
    link += (char)(drive - 'A' + 'a');
    link += ':';
    struct stat st;
    if (stat(link.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    host_root = link;
    return true;
}

void w16_kernel_reset()
{
    prefix_ready = false;
    w16_reset_current_dirs();
    w16_faults_reload();
}
