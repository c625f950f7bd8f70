/*
 * trace_file.cpp: names, announces and finally removes the trace file of
 * the test program.
 */
#include "trace_file.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

/* A function's own static, so that a test file may name the trace in its
 * static initialisation, before this file's statics would be made. */
static std::string &path_of_trace()
{
    static std::string path;
    return path;
}

static void remove_trace_file() { unlink(path_of_trace().c_str()); }

const std::string &program_trace_file(const char *name)
{
    std::string &trace_path = path_of_trace();
    if (trace_path.empty()) {
        std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
        std::vector<char> path(tmpl.begin(), tmpl.end());
        path.push_back('\0');
        int fd = mkstemp(path.data());
        if (fd >= 0)
            close(fd);
        trace_path = path.data();
        setenv("W16_TRACE", trace_path.c_str(), 1);
        setenv("W16_DISPLAY", "headless", 1);
        atexit(remove_trace_file);
    }
    return trace_path;
}
