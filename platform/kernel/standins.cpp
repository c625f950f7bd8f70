/*
 * standins.cpp: host stand-ins for the Windows programs that installers
 * start most, placed in the Windows directory of a new prefix.
 *
 * Installers end with "NOTEPAD.EXE C:\APP\README.TXT" and the like. Each
 * stand-in is a small shell script under the Windows program's name that
 * opens its file with the desktop's viewer (xdg-open). In a run without a
 * display (W16_DISPLAY=headless, or neither DISPLAY nor WAYLAND_DISPLAY
 * set) it opens nothing and succeeds. With W16_TRACE set it appends one
 * trace line saying what it opened or would have opened:
 *
 *   standin program=NOTEPAD.EXE file="/host/path" opened=1
 *   standin program=NOTEPAD.EXE file="/host/path" opened=0 reason="headless"
 *
 * The file is the last argument that is not a switch ("/P", "-x"), made
 * absolute against the directory the program starts in; in the trace its
 * control characters show as '?'. The scripts are written only into a
 * Windows directory that is new and never over an existing file, so a
 * user's replacement (or removal) of a stand-in stays.
 *
 * A host program cannot read a DOS command line, so WinExec reads it for
 * the stand-ins as Notepad reads its own: after the leading switches (and
 * WinHelp's keyword behind "-K") the whole rest of the command tail is one
 * file name, blanks included, in one pair of quotes or none, a DOS path
 * found as every DOS path is (without regard to case, a relative one from
 * the directory the program starts in). The stand-in gets the switches as
 * written and that file's host path. A file that does not exist is not
 * opened at all: WinExec says so on stderr and in the trace, and starts
 * nothing, as Notepad would start and tell that it cannot find the file.
 * Whatever program lies in the Windows directory under a stand-in's name
 * and is a host program (the user's own, or the script of an older prefix)
 * is given its file this way.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../codepage.h"
#include "../trace.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#define STANDIN_MODE 0755

struct Standin {
    const char *file;        /* its name in C:\WINDOWS */
    const char *stands_for;  /* the Windows program, for the script's comment */
    char keyword_switch;     /* the switch whose next word is its value ("-K keyword"); 0 for none */
};

static const Standin standins[] = {
    {"NOTEPAD.EXE", "Notepad", 0},
    {"WRITE.EXE", "Write", 0},
    {"PBRUSH.EXE", "Paintbrush", 0},
    {"WINHELP.EXE", "Windows Help", 'K'},
};

/* The script: a head with the program's name and what it stands for put
 * in, the comment, "program=NAME", the body. */
static const char script_head[] = "#!/bin/sh\n"
                                  "# %s: install16's stand-in for %s. It opens the file it is given\n";
static const char script_comment[] =
    "# with the desktop's viewer (xdg-open); without a display it opens nothing.\n"
    "# To open files some other way, replace this file with a program of your\n"
    "# own under the same name (with its execute bit), or delete it.\n";
static const char script_body[] =
    "file=\n"
    "for argument in \"$@\"; do\n"
    "    case $argument in\n"
    "    /? | -?) ;;\n"
    "    *) file=$argument ;;\n"
    "    esac\n"
    "done\n"
    "case $file in\n"
    "\"\" | /*) ;;\n"
    "*) file=$PWD/$file ;;\n"
    "esac\n"
    "if [ -z \"$file\" ]; then\n"
    "    reason=\"no file\"\n"
    "elif [ \"$W16_DISPLAY\" = headless ] || [ -z \"$DISPLAY$WAYLAND_DISPLAY\" ]; then\n"
    "    reason=headless\n"
    "elif ! command -v xdg-open >/dev/null 2>&1; then\n"
    "    reason=\"no xdg-open\"\n"
    "else\n"
    "    reason=\n"
    "fi\n"
    "if [ -n \"$W16_TRACE\" ]; then\n"
    "    shown=$(printf '%s' \"$file\" | LC_ALL=C tr '\\001-\\037\\177' '?' | LC_ALL=C sed 's/[\\\\\"]/\\\\&/g')\n"
    "    if [ -n \"$reason\" ]; then\n"
    "        printf 'standin program=%s file=\"%s\" opened=0 reason=\"%s\"\\n' \"$program\" \"$shown\" \"$reason\" "
    ">>\"$W16_TRACE\"\n"
    "    else\n"
    "        printf 'standin program=%s file=\"%s\" opened=1\\n' \"$program\" \"$shown\" >>\"$W16_TRACE\"\n"
    "    fi\n"
    "fi\n"
    "if [ \"$reason\" = \"no xdg-open\" ]; then\n"
    "    echo \"$program: cannot open $file: xdg-open is not installed (xdg-utils)\" >&2\n"
    "    exit 1\n"
    "fi\n"
    "[ -n \"$reason\" ] && exit 0\n"
    "exec xdg-open \"$file\"\n";

/* The script of one stand-in. */
static std::string standin_text(const Standin &standin)
{
    char head[sizeof script_head + 64];
    snprintf(head, sizeof head, script_head, standin.file, standin.stands_for);
    return std::string(head) + script_comment + "program=" + standin.file + "\n" + script_body;
}

/* Writes one stand-in unless a file of that name is there (the directory
 * is new: only another process could have put one there, under this very
 * name, which the exclusive create leaves alone). */
static void place_standin(const std::string &windows_dir, const Standin &standin)
{
    std::string text = standin_text(standin);
    std::string path = windows_dir + "/" + standin.file;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, STANDIN_MODE);
    if (fd < 0)
        return;
    bool whole = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    close(fd);
    if (!whole)
        unlink(path.c_str());
}

void w16_place_standins(const std::string &host_windows_dir)
{
    for (const Standin &standin : standins)
        place_standin(host_windows_dir, standin);
}

/* ---- The command tail of a stand-in ---- */

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

/* "/X" or "-X": a switch, as the scripts take it too. */
static bool is_switch(const std::string &word)
{
    return word.size() == 2 && (word[0] == '/' || word[0] == '-');
}

/* The next blank-separated word of text from pos (pos moves behind it). */
static std::string next_word(const std::string &text, size_t &pos)
{
    while (pos < text.size() && is_blank(text[pos]))
        pos++;
    size_t start = pos;
    while (pos < text.size() && !is_blank(text[pos]))
        pos++;
    return text.substr(start, pos - start);
}

/* The stand-in that the program at this DOS path is; nullptr for none. */
static const Standin *standin_at(const std::string &dos_program)
{
    for (const Standin &s : standins)
        if (lstrcmpi(dos_program.c_str(), (W16_WINDOWS_DIR "\\" + std::string(s.file)).c_str()) == 0)
            return &s;
    return nullptr;
}

bool w16_standin_as_placed(const std::string &dos_program, const std::string &host_program)
{
    const Standin *standin = standin_at(dos_program);
    std::string bytes;
    return standin && w16_read_file(host_program, bytes) && bytes == standin_text(*standin);
}

int w16_standin_arguments(const std::string &dos_program, const std::string &tail, std::vector<std::string> &args,
                          std::string &file)
{
    const Standin *standin = standin_at(dos_program);
    if (!standin)
        return W16_STANDIN_NONE;
    size_t pos = 0, rest = 0;
    for (;;) {
        std::string word = next_word(tail, pos);
        if (!is_switch(word))
            break;
        args.push_back(word);
        if (standin->keyword_switch && (word[1] & ~0x20) == standin->keyword_switch) {
            std::string keyword = next_word(tail, pos);
            if (!keyword.empty())
                args.push_back(w16_cp_to_utf8(keyword));
        }
        rest = pos;
    }
    file = w16_trim_blanks(tail.substr(rest));
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
        file = w16_trim_blanks(file.substr(1, file.size() - 2));
    if (file.empty())
        return W16_STANDIN_READY;
    std::string host, full;
    struct stat st;
    if (w16_dos_full_path(file.c_str(), full))
        file = full;
    if (!w16_dos_to_host(file.c_str(), host) || stat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        const char *name = standin->file;
        w16_trace("standin program=%s file=%s opened=0 reason=\"no such file\"", name, w16_quote(file.c_str()).c_str());
        fprintf(stderr, "install16: %s cannot open %s: there is no such file\n", name, w16_cp_to_utf8(file).c_str());
        fflush(stderr);
        return W16_STANDIN_NO_FILE;
    }
    args.push_back(host);
    return W16_STANDIN_READY;
}

const char *w16_standin_name(size_t index)
{
    return index < sizeof standins / sizeof standins[0] ? standins[index].file : nullptr;
}
