/*
 * main.cpp: install16-run, which starts a program of the emulated machine
 * the way the installer's WinExec starts it: a Windows program through
 * Wine, a host program (such as the stand-in NOTEPAD.EXE) itself. The menu
 * entries that mirror Program Manager's items start their command lines
 * with it.
 *
 *   install16-run [--prefix DIR] [--dir DOSDIR] [--codepage N|auto] [--contained] [--] COMMAND LINE...
 *
 * Options follow getopt_long's conventions (--prefix=DIR) and end at the
 * first word of the command line.
 *
 * The words of the command line are joined with blanks into one WinExec
 * command line ("NOTEPAD.EXE C:\APP\README.TXT"). --prefix names the prefix
 * (else W16PREFIX, else ~/.install16); --dir the current DOS directory the
 * program starts in (else the host's working directory as a DOS path).
 * The arguments are UTF-8 and become text of the code page (--codepage,
 * else W16_CODEPAGE, else 1252; "auto" takes the first of the pages that
 * holds every character given), as the installer's texts are, so that a
 * menu entry of a Russian installer starts its program with the bytes the
 * installer gave it. It does not wait for the program. Exit code 0:
 * started; 1: it could not be started (stderr says why; a character the
 * page cannot hold is such a reason); 2: wrong usage.
 *
 * --contained starts the command line as an installer run as a file
 * (install16 FILE) would: Windows programs through Wine and the stand-ins,
 * no other host program unless W16_HOST_PROGRAMS=1. The menu entries of a
 * group such an installer made say it, as its command lines are the
 * installer's choice, not the user's.
 *
 * A prefix named by --prefix that is not there (a menu entry left behind
 * by a prefix someone removed) is not made anew: nothing would be in it to
 * start. That error, and a program that cannot be started, go to stderr
 * and, since a menu entry has no terminal, into a message box where a
 * display can show one.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "install16_version.h"
#include "platform/codepage.h"
#include "platform/display/display.h"
#include "platform/kernel/kernel_internal.h"

#define OPTION_PREFIX 256
#define OPTION_DIR 257
#define OPTION_CODEPAGE 258
#define OPTION_CONTAINED 259

/* '+': options end at the first word of the command line, whose own words
 * ("NOTEPAD.EXE /P X.TXT") are never taken for options. */
static const char short_options[] = "+hV";
static const struct option long_options[] = {
    {"prefix", required_argument, nullptr, OPTION_PREFIX},
    {"dir", required_argument, nullptr, OPTION_DIR},
    {"codepage", required_argument, nullptr, OPTION_CODEPAGE},
    {"contained", no_argument, nullptr, OPTION_CONTAINED},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

static int usage(const char *why)
{
    if (why)
        fprintf(stderr, "install16-run: %s\n", why);
    fprintf(stderr, "usage: install16-run [--prefix DIR] [--dir DOSDIR] [--codepage N] [--contained] [--] COMMAND LINE...\n"
                    "Try 'install16-run --help' for more.\n");
    return 2;
}

static void help()
{
    printf("Usage: install16-run [OPTION]... [--] COMMAND LINE...\n"
           "Start a program of the emulated machine as an installer's WinExec does: a\n"
           "Windows program through Wine, a host program (such as the stand-in\n"
           "NOTEPAD.EXE) itself. The words are joined into one command line.\n"
           "\n"
           "      --prefix=DIR   the machine's prefix (default: W16PREFIX, else ~/.install16);\n"
           "                     it must exist, none is made\n"
           "      --dir=DOSDIR   the DOS directory the program starts in (default: the\n"
           "                     working directory as a DOS path)\n"
           "      --codepage=N   the installer's code page the command line is text of:\n"
           "                     1250, 1251, 1252, 1253, 1254, 1257, or auto (the first\n"
           "                     that holds every character; default: W16_CODEPAGE, else 1252)\n"
           "      --contained    start it as an installer run as a file would: Windows\n"
           "                     programs and the stand-ins only, no other host program\n"
           "                     unless W16_HOST_PROGRAMS=1 (menu entries of such installers)\n"
           "  -h, --help         show this help and exit\n"
           "  -V, --version      show the version and exit\n"
           "\n"
           "Environment:\n"
           "  W16PREFIX  the prefix, when --prefix is not given\n"
           "  W16_CODEPAGE  the code page, when --codepage is not given\n"
           "  W16_WINE   the Wine that runs Windows programs (default: wine on PATH)\n"
           "  W16_HOST_PROGRAMS  1: --contained starts host programs too\n"
           "  PATH       where programs are looked for after the machine's directories\n"
           "\n"
           "Exit status:\n"
           "  0  the program was started (install16-run does not wait for it)\n"
           "  1  it could not be started; standard error says why\n"
           "  2  wrong command-line use\n");
}

/* What a WinExec result below 32 means. */
static const char *failure_text(UINT result)
{
    switch (result) {
    case 2: return "the program was not found";
    case 5: return "access denied (the program lacks its execute bit)";
    case 8: return "out of memory";
    case 11: return "not a program this machine can run";
    default: return "it could not be started";
    }
}

/* An error said where a menu entry's user sees it: on stderr (UTF-8), and
 * in a message box (text of the page) where a display can show one. */
static void tell(const std::string &utf8, const std::string &text)
{
    fprintf(stderr, "install16-run: %s\n", utf8.c_str());
    if (isatty(STDERR_FILENO))
        return;   /* started from a terminal, which shows it */
    w16_display_open();
    if (!w16_display_is_headless())
        MessageBox(0, text.c_str(), "install16-run", MB_OK | MB_ICONHAND);
}

/* The first page, 1252 first, in which both texts can be written. */
static int page_holding(const std::string &a, const std::string &b)
{
    static const int ORDER[] = {1252, 1250, 1251, 1253, 1254, 1257};
    for (int page : ORDER) {
        w16_codepage_choose(page, "option", "");
        std::string ignored;
        if (w16_utf8_to_cp(a.data(), a.size(), ignored) && w16_utf8_to_cp(b.data(), b.size(), ignored))
            return page;
    }
    return W16_CODEPAGE_DEFAULT;
}

/* UTF-8 text of the command line in the page; false, said on stderr, when
 * the page cannot hold it. */
static bool in_page(const std::string &utf8, const char *what, std::string &out)
{
    std::string bad;
    if (w16_utf8_to_cp(utf8.data(), utf8.size(), out, &bad))
        return true;
    fprintf(stderr, "install16-run: the %s holds %s, which code page %d has not (--codepage chooses another)\n",
            what, bad.c_str(), w16_codepage());
    return false;
}

int main(int argc, char **argv)
{
    std::string prefix, dir, command;
    const char *codepage = getenv("W16_CODEPAGE");
    bool have_dir = false;
    int c;
    while ((c = getopt_long(argc, argv, short_options, long_options, nullptr)) != -1) {
        switch (c) {
        case OPTION_PREFIX:
            prefix = optarg;
            break;
        case OPTION_DIR:
            dir = optarg;
            have_dir = true;
            break;
        case OPTION_CODEPAGE:
            codepage = optarg;
            break;
        case OPTION_CONTAINED:
            w16_set_program_file_given(true);
            break;
        case 'h':
            help();
            return 0;
        case 'V':
            printf("install16-run %s\n", INSTALL16_VERSION);
            return 0;
        default:
            return usage(nullptr); /* getopt_long has said what is wrong */
        }
    }
    for (int i = optind; i < argc; i++)
        command += (command.empty() ? "" : " ") + std::string(argv[i]);
    if (command.empty())
        return usage("no command line given");
    if (codepage && *codepage) {
        std::string problem;
        int page = w16_codepage_parse(codepage, problem);
        if (page < 0)
            return usage(problem.c_str());
        w16_codepage_choose(page == W16_CODEPAGE_AUTO ? page_holding(command, dir) : page, "option", "");
    }
    std::string command_text, dir_text;
    if (!in_page(command, "command line", command_text) || !in_page(dir, "directory", dir_text))
        return 1;

    if (!prefix.empty()) {
        struct stat st;
        if (stat((prefix + "/dosdevices").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::string machine;
            w16_host_name_to_cp(prefix.data(), prefix.size(), machine);
            tell("cannot start \"" + command + "\": its machine " + prefix + " is not there any more",
                 "Cannot start \"" + command_text + "\": its machine " + machine + " is not there any more.");
            return 1;
        }
        setenv("W16PREFIX", prefix.c_str(), 1);
    }
    if (!have_dir) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            dir_text = w16_host_to_dos(cwd);
    }
    if (!dir_text.empty() && !w16_set_current_dir(dir_text.c_str())) {
        fprintf(stderr, "install16-run: %s is not a directory of the machine in %s\n",
                w16_cp_to_utf8(dir_text).c_str(), w16_prefix().c_str());
        return 1;
    }
    UINT result = WinExec(command_text.c_str(), SW_SHOWNORMAL);
    if (result < 32) {
        std::string why = result == 5 && w16_host_program_was_refused()
                              ? std::string("it is a host program this menu entry may not start (see W16_HOST_PROGRAMS)")
                              : failure_text(result);
        why += " (" + std::to_string(result) + ")";
        tell("cannot start \"" + command + "\": " + why, "Cannot start \"" + command_text + "\": " + why + ".");
        return 1;
    }
    return 0;
}

/* The launcher has no resources of its own; its one message box needs none. */
const W16RESOURCE w16_resources[] = {{0, 0, nullptr, 0}};
