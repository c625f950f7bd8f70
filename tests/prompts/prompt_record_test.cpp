/*
 * prompt_record_test.cpp: OP_PROMPT records and manual mode's directory
 * prompts in process, over real files in a temporary prefix, with the real
 * prompt dialog answered by scripted input: trimming, the free-space check,
 * the file and directory checks with their prompts again, the question about
 * an existing directory, test mode, plain values, the macro slot and its
 * bounds, the focus afterwards.
 */
#include "prompt_fixture.h"

namespace {

typedef std::vector<std::string> Texts;

const std::string FILE_EXISTS = "Error: A file with that name already exists.";
const std::string INVALID_DIR = "Error: Invalid directory name.";

std::string space_error(unsigned long required)
{
    return "Error: You must have " + std::to_string(required) +
           " bytes free on your disk to install this program.  Please clean your disk and try again.";
}

std::string question(const std::string &dir)
{
    return "Install: The directory " + dir +
           " already exists, would you like to install into that directory anyway?";
}

/* An input line that types `text` into the edit field and presses OK. */
std::string answer(const std::string &text)
{
    std::string quoted;
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return "edit 1000 \"" + quoted + "\"\nbutton OK\n";
}

TEST(DirectoryAnswer, TrimmingAndDrive)
{
    struct Case {
        const char *typed;
        const char *trimmed;
        UINT drive;
    } cases[] = {
        {"C:\\APP", "C:\\APP", 3},
        {"C:\\APP\\", "C:\\APP", 3},
        {"C:\\APP   ", "C:\\APP", 3},
        {"C:\\APP\\  ", "C:\\APP", 3},
        {"C:\\", "C:", 3},
        {"C:\\APP\\\\", "C:\\APP\\", 3},       /* only one backslash goes */
        {"C:\\APP \\", "C:\\APP ", 3},         /* blanks first, then the backslash */
        {"d:\\games", "d:\\games", 4},
        {"a:", "a:", 1},
        {"Z:\\", "Z:", 26},
        {"\\APP\\", "\\APP", 0},
        {"APP", "APP", 0},
        {"   ", "", 0},
        {"\\", "", 0},
        {"C", "C", 0},
        {"\tC:\\APP\t", "\tC:\\APP\t", 0},     /* only blanks are trimmed */
    };
    for (const Case &c : cases) {
        char buffer[VALUE_BUFFER_SIZE];
        strcpy(buffer, c.typed);
        trim_directory_answer(buffer);
        EXPECT_STREQ(buffer, c.trimmed) << '"' << c.typed << '"';
        EXPECT_EQ(answer_drive(buffer), c.drive) << '"' << c.typed << '"';
    }
}

TEST_F(PromptTest, FreeSpaceIsComparedInSixtyFourBits)
{
    struct Case {
        const char *faults;
        uint32_t required;
        UINT drive;
        BOOL too_little;
    } cases[] = {
        {"disk_free=1048576", 1048576, 3, FALSE},
        {"disk_free=5000", 5000, 3, FALSE},            /* not rounded to host blocks */
        {"disk_free=5000", 5001, 3, TRUE},
        {"disk_free=1048576", 1048577, 3, TRUE},
        {"disk_free=1048576", 1048577, 0, TRUE},      /* the current drive: C */
        {"disk_free=0", 1, 3, TRUE},
        {"disk_free=0", 0, 3, FALSE},
        /* 8 GB free: the product of the three values exceeds 32 bits. */
        {"disk_free=8589934592", 0xFFFFFFFFu, 3, FALSE},
        {"disk_free=4294967296", 0xFFFFFFFFu, 3, FALSE},
        /* A drive DOS cannot answer for counts as having room. */
        {"disk_free=0", 1, 17, FALSE},                 /* Q: is not mapped */
        {"disk_free=0", 1, 40, FALSE},                 /* no such drive number */
    };
    for (const Case &c : cases) {
        set_faults(c.faults);
        EXPECT_EQ(too_little_space(c.drive, c.required), c.too_little)
            << c.faults << " required " << c.required << " drive " << c.drive;
    }
}

TEST_F(PromptTest, AcceptedDirectoryIsTrimmedStoredAndCreated)
{
    mkdir(host("EXISTING").c_str(), 0755);
    struct Case {
        const char *typed;
        const char *stored;
        const char *created;    /* host directory that exists afterwards, or nullptr */
    } cases[] = {
        {"C:\\DEMO", "C:\\DEMO", "DEMO"},
        {"C:\\DEMO2\\  ", "C:\\DEMO2", "DEMO2"},
        {"c:\\demo3   ", "c:\\demo3", "demo3"},
        {"C:\\EXISTING\\", "C:\\EXISTING", "EXISTING"},
        {"C:\\", "C:", nullptr},
        {"C:\\WINDOWS\\SYSTEM\\", "C:\\WINDOWS\\SYSTEM", "windows/system"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        macro_count = MACRO_BUILTIN_COUNT;
        prompt(PROMPT_DIRECTORY, "Install to:", "C:\\DEFAULT", "%APPDIR%");
        EXPECT_EQ(run_prompt(answer(c.typed)), 0);
        EXPECT_EQ(macro_count, MACRO_BUILTIN_COUNT + 1);
        EXPECT_STREQ(macro_names[MACRO_BUILTIN_COUNT], "%APPDIR%");
        EXPECT_STREQ(macro_values[MACRO_BUILTIN_COUNT], c.stored);
        EXPECT_STREQ(value_buffer, c.stored);
        if (c.created) {
            EXPECT_TRUE(is_dir(host(c.created)));
        }
        EXPECT_FALSE(exists(host("DEFAULT")));
    }
    EXPECT_EQ(boxes(), Texts{});
    /* The answer is usable by later records. */
    char expanded[WORK_TEXT_SIZE];
    expand_macros(expanded, "%appdir%\\X.EXE", (int)sizeof expanded);
    EXPECT_STREQ(expanded, "C:\\WINDOWS\\SYSTEM\\X.EXE");
}

TEST_F(PromptTest, RejectedAnswersAskAgainWithTheTrimmedAnswer)
{
    write_host(host("windows/README.TXT"), "text");
    struct Case {
        const char *typed;
        std::string error;
    } cases[] = {
        {"C:\\NOPARENT\\DEMO\\ ", INVALID_DIR},       /* the parent does not exist */
        {"Q:\\DEMO", INVALID_DIR},                    /* a drive that is not mapped */
        {"   ", INVALID_DIR},                         /* nothing left after trimming */
        {"\\", INVALID_DIR},
        {"C:\\WINDOWS\\README.TXT", FILE_EXISTS},
        {"c:\\windows\\readme.txt\\", FILE_EXISTS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        trace_mark = file_size(prompt_trace_path());
        macro_count = MACRO_BUILTIN_COUNT;
        prompt(PROMPT_DIRECTORY, "Install to:", "C:\\DEFAULT", "%APPDIR%");
        EXPECT_EQ(run_prompt(answer(c.typed) + "box OK\n" + answer("C:\\GOOD")), 0);
        EXPECT_EQ(boxes(), Texts{c.error});
        std::string trimmed = c.typed;
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.pop_back();
        if (!trimmed.empty() && trimmed.back() == '\\')
            trimmed.pop_back();
        EXPECT_EQ(shown_answers(), (Texts{"C:\\DEFAULT", trimmed}));
        EXPECT_EQ(macro_count, MACRO_BUILTIN_COUNT + 1);
        EXPECT_STREQ(macro_values[MACRO_BUILTIN_COUNT], "C:\\GOOD");
        EXPECT_FALSE(exists(host("NOPARENT")));
    }
    EXPECT_EQ(read_host(host("windows/README.TXT")), "text");
}

TEST_F(PromptTest, TooLittleSpaceEndsTheInstallation)
{
    set_faults("disk_free=1048576");
    enum Outcome { ABORTS, ACCEPTED, NO_SPACE_CHECK };
    struct Case {
        uint32_t required;
        const char *typed;
        Outcome outcome;
    } cases[] = {
        {1048577, "C:\\DEMO", ABORTS},
        {1048577, "\\DEMO", ABORTS},             /* the current drive */
        {4000000000u, "C:\\DEMO", ABORTS},        /* shown as an unsigned figure */
        {1048576, "C:\\DEMO", ACCEPTED},
        /* A drive that is not mapped has no free space to ask for: the
         * answer goes on to the directory checks. */
        {1048577, "Q:\\DEMO", NO_SPACE_CHECK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        trace_mark = file_size(prompt_trace_path());
        macro_count = MACRO_BUILTIN_COUNT;
        space_required = c.required;
        rmdir(host("DEMO").c_str());
        prompt(PROMPT_DIRECTORY, "Install to:", "C:\\DEFAULT", "%APPDIR%");
        switch (c.outcome) {
        case ABORTS:
            EXPECT_EQ(run_prompt(answer(c.typed) + "box OK\n"), RUN_ABORTED);
            EXPECT_EQ(boxes(), Texts{space_error(c.required)});
            EXPECT_EQ(macro_count, MACRO_BUILTIN_COUNT);
            EXPECT_FALSE(exists(host("DEMO")));
            break;
        case ACCEPTED:
            EXPECT_EQ(run_prompt(answer(c.typed)), 0);
            EXPECT_EQ(boxes(), Texts{});
            EXPECT_TRUE(is_dir(host("DEMO")));
            break;
        case NO_SPACE_CHECK:
            EXPECT_EQ(run_prompt(answer(c.typed) + "box OK\nbutton Cancel\n"), RUN_ABORTED);
            EXPECT_EQ(boxes(), Texts{INVALID_DIR});
            break;
        }
    }
}

TEST_F(PromptTest, ExistingDirectoryQuestion)
{
    struct Case {
        const char *typed;
        const char *input_after;    /* answers to the question and what follows */
        Texts shown;
        const char *stored;
    } cases[] = {
        {"C:\\WINDOWS\\", "box Yes\n", {question("C:\\WINDOWS")}, "C:\\WINDOWS"},
        {"C:\\WINDOWS", "box No\n" "edit 1000 \"C:\\\\NEWDIR\"\nbutton OK\n", {question("C:\\WINDOWS")},
         "C:\\NEWDIR"},
        {"C:\\NEWDIR", "", {}, "C:\\NEWDIR"},     /* a new directory: no question */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        trace_mark = file_size(prompt_trace_path());
        macro_count = MACRO_BUILTIN_COUNT;
        rmdir(host("NEWDIR").c_str());
        prompt(PROMPT_DIRECTORY | PROMPT_CONFIRM_EXISTING, "Install to:", "C:\\X", "%APPDIR%");
        EXPECT_EQ(run_prompt(answer(c.typed) + c.input_after), 0);
        EXPECT_EQ(boxes(), c.shown);
        for (const TraceLine &t : trace("msgbox")) {
            EXPECT_EQ(t.get("buttons"), "YESNO");
            EXPECT_EQ(t.get("owner"), "class:I16PromptTestMain");
        }
        EXPECT_EQ(macro_count, MACRO_BUILTIN_COUNT + 1);
        EXPECT_STREQ(macro_values[MACRO_BUILTIN_COUNT], c.stored);
    }
    EXPECT_TRUE(is_dir(host("NEWDIR")));
}

TEST_F(PromptTest, TestModeChecksSpaceAndAsksButTouchesNothing)
{
    install_mode = MODE_TEST;
    write_host(host("windows/README.TXT"), "text");

    /* No file or directory checks, and nothing is created. */
    const char *unchecked[] = {"C:\\NOPARENT\\DEMO\\", "C:\\WINDOWS\\README.TXT", "C:\\NEWDIR"};
    for (const char *typed : unchecked) {
        SCOPED_TRACE(typed);
        macro_count = MACRO_BUILTIN_COUNT;
        prompt(PROMPT_DIRECTORY, "Install to:", "C:\\X", "%APPDIR%");
        EXPECT_EQ(run_prompt(answer(typed)), 0);
        std::string stored = typed;
        if (stored.back() == '\\')
            stored.pop_back();
        EXPECT_EQ(macro_values[MACRO_BUILTIN_COUNT], stored);
    }
    EXPECT_EQ(boxes(), Texts{});
    EXPECT_FALSE(exists(host("NOPARENT")));
    EXPECT_FALSE(exists(host("NEWDIR")));

    /* An existing directory still asks. */
    macro_count = MACRO_BUILTIN_COUNT;
    prompt(PROMPT_DIRECTORY | PROMPT_CONFIRM_EXISTING, "Install to:", "C:\\X", "%APPDIR%");
    EXPECT_EQ(run_prompt(answer("C:\\WINDOWS") + "box No\n" + answer("C:\\NEWDIR")), 0);
    EXPECT_EQ(boxes(), Texts{question("C:\\WINDOWS")});
    EXPECT_STREQ(macro_values[MACRO_BUILTIN_COUNT], "C:\\NEWDIR");
    EXPECT_FALSE(exists(host("NEWDIR")));

    /* The free-space check still runs. */
    trace_mark = file_size(prompt_trace_path());
    set_faults("disk_free=1048576");
    space_required = 2000000;
    macro_count = MACRO_BUILTIN_COUNT;
    prompt(PROMPT_DIRECTORY, "Install to:", "C:\\X", "%APPDIR%");
    EXPECT_EQ(run_prompt(answer("C:\\DEMO") + "box OK\n"), RUN_ABORTED);
    EXPECT_EQ(boxes(), Texts{space_error(2000000)});
}

TEST_F(PromptTest, PlainValueIsStoredAsTyped)
{
    write_host(host("windows/README.TXT"), "text");
    set_faults("disk_free=0");
    space_required = 1000;
    const char *typed[] = {"  Demo Group\\ ", "C:\\NOPARENT\\DEMO\\", "C:\\WINDOWS\\README.TXT", "\\"};
    for (const char *t : typed) {
        SCOPED_TRACE(t);
        macro_count = MACRO_BUILTIN_COUNT;
        prompt(0, "Group name:", "Demo", "%GROUP%");
        EXPECT_EQ(run_prompt(answer(t)), 0);
        EXPECT_STREQ(macro_values[MACRO_BUILTIN_COUNT], t);
        EXPECT_STREQ(macro_names[MACRO_BUILTIN_COUNT], "%GROUP%");
    }
    EXPECT_EQ(boxes(), Texts{});
    EXPECT_FALSE(exists(host("NOPARENT")));
}

TEST_F(PromptTest, CancelEndsTheInstallationWithoutAMacro)
{
    const char *closers[] = {"button Cancel\n", "key Escape\n", "close dialog\n"};
    for (const char *closer : closers) {
        SCOPED_TRACE(closer);
        prompt(PROMPT_DIRECTORY | PROMPT_BACKUP_DIR, "Install to:", "C:\\DEMO", "%APPDIR%");
        EXPECT_EQ(run_prompt(closer), RUN_ABORTED);
        EXPECT_EQ(macro_count, MACRO_BUILTIN_COUNT);
        EXPECT_EQ(backup_macro, 0);
        EXPECT_FALSE(exists(host("DEMO")));
    }
    EXPECT_EQ(boxes(), Texts{});
}

TEST_F(PromptTest, BackupDirectoryPointsAtTheNewSlot)
{
    macro_count = 7;
    prompt(PROMPT_DIRECTORY | PROMPT_BACKUP_DIR, "Back up to:", "C:\\NOPARENT\\OLD", "%BACKUP%");
    /* A rejected first answer: the second one fills the same slot. */
    EXPECT_EQ(run_prompt("button OK\nbox OK\n" + answer("C:\\OLD")), 0);
    EXPECT_EQ(backup_macro, 7);
    EXPECT_EQ(macro_count, 8);
    EXPECT_STREQ(macro_names[7], "%BACKUP%");
    EXPECT_STREQ(macro_values[7], "C:\\OLD");

    /* Without the flag, backup_macro stays where it was. */
    prompt(PROMPT_DIRECTORY, "Install to:", "C:\\APP", "%APPDIR%");
    EXPECT_EQ(run_prompt("button OK\n"), 0);
    EXPECT_EQ(backup_macro, 7);
    EXPECT_EQ(macro_count, 9);
}

TEST_F(PromptTest, TextsAreExpandedAndCutToTheirBuffers)
{
    /* %L% holds 127 characters; four of them overflow every buffer. */
    strcpy(macro_names[5], "%L%");
    memset(macro_values[5], 'v', MACRO_VALUE_SIZE - 1);
    macro_values[5][MACRO_VALUE_SIZE - 1] = '\0';
    macro_count = 6;
    std::string four = "%L%%L%%L%%L%%L%";
    prompt(0, four, four, "%A_NAME_OF_20_CHARS%", four, four + four);
    EXPECT_EQ(run_prompt("button OK\n"), 0);
    EXPECT_EQ(strlen(label_buffer), (size_t)LABEL_BUFFER_SIZE - 1);
    EXPECT_EQ(strlen(title_buffer), (size_t)TITLE_BUFFER_SIZE - 1);
    EXPECT_EQ(strlen(description_buffer), (size_t)DESCRIPTION_BUFFER_SIZE - 1);
    /* The default fills the value buffer; the answer comes back cut to 127. */
    Texts shown = shown_answers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].size(), (size_t)VALUE_BUFFER_SIZE - 1);
    EXPECT_STREQ(value_buffer, std::string(127, 'v').c_str());
    EXPECT_STREQ(macro_values[6], std::string(127, 'v').c_str());
    EXPECT_STREQ(macro_names[6], "%A_NAME_OF_20_C");
    EXPECT_EQ(macro_count, 7);

    /* The texts shown: caption, label and description from their buffers. */
    std::vector<TraceLine> open = trace("dialog-open");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].get("caption"), std::string(TITLE_BUFFER_SIZE - 1, 'v'));
}

TEST_F(PromptTest, FullMacroTableStoresNothing)
{
    for (int i = MACRO_BUILTIN_COUNT; i < MACRO_SLOTS; i++) {
        snprintf(macro_names[i], MACRO_NAME_SIZE, "%%M%d%%", i);
        snprintf(macro_values[i], MACRO_VALUE_SIZE, "value %d", i);
    }
    macro_count = MACRO_SLOTS;
    backup_macro = 3;
    prompt(PROMPT_DIRECTORY | PROMPT_BACKUP_DIR, "Install to:", "C:\\DEMO", "%NEW%");
    EXPECT_EQ(run_prompt("button OK\n"), 0);
    EXPECT_EQ(macro_count, MACRO_SLOTS);
    EXPECT_EQ(backup_macro, 3);
    EXPECT_STREQ(macro_names[MACRO_SLOTS - 1], "%M31%");
    EXPECT_STREQ(macro_values[MACRO_SLOTS - 1], "value 31");
    /* The answer is still checked and its directory made. */
    EXPECT_TRUE(is_dir(host("DEMO")));
    char expanded[WORK_NAME_SIZE];
    expand_macros(expanded, "%NEW%", (int)sizeof expanded);
    EXPECT_STREQ(expanded, "%NEW%");
}

BOOL plain_dialog_proc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(PromptTest, FocusReturnsToTheProgressDialog)
{
    progress_dialog = CreateDialog(instance, MAKEINTRESOURCE(105), main_window, plain_dialog_proc);
    ASSERT_NE(progress_dialog, 0);
    ShowWindow(progress_dialog, SW_SHOWNORMAL);
    drain();
    SetFocus(main_window);
    prompt(PROMPT_DIRECTORY, "Install to:", "C:\\DEMO", "%APPDIR%");
    EXPECT_EQ(run_prompt("button OK\n"), 0);
    /* The dialog hands the focus on to its control that had it last. */
    HWND focus = GetFocus();
    EXPECT_TRUE(focus == progress_dialog || GetParent(focus) == progress_dialog) << focus;
}

/* ---- Manual mode ---- */

TEST_F(PromptTest, ManualModeConfirmsEachSystemDirectory)
{
    struct Case {
        int slot;
        const char *label;
    } cases[] = {
        {MACRO_SLOT_WIN, "Select Pathname for the Windows Directory:"},
        {MACRO_SLOT_SYS, "Select Pathname for the System Directory:"},
        {MACRO_SLOT_TEMP, "Select Pathname for the Temp Directory:"},
        {MACRO_SLOT_INST, "Select Pathname for the Source Directory:"},
    };
    strcpy(description_buffer, "left from before");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        trace_mark = file_size(prompt_trace_path());
        std::string found = macro_values[c.slot];
        std::string changed = "C:\\NEW" + std::to_string(c.slot) + "\\";
        answers(answer(changed));
        EXPECT_EQ(confirm_system_directory(c.slot), 0);
        all_input_used();
        EXPECT_STREQ(label_buffer, c.label);
        EXPECT_STREQ(title_buffer, "Manual Installation");
        EXPECT_EQ(shown_answers(), Texts{found});
        std::vector<TraceLine> open = trace("dialog-open");
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open[0].get("caption"), "Manual Installation");
        bool description_kept = false;
        for (const TraceLine &t : trace("dlgitem-text"))
            description_kept |= t.get("id") == "1001" && t.get("text") == "left from before";
        EXPECT_TRUE(description_kept);
        /* Stored as typed (no trimming) and made. */
        EXPECT_EQ(macro_values[c.slot], changed);
        EXPECT_TRUE(is_dir(host("NEW" + std::to_string(c.slot))));
    }
    EXPECT_EQ(boxes(), Texts{});
}

TEST_F(PromptTest, ManualModeCancelAndLongAnswers)
{
    const char *closers[] = {"button Cancel\n", "key Escape\n", "close dialog\n"};
    for (const char *closer : closers) {
        answers(std::string("edit 1000 \"C:\\\\OTHER\"\n") + closer);
        EXPECT_EQ(confirm_system_directory(MACRO_SLOT_SYS), RUN_ABORTED) << closer;
        all_input_used(closer);
        EXPECT_STREQ(macro_values[MACRO_SLOT_SYS], "C:\\WINDOWS\\SYSTEM");
    }
    EXPECT_FALSE(exists(host("OTHER")));

    /* An answer longer than a slot comes back cut to 127 characters. */
    std::string long_answer = "C:\\" + std::string(200, 'D');
    answers(answer(long_answer));
    EXPECT_EQ(confirm_system_directory(MACRO_SLOT_TEMP), 0);
    EXPECT_EQ(std::string(macro_values[MACRO_SLOT_TEMP]), long_answer.substr(0, 127));
    EXPECT_EQ(macro_count, MACRO_BUILTIN_COUNT);
}

} // namespace
