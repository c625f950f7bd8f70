/*
 * text_lines.cpp: text files taken apart into lines that keep their line
 * endings, so that a file rewritten after a change keeps every line the
 * change did not touch byte for byte (INI files, the group list of
 * PROGMAN.INI, the registration database); the blanks trimmed around a
 * line's parts, and a new section started at the end of such a file.
 *
 * A line ends at CR LF, at LF, or at a CR alone, as Windows reads its
 * profile files: a file written with CR endings only (as older Mac editors
 * did) has as many lines as one written with CR LF.
 */
#include "kernel_internal.h"

std::vector<W16TextLine> w16_split_lines(const std::string &content)
{
    std::vector<W16TextLine> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find_first_of("\r\n", start);
        W16TextLine line;
        if (end == std::string::npos) {
            line.text = content.substr(start);
            start = content.size();
        } else {
            size_t length = content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n' ? 2 : 1;
            line.text = content.substr(start, end - start);
            line.ending = content.substr(end, length);
            start = end + length;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string w16_new_line_ending(const std::vector<W16TextLine> &lines)
{
    return lines.empty() || lines[0].ending.empty() ? "\r\n" : lines[0].ending;
}

std::string w16_join_lines(const std::vector<W16TextLine> &lines)
{
    std::string out;
    for (const W16TextLine &l : lines)
        out += l.text + l.ending;
    return out;
}

std::string w16_trim_blanks(const std::string &text)
{
    size_t begin = text.find_first_not_of(" \t"), end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

void w16_append_section_header(std::vector<W16TextLine> &lines, const std::string &name,
                               const std::string &ending)
{
    if (!lines.empty()) {
        if (lines.back().ending.empty())
            lines.back().ending = ending;
        if (!w16_trim_blanks(lines.back().text).empty())
            lines.push_back(W16TextLine{"", ending});
    }
    lines.push_back(W16TextLine{"[" + name + "]", ending});
}
