/*
 * c_escape.h: strings quoted with C-style escapes.
 *
 * The listing prints every script string quoted this way, and the manifest
 * reads its quoted strings with the same escapes, so a listed string can be
 * pasted back into a manifest unchanged.
 */
#ifndef I16_TOOLS_C_ESCAPE_H
#define I16_TOOLS_C_ESCAPE_H

#include <string>

/* The text in double quotes: \\ \" \r \n \t and \xNN for every byte outside
 * printable ASCII. A \xNN escape always has exactly two hex digits. */
std::string c_quote(const std::string &text);

/* The same escapes without the quotes, for a name printed on a line of its
 * own making: no byte of it can end the line or reach the terminal. */
std::string c_escape(const std::string &text);

/* Text of the installer's code page as UTF-8, with the same escapes for
 * control characters and \xNN for the bytes the page leaves undefined:
 * what the tools print, which the manifest reads back to the same bytes. */
std::string c_quote_text(const std::string &text);
std::string c_escape_text(const std::string &text);

/* A host name as it is where it is UTF-8, control characters (C1 too)
 * escaped and every byte that is not UTF-8 as \xNN. */
std::string c_escape_host(const std::string &name);

/* Decodes the body of a quoted string (without the quotes). Knows \\ \" \'
 * \? \a \b \f \n \r \t \v, \xN or \xNN (at most two hex digits) and octal
 * \N, \NN, \NNN. Returns false with a message in error for an unknown or
 * incomplete escape. */
bool c_unescape(const std::string &body, std::string &out, std::string &error);

#endif
