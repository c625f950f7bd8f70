/*
 * records.cpp: reading install records (records.h).
 *
 * Each line is taken apart in two steps: its check first (the line's bytes
 * up to its check member, chained to the check of the line before), then
 * its JSON, member by member, against what its kind must hold. Every
 * string goes back to the bytes it was written from. A last line without
 * its line feed was being written when its writer stopped; it announced
 * nothing that happened, and is left out.
 */
#include "records.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepage.h"
#include "platform/kernel/kernel_internal.h"

using json = nlohmann::json;

namespace {

/* Reads the members of one line, noting the first that is missing or of
 * the wrong type. */
struct Members {
    // Both members are references: the parsed line must outlive this object, and a nested Members
    // given the same problem string reports through the outer line.
    const json &j;
    std::string &problem;

    // Returns false so that a caller can write "return fail(...)". The first problem wins: when a
    // reader has already said that a member is not a text, a broader complaint added by its caller
    // is dropped.
    bool fail(const char *name, const char *what)
    {
        if (problem.empty())
            problem = std::string("\"") + name + "\" " + what;
        return false;
    }
    bool text(const char *name, std::string &out)
    {
        auto it = j.find(name);
        if (it == j.end() || !it->is_string())
            return fail(name, "is not a text");
        // The parser hands out UTF-8; w16_record_bytes turns it back into the bytes the string was
        // written from and fails when a character has no such byte.
        if (!w16_record_bytes(it->get<std::string>(), out))
            return fail(name, "holds a character outside code page 1252");
        return true;
    }
    /* A text or null. */
    bool maybe(const char *name, W16MaybeLine &out)
    {
        auto it = j.find(name);
        // Null and missing differ: null means there was no line, while a missing member falls
        // through to text() and makes the line fail.
        if (it != j.end() && it->is_null()) {
            out.present = false;
            return true;
        }
        out.present = true;
        return text(name, out.text);
    }
    bool number(const char *name, long long &out)
    {
        auto it = j.find(name);
        // A number written with a fraction, such as 1.0, is refused, as is a number in quotes.
        if (it == j.end() || !it->is_number_integer())
            return fail(name, "is not a whole number");
        out = it->get<long long>();
        return true;
    }
    bool flag(const char *name, bool &out)
    {
        auto it = j.find(name);
        if (it == j.end() || !it->is_boolean())
            return fail(name, "is not true or false");
        out = it->get<bool>();
        return true;
    }
    // Takes the list itself, not its name in j, so that items() can pass inner lists; the name
    // serves the messages alone. Texts are appended to what `out` already holds.
    bool texts(const json &array, const char *name, std::vector<std::string> &out)
    {
        if (!array.is_array())
            return fail(name, "is not a list");
        for (const json &item : array) {
            std::string bytes;
            if (!item.is_string() || !w16_record_bytes(item.get<std::string>(), bytes))
                return fail(name, "holds something other than texts");
            out.push_back(bytes);
        }
        return true;
    }
    bool items(const char *name, std::vector<std::vector<std::string>> &out)
    {
        auto it = j.find(name);
        if (it == j.end() || !it->is_array())
            return fail(name, "is not a list");
        for (const json &item : *it) {
            std::vector<std::string> fields;
            if (!texts(item, name, fields))
                return false;
            if (fields.size() != 9)
                return fail(name, "holds an item without its nine fields");
            out.push_back(fields);
        }
        return true;
    }
    /* A path state: its type word, and for a file its size, mode, time. */
    bool state(const char *name, PathState &out, bool with_sha)
    {
        std::string type;
        auto it = j.find(name);
        if (it == j.end() || !it->is_string())
            return fail(name, "is not a text");
        type = it->get<std::string>();
        long long size = 0, mode = 0, mtime = 0;
        if (type == "absent") {
            out.type = PathState::ABSENT;
        } else if (type == "directory") {
            out.type = PathState::DIRECTORY;
            if (!number("mode", mode))
                return false;
        } else if (type == "file" || type == "other") {
            out.type = type == "file" ? PathState::FILE : PathState::OTHER;
            // A "before" state (with_sha false) has size, mode and time for "file" and "other"
            // alike. An "after" state has them for "file", together with its sha256, while "other"
            // is taken by its type word alone.
            if (type == "file" || !with_sha) {
                if (!number("size", size) || !number("mode", mode) || !number("mtime", mtime))
                    return false;
                if (with_sha && !text("sha256", out.sha256))
                    return false;
            }
        } else {
            return fail(name, "is no state a path can be in");
        }
        // Members the type does not carry are written as 0, so a later state line for the same
        // path leaves no values of an earlier one behind.
        out.size = size;
        out.mode = (int)mode;
        out.mtime = mtime;
        return true;
    }
};

// The pointer goes into r.paths and is good until that vector grows or shrinks. A path removed by
// a "void" line is no longer found.
PathChange *path_of_line(Record &r, long n)
{
    for (PathChange &p : r.paths)
        if (p.n == n)
            return &p;
    return nullptr;
}

/* The code page a header or title line names, when it names one. */
bool read_codepage(Record &r, Members &m)
{
    long long page = 0;
    // Leaving it out is allowed and keeps the page read so far: a title line without one does not
    // reset the header's.
    if (!m.j.contains("codepage"))
        return true;
    if (!m.number("codepage", page))
        return false;
    if (!w16_codepage_known((int)page))
        return m.fail("codepage", "names no code page this install16 knows");
    r.codepage = (int)page;
    return true;
}

bool read_header(Record &r, Members &m)
{
    std::string name;
    long long version = 0, number = 0;
    if (!m.text("record", name) || name != W16_RECORD_NAME)
        return m.fail("record", "does not name an install record");
    // The version is judged before the members that follow it, so that a record of a later format
    // is reported as such and not as one with a wrong member.
    if (!m.number("version", version))
        return false;
    if (version > W16_RECORD_VERSION) {
        m.problem = "it was written by a later install16 (record version " + std::to_string(version) + ")";
        return false;
    }
    if (version < 1)
        return m.fail("version", "is no version");
    r.version = (int)version;
    if (!m.number("number", number))
        return false;
    // Ties the record to the directory it lies in: a record directory copied from 3 to 5 is
    // refused, since its header still says 3.
    if (number != r.number)
        return m.fail("number", "is not the number of its directory");
    if (!m.text("prefix", r.recorded_prefix))
        return false;
    auto installer = m.j.find("installer");
    if (installer == m.j.end() || !installer->is_object())
        return m.fail("installer", "is missing");
    // Reads from the inner object but notes problems in the line's own string.
    Members in{*installer, m.problem};
    return in.text("dos_path", r.installer) && in.text("command_line", r.command_line) &&
           m.text("started", r.started) && m.text("title", r.title) && read_codepage(r, m);
}

/* The entry a path line or a "kept" line names in the store: its "store"
 * member, else (records of version 1) the line's number. */
bool read_store(Members &m, PathChange &p)
{
    // For example, a path line with "n" 7 and no "store" member has its entry at undo/7.
    if (!m.j.contains("store")) {
        p.store = std::to_string(p.n);
        return true;
    }
    if (!m.text("store", p.store))
        return false;
    // store_path() pastes this name behind the undo directory, so it has to be one plain entry
    // there: the leading dot rules out "." and "..", the slash any deeper or outside path.
    if (p.store.empty() || p.store[0] == '.' || p.store.find('/') != std::string::npos)
        return m.fail("store", "names no entry of the undo store");
    return true;
}

// A test of the text alone, without looking at the disk. "../x", "a/../b", "a/.." and ".." are
// refused, as is an empty path; "a..b/c" passes, because its dots are not a whole component.
bool leads_out(const std::string &path)
{
    return path.empty() || path.find("/../") != std::string::npos || path.compare(0, 3, "../") == 0 ||
           path == ".." || (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0);
}

bool read_path(Record &r, Members &m, long n)
{
    // Filled in locally and added to r.paths at the end, so a line that fails halfway leaves no
    // partial change. The state after the change is not on this line; an "after" line brings it
    // later.
    PathChange p;
    p.n = n;
    if (!m.text("path", p.path) || !m.text("dos_path", p.dos) || !m.state("before", p.before, false))
        return false;
    if (leads_out(p.path))
        return m.fail("path", "leads out of the prefix");
    if (m.j.contains("managed")) {
        if (!m.text("managed", p.managed))
            return false;
        if (p.managed != W16_MANAGED_INI && p.managed != W16_MANAGED_REGISTRY && p.managed != W16_MANAGED_PROGMAN &&
            p.managed != W16_MANAGED_GROUP)
            return m.fail("managed", "names no format");
    }
    // An absent path or a directory has no content to keep, so these members are neither asked for
    // nor looked at for them.
    if (p.before.type == PathState::FILE || p.before.type == PathState::OTHER) {
        // -1 stands for an inode the line does not give.
        long long inode = -1;
        if (m.j.contains("inode") && !m.number("inode", inode))
            return false;
        p.before.inode = inode;
        if (!m.text("kept", p.kept))
            return false;
        if (p.kept != "link" && p.kept != "copy" && p.kept != "append" && p.kept != "none")
            return m.fail("kept", "is no way of keeping");
        // Content kept by "append" or "none" has no entry named here, so p.store stays empty.
        if ((p.kept == "link" || p.kept == "copy") && !read_store(m, p))
            return false;
    }
    r.paths.push_back(p);
    return true;
}

/* "kept", "void" and "after" lines: what they say of an earlier path line. */
bool read_path_note(Record &r, Members &m, const std::string &kind)
{
    long long of = 0;
    if (!m.number("of", of))
        return false;
    // Lines are read in order and added as they come, so this can find nothing but a path line
    // further up.
    PathChange *p = path_of_line(r, (long)of);
    if (!p)
        return m.fail("of", "names no path line before it");
    if (kind == "kept") {
        if (!m.text("kept", p->kept))
            return false;
        // A later "kept" line can change the way of keeping to "copy", with its store entry, or to
        // "none"; "link" and "append" are accepted on the path line itself but not here.
        if (p->kept == "copy")
            return read_store(m, *p);
        // fail() returns false, so this is true for "none" and otherwise sets the problem.
        return p->kept == "none" || m.fail("kept", "is no way of keeping");
    }
    if (kind == "void") {
        // The pointer is turned into an index for erase. The elements behind it move up, so p must
        // not be used afterwards.
        r.paths.erase(r.paths.begin() + (p - r.paths.data()));
        return true;
    }
    return m.state("after", p->after, true);
}

bool read_profile(Record &r, Members &m, long n)
{
    ProfileChange c;
    c.n = n;
    if (!m.text("path", c.path) || !m.text("dos_path", c.dos) || !m.text("section", c.section))
        return false;
    auto key = m.j.find("key");
    // A null key stands for a change to the whole section, which needs the old lines and their
    // position. A missing key takes the other branch and fails there.
    if (key != m.j.end() && key->is_null()) {
        c.whole_section = true;
        long long index = 0;
        auto lines = m.j.find("old_section");
        if (lines == m.j.end() || !m.texts(*lines, "old_section", c.old_section) ||
            !m.number("old_section_index", index))
            return false;
        c.old_section_index = (long)index;
    } else {
        if (!m.text("key", c.key) || !m.maybe("old_line", c.old_line) || !m.maybe("new_line", c.new_line))
            return false;
        // old_index is demanded when there was an old line to put back; for an entry that was new
        // it stays -1.
        long long index = -1;
        if (c.old_line.present && !m.number("old_index", index))
            return false;
        c.old_index = (long)index;
    }
    r.profiles.push_back(c);
    return true;
}

bool read_registry(Record &r, Members &m, long n)
{
    RegistryChange c;
    c.n = n;
    if (!m.text("path", c.path) || !m.text("dos_path", c.dos) || !m.text("key", c.key) ||
        !m.maybe("old_line", c.old_line) || !m.maybe("new_line", c.new_line))
        return false;
    // maybe() lets null through, but a registry line has to say what was written.
    if (!c.new_line.present)
        return m.fail("new_line", "is missing");
    r.registry.push_back(c);
    return true;
}

bool read_group(Record &r, Members &m, long n)
{
    GroupChange c;
    c.n = n;
    if (!m.text("group", c.name) || !m.text("group_file", c.file) || !m.flag("created", c.created) ||
        !m.flag("deleted", c.deleted) || !m.items("before", c.before) || !m.items("after", c.after))
        return false;
    // The member must be there, though it may be null. Null leaves both directories empty, which
    // is how undo_all knows to skip the group when it collects menu places.
    auto desktop = m.j.find("desktop");
    if (desktop == m.j.end())
        return m.fail("desktop", "is missing");
    if (!desktop->is_null()) {
        if (!desktop->is_object())
            return m.fail("desktop", "is not an object");
        Members d{*desktop, m.problem};
        if (!d.text("data", c.desktop_data) || !d.text("config", c.desktop_config))
            return false;
    }
    r.groups.push_back(c);
    return true;
}

/* Reads one line of kind `kind`; false with m.problem set when it is not
 * of the format. */
bool read_line(Record &r, Members &m, long n)
{
    // The first line is the header whatever it holds: it is recognised by its place and needs no
    // "kind".
    if (n == 1)
        return read_header(r, m);
    std::string kind;
    if (!m.text("kind", kind))
        return false;
    if (kind == "title")
        return m.text("title", r.title) && read_codepage(r, m);
    if (kind == "path")
        return read_path(r, m, n);
    if (kind == "kept" || kind == "void" || kind == "after")
        return read_path_note(r, m, kind);
    if (kind == "profile")
        return read_profile(r, m, n);
    if (kind == "registry")
        return read_registry(r, m, n);
    if (kind == "group")
        return read_group(r, m, n);
    if (kind == "end") {
        // The exit code must be present and whole for the line to count, but its value is not
        // stored.
        long long code;
        return m.text("outcome", r.outcome) && m.number("exit_code", code);
    }
    // Marks an undo that was started; the "undone" line with its time comes separately, so the two
    // can be told apart when an undo stops halfway.
    if (kind == "undo") {
        r.undo_begun = true;
        return true;
    }
    if (kind == "undone")
        return m.text("time", r.undone);
    // An unknown kind makes the whole record unusable instead of being skipped, because what it
    // announced could not be undone.
    return m.fail("kind", "is no kind of line this install16 knows");
}

std::string read_whole(const std::string &path, bool &ok)
{
    std::string content;
    ok = w16_read_file(path, content);
    return content;
}

/* The entries of the store that no path line names: each what its run kept
 * of a path just before a change whose line a power cut took (or, after
 * SIGKILL, of a path its run had not changed yet). */
void recover_store_entries(Record &r)
{
    // Without a store directory there is nothing to recover, and the record stands as its lines
    // tell it.
    DIR *d = opendir((r.dir + "/" W16_RECORD_UNDO).c_str());
    if (!d)
        return;
    std::set<std::string> named, paths;
    for (const PathChange &p : r.paths) {
        named.insert(p.store);
        paths.insert(p.path);
    }
    std::vector<PathChange> found;
    while (struct dirent *e = readdir(d)) {
        PathChange p;
        int mode = 0;
        std::string name = e->d_name;
        // The line number, mode and path of a recovered entry come from its file name, as no line
        // describes it. Names that do not parse are passed over.
        if (name[0] == '.' || named.count(name) || !w16_store_name_parse(name, p.n, mode, p.path))
            continue;
        // Setting r.problem makes the whole record unusable. It leaves by break, not return, so
        // that the directory is still closed.
        if (leads_out(p.path)) {
            r.problem = "its undo store holds " + name + ", whose path leads out of the prefix";
            break;
        }
        struct stat st;
        // A path that a line already describes keeps that description, and of several entries for
        // one path the first met is taken. lstat describes a symbolic link itself, not its target.
        if (paths.count(p.path) || lstat((r.dir + "/" W16_RECORD_UNDO "/" + name).c_str(), &st) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            continue;
        p.before.type = S_ISREG(st.st_mode) ? PathState::FILE : PathState::OTHER;
        p.before.size = (int64_t)st.st_size;
        p.before.mode = mode;
        // Seconds and nanoseconds become one count of nanoseconds: 2 s and 5 ns give 2000000005.
        p.before.mtime = (int64_t)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        p.kept = "link";
        p.store = name;
        p.recovered = true;
        p.dos = w16_host_to_dos(r.host_path(p.path));
        // A path without a DOS name is shown by its host path, so that messages have something to
        // call it.
        if (p.dos.empty())
            p.dos = r.host_path(p.path);
        paths.insert(p.path);
        found.push_back(p);
    }
    closedir(d);
    if (!r.problem.empty())
        return;
    // readdir gives no useful order, so the recovered changes are sorted by line number among
    // themselves. They are then added behind the recorded paths, whatever their numbers.
    std::sort(found.begin(), found.end(), [](const PathChange &a, const PathChange &b) { return a.n < b.n; });
    r.paths.insert(r.paths.end(), found.begin(), found.end());
}

} // namespace

std::string Record::host_path(const std::string &path) const
{
    // A path that begins with a slash is taken as it stands; others are relative to the prefix the
    // record was read from, not to the one named in its header.
    return !path.empty() && path[0] == '/' ? path : prefix + "/" + path;
}

Record read_record(const std::string &prefix, long number)
{
    Record r;
    // Set before anything is read, so that a record with a problem still has its number and
    // directory: messages and --forget rely on them.
    r.number = number;
    r.prefix = prefix;
    r.dir = prefix + "/" W16_RECORD_INSTALLS "/" + std::to_string(number);
    const std::string &dir = r.dir;
    bool ok;
    std::string content = read_whole(dir + "/" W16_RECORD_FILE, ok);
    if (!ok) {
        r.problem = "its record " + dir + "/" W16_RECORD_FILE " cannot be read";
        return r;
    }
    size_t start = 0;
    long n = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        // The unfinished tail is not counted in r.length, which is what lets append_record_line
        // cut it off later.
        if (end == std::string::npos)
            break;   /* being written when its writer stopped */
        std::string line = content.substr(start, end - start);
        start = end + 1;
        n++;
        std::string where = "line " + std::to_string(n) + " ";
        // Searched from the end, as the check is the last member and the same characters might
        // occur earlier in the line.
        size_t at = line.rfind(W16_RECORD_CHECK_MEMBER);
        size_t hex = at == std::string::npos ? 0 : at + strlen(W16_RECORD_CHECK_MEMBER);
        // After the check member come exactly 64 characters and the closing "\"}", nothing more.
        // The size is compared first, which keeps the later substr in range. As the check also
        // covers that of the line before, a line altered, dropped or moved within the record shows
        // up here.
        if (at == std::string::npos || line.size() != hex + 64 + 2 || line.compare(hex + 64, 2, "\"}") != 0 ||
            w16_record_check(r.last_check, line.substr(0, at)) != line.substr(hex, 64)) {
            r.problem = where + "does not match its check: the record was changed after it was written";
            return r;
        }
        // With false as the third argument a parse error gives a discarded value instead of an
        // exception.
        json j = json::parse(line, nullptr, false);
        long long line_number = 0;
        if (j.is_discarded() || !j.is_object()) {
            r.problem = where + "is not JSON";
            return r;
        }
        std::string problem;
        Members m{j, problem};
        // The number a line carries must equal its position, counted from 1.
        if (!m.number("n", line_number) || line_number != n) {
            r.problem = where + "is out of its place";
            return r;
        }
        if (!read_line(r, m, n)) {
            r.problem = where + problem;
            return r;
        }
        // Moved on after the line is accepted, so these three describe the last good line, where
        // append_record_line continues the chain.
        r.last_check = line.substr(hex, 64);
        r.lines = n;
        r.length = (int64_t)start;
    }
    if (n == 0) {
        /* Its header is on the disk before the run keeps anything in its
         * store: what a run did before that is only files it made. */
        r.holds_nothing = true;
        r.problem = "it recorded nothing: its run stopped before the first line of its record was on the disk";
        return r;
    }
    // Has to wait until the lines are all read, since it looks for entries that none of them
    // names. It can still set r.problem.
    recover_store_entries(r);
    return r;
}

std::vector<Record> read_records(const std::string &prefix)
{
    std::vector<long> numbers;
    std::string installs = prefix + "/" W16_RECORD_INSTALLS;
    // A prefix where nothing was recorded has no such directory and gives an empty list, not an
    // error.
    if (DIR *d = opendir(installs.c_str())) {
        while (struct dirent *e = readdir(d)) {
            char *end;
            long n = strtol(e->d_name, &end, 10);
            // The whole name must be a number without a leading zero: "12" counts, while "012" and
            // "12.tmp" do not.
            if (e->d_name[0] >= '1' && e->d_name[0] <= '9' && *end == '\0')
                numbers.push_back(n);
        }
        closedir(d);
    }
    // Callers depend on rising numbers: undo_all walks the list backwards to go newest first, and
    // needed_by_later takes a higher index for a later install.
    std::sort(numbers.begin(), numbers.end());
    std::vector<Record> records;
    for (long n : numbers)
        records.push_back(read_record(prefix, n));
    return records;
}

int Record::files_changed() const
{
    int count = 0;
    for (const PathChange &p : paths) {
        if (p.before.type == PathState::DIRECTORY || p.after.type == PathState::DIRECTORY)
            continue;
        // Absent before and after, as with a temporary file, is no change. Otherwise the type,
        // size, time and mode must agree; contents are not compared.
        bool same = p.after.type == p.before.type &&
                    (p.after.type == PathState::ABSENT ||
                     (p.after.size == p.before.size && p.after.mtime == p.before.mtime && p.after.mode == p.before.mode));
        // When the record does not say how a new path ended up, the disk decides: if nothing is
        // there now, it is not counted.
        if (p.after.type == PathState::UNKNOWN && p.before.type == PathState::ABSENT &&
            access(host_path(p.path).c_str(), F_OK) != 0)
            same = true;
        if (!same)
            count++;
    }
    return count;
}

std::string store_path(const Record &record, const PathChange &path)
{
    // Meaningful for a path whose content has a store entry; with an empty store name this would
    // be the undo directory itself.
    return record.dir + "/" W16_RECORD_UNDO "/" + path.store;
}

bool append_record_line(Record &record, W16RecordLine &line)
{
    long n = record.lines + 1;
    // Puts the line number in front of the caller's members: after 4 lines, {"kind":"undo" becomes
    // {"n":5,"kind":"undo". The body must at least hold its opening brace. It is changed in place,
    // so a W16RecordLine serves for one call, even if that call fails.
    line.body = "{\"n\":" + std::to_string(n) + (line.body.size() > 1 ? "," : "") + line.body.substr(1);
    std::string check;
    std::string text = line.finish(record.last_check, check);
    int fd = open((record.dir + "/" W16_RECORD_FILE).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Cuts off whatever follows the last accepted line; otherwise the new line would be joined to
    // an unfinished one and fail its check.
    bool ok = fstat(fd, &st) == 0 && (st.st_size == (off_t)record.length || ftruncate(fd, (off_t)record.length) == 0);
    // A short write counts as failure, and success is reported after fdatasync, so a caller that
    // gets true can rely on the line having been handed to the disk.
    ok = ok && write(fd, text.data(), text.size()) == (ssize_t)text.size() && fdatasync(fd) == 0;
    // close() stands first so that it runs even when an earlier step failed.
    ok = close(fd) == 0 && ok;
    // On failure the record keeps its old end and check, so the next append removes any part that
    // was written.
    if (ok) {
        record.lines = n;
        record.last_check = check;
        record.length += (int64_t)text.size();
    }
    return ok;
}
