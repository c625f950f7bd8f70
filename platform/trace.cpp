/*
 * trace.cpp: writes the event trace named by W16_TRACE, line by line.
 */
#include "trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static FILE *trace_file;
static bool trace_opened;

static FILE *trace_stream(void)
{
    if (!trace_opened) {
        trace_opened = true;
        const char *path = getenv("W16_TRACE");
        if (path && *path) {
            trace_file = fopen(path, "ae"); /* not inherited by started programs */
            if (!trace_file)
                fprintf(stderr, "install16: cannot open trace file %s\n", path);
        }
    }
    return trace_file;
}

bool w16_trace_enabled(void) { return trace_stream() != nullptr; }

void w16_trace(const char *format, ...)
{
    FILE *out = trace_stream();
    if (!out)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(out, format, args);
    va_end(args);
    fputc('\n', out);
    fflush(out);
}

std::string w16_quote(const char *text, size_t length)
{
    std::string out = "\"";
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char hex[5];
                snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += (char)c;
            }
        }
    }
    out += '"';
    return out;
}

std::string w16_quote(const char *text)
{
    if (!text)
        return "NULL";
    return w16_quote(text, strlen(text));
}
