/*
 * input_script_test.cpp: the input language of W16_INPUT: what each kind of
 * line turns into, quoting and comments, and the errors that stop a run
 * before it starts (with the right line number).
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/codepage.h"
#include "platform/user/user_internal.h"

static std::vector<W16Action> parse_ok(const char *text)
{
    static W16Action actions[64];
    int count = 0;
    std::string error;
    int bad = user_parse_input(text, strlen(text), actions, 64, &count, &error);
    EXPECT_EQ(0, bad) << error;
    return std::vector<W16Action>(actions, actions + count);
}

TEST(InputScript, EachActionKind)
{
    auto a = parse_ok("box OK\n"
                      "box \"Error\" cancel\n"
                      "button 2\n"
                      "button Cancel\n"
                      "edit 1000 \"C:\\\\APPS\\\\X Y\"\n"
                      "key Shift+Tab\n"
                      "key alt+f4\n"
                      "type \"ab\"\n"
                      "close main\n"
                      "dblclick 10 -3\n"
                      "snapshot after-prompt_1\n"
                      "expect dialog 106\n"
                      "expect box \"Install\"\n");
    ASSERT_EQ(13u, a.size());
    EXPECT_EQ(W16_ACT_BOX, a[0].kind);
    EXPECT_EQ(IDOK, a[0].answer);
    EXPECT_FALSE(a[0].has_caption);
    EXPECT_TRUE(a[1].has_caption);
    EXPECT_EQ("Error", a[1].caption);
    EXPECT_EQ(IDCANCEL, a[1].answer);
    EXPECT_EQ(W16_ACT_BUTTON, a[2].kind);
    EXPECT_EQ(2, a[2].id);
    EXPECT_EQ(-1, a[3].id);
    EXPECT_EQ("Cancel", a[3].text);
    EXPECT_EQ(W16_ACT_EDIT, a[4].kind);
    EXPECT_EQ(1000, a[4].id);
    EXPECT_EQ("C:\\APPS\\X Y", a[4].text);
    EXPECT_EQ(VK_TAB, a[5].vk);
    EXPECT_TRUE(a[5].shift);
    EXPECT_EQ(VK_F4, a[6].vk);
    EXPECT_TRUE(a[6].alt);
    EXPECT_EQ("ab", a[7].text);
    EXPECT_EQ(W16_CLOSE_MAIN, a[8].close_target);
    EXPECT_EQ(2, a[9].clicks);
    EXPECT_EQ(-3, a[9].y);
    EXPECT_EQ("after-prompt_1", a[10].text);
    EXPECT_EQ(106, a[11].id);
    EXPECT_EQ("Install", a[12].caption);
    for (const W16Action &x : a)
        EXPECT_EQ(W16_GUARD_NONE, x.guard);
}

TEST(InputScript, ConditionsCommentsAndLineNumbers)
{
    auto a = parse_ok("# a comment line\n"
                      "\n"
                      "at pump 12 button Cancel   # trailing comment\r\n"
                      "when text 3829 contains \"READ ME\" snapshot copying\n"
                      "type \"#not a comment\\t\\x41\"\n"
                      "AT PERCENT 0 key Enter\n"
                      "at percent 100 button Cancel\n"
                      "At Wait 7 close main\n");
    ASSERT_EQ(6u, a.size());
    EXPECT_EQ(3, a[0].line);
    EXPECT_EQ(W16_GUARD_PUMP, a[0].guard);
    EXPECT_EQ(12u, a[0].guard_pump);
    EXPECT_EQ("Cancel", a[0].text);
    EXPECT_EQ("at pump 12 button Cancel   # trailing comment", a[0].source);
    EXPECT_EQ(W16_GUARD_TEXT, a[1].guard);
    EXPECT_EQ(3829, a[1].guard_id);
    EXPECT_EQ("READ ME", a[1].guard_text);
    EXPECT_EQ(W16_ACT_SNAPSHOT, a[1].kind);
    EXPECT_EQ("#not a comment\tA", a[2].text);
    EXPECT_EQ(W16_GUARD_PERCENT, a[3].guard);
    EXPECT_EQ(0u, a[3].guard_pump);
    EXPECT_EQ(W16_GUARD_PERCENT, a[4].guard);
    EXPECT_EQ(100u, a[4].guard_pump);
    EXPECT_EQ(W16_GUARD_WAIT, a[5].guard);
    EXPECT_EQ(7u, a[5].guard_pump);
}

TEST(InputScript, DefaultsAndAnswersByName)
{
    auto a = parse_ok("defaults\nanswer %APPDIR% C:\\TOOLS\nANSWER group \"Tools Group\"\n");
    ASSERT_EQ(3u, a.size());
    EXPECT_EQ(W16_ACT_DEFAULTS, a[0].kind);
    EXPECT_EQ(W16_ACT_ANSWER, a[1].kind);
    EXPECT_EQ("%APPDIR%", a[1].caption);
    EXPECT_EQ("C:\\TOOLS", a[1].text) << "a bare word keeps its backslashes";
    EXPECT_EQ("group", a[2].caption);
    EXPECT_EQ("Tools Group", a[2].text);
}

TEST(InputScript, ErrorsNameTheirLine)
{
    struct Case {
        const char *text;
        int line;
    } cases[] = {
        {"box Maybe\n", 1},
        {"box OK\nbox \"Error\"\n", 2},
        {"button\n", 1},
        {"edit abc \"x\"\n", 1},
        {"edit 1000\n", 1},
        {"key F13\n", 1},
        {"type \"unterminated\n", 1},
        {"type \"bad\\q\"\n", 1},
        {"type \"bad\\x4\"\n", 1},
        {"type \"a\"b\n", 1},
        {"close window\n", 1},
        {"click 10\n", 1},
        {"snapshot ../etc/passwd\n", 1},
        {"snapshot .hidden\n", 1},
        {"at pump 0 key Enter\n", 1},
        {"at pump 3\n", 1},
        {"at wait 0 key Enter\n", 1},
        {"at wait key Enter\n", 1},
        {"at percent 101 key Enter\n", 1},
        {"at percent -1 key Enter\n", 1},
        {"at percent key Enter\n", 1},
        {"at noon key Enter\n", 1},
        {"when text 3829 has \"x\" key Enter\n", 1},
        {"\n\n# ok\nfly away\n", 4},
        {"expect dialog\n", 1},
        {"defaults now\n", 1},
        {"answer %APPDIR%\n", 1},
        {"answer \"\" C:\\X\n", 1},
        {"at pump 3 defaults\n", 1},
        {"when text 1 contains \"x\" answer %A% b\n", 1},
    };
    for (const Case &c : cases) {
        W16Action actions[8];
        int count = 0;
        std::string error;
        EXPECT_EQ(c.line, user_parse_input(c.text, strlen(c.text), actions, 8, &count, &error)) << c.text;
        EXPECT_FALSE(error.empty()) << c.text;
    }
}

/* The file is UTF-8 and its texts become text of the run's code page; an
 * escape is a byte of it. A character the page lacks is kept as '?' and
 * named for the caller, who refuses it once the page is settled. */
TEST(InputScript, TextsAreUtf8TakenIntoTheCodePage)
{
    const char *text = "# Установка, a comment\n"
                       "answer %APPDIR% C:\\ПРОГРАММА\n"
                       "edit 1000 \"Café \\xE9\"\n"
                       "box \"Установка\" OK\n";
    w16_codepage_choose(1251, "setting", "");
    auto a = parse_ok(text);
    ASSERT_EQ(3u, a.size());
    EXPECT_EQ("C:\\\xCF\xD0\xCE\xC3\xD0\xC0\xCC\xCC\xC0", a[0].text);
    EXPECT_EQ("", a[0].unheld);
    EXPECT_EQ("'é' (U+00E9)", a[1].unheld);
    EXPECT_EQ("Caf? \xE9", a[1].text) << "the escape is the page's byte as it is";
    EXPECT_EQ("\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0", a[2].caption);
    w16_codepage_choose(1252, "default", "");
    a = parse_ok(text);
    EXPECT_EQ("'П' (U+041F)", a[0].unheld);
    EXPECT_EQ("Caf\xE9 \xE9", a[1].text);
    EXPECT_EQ("", a[1].unheld);

    /* A file saved by Windows' Notepad begins with a byte-order mark. */
    a = parse_ok("\xEF\xBB\xBF" "box OK\r\ntype \"Café\"\r\n");
    ASSERT_EQ(2u, a.size());
    EXPECT_EQ(W16_ACT_BOX, a[0].kind);
    EXPECT_EQ(1, a[0].line);
    EXPECT_EQ("Caf\xE9", a[1].text);

    W16Action actions[4];
    int count = 0;
    std::string error;
    const char *latin1 = "key Enter\ntype \"Caf\xE9\"\n";   /* the page's byte as it is: not UTF-8 */
    EXPECT_EQ(2, user_parse_input(latin1, strlen(latin1), actions, 4, &count, &error));
    EXPECT_NE(error.find("the byte 0xE9 is not UTF-8"), std::string::npos) << error;
}

TEST(InputScript, TooManyActionsIsAnError)
{
    W16Action actions[2];
    int count = 0;
    std::string error;
    const char *text = "key Enter\nkey Enter\nkey Enter\n";
    EXPECT_EQ(3, user_parse_input(text, strlen(text), actions, 2, &count, &error));
}

TEST(InputScript, RandomBytesNeverCrashTheReader)
{
    uint32_t seed = 12345;
    W16Action actions[16];
    for (int round = 0; round < 2000; round++) {
        char text[96];
        size_t n = 0;
        size_t length = (seed >> 8) % sizeof text;
        const char alphabet[] = "box \"\\\nOK key at pump when text contains 12 -#x\t";
        for (; n < length; n++) {
            seed = seed * 1103515245u + 12345u;
            text[n] = (seed >> 16) % 4 ? alphabet[(seed >> 8) % (sizeof alphabet - 1)] : (char)(seed >> 20);
        }
        int count = 0;
        std::string error;
        int bad = user_parse_input(text, n, actions, 16, &count, &error);
        EXPECT_TRUE(bad == 0 || !error.empty());
        EXPECT_LE(count, 16);
    }
}
