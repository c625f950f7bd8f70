/*
 * record_text.cpp: the text of install records: bytes as JSON strings and
 * back (every byte one character of code page 1252), the check that chains
 * the lines, local times, and the builder of one line.
 */
#include "record_format.h"

#include "../codepage.h"
#include "../kernel/kernel_internal.h"

#include <cstdio>

/* The characters of bytes 0x80 to 0x9F in code page 1252, the five it
 * leaves unassigned as the C1 controls of the same value: with Latin-1
 * above and ASCII below, one character for every byte, whatever the page
 * of the run was. */
static const uint16_t high_bytes[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, /* 80-87 */
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, /* 88-8F */
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, /* 90-97 */
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, /* 98-9F */
};

static uint32_t character_of(unsigned char byte)
{
    return byte >= 0x80 && byte <= 0x9F ? high_bytes[byte - 0x80] : byte;
}

std::string w16_record_text(const std::string &bytes)
{
    std::string utf8;
    for (unsigned char c : bytes)
        w16_utf8_append(utf8, character_of(c));
    std::string out = "\"";
    for (unsigned char c : utf8) {
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

/* The byte of code page 1252 that stands for a code point; -1 for none. */
static int ansi_byte_of(uint32_t code_point)
{
    if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF))
        return (int)code_point;
    for (int b = 0x80; b <= 0x9F; b++)
        if (character_of((unsigned char)b) == code_point)
            return b;
    return -1;
}

bool w16_record_bytes(const std::string &utf8, std::string &bytes)
{
    bytes.clear();
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
        if (length == 0 || i + length > utf8.size())
            return false;
        uint32_t code_point = length == 1 ? c : length == 2 ? (c & 0x1F) : (c & 0x0F);
        for (size_t k = 1; k < length; k++) {
            unsigned char next = (unsigned char)utf8[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code_point = (code_point << 6) | (next & 0x3F);
        }
        int b = ansi_byte_of(code_point);
        if (b < 0)
            return false;
        bytes += (char)b;
        i += length;
    }
    return true;
}

std::string w16_record_check(const std::string &previous, const std::string &body)
{
    std::string data = previous + body;
    return w16_sha256_hex(data.data(), data.size());
}

std::string w16_record_time(time_t moment)
{
    struct tm local;
    if (!localtime_r(&moment, &local))
        return "1970-01-01T00:00:00+00:00";
    char text[40], zone[8];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    strftime(zone, sizeof zone, "%z", &local);   /* +0200 */
    std::string z = zone;
    if (z.size() == 5)
        z.insert(3, ":");
    return std::string(text) + z;
}

void W16RecordLine::raw(const char *name, const std::string &json)
{
    if (body.size() > 1)
        body += ",";
    body += std::string("\"") + name + "\":" + json;
}

std::string W16RecordLine::finish(const std::string &previous_check, std::string &check) const
{
    check = w16_record_check(previous_check, body);
    return body + W16_RECORD_CHECK_MEMBER + check + "\"}\n";
}
