/*
 * prompt_dialog_test.cpp: the prompt dialog in process: what it shows when
 * it opens, its results and what the value buffer holds afterwards, and the
 * rule that an empty field keeps it open.
 */
#include "prompt_fixture.h"

namespace {

class PromptDialogTest : public PromptTest {
protected:
    void SetUp() override
    {
        PromptTest::SetUp();
        strcpy(title_buffer, "Demo Setup");
        strcpy(label_buffer, "Install to:");
        strcpy(description_buffer, "Setup installs Demo\ninto this directory.");
        strcpy(value_buffer, "C:\\DEMO");
    }
    int show(const std::string &input)
    {
        answers(input);
        int result = show_prompt_dialog();
        all_input_used(input);
        return result;
    }
};

TEST_F(PromptDialogTest, ShowsTheBuffersAndEnterKeepsTheDefault)
{
    EXPECT_EQ(show("key Enter\n"), IDOK);
    EXPECT_STREQ(value_buffer, "C:\\DEMO");

    std::vector<TraceLine> texts = trace("dlgitem-text");
    ASSERT_EQ(texts.size(), 3u);
    const char *expected[][2] = {
        {"1000", "C:\\DEMO"},
        {"1002", "Install to:"},
        {"1001", "Setup installs Demo\ninto this directory."},
    };
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(texts[i].get("window"), "dialog:106");
        EXPECT_EQ(texts[i].get("id"), expected[i][0]);
        EXPECT_EQ(texts[i].get("text"), expected[i][1]);
    }
    std::vector<TraceLine> open = trace("dialog-open");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].get("template"), "106");
    EXPECT_EQ(open[0].get("modal"), "1");
    EXPECT_EQ(open[0].get("owner"), "class:I16PromptTestMain");
    EXPECT_EQ(open[0].get("caption"), "Demo Setup");
}

TEST_F(PromptDialogTest, TypingGoesToTheEditField)
{
    /* The focus starts in the edit field: typing goes there. */
    EXPECT_EQ(show("key End\ntype \"\\\\BIN\"\nkey Enter\n"), IDOK);
    EXPECT_STREQ(value_buffer, "C:\\DEMO\\BIN");
}

TEST_F(PromptDialogTest, ResultsAndTheAnswerBack)
{
    struct Case {
        const char *input;
        int result;
        const char *value;
    } cases[] = {
        {"button OK\n", IDOK, "C:\\DEMO"},
        {"edit 1000 \"D:\\\\OTHER\"\nbutton OK\n", IDOK, "D:\\OTHER"},
        {"edit 1000 \"D:\\\\OTHER\"\nbutton Cancel\n", IDCANCEL, "D:\\OTHER"},
        {"edit 1000 \"typed\"\nkey Escape\n", IDCANCEL, "typed"},
        {"edit 1000 \"typed\"\nclose dialog\n", IDCANCEL, "typed"},
        {"edit 1000 \"typed\"\nkey Alt+F4\n", IDCANCEL, "typed"},
        {"edit 1000 \" \"\nbutton OK\n", IDOK, " "},
    };
    for (const Case &c : cases) {
        strcpy(value_buffer, "C:\\DEMO");
        EXPECT_EQ(show(c.input), c.result) << c.input;
        EXPECT_STREQ(value_buffer, c.value) << c.input;
    }
}

TEST_F(PromptDialogTest, EmptyFieldKeepsTheDialogOpen)
{
    const char *closers[] = {"button OK", "button Cancel", "key Enter", "key Escape", "close dialog"};
    for (const char *closer : closers) {
        trace_mark = file_size(prompt_trace_path());
        strcpy(value_buffer, "C:\\DEMO");
        std::string input = std::string("edit 1000 \"\"\n") + closer + "\nexpect dialog 106\n" + closer +
                            "\nexpect dialog 106\nedit 1000 \"X\"\nbutton Cancel\n";
        EXPECT_EQ(show(input), IDCANCEL) << closer;
        EXPECT_STREQ(value_buffer, "X") << closer;
        EXPECT_EQ(trace("dialog-end").size(), 1u) << closer;
    }
}

TEST_F(PromptDialogTest, EveryPressRewritesTheValueBuffer)
{
    /* The procedure on a dialog of its own, pressed directly: a press that
     * leaves the dialog open empties the buffer too, and other commands
     * leave it alone. */
    HWND dialog = CreateDialog(instance, MAKEINTRESOURCE(PROMPT_DIALOG_TEMPLATE), main_window,
                               prompt_dialog_proc);
    ASSERT_NE(dialog, 0);
    char text[PROMPT_ANSWER_SIZE];
    GetDlgItemText(dialog, ID_PROMPT_VALUE, text, (int)sizeof text);
    EXPECT_STREQ(text, "C:\\DEMO");

    SetDlgItemText(dialog, ID_PROMPT_VALUE, "");
    strcpy(value_buffer, "C:\\DEMO");
    EXPECT_TRUE(prompt_dialog_proc(dialog, WM_COMMAND, IDOK, 0));
    EXPECT_STREQ(value_buffer, "");
    EXPECT_TRUE(IsWindow(dialog));

    SetDlgItemText(dialog, ID_PROMPT_VALUE, "NEW");
    strcpy(value_buffer, "OLD");
    EXPECT_FALSE(prompt_dialog_proc(dialog, WM_COMMAND, ID_PROMPT_VALUE, 0));
    EXPECT_FALSE(prompt_dialog_proc(dialog, WM_COMMAND, 3, 0));
    EXPECT_FALSE(prompt_dialog_proc(dialog, WM_PAINT, 0, 0));
    EXPECT_STREQ(value_buffer, "OLD");
    EXPECT_TRUE(prompt_dialog_proc(dialog, WM_COMMAND, IDCANCEL, 0));
    EXPECT_STREQ(value_buffer, "NEW");
    DestroyWindow(dialog);
    drain();
}

TEST_F(PromptDialogTest, LongAnswersComeBackCutTo127)
{
    std::string typed(300, 'a');
    typed[126] = 'b';
    typed[127] = 'c';
    EXPECT_EQ(show("edit 1000 \"" + typed + "\"\nbutton OK\n"), IDOK);
    EXPECT_EQ(std::string(value_buffer), typed.substr(0, 127));
    EXPECT_EQ(value_buffer[126], 'b');
}

} // namespace
