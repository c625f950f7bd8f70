/*
 * uninstall_fixture.cpp: the shared pieces of the uninstall tests (see
 * uninstall_fixture.h).
 */
#include "uninstall_fixture.h"

#include "platform/journal/record_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <strings.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Gives the tests a way to run the uninstaller and to judge what it left behind. A test takes a
// `Machine` with `machine_of` before an install and another after the undo, and `differences`
// turns the two into text that is empty when they match. `check_records` has an outside script
// validate the records together with the output of a `--list --json` run. Tests that alter a
// record by hand pass its lines through `rechecked`, then `write_record_lines`. The rest puts
// files on drive C, to be written before the first snapshot so that they count as the starting
// state.
RunResult uninstall(Scenario &s, const std::vector<std::string> &arguments,
                    const std::vector<std::pair<std::string, std::string>> &environment)
{
    RunOptions options;
    options.arguments = arguments;
    options.environment = environment;
    return s.run(I16_UNINSTALL, options);
}

/* files_only: the directories are left out (the desktop's own, which
 * stay when the last entry in them goes). */
static void walk(const std::string &root, const std::string &name, const std::string &skip, bool files_only,
                 Machine &machine)
{
    std::error_code ec;
    // A root that doesn't exist adds nothing, so a missing directory compares equal to one without
    // files when files_only is set.
    if (!fs::exists(fs::symlink_status(root, ec)))
        return;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::string path = it->path().string();
        if (!skip.empty() && path.compare(0, skip.size(), skip) == 0) {
            // Recursion is switched off at the skipped directory itself, so nothing below it is
            // visited.
            if (it->is_directory(ec) && path.size() == skip.size())
                it.disable_recursion_pending();
            continue;
        }
        // lstat, not stat: a link is recorded as a link, even when its target is missing.
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            continue;
        char mode[16];
        snprintf(mode, sizeof mode, "%04o", (unsigned)(st.st_mode & 07777));
        // The root is replaced by a short name: with root /tmp/a and name "prefix",
        // /tmp/a/drive_c/X becomes prefix/drive_c/X.
        std::string key = name + path.substr(root.size());
        if (S_ISLNK(st.st_mode))
            machine[key] = "link -> " + fs::read_symlink(path, ec).string();
        else if (S_ISDIR(st.st_mode)) {
            // No time is noted for a directory, because making and removing an entry in it changes
            // that time even when everything is put back.
            if (!files_only)
                machine[key] = std::string("directory ") + mode;
        }
        else
            machine[key] = std::string("file ") + mode + " " + std::to_string((long long)st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec) + " " + read_host_file(path);
    }
}

Machine machine_of(const Scenario &s)
{
    Machine machine;
    // The records are left out because they stay, marked undone, after an undo and would show up
    // as a difference.
    walk(s.prefix(), "prefix", s.prefix() + "/install16", false, machine);
    walk(s.root() + "/.local/share", "data", "", true, machine);
    walk(s.root() + "/.config", "config", "", true, machine);
    return machine;
}

// Cuts only what is printed, as a value holds a file's whole content; the comparison itself uses
// the full values.
static std::string summary(const std::string &value)
{
    return value.size() > 100 ? value.substr(0, 100) + "..." : value;
}

std::string differences(const Machine &before, const Machine &after)
{
    std::string out;
    for (const auto &[path, value] : before) {
        auto it = after.find(path);
        if (it == after.end())
            out += "gone: " + path + "\n";
        else if (it->second != value)
            out += "changed: " + path + "\n  was " + summary(value) + "\n  now " + summary(it->second) + "\n";
    }
    // The first loop sees only paths that were there before, so added ones need this second pass.
    for (const auto &[path, value] : after)
        if (!before.count(path))
            out += "new: " + path + " " + summary(value) + "\n";
    return out;
}

RecordCheck check_records(Scenario &s)
{
    RecordCheck check;
    RunResult listing = uninstall(s, {"--list", "--json"});
    std::string listing_path = s.root() + "/listing.json", errors = s.root() + "/records.problems";
    // The temporary stream is closed at the end of this statement, so the listing is complete
    // before the script opens it.
    std::ofstream(listing_path) << listing.out;
    std::string command = std::string("/usr/bin/python3 ") + I16_CHECK_RECORDS + " " + I16_RECORD_SCHEMA + " " +
                          I16_LIST_SCHEMA + " '" + listing_path + "' '" + s.prefix() + "' 2>'" + errors + "'";
    FILE *p = popen(command.c_str(), "r");
    if (!p) {
        check.problems = "cannot run check_records.py";
        return check;
    }
    char line[65536];
    while (fgets(line, sizeof line, p)) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        check.kinds.push_back(text);
    }
    // pclose waits for the script to end, so its error file is read only after this. A failed
    // listing makes the check invalid even if the script accepts the records.
    check.valid = pclose(p) == 0 && listing.exit_code == 0;
    check.problems = read_host_file(errors) + listing.err;
    return check;
}

std::string record_dir(const Scenario &s, int number)
{
    return s.prefix() + "/install16/installs/" + std::to_string(number);
}

std::string record_file(const Scenario &s, int number) { return record_dir(s, number) + "/record.jsonl"; }

// For a line holding "store":"7" in record 2 the result is PREFIX/install16/installs/2/undo/7; a
// line without the member gives an empty string.
std::string store_of(const Scenario &s, int number, const std::string &line)
{
    const std::string member = "\"store\":\"";
    size_t at = line.find(member);
    if (at == std::string::npos)
        return "";
    at += member.size();
    return record_dir(s, number) + "/undo/" + line.substr(at, line.find('"', at) - at);
}

void write_record_lines(const Scenario &s, int number, const std::vector<std::string> &lines)
{
    std::ofstream out(record_file(s, number), std::ios::binary | std::ios::trunc);
    for (const std::string &line : lines)
        out << line << "\n";
}

// Each check is computed from the previous line's new check and the line's own text, so the lines
// must be complete and in file order. The first line starts from an empty check.
std::vector<std::string> rechecked(std::vector<std::string> lines)
{
    std::string previous;
    for (std::string &line : lines) {
        // The last occurrence is taken, and everything from there on is replaced, so the check has
        // to be the final member of its line.
        size_t at = line.rfind(W16_RECORD_CHECK_MEMBER);
        std::string check = w16_record_check(previous, line.substr(0, at));
        line = line.substr(0, at) + W16_RECORD_CHECK_MEMBER + check + "\"}";
        previous = check;
    }
    return lines;
}

void write_dos_file(const Scenario &s, const std::string &dos_path, const std::string &content)
{
    /* Below drive C, each directory found without regard to case, as DOS
     * finds it, or made as written. */
    std::string dir = s.prefix() + "/drive_c", rest = dos_path.substr(3);
    // Takes one directory per round: WINDOWS\SYSTEM\A.DLL goes through WINDOWS, then SYSTEM, and
    // leaves A.DLL in `rest` as the file name, used as written.
    for (size_t slash; (slash = rest.find('\\')) != std::string::npos; rest = rest.substr(slash + 1)) {
        std::string name = rest.substr(0, slash), found;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(dir, ec))
            if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0)
                found = e.path().filename().string();
        dir += "/" + (found.empty() ? name : found);
        fs::create_directories(dir);
    }
    std::ofstream(dir + "/" + rest, std::ios::binary | std::ios::trunc) << content;
}

static void write_windows_file(const Scenario &s, const std::string &name, const std::string &content)
{
    write_dos_file(s, "C:\\WINDOWS\\" + name, content);
}

void add_windows_settings(Scenario &s)
{
    // [Extensions] comes last and its final line is unterminated, so an entry appended there needs
    // a line end first, which an undo must take out again to restore the same bytes.
    write_windows_file(s, "WIN.INI",
                       "[windows]\r\nload=\r\nrun=\r\n\r\n; what opens which document\r\n[Extensions]\r\n"
                       "txt=notepad.exe ^.txt\r\nwri=write.exe ^.wri");
    write_windows_file(s, "REGDB.REG", "REGEDIT\r\nHKEY_CLASSES_ROOT\\.txt = txtfile\r\n"
                                       "HKEY_CLASSES_ROOT\\txtfile = Text Document\r\n");
    // Group1 names the MAIN.GRP written next, so the two files belong together.
    write_windows_file(s, "PROGMAN.INI", "[Settings]\r\nWindow=60 28 565 388 1\r\nSaveSettings=1\r\n\r\n"
                                         "[Groups]\r\nGroup1=MAIN.GRP\r\nOrder= 1\r\n");
    write_windows_file(s, "MAIN.GRP", "[Group]\r\nName=Main\r\nItems=1\r\n\r\n[Item1]\r\nCommand=NOTEPAD.EXE\r\n"
                                      "Name=Notepad\r\nIconPath=\r\nIconIndex=\r\nX=-1\r\nY=-1\r\nDefDir=\r\nHotKey=\r\n"
                                      "Minimize=\r\n");
}

std::vector<std::pair<std::string, std::string>> desktop_entries_on(void)
{
    return {{"W16_DESKTOP_ENTRIES", "1"}};
}
