/*
 * dos_names.cpp: destination checks and DOS case folding.
 *
 * Format notes: a DOS name may not hold control characters or any of
 * " * + , / : ; < = > ? [ \ ] | (the backslash separates names, the colon
 * ends a drive letter). The device names CON, PRN, AUX, NUL, CLOCK$, COM1 to
 * COM9 and LPT1 to LPT9 name devices whatever extension follows them
 * (NUL.TXT is NUL). A component of a path that holds a macro ("%APPDIR%")
 * is known only at run time, so it is checked for its characters but not
 * as a device name.
 */
#include "dos_names.h"

#include <cstdio>
#include <cstring>

#define DOS_REFUSED_CHARACTERS "\"*+,/:;<=>?[]|"

static const char *const dos_devices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};

std::string dos_fold(const std::string &path)
{
    std::string out = path;
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return out;
}

static bool is_device(const std::string &name)
{
    std::string base = dos_fold(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (const char *d : dos_devices)
        if (base == d)
            return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

bool check_dos_name(const std::string &name, std::string &why)
{
    for (unsigned char c : name) {
        if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", c);
            why = "the name '" + name + "' holds the control character " + hex + ", which DOS refuses in names";
            return false;
        }
        if (c != 0 && std::strchr(DOS_REFUSED_CHARACTERS, c)) {
            why = "the name '" + name + "' holds '" + std::string(1, (char)c) + "', which DOS refuses in names";
            return false;
        }
    }
    if (name.find('%') == std::string::npos && is_device(name)) {
        why = "the name '" + name + "' is the DOS device " + dos_fold(name.substr(0, name.find('.'))) +
              ", not a file";
        return false;
    }
    if (name != "." && name != ".." && !name.empty() && name.find_first_not_of('.') == std::string::npos) {
        why = "the name '" + name + "' is made of dots only";
        return false;
    }
    return true;
}

bool check_destination(const std::string &dest, std::string &why)
{
    if (dest.empty()) {
        why = "dest is empty";
        return false;
    }
    if (dest.find('/') != std::string::npos) {
        why = "dest '" + dest + "' holds a forward slash: DOS paths are written with backslashes (C:\\APP\\A.TXT)";
        return false;
    }
    size_t at = 0;
    char letter = (char)(dest[0] & ~0x20);
    if (dest.size() >= 2 && dest[1] == ':' && letter >= 'A' && letter <= 'Z') {
        if (dest.size() == 2) {
            why = "dest '" + dest + "' names a drive, not a file";
            return false;
        }
        if (dest[2] != '\\') {
            why = "dest '" + dest + "' is relative to the current directory of drive " + dest.substr(0, 2) +
                  ", which the installer cannot install into; write " + dest.substr(0, 2) + "\\" + dest.substr(2);
            return false;
        }
        at = 2;
    }
    if (dest.back() == '\\') {
        why = "dest '" + dest + "' ends in a backslash: it names a directory, not a file";
        return false;
    }
    std::string name;
    for (size_t i = at;; i++) {
        if (i == dest.size() || dest[i] == '\\') {
            if (!check_dos_name(name, why)) {
                why = "dest '" + dest + "': " + why;
                return false;
            }
            if (i == dest.size())
                break;
            name.clear();
        } else {
            name += dest[i];
        }
    }
    if (name == "." || name == "..") {
        why = "dest '" + dest + "' names a directory, not a file";
        return false;
    }
    return true;
}
