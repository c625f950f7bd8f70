/*
 * trace.h: the platform's event trace (W16_TRACE=FILE).
 *
 * One line per observable platform event, written as it happens and flushed,
 * so a run that ends abruptly still leaves its trace. A line is an event name
 * followed by fields; text fields are quoted with C-style escapes through
 * w16_quote (the program's text, in the run's code page) or w16_quote_host
 * (host paths and the platform's own messages, UTF-8). The trace is UTF-8
 * text. The format is documented in docs/input-and-trace.md.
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
/* Text of the run's code page as "text" in UTF-8: \" \\ \n \r \t, and
 * \xHH for the other control bytes (below 0x20, 0x7F) and for the bytes the
 * page leaves undefined; every other byte is its character. */
std::string w16_quote(const char *text);
std::string w16_quote(const char *text, size_t length);
/* Host text (a path, a message) as "text": its UTF-8 as it is, the same
 * escapes for control characters (C1 included), \xHH for each byte that
 * is not UTF-8. */
std::string w16_quote_host(const char *text);
std::string w16_quote_host(const std::string &text);

#endif
