/*
 * progman_service.cpp: the built-in Program Manager, the DDE service
 * "PROGMAN".
 *
 * Program Manager keeps its list of groups in C:\WINDOWS\PROGMAN.INI,
 * section [Groups]: "GroupN=path of the group file" for each group and
 * "Order= N N ..." for their order. A GroupN line is written back as it
 * was read as long as its group is there, and every other line of the file
 * stays as it is. A group file named without a drive or directory lies in
 * C:\WINDOWS. Each group lives in a group file of its own, by default
 * C:\WINDOWS\<NAME>.GRP, in a text format of our own:
 *
 *   [Group]
 *   Name=Tools
 *   Items=1
 *
 *   [Item1]
 *   Command=EDIT.EXE
 *   Name=Editor
 *   IconPath=
 *   IconIndex=
 *   X=-1
 *   Y=-1
 *   DefDir=C:\EDIT
 *   HotKey=
 *   Minimize=
 *
 * Lines end in CR LF; each value is the text behind the first "=" exactly
 * (an empty value: the argument was left out). A group file listed in
 * PROGMAN.INI that is not in this format (a real binary group file) is
 * kept as it is and keeps its place in the list, but cannot be named by a
 * command.
 *
 * An execute string is parsed whole first; its commands are then carried
 * out one by one on a copy of the groups read from the files. Only when
 * every command succeeded are the changed group files, then PROGMAN.INI,
 * written (each to a temporary file renamed into place) and the group files
 * of deleted groups removed; a command that fails leaves every file as it
 * was. The current group (the one last created or shown: AddItem adds to
 * it) and a pending ReplaceItem position live on between execute strings.
 *
 * Each command carried out is traced: "progman command=NAME args=TEXT
 * result=ok|fail". The run's record hears, before the files are written,
 * of every group a string made, changed or deleted, with its items before
 * and after, so that the change can be taken back through this service.
 */
#include "dde_internal.h"

#include "../journal/journal.h"
#include "../journal/put_back.h"
#include "../kernel/kernel_internal.h"
#include "../shell/shell_internal.h"
#include "../trace.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#define PROGMAN_INI "C:\\WINDOWS\\PROGMAN.INI"
#define PROGMAN_DIR "C:\\WINDOWS"
#define GROUP_EXTENSION ".GRP"
#define GROUP_BASE_LENGTH 8             /* DOS file names: eight characters */
#define GROUP_DEFAULT_BASE "GROUP"
#define GROUP_MAX_NUMBER 999            /* suffixes tried for a free file name */
#define SHOW_COMMAND_MIN 1              /* ShowGroup's window commands */
#define SHOW_COMMAND_MAX 8

/* AddItem's arguments. */
enum {
    ITEM_COMMAND, ITEM_NAME, ITEM_ICON_PATH, ITEM_ICON_INDEX, ITEM_X, ITEM_Y, ITEM_DEF_DIR, ITEM_HOT_KEY,
    ITEM_MINIMIZE, ITEM_FIELDS
};

static const char *const item_keys[ITEM_FIELDS] = {"Command", "Name", "IconPath", "IconIndex", "X",
                                                   "Y", "DefDir", "HotKey", "Minimize"};

struct ProgmanItem {
    std::string fields[ITEM_FIELDS];
};

struct ProgmanGroup {
    int number = 0;                     /* N of GroupN */
    std::string file;                   /* full DOS path of the group file */
    std::string listed;                 /* its line in PROGMAN.INI as read, or "" for a new group */
    std::string name;
    bool foreign = false;               /* a file not in our format: never written */
    bool changed = false;
    std::vector<ProgmanItem> items;
};

struct ProgmanState {
    std::vector<ProgmanGroup> groups;
    std::vector<std::string> deleted_files;   /* full DOS paths */
    bool list_changed = false;
    int current = -1;                   /* index into groups */
    int replace_at = -1;                /* where the next AddItem goes, or -1 */
};

/* What outlives one execute string. */
static std::string current_group_name;
static int pending_replace = -1;

void w16_progman_reset(void)
{
    current_group_name.clear();
    pending_replace = -1;
}

/* ---- Lines of INI-style files ---------------------------------------------- */

/* "[name]" gives true and the name. */
static bool header_of(const std::string &line, std::string &name)
{
    std::string t = w16_trim_blanks(line);
    if (t.size() < 2 || t[0] != '[' || t.back() != ']')
        return false;
    name = w16_trim_blanks(t.substr(1, t.size() - 2));
    return true;
}

static bool same(const std::string &a, const char *b) { return lstrcmpi(a.c_str(), b) == 0; }

/* ---- Reading the groups ---------------------------------------------------- */

/* The text of a group file in our format; false when it is not one. */
static bool parse_group_text(const std::string &content, ProgmanGroup &group)
{
    std::map<std::string, std::map<std::string, std::string>> sections;   /* upper-cased names */
    std::string section, name;
    bool first = true;
    for (const W16TextLine &line : w16_split_lines(content)) {
        if (line.text.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (header_of(line.text, name)) {
            section.clear();
            for (char c : name)
                section += (char)toupper((unsigned char)c);
            if (first && section != "GROUP")
                return false;
            first = false;
            continue;
        }
        if (first)
            return false;
        size_t eq = line.text.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key;
        for (char c : w16_trim_blanks(line.text.substr(0, eq)))
            key += (char)toupper((unsigned char)c);
        sections[section].emplace(key, line.text.substr(eq + 1));
    }
    if (first || !sections["GROUP"].count("NAME"))
        return false;
    group.name = sections["GROUP"]["NAME"];
    long count = strtol(sections["GROUP"]["ITEMS"].c_str(), nullptr, 10);
    for (long i = 1; i <= count && i <= 0xFFFF; i++) {
        auto it = sections.find("ITEM" + std::to_string(i));
        if (it == sections.end())
            break;
        ProgmanItem item;
        for (int f = 0; f < ITEM_FIELDS; f++) {
            std::string key;
            for (const char *k = item_keys[f]; *k; k++)
                key += (char)toupper((unsigned char)*k);
            auto field = it->second.find(key);
            if (field != it->second.end())
                item.fields[f] = field->second;
        }
        group.items.push_back(item);
    }
    return true;
}

static bool read_group_file(const std::string &dos_file, ProgmanGroup &group)
{
    std::string host, content;
    return w16_dos_to_host(dos_file.c_str(), host) && w16_read_file(host, content) && parse_group_text(content, group);
}

/* The [Groups] section of PROGMAN.INI: its lines' range, or -1 for none. */
static void find_groups_section(const std::vector<W16TextLine> &lines, long &begin, long &end)
{
    begin = end = -1;
    std::string name;
    for (size_t i = 0; i < lines.size(); i++) {
        if (!header_of(lines[i].text, name))
            continue;
        if (begin >= 0) {
            end = (long)i;
            return;
        }
        if (same(name, "Groups"))
            begin = (long)i;
    }
    if (begin >= 0)
        end = (long)lines.size();
}

/* "GroupN": a group of the list. */
static bool is_group_key(const std::string &key)
{
    return key.size() > 5 && key.size() <= 9 && lstrcmpi(key.substr(0, 5).c_str(), "Group") == 0 &&
           key.find_first_not_of("0123456789", 5) == std::string::npos;
}

/* A line of [Groups] that the list is written from: GroupN, Order, blank. */
static bool is_group_list_line(const std::string &text)
{
    size_t eq = text.find('=');
    if (eq == std::string::npos)
        return w16_trim_blanks(text).empty();
    std::string key = w16_trim_blanks(text.substr(0, eq));
    return is_group_key(key) || same(key, "Order");
}

/* The full path of a group file as PROGMAN.INI or CreateGroup names it.
 * Program Manager runs in the Windows directory, so a path without a
 * drive lies on C: and one that does not begin at a root lies below
 * C:\WINDOWS, whatever directory the installer was started from. */
static bool group_file_path(const std::string &written, std::string &full)
{
    std::string path = written;
    if (path.size() < 2 || path[1] != ':')
        path = (!path.empty() && path[0] == '\\' ? "C:" : PROGMAN_DIR "\\") + path;
    return w16_dos_full_path(path.c_str(), full);
}

static void load_state(ProgmanState &state)
{
    std::string host, content;
    if (!w16_dos_to_host(PROGMAN_INI, host) || !w16_read_file(host, content))
        return;
    std::vector<W16TextLine> lines = w16_split_lines(content);
    long begin, end;
    find_groups_section(lines, begin, end);
    if (begin < 0)
        return;
    std::vector<int> order;
    std::map<int, std::string> files, listed;
    for (long i = begin + 1; i < end; i++) {
        const std::string &text = lines[(size_t)i].text;
        size_t eq = text.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = w16_trim_blanks(text.substr(0, eq)), value = w16_trim_blanks(text.substr(eq + 1));
        if (same(key, "Order")) {
            char *p = value.data();
            for (;;) {
                char *next;
                long n = strtol(p, &next, 10);
                if (next == p)
                    break;
                order.push_back((int)n);
                p = next;
            }
        } else if (is_group_key(key)) {
            int n = atoi(key.c_str() + 5);
            std::string full;
            if (n > 0 && !files.count(n) && group_file_path(value, full)) {
                files[n] = full;
                listed[n] = text;
            }
        }
    }
    /* The listed order first, then the groups it leaves out by number. */
    std::vector<int> numbers;
    for (int n : order)
        if (files.count(n) && std::find(numbers.begin(), numbers.end(), n) == numbers.end())
            numbers.push_back(n);
    for (auto &entry : files)
        if (std::find(numbers.begin(), numbers.end(), entry.first) == numbers.end())
            numbers.push_back(entry.first);
    for (int n : numbers) {
        ProgmanGroup group;
        group.number = n;
        group.file = files[n];
        group.listed = listed[n];
        if (!read_group_file(group.file, group)) {
            group.foreign = true;
            group.name.clear();
            group.items.clear();
        }
        state.groups.push_back(group);
    }
}

/* ---- Writing them back ----------------------------------------------------- */

static std::string group_file_text(const ProgmanGroup &group)
{
    std::string out = "[Group]\r\nName=" + group.name + "\r\nItems=" + std::to_string(group.items.size()) + "\r\n";
    for (size_t i = 0; i < group.items.size(); i++) {
        out += "\r\n[Item" + std::to_string(i + 1) + "]\r\n";
        for (int f = 0; f < ITEM_FIELDS; f++)
            out += std::string(item_keys[f]) + "=" + group.items[i].fields[f] + "\r\n";
    }
    return out;
}

/* PROGMAN.INI with the state's list of groups, made from the file's
 * content as it is (`exists`: there is such a file). */
static std::string list_text(const ProgmanState &state, bool exists, const std::string &content)
{
    std::vector<W16TextLine> lines = w16_split_lines(content);
    std::string ending = w16_new_line_ending(lines);
    if (!exists)
        lines = {W16TextLine{"[Settings]", ending}, W16TextLine{"SaveSettings=1", ending}};

    std::vector<W16TextLine> section;
    std::string order = "Order=";
    for (const ProgmanGroup &g : state.groups) {
        section.push_back(
            W16TextLine{g.listed.empty() ? "Group" + std::to_string(g.number) + "=" + g.file : g.listed, ending});
        order += " " + std::to_string(g.number);
    }
    section.push_back(W16TextLine{order, ending});

    long begin, end;
    find_groups_section(lines, begin, end);
    if (begin >= 0) {
        /* Keep the blank lines that part the section from the next one. */
        long body_end = end;
        while (body_end > begin + 1 && w16_trim_blanks(lines[(size_t)body_end - 1].text).empty())
            body_end--;
        /* Lines of the section other than the list (comments, keys of
         * other programs) stay, in front of it. */
        std::vector<W16TextLine> kept;
        for (long i = begin + 1; i < body_end; i++)
            if (!is_group_list_line(lines[(size_t)i].text))
                kept.push_back(lines[(size_t)i]);
        if (!kept.empty() && kept.back().ending.empty())
            kept.back().ending = ending;
        section.insert(section.begin(), kept.begin(), kept.end());
        lines.erase(lines.begin() + begin + 1, lines.begin() + body_end);
        lines.insert(lines.begin() + begin + 1, section.begin(), section.end());
    } else {
        w16_append_section_header(lines, "Groups", ending);
        lines.insert(lines.end(), section.begin(), section.end());
    }
    return w16_join_lines(lines);
}

static std::string progman_ini_text(const ProgmanState &state)
{
    std::string host, content;
    bool exists = w16_dos_to_host(PROGMAN_INI, host) && w16_read_file(host, content);
    return list_text(state, exists, content);
}

static bool write_dos_file(const std::string &dos_file, const std::string &content, const char *managed)
{
    std::string host;
    return w16_dos_to_host_for_write(dos_file.c_str(), "write", host) &&
           w16_write_machine_file(host, dos_file, content, managed);
}

static bool save_state(const ProgmanState &state)
{
    bool ok = true;
    for (const ProgmanGroup &g : state.groups)
        if (g.changed && !g.foreign)
            ok = write_dos_file(g.file, group_file_text(g), W16_MANAGED_GROUP) && ok;
    if (state.list_changed)
        ok = write_dos_file(PROGMAN_INI, progman_ini_text(state), W16_MANAGED_PROGMAN) && ok;
    for (const std::string &file : state.deleted_files) {
        bool reused = false;
        for (const ProgmanGroup &g : state.groups)
            reused = reused || lstrcmpi(g.file.c_str(), file.c_str()) == 0;
        std::string host;
        if (!reused && w16_dos_to_host_for_write(file.c_str(), "delete", host)) {
            if (w16_journal_recording())
                w16_journal_remove(host, file);
            unlink(host.c_str());
        }
    }
    return ok;
}

/* ---- The commands ---------------------------------------------------------- */

static int find_group(const ProgmanState &state, const std::string &name)
{
    for (size_t i = 0; i < state.groups.size(); i++)
        if (!state.groups[i].foreign && lstrcmpi(state.groups[i].name.c_str(), name.c_str()) == 0)
            return (int)i;
    return -1;
}

static bool file_in_use(const ProgmanState &state, const std::string &dos_file)
{
    for (const ProgmanGroup &g : state.groups)
        if (lstrcmpi(g.file.c_str(), dos_file.c_str()) == 0)
            return true;
    return false;
}

/* C:\WINDOWS\<NAME>.GRP from the group's name: its letters and digits,
 * upper case, at most eight; a number takes the end when that file is
 * taken already, by a group or by a file on the disk. */
static bool new_group_file(const ProgmanState &state, const std::string &name, std::string &dos_file)
{
    std::string base;
    for (char c : name)
        if (isalnum((unsigned char)c) && base.size() < GROUP_BASE_LENGTH)
            base += (char)toupper((unsigned char)c);
    if (base.empty())
        base = GROUP_DEFAULT_BASE;
    for (int n = 0; n <= GROUP_MAX_NUMBER; n++) {
        std::string suffix = n ? std::to_string(n) : "";
        std::string candidate = PROGMAN_DIR "\\" + base.substr(0, GROUP_BASE_LENGTH - suffix.size()) + suffix +
                                GROUP_EXTENSION;
        std::string host;
        if (file_in_use(state, candidate) || !w16_dos_to_host(candidate.c_str(), host))
            continue;
        if (access(host.c_str(), F_OK) == 0)
            continue;
        dos_file = candidate;
        return true;
    }
    return false;
}

static bool parse_number(const std::string &text, long low, long high, bool allow_empty)
{
    if (text.empty())
        return allow_empty;
    char *end;
    long n = strtol(text.c_str(), &end, 10);
    return *end == '\0' && !isspace((unsigned char)text[0]) && n >= low && n <= high;
}

static bool holds_line_break(const std::vector<std::string> &args)
{
    for (const std::string &a : args)
        if (a.find_first_of("\r\n") != std::string::npos)
            return true;
    return false;
}

static bool create_group(ProgmanState &state, const W16ProgmanCommand &c, std::string &error)
{
    if (c.args.empty() || c.args.size() > 2 || c.args[0].empty()) {
        error = "CreateGroup takes a name and an optional group file";
        return false;
    }
    int found = find_group(state, c.args[0]);
    if (found < 0) {
        ProgmanGroup group;
        group.name = c.args[0];
        if (c.args.size() == 2 && !c.args[1].empty()) {
            std::string host;
            struct stat st;
            size_t slash;
            if (!group_file_path(c.args[1], group.file) || !w16_dos_to_host(group.file.c_str(), host) ||
                (slash = host.rfind('/')) == std::string::npos ||
                stat(host.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                error = "not a usable group file name";
                return false;
            }
            if (file_in_use(state, group.file)) {
                error = "group file belongs to another group";
                return false;
            }
        } else if (!new_group_file(state, group.name, group.file)) {
            error = "no free group file name";
            return false;
        }
        int number = 1;
        while (std::any_of(state.groups.begin(), state.groups.end(),
                           [number](const ProgmanGroup &g) { return g.number == number; }))
            number++;
        group.number = number;
        group.changed = true;
        state.groups.push_back(group);
        state.list_changed = true;
        found = (int)state.groups.size() - 1;
    }
    if (found != state.current)
        state.replace_at = -1;
    state.current = found;
    return true;
}

static bool show_group(ProgmanState &state, const W16ProgmanCommand &c, std::string &error)
{
    if (c.args.size() != 2 || !parse_number(c.args[1], SHOW_COMMAND_MIN, SHOW_COMMAND_MAX, false)) {
        error = "ShowGroup takes a name and a show command 1-8";
        return false;
    }
    int found = find_group(state, c.args[0]);
    if (found < 0) {
        error = "no such group";
        return false;
    }
    if (found != state.current)
        state.replace_at = -1;
    state.current = found;
    return true;
}

/* The item's title when none is given: the program's file name without its
 * directory and extension. */
static std::string default_item_name(const std::string &command_line)
{
    std::string program = command_line.substr(0, command_line.find(' '));
    size_t slash = program.find_last_of("\\:");
    if (slash != std::string::npos)
        program = program.substr(slash + 1);
    return program.substr(0, program.find('.'));
}

static bool add_item(ProgmanState &state, const W16ProgmanCommand &c, std::string &error)
{
    size_t n = c.args.size();
    if (n < 1 || n == 5 || c.args[0].empty() || !parse_number(n > 3 ? c.args[3] : "", 0, 0x7FFF, true) ||
        !parse_number(n > 4 ? c.args[4] : "", -32768, 32767, true) ||
        !parse_number(n > 5 ? c.args[5] : "", -32768, 32767, true) ||
        !parse_number(n > 7 ? c.args[7] : "", 0, 0xFFFF, true) || !parse_number(n > 8 ? c.args[8] : "", 0, 1, true)) {
        error = "AddItem takes a command line[,name[,icon file[,icon index[,x,y[,directory[,hot key[,minimize]]]]]]]";
        return false;
    }
    if (state.current < 0) {
        error = "no current group";
        return false;
    }
    ProgmanItem item;
    for (size_t i = 0; i < n; i++)
        item.fields[i] = c.args[i];
    if (item.fields[ITEM_NAME].empty())
        item.fields[ITEM_NAME] = default_item_name(item.fields[ITEM_COMMAND]);
    ProgmanGroup &group = state.groups[(size_t)state.current];
    size_t at = group.items.size();
    if (state.replace_at >= 0 && (size_t)state.replace_at <= at)
        at = (size_t)state.replace_at;
    group.items.insert(group.items.begin() + (long)at, item);
    group.changed = true;
    state.replace_at = -1;
    return true;
}

/* The index of the named item in the current group, or -1 with an error. */
static int current_item(ProgmanState &state, const W16ProgmanCommand &c, std::string &error)
{
    if (c.args.size() != 1 || c.args[0].empty()) {
        error = c.name + " takes an item name";
        return -1;
    }
    if (state.current < 0) {
        error = "no current group";
        return -1;
    }
    const ProgmanGroup &group = state.groups[(size_t)state.current];
    for (size_t i = 0; i < group.items.size(); i++)
        if (lstrcmpi(group.items[i].fields[ITEM_NAME].c_str(), c.args[0].c_str()) == 0)
            return (int)i;
    error = "no such item";
    return -1;
}

static bool remove_item(ProgmanState &state, const W16ProgmanCommand &c, bool replace, std::string &error)
{
    int at = current_item(state, c, error);
    if (at < 0)
        return false;
    ProgmanGroup &group = state.groups[(size_t)state.current];
    group.items.erase(group.items.begin() + at);
    group.changed = true;
    state.replace_at = replace ? at : -1;
    return true;
}

static bool delete_group(ProgmanState &state, const W16ProgmanCommand &c, std::string &error)
{
    if (c.args.size() != 1 || c.args[0].empty()) {
        error = "DeleteGroup takes a group name";
        return false;
    }
    int found = find_group(state, c.args[0]);
    if (found < 0) {
        error = "no such group";
        return false;
    }
    state.deleted_files.push_back(state.groups[(size_t)found].file);
    state.groups.erase(state.groups.begin() + found);
    state.list_changed = true;
    if (state.current == found) {
        state.current = -1;
        state.replace_at = -1;
    } else if (state.current > found) {
        state.current--;
    }
    return true;
}

static bool exit_progman(const W16ProgmanCommand &c, std::string &error)
{
    if (c.args.size() > 1 || !parse_number(c.args.empty() ? "" : c.args[0], 0, 1, true)) {
        error = "ExitProgman takes 0 or 1";
        return false;
    }
    return true;
}

/* A command's arguments written back in the command syntax, for the trace. */
static std::string args_text(const std::vector<std::string> &args)
{
    std::string out;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string &a = args[i];
        bool quote = a.find_first_of(",)\"") != std::string::npos || (!a.empty() && (a[0] == ' ' || a.back() == ' '));
        out += (i ? "," : "") + (quote ? "\"" + a + "\"" : a);
    }
    return out;
}

/* Carries out one command on the state; false, with an error, when it
 * cannot be. *exits is set by ExitProgman. */
static bool run_command(ProgmanState &state, const W16ProgmanCommand &c, bool &exits, std::string &error)
{
    if (holds_line_break(c.args)) {
        error = "line break inside an argument";
        return false;
    }
    const char *n = c.name.c_str();
    if (lstrcmpi(n, "CreateGroup") == 0)
        return create_group(state, c, error);
    if (lstrcmpi(n, "ShowGroup") == 0)
        return show_group(state, c, error);
    if (lstrcmpi(n, "AddItem") == 0)
        return add_item(state, c, error);
    if (lstrcmpi(n, "ReplaceItem") == 0)
        return remove_item(state, c, true, error);
    if (lstrcmpi(n, "DeleteItem") == 0)
        return remove_item(state, c, false, error);
    if (lstrcmpi(n, "DeleteGroup") == 0)
        return delete_group(state, c, error);
    if (lstrcmpi(n, "ExitProgman") == 0) {
        exits = true;
        return exit_progman(c, error);
    }
    error = "unknown command " + c.name;
    return false;
}

/* Hands the groups a string changed or deleted to the mirror that keeps
 * the desktop's menu in step (shell/desktop_menu.cpp). */
static void mirror_to_desktop(const ProgmanState &state)
{
    if (!w16_desktop_entries_wanted())
        return;
    std::vector<W16MenuGroup> changed;
    for (const ProgmanGroup &g : state.groups) {
        if (!g.changed || g.foreign)
            continue;
        W16MenuGroup group{g.name, g.file, {}};
        for (const ProgmanItem &i : g.items)
            group.items.push_back({i.fields[ITEM_COMMAND], i.fields[ITEM_NAME], i.fields[ITEM_ICON_PATH],
                                   i.fields[ITEM_ICON_INDEX], i.fields[ITEM_DEF_DIR]});
        changed.push_back(group);
    }
    w16_desktop_mirror(state.deleted_files, changed);
}

/* ---- The run's record -------------------------------------------------------- */

static std::vector<std::vector<std::string>> item_fields(const std::vector<ProgmanItem> &items)
{
    std::vector<std::vector<std::string>> out;
    for (const ProgmanItem &i : items)
        out.emplace_back(i.fields, i.fields + ITEM_FIELDS);
    return out;
}

static const ProgmanGroup *group_with_file(const ProgmanState &state, const std::string &file)
{
    for (const ProgmanGroup &g : state.groups)
        if (lstrcmpi(g.file.c_str(), file.c_str()) == 0)
            return &g;
    return nullptr;
}

/* Tells the record of every group that the string made, changed or
 * deleted: before the files are written. */
static void record_groups(const ProgmanState &before, const ProgmanState &after)
{
    std::string data, config;
    if (w16_desktop_entries_wanted())
        w16_desktop_dirs(data, config);
    auto record = [&](const std::string &name, const std::string &file, const ProgmanGroup *old,
                      const ProgmanGroup *now) {
        W16GroupChange change;
        change.name = name;
        change.file = file;
        change.created = !old;
        change.deleted = !now;
        if (old)
            change.before = item_fields(old->items);
        if (now)
            change.after = item_fields(now->items);
        change.desktop_data = data;
        change.desktop_config = config;
        w16_journal_group(change);
    };
    for (const ProgmanGroup &g : after.groups)
        if (g.changed && !g.foreign)
            record(g.name, g.file, group_with_file(before, g.file), &g);
    for (const std::string &file : after.deleted_files)
        if (!group_with_file(after, file))
            if (const ProgmanGroup *old = group_with_file(before, file))
                record(old->name, old->file, old, nullptr);
}

int w16_progman_execute(const char *text, std::string &error)
{
    std::vector<W16ProgmanCommand> commands;
    if (!w16_progman_parse(text, commands, error))
        return W16_PROGMAN_FAILED;

    ProgmanState state;
    load_state(state);
    ProgmanState loaded;
    if (w16_journal_recording())
        loaded = state;
    state.current = current_group_name.empty() ? -1 : find_group(state, current_group_name);
    state.replace_at = state.current >= 0 ? pending_replace : -1;

    /* Commands behind an ExitProgman are not carried out: Program Manager
     * has gone by then. */
    bool exits = false;
    for (const W16ProgmanCommand &c : commands) {
        bool ok = run_command(state, c, exits, error);
        w16_trace("progman command=%s args=%s result=%s", c.name.c_str(), w16_quote(args_text(c.args).c_str()).c_str(),
                  ok ? "ok" : "fail");
        if (!ok)
            return W16_PROGMAN_FAILED;
        if (exits)
            break;
    }
    if (w16_journal_recording())
        record_groups(loaded, state);
    if (!save_state(state)) {
        error = "cannot write the group files";
        return W16_PROGMAN_FAILED;
    }
    mirror_to_desktop(state);
    current_group_name = state.current >= 0 ? state.groups[(size_t)state.current].name : std::string();
    pending_replace = state.replace_at;
    if (exits) {
        w16_progman_reset();
        return W16_PROGMAN_EXIT;
    }
    return W16_PROGMAN_OK;
}

/* ---- Taking a change back (install16-uninstall) ----------------------------------- */

static ProgmanItem item_of(const std::vector<std::string> &fields)
{
    ProgmanItem item;
    for (size_t f = 0; f < fields.size() && f < ITEM_FIELDS; f++)
        item.fields[f] = fields[f];
    return item;
}

static bool same_item(const ProgmanItem &a, const ProgmanItem &b)
{
    return std::equal(a.fields, a.fields + ITEM_FIELDS, b.fields);
}

/* The items of a that b does not hold, one for one. */
static std::vector<ProgmanItem> items_without(const std::vector<std::vector<std::string>> &a,
                                              const std::vector<std::vector<std::string>> &b)
{
    std::vector<ProgmanItem> rest;
    std::vector<bool> used(b.size(), false);
    for (const std::vector<std::string> &fields : a) {
        ProgmanItem item = item_of(fields);
        bool matched = false;
        for (size_t i = 0; i < b.size() && !matched; i++)
            if (!used[i] && same_item(item, item_of(b[i])))
                used[i] = matched = true;
        if (!matched)
            rest.push_back(item);
    }
    return rest;
}

/* Takes the first item equal to `item` out of the group. */
static bool take_item(ProgmanGroup &group, const ProgmanItem &item)
{
    for (size_t i = 0; i < group.items.size(); i++)
        if (same_item(group.items[i], item)) {
            group.items.erase(group.items.begin() + (long)i);
            group.changed = true;
            return true;
        }
    return false;
}

int w16_progman_put_back(const W16GroupPutBack &u, std::vector<std::pair<std::string, std::string>> &done,
                         bool dry_run)
{
    ProgmanState state;
    load_state(state);
    int at = -1;
    for (size_t i = 0; i < state.groups.size() && at < 0; i++)
        if (!state.groups[i].foreign && lstrcmpi(state.groups[i].file.c_str(), u.file.c_str()) == 0)
            at = (int)i;
    bool kept = false;
    if (!u.target_exists) {
        /* The install made the group: its items go, and the group with them
         * when nobody else's are left. */
        if (at < 0)
            return W16_PUT_BACK_ALREADY;
        ProgmanGroup &group = state.groups[(size_t)at];
        for (const std::vector<std::string> &fields : u.expected)
            if (take_item(group, item_of(fields)))
                done.emplace_back("removed", "item " + fields[ITEM_NAME] + " from group " + group.name);
        if (group.items.empty()) {
            done.emplace_back("removed", "group " + group.name);
            state.deleted_files.push_back(group.file);
            state.groups.erase(state.groups.begin() + at);
            state.list_changed = true;
        } else {
            kept = true;
        }
    } else if (at < 0) {
        /* The install deleted the group: it comes back as it was. */
        if (u.expected_exists)
            return W16_PUT_BACK_CHANGED;
        ProgmanGroup group;
        group.name = u.name;
        group.file = u.file;
        group.number = 1;
        while (std::any_of(state.groups.begin(), state.groups.end(),
                           [&group](const ProgmanGroup &g) { return g.number == group.number; }))
            group.number++;
        for (const std::vector<std::string> &fields : u.target)
            group.items.push_back(item_of(fields));
        group.changed = true;
        state.groups.push_back(group);
        state.list_changed = true;
        done.emplace_back("made again", "group " + u.name);
    } else {
        ProgmanGroup &group = state.groups[(size_t)at];
        for (const ProgmanItem &item : items_without(u.expected, u.target))
            if (take_item(group, item))
                done.emplace_back("removed", "item " + item.fields[ITEM_NAME] + " from group " + group.name);
        std::vector<ProgmanItem> removed = items_without(u.target, u.expected);
        for (size_t k = 0; k < u.target.size(); k++) {
            ProgmanItem item = item_of(u.target[k]);
            bool was_removed = std::any_of(removed.begin(), removed.end(),
                                           [&item](const ProgmanItem &r) { return same_item(r, item); });
            bool there = std::any_of(group.items.begin(), group.items.end(),
                                     [&item](const ProgmanItem &i) { return same_item(i, item); });
            if (!was_removed || there)
                continue;
            group.items.insert(group.items.begin() + (long)std::min(k, group.items.size()), item);
            group.changed = true;
            done.emplace_back("put back", "item " + item.fields[ITEM_NAME] + " into group " + group.name);
        }
    }
    if (done.empty())
        return kept ? W16_PUT_BACK_CHANGED : W16_PUT_BACK_ALREADY;
    if (dry_run)
        return kept ? W16_PUT_BACK_CHANGED : W16_PUT_BACK_DONE;
    if (!save_state(state))
        return W16_PUT_BACK_FAILED;
    mirror_to_desktop(state);
    return kept ? W16_PUT_BACK_CHANGED : W16_PUT_BACK_DONE;
}

bool w16_progman_group_text_same(const std::string &a, const std::string &b)
{
    ProgmanGroup ga, gb;
    if (!parse_group_text(a, ga) || !parse_group_text(b, gb))
        return a == b;
    return ga.name == gb.name && ga.items.size() == gb.items.size() &&
           std::equal(ga.items.begin(), ga.items.end(), gb.items.begin(), same_item);
}

/* PROGMAN.INI as it means: its lines without blank ones and without
 * sections that hold nothing, the order as its numbers. */
static std::vector<std::string> list_meaning(const std::string &content)
{
    std::vector<std::string> out;
    std::string name, pending_header;
    for (const W16TextLine &line : w16_split_lines(content)) {
        if (w16_trim_blanks(line.text).empty())
            continue;
        if (header_of(line.text, name)) {
            pending_header = line.text;
            continue;
        }
        if (!pending_header.empty())
            out.push_back(pending_header);
        pending_header.clear();
        size_t eq = line.text.find('=');
        if (eq != std::string::npos && same(w16_trim_blanks(line.text.substr(0, eq)), "Order")) {
            std::string numbers = "Order=";
            const char *p = line.text.c_str() + eq + 1;
            for (;;) {
                char *next;
                long n = strtol(p, &next, 10);
                if (next == p)
                    break;
                numbers += " " + std::to_string(n);
                p = next;
            }
            out.push_back(numbers);
        } else {
            out.push_back(line.text);
        }
    }
    return out;
}

bool w16_progman_list_same(const std::string &a, const std::string &b) { return list_meaning(a) == list_meaning(b); }

bool w16_progman_list_empty(const std::string &content)
{
    std::vector<std::string> meaning = list_meaning(content);
    return meaning.empty() || meaning == list_meaning(list_text(ProgmanState(), false, ""));
}

bool w16_progman_group_listed(const std::string &dos_file)
{
    ProgmanState state;
    load_state(state);
    return group_with_file(state, dos_file) != nullptr;
}
