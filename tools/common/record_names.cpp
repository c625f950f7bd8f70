/*
 * record_names.cpp: record keywords and string keys.
 */
#include "record_names.h"

#include "core/script_format.h"

struct RecordNames {
    const char *keyword;
    const char *strings[6];
};

static const RecordNames names[OPCODE_TABLE_SIZE] = {
    {"file", {"dest", "description"}},
    {nullptr, {}},
    {"prompt", {"label", "default", "macro", "title", "description"}},
    {"message", {"caption", "text"}},
    {"progman-command", {"command"}},
    {"edit-ini", {"file", "section", "entries"}},
    {"bitmap", {}},
    {"run", {"program", "arguments"}},
    {"end-block", {}},
    {"call-dll", {"dll", "function", "argument"}},
    {"add-regdb", {"key", "value"}},
    {"delete-file", {"path"}},
    {"progman-open", {}},
    {"progman-close", {}},
};

const char *record_keyword(int opcode)
{
    if (opcode == OP_END_SCRIPT)
        return "end-script";
    if (opcode < 0 || opcode >= OPCODE_TABLE_SIZE)
        return nullptr;
    return names[opcode].keyword;
}

const char *record_string_name(int opcode, int i)
{
    if (opcode < 0 || opcode >= OPCODE_TABLE_SIZE || i < 0 || i >= opcode_string_count[opcode])
        return nullptr;
    return names[opcode].strings[i];
}
