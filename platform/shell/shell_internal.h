/*
 * shell_internal.h: what SHELL offers the rest of the platform beyond the
 * Windows calls: the icons of programs (extract_icon.cpp, icon_png.cpp),
 * the text of freedesktop desktop entries (desktop_entry.cpp) and the
 * mirror of Program Manager's groups as menu entries of the host's desktop
 * (desktop_menu.cpp).
 */
#ifndef W16_SHELL_INTERNAL_H
#define W16_SHELL_INTERNAL_H

#include "../windows.h"

#include <cstdint>
#include <string>
#include <vector>

struct W16ByteSource;

/* ---- Icons ----------------------------------------------------------------- */

/* The largest icon image read: Windows' own icons are at most 256 x 256. */
#define W16_ICON_SIDE_MAX 256
/* The most bytes of one icon image read (a 256 x 256 image of 32 bits with
 * its mask takes 270 KB). */
#define W16_ICON_BYTES_MAX 0x100000

/* One image of an icon: straight (not premultiplied) RGBA pixels, rows top
 * down; or, for an image stored as PNG, that PNG's bytes as they are. */
struct W16IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;          /* width * height * 4; empty when png holds the image */
    std::string png;
};

/* Results of the icon reader. */
#define W16_ICON_OK 0
#define W16_ICON_NONE 1                 /* no such icon, or none that makes sense */
#define W16_ICON_CANNOT_OPEN 2

/* Icon number `index` of a file: the index-th group icon of an NE or PE
 * executable, or (index 0) an icon file (.ICO). Of the icon's images the
 * largest is taken, then the one with most colours. */
int w16_extract_icon(LPCSTR dos_path, UINT index, W16IconImage *icon);
int w16_extract_icon_from(const W16ByteSource *source, UINT index, W16IconImage *icon);

/* The bytes of a PNG file of the image (8-bit RGBA, or the icon's own
 * PNG); false when there is no image to write. */
bool w16_icon_png(const W16IconImage *icon, std::string &png);

/* ---- Desktop entries --------------------------------------------------------- */

/* A string value of a desktop entry: "\\" for a backslash, "\n", "\t",
 * "\r", and "\s" for a leading space; other control characters dropped. */
std::string w16_desktop_string(const std::string &text);
/* Text of the run's code page as UTF-8, control characters and the bytes
 * the page leaves undefined dropped: the display names of entries. */
std::string w16_desktop_name(const std::string &text);
/* Whether bytes are valid UTF-8 without control characters. */
bool w16_is_plain_utf8(const std::string &bytes);
/* An Exec value for a command line, word by word: each word quoted when it
 * holds a reserved character, "%" written "%%", and the whole written as a
 * string value. */
std::string w16_desktop_exec(const std::vector<std::string> &argv);

/* ---- The menu mirror ----------------------------------------------------------- */

/* What the mirror needs of a Program Manager item and group. */
struct W16MenuItem {
    std::string command;                /* the command line */
    std::string name;
    std::string icon_path;              /* "" for the program's own icon */
    std::string icon_index;             /* "" for 0 */
    std::string directory;              /* the working directory, "" for none */
};

struct W16MenuGroup {
    std::string name;
    std::string file;                   /* the full DOS path of its group file */
    std::vector<W16MenuItem> items;
};

/* Whether W16_DESKTOP_ENTRIES asks for menu entries. */
bool w16_desktop_entries_wanted(void);
/* Where they go: $XDG_DATA_HOME and $XDG_CONFIG_HOME as the mirror takes
 * them; false when neither they nor HOME give a place. */
bool w16_desktop_dirs(std::string &data, std::string &config);

/* Mirrors Program Manager changes as menu entries: the groups (by group
 * file) in deleted lose theirs, then each group in changed gets its
 * entries written anew. Nothing happens unless w16_desktop_entries_wanted. */
void w16_desktop_mirror(const std::vector<std::string> &deleted, const std::vector<W16MenuGroup> &changed);

#endif
