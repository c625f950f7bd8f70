/*
 * ver_trace.cpp: sends the platform's trace of the test program into a
 * file of its own, so that tests can read the version-check lines back.
 */
#include "ver_fixture.h"

#include <unistd.h>

static std::string trace_path()
{
    static std::string path = "/tmp/w16-ver-trace-" + std::to_string(getpid()) + ".txt";
    return path;
}

/* Set before main, so that the trace opens its file on the first event. */
static const bool trace_set = [] {
    setenv("W16_TRACE", trace_path().c_str(), 1);
    atexit([] { unlink(trace_path().c_str()); });
    return true;
}();

std::string last_trace_line(const char *event)
{
    std::ifstream in(trace_path());
    std::string line, last;
    size_t length = strlen(event);
    while (std::getline(in, line))
        if (line.compare(0, length, event) == 0 && line.size() > length && line[length] == ' ')
            last = line;
    return last;
}
