/*
 * starter_manifest.cpp: the manifest install16-pack --init writes.
 */
#include "starter_manifest.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ansi_text.h"
#include "source_tree.h"

// Turns a directory into the text of a manifest that can be packed. starter_manifest reads the
// tree first, derives the application name and the default directory from the directory's own
// name, then appends the records in order: settings, welcome box, prompt, tree and, where programs
// exist, the Program Manager group. Text that may hold blanks, quotes or line breaks passes
// through manifest_value, so it reads back as one value. source_from_manifest works separately and
// gives a path that a caller can pass in as the source.
std::string manifest_value(const std::string &text)
{
    bool bare = !text.empty() && text[0] != '#';
    for (unsigned char c : text)
        bare = bare && c > 0x20 && c != '"' && c != 0x7F;
    if (bare)
        return text;
    /* UTF-8 text stays as it is; the bytes of a host path that is not
     * UTF-8 are written as escapes, which a source= path takes as bytes. */
    int line;
    std::string why;
    // The test covers the whole text, so a single byte that is not UTF-8 makes every byte from
    // 0x80 up an escape.
    bool utf8 = check_manifest_text(text, line, why);
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += (char)c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

// Splits at slashes and skips empty parts, so "/a//b/" gives "a" and "b", and "/" gives nothing.
static std::vector<std::string> components(const std::string &path)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > at)
            parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// Gives the absolute path with links resolved, or an empty string when it cannot be resolved;
// callers take the empty string as the sign to fall back.
static std::string real_path(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Both ends are resolved first, so that each ".." climbs a real directory and not a link. With the
// manifest at /w/out/M and the directory /w/src, the common part is "w", one "../" leaves "out"
// and "src/" follows, giving "../src". When either end cannot be resolved, the path is returned as
// given, less trailing slashes.
std::string source_from_manifest(const std::string &dir, const std::string &manifest)
{
    std::string given = dir;
    while (given.size() > 1 && given.back() == '/')
        given.pop_back();
    if (manifest == "-" || given[0] == '/')
        return given;
    size_t slash = manifest.find_last_of('/');
    // A manifest directly below the root has its slash at 0, where substr would give an empty
    // path, so "/" is named outright.
    std::string from = real_path(slash == std::string::npos ? "." : slash == 0 ? "/" : manifest.substr(0, slash));
    std::string to = real_path(given);
    if (from.empty() || to.empty())
        return given;
    std::vector<std::string> a = components(from), b = components(to);
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common])
        common++;
    std::string out;
    for (size_t i = common; i < a.size(); i++)
        out += "../";
    for (size_t i = common; i < b.size(); i++)
        out += b[i] + "/";
    // Nothing was added because both directories are the same; this must come before pop_back,
    // which drops the final slash.
    if (out.empty())
        return ".";
    out.pop_back();
    return out;
}

/* The application's name for titles and the group: the directory's own
 * name without what the installer's texts cannot hold as they are
 * (characters without a Windows-1252 form, '%' that starts macros, quotes,
 * control characters). */
static std::string application_name(const std::string &dir)
{
    // Resolving first gives "." or "../x/.." the name of the directory it stands for.
    std::string path = real_path(dir);
    if (path.empty())
        path = dir;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string name = path.substr(path.find_last_of('/') + 1), ansi, bad;
    if (!utf8_to_ansi(name, ansi, bad))
        return "Application";
    // Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 characters stay whole.
    std::string kept;
    for (unsigned char c : name)
        if (c >= 0x20 && c != 0x7F && c != '%' && c != '"' && c != '\\')
            kept += (char)c;
    // Blanks are trimmed after the filter, as a dropped character can expose one: "Foo %" becomes
    // "Foo " and then "Foo".
    while (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    while (!kept.empty() && kept[0] == ' ')
        kept.erase(0, 1);
    if (kept.empty() || kept == "." || kept == "/")
        return "Application";
    if (kept[0] >= 'a' && kept[0] <= 'z')
        kept[0] = (char)(kept[0] - 'a' + 'A');
    return kept;
}

/* The default directory: C:\ and up to 8 letters and digits of the name,
 * in upper case, as a DOS directory of the time would be named. */
static std::string default_directory(const std::string &name)
{
    // "My-app 2.0" gives C:\MYAPP20; a name without ASCII letters, digits or underscores gives
    // C:\APP.
    std::string dir;
    for (char c : name) {
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        if (((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') && dir.size() < 8)
            dir += c;
    }
    return "C:\\" + (dir.empty() ? std::string("APP") : dir);
}

/* An argument of a Program Manager command: quoted when a comma or a
 * parenthesis would end it early. */
static std::string progman_argument(const std::string &text)
{
    return text.find_first_of("(),") == std::string::npos ? text : "\"" + text + "\"";
}

// Compares the last four characters with A-Z folded, so "Setup.Exe" counts. The length check keeps
// the substr start from wrapping below zero.
static bool is_program(const std::string &relative)
{
    if (relative.size() < 4)
        return false;
    std::string ext = relative.substr(relative.size() - 4);
    for (char &c : ext)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return ext == ".EXE";
}

bool starter_manifest(const std::string &dir, const std::string &source, const std::string &manifest_name,
                      StarterManifest &out, std::string &error)
{
    // A refused tree returns before out is reset, so the caller's result is untouched on failure.
    SourceTree tree;
    if (!read_source_tree(dir, tree, error))
        return false;
    out = StarterManifest();
    out.files = tree.files.size();
    std::string name = application_name(dir), title = name + " Setup";
    uint64_t bytes = 0;
    for (const TreeFile &f : tree.files)
        bytes += f.size;
    // The sum is kept in 64 bits and capped at 4294967295, so the record never asks for more than
    // a 32-bit number holds.
    if (bytes > UINT32_MAX)
        bytes = UINT32_MAX;

    std::string &t = out.text;
    std::string shown_name = manifest_name.empty() ? "MANIFEST" : manifest_name;
    // The source goes through manifest_value even inside a comment: a line break in the path
    // becomes \n and cannot end the # line early.
    t += "# " + (manifest_name.empty() ? std::string("A") : manifest_name + ": a") +
         " starter manifest for the directory " + manifest_value(source) + ",\n"
         "# written by install16-pack --init. Edit it as you like (install16-manifest(5)\n"
         "# says what each line does), then build the installer with\n"
         "#\n"
         "#   install16-pack " + shown_name + " -o SETUP.EXE\n"
         "#\n"
         "# %APPDIR% is the directory that the user chooses below. The installer also\n"
         "# knows %WIN% (C:\\WINDOWS), %SYS% (C:\\WINDOWS\\SYSTEM), %TEMP%, %INST% (its\n"
         "# own directory) and %% (a percent sign). Inside quotes write \\\\ for each\n"
         "# backslash; a bare value (no blanks) keeps its backslashes as they are.\n\n";
    t += "title " + manifest_value(title) + "\n";
    t += "position 4                  # the progress dialog in the centre of the screen\n";
    std::string space = "space-required " + std::to_string(bytes);
    // The 15 characters of the keyword and its blank plus at most 10 digits stay below 28, so
    // blanks always part the number from the #.
    space.resize(space.size() < 28 ? 28 : space.size() + 1, ' ');
    t += space + "# the files' size: free bytes the directory prompt demands\n\n";
    t += "message type=OK_CANCEL caption=" + manifest_value(title) + " \\\n  text=" +
         manifest_value("Welcome to " + name + ".\n\nThis program installs " + name +
                        " on your computer. Press OK to go on, or Cancel to leave Setup.") +
         "\n\n";
    t += "prompt flags=DIRECTORY|CONFIRM_EXISTING macro=%APPDIR% default=" + default_directory(name) + " \\\n" +
         "  label=\"Install to:\" title=" + manifest_value(title) + " \\\n  description=" +
         manifest_value("Setup installs " + name +
                        " into the directory below. Type another directory to install it elsewhere.") +
         "\n\n";
    t += "# Every file below " + manifest_value(source) + ", with its path below it and its date.\n";
    t += "tree source=" + manifest_value(source) + " dest=%APPDIR%\n";

    // The pointers refer to elements of tree.files, which must not change while they are in use.
    std::vector<const TreeFile *> programs;
    for (const TreeFile &f : tree.files)
        if (is_program(f.relative))
            programs.push_back(&f);
    out.programs = programs.size();
    if (programs.empty()) {
        t += "\n# No program (.EXE) below " + manifest_value(source) + ", so no Program Manager group.\n";
        return true;
    }
    t += "\n# A Program Manager group with an item for each program.\n";
    t += "progman-open\n";
    // Two layers of quoting, inner first: the name "Foo (x)" becomes [CreateGroup("Foo (x)")], and
    // manifest_value then quotes the whole command and writes the inner quotes as \".
    t += "progman-command command=" + manifest_value("[CreateGroup(" + progman_argument(name) + ")]") + "\n";
    for (const TreeFile *f : programs) {
        std::string path = f->relative;
        for (char &c : path)
            if (c == '/')
                c = '\\';
        // For "bin/Tool.exe" the item starts %APPDIR%\bin\Tool.exe and is titled "Tool".
        // is_program has matched the four-character ending, so the resize cannot go below zero.
        std::string base = f->relative.substr(f->relative.find_last_of('/') + 1);
        base.resize(base.size() - 4);
        t += "progman-command command=" +
             manifest_value("[AddItem(" + progman_argument("%APPDIR%\\" + path) + "," + progman_argument(base) + ")]") +
             "\n";
    }
    t += "progman-close\n";
    return true;
}
