/*
 * entry_test.cpp: the platform's main() starting a program: the command
 * line, the instance handles, the program file and the current directory.
 */
#include "kernel_fixture.h"

#include <sys/wait.h>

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
