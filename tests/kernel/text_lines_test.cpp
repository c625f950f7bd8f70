/*
 * text_lines_test.cpp: text files taken apart into lines with their line
 * endings, and joined again byte for byte.
 */
#include "platform/kernel/kernel_internal.h"

#include <gtest/gtest.h>

struct TextLinesCase {
    const char *content;
    std::vector<W16TextLine> lines;
};

TEST(KernelTextLines, SplitKeepsEachLineEndingAndJoinsBack)
{
    const TextLinesCase cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {{"a", "\r\n"}, {"b", "\r\n"}}},
        {"a\nb", {{"a", "\n"}, {"b", ""}}},
        {"a\r\nb\nc\r", {{"a", "\r\n"}, {"b", "\n"}, {"c", "\r"}}},
        {"\n\r\n\r", {{"", "\n"}, {"", "\r\n"}, {"", "\r"}}},
        {"a\rb\rc", {{"a", "\r"}, {"b", "\r"}, {"c", ""}}},       /* CR alone ends a line too */
        {"x\ry\r\n", {{"x", "\r"}, {"y", "\r\n"}}},
        {"a\r\r\n", {{"a", "\r"}, {"", "\r\n"}}},          /* a CR before CR LF ends a line of its own */
        {"a\n\rb", {{"a", "\n"}, {"", "\r"}, {"b", ""}}},      /* LF CR is two endings */
    };
    for (const TextLinesCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "content \"" << c.content << "\"");
        std::vector<W16TextLine> lines = w16_split_lines(c.content);
        ASSERT_EQ(lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); i++) {
            EXPECT_EQ(lines[i].text, c.lines[i].text) << "line " << i;
            EXPECT_EQ(lines[i].ending, c.lines[i].ending) << "line " << i;
        }
        EXPECT_EQ(w16_join_lines(lines), c.content);
    }
}

TEST(KernelTextLines, NewSectionAtTheEndIsPartedByOneBlankLine)
{
    const struct {
        const char *before, *after;
    } cases[] = {
        {"", "[New]\r\n"},
        {"[A]\r\nk=v", "[A]\r\nk=v\r\n\r\n[New]\r\n"},     /* unended last line */
        {"[A]\nk=v\n", "[A]\nk=v\n\r\n[New]\r\n"},
        {"[A]\r\nk=v\r\n \t\r\n", "[A]\r\nk=v\r\n \t\r\n[New]\r\n"}, /* a blank last line stays the only one */
        {"[A]\r\n \t", "[A]\r\n \t\r\n[New]\r\n"},
    };
    for (const auto &c : cases) {
        std::vector<W16TextLine> lines = w16_split_lines(c.before);
        w16_append_section_header(lines, "New", "\r\n");
        EXPECT_EQ(w16_join_lines(lines), c.after) << "before \"" << c.before << "\"";
    }
}
