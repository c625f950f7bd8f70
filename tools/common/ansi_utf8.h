/*
 * ansi_utf8.h: script strings (Windows ANSI, code page 1252) as UTF-8.
 *
 * The JSON listing is UTF-8 text. Every byte maps to one character, the
 * code page's five unassigned bytes to the C1 controls of the same value,
 * so the mapping can be undone and no string is lost.
 */
#ifndef I16_TOOLS_ANSI_UTF8_H
#define I16_TOOLS_ANSI_UTF8_H

#include <string>

std::string ansi_to_utf8(const std::string &ansi);

#endif
