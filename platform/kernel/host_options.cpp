/*
 * host_options.cpp: --help and --version of the installer stub.
 *
 * The installer itself reads only "/T" and "/M" and takes any other command
 * line as a normal installation. A user who types SETUP.EXE --help on Linux
 * expects help rather than an installation, so these two words, and only as
 * the first argument, are answered here before the Windows program starts.
 * Nothing else is looked at, so every command line the installer knows
 * (/T, /M, /Test, anything else) reaches it unchanged. The bare program,
 * which runs installer files, shows its own usage.
 */
#include "host_options.h"

#include <cstdio>
#include <cstring>

#include "install16_version.h"

static const char *base_name(const char *path)
{
    const char *slash = path ? std::strrchr(path, '/') : nullptr;
    return slash ? slash + 1 : (path && *path ? path : "install16");
}

static void print_usage(const char *program, bool runs_files)
{
    if (runs_files)
        std::printf("Usage: %s [--from-desktop] INSTALLER [/T | /M]\n"
                    "       %s [--from-desktop] IMAGE... [/T | /M]\n"
                    "Runs INSTALLER, a Windows 3.1 installer of this format built with any stub,\n"
                    "as if it were the program; the arguments behind it go to the installer.\n"
                    "Given floppy images (drive A:) or CD images (drive D:) instead, in the order\n"
                    "of the disks, it runs the installer on the first (SETUP.EXE, else INSTALL.EXE,\n"
                    "else the only program there with an archive).\n"
                    "\n"
                    "  --from-desktop  started by the desktop entry: the window is shown, and a\n"
                    "              file that is no installer is also told in a message box\n",
                    program, program);
    else
        std::printf("Usage: %s [/T | /M]\n"
                    "A Windows 3.1 installer, run on Linux by install16.\n"
                    "\n",
                    program);
}

static void print_help(const char *program, bool runs_files)
{
    print_usage(program, runs_files);
    std::printf(
        "  /T          test mode: decompress everything, install almost nothing\n"
        "  /M          manual mode: confirm the Windows, system, temporary and\n"
        "              source directories before the first step\n"
        "  --help      show this help and exit\n"
        "  --version   show the version and exit\n"
        "\n"
        "Only the first two characters of the command line are read: a slash and\n"
        "T or M in either case; any other command line is a normal installation.\n"
        "\n"
        "Environment:\n"
        "  W16PREFIX      the emulated machine (default ~/.install16); drive C: is\n"
        "                 its drive_c, drive Z: the host's root\n"
        "  W16_DISPLAY    sdl, terminal, headless or auto (default: sdl when a\n"
        "                 desktop is reachable, else the terminal when run on one)\n"
        "  W16_SCREEN     the screen's size, WIDTHxHEIGHT (default 640x480)\n"
        "  W16_SCALE      desktop pixels per screen pixel in the SDL window, 1-8\n"
        "  W16_INPUT      a file of scripted user actions (unattended runs), or\n"
        "                 defaults: every box and prompt takes its default\n"
        "  W16_RECORD     a file that receives the user's answers as such a script\n"
        "  W16_REPORT     a file that receives a JSON report of the run at its end\n"
        "  W16_TRACE      a file that receives one line per platform event\n"
        "  W16_SNAPSHOTS  a directory for PNG snapshots of the screen\n"
        "  W16_TIME       real: timers follow the host's clock, not virtual time\n"
        "  W16_FONTS      the Windows 3.1 bitmap fonts (default /usr/share/wine/fonts)\n"
        "  W16_CTL3D      1: a built-in 3-D controls library gives dialogs the 3-D look\n"
        "  W16_HOST_WRITES  1: the installer may change host files through drive Z:\n"
        "  W16_DISKS_A    disk images for drive A: (or B_, D_, ...), IMG1:IMG2:...,\n"
        "                 changed as the installer asks for its disks\n"
        "  W16_HOST_PROGRAMS   1: an installer run as a file may start host programs,\n"
        "                      and any run those that such an installer wrote\n"
        "  W16_HOST_LIBRARIES  1: the same for host libraries\n"
        "  W16_WINE       the Wine that runs Windows programs (default: wine on PATH)\n"
        "  W16_DESKTOP_ENTRIES  1: Program Manager groups become menu entries\n"
        "  W16_QUIET      1: no summary at the end on a terminal, and no lines for\n"
        "                 the questions a run without input answers by itself\n"
        "  W16_FAULTS     fault injection for tests\n"
        "  TZ             the time zone of DOS file dates\n"
        "\n"
        "Exit status:\n"
        "  0  the installation finished\n"
        "  1  it did not: cancelled (also by SIGINT, SIGTERM or SIGHUP), a step\n"
        "     failed, or the installer is damaged\n"
        "  2  the W16_INPUT file cannot be read or has an error; or install16 was\n"
        "     given no installer to run\n"
        "  3  an unattended run could not go on as its input says\n"
        "  4  the run cannot start as asked: the installer file given is none (or\n"
        "     cannot be read; or a disk image given is damaged or holds none), the prefix cannot be used (no home directory, or\n"
        "     another user's, or writable by others), W16_DISPLAY=sdl without a\n"
        "     display, W16_DISPLAY=terminal without a terminal, a W16_RECORD or\n"
        "     W16_REPORT file that cannot be written; nothing ran\n"
        "\n"
        "See install16(1) and the documentation in share/doc/install16.\n");
}

int w16_host_options(int argc, char **argv, bool runs_files)
{
    if (argc < 2 || !argv[1])
        return -1;
    if (std::strcmp(argv[1], "--help") == 0) {
        print_help(base_name(argv[0]), runs_files);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("install16 %s\n", INSTALL16_VERSION);
        return 0;
    }
    return -1;
}
