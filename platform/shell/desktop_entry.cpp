/*
 * desktop_entry.cpp: the text of freedesktop desktop entries (.desktop and
 * .directory files).
 *
 * Format notes. A value of type string or localestring is UTF-8 in which
 * "\\", "\n", "\t", "\r" and "\s" (a space) are escapes. The Exec value is
 * a string that is first unescaped as any string, then split into words at
 * spaces: a word holding a reserved character (space, tab, newline, the
 * quotes, backslash, > < ~ | & ; $ * ? # ( ) `) must be in double quotes,
 * inside which ", `, $ and \ take a backslash in front; "%" begins a field
 * code everywhere, so a plain one is written "%%". A backslash of a word
 * thus takes four in the file.
 */
#include "shell_internal.h"

#include "../codepage.h"

#include <cstring>

#define EXEC_RESERVED " \t\n\"'\\><~|&;$*?#()`"
#define EXEC_ESCAPED_IN_QUOTES "\"`$\\"

std::string w16_desktop_string(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = (unsigned char)text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default:
            if (c >= 0x20 && c != 0x7F)
                out += (char)c;
        }
    }
    return out;
}

std::string w16_desktop_name(const std::string &text)
{
    std::string out;
    for (char c : text) {
        uint32_t code = w16_cp_to_unicode((unsigned char)c);
        if (code >= 0x20 && code != 0x7F && w16_cp_defined((unsigned char)c))
            w16_utf8_append(out, code);
    }
    return out;
}

bool w16_is_plain_utf8(const std::string &bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        uint32_t code;
        size_t n = w16_utf8_next(bytes.data() + i, bytes.size() - i, code);
        if (n == 0 || code < 0x20 || (code >= 0x7F && code <= 0x9F))
            return false;
        i += n;
    }
    return true;
}

static std::string exec_word(const std::string &word)
{
    bool quote = word.empty() || word.find_first_of(EXEC_RESERVED) != std::string::npos;
    std::string out = quote ? "\"" : "";
    for (char c : word) {
        if (quote && c != '\0' && strchr(EXEC_ESCAPED_IN_QUOTES, c))
            out += '\\';
        out += c;
        if (c == '%')
            out += '%';
    }
    return quote ? out + "\"" : out;
}

std::string w16_desktop_exec(const std::vector<std::string> &argv)
{
    std::string line;
    for (size_t i = 0; i < argv.size(); i++)
        line += (i ? " " : "") + exec_word(argv[i]);
    return w16_desktop_string(line);
}
