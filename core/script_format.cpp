/*
 * script_format.cpp: the opcode table rows and opcode names.
 */
#include "script_format.h"

const uint8_t opcode_fixed_length[OPCODE_TABLE_SIZE] = {14, 0, 2, 2, 1, 1, 14, 2, 1, 2, 1, 2, 1, 1};
const uint8_t opcode_string_count[OPCODE_TABLE_SIZE] = {2, 0, 5, 2, 1, 3, 0, 2, 0, 3, 2, 1, 0, 0};

static const char *const opcode_names[OPCODE_TABLE_SIZE] = {
    "OP_FILE_COPY",   nullptr,          "OP_PROMPT",       "OP_MESSAGE",      "OP_PROGMAN_COMMAND",
    "OP_EDIT_INI",    "OP_SHOW_BITMAP", "OP_RUN_PROGRAM",  "OP_END_BLOCK",    "OP_CALL_DLL",
    "OP_ADD_REGDB",   "OP_DELETE_FILE", "OP_PROGMAN_OPEN", "OP_PROGMAN_CLOSE",
};

const char *opcode_name(int opcode)
{
    if (opcode == OP_END_SCRIPT)
        return "OP_END_SCRIPT";
    if (opcode < 0 || opcode >= OPCODE_TABLE_SIZE)
        return nullptr;
    return opcode_names[opcode];
}
