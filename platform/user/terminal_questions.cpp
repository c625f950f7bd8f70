/*
 * terminal_questions.cpp: the program's message boxes and dialogs asked on
 * the terminal (the terminal display), and its progress dialog as one line.
 *
 * Nothing here answers for the program or stands in for a dialog: each
 * modal window stays what it is, with its own controls and rules, and the
 * terminal is only where it is shown and where its keys come from. When a
 * modal window first waits, its caption and texts are written out; then
 * the line that takes the answer: for a message box its buttons, each with
 * a letter ("[Y]es  [N]o", the letter a button underlines, else its first
 * free one), for a dialog with an edit field the field's label and its text
 * with the caret, redrawn after every key as the field has it then. Keys go
 * to the window as the keyboard's would (through the message queue and the
 * dialog manager: Enter, Escape, Tab, the arrows, Alt and a letter, typing
 * into the field), apart from a few that a terminal's line editing has and
 * Windows' edit field has not, given to the field as its own keys (Ctrl+U
 * deletes to the start, Ctrl+K to the end, Ctrl+A, Ctrl+E, Ctrl+B, Ctrl+F,
 * Ctrl+D), and a letter alone in a message box, which presses the button
 * it names. When the window ends, its answer line is finished with the
 * answer. So the trace, the recording and the report are those of the same
 * answers given any other way.
 *
 * While the program works, the progress dialog (a visible modeless dialog)
 * is one line that rewrites itself: its caption, a bar of the percentage
 * drawn, and its texts. Every text is converted from the code page to the
 * terminal's encoding, with nothing that could steer the terminal.
 */
#include <cstring>
#include <vector>

#include "../codepage.h"
#include "../display/terminal.h"
#include "user_internal.h"

/* Cells of the progress line's bar. */
#define W16_BAR_CELLS 20
/* The narrowest room kept for an answer being typed, however long its label. */
#define W16_MIN_ANSWER_COLUMNS 10

static HWND asked;                   /* the modal window shown on the terminal */
static std::string answer_shown;     /* its answer line as last written */
static std::string progress_shown;   /* the progress line as last written */
static bool progress_open;           /* it is the terminal's last line, unfinished */

/* ANSI text for the terminal. */
static std::string term(const std::string &ansi) { return w16_cp_to_terminal(ansi.data(), ansi.size()); }

static void write_out(const std::string &text) { w16_terminal_write(text); }

/* ---- What a window shows ---- */

static bool is_static(const W16Window *w) { return lstrcmpi(user_class_name(w), W16_STATIC_CLASS) == 0; }

/* A control's text as it shows: statics without SS_NOPREFIX read "&&" as '&'
 * and leave out the single '&' that marks a letter. */
static std::string shown_text(const W16Window *w)
{
    if (is_static(w) && (w->style & SS_NOPREFIX))
        return w->text;
    int marks = 0;
    return user_strip_prefixes(w->text, nullptr, 0, &marks);
}

/* Text broken into lines of at most `width` characters at blanks (a word
 * longer than that is cut); line feeds kept, blank lines at both ends left
 * out. */
static std::vector<std::string> wrap(const std::string &text, int width)
{
    std::vector<std::string> lines;
    std::string rest;
    for (char c : text)
        if (c != '\r')
            rest += c == '\t' ? ' ' : c;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\n', start);
        std::string paragraph = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        do {
            size_t cut = paragraph.size();
            if ((int)cut > width) {
                size_t blank = paragraph.rfind(' ', (size_t)width);
                cut = blank == std::string::npos || blank == 0 ? (size_t)width : blank;
            }
            lines.push_back(paragraph.substr(0, cut));
            paragraph = paragraph.substr(cut);
            while (!paragraph.empty() && paragraph[0] == ' ')
                paragraph.erase(0, 1);
        } while (!paragraph.empty());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos)
        lines.pop_back();
    while (!lines.empty() && lines.front().find_first_not_of(' ') == std::string::npos)
        lines.erase(lines.begin());
    return lines;
}

/* The buttons of a window with the letters that answer them. */
struct Choice {
    HWND button;
    char letter;                 /* lower case; 0: none left */
    std::string label;           /* as shown */
    int letter_at;               /* where the letter is in the label */
};

static char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

static bool letter_free(const std::vector<Choice> &taken, char c)
{
    for (const Choice &t : taken)
        if (t.letter == c)
            return false;
    return true;
}

static std::vector<Choice> choices_of(HWND window)
{
    std::vector<Choice> out;
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(window, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        W16Window *k = user_window(kids[i]);
        if (!user_is_push_button(k) || !k->visible)
            continue;
        Choice c = {kids[i], 0, "", -1};
        int marks[1], count = 0;
        c.label = user_strip_prefixes(k->text, marks, 1, &count);
        if (count > 0 && marks[0] < (int)c.label.size() && letter_free(out, lower(c.label[(size_t)marks[0]]))) {
            c.letter_at = marks[0];
        } else {
            for (size_t j = 0; j < c.label.size() && c.letter_at < 0; j++) {
                char l = lower(c.label[j]);
                if (((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) && letter_free(out, l))
                    c.letter_at = (int)j;
            }
        }
        if (c.letter_at >= 0)
            c.letter = lower(c.label[(size_t)c.letter_at]);
        out.push_back(c);
    }
    return out;
}

/* "[Y]es  [N]o" */
static std::string buttons_line(const std::vector<Choice> &choices)
{
    std::string out;
    for (const Choice &c : choices) {
        if (!out.empty())
            out += "  ";
        if (c.letter_at < 0) {
            out += term(c.label);
            continue;
        }
        size_t at = (size_t)c.letter_at;
        out += term(c.label.substr(0, at)) + "[" + term(c.label.substr(at, 1)) + "]" + term(c.label.substr(at + 1));
    }
    return out;
}

/* The label of the button Enter presses now: the focused one, else the default. */
static std::string enter_label(HWND window)
{
    W16Window *f = user_window(GetFocus());
    if (user_is_push_button(f) && user_is_ancestor(window, f->handle))
        return shown_text(f);
    LRESULT r = SendMessage(window, DM_GETDEFID, 0, 0);
    return user_result_label(window, HIWORD(r) == DC_HASDEFID ? LOWORD(r) : IDOK);
}

/* ---- Writing a question out ---- */

static int text_columns(void)
{
    int width = w16_terminal_width() - 1;
    return width < 20 ? 20 : width;
}

static void end_progress_line(void)
{
    if (!progress_open)
        return;
    progress_open = false;
    w16_terminal_break_line();
}

/* Writes the window's caption and texts; false when it first gave the
 * window a key of its own to take (the answer line follows then). */
static bool show_question(W16Window *m)
{
    end_progress_line();
    std::string out = "\n" + term(m->text) + "\n" + std::string(m->text.size(), '-') + "\n";
    int width = text_columns();
    HWND edit = user_first_edit(m->handle);
    std::vector<std::string> texts;
    if (m->is_message_box) {
        texts.push_back(m->dialog->box_text);
    } else {
        /* The texts in the dialog's order up to the field's label; what
         * stands below the field tells how to use the mouse. */
        HWND kids[W16_MAX_WINDOWS];
        int n = user_children(m->handle, kids, W16_MAX_WINDOWS);
        for (int i = 0; i < n && kids[i] != edit; i++) {
            W16Window *k = user_window(kids[i]);
            if (is_static(k) && k->visible)
                texts.push_back(shown_text(k));
        }
        if (edit && !texts.empty())
            texts.pop_back();  /* the label: it heads the answer line */
    }
    for (const std::string &t : texts)
        for (const std::string &line : wrap(t, width))
            out += term(line) + "\n";
    if (edit) {
        W16Window *cancel = user_window(user_find_control(m->handle, IDCANCEL));
        out += "(Enter: " + term(enter_label(m->handle)) +
               (cancel ? ", Escape: " + term(shown_text(cancel)) : std::string()) + ")\n";
    }
    write_out(out);
    asked = m->handle;
    answer_shown.clear();
    w16_terminal_ask(true);
    /* The answer is edited from its end, as a line editor starts, rather
     * than replaced as the field's selected text would be by a key. */
    if (edit && GetFocus() == edit) {
        user_post_key(edit, VK_END, 0, false, false);
        return false;
    }
    return true;
}

/* The answer line of the window asked: written again when it changed;
 * `answer` (when not empty) finishes it. */
static void show_answer_line(W16Window *m, const std::string &answer)
{
    HWND edit = user_first_edit(m->handle);
    std::string line, tail;
    if (!edit) {
        std::vector<Choice> choices = choices_of(m->handle);
        line = buttons_line(choices);
        if (answer.empty())
            line += "  (Enter: " + term(enter_label(m->handle)) + ")";
    } else {
        W16Window *e = user_window(edit);
        std::string label = user_edit_label(m->handle, edit);
        std::string prefix = label.empty() ? "" : term(label) + " ";
        const std::string &text = e->text;
        int anchor, caret;
        user_edit_selection(e, &anchor, &caret);
        if (!answer.empty()) {
            line = prefix + term(text);
        } else {
            /* A window of the text that holds the caret, when it is longer
             * than the line. */
            int room = text_columns() - (int)label.size() - 1;
            if (room < W16_MIN_ANSWER_COLUMNS)
                room = W16_MIN_ANSWER_COLUMNS;
            int first = caret >= room ? caret - room + 1 : 0;
            int last = first + room < (int)text.size() ? first + room : (int)text.size();
            int lo = anchor < caret ? anchor : caret, hi = anchor < caret ? caret : anchor;
            if (lo < first) lo = first;
            if (hi > last) hi = last;
            line = prefix;
            if (lo < hi)
                line += term(text.substr((size_t)first, (size_t)(lo - first))) + "\x1b[7m" +
                        term(text.substr((size_t)lo, (size_t)(hi - lo))) + "\x1b[27m" +
                        term(text.substr((size_t)hi, (size_t)(last - hi)));
            else
                line += term(text.substr((size_t)first, (size_t)(last - first)));
            if (last > caret)
                tail = "\x1b[" + std::to_string(last - caret) + "D";
        }
    }
    if (!answer.empty()) {
        write_out("\r" + line + "\x1b[K -> " + term(answer) + "\n");
        w16_terminal_line_open(false);
        answer_shown.clear();
        return;
    }
    if (line + tail == answer_shown)
        return;
    answer_shown = line + tail;
    write_out("\r" + line + "\x1b[K" + tail);
    w16_terminal_line_open(true);
}

/* ---- The progress line ---- */

/* The dialog the program shows while it works: a visible modeless dialog. */
static W16Window *progress_dialog(void)
{
    HWND tops[W16_MAX_WINDOWS];
    int n = user_top_levels(tops, W16_MAX_WINDOWS);
    for (int i = n - 1; i >= 0; i--) {
        W16Window *t = user_window(tops[i]);
        if (t->dialog && !t->dialog->modal && !t->is_message_box && t->visible)
            return t;
    }
    return nullptr;
}

static void show_progress(void)
{
    W16Window *p = progress_dialog();
    if (!p)
        return;
    std::string line = p->text;
    int percent = user_highest_percent();
    if (percent >= 0) {
        int filled = percent * W16_BAR_CELLS / 100;
        char figure[16];
        snprintf(figure, sizeof figure, "%3d%%", percent);
        line += (line.empty() ? "[" : " [") + std::string((size_t)filled, '#') +
                std::string((size_t)(W16_BAR_CELLS - filled), ' ') + "] " + figure;
    }
    HWND kids[W16_MAX_WINDOWS];
    int n = user_children(p->handle, kids, W16_MAX_WINDOWS);
    for (int i = 0; i < n; i++) {
        W16Window *k = user_window(kids[i]);
        if (is_static(k) && k->visible && !k->text.empty())
            line += "  " + shown_text(k);
    }
    for (char &c : line)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    if ((int)line.size() > text_columns())
        line.resize((size_t)text_columns());
    /* Written again only when it changed: after a question it stays what
     * it was until the work goes on. */
    if (line == progress_shown)
        return;
    progress_shown = line;
    progress_open = true;
    write_out("\r" + term(line) + "\x1b[K");
    w16_terminal_line_open(true);
}

/* ---- Hooks ---- */

void user_terminal_wait(W16WaitKind kind, HWND modal)
{
    if (!w16_display_is_terminal())
        return;
    W16Window *m = user_window(modal);
    if (kind == W16_WAIT_MODAL && m && m->dialog) {
        if (modal != asked && !show_question(m))
            return;
        show_answer_line(m, "");
    } else if (kind == W16_WAIT_POLL) {
        show_progress();
    }
}

void user_terminal_modal_end(HWND dialog, int result)
{
    if (!w16_display_is_terminal() || dialog != asked)
        return;
    W16Window *m = user_window(dialog);
    if (m)
        show_answer_line(m, user_result_label(dialog, result));
    asked = 0;
    w16_terminal_ask(false);
}

/* Keys of a terminal's line editing, as the edit field's own keys. */
static bool line_editing_key(HWND edit, const W16InputEvent *e)
{
    struct Mapping {
        int key;                 /* Ctrl with this letter */
        int vk;
        bool shift;
        bool then_delete;        /* select, then delete what is selected */
    } mappings[] = {
        {'U', VK_HOME, true, true}, {'K', VK_END, true, true},  {'A', VK_HOME, false, false},
        {'E', VK_END, false, false}, {'B', VK_LEFT, false, false}, {'F', VK_RIGHT, false, false},
        {'D', VK_DELETE, false, false},
    };
    for (const Mapping &m : mappings)
        if (m.key == e->key) {
            user_post_key(edit, m.vk, 0, m.shift, false);
            if (m.then_delete)
                user_post_key(edit, VK_DELETE, 0, false, false);
            return true;
        }
    return false;
}

void user_terminal_key(const W16InputEvent *e)
{
    W16Window *m = user_window(asked);
    if (!m || e->kind != W16_INPUT_KEY_DOWN)
        return;
    HWND target = user_key_target();
    HWND edit = user_first_edit(asked);
    if (e->control && !e->alt) {
        if (edit && target == edit)
            line_editing_key(edit, e);
        return;   /* other control keys mean nothing here */
    }
    if (!edit && !e->alt && e->character > ' ') {
        for (const Choice &c : choices_of(asked))
            if (c.letter && c.letter == lower((char)e->character)) {
                user_press_button(c.button);
                return;
            }
    }
    user_post_key(target, e->key, e->character, e->shift, e->alt);
}
