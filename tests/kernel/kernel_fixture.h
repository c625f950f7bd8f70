/*
 * kernel_fixture.h: a fresh prefix for each kernel test.
 *
 * Every test gets its own W16PREFIX in a new temporary directory (created
 * by the kernel on first use), no fault settings, and helpers to make and
 * inspect host files under the prefix's drive C.
 */
#ifndef W16_TESTS_KERNEL_FIXTURE_H
#define W16_TESTS_KERNEL_FIXTURE_H

#include "platform/kernel/kernel_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class KernelTest : public ::testing::Test {
protected:
    std::string root;      /* the temporary directory holding the prefix */
    std::string prefix;
    std::string drive_c;   /* host path of C:\ */

    void SetUp() override
    {
        char tmpl[] = "/tmp/w16-kernel-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        prefix = root + "/prefix";
        drive_c = prefix + "/drive_c";
        setenv("W16PREFIX", prefix.c_str(), 1);
        unsetenv("W16_FAULTS");
        w16_set_module_path("");
        w16_kernel_reset();
        w16_prefix();
    }

    void TearDown() override
    {
        std::string command = "chmod -R u+w '" + root + "' && rm -rf '" + root + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    void set_faults(const char *faults)
    {
        setenv("W16_FAULTS", faults, 1);
        w16_kernel_reset();
    }

    static void write_host(const std::string &path, const std::string &content)
    {
        std::ofstream out(path, std::ios::binary);
        out << content;
    }

    static std::string read_host(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static bool host_exists(const std::string &path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    void make_dir(const std::string &host) { mkdir(host.c_str(), 0777); }
};

#endif
