/*
 * source_tree.h: a directory of the building machine read as the files a
 * tree record packs.
 *
 * Every regular file below the directory, with its path relative to it, in
 * a stable order: depth first, each directory's entries in byte order of
 * their names (so the same tree always packs into the same installer). A
 * symbolic link to a file stands for that file, as a file record's source
 * does; a link to a directory, a link to nothing and anything that is no
 * file or directory (a fifo, a socket, a device) are refused, so that what
 * is packed is the directory's own content and the walk always ends.
 *
 * Each name must be one the installer can make as it is, and find again
 * under that name:
 * - one that a DOS destination may hold (dos_names.h: no control characters
 *   and none of " * + , / : ; < = > ? [ ] |, no device name, not dots only);
 * - no trailing dot or blank, which DOS drops ("README." is "README");
 * - no '%', which the installer takes for the start of a macro;
 * - a Windows-1252 form (the installer's text), at most 255 bytes long;
 * - not the same as a name beside it when A-Z are folded, as DOS compares
 *   names: "Readme" and "README" would be one file.
 * Long names are fine: the installer makes them on the host as written.
 */
#ifndef I16_TOOLS_SOURCE_TREE_H
#define I16_TOOLS_SOURCE_TREE_H

#include <cstdint>
#include <string>
#include <vector>

/* The longest name the tree takes, as DOS names go on the host. */
#define TREE_NAME_MAX 255

struct TreeFile {
    std::string host_path;    /* the directory given, '/', the relative path */
    std::string relative;     /* "sub/File.txt", as the host names it */
    std::string dos_relative; /* "sub\File.txt" in Windows-1252 */
    uint64_t size = 0;
};

struct SourceTree {
    std::vector<TreeFile> files;
    std::vector<std::string> empty_dirs;   /* relative paths of directories without files below them */
};

/* Reads the directory `dir`; false with a message that names the file or
 * directory (relative to dir) and what is wrong with it. */
bool read_source_tree(const std::string &dir, SourceTree &tree, std::string &error);

#endif
