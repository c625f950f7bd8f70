/*
 * installer_file.cpp: the bare program takes the installer file it is to
 * run, before WinMain.
 *
 * install16 as built carries no archive (w16_program_runs_files): its first
 * argument names an installer file, which it runs as if that file were the
 * program, and the arguments behind it are that installer's command line
 * (install16 SETUP.EXE /T). A first argument --from-desktop says that a
 * desktop's file manager started it (the desktop entry's Exec line): the
 * window is then asked for (W16_DISPLAY=sdl unless the user chose a
 * display), and a file that cannot be run is also told in a message box,
 * there being no terminal to read stderr.
 *
 * The file is judged before anything else happens: it must open for
 * reading, be a regular file, and hold an archive the program's search
 * finds (w16_check_program_file). One that does not is refused with one
 * line on stderr naming the file and why, and exit status 4, before the
 * prefix is made or looked at, so nothing is created in it. The file is
 * read only, here and by the run, so it may lie on a read-only medium.
 *
 * Disk images may stand for the file (install16 disk1.img disk2.img): the
 * arguments from the first on that are images become the disks of drive
 * A: (floppies) or D: (CDs), and the installer on the first image is the
 * program file (image_installer.cpp); an image that cannot be read, or one
 * without an installer, is refused the same way, and so is a word behind
 * the images that is no switch ("/T", not a host path): the installer
 * reads nothing else, so it can only be an image mistyped or no image.
 */
#include "installer_file.h"

#include "../kernel_internal.h"
#include "../kernel_private.h"
#include "../../codepage.h"
#include "../../display/display.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define W16_FROM_DESKTOP "--from-desktop"
#define W16_EXIT_USAGE 2            /* no installer named */
#define W16_REASON_SIZE 256
#define W16_FILE_SIZE_MAX 0x7FFFFFFF   /* the format's positions are signed 32-bit */

static const char USAGE[] =
    "Usage: install16 [--from-desktop] INSTALLER [/T | /M]\n"
    "       install16 [--from-desktop] IMAGE... [/T | /M]\n"
    "Runs INSTALLER, a Windows 3.1 installer of this format built with any stub,\n"
    "as if it were the program; /T and /M go to it. Given floppy or CD images,\n"
    "runs the installer on the first. install16 --help says more.\n";

/* A DOS switch ("/T", "/Test"), not a host path ("/home/ann/disk2.img"):
 * a slash, no other, and no such entry on the host. */
static bool is_switch(const char *word)
{
    struct stat st;
    return word[0] == '/' && !strchr(word + 1, '/') && stat(word, &st) != 0;
}

int w16_installer_file_arguments(int argc, char **argv, InstallerFile &file)
{
    int first = 1;
    if (first < argc && strcmp(argv[first], W16_FROM_DESKTOP) == 0) {
        file.from_desktop = true;
        first++;
    }
    if (first >= argc || !argv[first] || !*argv[first]) {
        fputs(USAGE, stderr);
        return W16_EXIT_USAGE;
    }
    file.path = argv[first];
    int behind = w16_disk_image_arguments(argc, argv, first, file.images);
    if (behind < 0)
        behind = first + 1;
    for (int i = behind; i < argc; i++) {
        if (i > behind)
            file.command_line += ' ';
        file.command_line += argv[i];
        /* An installer reads only "/T" and "/M": a word behind the images
         * that is no switch was meant for one of them. */
        if (!file.images.empty() && file.stray.empty() && argv[i][0] && !is_switch(argv[i]))
            file.stray = argv[i];
    }
    if (file.from_desktop) {
        const char *display = getenv("W16_DISPLAY");
        if (!display || !*display)
            setenv("W16_DISPLAY", "sdl", 1);
    }
    return -1;
}

/* What the file looks like, for a message about one that holds no archive:
 * "" when nothing is recognised. */
static std::string kind_of(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return "";
    unsigned char head[4] = {};
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    if (n >= 4 && memcmp(head, "PK\3\4", 4) == 0)
        return "a zip archive";
    if (n >= 4 && memcmp(head, "\177ELF", 4) == 0)
        return "a program or library of this host";
    if (n >= 2 && head[0] == '#' && head[1] == '!')
        return "a script";
    if (n >= 2 && head[0] == 'M' && head[1] == 'Z') {
        int image = w16_windows_image_kind(path);
        return image == W16_IMAGE_NONE ? "a DOS program"
                                       : std::string("a Windows program (") + w16_image_kind_name(image) + ")";
    }
    return "";
}

/* Ends the run, saying why in `text`. */
[[noreturn]] static void refuse_text(const InstallerFile &file, const std::string &text)
{
    /* The box only where it can be shown: without a display the line on
     * stderr (the session's log) is all there is. */
    if (file.from_desktop && w16_display_open() && !w16_display_problem()) {
        std::string shown;
        w16_host_name_to_cp(text.data(), text.size(), shown);
        shown = "install16 cannot run " + shown;
        MessageBox(0, shown.c_str(), "install16", MB_OK | MB_ICONHAND);
    }
    w16_end_run(W16_EXIT_SETUP, text.c_str());
}

/* Ends the run: the file cannot be run. */
[[noreturn]] static void refuse(const InstallerFile &file, const std::string &why)
{
    refuse_text(file, file.path + ": " + why);
}

/* Whether a program on an image drive is an installer this program runs. */
static bool runs_as_installer(const std::string &dos_path)
{
    HFILE handle = _lopen(dos_path.c_str(), OF_READ);
    if (handle == HFILE_ERROR)
        return false;
    char reason[W16_REASON_SIZE];
    int result = w16_check_program_file(handle, reason, sizeof reason);
    _lclose(handle);
    return result == 0;
}

/* The file's absolute path, its links resolved where it exists. */
static std::string absolute_path(const std::string &path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved))
        return resolved;
    if (!path.empty() && path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

void w16_take_installer_file(const InstallerFile &file)
{
    /* The program file from here on, also for the report of a refusal. */
    w16_set_module_path(absolute_path(file.path).c_str());
    w16_set_program_file_given(true);
    if (!file.stray.empty()) {
        struct stat st;
        bool there = stat(file.stray.c_str(), &st) == 0;
        refuse_text(file, file.stray + ": " + (there ? "not a disk image" : "there is no such file") +
                              " (behind the disk images, only the installer's /T or /M may follow)");
    }
    if (!file.images.empty()) {
        /* Disk images: their drive holds the installer, run from there. */
        std::string problem;
        if (!w16_run_from_disk_images(file.images, runs_as_installer, problem))
            refuse_text(file, problem);
        return;
    }
    int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        refuse(file, errno == ENOENT ? "there is no such file" : std::string("cannot be read: ") + strerror(errno));
    struct stat st = {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        bool directory = S_ISDIR(st.st_mode);
        close(fd);
        refuse(file, directory ? "a directory, not an installer" : "not a regular file, so not an installer");
    }
    if (st.st_size > W16_FILE_SIZE_MAX) {
        close(fd);
        refuse(file, "not an installer: it is larger than 2 GB, which no installer of this format can be");
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    HFILE handle = w16_handle_from_fd(fd);
    if (handle == HFILE_ERROR) {
        close(fd);
        refuse(file, "cannot be read: too many open files");
    }
    char reason[W16_REASON_SIZE];
    int result = w16_check_program_file(handle, reason, sizeof reason);
    _lclose(handle);
    if (result != 0) {
        std::string kind = kind_of(file.path);
        refuse(file, std::string(reason) + (kind.empty() ? "" : " (it is " + kind + ")"));
    }
}
