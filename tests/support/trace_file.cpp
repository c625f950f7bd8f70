/*
 * trace_file.cpp: names, announces and finally removes the trace file of
 * the test program.
 */
#include "trace_file.h"

#include <cstdlib>
#include <unistd.h>
#include <vector>

static std::string trace_path;

static void remove_trace_file() { unlink(trace_path.c_str()); }

const std::string &program_trace_file(const char *name)
{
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
