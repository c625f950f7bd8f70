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

/* Every test process writes its own trace, named before anything traces
 * and removed when the process's tests are done. */
class KernelTraceFile : public ::testing::Environment {
public:
    explicit KernelTraceFile(const std::string &path) : path(path) {}
    void TearDown() override { unlink(path.c_str()); }
private:
    std::string path;
};

inline const std::string kernel_trace_path = [] {
    std::string path = "/tmp/w16-kernel-trace-" + std::to_string(getpid());
    unlink(path.c_str());
    setenv("W16_TRACE", path.c_str(), 1);
    ::testing::AddGlobalTestEnvironment(new KernelTraceFile(path));
    return path;
}();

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
        trace_start = read_host(kernel_trace_path).size();
    }

    /* The trace lines written since the test began. */
    size_t trace_start = 0;
    std::string trace_since_start() { return read_host(kernel_trace_path).substr(trace_start); }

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
