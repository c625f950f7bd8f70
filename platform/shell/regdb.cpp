/*
 * regdb.cpp: the registration database (RegSetValue, RegQueryValue).
 *
 * The database is the text file C:\WINDOWS\REGDB.REG in the import format
 * of the Windows 3.1 registration editor:
 *
 *   REGEDIT
 *   HKEY_CLASSES_ROOT\txtfile = Text File
 *   HKEY_CLASSES_ROOT\txtfile\shell\open\command = notepad.exe %1
 *
 * Format notes:
 * - The first line is "REGEDIT"; a file that begins otherwise is no
 *   database, and is neither read nor changed (ERROR_BADDB).
 * - A key line is the root name, a backslash and the key path, then " = "
 *   and the value up to the end of the line. The first "=" ends the key, so
 *   a key cannot hold one; blanks in front of it are not part of the key,
 *   one blank behind it is not part of the value. A line without "=" names
 *   a key without a value. "HKEY_CLASSES_ROOT = value" is the root's own.
 * - A key exists when a line names it or a key below it. When several lines
 *   name one key, the last one counts, as in an import.
 * - Every other line (blank lines, comments, other roots) is kept as it is.
 *
 * Keys match without regard to case. A set rewrites the value of the line
 * that counts, keeping that line's spelling of the key, or appends a line;
 * the file is then written whole to a temporary file and renamed into
 * place. New files and lines end in CR LF unless the file's first line ends
 * otherwise (LF or CR alone). The length argument of RegSetValue is not
 * used (the value is a zero-terminated text), as in Windows 3.1.
 */
#include "../journal/journal.h"
#include "../journal/put_back.h"
#include "../kernel/kernel_internal.h"
#include "../trace.h"

#include <cstring>
#include <sys/stat.h>
#include <vector>

#define REGDB_FILE "C:\\WINDOWS\\REGDB.REG"
#define REGDB_SIGNATURE "REGEDIT"
#define REGDB_ROOT "HKEY_CLASSES_ROOT"
#define REGDB_ROOT_LENGTH 17

/* The key path and value of a line of the root; false for other lines.
 * key_end is where the key's text ends in the line (for a rewrite). */
static bool key_line(const std::string &text, std::string &key, std::string &value, size_t &key_end)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || text.size() - at < REGDB_ROOT_LENGTH ||
        lstrcmpi(text.substr(at, REGDB_ROOT_LENGTH).c_str(), REGDB_ROOT) != 0)
        return false;
    at += REGDB_ROOT_LENGTH;
    size_t eq = text.find('=', at);
    std::string path = text.substr(at, eq == std::string::npos ? std::string::npos : eq - at);
    size_t keep = path.find_last_not_of(" \t");
    path = keep == std::string::npos ? std::string() : path.substr(0, keep + 1);
    if (!path.empty() && path[0] != '\\')
        return false;   /* HKEY_CLASSES_ROOTX: another name */
    key = path.empty() ? path : path.substr(1);
    key_end = at + path.size();
    value.clear();
    if (eq != std::string::npos) {
        value = text.substr(eq + 1);
        if (!value.empty() && value[0] == ' ')
            value.erase(0, 1);
    }
    return true;
}

/* A key path that can stand in a line: no empty component, no "=", no line
 * break. The empty path is the root. */
static bool valid_key(const char *key)
{
    std::string k = key ? key : "";
    if (k.empty())
        return true;
    if (k.find_first_of("=\r\n") != std::string::npos || k[0] == '\\' || k.back() == '\\' ||
        k.find("\\\\") != std::string::npos || k[0] == ' ' || k.back() == ' ' || k.back() == '\t')
        return false;
    return true;
}

/* Reads the database's lines; ERROR_SUCCESS with no lines when the file
 * does not exist yet. */
static LONG read_database(std::vector<W16TextLine> &lines, std::string &host, bool &exists)
{
    lines.clear();
    exists = false;
    if (!w16_dos_to_host(REGDB_FILE, host))
        return ERROR_CANTOPEN;
    struct stat st;
    if (stat(host.c_str(), &st) != 0)
        return ERROR_SUCCESS;
    exists = true;
    std::string content;
    if (!S_ISREG(st.st_mode) || !w16_read_file(host, content))
        return ERROR_CANTREAD;
    lines = w16_split_lines(content);
    std::string first = lines.empty() ? "" : lines[0].text;
    size_t end = first.find_last_not_of(" \t");
    first = end == std::string::npos ? "" : first.substr(0, end + 1);
    return lstrcmpi(first.c_str(), REGDB_SIGNATURE) == 0 ? ERROR_SUCCESS : ERROR_BADDB;
}

/* Index of the line that counts for the key, or -1. */
static long find_key(const std::vector<W16TextLine> &lines, const char *key)
{
    long found = -1;
    std::string k, v;
    size_t end;
    for (size_t i = 1; i < lines.size(); i++)
        if (key_line(lines[i].text, k, v, end) && lstrcmpi(k.c_str(), key) == 0)
            found = (long)i;
    return found;
}

static LONG set_value(HKEY key, LPCSTR sub_key, DWORD type, LPCSTR value)
{
    if (key != HKEY_CLASSES_ROOT || !valid_key(sub_key))
        return ERROR_BADKEY;
    if (type != REG_SZ || !value || strpbrk(value, "\r\n"))
        return ERROR_INVALID_PARAMETER;
    const char *path = sub_key ? sub_key : "";

    std::vector<W16TextLine> lines;
    std::string host;
    bool exists;
    LONG result = read_database(lines, host, exists);
    if (result != ERROR_SUCCESS)
        return result;
    std::string ending = w16_new_line_ending(lines);
    if (!exists)
        lines.push_back(W16TextLine{REGDB_SIGNATURE, ending});

    long at = find_key(lines, path);
    std::string old_line = at >= 0 ? lines[(size_t)at].text : std::string();
    if (at >= 0) {
        std::string k, v;
        size_t key_end;
        key_line(lines[(size_t)at].text, k, v, key_end);
        if (v == value && lines[(size_t)at].text.find('=') != std::string::npos)
            return ERROR_SUCCESS;
        lines[(size_t)at].text = lines[(size_t)at].text.substr(0, key_end) + " = " + value;
    } else {
        if (lines.back().ending.empty())
            lines.back().ending = ending;
        lines.push_back(W16TextLine{std::string(REGDB_ROOT) + (path[0] ? "\\" : "") + path + " = " + value, ending});
    }
    struct stat st;
    if (exists && stat(host.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
        return ERROR_ACCESS_DENIED;
    if (!w16_dos_to_host_for_write(REGDB_FILE, "regdb", host))
        return ERROR_ACCESS_DENIED;
    if (w16_journal_recording()) {
        const std::string &new_line = lines[at >= 0 ? (size_t)at : lines.size() - 1].text;
        w16_journal_registry(host, REGDB_FILE, path, at >= 0, old_line, new_line);
    }
    return w16_write_machine_file(host, REGDB_FILE, w16_join_lines(lines), W16_MANAGED_REGISTRY) ? ERROR_SUCCESS
                                                                                               : ERROR_CANTWRITE;
}

LONG RegSetValue(HKEY key, LPCSTR sub_key, DWORD type, LPCSTR value, DWORD)
{
    LONG result = set_value(key, sub_key, type, value);
    w16_trace("regsetvalue key=%s value=%s result=%ld", w16_quote(sub_key ? sub_key : "").c_str(),
              value ? w16_quote(value).c_str() : "null", (long)result);
    return result;
}

LONG RegQueryValue(HKEY key, LPCSTR sub_key, LPSTR value, LONG *length)
{
    if (key != HKEY_CLASSES_ROOT || !valid_key(sub_key))
        return ERROR_BADKEY;
    if (!length)
        return ERROR_INVALID_PARAMETER;
    const char *path = sub_key ? sub_key : "";
    std::vector<W16TextLine> lines;
    std::string host;
    bool exists;
    LONG result = read_database(lines, host, exists);
    if (result != ERROR_SUCCESS)
        return result;

    std::string text;
    long at = find_key(lines, path);
    if (at >= 0) {
        std::string k;
        size_t end;
        key_line(lines[(size_t)at].text, k, text, end);
    } else if (path[0]) {
        /* A key named only by the keys below it exists, without a value. */
        std::string prefix = std::string(path) + "\\", k, v;
        size_t end;
        bool below = false;
        for (size_t i = 1; i < lines.size() && !below; i++)
            below = key_line(lines[i].text, k, v, end) && k.size() > prefix.size() &&
                    lstrcmpi(k.substr(0, prefix.size()).c_str(), prefix.c_str()) == 0;
        if (!below)
            return ERROR_BADKEY;
    }
    if (!value) {
        *length = (LONG)text.size() + 1;
        return ERROR_SUCCESS;
    }
    if (*length <= 0)
        return ERROR_INVALID_PARAMETER;
    size_t copied = text.size() < (size_t)*length - 1 ? text.size() : (size_t)*length - 1;
    memcpy(value, text.data(), copied);
    value[copied] = '\0';
    *length = (LONG)copied + 1;
    return ERROR_SUCCESS;
}

/* ---- Taking a set back (install16-uninstall) ---------------------------------------- */

int w16_registry_put_back(const std::string &host, const std::string &key, const W16MaybeLine &expected,
                          const W16MaybeLine &target, bool dry_run)
{
    std::vector<W16TextLine> lines;
    struct stat st;
    if (lstat(host.c_str(), &st) == 0) {
        std::string content;
        if (!w16_read_file(host, content))
            return W16_PUT_BACK_FAILED;
        lines = w16_split_lines(content);
    }
    long at = find_key(lines, key.c_str());
    bool now_present = at >= 0;
    const std::string now = now_present ? lines[(size_t)at].text : std::string();
    auto holds = [&](const W16MaybeLine &line) {
        return line.present ? now_present && now == line.text : !now_present;
    };
    if (holds(target))
        return W16_PUT_BACK_ALREADY;
    if (!holds(expected))
        return W16_PUT_BACK_CHANGED;
    std::string ending = w16_new_line_ending(lines);
    if (!target.present) {
        lines.erase(lines.begin() + at);
    } else if (now_present) {
        lines[(size_t)at].text = target.text;
    } else {
        if (lines.empty())
            lines.push_back(W16TextLine{REGDB_SIGNATURE, ending});
        if (lines.back().ending.empty())
            lines.back().ending = ending;
        lines.push_back(W16TextLine{target.text, ending});
    }
    if (dry_run)
        return W16_PUT_BACK_DONE;
    return w16_write_file_atomic(host, w16_join_lines(lines)) ? W16_PUT_BACK_DONE : W16_PUT_BACK_FAILED;
}

/* The database as it means: its lines without blank ones. */
static std::vector<std::string> database_meaning(const std::string &content)
{
    std::vector<std::string> out;
    for (const W16TextLine &line : w16_split_lines(content))
        if (!w16_trim_blanks(line.text).empty())
            out.push_back(line.text);
    return out;
}

bool w16_registry_same_meaning(const std::string &a, const std::string &b)
{
    return database_meaning(a) == database_meaning(b);
}

bool w16_registry_empty(const std::string &content)
{
    std::vector<std::string> meaning = database_meaning(content);
    return meaning.empty() ||
           (meaning.size() == 1 && lstrcmpi(w16_trim_blanks(meaning[0]).c_str(), REGDB_SIGNATURE) == 0);
}
