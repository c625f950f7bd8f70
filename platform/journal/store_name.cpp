/*
 * store_name.cpp: the names of the entries of an undo store, which say by
 * themselves what each keeps: "N.MODE.PATH", N the record line that names
 * the path, MODE its mode before the run (octal), PATH the path as the
 * record names it with '%' and '/' written as %25 and %2F.
 *
 * A name is a change of a directory, which the file systems that journal
 * their metadata keep in the order it was made: an entry in the store is
 * on the disk whenever the delete or rename that followed it is, also when
 * the line that names it was lost with the power. install16-uninstall puts
 * such an entry back by its name alone.
 */
#include "record_format.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#ifndef NAME_MAX
#define NAME_MAX 255
#endif

std::string w16_store_name(long n, int mode, const std::string &path)
{
    char head[48];
    snprintf(head, sizeof head, "%ld.%o.", n, (unsigned)mode & 07777u);
    std::string name = head;
    for (char c : path) {
        if (c == '%')
            name += "%25";
        else if (c == '/')
            name += "%2F";
        else
            name += c;
    }
    return name.size() <= NAME_MAX ? name : std::string();
}

bool w16_store_name_parse(const std::string &name, long &n, int &mode, std::string &path)
{
    /* N: a line number (no leading zero); MODE: one to four octal digits. */
    size_t first = name.find('.');
    if (first == std::string::npos || first == 0 || first > 18 || name[0] < '1' || name[0] > '9')
        return false;
    size_t second = name.find('.', first + 1);
    if (second == std::string::npos || second == first + 1 || second - first - 1 > 4)
        return false;
    long line = 0;
    for (size_t i = 0; i < first; i++) {
        if (name[i] < '0' || name[i] > '9')
            return false;
        line = line * 10 + (name[i] - '0');
    }
    int bits = 0;
    for (size_t i = first + 1; i < second; i++) {
        if (name[i] < '0' || name[i] > '7')
            return false;
        bits = bits * 8 + (name[i] - '0');
    }
    std::string out;
    for (size_t i = second + 1; i < name.size(); i++) {
        if (name[i] != '%') {
            out += name[i];
            continue;
        }
        if (name.compare(i, 3, "%25") == 0)
            out += '%';
        else if (name.compare(i, 3, "%2F") == 0)
            out += '/';
        else
            return false;
        i += 2;
    }
    if (out.empty())
        return false;
    n = line;
    mode = bits;
    path = out;
    return true;
}
