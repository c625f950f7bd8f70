/*
 * programs.cpp: WinExec on host programs and, through Wine, on Windows
 * programs.
 *
 * The command line splits at spaces and tabs (Win16 knows no quoting): the
 * first word is the program, found as Windows finds it (as given, then the
 * current, Windows and system directories, then the host's PATH; ".EXE" is
 * tried for a name without an extension); the other words become its
 * arguments. The program file decides how it starts:
 *
 *   - a host executable (ELF, or a script starting with #!) is started
 *     itself. A host program cannot open a DOS path, so an argument that is
 *     a full DOS path ("C:\APP\README.TXT") on a mapped drive is passed as
 *     the host path it names; every other word is passed as written, in
 *     UTF-8 as every host argument (a relative name works, as the program
 *     starts in the current directory, whose names are UTF-8 too).
 *     The stand-ins for Windows' own programs get the one file their command
 *     tail names, as Notepad reads it (standins.cpp). An installer file
 *     given to the bare program starts no other host program unless the
 *     user allows it, and no run starts one whose bytes such an installer
 *     wrote, a stand-in included, unless it is as a new prefix has it
 *     (containment.cpp).
 *   - a Windows executable (NE or PE) is started through Wine (wine.cpp)
 *     with its DOS path and the other words as written, in UTF-8, which
 *     Wine takes back into the program's code page: Wine shares our
 *     drives, so DOS paths need no mapping. The show mode goes with it
 *     (maximised, minimised, normal). Without Wine it is not a program the
 *     host can run, and stderr says that Wine would run it; so too for one
 *     on a disk image, which Wine cannot read (found with no host path,
 *     as every file on an image, from which no host program starts).
 *
 * Programs start with posix_spawn in the host directory of the current DOS
 * directory, with no shell in between; WinExec does not wait for them.
 * Results as Windows gives them: 33 when it started, 2 file not found,
 * 5 access denied (also a host program refused), 8 out of memory, 11 not a
 * program.
 */
#include "kernel_internal.h"
#include "kernel_private.h"
#include "../journal/journal.h"
#include "../codepage.h"
#include "../trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

#define W16_EXEC_STARTED 33
#define W16_EXEC_NOT_FOUND 2
#define W16_EXEC_ACCESS_DENIED 5
#define W16_EXEC_OUT_OF_MEMORY 8
#define W16_EXEC_BAD_FORMAT 11

static std::vector<pid_t> children;  /* started programs not yet reaped */

/* Collects the exit status of programs that have ended, so none of them
 * lingers as a zombie while the installer runs on. */
static void reap_children()
{
    for (size_t i = 0; i < children.size();) {
        int status;
        if (waitpid(children[i], &status, WNOHANG) != 0) {
            children[i] = children.back();
            children.pop_back();
        } else {
            i++;
        }
    }
}

static std::vector<std::string> split_words(const char *command_line)
{
    std::vector<std::string> words;
    std::string word;
    for (const char *p = command_line ? command_line : "";; p++) {
        if (*p == ' ' || *p == '\t' || *p == '\0') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*p == '\0')
                break;
        } else {
            word += *p;
        }
    }
    return words;
}

/* "X:\..." with a drive letter: a path no host program could open as is. */
static bool is_full_dos_path(const std::string &word)
{
    return word.size() >= 3 && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z')) &&
           word[1] == ':' && word[2] == '\\';
}

/* Whether the file starts like something the host can run itself. */
static bool looks_executable(const std::string &host)
{
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char head[4] = {};
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return true;
    return n >= 2 && head[0] == '#' && head[1] == '!';
}

bool w16_find_command_program(const char *command_line, std::string &host_path, std::string &dos_path)
{
    std::vector<std::string> words = split_words(command_line);
    return !words.empty() && w16_search_file(words[0].c_str(), ".EXE", false, host_path, dos_path) &&
           !host_path.empty();
}

/* The command line behind its first word, as written. */
static std::string command_tail(const char *command_line)
{
    const char *p = command_line ? command_line : "";
    while (*p == ' ' || *p == '\t')
        p++;
    while (*p && *p != ' ' && *p != '\t')
        p++;
    return p;
}

/* How a found program file is started: argv and the environment (empty:
 * ours). 0 when it is to be started so; else the WinExec result to give
 * without starting anything. */
static UINT launch_plan(const std::string &host, const std::string &dos, std::vector<std::string> &words,
                        const std::string &tail, UINT show, std::vector<std::string> &args,
                        std::vector<std::string> &env)
{
    if (looks_executable(host)) {
        args.push_back(host);
        std::string missing;
        int standin = w16_standin_arguments(dos, tail, args, missing);
        if (standin == W16_STANDIN_NO_FILE)
            return W16_EXEC_STARTED;
        bool as_placed = standin == W16_STANDIN_READY && w16_standin_as_placed(dos, host);
        if (!as_placed && w16_host_program_refused(dos, host, standin == W16_STANDIN_READY))
            return W16_EXEC_ACCESS_DENIED;
        if (standin == W16_STANDIN_READY)
            return 0;
        for (size_t i = 1; i < words.size(); i++) {
            std::string mapped;
            if (is_full_dos_path(words[i]) && w16_dos_to_host(words[i].c_str(), mapped))
                words[i] = mapped;
            else
                words[i] = w16_cp_to_utf8(words[i]);
        }
        args.insert(args.end(), words.begin() + 1, words.end());
        return 0;
    }
    int kind = w16_found_file_image_kind(host, dos);
    if (kind == W16_IMAGE_NONE)
        return W16_EXEC_BAD_FORMAT;
    std::string wine, reason;
    const char *remedy = "install Wine, or name it with W16_WINE";
    bool wine_found = false;
    if (host.empty()) {
        reason = "it lies on the disk image " + w16_image_drive_file(dos[0]) + ", which Wine cannot read";
        remedy = "copy the disk's files into a directory and link that as the drive";
    } else {
        wine_found = w16_find_wine(wine, reason);
    }
    if (!wine_found) {
        w16_trace("wine program=%s kind=%s wine=none reason=%s", w16_quote(dos.c_str()).c_str(),
                  w16_image_kind_name(kind), w16_quote_host(reason).c_str());
        fprintf(stderr, "install16: %s is a Windows program (%s): Wine would run it, but %s (%s)\n",
                w16_cp_to_utf8(dos).c_str(), w16_image_kind_name(kind), reason.c_str(), remedy);
        fflush(stderr);
        return W16_EXEC_BAD_FORMAT;
    }
    std::string prefix;
    env = w16_wine_environment(prefix);
    const char *window;
    args = w16_wine_command(wine, show, window);
    w16_trace("wine program=%s kind=%s wine=%s prefix=%s window=%s", w16_quote(dos.c_str()).c_str(),
              w16_image_kind_name(kind), w16_quote_host(wine).c_str(), w16_quote_host(prefix).c_str(), window);
    args.push_back(w16_cp_to_utf8(dos));
    for (size_t i = 1; i < words.size(); i++)
        args.push_back(w16_cp_to_utf8(words[i]));
    return 0;
}

static std::vector<char *> pointers_to(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (std::string &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

static UINT execute(const char *command_line, UINT show)
{
    std::vector<std::string> words = split_words(command_line);
    if (words.empty())
        return W16_EXEC_NOT_FOUND;
    std::string host, dos;
    if (!w16_search_file(words[0].c_str(), ".EXE", false, host, dos))
        return W16_EXEC_NOT_FOUND;
    std::vector<std::string> args, env;
    if (UINT result = launch_plan(host, dos, words, command_tail(command_line), show, args, env))
        return result;
    std::vector<char *> argv = pointers_to(args);
    std::vector<char *> envp = pointers_to(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string cwd;
    struct stat st;
    if (w16_dos_to_host(w16_current_dir().c_str(), cwd) && stat(cwd.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid;
    int error = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error == 0) {
        children.push_back(pid);
        w16_name_index_outside_ran();
        w16_journal_outside_ran();
        return W16_EXEC_STARTED;
    }
    switch (error) {
    case ENOENT: return W16_EXEC_NOT_FOUND;
    case EACCES:
    case EPERM: return W16_EXEC_ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN: return W16_EXEC_OUT_OF_MEMORY;
    default: return W16_EXEC_BAD_FORMAT;
    }
}

UINT WinExec(LPCSTR command_line, UINT show)
{
    reap_children();
    UINT result = execute(command_line, show);
    w16_trace("winexec cmd=%s show=%u result=%u", w16_quote(command_line ? command_line : "").c_str(),
              (unsigned)show, (unsigned)result);
    return result;
}
