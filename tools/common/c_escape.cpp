/*
 * c_escape.cpp: quoting and unquoting strings with C-style escapes.
 */
#include "c_escape.h"

#include <cstdio>

#include "platform/trace.h"

std::string c_quote(const std::string &text) { return "\"" + c_escape(text) + "\""; }

std::string c_escape(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += (char)c;
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
    }
    return out;
}

/* The trace's quoting, which writes the page's text and host text so, less
 * its quotes. */
static std::string unquoted(const std::string &quoted) { return quoted.substr(1, quoted.size() - 2); }

std::string c_escape_text(const std::string &text) { return unquoted(w16_quote(text.data(), text.size())); }

std::string c_quote_text(const std::string &text) { return w16_quote(text.data(), text.size()); }

std::string c_escape_host(const std::string &name) { return unquoted(w16_quote_host(name)); }

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool c_unescape(const std::string &body, std::string &out, std::string &error)
{
    out.clear();
    for (size_t i = 0; i < body.size(); i++) {
        char c = body[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= body.size()) {
            error = "a backslash ends the string";
            return false;
        }
        char e = body[i];
        switch (e) {
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case '\'': out += '\''; break;
        case '?': out += '?'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x': {
            int value = 0, digits = 0;
            while (digits < 2 && i + 1 < body.size() && hex_value(body[i + 1]) >= 0) {
                value = value * 16 + hex_value(body[++i]);
                digits++;
            }
            if (digits == 0) {
                error = "\\x without hex digits";
                return false;
            }
            out += (char)value;
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0', digits = 1;
                while (digits < 3 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7') {
                    value = value * 8 + (body[++i] - '0');
                    digits++;
                }
                if (value > 255) {
                    error = "octal escape above \\377";
                    return false;
                }
                out += (char)value;
            } else {
                error = std::string("unknown escape \\") + e;
                return false;
            }
        }
    }
    return true;
}
