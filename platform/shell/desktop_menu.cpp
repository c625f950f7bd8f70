/*
 * desktop_menu.cpp: Program Manager's groups and items mirrored as menu
 * entries of the host's desktop, when W16_DESKTOP_ENTRIES asks for them.
 *
 * Where the files go (DATA is $XDG_DATA_HOME, by default ~/.local/share;
 * CONFIG is $XDG_CONFIG_HOME, by default ~/.config):
 *
 *   DATA/applications/install16/G/I.desktop          one per item; its
 *                                                    desktop file id is
 *                                                    install16-G-I.desktop
 *   DATA/desktop-directories/install16-G.directory   the group's name
 *   CONFIG/menus/applications-merged/install16-G.menu  the group as a
 *                                                    submenu of Applications
 *   DATA/icons/hicolor/WxH/apps/install16-G-I.png    the item's icon
 *
 * G and I are the group's and the item's names made plain: lower-case
 * letters and digits, every other run of characters one '-' in G and one
 * '_' in I, with "-2", "-3" ... added to G and "_2", "_3" ... to I where
 * the name is taken. An item's part holds no '-', so the last '-' of a
 * desktop file id or icon name ends the group's part: two groups never
 * share one ("Acme" with "Tools Help" is install16-acme-tools_help, "Acme
 * Tools" with "Help" install16-acme-tools-help), and the same names give
 * the same id in every run. The .directory file says which group it stands
 * for (X-Install16-Prefix, the prefix; X-Install16-Group-File, the group
 * file's DOS path): that is how a later change finds the group's files
 * again, and groups of the same name in two prefixes stay apart.
 *
 * A changed group is written anew whole: its old item entries and their
 * icons are removed, then every item is written. A deleted group loses
 * all its files. The entries removed are whatever the group's directory
 * holds, so those an older install16 named otherwise (items with '-') go
 * too; an icon is kept while an entry of another group still names it, as
 * entries of two groups could share one under the older names. An item's
 * Exec line starts its command line through the launcher install16-run,
 * the same WinExec as the installer's, in the item's working directory
 * (else the program's own directory). Its icon is the program's (or the
 * item's icon file's) icon as a PNG, or the theme's
 * "application-x-executable" when there is none. Names, command lines,
 * directories and group files are text of the run's code page and become
 * UTF-8 through it; the launcher is told the page (--codepage) when it is
 * not 1252, so that it takes the command line back in the same bytes. The
 * items of a group that an installer run as a file wrote (its group file
 * bears that run's mark, see containment.cpp) tell the launcher
 * --contained, so a click starts what such a run may start and nothing
 * else: a command line that an installer from elsewhere chose never finds
 * a host program on PATH without W16_HOST_PROGRAMS=1. A
 * command line or directory that holds a control character cannot be
 * written into an entry, and the item is left out; a group whose prefix
 * is not UTF-8 is left out whole.
 *
 * The launcher named is the install16-run that came with the running
 * program: the one beside it when the program lies in the directory of
 * programs of install16's installation (I16_INSTALL_BINDIR, fixed when it
 * is built) or in a build directory of install16 (one that holds CMake's
 * CMakeFiles/install16.dir and a CMakeCache.txt naming it as install16's
 * build directory); else the one on PATH; else the bare name. A downloaded
 * installer lies in no such directory, so an install16-run put beside it
 * is never named in an entry that the desktop starts again and again.
 *
 * Each file written or removed is traced: "desktop action=write path=...
 * result=ok|fail", "desktop action=remove path=...", and a left-out item
 * or group "desktop action=skip item=... reason=..." ("group=...").
 */
#include "shell_internal.h"

#include "../codepage.h"
#include "../journal/put_back.h"
#include "../kernel/kernel_internal.h"
#include "../trace.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#define MENU_NAME "install16"                    /* our folder, and the start of every file name */
#define LAUNCHER_NAME "install16-run"
#ifndef I16_INSTALL_BINDIR
#define I16_INSTALL_BINDIR "/usr/local/bin"      /* where install16's programs are installed */
#endif
#define BUILD_TARGET_DIR "CMakeFiles/install16.dir"   /* what CMake makes in a build directory of install16 */
#define BUILD_CACHE "CMakeCache.txt"
#define BUILD_CACHE_DIR_KEY "install16_BINARY_DIR:STATIC="
#define GROUP_SEPARATOR '-'                      /* between words of a group's part, and before the item's */
#define ITEM_SEPARATOR '_'                       /* between words of an item's part */
#define DEFAULT_ITEM_ICON "application-x-executable"
#define GROUP_ICON "folder"
#define SLUG_MAX 40                              /* characters of a name kept in file names */
#define SLUG_NUMBER_MAX 999                      /* suffixes tried for a free name */
#define KEY_PREFIX "X-Install16-Prefix"
#define KEY_GROUP_FILE "X-Install16-Group-File"

struct DesktopDirs {
    std::string data;       /* $XDG_DATA_HOME */
    std::string config;     /* $XDG_CONFIG_HOME */
    std::string prefix;     /* the prefix, absolute */
    std::string launcher;   /* install16-run as the Exec lines name it */
};

bool w16_desktop_entries_wanted(void)
{
    const char *setting = getenv("W16_DESKTOP_ENTRIES");
    if (!setting)
        return false;
    for (const char *yes : {"1", "yes", "on", "true"})
        if (lstrcmpi(setting, yes) == 0)
            return true;
    return false;
}

/* ---- Places ------------------------------------------------------------------ */

/* An XDG base directory: the variable when it holds an absolute path (a
 * relative one does not count), else the default below HOME. */
static bool base_dir(const char *variable, const char *below_home, std::string &dir)
{
    const char *value = getenv(variable);
    if (value && value[0] == '/') {
        dir = value;
        return true;
    }
    const char *home = getenv("HOME");
    if (!home || home[0] != '/')
        return false;
    dir = std::string(home) + "/" + below_home;
    return true;
}

static bool same_directory(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

/* Whether dir is a build directory of install16: CMake made its directory
 * for the program's target there, and its cache names dir as the build
 * directory. A file dropped into a downloads folder makes neither. */
static bool is_build_dir(const std::string &dir)
{
    struct stat st;
    std::string cache;
    if (stat((dir + "/" BUILD_TARGET_DIR).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        !w16_read_file(dir + "/" BUILD_CACHE, cache))
        return false;
    for (const W16TextLine &line : w16_split_lines(cache))
        if (line.text.compare(0, strlen(BUILD_CACHE_DIR_KEY), BUILD_CACHE_DIR_KEY) == 0)
            return same_directory(line.text.substr(strlen(BUILD_CACHE_DIR_KEY)), dir);
    return false;
}

/* install16-run beside the running program when that lies where install16
 * is installed or built, else on PATH, else by name. */
static std::string launcher_path()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        std::string here(self, (size_t)n);
        std::string dir = here.substr(0, here.rfind('/'));
        std::string beside = dir + "/" LAUNCHER_NAME;
        if ((same_directory(dir, I16_INSTALL_BINDIR) || is_build_dir(dir)) && access(beside.c_str(), X_OK) == 0)
            return beside;
    }
    std::string found;
    return w16_find_host_program(LAUNCHER_NAME, found) ? found : LAUNCHER_NAME;
}

bool w16_desktop_dirs(std::string &data, std::string &config)
{
    return base_dir("XDG_DATA_HOME", ".local/share", data) && base_dir("XDG_CONFIG_HOME", ".config", config);
}

static bool find_dirs(DesktopDirs &dirs)
{
    if (!base_dir("XDG_DATA_HOME", ".local/share", dirs.data) || !base_dir("XDG_CONFIG_HOME", ".config", dirs.config))
        return false;
    dirs.prefix = w16_prefix();
    char *absolute = realpath(dirs.prefix.c_str(), nullptr);
    if (absolute) {
        dirs.prefix = absolute;
        free(absolute);
    }
    dirs.launcher = launcher_path();
    return true;
}

static std::string items_dir(const DesktopDirs &d, const std::string &group)
{
    return d.data + "/applications/" MENU_NAME "/" + group;
}
static std::string directory_file(const DesktopDirs &d, const std::string &group)
{
    return d.data + "/desktop-directories/" MENU_NAME "-" + group + ".directory";
}
static std::string menu_file(const DesktopDirs &d, const std::string &group)
{
    return d.config + "/menus/applications-merged/" MENU_NAME "-" + group + ".menu";
}

/* ---- Host files ---------------------------------------------------------------- */

static bool make_dirs(const std::string &path)
{
    for (size_t i = 1; i <= path.size(); i++)
        if (i == path.size() || path[i] == '/')
            mkdir(path.substr(0, i).c_str(), 0777);
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

static bool write_traced(const std::string &path, const std::string &content)
{
    size_t slash = path.rfind('/');
    bool ok = make_dirs(path.substr(0, slash)) && w16_write_file_atomic(path, content);
    w16_trace("desktop action=write path=%s result=%s", w16_quote_host(path).c_str(), ok ? "ok" : "fail");
    return ok;
}

/* Where the files removed are told, when someone asks (install16-uninstall);
 * with only_telling they are told and left (a dry run). */
static std::vector<std::string> *removed_files;
static bool only_telling;

static void remove_traced(const std::string &path)
{
    struct stat st;
    if (only_telling) {
        if (removed_files && lstat(path.c_str(), &st) == 0)
            removed_files->push_back(path);
        return;
    }
    if (unlink(path.c_str()) == 0) {
        w16_trace("desktop action=remove path=%s", w16_quote_host(path).c_str());
        if (removed_files)
            removed_files->push_back(path);
    }
}

/* The names in a host directory that begin with `start` and end with `end`. */
static std::vector<std::string> names_in(const std::string &dir, const std::string &start, const std::string &end)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d)
        return names;
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > start.size() + end.size() && name.compare(0, start.size(), start) == 0 &&
            name.compare(name.size() - end.size(), end.size(), end) == 0)
            names.push_back(name);
    }
    closedir(d);
    return names;
}

/* The value of a key of a desktop entry file as written (escapes kept). */
static std::string key_of(const std::string &path, const char *key)
{
    std::string content;
    if (!w16_read_file(path, content))
        return "";
    std::string wanted = std::string(key) + "=";
    for (const W16TextLine &line : w16_split_lines(content))
        if (line.text.compare(0, wanted.size(), wanted) == 0)
            return line.text.substr(wanted.size());
    return "";
}

/* ---- Names ----------------------------------------------------------------------- */

/* A name made plain for file names: its letters and digits, every other
 * run of characters one separator. */
static std::string slug_of(const std::string &name, const char *fallback, char separator)
{
    std::string slug;
    for (char c : name) {
        if (slug.size() >= SLUG_MAX)
            break;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            slug += c;
        else if (c >= 'A' && c <= 'Z')
            slug += (char)(c - 'A' + 'a');
        else if (!slug.empty() && slug.back() != separator)
            slug += separator;
    }
    while (!slug.empty() && slug.back() == separator)
        slug.pop_back();
    return slug.empty() ? fallback : slug;
}

/* The group whose .directory names this prefix and group file; "" for
 * none. */
static std::string find_group(const DesktopDirs &d, const std::string &group_file)
{
    std::string dir = d.data + "/desktop-directories";
    std::string start = MENU_NAME "-", end = ".directory";
    for (const std::string &name : names_in(dir, start, end)) {
        std::string path = dir + "/" + name;
        std::string stored = key_of(path, KEY_GROUP_FILE), in_page;
        if (!w16_utf8_to_cp(stored.data(), stored.size(), in_page))
            in_page = stored;
        if (key_of(path, KEY_PREFIX) == w16_desktop_string(d.prefix) &&
            lstrcmpi(in_page.c_str(), w16_desktop_string(group_file).c_str()) == 0)
            return name.substr(start.size(), name.size() - start.size() - end.size());
    }
    return "";
}

static std::string new_group(const DesktopDirs &d, const std::string &group_name)
{
    std::string base = slug_of(group_name, "group", GROUP_SEPARATOR);
    for (int n = 1; n <= SLUG_NUMBER_MAX; n++) {
        std::string slug = n == 1 ? base : base + "-" + std::to_string(n);
        if (!exists(directory_file(d, slug)) && !exists(items_dir(d, slug)) && !exists(menu_file(d, slug)))
            return slug;
    }
    return "";
}

/* ---- Removing ----------------------------------------------------------------------- */

/* An icon that an entry of ours names, when it is one of ours. */
static bool our_icon(const DesktopDirs &d, const std::string &icon)
{
    std::string icons = d.data + "/icons/";
    size_t slash = icon.rfind('/');
    return icon.compare(0, icons.size(), icons) == 0 && icon.find("/../") == std::string::npos &&
           icon.compare(slash + 1, strlen(MENU_NAME "-"), MENU_NAME "-") == 0;
}

/* The icons that the entries of every group but one name. */
static std::vector<std::string> icons_of_other_groups(const DesktopDirs &d, const std::string &group)
{
    std::vector<std::string> icons;
    std::string top = d.data + "/applications/" MENU_NAME;
    DIR *dir = opendir(top.c_str());
    if (!dir)
        return icons;
    while (struct dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == group)
            continue;
        for (const std::string &entry : names_in(top + "/" + name, "", ".desktop"))
            icons.push_back(key_of(top + "/" + name + "/" + entry, "Icon"));
    }
    closedir(dir);
    return icons;
}

static void remove_items(const DesktopDirs &d, const std::string &group)
{
    std::string dir = items_dir(d, group);
    std::vector<std::string> entries = names_in(dir, "", ".desktop"), others;
    if (!entries.empty())
        others = icons_of_other_groups(d, group);
    for (const std::string &name : entries) {
        std::string path = dir + "/" + name;
        std::string icon = key_of(path, "Icon");
        if (our_icon(d, icon) && std::find(others.begin(), others.end(), icon) == others.end())
            remove_traced(icon);
        remove_traced(path);
    }
}

static void remove_group(const DesktopDirs &d, const std::string &group)
{
    remove_items(d, group);
    if (!only_telling)
        rmdir(items_dir(d, group).c_str());
    remove_traced(menu_file(d, group));
    remove_traced(directory_file(d, group));
}

/* ---- Writing ------------------------------------------------------------------------- */

/* The DOS directory of a full DOS path ("C:\A\B.EXE" -> "C:\A", "C:\B.EXE"
 * -> "C:\"). */
static std::string dos_directory_of(const std::string &dos_path)
{
    size_t slash = dos_path.rfind('\\');
    if (slash == std::string::npos)
        return "";
    return slash <= 2 ? dos_path.substr(0, slash + 1) : dos_path.substr(0, slash);
}

/* The item's icon as a PNG of ours, or the default icon's name. */
static std::string item_icon(const DesktopDirs &d, const W16MenuItem &item, const std::string &program,
                             const std::string &file_name)
{
    std::string source = item.icon_path.empty() ? program : item.icon_path;
    W16IconImage icon;
    std::string png;
    if (source.empty() || w16_extract_icon(source.c_str(), (UINT)atoi(item.icon_index.c_str()), &icon) != W16_ICON_OK ||
        !w16_icon_png(&icon, png))
        return DEFAULT_ITEM_ICON;
    std::string path = d.data + "/icons/hicolor/" + std::to_string(icon.width) + "x" + std::to_string(icon.height) +
                       "/apps/" + file_name + ".png";
    return write_traced(path, png) ? path : DEFAULT_ITEM_ICON;
}

/* Writes one item's entry; false (traced) when it cannot be written. */
static bool write_item(const DesktopDirs &d, const std::string &group, const std::string &item_slug,
                       const W16MenuItem &item, bool contained)
{
    /* The program as the launcher will find it: from the item's directory. */
    std::string host, program, directory = item.directory, saved = w16_current_dir();
    bool in_directory = !directory.empty() && w16_set_current_dir(directory.c_str());
    bool found = w16_find_command_program(item.command.c_str(), host, program);
    if (in_directory)
        w16_set_current_dir(saved.c_str());
    if (found && directory.empty())
        directory = dos_directory_of(program);
    std::vector<std::string> exec = {d.launcher, "--prefix", d.prefix};
    if (contained)
        exec.push_back("--contained");
    if (w16_codepage() != W16_CODEPAGE_DEFAULT) {
        exec.push_back("--codepage");
        exec.push_back(std::to_string(w16_codepage()));
    }
    if (!directory.empty()) {
        exec.push_back("--dir");
        exec.push_back(w16_cp_to_utf8(directory));
    }
    exec.push_back("--");
    exec.push_back(w16_cp_to_utf8(item.command));
    for (const std::string &word : exec) {
        if (!w16_is_plain_utf8(word)) {
            w16_trace("desktop action=skip item=%s reason=%s", w16_quote(item.name.c_str()).c_str(),
                      w16_quote("its command line or directory holds a control character").c_str());
            return false;
        }
    }
    std::string file_name = MENU_NAME "-" + group + GROUP_SEPARATOR + item_slug;
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Version=1.0\n"
                        "Name=" + w16_desktop_string(w16_desktop_name(item.name)) + "\n"
                        "Exec=" + w16_desktop_exec(exec) + "\n"
                        "Icon=" + w16_desktop_string(item_icon(d, item, program, file_name)) + "\n"
                        "Terminal=false\n";
    write_traced(items_dir(d, group) + "/" + item_slug + ".desktop", entry);
    return true;
}

static void write_group(const DesktopDirs &d, const W16MenuGroup &group)
{
    if (!w16_is_plain_utf8(d.prefix) || !w16_is_plain_utf8(w16_cp_to_utf8(group.file))) {
        w16_trace("desktop action=skip group=%s reason=%s", w16_quote(group.name.c_str()).c_str(),
                  w16_quote("its prefix is not UTF-8, or its group file holds a control character").c_str());
        return;
    }
    std::string slug = find_group(d, group.file);
    if (slug.empty())
        slug = new_group(d, group.name);
    if (slug.empty())
        return;
    remove_items(d, slug);
    /* A group an installer run as a file made or changed: its items are
     * started as such a run would start them, whoever clicks them later. */
    std::string group_host;
    bool contained = w16_program_file_given() ||
                     (w16_dos_to_host(group.file.c_str(), group_host) && w16_host_file_marked(group_host));

    std::vector<std::string> ids, used;
    for (const W16MenuItem &item : group.items) {
        std::string base = slug_of(item.name, "item", ITEM_SEPARATOR), item_slug = base;
        for (int n = 2; std::find(used.begin(), used.end(), item_slug) != used.end(); n++)
            item_slug = base + ITEM_SEPARATOR + std::to_string(n);
        if (!write_item(d, slug, item_slug, item, contained))
            continue;
        used.push_back(item_slug);
        ids.push_back(MENU_NAME "-" + slug + GROUP_SEPARATOR + item_slug + ".desktop");
    }

    write_traced(directory_file(d, slug), "[Desktop Entry]\n"
                                          "Type=Directory\n"
                                          "Version=1.0\n"
                                          "Name=" + w16_desktop_string(w16_desktop_name(group.name)) + "\n"
                                          "Icon=" GROUP_ICON "\n"
                                          KEY_PREFIX "=" + w16_desktop_string(d.prefix) + "\n"
                                          KEY_GROUP_FILE "=" + w16_desktop_string(w16_cp_to_utf8(group.file)) + "\n");
    /* The slug and the ids hold letters, digits, '-' and '_' only: nothing
     * in the menu file needs XML escapes. */
    std::string menu = "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
                       "<Menu>\n"
                       "  <Name>Applications</Name>\n"
                       "  <Menu>\n"
                       "    <Name>" MENU_NAME "-" + slug + "</Name>\n"
                       "    <Directory>" MENU_NAME "-" + slug + ".directory</Directory>\n"
                       "    <Include>\n";
    for (const std::string &id : ids)
        menu += "      <Filename>" + id + "</Filename>\n";
    menu += "    </Include>\n"
            "  </Menu>\n"
            "</Menu>\n";
    write_traced(menu_file(d, slug), menu);
}

void w16_desktop_mirror(const std::vector<std::string> &deleted, const std::vector<W16MenuGroup> &changed)
{
    DesktopDirs dirs;
    if (!w16_desktop_entries_wanted() || !find_dirs(dirs))
        return;
    for (const std::string &file : deleted) {
        std::string slug = find_group(dirs, file);
        if (!slug.empty())
            remove_group(dirs, slug);
    }
    for (const W16MenuGroup &group : changed)
        write_group(dirs, group);
}

void w16_desktop_remove_prefix(const std::string &data, const std::string &config, const std::string &prefix,
                               std::vector<std::string> &removed, bool dry_run)
{
    DesktopDirs dirs;
    dirs.data = data;
    dirs.config = config;
    dirs.prefix = prefix;
    std::string dir = data + "/desktop-directories", start = MENU_NAME "-", end = ".directory";
    removed_files = &removed;
    only_telling = dry_run;
    for (const std::string &name : names_in(dir, start, end))
        if (key_of(dir + "/" + name, KEY_PREFIX) == w16_desktop_string(prefix))
            remove_group(dirs, name.substr(start.size(), name.size() - start.size() - end.size()));
    removed_files = nullptr;
    only_telling = false;
}
