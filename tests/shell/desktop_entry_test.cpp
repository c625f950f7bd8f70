/*
 * desktop_entry_test.cpp: the text of desktop entries: Exec lines, read
 * back as the desktop entry rules read them, string escapes, Windows ANSI
 * names as UTF-8, and which bytes count as plain UTF-8.
 */
#include "desktop_exec.h"

#include "platform/shell/shell_internal.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopEntry, ExecLinesReadBackAsTheWordsTheyWereMadeOf)
{
    struct Case {
        std::vector<std::string> argv;
        const char *line;        /* as it stands in the file; nullptr: only read back */
    } cases[] = {
        {{"/usr/bin/install16-run", "--prefix", "/home/u/.install16"},
         "/usr/bin/install16-run --prefix /home/u/.install16"},
        /* a backslash takes four: the quoting's two, each a string escape */
        {{"run", "C:\\APP\\APP.EXE"}, "run \"C:\\\\\\\\APP\\\\\\\\APP.EXE\""},
        {{"run", "100%", "%1"}, "run 100%% %%1"},
        {{"run", "a b", ""}, "run \"a b\" \"\""},
        {{"run", "$HOME", "`ls`", "say \"hi\""}, "run \"\\\\$HOME\" \"\\\\`ls\\\\`\" \"say \\\\\"hi\\\\\"\""},
        {{"/opt/my apps/run", "x"}, "\"/opt/my apps/run\" x"},
        {{"run", "a;b", "c&d", "(e)", "f|g", "~h", "i*j?", "#k", "<l>", "'m'", "tab\there"}, nullptr},
        {{"run", "C:\\APP\\APP.EXE $X;ls 100% (x) 'q' & ~", "Caf\xC3\xA9"}, nullptr},
    };
    for (const Case &c : cases) {
        std::string line = w16_desktop_exec(c.argv);
        if (c.line) {
            EXPECT_EQ(line, c.line);
        }
        EXPECT_EQ(read_exec_line(line), c.argv) << line;
    }
}

TEST(DesktopEntry, StringValuesNamesAndPlainUtf8)
{
    struct Escape {
        std::string text, value;
    } escapes[] = {
        {"Demo Notepad", "Demo Notepad"},
        {" leading", "\\sleading"},
        {"a\\b", "a\\\\b"},
        {"tab\there\nline\rret", "tab\\there\\nline\\rret"},
        {std::string("bell\a\x7F"), "bell"},
    };
    for (const Escape &e : escapes)
        EXPECT_EQ(w16_desktop_string(e.text), e.value) << e.text;

    struct Name {
        std::string ansi, utf8;
    } names[] = {
        {"Read Me", "Read Me"},
        {"Caf\xE9", "Caf\xC3\xA9"},
        {"\x80 5", "\xE2\x82\xAC 5"},                  /* the euro sign of code page 1252 */
        {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"un\x81used\tand\x9D" "controls", "unusedandcontrols"},
        {"\xFF", "\xC3\xBF"},
    };
    for (const Name &n : names)
        EXPECT_EQ(w16_desktop_name(n.ansi), n.utf8) << n.ansi;

    struct Plain {
        std::string bytes;
        bool plain;
    } plains[] = {
        {"C:\\APP\\APP.EXE /x", true},
        {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x99\x82", true},
        {"", true},
        {"Caf\xE9", false},                               /* Windows ANSI, not UTF-8 */
        {"\xC0\xAF", false},                              /* an overlong '/' */
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},                          /* a surrogate */
        {"\xF4\x90\x80\x80", false},                      /* beyond Unicode */
        {"\xC2\x85", false},                              /* a C1 control */
        {"\xE2\x82", false},                              /* cut short */
        {"\x80", false},
        {"line\nbreak", false},
        {"tab\t", false},
    };
    for (const Plain &p : plains)
        EXPECT_EQ(w16_is_plain_utf8(p.bytes), p.plain) << p.bytes;
}

} // namespace
