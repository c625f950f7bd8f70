/*
 * progman_parse.cpp: execute strings in the Program Manager command syntax.
 *
 * Format notes:
 * - A string is one or more commands, each in square brackets, with
 *   optional blanks (space, tab, CR, LF) between and inside them:
 *   [CreateGroup(Tools)] [AddItem(EDIT.EXE, Editor)].
 * - A command is a name of letters, then optionally its arguments in
 *   parentheses, separated by commas: [ExitProgman] has none, and so has
 *   [ExitProgman()]; [X(,)] has two empty ones.
 * - An argument is either quoted, "like, this", holding any character but
 *   a double quote, or plain: anything up to the next comma or closing
 *   parenthesis. Blanks around an argument are not part of it. A quote
 *   inside a plain argument, or text between a closing quote and the next
 *   comma, is an error.
 * Anything else (a missing bracket, parenthesis or quote, text outside the
 * brackets) makes the whole string invalid.
 */
#include "dde_internal.h"

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

static void skip_blanks(const char *&p)
{
    while (is_blank(*p))
        p++;
}

/* One argument, p on its first character; p ends on the "," or ")". */
static bool parse_argument(const char *&p, std::string &arg, std::string &error)
{
    skip_blanks(p);
    arg.clear();
    if (*p == '"') {
        p++;
        while (*p != '\0' && *p != '"')
            arg += *p++;
        if (*p != '"') {
            error = "unterminated quoted argument";
            return false;
        }
        p++;
        skip_blanks(p);
        if (*p != ',' && *p != ')') {
            error = "text after a quoted argument";
            return false;
        }
        return true;
    }
    while (*p != '\0' && *p != ',' && *p != ')') {
        if (*p == '"') {
            error = "quote inside an argument";
            return false;
        }
        arg += *p++;
    }
    if (*p == '\0') {
        error = "missing )";
        return false;
    }
    while (!arg.empty() && is_blank(arg.back()))
        arg.pop_back();
    return true;
}

/* One bracketed command, p on its "[". */
static bool parse_command(const char *&p, W16ProgmanCommand &command, std::string &error)
{
    p++;
    skip_blanks(p);
    command.name.clear();
    command.args.clear();
    while (is_letter(*p))
        command.name += *p++;
    if (command.name.empty()) {
        error = "missing command name";
        return false;
    }
    skip_blanks(p);
    if (*p == '(') {
        p++;
        skip_blanks(p);
        if (*p == ')') {
            p++;
        } else {
            for (;;) {
                std::string arg;
                if (!parse_argument(p, arg, error))
                    return false;
                if (command.args.size() == W16_PROGMAN_MAX_ARGS) {
                    error = "too many arguments";
                    return false;
                }
                command.args.push_back(arg);
                if (*p++ == ')')
                    break;
            }
        }
        skip_blanks(p);
    }
    if (*p != ']') {
        error = "missing ]";
        return false;
    }
    p++;
    return true;
}

bool w16_progman_parse(const char *text, std::vector<W16ProgmanCommand> &commands, std::string &error)
{
    commands.clear();
    error.clear();
    const char *p = text ? text : "";
    skip_blanks(p);
    while (*p != '\0') {
        W16ProgmanCommand command;
        if (*p != '[') {
            error = "text outside brackets";
        } else if (parse_command(p, command, error)) {
            commands.push_back(command);
            skip_blanks(p);
            continue;
        }
        commands.clear();
        return false;
    }
    if (commands.empty()) {
        error = "no command";
        return false;
    }
    return true;
}
