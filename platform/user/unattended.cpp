/*
 * unattended.cpp: what answers the program when nobody does: the defaults
 * mode, answers by name, a stop signal, and the lines a headless run writes
 * to stderr for the boxes that tell how the installation ends and for the
 * questions it answered without anybody.
 *
 * Defaults (W16_INPUT=defaults, or the action "defaults"): a message box or
 * modal dialog that waits while no scripted action is due gets its default
 * button (the first button of a message box; OK in the prompt dialog, which
 * so keeps the value it shows). Answers by name ("answer %APPDIR% C:\TOOLS"):
 * the program names the macro its prompt dialog sets (w16_prompt_macro), and
 * a prompt for a named macro gets that value and its default button,
 * whenever it comes. A prompt that comes back just as it was answered (the
 * same dialog, texts and value: the program rejected the answer) is not
 * answered the same way again, which would go on for ever: it gets Cancel.
 *
 * A headless run without W16_INPUT, a window or a terminal writes each
 * question it answers, and the answer, to stderr (one line each, and once a
 * line that says nobody is asked and how to have the defaults instead).
 *
 * A stop signal is taken at the first wait after it: Close on the main
 * window (which asks the installer to cancel, as closing its window does),
 * and from then on every modal wait is answered at once, with Cancel where
 * the box has it, else No, else its default button, so that the run comes to
 * its end without anybody. A dialog that still waits after that ends the run.
 */
#include <cstdio>
#include <cstring>

#include "../codepage.h"
#include "../trace.h"
#include "user_internal.h"

struct Answer {
    int line;                    /* in the input file */
    std::string source;
    std::string macro;           /* with its percent signs */
    std::string value;
    bool used;
};

static bool defaults_mode;
static std::vector<Answer> answers;
static std::string prompt_macro;         /* the macro of the next prompt; empty: none */
static std::string last_answered;        /* the last dialog answered here, as a signature */
static bool stop_taken;

void w16_prompt_macro(LPCSTR name)
{
    prompt_macro = name ? name : "";
    if (name)
        w16_trace("prompt macro=%s", w16_quote(name).c_str());
}

void user_set_defaults(bool on) { defaults_mode = on; }

static std::string answer_macro(const W16Action *a);

void user_add_answer(const W16Action *a) { answers.push_back({a->line, a->source, answer_macro(a), a->text, false}); }

/* The macro an answer action names, with its percent signs. */
static std::string answer_macro(const W16Action *a)
{
    std::string macro = a->caption;
    if (macro.empty() || macro[0] != '%')
        macro = "%" + macro + "%";
    return macro;
}

void user_refresh_answers(const W16Action *actions, int count)
{
    for (Answer &answer : answers)
        for (int i = 0; i < count; i++)
            if (actions[i].line == answer.line && actions[i].kind == W16_ACT_ANSWER) {
                answer.macro = answer_macro(&actions[i]);
                answer.value = actions[i].text;
            }
}

void user_reset_unattended(void)
{
    defaults_mode = false;
    answers.clear();
    prompt_macro.clear();
    last_answered.clear();
    stop_taken = false;
}

/* ---- Pressing buttons ---- */

static HWND dialog_default_button(HWND dialog)
{
    LRESULT r = SendMessage(dialog, DM_GETDEFID, 0, 0);
    HWND b = user_find_control(dialog, HIWORD(r) == DC_HASDEFID ? LOWORD(r) : IDOK);
    return user_is_push_button(user_window(b)) ? b : 0;
}

/* Presses a button and says so in the trace. */
static void press(HWND modal, HWND button, const char *action)
{
    W16Window *b = user_window(button);
    w16_trace("input action=%s window=%s button=%d", w16_quote(action).c_str(), user_window_ref(modal).c_str(),
              b ? (int)(int16_t)b->id : 0);
    if (b)
        user_press_button(button);
    else
        user_sysclose(modal);
}

/* The dialog as it stands: template, caption, macro and every control's text. */
static std::string signature(W16Window *dialog)
{
    std::string s = std::to_string(dialog->resource_id) + '\n' + dialog->text + '\n' + prompt_macro;
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog->handle, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++)
        s += '\n' + user_window(kids[i])->text;
    return s;
}

/* ---- Defaults and answers by name ---- */

static Answer *answer_for(const std::string &macro)
{
    if (macro.empty())
        return nullptr;
    for (Answer &a : answers)
        if (lstrcmpi(a.macro.c_str(), macro.c_str()) == 0)
            return &a;
    return nullptr;
}

bool user_auto_answer(HWND modal)
{
    W16Window *m = user_window(modal);
    if (!m || !m->dialog || m->dialog->auto_answers >= 2)
        return false;
    if (m->is_message_box) {
        if (!defaults_mode || m->dialog->auto_answers > 0)
            return false;
        m->dialog->auto_answers++;
        press(modal, dialog_default_button(modal), "defaults");
        return true;
    }
    Answer *answer = answer_for(prompt_macro);
    if (!answer && !defaults_mode)
        return false;
    HWND edit = user_first_edit(modal);
    if (answer && edit)
        SetWindowText(edit, answer->value.c_str());
    m->dialog->auto_answers++;
    std::string now = signature(m);
    if (now == last_answered) {
        w16_terminal_break_line();
        fprintf(stderr, "install16: %s came back with the answer it was given; pressing Cancel\n",
                user_describe_wait(W16_WAIT_MODAL, modal).c_str());
        m->dialog->auto_answers = 2;
        press(modal, user_find_control(modal, IDCANCEL), "auto Cancel");
        return true;
    }
    last_answered = now;
    if (answer) {
        answer->used = true;
        press(modal, dialog_default_button(modal), ("answer " + answer->macro).c_str());
    } else {
        press(modal, dialog_default_button(modal), "defaults");
    }
    return true;
}

void user_report_unused_answers(void)
{
    for (const Answer &a : answers)
        if (!a.used) {
            w16_trace("input-unused line=%d action=%s", a.line, w16_quote_host(a.source).c_str());
            fprintf(stderr, "install16: input line %d was not used (no prompt for %s came): %s\n", a.line,
                    w16_cp_to_utf8(a.macro).c_str(), a.source.c_str());
        }
}

/* ---- A stop signal ---- */

/* The button a stop presses in a box: Cancel, else No, else the default. */
static HWND stop_button(HWND modal)
{
    for (int id : {IDCANCEL, IDNO})
        if (HWND b = user_find_control(modal, id))
            return b;
    return dialog_default_button(modal);
}

bool user_handle_stop(W16WaitKind kind, HWND modal)
{
    int sig = w16_stop_signal();
    if (!sig)
        return false;
    std::string name = w16_signal_name(sig);
    bool acted = false;
    if (!stop_taken) {
        /* Without a main window the program is past its run (the final
         * message loop): it ends by itself. */
        HWND main = user_main_window();
        if (!main)
            return false;
        stop_taken = true;
        w16_trace("signal name=%s", name.c_str());
        w16_terminal_break_line();
        fprintf(stderr, "install16: %s: cancelling the installation\n", name.c_str());
        SendMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        acted = true;
    }
    W16Window *m = user_window(modal);
    if (kind != W16_WAIT_MODAL || !m || !m->dialog)
        return acted;
    if (m->dialog->stop_answered)
        w16_end_run(W16_EXIT_ABORTED, (name + ": the program still waits in " +
                                       user_describe_wait(kind, modal) + " after Cancel").c_str());
    m->dialog->stop_answered = true;
    press(modal, m->is_message_box ? stop_button(modal) : user_find_control(modal, IDCANCEL), "stop");
    return true;
}

/* ---- Boxes that tell how the run ends ---- */

/* A text as one line of UTF-8 for the terminal: control characters as \n,
 * \r, \t or \xHH. */
static std::string one_line(const char *text)
{
    std::string out;
    for (const char *p = text; *p; p++) {
        unsigned char c = (unsigned char)*p;
        char escape[8] = "";
        if (c == '\n' || c == '\r' || c == '\t')
            snprintf(escape, sizeof escape, "\\%c", c == '\n' ? 'n' : c == '\r' ? 'r' : 't');
        else if (c < 0x20 || c == 0x7F)
            snprintf(escape, sizeof escape, "\\x%02X", c);
        if (escape[0])
            out += escape;
        else
            out += w16_cp_to_utf8(p, 1);
    }
    return out;
}

bool user_note_box_shown(LPCSTR caption, LPCSTR text)
{
    int kind = w16_take_box_kind();
    if (!kind)
        return false;
    w16_report_box(kind, text);
    if (!w16_display_is_headless() || w16_display_is_terminal())
        return true;
    fprintf(stderr, "install16: %s: %s\n", one_line(caption).c_str(), one_line(text).c_str());
    fflush(stderr);
    return true;
}

/* ---- Questions nobody was asked ---- */

/* A headless run without W16_INPUT, a window or a terminal answers every
 * question itself (Escape, or Cancel after a stop signal): it says so on
 * stderr, so that no answer is given in silence. W16_QUIET=1 keeps it quiet. */
static bool announcing(void)
{
    return w16_display_is_headless() && !w16_display_is_terminal() && !user_scripted() && !w16_quiet();
}

static bool escape_announced;

void user_announce_escape(HWND modal)
{
    W16Window *m = user_window(modal);
    if (escape_announced || !announcing() || !m || !m->dialog || m->dialog->marked)
        return;
    escape_announced = true;
    fprintf(stderr, "install16: nobody is asked: there is no W16_INPUT, no DISPLAY for a window and no terminal, so "
                    "each question is answered as Escape answers it; W16_INPUT=defaults takes every default "
                    "answer instead\n");
    fflush(stderr);
}

std::string user_edit_label(HWND dialog, HWND edit)
{
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog, kids, W16_MAX_WINDOWS);
    std::string label;
    for (int i = 0; i < n && kids[i] != edit; i++) {
        W16Window *k = user_window(kids[i]);
        int marks = 0;
        if (lstrcmpi(user_class_name(k), W16_STATIC_CLASS) != 0)
            label.clear();
        else
            label = (k->style & SS_NOPREFIX) ? k->text : user_strip_prefixes(k->text, nullptr, 0, &marks);
    }
    return label;
}

std::string user_result_label(HWND dialog, int result)
{
    W16Window *b = user_window(user_find_control(dialog, result));
    int marks = 0;
    if (user_is_push_button(b))
        return user_strip_prefixes(b->text, nullptr, 0, &marks);
    const char *name = user_answer_name(result);
    return strcmp(name, "none") == 0 ? std::to_string(result) : name;
}

void user_announce_answer(HWND modal, int result)
{
    W16Window *m = user_window(modal);
    if (!announcing() || !m || !m->dialog || m->dialog->marked)
        return;
    std::string question = m->dialog->box_text;
    if (!m->is_message_box) {
        HWND edit = user_first_edit(modal);
        question = edit ? user_edit_label(modal, edit) + " " + user_window(edit)->text : "";
    }
    fprintf(stderr, "install16: %s: %s -> %s\n", one_line(m->text.c_str()).c_str(), one_line(question.c_str()).c_str(),
            one_line(user_result_label(modal, result).c_str()).c_str());
    fflush(stderr);
}
