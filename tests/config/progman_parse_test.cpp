/*
 * progman_parse_test.cpp: execute strings in the Program Manager command
 * syntax: several commands per string, blanks, quoted arguments holding
 * commas and parentheses, empty arguments, and the strings that are not in
 * the syntax at all.
 */
#include "platform/dde/dde_internal.h"

#include <gtest/gtest.h>

namespace {

typedef std::vector<std::string> Args;

struct ParseCase {
    const char *text;
    std::vector<std::pair<std::string, Args>> commands;
};

TEST(ProgmanParse, CommandsAndTheirArguments)
{
    const ParseCase cases[] = {
        {"[CreateGroup(Tools)]", {{"CreateGroup", {"Tools"}}}},
        {" [ CreateGroup ( Tools , C:\\T.GRP ) ]  [ShowGroup(Tools,1)]\r\n",
         {{"CreateGroup", {"Tools", "C:\\T.GRP"}}, {"ShowGroup", {"Tools", "1"}}}},
        {"[CreateGroup(Tools)][AddItem(EDIT.EXE,Editor,,,-1,-1,C:\\EDIT)]",
         {{"CreateGroup", {"Tools"}}, {"AddItem", {"EDIT.EXE", "Editor", "", "", "-1", "-1", "C:\\EDIT"}}}},
        /* Quotes keep commas, parentheses and blanks; blanks around go. */
        {"[AddItem( \"A, B.EXE\" , \"Title (x), y\" )]", {{"AddItem", {"A, B.EXE", "Title (x), y"}}}},
        {"[AddItem(\"\")]", {{"AddItem", {""}}}},
        /* A plain argument runs to the next comma or closing parenthesis. */
        {"[AddItem(C:\\APP(1\\A.EXE)]", {{"AddItem", {"C:\\APP(1\\A.EXE"}}}},
        {"[AddItem(My Editor  ,x)]", {{"AddItem", {"My Editor", "x"}}}},
        {"[ExitProgman]", {{"ExitProgman", {}}}},
        {"[ExitProgman()]", {{"ExitProgman", {}}}},
        {"[X(,)]", {{"X", {"", ""}}}},
        {"[a(1,2,3,4,5,6,7,8,9)]", {{"a", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}}}},
    };
    for (const ParseCase &c : cases) {
        std::vector<W16ProgmanCommand> commands;
        std::string error;
        ASSERT_TRUE(w16_progman_parse(c.text, commands, error)) << c.text << ": " << error;
        ASSERT_EQ(commands.size(), c.commands.size()) << c.text;
        for (size_t i = 0; i < commands.size(); i++) {
            EXPECT_EQ(commands[i].name, c.commands[i].first) << c.text;
            EXPECT_EQ(commands[i].args, c.commands[i].second) << c.text;
        }
    }
}

TEST(ProgmanParse, TextOutsideTheSyntaxIsRejectedWhole)
{
    const char *bad[] = {
        "",
        " \r\n ",
        "CreateGroup(Tools)",
        "[CreateGroup(Tools)",
        "[CreateGroup(Tools]",
        "[CreateGroup(\"Tools)]",
        "[CreateGroup(\"Tools\"x)]",
        "[CreateGroup(To\"ols)]",
        "[Create Group(Tools)]",
        "[(Tools)]",
        "[]",
        "[CreateGroup(Tools)] junk",
        "[CreateGroup(Tools)][AddItem(",
        "[CreateGroup(Tools)x]",
        "[AddItem(C:\\APP(1)\\A.EXE)]",   /* parentheses in a path need quotes */
        "[A(1,2,3,4,5,6,7,8,9,10)]",
    };
    for (const char *text : bad) {
        std::vector<W16ProgmanCommand> commands;
        std::string error;
        EXPECT_FALSE(w16_progman_parse(text, commands, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::vector<W16ProgmanCommand> commands;
    std::string error;
    EXPECT_FALSE(w16_progman_parse(nullptr, commands, error));
}

TEST(ProgmanParse, AnyTextIsReadWithinItsBoundsAndAnsweredOneWayOrTheOther)
{
    /* Strings made of the syntax's own characters, most of them invalid;
     * under the sanitizers this also shows that no read leaves the text. */
    const char alphabet[] = "[](),\" \tAaZ1-\\";
    uint32_t seed = 12345;
    for (int round = 0; round < 3000; round++) {
        std::string text;
        size_t length = (size_t)(round % 40);
        for (size_t i = 0; i < length; i++) {
            seed = seed * 1103515245u + 12345u;
            text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        std::vector<W16ProgmanCommand> commands;
        std::string error;
        bool ok = w16_progman_parse(text.c_str(), commands, error);
        EXPECT_EQ(ok, error.empty()) << text;
        EXPECT_EQ(ok, !commands.empty()) << text;
        for (const W16ProgmanCommand &c : commands) {
            EXPECT_FALSE(c.name.empty()) << text;
            EXPECT_LE(c.args.size(), (size_t)W16_PROGMAN_MAX_ARGS) << text;
        }
    }
}

} // namespace
