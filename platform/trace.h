/*
 * trace.h: the platform's event trace (W16_TRACE=FILE).
 *
 * One line per observable platform event, written as it happens and flushed,
 * so a run that ends abruptly still leaves its trace. A line is an event name
 * followed by fields; text fields are quoted with C-style escapes through
 * w16_quote. The format is documented in docs/input-and-trace.md.
 */
#ifndef W16_TRACE_H
#define W16_TRACE_H

#include <string>

bool w16_trace_enabled(void);
/* Whether trace lines go anywhere: the trace file or the run report. A
 * caller whose fields cost something to build may skip them when not. */
bool w16_trace_wanted(void);
/* printf-style; the line ends with a newline added here. */
void w16_trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* "text" with \" \\ \n \r \t and \xHH for other bytes below 0x20 or from 0x7F. */
std::string w16_quote(const char *text);
std::string w16_quote(const char *text, size_t length);

#endif
