/*
 * main.cpp: install16-run, which starts a program of the emulated machine
 * the way the installer's WinExec starts it: a Windows program through
 * Wine, a host program (such as the stand-in NOTEPAD.EXE) itself. The menu
 * entries that mirror Program Manager's items start their command lines
 * with it.
 *
 *   install16-run [--prefix DIR] [--dir DOSDIR] [--] COMMAND LINE...
 *
 * The words of the command line are joined with blanks into one WinExec
 * command line ("NOTEPAD.EXE C:\APP\README.TXT"). --prefix names the prefix
 * (else W16PREFIX, else ~/.install16); --dir the current DOS directory the
 * program starts in (else the host's working directory as a DOS path).
 * It does not wait for the program. Exit code 0: started; 1: it could not
 * be started (stderr says why); 2: wrong usage.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/kernel/kernel_internal.h"

static int usage(const char *why)
{
    if (why)
        fprintf(stderr, "install16-run: %s\n", why);
    fprintf(stderr, "usage: install16-run [--prefix DIR] [--dir DOSDIR] [--] COMMAND LINE...\n");
    return 2;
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

int main(int argc, char **argv)
{
    std::string prefix, dir, command;
    bool have_dir = false;
    int i = 1;
    for (; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--") {
            i++;
            break;
        } else if (a == "--prefix" || a == "--dir") {
            if (i + 1 >= argc)
                return usage((a + " needs a value").c_str());
            (a == "--prefix" ? prefix : dir) = argv[++i];
            have_dir = have_dir || a == "--dir";
        } else if (a == "-h" || a == "--help") {
            usage(nullptr);
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(("unknown option " + a).c_str());
        } else {
            break;
        }
    }
    for (; i < argc; i++)
        command += (command.empty() ? "" : " ") + std::string(argv[i]);
    if (command.empty())
        return usage("no command line given");

    if (!prefix.empty())
        setenv("W16PREFIX", prefix.c_str(), 1);
    if (!have_dir) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            dir = w16_host_to_dos(cwd);
    }
    if (!dir.empty() && !w16_set_current_dir(dir.c_str())) {
        fprintf(stderr, "install16-run: %s is not a directory of the machine in %s\n", dir.c_str(),
                w16_prefix().c_str());
        return 1;
    }
    UINT result = WinExec(command.c_str(), SW_SHOWNORMAL);
    if (result < 32) {
        fprintf(stderr, "install16-run: cannot start \"%s\": %s (%u)\n", command.c_str(), failure_text(result),
                (unsigned)result);
        return 1;
    }
    return 0;
}
