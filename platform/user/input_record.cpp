/*
 * input_record.cpp: records what the user does as an input file
 * (W16_RECORD=FILE), which W16_INPUT replays.
 *
 * The recording says what was answered, not where the mouse went: when a
 * message box ends, "box CAPTION ANSWER"; when a modal dialog ends, an
 * "edit" line for each of its edit fields with the text it holds, then the
 * button that ended it, by the text it shows; a button pressed in a
 * modeless dialog (Cancel in the progress dialog) or Close on the main
 * window while the program works, with "at wait N" for the wait of the
 * message pump in which it came: a count that does not depend on the clock,
 * so that a run recorded in real time replays in virtual time and the other
 * way round. Before each box and dialog a comment says what the program showed.
 * Whatever gave the answer is recorded the same way: a person at the SDL
 * window, scripted input, the defaults mode. Lines are written as they
 * happen, so a run that ends abruptly leaves what it recorded so far.
 */
#include <cstdio>
#include <cstdlib>

#include "../trace.h"
#include "user_internal.h"

static FILE *record_file;
static bool record_checked;
static HWND commented;                   /* the modal window last described */
static W16WaitKind last_wait = W16_WAIT_GET;

static void close_record(int)
{
    if (record_file)
        fclose(record_file);
    record_file = nullptr;
}

void user_record_start(void)
{
    if (record_checked)
        return;
    record_checked = true;
    const char *path = getenv("W16_RECORD");
    if (!path || !*path)
        return;
    record_file = fopen(path, "we");
    if (!record_file)
        w16_end_run(W16_EXIT_SETUP, (std::string("cannot write the recording ") + path).c_str());
    fprintf(record_file, "# What the user did, recorded by install16: replay it with W16_INPUT=%s\n", path);
    fflush(record_file);
    w16_at_run_end(close_record);
}

static void write_line(const std::string &line)
{
    if (!record_file)
        return;
    fputs(line.c_str(), record_file);
    fputc('\n', record_file);
    fflush(record_file);
}

void user_record_wait(W16WaitKind kind, HWND modal)
{
    last_wait = kind;
    if (!record_file || kind != W16_WAIT_MODAL || modal == commented)
        return;
    commented = modal;
    write_line("# " + user_describe_wait(kind, modal));
}

/* "button TEXT" for a push button, by the text it shows (or by its id when
 * it shows none). */
static std::string button_action(HWND button)
{
    W16Window *b = user_window(button);
    int marks = 0;
    std::string label = user_strip_prefixes(b->text, nullptr, 0, &marks);
    if (label.empty())
        return "button " + std::to_string((int16_t)b->id);
    return "button " + w16_quote(label.c_str());
}

void user_record_modal_end(HWND dialog, int result)
{
    W16Window *d = user_window(dialog);
    commented = 0;
    if (!record_file || !d)
        return;
    if (d->is_message_box) {
        write_line("box " + w16_quote(d->text.c_str()) + " " + user_answer_name(result));
        return;
    }
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(dialog, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        W16Window *k = user_window(kids[i]);
        if (user_is_edit(k))
            write_line("edit " + std::to_string((int16_t)k->id) + " " + w16_quote(k->text.c_str()));
    }
    HWND button = user_find_control(dialog, result);
    if (user_is_push_button(user_window(button)))
        write_line(button_action(button));
    else if (result == IDCANCEL)
        write_line("close dialog");
    else
        write_line("button " + std::to_string(result));
}

/* The condition of an action taken while the program works. */
static std::string guard(void)
{
    if (last_wait != W16_WAIT_POLL || user_wait_count() == 0)
        return "";
    return "at wait " + std::to_string(user_wait_count()) + " ";
}

void user_record_command(HWND dialog, int id)
{
    HWND button = user_find_control(dialog, id);
    if (record_file && user_is_push_button(user_window(button)))
        write_line(guard() + button_action(button));
}

void user_record_close_main(void)
{
    W16Window *main = user_window(user_main_window());
    if (record_file && main && main->enabled)
        write_line(guard() + "close main");
}
