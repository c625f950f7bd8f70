/*
 * manifest.cpp: reading installer manifests.
 *
 * Each line is split into tokens: bare words, quoted strings with C escapes,
 * and key=value pairs whose value is a bare word or a quoted string. A '#'
 * at the start of a token begins a comment that runs to the end of the line.
 * The first token names a header setting or a record kind; a table of record
 * kinds gives each kind's opcode, its string operands in script order and the
 * other operands it takes.
 *
 * The file is UTF-8 text. Every token keeps two forms: as written (for host
 * paths such as source=, and for messages) and converted to Windows ANSI
 * (for the strings that go into the installer). Escapes stand for ANSI
 * bytes in both, since the conversion runs before they are decoded.
 */
#include "manifest.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <strings.h>
#include <sys/stat.h>

#include "ansi_text.h"
#include "core/installer_state.h"
#include "core/script_format.h"
#include "dos_names.h"
#include "source_tree.h"
#include "tools/common/c_escape.h"
#include "tools/common/flag_names.h"
#include "tools/common/installer_reader.h"
#include "tools/common/record_names.h"

uint8_t Manifest::flags_byte() const
{
    uint8_t f = header_flags;
    if (position >= 0)
        f = (uint8_t)((f & ~HDR_POSITION_MASK) | (position & HDR_POSITION_MASK));
    if (pacing == 0)
        f &= (uint8_t)~HDR_PACING;
    if (pacing == 1)
        f |= HDR_PACING;
    return f;
}

struct Token {
    std::string key;      /* empty for a positional token */
    std::string value;    /* as written (UTF-8), escapes decoded */
    std::string ansi;     /* the same in Windows ANSI */
    std::string ansi_bad; /* when ansi cannot be had: the first character without an ANSI form */
    bool quoted = false;
};

/* Decodes a quoted string's body into both forms of the token. */
static bool unescape_token(const std::string &body, Token &t, std::string &error)
{
    if (!c_unescape(body, t.value, error))
        return false;
    std::string converted;
    if (utf8_to_ansi(body, converted, t.ansi_bad))
        return c_unescape(converted, t.ansi, error);
    return true;
}

/* A token's value as installer text; false with a message naming the key
 * (or setting) and the character that Windows ANSI cannot hold. */
static bool installer_text(const Token &t, const std::string &key, std::string &text, std::string &error)
{
    if (!t.ansi_bad.empty()) {
        error = key + ": the character " + t.ansi_bad + " has no form in " + installer_code_page() +
                ", so the installer cannot show it";
        return false;
    }
    if (t.ansi.find('\0') != std::string::npos) {
        error = key + " holds a zero byte, which would end the string";
        return false;
    }
    text = t.ansi;
    return true;
}

/* Splits one line into tokens; false with a message on a bad quote. */
static bool tokenize(const std::string &line, std::vector<Token> &tokens, std::string &error)
{
    tokens.clear();
    size_t i = 0, n = line.size();
    while (true) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            i++;
        if (i >= n || line[i] == '#')
            return true;
        Token t;
        size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"' && line[i] != '=')
            i++;
        std::string word = line.substr(start, i - start);
        if (i < n && line[i] == '=') {
            if (word.empty()) {
                error = "'=' without a key in front";
                return false;
            }
            t.key = word;
            i++;
            start = i;
            word.clear();
        } else if (!word.empty() && i < n && line[i] == '"') {
            error = "a quote inside the word '" + word + "'";
            return false;
        }
        if (i < n && line[i] == '"') {
            size_t body = ++i;
            while (i < n && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < n)
                    i++;
                i++;
            }
            if (i >= n) {
                error = "a quoted string without its closing quote";
                return false;
            }
            if (!unescape_token(line.substr(body, i - body), t, error))
                return false;
            t.quoted = true;
            i++;
            if (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                error = "text directly behind a closing quote";
                return false;
            }
        } else {
            if (!t.key.empty()) {
                start = i;
                while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                    if (line[i] == '"') {
                        error = "a quote inside the value of " + t.key;
                        return false;
                    }
                    i++;
                }
                word = line.substr(start, i - start);
            }
            t.value = word;
            utf8_to_ansi(word, t.ansi, t.ansi_bad);
        }
        tokens.push_back(t);
    }
}

/* Operands a record kind takes besides its strings. */
#define TAKES_FLAGS 0x01
#define TAKES_TYPE 0x02      /* message box type */
#define TAKES_SOURCE 0x04    /* source=, member= */
#define TAKES_DATE 0x08      /* date=, time= */
#define TAKES_XY 0x10
#define NEEDS_FIRST 0x20     /* the first string must be given */
#define IS_TREE 0x40         /* a directory's files, each as a file record */

/* The record kinds: opcode and the operands beside its strings (whose keys
 * come from record_names). */
struct RecordKind {
    int opcode;
    unsigned takes;
    const char *keyword = nullptr;   /* when not record_keyword(opcode) */
};

/* "tree source=DIR dest=C:\APP": a file record for every file below DIR,
 * its dest the tree's with the file's path below DIR behind it. */
static const RecordKind tree_kind = {OP_FILE_COPY, TAKES_FLAGS | TAKES_SOURCE | TAKES_DATE | NEEDS_FIRST | IS_TREE,
                                     "tree"};

static const RecordKind record_kinds[] = {
    {OP_FILE_COPY, TAKES_FLAGS | TAKES_SOURCE | TAKES_DATE | NEEDS_FIRST},
    {OP_PROMPT, TAKES_FLAGS},
    {OP_MESSAGE, TAKES_FLAGS | TAKES_TYPE},
    {OP_PROGMAN_COMMAND, 0},
    {OP_EDIT_INI, 0},
    {OP_SHOW_BITMAP, TAKES_FLAGS | TAKES_SOURCE | TAKES_XY},
    {OP_RUN_PROGRAM, TAKES_FLAGS},
    {OP_END_BLOCK, 0},
    {OP_CALL_DLL, TAKES_FLAGS},
    {OP_ADD_REGDB, 0},
    {OP_DELETE_FILE, TAKES_FLAGS},
    {OP_PROGMAN_OPEN, 0},
    {OP_PROGMAN_CLOSE, 0},
    {OP_END_SCRIPT, 0},
};

static bool parse_date(const std::string &v, uint16_t &date)
{
    unsigned y, m, d;
    char end;
    uint64_t raw;
    if (parse_number(v, 0xFFFF, raw)) {
        date = (uint16_t)raw;
        return true;
    }
    if (std::sscanf(v.c_str(), "%u-%u-%u%c", &y, &m, &d, &end) != 3)
        return false;
    if (y < 1980 || y > 2107 || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    date = DOS_DATE(y, m, d);
    return true;
}

static bool parse_time(const std::string &v, uint16_t &time)
{
    unsigned h, m, s = 0;
    char end;
    uint64_t raw;
    if (parse_number(v, 0xFFFF, raw)) {
        time = (uint16_t)raw;
        return true;
    }
    int n = std::sscanf(v.c_str(), "%u:%u:%u%c", &h, &m, &s, &end);
    if (n != 2 && n != 3)
        return false;
    if (h > 23 || m > 59 || s > 59)
        return false;
    time = DOS_TIME(h, m, s);
    return true;
}

static bool parse_hex(const std::string &v, std::vector<uint8_t> &out)
{
    std::string digits;
    for (char c : v)
        if (c != ' ' && c != ':' && c != '-')
            digits += c;
    if (digits.size() % 2)
        return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        uint64_t b;
        if (!parse_number("0x" + digits.substr(i, 2), 255, b))
            return false;
        out.push_back((uint8_t)b);
    }
    return true;
}

static std::string resolve(const std::string &dir, const std::string &path)
{
    if (path.empty() || path[0] == '/' || dir.empty())
        return path;
    return dir + "/" + path;
}

/* One record line into a record; false with a message. */
static bool parse_record(const RecordKind *kind, const std::vector<Token> &tokens, const std::string &dir,
                         ManifestRecord &r, std::string &error)
{
    r.opcode = kind ? kind->opcode : 0;
    int string_count = kind && kind->opcode != OP_END_SCRIPT ? opcode_string_count[kind->opcode] : 0;
    r.strings.assign(string_count, std::string());
    std::vector<std::string> seen;
    bool have_type = false, have_first = false, have_opcode = false;
    uint8_t type = 0;
    std::string kind_name = !kind ? "raw" : kind->keyword ? kind->keyword : record_keyword(kind->opcode);
    for (size_t i = 1; i < tokens.size(); i++) {
        const Token &t = tokens[i];
        if (t.key.empty()) {
            error = "'" + t.value + "' needs a key (key=value) in a " + kind_name + " record";
            return false;
        }
        for (const std::string &s : seen)
            if (s == t.key) {
                error = t.key + " is given twice";
                return false;
            }
        seen.push_back(t.key);
        const std::string &k = t.key, &v = t.value;
        uint64_t n;
        if (!kind) {
            if (k == "opcode") {
                if (!parse_number(v, 255, n)) {
                    error = "opcode must be a number 0-255, not '" + v + "'";
                    return false;
                }
                r.opcode = (int)n;
                have_opcode = true;
            } else if (k == "bytes") {
                if (!t.ansi_bad.empty()) {
                    error = "bytes: the character " + t.ansi_bad + " has no form in " + installer_code_page();
                    return false;
                }
                r.raw_bytes.insert(r.raw_bytes.end(), t.ansi.begin(), t.ansi.end());
            } else if (k == "hex") {
                if (!parse_hex(v, r.raw_bytes)) {
                    error = "hex must be pairs of hex digits, not '" + v + "'";
                    return false;
                }
            } else {
                error = "unknown key '" + k + "' in a raw record (it takes opcode, bytes, hex)";
                return false;
            }
            continue;
        }
        int string_index = -1;
        for (int s = 0; s < string_count; s++)
            if (k == record_string_name(kind->opcode, s))
                string_index = s;
        if (string_index >= 0) {
            if (!installer_text(t, k, r.strings[string_index], error))
                return false;
            if (kind->opcode == OP_FILE_COPY && string_index == 0) {
                /* A tree's dest is a directory: each of its files is
                 * checked once its name is behind it. */
                if (!(kind->takes & IS_TREE) && !check_destination(v, error))
                    return false;
                r.dest_text = v;
            }
            if (string_index == 0)
                have_first = true;
        } else if (k == "flags" && (kind->takes & TAKES_FLAGS)) {
            if (!parse_flags(kind->opcode, v, r.flags, error))
                return false;
        } else if (k == "type" && (kind->takes & TAKES_TYPE)) {
            uint8_t f;
            if (!parse_flags(kind->opcode, v, f, error))
                return false;
            if (f > MESSAGE_TYPE_MASK) {
                error = "type must be 0-3 or a type name, not '" + v + "'";
                return false;
            }
            type = f;
            have_type = true;
        } else if (k == "source" && (kind->takes & TAKES_SOURCE)) {
            r.source = resolve(dir, v);
            r.source_text = v;
        } else if (k == "member" && (kind->takes & TAKES_SOURCE)) {
            if (v == "raw")
                r.member = MEMBER_RAW;
            else if (v == "deflate")
                r.member = MEMBER_DEFLATE;
            else {
                error = "member must be deflate or raw, not '" + v + "'";
                return false;
            }
        } else if (k == "date" && (kind->takes & TAKES_DATE)) {
            if (!parse_date(v, r.date)) {
                error = "date must be YYYY-MM-DD (1980-2107) or a DOS date number, not '" + v + "'";
                return false;
            }
            r.has_date = true;
        } else if (k == "time" && (kind->takes & TAKES_DATE)) {
            if (!parse_time(v, r.time)) {
                error = "time must be HH:MM[:SS] or a DOS time number, not '" + v + "'";
                return false;
            }
            r.has_time = true;
        } else if ((k == "x" || k == "y") && (kind->takes & TAKES_XY)) {
            if (!parse_number(v, 0xFFFF, n)) {
                error = k + " must be a number 0-65535, not '" + v + "'";
                return false;
            }
            (k == "x" ? r.x : r.y) = (uint16_t)n;
        } else {
            std::string known;
            for (int s = 0; s < string_count; s++)
                known += std::string(known.empty() ? "" : ", ") + record_string_name(kind->opcode, s);
            const char *extra[] = {"flags", "type", "source", "member", "date", "time", "x", "y"};
            const unsigned extra_takes[] = {TAKES_FLAGS, TAKES_TYPE, TAKES_SOURCE, TAKES_SOURCE,
                                            TAKES_DATE,  TAKES_DATE, TAKES_XY,     TAKES_XY};
            for (int e = 0; e < 8; e++)
                if (kind->takes & extra_takes[e])
                    known += std::string(known.empty() ? "" : ", ") + extra[e];
            error = "unknown key '" + k + "' in a " + kind_name + " record" +
                    (known.empty() ? " (it takes none)" : " (it takes " + known + ")");
            return false;
        }
    }
    if (!kind) {
        if (!have_opcode) {
            error = "a raw record needs opcode=N";
            return false;
        }
        r.raw = true;
        return true;
    }
    if (have_type)
        r.flags = (uint8_t)((r.flags & ~MESSAGE_TYPE_MASK) | type);
    if ((kind->takes & NEEDS_FIRST) && !have_first) {
        error = std::string("a ") + kind_name + " record needs " + record_string_name(kind->opcode, 0) + "=";
        return false;
    }
    if (kind->takes & TAKES_SOURCE) {
        if (r.source.empty()) {
            error = std::string("a ") + kind_name + " record needs source=";
            return false;
        }
        if (r.member == MEMBER_NONE)
            r.member = MEMBER_DEFLATE;
    }
    return true;
}

static bool set_once(std::vector<std::string> &seen, const std::string &key, std::string &error)
{
    for (const std::string &s : seen)
        if (s == key) {
            error = key + " is given twice";
            return false;
        }
    seen.push_back(key);
    return true;
}

/* One header setting; false with a message. */
static bool parse_setting(const std::vector<Token> &tokens, Manifest &m, std::vector<std::string> &seen,
                          bool &known, std::string &error)
{
    const std::string &k = tokens[0].value;
    static const char *settings[] = {"title",        "status",      "position", "pacing", "space-required",
                                     "progress-total", "volume-size", "header-flags", "level"};
    known = false;
    for (const char *s : settings)
        if (k == s)
            known = true;
    if (!known)
        return true;
    if (tokens.size() != 2 || !tokens[1].key.empty()) {
        error = k + " takes one value";
        return false;
    }
    if (!set_once(seen, k, error))
        return false;
    const std::string &v = tokens[1].value;
    uint64_t n = 0;
    bool number = parse_number(v, 0xFFFFFFFFull, n);
    if (k == "title" || k == "status") {
        std::string text;
        if (!installer_text(tokens[1], k, text, error))
            return false;
        if (k == "status" && text.size() > HDR_STATUS_MAX) {
            error = "the status text is " + std::to_string(text.size()) + " characters long, at most " +
                    std::to_string(HDR_STATUS_MAX) + " are allowed";
            return false;
        }
        (k == "title" ? m.title : m.status) = text;
    } else if (k == "position") {
        if (!number || n > 15) {
            error = "position must be 0-15, not '" + v + "'";
            return false;
        }
        m.position = (int)n;
    } else if (k == "pacing") {
        if (v == "on" || v == "yes" || v == "1")
            m.pacing = 1;
        else if (v == "off" || v == "no" || v == "0")
            m.pacing = 0;
        else {
            error = "pacing must be on or off, not '" + v + "'";
            return false;
        }
    } else if (k == "progress-total") {
        if (v == "computed") {
            m.progress_computed = true;
        } else if (number) {
            m.progress_computed = false;
            m.progress_total = (uint32_t)n;
        } else {
            error = "progress-total must be computed or a number 0-4294967295, not '" + v + "'";
            return false;
        }
    } else if (k == "header-flags") {
        if (!parse_number(v, 255, n)) {
            error = "header-flags must be a number 0-255, not '" + v + "'";
            return false;
        }
        m.header_flags = (uint8_t)n;
    } else if (k == "level") {
        if (!parse_number(v, 9, n)) {
            error = "level must be 0-9, not '" + v + "'";
            return false;
        }
        m.level = (int)n;
    } else {
        if (!number) {
            error = k + " must be a number 0-4294967295, not '" + v + "'";
            return false;
        }
        (k == "space-required" ? m.space_required : m.volume_size) = (uint32_t)n;
    }
    return true;
}

/* The warnings a tree gets for what it does not install as it is: a
 * directory without files. (Names beyond ASCII install as they are: the
 * installer makes the UTF-8 of each name.) */
static void tree_warnings(const ManifestRecord &tree, const SourceTree &files, Manifest &m)
{
    std::string at = m.path + ":" + std::to_string(tree.line) + ": warning: the tree " + tree.source_text;
    if (files.files.empty())
        m.warnings.push_back(at + " holds no files: the record installs nothing");
    if (!files.empty_dirs.empty()) {
        std::string list;
        for (size_t i = 0; i < files.empty_dirs.size() && i < 3; i++)
            list += std::string(i ? ", " : "") + "'" + files.empty_dirs[i] + "'";
        if (files.empty_dirs.size() > 3)
            list += " and " + std::to_string(files.empty_dirs.size() - 3) + " more";
        m.warnings.push_back(at + ": the installer makes only the directories its files go into, so the empty " +
                             (files.empty_dirs.size() == 1 ? "directory " : "directories ") + list +
                             (files.empty_dirs.size() == 1 ? " is" : " are") + " not made");
    }
}

/* A tree record as the file records it stands for, appended to the
 * manifest: one for each file below its source, in the tree's order. */
static bool expand_tree(const ManifestRecord &tree, Manifest &m, std::string &error)
{
    SourceTree files;
    struct stat st;
    if (stat(tree.source.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        error = "tree " + tree.source_text + " is a file, not a directory; a file record packs one file: file source=" +
                tree.source_text + " dest=...";
        return false;
    }
    if (!read_source_tree(tree.source, files, error)) {
        error = "tree " + tree.source_text + ": " + error;
        return false;
    }
    /* The directory to install into, without a trailing backslash ("C:\"
     * is the root "C:", as directory values are). */
    std::string dir_text = tree.dest_text, dir_ansi = tree.strings[0];
    if (dir_text.empty()) {
        error = "a tree record needs dest=, the directory to install into (dest=%APPDIR%)";
        return false;
    }
    if (dir_text.back() == '\\') {
        dir_text.pop_back();
        dir_ansi.pop_back();
    }
    for (const TreeFile &f : files.files) {
        std::string relative = f.relative;
        for (char &c : relative)
            if (c == '/')
                c = '\\';
        std::string dest_text = dir_text + "\\" + relative, dest = dir_ansi + "\\" + f.dos_relative;
        std::string why;
        if (!check_destination(dest_text, why)) {
            error = "tree " + tree.source_text + ": '" + f.relative + "': " + why;
            return false;
        }
        /* The installer takes destinations of up to 255 bytes once their
         * macros are expanded; a macro stands for at least a drive. */
        size_t shortest = dest.find('%') == std::string::npos ? dest.size() : f.dos_relative.size() + 3;
        if (shortest > VALUE_BUFFER_SIZE - 1) {
            error = "tree " + tree.source_text + ": '" + f.relative + "': its destination " + dest_text + " is " +
                    std::to_string(shortest) + " bytes long" + (shortest == dest.size() ? "" : " at least") +
                    ", more than the " + std::to_string(VALUE_BUFFER_SIZE - 1) + " the installer takes";
            return false;
        }
        ManifestRecord r = tree;
        r.source = f.host_path;
        r.strings[0] = dest;
        r.dest_text = dest_text;
        m.records.push_back(r);
    }
    tree_warnings(tree, files, m);
    return true;
}

/* What packs but is likely a mistake: no records at all, and two file
 * records that install to the same file (DOS names ignore case). */
static void add_warnings(Manifest &m)
{
    if (m.records.empty())
        m.warnings.push_back(m.path + ":1: warning: the manifest has no records: the installer will do nothing");
    std::map<std::string, const ManifestRecord *> first; /* by folded destination */
    for (const ManifestRecord &r : m.records) {
        if (r.raw || r.opcode != OP_FILE_COPY)
            continue;
        auto found = first.emplace(dos_fold(r.strings[0]), &r);
        if (found.second)
            continue;
        const ManifestRecord &e = *found.first->second;
        m.warnings.push_back(m.path + ":" + std::to_string(r.line) + ": warning: dest " + r.dest_text +
                             " is the file that line " + std::to_string(e.line) + " installs as well (" +
                             e.dest_text + "; DOS names ignore case)");
    }
}

bool parse_manifest_text(const std::string &text, const std::string &name, const std::string &dir,
                         Manifest &m, std::string &error)
{
    m = Manifest();
    m.path = name;
    int bad_line;
    std::string bad;
    if (!check_manifest_text(text, bad_line, bad)) {
        error = name + ":" + std::to_string(bad_line) + ": " + bad;
        return false;
    }
    std::vector<std::string> seen;
    size_t pos = text.compare(0, UTF8_BOM_LENGTH, UTF8_BOM) == 0 ? UTF8_BOM_LENGTH : 0;
    for (int line_no = 1; pos < text.size(); line_no++) {
        int first_line = line_no;
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        std::string why;
        std::vector<Token> tokens;
        auto fail = [&](const std::string &what) {
            error = name + ":" + std::to_string(line_no) + ": " + what;
            return false;
        };
        /* Errors in a record's operands name the record's first line. */
        auto fail_record = [&](const std::string &what) {
            error = name + ":" + std::to_string(first_line) + ": " + what;
            return false;
        };
        if (!tokenize(line, tokens, why))
            return fail(why);
        /* A lone backslash at the end continues the line on the next one. */
        while (!tokens.empty() && tokens.back().key.empty() && !tokens.back().quoted &&
               tokens.back().value == "\\") {
            tokens.pop_back();
            if (pos >= text.size())
                return fail("the last line ends in a continuation backslash");
            nl = text.find('\n', pos);
            line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            pos = nl == std::string::npos ? text.size() : nl + 1;
            line_no++;
            std::vector<Token> more;
            if (!tokenize(line, more, why))
                return fail(why);
            tokens.insert(tokens.end(), more.begin(), more.end());
        }
        if (tokens.empty())
            continue;
        if (!tokens[0].key.empty() || tokens[0].quoted)
            return fail_record("a line begins with a setting or record kind, not '" +
                        (tokens[0].key.empty() ? tokens[0].value : tokens[0].key + "=") + "'");
        bool known = false;
        if (!parse_setting(tokens, m, seen, known, why))
            return fail_record(why);
        if (known)
            continue;
        const RecordKind *kind = tokens[0].value == tree_kind.keyword ? &tree_kind : nullptr;
        for (const RecordKind &k : record_kinds)
            if (tokens[0].value == record_keyword(k.opcode))
                kind = &k;
        if (!kind && tokens[0].value != "raw")
            return fail_record("unknown setting or record kind '" + tokens[0].value + "'");
        ManifestRecord r;
        r.line = first_line;
        if (!parse_record(kind, tokens, dir, r, why))
            return fail_record(why);
        if (kind == &tree_kind) {
            if (!expand_tree(r, m, why))
                return fail_record(why);
            continue;
        }
        m.records.push_back(r);
    }
    add_warnings(m);
    return true;
}

/* Standard input read to its end; false with a message. */
static bool read_standard_input(std::vector<uint8_t> &data, std::string &error)
{
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    if (std::ferror(stdin)) {
        error = "cannot read the manifest from standard input";
        return false;
    }
    return true;
}

/* A path as a shell takes it back as one word: as it is when it holds only
 * characters no shell acts on, else in single quotes. */
static std::string shell_word(const std::string &path)
{
    if (!path.empty() && path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789_-+.,/:@%=") == std::string::npos)
        return path;
    std::string word = "'";
    for (char c : path)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

bool manifest_is_file(const std::string &path, std::string &error)
{
    struct stat st;
    if (path == "-" || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return true;
    error = path + " is a directory, not a manifest; install16-pack --init " + shell_word(path) +
            " writes a starter manifest for it, whose tree record packs every file below it";
    return false;
}

bool read_manifest(const std::string &path, Manifest &m, std::string &error)
{
    std::vector<uint8_t> data;
    if (path == "-") {
        if (!read_standard_input(data, error))
            return false;
        return parse_manifest_text(std::string(data.begin(), data.end()), MANIFEST_STDIN_NAME, ".", m, error);
    }
    if (!manifest_is_file(path, error) || !read_host_file(path, data, error))
        return false;
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (slash == 0)
        dir = "/";
    return parse_manifest_text(std::string(data.begin(), data.end()), path, dir, m, error);
}
