/*
 * ansi.cpp: Windows ANSI (code page 1252) to Unicode, for finding glyphs and
 * for text handed to the host (window titles, the run report) as UTF-8.
 * Bytes below 0x80 and from 0xA0 are Latin-1 and map to themselves; the
 * range 0x80 to 0x9F holds the typographic characters of code page 1252.
 * Its five unassigned bytes map to the C1 controls of the same value, which
 * the fonts draw as their missing-glyph box.
 */
#include "kernel_internal.h"

static const uint16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, /* 80-87 */
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, /* 88-8F */
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, /* 90-97 */
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, /* 98-9F */
};

uint32_t w16_ansi_to_unicode(unsigned char c)
{
    if (c >= 0x80 && c <= 0x9F)
        return cp1252_high[c - 0x80];
    return c;
}

std::string w16_ansi_to_utf8(const char *text, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; i++) {
        uint32_t cp = w16_ansi_to_unicode(static_cast<unsigned char>(text[i]));
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}
