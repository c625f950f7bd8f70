/*
 * flag_names.h: the names of every record kind's flag values.
 *
 * One table serves both directions: the listing decodes a flags byte into
 * names, the manifest reads names (or numbers) into a flags byte. Three kinds
 * of flags byte exist:
 * - bit sets (file copy, prompt, bitmap, run, delete): names OR together;
 * - the message box: bits 0-1 are the box type, the other bits are unused;
 * - the DLL call: the whole byte is one value (0, 1, 2; others act like 0).
 */
#ifndef I16_TOOLS_FLAG_NAMES_H
#define I16_TOOLS_FLAG_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

/* The flags byte decoded into names joined by '|', with the bits no name
 * covers as a hex number ("COPY_VERSION_CHECK|0x30"); "0" for no flags. */
std::string describe_flags(int opcode, uint8_t flags);

/* The names of the flags byte's values, and in `unnamed` the bits that no
 * name covers (for the DLL call: the whole byte when it is no known value). */
std::vector<std::string> flag_name_list(int opcode, uint8_t flags, uint8_t &unnamed);

/* Reads names and numbers joined by '|' into a flags byte. A name may be
 * given in full (COPY_IF_ABSENT) or without its prefix (IF_ABSENT), in any
 * letter case; a number is decimal or 0x hex, 0-255. Returns false with a
 * message in error for an unknown name or a bad number. */
bool parse_flags(int opcode, const std::string &text, uint8_t &flags, std::string &error);

/* Reads a number: decimal or 0x hex, at most max. */
bool parse_number(const std::string &text, uint64_t max, uint64_t &value);

#endif
