/*
 * ansi_text.cpp: checking manifest text and converting it to code page 1252.
 *
 * Format notes: code page 1252 is Latin-1 (U+00A0 to U+00FF as the bytes
 * 0xA0 to 0xFF) with typographic characters in 0x80 to 0x9F, five of which
 * (0x81, 0x8D, 0x8F, 0x90, 0x9D) are unassigned. UTF-8 encodes U+0080 to
 * U+07FF in two bytes, up to U+FFFF in three, up to U+10FFFF in four; the
 * shortest form is the only valid one, and U+D800 to U+DFFF are no
 * characters.
 */
#include "ansi_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/codepage.h"

/* Decodes the UTF-8 character at text[i]: its code point and length, or
 * false for a byte that begins no valid character. */
static bool decode_utf8(const std::string &text, size_t i, uint32_t &code, size_t &length)
{
    unsigned char c = (unsigned char)text[i];
    if (c < 0x80) {
        code = c;
        length = 1;
        return true;
    }
    uint32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, code = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, code = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, code = c & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + length > text.size())
        return false;
    for (size_t k = 1; k < length; k++) {
        unsigned char t = (unsigned char)text[i + k];
        if ((t & 0xC0) != 0x80)
            return false;
        code = code << 6 | (t & 0x3F);
    }
    return code >= min && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

static std::string code_point(uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", code);
    return text;
}

bool check_manifest_text(const std::string &text, int &line, std::string &why)
{
    size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        line = 1 + (int)std::count(text.begin(), text.begin() + (long)zero, '\n');
        why = "a zero byte: this is not a manifest (a manifest is UTF-8 text)";
        return false;
    }
    size_t i = text.compare(0, UTF8_BOM_LENGTH, UTF8_BOM) == 0 ? UTF8_BOM_LENGTH : 0;
    line = 1;
    int column = 1;
    char hex[16];
    for (size_t length; i < text.size(); i += length, column++) {
        uint32_t code;
        if (!decode_utf8(text, i, code, length)) {
            std::snprintf(hex, sizeof hex, "0x%02X", (unsigned char)text[i]);
            why = std::string("the byte ") + hex + " (column " + std::to_string(column) +
                  ") is not UTF-8; save the manifest as UTF-8, or write the byte as \\x" + (hex + 2) +
                  " in a quoted string";
            return false;
        }
        if (code == '\n') {
            line++;
            column = 0;
            continue;
        }
        if ((code < 0x20 && code != '\t' && code != '\r') || (code >= 0x7F && code < 0xA0)) {
            std::snprintf(hex, sizeof hex, "%02X", code);
            why = "a control character (" + code_point(code) + ", column " + std::to_string(column) +
                  "); write it as \\x" + hex + " in a quoted string";
            return false;
        }
        if (code == 0xFEFF) {
            why = "a byte-order mark (U+FEFF, column " + std::to_string(column) +
                  ") inside the text; only the file's first character may be one";
            return false;
        }
    }
    return true;
}

/* The byte of a character in the code page the installer is made for,
 * through the table the installer draws with, so that it shows what the
 * manifest wrote. */
static bool ansi_byte(uint32_t code, unsigned char &byte)
{
    int b = w16_cp_from_unicode(code);
    byte = (unsigned char)b;
    return b >= 0;
}

std::string installer_code_page(void) { return "code page " + std::to_string(w16_codepage()); }

bool utf8_to_ansi(const std::string &utf8, std::string &ansi, std::string &bad)
{
    ansi.clear();
    for (size_t i = 0, length; i < utf8.size(); i += length) {
        uint32_t code;
        unsigned char byte;
        if (!decode_utf8(utf8, i, code, length)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", (unsigned char)utf8[i]);
            bad = std::string("the byte ") + hex + ", which is not UTF-8";
            return false;
        }
        if (!ansi_byte(code, byte)) {
            bad = "'" + utf8.substr(i, length) + "' (" + code_point(code) + ")";
            return false;
        }
        ansi += (char)byte;
    }
    return true;
}
