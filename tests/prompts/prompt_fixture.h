/*
 * prompt_fixture.h: a fresh machine for each in-process test of the prompts.
 *
 * Every test gets its own W16PREFIX, the four dialog buffers and the macro
 * table allocated at exactly their sizes (so that AddressSanitizer sees any
 * write past them), a main window, and a script buffer holding one
 * hand-built OP_PROMPT record as the current record. The real window system
 * runs the dialog, headless, answered by scripted input set per call; the
 * trace of the whole test program goes to one file and a test reads the
 * lines written since it began.
 */
#ifndef I16_TESTS_PROMPT_FIXTURE_H
#define I16_TESTS_PROMPT_FIXTURE_H

#include "actions/handlers.h"
#include "actions/macros.h"
#include "actions/prompt_record.h"
#include "core/installer_state.h"
#include "core/interpreter.h"
#include "core/script_format.h"
#include "platform/kernel/kernel_internal.h"
#include "program/hook_setup.h"
#include "platform/user/user_internal.h"
#include "platform/windows.h"
#include "screen/prompt_dialog.h"
#include "scenario.h"
#include "test_machine.h"
#include "trace_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

/* The trace file of the test program, set before the platform first looks,
 * and removed when the program ends; no scripted input is left over from
 * the environment. */
inline const std::string &prompt_trace_path()
{
    static const std::string &path = [] () -> const std::string & {
        const std::string &file = program_trace_file("i16-prompt-trace");
        unsetenv("W16_INPUT");
        return file;
    }();
    return path;
}

class PromptTest : public MachineTest {
protected:
    long trace_mark = 0;   /* size of the trace file when the test began */
    uint8_t script[SCRIPT_BUFFER_SIZE];

    void SetUp() override
    {
        prompt_trace_path();
        set_installer_hooks(); /* as start-up sets them */
        ASSERT_TRUE(start_machine("i16-prompt"));
        place_setup_program();
        trace_mark = file_size(prompt_trace_path());

        value_buffer = new char[VALUE_BUFFER_SIZE]();
        label_buffer = new char[LABEL_BUFFER_SIZE]();
        title_buffer = new char[TITLE_BUFFER_SIZE]();
        description_buffer = new char[DESCRIPTION_BUFFER_SIZE]();
        macro_names = new char[MACRO_SLOTS][MACRO_NAME_SIZE]();
        macro_values = new char[MACRO_SLOTS][MACRO_VALUE_SIZE]();
        const char *names[MACRO_BUILTIN_COUNT] = {"%%", "%WIN%", "%SYS%", "%TEMP%", "%INST%"};
        const char *values[MACRO_BUILTIN_COUNT] = {"%", "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM",
                                                   "C:\\WINDOWS\\TEMP", "C:"};
        for (int i = 0; i < MACRO_BUILTIN_COUNT; i++) {
            strcpy(macro_names[i], names[i]);
            strcpy(macro_values[i], values[i]);
        }
        macro_count = MACRO_BUILTIN_COUNT;

        cancel_requested = 0;
        disk_full = 0;
        backup_macro = 0;
        install_mode = MODE_NORMAL;
        space_required = 0;
        progress_dialog = 0;
        make_main_window();
    }

    void TearDown() override
    {
        if (progress_dialog)
            DestroyWindow(progress_dialog);
        progress_dialog = 0;
        if (main_window)
            DestroyWindow(main_window);
        main_window = 0;
        drain();
        delete[] value_buffer;
        delete[] label_buffer;
        delete[] title_buffer;
        delete[] description_buffer;
        delete[] macro_names;
        delete[] macro_values;
        value_buffer = label_buffer = title_buffer = description_buffer = nullptr;
        macro_names = nullptr;
        macro_values = nullptr;
        current_record = nullptr;
        script_buffer = nullptr;
        ASSERT_TRUE(remove_machine());
    }

    static void drain()
    {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }

    void make_main_window()
    {
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc;
            memset(&wc, 0, sizeof wc);
            wc.lpfnWndProc = DefWindowProc;
            wc.hInstance = instance;
            wc.lpszClassName = "I16PromptTestMain";
            ASSERT_NE(RegisterClass(&wc), 0);
            registered = true;
        }
        main_window = CreateWindow("I16PromptTestMain", "Main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, 0, 0,
                                   instance, nullptr);
        ASSERT_NE(main_window, 0);
        drain();
    }

    /* An OP_PROMPT record as the current record. */
    void prompt(uint8_t flags, const std::string &label, const std::string &default_answer,
                const std::string &macro, const std::string &title = "Setup",
                const std::string &description = "")
    {
        memset(script, 0, sizeof script);
        script[0] = OP_PROMPT;
        script[PR_FLAGS] = flags;
        size_t at = opcode_fixed_length[OP_PROMPT];
        for (const std::string *s : {&label, &default_answer, &macro, &title, &description}) {
            ASSERT_LT(at + s->size() + 2, sizeof script);
            memcpy(script + at, s->c_str(), s->size() + 1);
            at += s->size() + 1;
        }
        script[at] = OP_END_SCRIPT;
        /* A refill with nothing consumed takes the whole buffer as script. */
        script_buffer = script;
        current_record = script;
        load_script_buffer();
        ASSERT_EQ(current_record, script);
    }

    /* Sets the scripted answers; every one must be used by the call that
     * follows (checked by all_input_used). */
    static void answers(const std::string &input)
    {
        std::string error;
        ASSERT_EQ(user_set_input(input.c_str(), &error), 0) << error;
    }
    static void all_input_used(const std::string &what = "")
    {
        EXPECT_EQ(user_input_left(), 0) << "scripted answers left over " << what;
    }

    /* Runs the current prompt record with the given answers. */
    int run_prompt(const std::string &input)
    {
        answers(input);
        int result = prompt_record();
        all_input_used(input);
        return result;
    }

    void set_faults(const char *faults)
    {
        set_machine_faults(faults);
        w16_prefix();
    }

    /* Trace lines written since the test began, of one event. */
    std::vector<TraceLine> trace(const std::string &event) const
    {
        std::vector<TraceLine> lines;
        for (const std::string &line : lines_after(prompt_trace_path(), trace_mark)) {
            TraceLine t = parse_trace_line(line);
            if (t.event == event)
                lines.push_back(t);
        }
        return lines;
    }
    /* The message boxes shown since the test began, as "caption: text". */
    std::vector<std::string> boxes() const
    {
        std::vector<std::string> out;
        for (const TraceLine &t : trace("msgbox"))
            out.push_back(t.get("caption") + ": " + t.get("text"));
        return out;
    }
    /* How many times the prompt dialog opened, and what its edit field
     * showed each time. */
    std::vector<std::string> shown_answers() const
    {
        std::vector<std::string> out;
        for (const TraceLine &t : trace("dlgitem-text"))
            if (t.get("window") == "dialog:106" && t.get("id") == "1000")
                out.push_back(t.get("text"));
        return out;
    }

    /* ---- host files ---- */

    std::string host(const std::string &relative) const { return drive_c + "/" + relative; }

    static bool is_dir(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    static bool exists(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
};

#endif
