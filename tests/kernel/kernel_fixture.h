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
#include "test_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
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

/* stderr of the test process while fn runs, by way of a file. */
template <typename F> std::string stderr_of(const std::string &file, F fn)
{
    fflush(stderr);
    int saved = dup(2);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    close(fd);
    fn();
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KernelTest : public MachineTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(start_machine("w16-kernel"));
        trace_start = read_host(kernel_trace_path).size();
    }

    /* The trace lines written since the test began. */
    size_t trace_start = 0;
    std::string trace_since_start() { return read_host(kernel_trace_path).substr(trace_start); }

    void TearDown() override { ASSERT_TRUE(remove_machine()); }

    void set_faults(const char *faults) { set_machine_faults(faults); }
};

#endif
