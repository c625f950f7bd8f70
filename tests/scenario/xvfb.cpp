/*
 * xvfb.cpp: the test's own X server (see xvfb.h).
 *
 * The server picks its display number itself (-displayfd) and writes it to
 * a pipe once it listens: tests that start servers at the same moment (ctest
 * runs them side by side) each get a server of their own, instead of two
 * tests taking the same free-looking number and talking to one server.
 */
#include "xvfb.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool Xvfb::start()
{
    if (!file_exists("/usr/bin/Xvfb"))
        return false;
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        char fd[16];
        snprintf(fd, sizeof fd, "%d", ends[1]);
        if (!freopen("/dev/null", "w", stderr))
            _exit(127);
        /* -noreset: a server that resets when its last client leaves
         * refuses the next one for a moment. */
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd, "-screen", "0", "800x600x24", "-nolisten", "tcp",
              "-noreset", (char *)nullptr);
        _exit(127);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    /* The number, then a line feed, once the server takes clients. */
    std::string number;
    struct pollfd readable = {ends[0], POLLIN, 0};
    while (poll(&readable, 1, 5000) == 1) {
        char c;
        if (read(ends[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(ends[0]);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    pid_ = pid;
    number_ = atoi(number.c_str());
    return true;
}

void Xvfb::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }
}

bool Xvfb::xdotool(const std::string &arguments) const
{
    std::string command = "DISPLAY=" + name() + " timeout 10 xdotool " + arguments + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}
