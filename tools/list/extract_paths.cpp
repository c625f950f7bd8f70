/*
 * extract_paths.cpp: member names to components below the output directory.
 */
#include "extract_paths.h"

#include <cstring>

#include "actions/file_install.h"
#include "platform/codepage.h"
#include "platform/kernel/kernel_internal.h"
#include "tools/common/c_escape.h"

// Turns a DOS path or a raw name into a list of components and refuses it with a reason where it
// cannot be placed; the host is not touched. One shared splitter, push_names, walks the
// backslash-separated parts and appends to the caller's list, so a path without a leading
// backslash is resolved by running it first over the current directory and then over the path
// itself. The resolved DOS path leaves the stricter test of creatable names to its caller, while a
// raw name gets it at once. The remaining functions turn a finished list back into text.
static char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

/* Appends the backslash-separated names of `path` to place, keeping the
 * first `floor` components (the drive) out of reach of "..". Each name is
 * taken as DOS takes it (trailing dots and blanks dropped) and refused as
 * DOS refuses it. */
static bool push_names(const std::string &path, size_t floor, std::vector<std::string> &place, std::string &why)
{
    size_t start = 0;
    // The bound is <= because the last name ends at path.size() and sets start one past it: "A\B"
    // gives start 0, 2, then 4, which ends the loop. An empty path yields one empty name, which is
    // skipped.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            // With floor 1 and place {C, A}, one ".." leaves {C} and a second is refused.
            if (place.size() <= floor) {
                why = "\"..\" climbs above the root";
                return false;
            }
            place.pop_back();
            continue;
        }
        size_t length = name.size();
        // The check gets length to shorten, so the name is cut to it only after passing; "false"
        // leaves the test of what DOS could create to names_creatable.
        int problem = w16_dos_name_check(name.data(), length, false);
        if (problem != W16_NAME_OK) {
            why = "the name " + c_quote_text(name) + " " + w16_dos_name_problem(problem);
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
        // A scratch copy: the length the check may shorten is dropped, and place stays as it is.
        size_t length = place[i].size();
        int problem = w16_dos_name_check(place[i].data(), length, true);
        if (problem != W16_NAME_OK) {
            why = "the name " + c_quote_text(place[i]) + " " + w16_dos_name_problem(problem);
            return false;
        }
    }
    return true;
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

// On failure place may hold the drive and the names taken so far, so use it only after true.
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
    // The drive is a letter by now, so when it equals current_drive, current_dir has its "X:" and
    // substr(2) below is in range.
    place.push_back(std::string(1, drive));
    /* Without a leading backslash the path goes on from the current
     * directory; every drive but the current one is at its root. */
    if ((rest.empty() || rest[0] != '\\') && drive == current_drive &&
        !push_names(current_dir.substr(2), 1, place, why))
        return false;
    // From "Z:\TMP", "A\B.TXT" becomes Z, TMP, A, B.TXT and "..\B.TXT" becomes Z, B.TXT.
    return push_names(rest, 1, place, why);
}

bool dos_path_place(const std::string &dos_path, const std::string &current_dir, std::vector<std::string> &place,
                    std::string &why)
{
    place.clear();
    if (!destination_names_file(dos_path.c_str())) {
        const char *name = file_name_part(dos_path.c_str());
        why = std::strchr(name, ':') ? "the file name " + c_quote_text(name) + " holds a ':'" : "the path names no file";
        return false;
    }
    if (!dos_path_components(dos_path, current_dir, place, why))
        return false;
    // Only the drive is left when "." and ".." have used up the other names.
    if (place.size() < 2) {
        why = "the path names no file";
        return false;
    }
    return true;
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
    // The floor is 1 behind a drive letter and 0 without one, so ".." can remove neither the
    // letter nor climb out of an empty list.
    if (!push_names(rest, place.size(), place, why))
        return false;
    // The ending is tested on the text, since push_names drops it: "A\B\" would otherwise pass as
    // a file B in A.
    if (place.empty() || names_directory(rest) || (drive >= 'A' && drive <= 'Z' && place.size() < 2)) {
        why = "the path names no file";
        return false;
    }
    return names_creatable(place, drive >= 'A' && drive <= 'Z' ? 1 : 0, why);
}

// Expects the drive letter as the first component; an empty place gives an empty string.
std::string placed_dos_path(const std::vector<std::string> &place)
{
    std::string path = place.empty() ? std::string() : place[0] + ":";
    for (size_t i = 1; i < place.size(); i++)
        path += "\\" + place[i];
    return place.size() == 1 ? path + "\\" : path;
}

void lowercase_place(std::vector<std::string> &place)
{
    // The cast to unsigned char keeps bytes above 127 from turning negative where char is signed.
    for (std::string &name : place)
        for (char &c : name)
            c = (char)w16_cp_lower((unsigned char)c);
}

std::string place_text(const std::vector<std::string> &place)
{
    std::string text;
    for (const std::string &name : place)
        text += (text.empty() ? "" : "/") + name;
    return text;
}
