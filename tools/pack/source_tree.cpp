/*
 * source_tree.cpp: walking a directory for a tree record.
 *
 * The walk never follows a link to a directory and opens nothing but
 * directories, so it ends on every tree; files are only looked at (stat),
 * their bytes are read later, when the members are made.
 */
#include "source_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "ansi_text.h"
#include "dos_names.h"
#include "platform/codepage.h"
#include "tools/common/c_escape.h"

/* A host name as messages show it: as it is when it is printable UTF-8,
 * else with the listing's escapes, so no byte of it reaches the terminal. */
static std::string shown(const std::string &name)
{
    int line;
    std::string why;
    if (check_manifest_text(name, line, why) && name.find_first_of("\t\r") == std::string::npos)
        return name;
    return c_escape(name);
}

/* The form of one name below the tree in the installer's code page; false
 * with what keeps the installer from making it as it is. */
static bool tree_name(const std::string &name, std::string &ansi, std::string &why)
{
    for (unsigned char c : name)
        if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            why = std::string("its name holds the control character ") + hex + ", which DOS refuses in names";
            return false;
        }
    std::string bad;
    if (!utf8_to_ansi(name, ansi, bad)) {
        why = "its name holds " + bad +
              (bad.compare(0, 9, "the byte ") == 0 ? std::string()
                                                   : ", which has no form in " + installer_code_page() +
                                                         ", so the installer cannot name the file");
        return false;
    }
    /* DEL and the bytes the code page leaves unassigned are control
     * characters, as the screen shows them. */
    if (std::any_of(ansi.begin(), ansi.end(), [](char c) { return c == 0x7F || !w16_cp_defined((unsigned char)c); })) {
        why = "its name holds a control character, which DOS refuses in names";
        return false;
    }
    if (ansi.size() > TREE_NAME_MAX) {
        why = "its name is " + std::to_string(ansi.size()) + " bytes long, more than the " +
              std::to_string(TREE_NAME_MAX) + " a DOS name may have here";
        return false;
    }
    if (name.find('%') != std::string::npos) {
        why = "its name holds '%', which the installer takes for the start of a macro (%WIN%, %%)";
        return false;
    }
    if (!check_dos_name(name, why))
        return false;
    if (name.back() == '.' || name.back() == ' ') {
        std::string kept = name;
        while (!kept.empty() && (kept.back() == '.' || kept.back() == ' '))
            kept.pop_back();
        why = std::string("its name ends in a ") + (name.back() == '.' ? "dot" : "blank") +
              ", which DOS drops: it would be installed as '" + shown(kept) + "'";
        return false;
    }
    return true;
}

/* Reads the names of one directory, sorted; false with a message. */
static bool directory_names(const std::string &path, const std::string &shown_path, std::vector<std::string> &names,
                            std::string &error)
{
    DIR *d = opendir(path.c_str());
    if (!d) {
        error = shown_path + ": cannot read the directory: " + std::strerror(errno);
        return false;
    }
    errno = 0;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    int failed = errno;
    closedir(d);
    if (failed) {
        error = shown_path + ": cannot read the directory: " + std::strerror(failed);
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

/* Walks the directory `relative` (empty: the top) below `top`; counts the
 * files found below it into `found`. */
static bool walk(const std::string &top, const std::string &relative, const std::string &dos_relative,
                 SourceTree &tree, size_t &found, std::string &error)
{
    std::string path = relative.empty() ? top : top + "/" + relative;
    std::vector<std::string> names;
    if (!directory_names(path, relative.empty() ? shown(top) : "'" + shown(relative) + "'", names, error))
        return false;
    /* DOS compares names with A-Z folded: two names that fold alike would
     * be one file or directory once installed. */
    std::vector<std::pair<std::string, std::string>> folded;
    for (const std::string &name : names)
        folded.push_back({dos_fold(name), name});
    std::sort(folded.begin(), folded.end());
    for (size_t i = 1; i < folded.size(); i++)
        if (folded[i].first == folded[i - 1].first) {
            std::string dir = relative.empty() ? "" : relative + "/";
            error = "'" + shown(dir + folded[i - 1].second) + "' and '" + shown(dir + folded[i].second) +
                    "' differ only in case, and DOS takes them for one name";
            return false;
        }

    found = 0;
    for (const std::string &name : names) {
        std::string rel = relative.empty() ? name : relative + "/" + name;
        std::string full = top + "/" + rel;
        std::string ansi, why;
        if (!tree_name(name, ansi, why)) {
            error = "'" + shown(rel) + "': " + why;
            return false;
        }
        std::string dos_rel = dos_relative.empty() ? ansi : dos_relative + "\\" + ansi;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) {
            error = "'" + shown(rel) + "': " + std::strerror(errno);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            if (stat(full.c_str(), &st) != 0) {
                error = "'" + shown(rel) + "' is a symbolic link to nothing (" + std::strerror(errno) + ")";
                return false;
            }
            if (!S_ISREG(st.st_mode)) {
                error = "'" + shown(rel) + "' is a symbolic link to " +
                        (S_ISDIR(st.st_mode) ? "a directory" : "no regular file") +
                        ", which a tree does not follow; link the files, or name the directory in a tree record "
                        "of its own";
                return false;
            }
        }
        if (S_ISDIR(st.st_mode)) {
            size_t below = 0;
            if (!walk(top, rel, dos_rel, tree, below, error))
                return false;
            if (below == 0)
                tree.empty_dirs.push_back(rel);
            found += below;
        } else if (S_ISREG(st.st_mode)) {
            tree.files.push_back({full, rel, dos_rel, (uint64_t)st.st_size});
            found++;
        } else {
            error = "'" + shown(rel) + "' is no regular file (a fifo, socket or device), which an installer cannot carry";
            return false;
        }
    }
    return true;
}

bool read_source_tree(const std::string &dir, SourceTree &tree, std::string &error)
{
    tree = SourceTree();
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        error = shown(dir) + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = shown(dir) + " is not a directory (a file record packs one file: file source=" + shown(dir) +
                " dest=...)";
        return false;
    }
    size_t found = 0;
    if (!walk(dir, "", "", tree, found, error))
        return false;
    /* Only the topmost of nested empty directories is named. */
    std::vector<std::string> top_empty;
    for (const std::string &d : tree.empty_dirs) {
        bool inside = false;
        for (const std::string &other : tree.empty_dirs)
            inside = inside || (d.size() > other.size() && d.compare(0, other.size(), other) == 0 &&
                                d[other.size()] == '/');
        if (!inside)
            top_empty.push_back(d);
    }
    tree.empty_dirs = top_empty;
    return true;
}
