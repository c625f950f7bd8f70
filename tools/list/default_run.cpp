/*
 * default_run.cpp: the macro table of a run that takes every default, and
 * the destinations it gives the file records.
 */
#include "default_run.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "actions/macros.h"
#include "core/installer_state.h"
#include "core/script_format.h"

#define PROMPT_ANSWER_MAX 127   /* the prompt dialog's edit field holds no more */

/* The table that expand_macros reads, filled here instead of by start-up. */
static char default_names[MACRO_SLOTS][MACRO_NAME_SIZE];
static char default_values[MACRO_SLOTS][MACRO_VALUE_SIZE];

static void copy_cut(char *dest, const std::string &src, size_t size)
{
    size_t n = src.size() < size - 1 ? src.size() : size - 1;
    std::memcpy(dest, src.data(), n);
    dest[n] = 0;
}

static void add_macro(const std::string &name, const std::string &value)
{
    if (macro_count >= MACRO_SLOTS)
        return;   /* a full table stores nothing more, as in a run */
    copy_cut(default_names[macro_count], name, MACRO_NAME_SIZE);
    copy_cut(default_values[macro_count], value, MACRO_VALUE_SIZE);
    macro_count++;
}

/* The program file's directory as a DOS path on drive Z:, which maps to the
 * host's root; the root itself is the bare drive. */
static std::string program_dir_of(const std::string &path)
{
    char full[PATH_MAX];
    std::string host = realpath(path.c_str(), full) ? full : path;
    size_t slash = host.find_last_of('/');
    host = slash == std::string::npos ? std::string() : host.substr(0, slash);
    std::string dos = "Z:";
    for (char c : host)
        dos += c == '/' ? '\\' : c;
    return dos;
}

/* A directory answer loses its trailing blanks and then one backslash. */
static void trim_directory(std::string &answer)
{
    while (!answer.empty() && answer.back() == ' ')
        answer.pop_back();
    if (!answer.empty() && answer.back() == '\\')
        answer.pop_back();
}

void run_defaults(const Installer &in, DefaultRun &run)
{
    run.program_dir = program_dir_of(in.path);
    run.destinations.assign(in.parsed.records.size(), std::string());
    run.whole.assign(in.parsed.records.size(), true);
    macro_names = default_names;
    macro_values = default_values;
    macro_count = 0;
    add_macro("%%", "%");
    add_macro("%WIN%", "C:\\WINDOWS");
    add_macro("%SYS%", "C:\\WINDOWS\\SYSTEM");
    add_macro("%TEMP%", "C:\\WINDOWS\\TEMP");
    add_macro("%INST%", run.program_dir);

    char text[VALUE_BUFFER_SIZE];
    for (size_t i = 0; i < in.parsed.records.size(); i++) {
        const ScriptRecord &r = in.parsed.records[i];
        if (r.opcode == OP_PROMPT) {
            expand_macros(text, r.strings[1].c_str(), (int)sizeof text);
            std::string answer(text, strnlen(text, PROMPT_ANSWER_MAX));
            if (r.flags() & PROMPT_DIRECTORY)
                trim_directory(answer);
            add_macro(r.strings[2], answer);
        } else if (r.opcode == OP_FILE_COPY) {
            run.whole[i] = expand_macros(text, r.strings[0].c_str(), (int)sizeof text) != 0;
            run.destinations[i] = text;
        }
    }
    macro_names = nullptr;
    macro_values = nullptr;
    macro_count = 0;
}
