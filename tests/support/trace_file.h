/*
 * trace_file.h: the one trace file of an in-process test program.
 *
 * The platform reads W16_TRACE when it first traces, so the file is named
 * before any test runs the platform; tests read the lines written since
 * they began.
 */
#ifndef I16_TESTS_SUPPORT_TRACE_FILE_H
#define I16_TESTS_SUPPORT_TRACE_FILE_H

#include <string>

/* On the first call makes /tmp/NAME-XXXXXX, points W16_TRACE at it, has the
 * display run headless and removes the file when the program ends; every
 * call returns that path. */
const std::string &program_trace_file(const char *name);

#endif
