/*
 * desktop_exec.h: the tests' own reading of a desktop entry's Exec value,
 * as a desktop reads it: the string escapes undone first, then the line
 * split at spaces with double-quoted words unquoted ("\\", "\"", "\`" and
 * "\$" inside quotes), then "%%" in each word as one "%".
 */
#ifndef W16_TESTS_DESKTOP_EXEC_H
#define W16_TESTS_DESKTOP_EXEC_H

#include <string>
#include <vector>

inline std::string unescape_desktop_string(const std::string &value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char c = value[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

inline std::vector<std::string> read_exec_line(const std::string &value)
{
    std::string line = unescape_desktop_string(value);
    std::vector<std::string> words;
    std::string word;
    bool in_word = false, quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size())
                word += line[++i];
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == ' ') {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '"') {
            quoted = in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(word);
    /* Field codes are expanded after the quotes are undone. */
    for (std::string &w : words)
        for (size_t at = w.find("%%"); at != std::string::npos; at = w.find("%%", at + 1))
            w.erase(at, 1);
    return words;
}

#endif
