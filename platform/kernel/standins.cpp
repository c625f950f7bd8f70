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
 */
#include "kernel_internal.h"
#include "kernel_private.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#define STANDIN_MODE 0755

struct Standin {
    const char *file;        /* its name in C:\WINDOWS */
    const char *stands_for;  /* the Windows program, for the script's comment */
};

static const Standin standins[] = {
    {"NOTEPAD.EXE", "Notepad"},
    {"WRITE.EXE", "Write"},
    {"PBRUSH.EXE", "Paintbrush"},
    {"WINHELP.EXE", "Windows Help"},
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

/* Writes one stand-in unless a file of that name is there. */
static void place_standin(const std::string &windows_dir, const Standin &standin)
{
    std::string found;
    if (w16_find_entry_nocase(windows_dir, standin.file, found))
        return;
    char head[sizeof script_head + 64];
    snprintf(head, sizeof head, script_head, standin.file, standin.stands_for);
    std::string text = std::string(head) + script_comment + "program=" + standin.file + "\n" + script_body;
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
