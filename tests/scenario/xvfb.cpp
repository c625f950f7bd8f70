/*
 * xvfb.cpp: the test's own X server (see xvfb.h).
 */
#include "xvfb.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    for (int n = 91; n < 140; n++) {
        std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (file_exists(sock) || file_exists(lock))
            continue;
        pid_t pid = fork();
        if (pid == 0) {
            char d[16];
            snprintf(d, sizeof d, ":%d", n);
            if (!freopen("/dev/null", "w", stderr))
                _exit(127);
            /* -noreset: a server that resets when its last client leaves
             * refuses the next one for a moment. */
            execl("/usr/bin/Xvfb", "Xvfb", d, "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
                  (char *)nullptr);
            _exit(127);
        }
        for (int i = 0; i < 300 && !file_exists(sock); i++)
            usleep(10000);
        if (!file_exists(sock)) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            continue;
        }
        pid_ = pid;
        number_ = n;
        return true;
    }
    return false;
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
