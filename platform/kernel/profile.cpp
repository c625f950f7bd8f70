/*
 * profile.cpp: INI files (GetProfileString, GetPrivateProfileString,
 * WriteProfileString, WritePrivateProfileString).
 *
 * A file keeps the Windows format and everything a write does not touch:
 * comments, blank lines, the order and spelling of sections and keys, and its
 * line endings, CR LF, LF or CR alone, each line its own (new lines follow
 * the file's first line ending, CR LF for a new file). Sections and keys
 * match without regard to case; the first of several equal sections or keys
 * is the one read and written. A file name without a directory lies in the
 * Windows directory; WIN.INI is the profile of the Profile calls. A write
 * with a null value deletes the key, with a null key the section; the whole
 * file is then written to a temporary file and renamed into place. Section,
 * key and value all null is the cache flush, which succeeds and does nothing;
 * any other write with a null section fails. Reading trims the spaces around
 * a value and one pair of quotes that encloses it, as Windows does.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../journal/journal.h"
#include "../journal/put_back.h"
#include "../trace.h"

#include <cstring>
#include <sys/stat.h>
#include <vector>

/* A section header's name, or false when the line is none. */
static bool section_name(const W16TextLine &line, std::string &name)
{
    std::string t = w16_trim_blanks(line.text);
    if (t.empty() || t[0] != '[')
        return false;
    size_t close = t.find(']');
    name = w16_trim_blanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

/* A key line's key and raw value, or false (comment, header, other text). */
static bool key_line(const W16TextLine &line, std::string &key, std::string &value)
{
    std::string t = w16_trim_blanks(line.text);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    size_t eq = line.text.find('=');
    if (eq == std::string::npos)
        return false;
    key = w16_trim_blanks(line.text.substr(0, eq));
    value = line.text.substr(eq + 1);
    return !key.empty();
}

static bool same_name(const std::string &a, const char *b) { return w16_compare_nocase(a.c_str(), b) == 0; }

/* Index of the first header of the section, or -1. */
static long find_section(const std::vector<W16TextLine> &lines, const char *section)
{
    std::string name;
    for (size_t i = 0; i < lines.size(); i++)
        if (section_name(lines[i], name) && same_name(name, section))
            return (long)i;
    return -1;
}

/* One past the section's last line: the next header or the end. */
static size_t section_end(const std::vector<W16TextLine> &lines, long header)
{
    std::string name;
    size_t i = (size_t)header + 1;
    while (i < lines.size() && !section_name(lines[i], name))
        i++;
    return i;
}

static long find_key(const std::vector<W16TextLine> &lines, long header, const char *key, std::string *value)
{
    std::string k, v;
    for (size_t i = (size_t)header + 1, end = section_end(lines, header); i < end; i++) {
        if (key_line(lines[i], k, v) && same_name(k, key)) {
            if (value)
                *value = v;
            return (long)i;
        }
    }
    return -1;
}

/* The DOS path of a profile file: a name without a directory lies in the
 * Windows directory. */
static std::string profile_name(LPCSTR file)
{
    std::string name = file;
    if (name.find('\\') == std::string::npos && name.find(':') == std::string::npos)
        name = W16_WINDOWS_DIR "\\" + name;
    return name;
}

/* The profile file's full DOS path and host path. */
static bool resolve_profile(LPCSTR file, std::string &dos, std::string &host)
{
    if (!file || !*file)
        return false;
    std::string name = profile_name(file);
    return w16_dos_full_path(name.c_str(), dos) && w16_dos_to_host(name.c_str(), host);
}

/* Whether a profile file that could not be mapped lies on an image drive
 * (`parsed` then holds its path). */
static bool profile_on_image(LPCSTR file, W16DosPath &parsed)
{
    return file && *file && w16_parse_dos_path(profile_name(file).c_str(), parsed) &&
           w16_is_image_drive(parsed.drive);
}

static std::string value_as_read(const std::string &raw)
{
    std::string v = w16_trim_blanks(raw);
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        v = v.substr(1, v.size() - 2);
    return v;
}

/* Copies a list of names, each terminated, with a second terminator at the
 * end; a list too long is cut and ends with two terminators, and the answer
 * is then size - 2, as Windows gives it. */
static int copy_list(const std::vector<std::string> &names, LPSTR buffer, int size)
{
    if (size < 2) {
        if (size == 1)
            buffer[0] = '\0';
        return 0;
    }
    size_t limit = (size_t)size - 2, used = 0;  /* room for text before the final two terminators */
    for (const std::string &n : names) {
        if (used + n.size() > limit) {
            size_t part = limit - used;
            memcpy(buffer + used, n.data(), part);
            buffer[limit] = '\0';
            buffer[limit + 1] = '\0';
            return size - 2;
        }
        memcpy(buffer + used, n.data(), n.size());
        used += n.size();
        buffer[used++] = '\0';
        if (used > limit) {
            buffer[limit] = '\0';
            buffer[limit + 1] = '\0';
            return size - 2;
        }
    }
    buffer[used] = '\0';
    if (used == 0)
        buffer[1] = '\0';  /* an empty list is two terminators too */
    return (int)used;
}

int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, int size, LPCSTR file)
{
    if (!buffer || size <= 0)
        return 0;
    std::string dos, host, content;
    std::vector<W16TextLine> lines;
    W16DosPath parsed;
    if (resolve_profile(file, dos, host) ? w16_read_file(host, content)
                                         : profile_on_image(file, parsed) && w16_image_read_file(parsed, content))
        lines = w16_split_lines(content);

    if (!section || !key) {
        std::vector<std::string> names;
        std::string name, k, v;
        if (!section) {
            for (const W16TextLine &l : lines)
                if (section_name(l, name))
                    names.push_back(name);
        } else if (long header = find_section(lines, section); header >= 0) {
            for (size_t i = (size_t)header + 1, end = section_end(lines, header); i < end; i++)
                if (key_line(lines[i], k, v))
                    names.push_back(k);
        }
        return copy_list(names, buffer, size);
    }

    std::string value;
    long header = find_section(lines, section);
    if (header >= 0 && find_key(lines, header, key, &value) >= 0) {
        value = value_as_read(value);
    } else {
        value = default_value ? default_value : "";
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
    }
    lstrcpyn(buffer, value.c_str(), size);
    return lstrlen(buffer);
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer, int size)
{
    return GetPrivateProfileString(section, key, default_value, buffer, size, "WIN.INI");
}

/* Applies one write to the lines; false when nothing changes. */
static bool apply_write(std::vector<W16TextLine> &lines, LPCSTR section, LPCSTR key, LPCSTR value,
                        const std::string &ending)
{
    long header = find_section(lines, section);
    if (!key) {
        if (header < 0)
            return false;
        lines.erase(lines.begin() + header, lines.begin() + (long)section_end(lines, header));
        return true;
    }
    long at = header >= 0 ? find_key(lines, header, key, nullptr) : -1;
    if (!value) {
        if (at < 0)
            return false;
        lines.erase(lines.begin() + at);
        return true;
    }
    if (at >= 0) {
        std::string k, v;
        key_line(lines[(size_t)at], k, v);
        std::string text = k + "=" + value;
        if (text == lines[(size_t)at].text)
            return false;
        lines[(size_t)at].text = text;
        return true;
    }
    W16TextLine entry{std::string(key) + "=" + value, ending};
    if (header >= 0) {
        /* After the section's last non-blank line. */
        size_t pos = section_end(lines, header);
        while (pos > (size_t)header + 1 && w16_trim_blanks(lines[pos - 1].text).empty())
            pos--;
        if (lines[pos - 1].ending.empty())
            lines[pos - 1].ending = ending;
        lines.insert(lines.begin() + (long)pos, entry);
        return true;
    }
    w16_append_section_header(lines, section, ending);
    lines.push_back(entry);
    return true;
}

/* Tells the run's record what a write changes: the key's line before and
 * after, or the lines of a section it deletes. */
static void record_write(const std::string &host, const std::string &dos, const std::vector<W16TextLine> &before,
                         const std::vector<W16TextLine> &after, LPCSTR section, LPCSTR key)
{
    W16ProfileChange change;
    change.host = host;
    change.dos = dos;
    change.section = section;
    long header = find_section(before, section);
    if (!key) {
        change.whole_section = true;
        change.old_section_index = header;
        for (size_t i = (size_t)header, end = section_end(before, header); i < end; i++)
            change.old_section.push_back(before[i].text + before[i].ending);
    } else {
        change.key = key;
        long at = header >= 0 ? find_key(before, header, key, nullptr) : -1;
        if ((change.had_line = at >= 0)) {
            change.old_line = before[(size_t)at].text;
            change.old_index = at - header;
        }
        long new_header = find_section(after, section);
        long new_at = new_header >= 0 ? find_key(after, new_header, key, nullptr) : -1;
        if ((change.has_line = new_at >= 0))
            change.new_line = after[(size_t)new_at].text;
    }
    w16_journal_profile(change);
}

static std::string trace_text(LPCSTR text) { return text ? w16_quote(text) : std::string("null"); }

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    std::string dos, host;
    bool resolved = resolve_profile(file, dos, host);
    w16_trace("profile file=%s section=%s key=%s value=%s", w16_quote(resolved ? dos.c_str() : (file ? file : ""))
              .c_str(), trace_text(section).c_str(), trace_text(key).c_str(), trace_text(value).c_str());
    /* Every argument null: Windows flushes its cache of the file, which
     * succeeds; every write here goes straight to the file. A null section
     * with anything else names nothing to write: it fails. */
    if (!section && !key && !value)
        return TRUE;
    if (!section)
        return FALSE;
    if (!resolved) {
        W16DosPath parsed;
        if (profile_on_image(file, parsed))
            w16_image_refuse(parsed, "profile");
        return FALSE;
    }
    if (!w16_dos_to_host_for_write(dos.c_str(), "profile", host))
        return FALSE;
    std::string content;
    struct stat st;
    bool exists = stat(host.c_str(), &st) == 0;
    if (exists && (!S_ISREG(st.st_mode) || !w16_read_file(host, content)))
        return FALSE;
    std::vector<W16TextLine> lines = w16_split_lines(content);
    std::vector<W16TextLine> before;
    if (w16_journal_recording())
        before = lines;
    if (!apply_write(lines, section, key, value, w16_new_line_ending(lines)))
        return TRUE;
    if (exists && w16_host_read_only(host))
        return FALSE;
    if (w16_journal_recording())
        record_write(host, dos, before, lines, section, key);
    return w16_write_machine_file(host, dos, w16_join_lines(lines), W16_MANAGED_INI) ? TRUE : FALSE;
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value)
{
    return WritePrivateProfileString(section, key, value, "WIN.INI");
}

/* ---- Taking a write back (install16-uninstall) ------------------------------------ */

static bool same_line(const std::string *now, const W16MaybeLine &line)
{
    return now ? line.present && *now == line.text : !line.present;
}

/* The file's lines, none for a file that does not exist; false when it
 * cannot be read. */
static bool read_lines(const std::string &host, std::vector<W16TextLine> &lines)
{
    std::string content;
    struct stat st;
    lines.clear();
    if (lstat(host.c_str(), &st) != 0)
        return true;
    if (!w16_read_file(host, content))
        return false;
    lines = w16_split_lines(content);
    return true;
}

/* Puts lines in at pos, giving the line in front of them an ending. */
static void insert_lines(std::vector<W16TextLine> &lines, size_t pos, const std::vector<W16TextLine> &add,
                         const std::string &ending)
{
    if (pos > 0 && lines[pos - 1].ending.empty())
        lines[pos - 1].ending = ending;
    lines.insert(lines.begin() + (long)pos, add.begin(), add.end());
}

int w16_profile_put_back(const std::string &host, const std::string &section, const std::string &key,
                         const W16MaybeLine &expected, const W16MaybeLine &target, long target_index, bool dry_run)
{
    std::vector<W16TextLine> lines;
    if (!read_lines(host, lines))
        return W16_PUT_BACK_FAILED;
    long header = find_section(lines, section.c_str());
    long at = header >= 0 ? find_key(lines, header, key.c_str(), nullptr) : -1;
    const std::string *now = at >= 0 ? &lines[(size_t)at].text : nullptr;
    if (same_line(now, target))
        return W16_PUT_BACK_ALREADY;
    if (!same_line(now, expected))
        return W16_PUT_BACK_CHANGED;
    std::string ending = w16_new_line_ending(lines);
    if (!target.present) {
        lines.erase(lines.begin() + at);
    } else if (at >= 0) {
        lines[(size_t)at].text = target.text;
    } else {
        if (header < 0) {
            w16_append_section_header(lines, section, ending);
            header = (long)lines.size() - 1;
        }
        /* Where it stood, but among the section's lines: not behind the
         * blank lines that part it from the next section. */
        size_t end = section_end(lines, header);
        while (end > (size_t)header + 1 && w16_trim_blanks(lines[end - 1].text).empty())
            end--;
        size_t pos = (size_t)header + (size_t)(target_index > 0 ? target_index : 1);
        insert_lines(lines, pos < end ? pos : end, {W16TextLine{target.text, ending}}, ending);
    }
    if (dry_run)
        return W16_PUT_BACK_DONE;
    return w16_write_file_atomic(host, w16_join_lines(lines)) ? W16_PUT_BACK_DONE : W16_PUT_BACK_FAILED;
}

int w16_profile_put_back_section(const std::string &host, const std::string &section,
                                 const std::vector<std::string> &target, long target_index, bool dry_run)
{
    std::vector<W16TextLine> lines;
    if (!read_lines(host, lines))
        return W16_PUT_BACK_FAILED;
    std::vector<W16TextLine> add = w16_split_lines([&] {
        std::string joined;
        for (const std::string &line : target)
            joined += line;
        return joined;
    }());
    long header = find_section(lines, section.c_str());
    if (header >= 0) {
        std::vector<W16TextLine> now(lines.begin() + header, lines.begin() + (long)section_end(lines, header));
        return w16_join_lines(now) == w16_join_lines(add) ? W16_PUT_BACK_ALREADY : W16_PUT_BACK_CHANGED;
    }
    size_t pos = target_index >= 0 && (size_t)target_index < lines.size() ? (size_t)target_index : lines.size();
    insert_lines(lines, pos, add, w16_new_line_ending(lines));
    if (dry_run)
        return W16_PUT_BACK_DONE;
    return w16_write_file_atomic(host, w16_join_lines(lines)) ? W16_PUT_BACK_DONE : W16_PUT_BACK_FAILED;
}

/* An INI file as it means: its lines without blank ones and without the
 * headers of sections that hold no line. */
static std::vector<std::string> profile_meaning(const std::string &content)
{
    std::vector<std::string> out;
    std::string name, pending_header;
    for (const W16TextLine &line : w16_split_lines(content)) {
        if (w16_trim_blanks(line.text).empty())
            continue;
        if (section_name(line, name)) {
            pending_header = line.text;
            continue;
        }
        if (!pending_header.empty())
            out.push_back(pending_header);
        pending_header.clear();
        out.push_back(line.text);
    }
    return out;
}

bool w16_profile_same_meaning(const std::string &a, const std::string &b)
{
    return profile_meaning(a) == profile_meaning(b);
}

bool w16_profile_empty(const std::string &content) { return profile_meaning(content).empty(); }
