/*
 * test_machine.h: the machine an in-process test runs on.
 *
 * A fixture derived from MachineTest gets a temporary directory of its own
 * holding the prefix (W16PREFIX points at it), no fault settings, the
 * kernel started afresh, and optionally C:\SETUP.EXE as the program file.
 * The host-file helpers read and make files on the host side of the prefix.
 */
#ifndef I16_TESTS_SUPPORT_TEST_MACHINE_H
#define I16_TESTS_SUPPORT_TEST_MACHINE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

class MachineTest : public ::testing::Test {
protected:
    std::string root;      /* the temporary directory holding the prefix */
    std::string prefix;    /* host path of the prefix */
    std::string drive_c;   /* host path of C:\ */

    /* Makes /tmp/NAME-XXXXXX as the root, points W16PREFIX at its prefix,
     * clears W16_FAULTS (and W16_DESKTOP_ENTRIES and W16_WINE) and starts
     * the kernel afresh with no program file.
     * False when the directory cannot be made. */
    bool start_machine(const char *name);

    /* Writes C:\SETUP.EXE and makes it the program file. */
    void place_setup_program();

    /* Removes the root, write-protected entries included. True on success. */
    bool remove_machine() const;

    /* Sets W16_FAULTS and has the kernel read it again. */
    static void set_machine_faults(const char *faults);

    /* ---- host files ---- */
    static void write_host(const std::string &path, const std::string &content);
    static std::string read_host(const std::string &path);
    /* Size of a file, 0 when it does not exist. */
    static long file_size(const std::string &path);
    /* Whether the path exists (a dangling link counts). */
    static bool host_exists(const std::string &path);
    static void make_dir(const std::string &path);
    /* Names in a host directory that begin with prefix. */
    static std::vector<std::string> entries(const std::string &dir, const std::string &prefix = "");
    /* The lines of a file after its first `mark` bytes; none when the file
     * is shorter than that. */
    static std::vector<std::string> lines_after(const std::string &path, long mark);
};

#endif
