/*
 * extract_tree.h: writing files below an output directory without ever
 * leaving it.
 *
 * Each component of a place is looked up in the directory reached so far
 * (an exact name first, then one that differs only in the case of A-Z, as
 * DOS paths find host files), and the walk goes on only through real
 * directories opened relative to the one before, never through a symbolic
 * link: a link already in the output directory cannot lead out of it, and
 * one swapped in while the walk runs makes the open fail. Missing
 * directories are made. Names are found through the name index that DOS
 * paths are mapped by, so that a lookup costs the same however full the
 * directory is. A new file is written without a name and linked to its
 * name when complete; one that replaces another (or where the host cannot
 * do that) is written under a temporary name in its directory, stamped, and
 * renamed over its final name. A member decoded straight to disk is
 * written first into a file without a name below the output directory
 * (open_unnamed_file) and given its place when it is complete, by a link
 * where the host allows it. So an interrupted extraction never leaves
 * half a file under a member's name, and an existing symbolic link in its
 * place is replaced, not written through.
 */
#ifndef I16_TOOLS_EXTRACT_TREE_H
#define I16_TOOLS_EXTRACT_TREE_H

#include <cstdint>
#include <string>
#include <vector>

#define TREE_WRITTEN 0       /* the file is in place */
#define TREE_EXISTS 1        /* a file of that name exists and replace was not asked for */
#define TREE_REFUSED 2       /* the place cannot be reached safely (why says where) */
#define TREE_FAILED 3        /* a host error (why says which) */

struct OutputTree {
    int root_fd = -1;        /* the output directory */
    std::string root;        /* its path, for messages */
};

/* Opens the output directory, making it (and its parents) when missing. */
bool open_output_tree(const std::string &dir, OutputTree &tree, std::string &error);
void close_output_tree(OutputTree &tree);

/* Writes data at the place below the tree. An existing file there is
 * replaced only when `replace` is set. `modified` is the modification time
 * to give it (seconds since the epoch), or -1 to leave the time of writing.
 * `written` receives the components as found on the host (existing names
 * keep their spelling). Returns a TREE_ code, with a message in why. */
int write_tree_file(const OutputTree &tree, const std::vector<std::string> &place, const std::vector<uint8_t> &data,
                    bool replace, int64_t modified, std::vector<std::string> &written, std::string &why);

/* A new file without a name below the tree's root, open for reading and
 * writing, to be filled and then given its place by place_unnamed_file
 * (closing it without that leaves nothing behind); -1 where the host cannot
 * make one. */
int open_unnamed_file(const OutputTree &tree);

/* write_tree_file for the content of such a file: it is linked into its
 * place where the host allows it, else copied. The caller closes fd. */
int place_unnamed_file(const OutputTree &tree, const std::vector<std::string> &place, int fd, bool replace,
                       int64_t modified, std::vector<std::string> &written, std::string &why);

/* Writes all of data to the host descriptor; false with errno set. */
bool write_bytes_to(int fd, const uint8_t *data, size_t length);

/* The moment a DOS date and time name in local time, as the installer
 * stamps files (fields out of range carry over); -1 when there is none. */
int64_t dos_stamp_seconds(uint16_t date, uint16_t time);

#endif
