/*
 * trace.cpp: writes the event trace named by W16_TRACE, line by line, and
 * hands every line to the run report (W16_REPORT), which is fed from it.
 * The program's texts are quoted as UTF-8 through the run's code page.
 */
#include "trace.h"

#include "codepage.h"
#include "kernel/kernel_internal.h"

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

bool w16_trace_wanted(void) { return trace_stream() != nullptr || w16_report_enabled(); }

void w16_trace(const char *format, ...)
{
    FILE *out = trace_stream();
    bool report = w16_report_enabled();
    if (!out && !report)
        return;
    va_list args;
    va_start(args, format);
    char small[512];
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(small, sizeof small, format, args);
    std::string line;
    if (n >= 0 && (size_t)n < sizeof small) {
        line.assign(small, (size_t)n);
    } else if (n >= 0) {
        line.resize((size_t)n);
        vsnprintf(line.data(), (size_t)n + 1, format, again);
    }
    va_end(again);
    va_end(args);
    if (out) {
        fwrite(line.data(), 1, line.size(), out);
        fputc('\n', out);
        fflush(out);
    }
    if (report)
        w16_report_trace_line(line);
}

/* The escape of a byte below 0x80, or the byte itself. */
static void quote_ascii(std::string &out, unsigned char c)
{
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

std::string w16_quote(const char *text, size_t length)
{
    std::string out = "\"";
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c >= 0x80 && w16_cp_defined(c))
            w16_utf8_append(out, w16_cp_to_unicode(c));
        else
            quote_ascii(out, c);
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

std::string w16_quote_host(const std::string &text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        uint32_t code;
        size_t n = w16_utf8_next(text.data() + i, text.size() - i, code);
        if (n > 1 && code >= 0xA0) {
            out.append(text, i, n);
            i += n;
        } else {
            quote_ascii(out, (unsigned char)text[i]);
            i++;
        }
    }
    out += '"';
    return out;
}

std::string w16_quote_host(const char *text) { return text ? w16_quote_host(std::string(text)) : "NULL"; }
