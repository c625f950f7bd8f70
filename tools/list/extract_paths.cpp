/*
 * extract_paths.cpp: member names to components below the output directory.
 */
#include "extract_paths.h"

#include <cstring>

#include "actions/file_install.h"
#include "platform/kernel/kernel_internal.h"
#include "tools/common/c_escape.h"

static char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

/* Appends the backslash-separated names of `path` to place, keeping the
 * first `floor` components (the drive) out of reach of "..". Each name is
 * taken as DOS takes it (trailing dots and blanks dropped) and refused as
 * DOS refuses it. */
static bool push_names(const std::string &path, size_t floor, std::vector<std::string> &place, std::string &why)
{
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (place.size() <= floor) {
                why = "\"..\" climbs above the root";
                return false;
            }
            place.pop_back();
            continue;
        }
        size_t length = name.size();
        int problem = w16_dos_name_check(name.data(), length, false);
        if (problem != W16_NAME_OK) {
            why = "the name " + c_quote(name) + " " + w16_dos_name_problem(problem);
            return false;
        }
        name.resize(length);
        place.push_back(name);
    }
    return true;
}

bool names_creatable(const std::vector<std::string> &place, size_t first, std::string &why)
{
    for (size_t i = first; i < place.size(); i++) {
        size_t length = place[i].size();
        int problem = w16_dos_name_check(place[i].data(), length, true);
        if (problem != W16_NAME_OK) {
            why = "the name " + c_quote(place[i]) + " " + w16_dos_name_problem(problem);
            return false;
        }
    }
    return true;
}

/* How many leading components two places share, A-Z folded. */
static size_t shared_components(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    size_t n = 0;
    while (n < a.size() && n < b.size() && a[n].size() == b[n].size()) {
        size_t i = 0;
        while (i < a[n].size() && ascii_upper(a[n][i]) == ascii_upper(b[n][i]))
            i++;
        if (i < a[n].size())
            break;
        n++;
    }
    return n;
}

/* A path that ends in a backslash, "." or ".." names a directory. */
static bool names_directory(const std::string &path)
{
    size_t slash = path.find_last_of('\\');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    return last.empty() || last == "." || last == "..";
}

/* The drive letter of "X:...", upper case, or 0 when the path has none. */
static char drive_of(const std::string &path) { return path.size() >= 2 && path[1] == ':' ? ascii_upper(path[0]) : 0; }

bool dos_path_components(const std::string &dos_path, const std::string &current_dir, std::vector<std::string> &place,
                          std::string &why)
{
    place.clear();
    char drive = drive_of(dos_path);
    char current_drive = drive_of(current_dir);
    std::string rest = drive ? dos_path.substr(2) : dos_path;
    if (!drive)
        drive = current_drive;
    if (drive < 'A' || drive > 'Z') {
        why = "no drive letter \"" + dos_path.substr(0, 1) + "\"";
        return false;
    }
    place.push_back(std::string(1, drive));
    /* Without a leading backslash the path goes on from the current
     * directory; every drive but the current one is at its root. */
    if ((rest.empty() || rest[0] != '\\') && drive == current_drive &&
        !push_names(current_dir.substr(2), 1, place, why))
        return false;
    return push_names(rest, 1, place, why);
}

bool destination_file_check(const std::string &dos_path, std::string &why)
{
    if (destination_names_file(dos_path.c_str()))
        return true;
    const char *name = file_name_part(dos_path.c_str());
    why = std::strchr(name, ':') ? "the file name " + c_quote(name) + " holds a ':'" : "the path names no file";
    return false;
}

bool dos_path_place(const std::string &dos_path, const std::string &current_dir, std::vector<std::string> &place,
                    std::string &why)
{
    if (!destination_file_check(dos_path, why))
        return false;
    if (!dos_path_components(dos_path, current_dir, place, why))
        return false;
    if (place.size() < 2) {
        why = "the path names no file";
        return false;
    }
    /* The current directory's names are there (the installer lies in it);
     * every other name is one a run would make. */
    std::vector<std::string> current;
    std::string ignored;
    size_t existing =
        dos_path_components(current_dir, current_dir, current, ignored) ? shared_components(place, current) : 1;
    return names_creatable(place, existing < 1 ? 1 : existing, why);
}

bool raw_name_place(const std::string &name, std::vector<std::string> &place, std::string &why)
{
    place.clear();
    std::string rest = name;
    char drive = drive_of(name);
    if (drive >= 'A' && drive <= 'Z') {
        place.push_back(name.substr(0, 1));
        rest = name.substr(2);
    }
    if (!push_names(rest, place.size(), place, why))
        return false;
    if (place.empty() || names_directory(rest) || (drive >= 'A' && drive <= 'Z' && place.size() < 2)) {
        why = "the path names no file";
        return false;
    }
    return names_creatable(place, drive >= 'A' && drive <= 'Z' ? 1 : 0, why);
}

std::string placed_dos_path(const std::vector<std::string> &place)
{
    std::string path = place.empty() ? std::string() : place[0] + ":";
    for (size_t i = 1; i < place.size(); i++)
        path += "\\" + place[i];
    return place.size() == 1 ? path + "\\" : path;
}

void lowercase_place(std::vector<std::string> &place)
{
    for (std::string &name : place)
        for (char &c : name)
            if (c >= 'A' && c <= 'Z')
                c = (char)(c - 'A' + 'a');
}

std::string place_text(const std::vector<std::string> &place)
{
    std::string text;
    for (const std::string &name : place)
        text += (text.empty() ? "" : "/") + name;
    return text;
}
