/*
 * record_names.h: the manifest's names for record kinds and their strings.
 *
 * The manifest writes a record as its keyword and key=value operands
 * ("message caption=... text=..."); the listing prints the same keys, so a
 * listing reads like the manifest that made it.
 */
#ifndef I16_TOOLS_RECORD_NAMES_H
#define I16_TOOLS_RECORD_NAMES_H

/* "file", "message", ... ; nullptr for an opcode that is no record kind. */
const char *record_keyword(int opcode);

/* The key of the opcode's string number i ("dest", "caption", ...), or
 * nullptr past the last string. */
const char *record_string_name(int opcode, int i);

#endif
