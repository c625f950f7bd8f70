/*
 * input_script.cpp: reads the scripted user actions of W16_INPUT.
 *
 * One action per line; blank lines and everything from a '#' that starts a
 * word are ignored. Words are separated by blanks; a word in double quotes
 * may hold blanks and the escapes \" \\ \n \r \t \xHH. An action may begin
 * with a condition: "at wait N", "at pump N", "at percent N" or "when text ID
 * contains TEXT";
 * "defaults" and "answer MACRO VALUE" hold for the rest of the run instead.
 * The language is described for users in docs/input-and-trace.md.
 *
 * The file is UTF-8; its words become text of the run's code page, an
 * escape \xHH a byte of it as it is. A character the page lacks is kept as
 * '?' and named in the action's `unheld`: whether that is an error depends
 * on the page being settled, which the caller knows (with
 * W16_CODEPAGE=auto the page follows from the installer's script, after
 * the file is read, and the file is parsed again in it).
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "user_internal.h"
#include "../codepage.h"
#include "../kernel/kernel_internal.h"

/* Words a line may have: the longest action has ten. */
#define W16_MAX_WORDS 16

struct Word {
    std::string text;
    bool quoted;
};

/* Appends UTF-8 text to a word in the run's code page; a character the
 * page lacks becomes '?' and, the first one of a line, is described in
 * unheld. False with a message for bytes that are not UTF-8. */
static bool append_text(std::string &word, const std::string &utf8, std::string *unheld, std::string *error)
{
    std::string converted, bad;
    if (w16_utf8_to_cp(utf8.data(), utf8.size(), converted, &bad)) {
        word += converted;
        return true;
    }
    for (size_t i = 0; i < utf8.size();) {
        uint32_t code;
        size_t n = w16_utf8_next(utf8.data() + i, utf8.size() - i, code);
        if (n == 0) {
            char hex[8];
            snprintf(hex, sizeof hex, "%02X", (unsigned char)utf8[i]);
            *error = std::string("the byte 0x") + hex + " is not UTF-8 (input files are UTF-8; a byte of the "
                     "installer's code page is written \\x" + hex + " in quotes)";
            return false;
        }
        int byte = w16_cp_from_unicode(code);
        if (byte < 0 && unheld->empty())
            *unheld = w16_describe_character(code);
        word += byte < 0 ? '?' : (char)byte;
        i += n;
    }
    return true;
}

/* Splits a line into words; false with a message on a malformed quote. */
static bool split_words(const char *line, size_t length, Word *words, int *count, std::string *unheld,
                        std::string *error)
{
    *count = 0;
    size_t i = 0;
    while (i < length) {
        while (i < length && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            i++;
        if (i >= length || line[i] == '#')
            break;
        if (*count >= W16_MAX_WORDS) {
            *error = "too many words";
            return false;
        }
        Word &w = words[(*count)++];
        w.text.clear();
        w.quoted = false;
        if (line[i] == '"') {
            w.quoted = true;
            i++;
            bool closed = false;
            std::string run;     /* UTF-8 not yet taken into the word */
            while (i < length) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    run += c;
                    continue;
                }
                if (!append_text(w.text, run, unheld, error))
                    return false;
                run.clear();
                if (i >= length)
                    break;
                char e = line[i++];
                switch (e) {
                case 'n': w.text += '\n'; break;
                case 'r': w.text += '\r'; break;
                case 't': w.text += '\t'; break;
                case '"': w.text += '"'; break;
                case '\\': w.text += '\\'; break;
                case 'x': {
                    int hi = i < length ? w16_hex_digit(line[i]) : -1;
                    int lo = i + 1 < length ? w16_hex_digit(line[i + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        *error = "\\x needs two hexadecimal digits";
                        return false;
                    }
                    w.text += (char)(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default: {
                    uint32_t code;
                    size_t n = w16_utf8_next(line + i - 1, length - (i - 1), code);
                    *error = "unknown escape \\" + std::string(line + i - 1, n ? n : 1);
                    return false;
                }
                }
            }
            if (!append_text(w.text, run, unheld, error))
                return false;
            if (!closed) {
                *error = "unterminated quoted text";
                return false;
            }
            if (i < length && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                *error = "text after a closing quote";
                return false;
            }
        } else {
            std::string run;
            while (i < length && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                run += line[i++];
            if (!append_text(w.text, run, unheld, error))
                return false;
        }
    }
    return true;
}

static bool parse_number(const Word &w, int *out)
{
    if (w.quoted || w.text.empty() || w.text.size() > 9)
        return false;
    size_t i = 0;
    bool negative = false;
    if (w.text[0] == '-') {
        negative = true;
        i = 1;
        if (w.text.size() == 1)
            return false;
    }
    int v = 0;
    for (; i < w.text.size(); i++) {
        if (w.text[i] < '0' || w.text[i] > '9')
            return false;
        v = v * 10 + (w.text[i] - '0');
    }
    *out = negative ? -v : v;
    return true;
}

static bool word_is(const Word &w, const char *keyword) { return !w.quoted && lstrcmpi(w.text.c_str(), keyword) == 0; }

struct KeyName {
    const char *name;
    int vk;
    int character;
    bool shift, alt;
};

static const KeyName key_names[] = {
    {"Enter", VK_RETURN, '\r', false, false},   {"Return", VK_RETURN, '\r', false, false},
    {"Escape", VK_ESCAPE, 27, false, false},    {"Esc", VK_ESCAPE, 27, false, false},
    {"Tab", VK_TAB, '\t', false, false},        {"Shift+Tab", VK_TAB, '\t', true, false},
    {"Space", VK_SPACE, ' ', false, false},     {"Backspace", VK_BACK, 8, false, false},
    {"Delete", VK_DELETE, 0, false, false},     {"Home", VK_HOME, 0, false, false},
    {"End", VK_END, 0, false, false},           {"Left", VK_LEFT, 0, false, false},
    {"Right", VK_RIGHT, 0, false, false},       {"Shift+Home", VK_HOME, 0, true, false},
    {"Shift+End", VK_END, 0, true, false},      {"Shift+Left", VK_LEFT, 0, true, false},
    {"Shift+Right", VK_RIGHT, 0, true, false},  {"Alt+F4", VK_F4, 0, false, true},
    {"Up", VK_UP, 0, false, false},             {"Down", VK_DOWN, 0, false, false},
};

/* "Alt+X" with a letter or digit X: the key with Alt held, typing X in
 * lower case (a button's accelerator). */
static bool alt_letter(const std::string &name, W16Action *a)
{
    if (name.size() != 5 || lstrcmpi(name.substr(0, 4).c_str(), "Alt+") != 0)
        return false;
    char c = name[4];
    if (c >= 'a' && c <= 'z')
        c = (char)(c - 32);
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
        return false;
    a->vk = c;
    a->id = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    a->shift = false;
    a->alt = true;
    return true;
}

/* Parses the action words (after any condition) into *a. */
static bool parse_action(const Word *w, int n, W16Action *a, std::string *error)
{
    if (n == 0) {
        *error = "a condition needs an action after it";
        return false;
    }
    const Word &verb = w[0];
    if (word_is(verb, "box")) {
        a->kind = W16_ACT_BOX;
        if (n == 3 && w[1].quoted) {
            a->has_caption = true;
            a->caption = w[1].text;
        } else if (n != 2) {
            *error = "box takes a button, optionally after a quoted caption: box \"Error\" OK";
            return false;
        }
        a->answer = user_answer_id(w[n - 1].text.c_str());
        if (!a->answer) {
            *error = "unknown box button '" + w[n - 1].text + "' (OK, Cancel, Yes, No, Abort, Retry, Ignore)";
            return false;
        }
        return true;
    }
    if (word_is(verb, "button")) {
        a->kind = W16_ACT_BUTTON;
        if (n != 2) {
            *error = "button takes one id or text: button 2, button Cancel";
            return false;
        }
        a->id = -1;
        int id;
        if (parse_number(w[1], &id))
            a->id = id;
        else
            a->text = w[1].text;
        return true;
    }
    if (word_is(verb, "edit")) {
        a->kind = W16_ACT_EDIT;
        if (n != 3 || !parse_number(w[1], &a->id)) {
            *error = "edit takes a control id and a text: edit 1000 \"C:\\\\APPS\"";
            return false;
        }
        a->text = w[2].text;
        return true;
    }
    if (word_is(verb, "key")) {
        a->kind = W16_ACT_KEY;
        if (n != 2) {
            *error = "key takes one key name";
            return false;
        }
        for (const KeyName &k : key_names)
            if (lstrcmpi(k.name, w[1].text.c_str()) == 0) {
                a->vk = k.vk;
                a->id = k.character;
                a->shift = k.shift;
                a->alt = k.alt;
                return true;
            }
        if (alt_letter(w[1].text, a))
            return true;
        *error = "unknown key '" + w[1].text + "'";
        return false;
    }
    if (word_is(verb, "type")) {
        a->kind = W16_ACT_TYPE;
        if (n != 2) {
            *error = "type takes one text: type \"SETUP\"";
            return false;
        }
        a->text = w[1].text;
        return true;
    }
    if (word_is(verb, "close")) {
        a->kind = W16_ACT_CLOSE;
        if (n == 2 && word_is(w[1], "main"))
            a->close_target = W16_CLOSE_MAIN;
        else if (n == 2 && word_is(w[1], "dialog"))
            a->close_target = W16_CLOSE_DIALOG;
        else if (n == 2 && word_is(w[1], "box"))
            a->close_target = W16_CLOSE_BOX;
        else {
            *error = "close takes main, dialog or box";
            return false;
        }
        return true;
    }
    if (word_is(verb, "click") || word_is(verb, "dblclick")) {
        a->kind = W16_ACT_CLICK;
        a->clicks = word_is(verb, "click") ? 1 : 2;
        if (n != 3 || !parse_number(w[1], &a->x) || !parse_number(w[2], &a->y)) {
            *error = "click takes screen coordinates: click 320 240";
            return false;
        }
        return true;
    }
    if (word_is(verb, "drag")) {
        a->kind = W16_ACT_DRAG;
        if (n != 5 || !parse_number(w[1], &a->x) || !parse_number(w[2], &a->y) || !parse_number(w[3], &a->x2) ||
            !parse_number(w[4], &a->y2)) {
            *error = "drag takes where the button goes down and where it comes up: drag 320 100 200 50";
            return false;
        }
        return true;
    }
    if (word_is(verb, "snapshot")) {
        a->kind = W16_ACT_SNAPSHOT;
        if (n != 2 || w[1].text.empty() || w[1].text.size() > 64) {
            *error = "snapshot takes one name";
            return false;
        }
        for (char c : w[1].text) {
            bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '_' || c == '.';
            if (!ok || w[1].text[0] == '.') {
                *error = "a snapshot name has letters, digits, '-', '_' and '.' only, and no leading '.'";
                return false;
            }
        }
        a->text = w[1].text;
        return true;
    }
    if (word_is(verb, "expect")) {
        a->kind = W16_ACT_EXPECT;
        if (n == 3 && word_is(w[1], "box") && w[2].quoted) {
            a->close_target = W16_CLOSE_BOX;
            a->has_caption = true;
            a->caption = w[2].text;
            return true;
        }
        if (n == 3 && word_is(w[1], "dialog") && parse_number(w[2], &a->id)) {
            a->close_target = W16_CLOSE_DIALOG;
            return true;
        }
        *error = "expect takes box \"CAPTION\" or dialog ID";
        return false;
    }
    if (word_is(verb, "defaults")) {
        a->kind = W16_ACT_DEFAULTS;
        if (n != 1) {
            *error = "defaults takes nothing after it";
            return false;
        }
        return true;
    }
    if (word_is(verb, "answer")) {
        a->kind = W16_ACT_ANSWER;
        if (n != 3 || w[1].text.empty()) {
            *error = "answer takes a macro and its value: answer %APPDIR% \"C:\\TOOLS\"";
            return false;
        }
        a->caption = w[1].text;
        a->text = w[2].text;
        return true;
    }
    *error = "unknown action '" + verb.text + "'";
    return false;
}

static bool parse_line(const char *line, size_t length, int number, W16Action *a, bool *empty, std::string *error)
{
    Word words[W16_MAX_WORDS];
    int n;
    *empty = false;
    std::string unheld;
    if (!split_words(line, length, words, &n, &unheld, error))
        return false;
    if (n == 0) {
        *empty = true;
        return true;
    }
    *a = W16Action();
    a->line = number;
    a->unheld = unheld;
    a->source.assign(line, length);
    while (!a->source.empty() && (a->source.back() == '\r' || a->source.back() == ' '))
        a->source.pop_back();
    a->guard = W16_GUARD_NONE;
    int first = 0;
    if (word_is(words[0], "at")) {
        int number;
        bool pump = n >= 3 && word_is(words[1], "pump");
        bool wait = n >= 3 && word_is(words[1], "wait");
        bool percent = n >= 3 && word_is(words[1], "percent");
        if ((!pump && !wait && !percent) || !parse_number(words[2], &number) || ((pump || wait) && number < 1) ||
            (percent && (number < 0 || number > 100))) {
            *error = "a condition 'at' reads: at wait N or at pump N (N from 1), or at percent N (N from 0 to 100)";
            return false;
        }
        a->guard = pump ? W16_GUARD_PUMP : wait ? W16_GUARD_WAIT : W16_GUARD_PERCENT;
        a->guard_pump = (unsigned)number;
        first = 3;
    } else if (word_is(words[0], "when")) {
        if (n < 5 || !word_is(words[1], "text") || !parse_number(words[2], &a->guard_id) ||
            !word_is(words[3], "contains")) {
            *error = "a condition 'when' reads: when text ID contains \"TEXT\"";
            return false;
        }
        a->guard = W16_GUARD_TEXT;
        a->guard_text = words[4].text;
        first = 5;
    }
    if (!parse_action(words + first, n - first, a, error))
        return false;
    if (a->guard != W16_GUARD_NONE && (a->kind == W16_ACT_DEFAULTS || a->kind == W16_ACT_ANSWER)) {
        *error = "defaults and answer hold for the rest of the run and take no condition";
        return false;
    }
    return true;
}

int user_parse_input(const char *text, size_t length, W16Action *actions, int max_actions, int *count,
                     std::string *error)
{
    *count = 0;
    size_t start = 0;
    int number = 0;
    /* A byte-order mark, as Windows' Notepad begins a UTF-8 file with. */
    if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        start = 3;
    while (start <= length) {
        size_t end = start;
        while (end < length && text[end] != '\n')
            end++;
        number++;
        if (end > start || end < length) {
            W16Action a;
            bool empty;
            if (!parse_line(text + start, end - start, number, &a, &empty, error))
                return number;
            if (!empty) {
                if (*count >= max_actions) {
                    *error = "too many actions";
                    return number;
                }
                actions[(*count)++] = a;
            }
        }
        if (end >= length)
            break;
        start = end + 1;
    }
    return 0;
}
