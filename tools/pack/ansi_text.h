/*
 * ansi_text.h: manifest text (UTF-8) and installer text (Windows ANSI,
 * code page 1252).
 *
 * A manifest is UTF-8 text, as every text file on the building machine is;
 * the installer's strings are Windows ANSI, as Windows 3.1 shows them. The
 * packer checks the manifest's bytes once, before reading its lines, and
 * converts each string that goes into the installer. Escapes in quoted
 * strings (\xE9) stand for ANSI bytes as they are, so a string that
 * install16-list prints reads back byte for byte.
 */
#ifndef I16_TOOLS_ANSI_TEXT_H
#define I16_TOOLS_ANSI_TEXT_H

#include <cstddef>
#include <string>

/* The UTF-8 byte-order mark, which a manifest may begin with. */
#define UTF8_BOM "\xEF\xBB\xBF"
#define UTF8_BOM_LENGTH 3

/* Checks that text (behind any byte-order mark) is UTF-8 without zero
 * bytes and control characters other than tab, carriage return and line
 * feed. Returns false with the 1-based line in line and what is wrong in
 * why. */
bool check_manifest_text(const std::string &text, int &line, std::string &why);

/* Converts UTF-8 text into the installer's code page (1252 unless
 * --codepage chose another): ASCII as it is, every other character to its
 * byte in the page. Returns false, with the first character that has none
 * described in bad ("'ā' (U+0101)"), when one has no such byte; a byte that
 * begins no UTF-8 character is reported the same way. */
bool utf8_to_ansi(const std::string &utf8, std::string &ansi, std::string &bad);

/* "code page 1252": the installer's page, for messages. */
std::string installer_code_page(void);

#endif
