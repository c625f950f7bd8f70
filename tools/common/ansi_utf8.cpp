/*
 * ansi_utf8.cpp: code page 1252 to UTF-8, through the screen's own table of
 * the code page (the same characters the installer draws).
 */
#include "ansi_utf8.h"

#include <cstdint>

#include "platform/gdi/gdi_internal.h"

std::string ansi_to_utf8(const std::string &ansi)
{
    std::string out;
    for (unsigned char c : ansi) {
        uint32_t u = w16_ansi_to_unicode(c);
        if (u < 0x80) {
            out += (char)u;
        } else if (u < 0x800) {
            out += (char)(0xC0 | (u >> 6));
            out += (char)(0x80 | (u & 0x3F));
        } else {
            out += (char)(0xE0 | (u >> 12));
            out += (char)(0x80 | ((u >> 6) & 0x3F));
            out += (char)(0x80 | (u & 0x3F));
        }
    }
    return out;
}
