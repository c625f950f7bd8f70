/*
 * entry_test.cpp: the platform's main() starting a program: the command
 * line, the instance handles, the program file and the current directory.
 */
#include "kernel_fixture.h"

#include <grp.h>
#include <sys/wait.h>

#include <utility>
#include <vector>

TEST_F(KernelTest, MainHandsWinMainTheCommandLineAndTheProgramFile)
{
    /* A copy of the probe inside drive C, started from elsewhere. */
    make_dir(drive_c + "/Setup");
    std::string probe = drive_c + "/Setup/INSTALL.EXE";
    write_host(probe, read_host(KERNEL_ENTRY_PROBE));
    chmod(probe.c_str(), 0755);
    std::string command = "cd / && W16PREFIX='" + prefix + "' '" + probe + "' /t  two 'with space' > '" + root +
                          "/out'";
    int status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(read_host(root + "/out"),
              "instance=256 previous=0 show=1\n"
              "cmdline=[/t two with space]\n"
              "module=C:\\Setup\\INSTALL.EXE\n"
              "cwd=C:\\Setup\n");
}

/* Runs the probe with the environment and uid given (uid 0: as we are) and
 * stdout and stderr in files; the exit status. */
static int run_probe(const std::string &probe, const std::vector<std::pair<const char *, const char *>> &settings,
                     uid_t uid, const std::string &out, const std::string &err)
{
    pid_t child = fork();
    if (child == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(127);
        for (const auto &s : settings) {
            if (s.second)
                setenv(s.first, s.second, 1);
            else
                unsetenv(s.first);
        }
        if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
            _exit(99);
        execl(probe.c_str(), probe.c_str(), (char *)nullptr);
        _exit(98);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(KernelTest, AnUnusablePrefixStopsTheProgramBeforeItStarts)
{
    std::string probe = root + "/probe";
    write_host(probe, read_host(KERNEL_ENTRY_PROBE));
    chmod(probe.c_str(), 0755);
    std::string out = root + "/out", err = root + "/err";

    ASSERT_EQ(chmod(prefix.c_str(), 0775), 0);
    EXPECT_EQ(run_probe(probe, {{"W16PREFIX", prefix.c_str()}}, 0, out, err), 4);
    EXPECT_EQ(read_host(out), "") << "WinMain never ran";
    EXPECT_EQ(read_host(err), "install16: the prefix " + prefix +
                                  " can be written by other users (mode 0775); remove their write permission: "
                                  "chmod go-w " + prefix + "\n");
    ASSERT_EQ(chmod(prefix.c_str(), 0700), 0);
    EXPECT_EQ(run_probe(probe, {{"W16PREFIX", prefix.c_str()}}, 0, out, err), 7);
}

TEST_F(KernelTest, ACodePageThatCannotBeHadStopsTheProgramBeforeItStarts)
{
    std::string probe = root + "/probe";
    write_host(probe, read_host(KERNEL_ENTRY_PROBE));
    chmod(probe.c_str(), 0755);
    std::string out = root + "/out", err = root + "/err";
    struct Case {
        const char *value;
        int status;
        const char *said;
    } cases[] = {
        {"932", 4, "install16: W16_CODEPAGE: code page 932 (Japanese) has characters of two bytes"},
        {"437", 4, "install16: W16_CODEPAGE: \"437\" is no code page install16 knows: 1250, 1251, 1252, 1253, "
                   "1254, 1257 or auto"},
        {"1251", 7, ""},
        {"auto", 7, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run_probe(probe, {{"W16PREFIX", prefix.c_str()}, {"W16_CODEPAGE", c.value}}, 0, out, err), c.status)
            << c.value;
        EXPECT_EQ(read_host(err).compare(0, strlen(c.said), c.said), 0) << read_host(err);
        if (c.status == 4) {
            EXPECT_EQ(read_host(out), "") << "WinMain never ran";
        }
    }
}

TEST_F(KernelTest, WithoutHomeThePrefixIsNeverShared)
{
    /* A user without HOME and whose home directory cannot hold a prefix
     * (nobody's is /nonexistent): the program stops; it never falls back on
     * a directory that all users share. */
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to start the probe as another user";
    struct stat before;
    bool shared_existed = lstat("/tmp/.install16", &before) == 0;
    ASSERT_EQ(chmod(root.c_str(), 0755), 0);
    std::string probe = root + "/probe";
    write_host(probe, read_host(KERNEL_ENTRY_PROBE));
    chmod(probe.c_str(), 0755);
    std::string out = root + "/out", err = root + "/err";
    int code = run_probe(probe, {{"W16PREFIX", nullptr}, {"HOME", nullptr}, {"W16_TRACE", nullptr}}, 65534, out, err);
    EXPECT_EQ(code, 4) << read_host(err);
    EXPECT_EQ(read_host(out), "");
    std::string told = read_host(err);
    EXPECT_EQ(told.compare(0, 11, "install16: "), 0) << told;
    EXPECT_EQ(told.find("/tmp/"), std::string::npos) << told;
    if (!shared_existed) {
        EXPECT_FALSE(host_exists("/tmp/.install16"));
    }
}
