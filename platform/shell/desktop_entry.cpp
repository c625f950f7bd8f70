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

#include "../gdi/gdi_internal.h"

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

static void append_utf8(std::string &out, uint32_t code)
{
    if (code < 0x80) {
        out += (char)code;
    } else if (code < 0x800) {
        out += (char)(0xC0 | code >> 6);
        out += (char)(0x80 | (code & 0x3F));
    } else {
        out += (char)(0xE0 | code >> 12);
        out += (char)(0x80 | ((code >> 6) & 0x3F));
        out += (char)(0x80 | (code & 0x3F));
    }
}

std::string w16_ansi_to_utf8(const std::string &text)
{
    std::string out;
    for (char c : text) {
        uint32_t code = w16_ansi_to_unicode((unsigned char)c);
        if (code >= 0x20 && !(code >= 0x7F && code <= 0x9F))
            append_utf8(out, code);
    }
    return out;
}

bool w16_is_plain_utf8(const std::string &bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = (unsigned char)bytes[i];
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                return false;
            i++;
            continue;
        }
        size_t more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        if (more == 0 || bytes.size() - i <= more)
            return false;
        uint32_t code = c & (0x3F >> more);
        for (size_t k = 1; k <= more; k++) {
            unsigned char next = (unsigned char)bytes[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        /* overlong forms, surrogates, beyond Unicode, C1 controls */
        static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (code < least[more] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code <= 0x9F)
            return false;
        i += more + 1;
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
