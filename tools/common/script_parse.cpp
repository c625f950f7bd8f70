/*
 * script_parse.cpp: walking a script's header and records.
 */
#include "script_parse.h"

#include <cstdio>

#include "core/script_format.h"
#include "record_names.h"

uint16_t ScriptRecord::u16(size_t at) const { return at + 2 <= fixed.size() ? get_u16(&fixed[at]) : 0; }
uint32_t ScriptRecord::u32(size_t at) const { return at + 4 <= fixed.size() ? get_u32(&fixed[at]) : 0; }

bool ScriptRecord::has_member() const { return opcode == OP_FILE_COPY || opcode == OP_SHOW_BITMAP; }

uint32_t ScriptRecord::data_start() const
{
    return u32(opcode == OP_FILE_COPY ? FC_DATA_START : BM_DATA_START);
}

uint32_t ScriptRecord::data_end() const { return u32(opcode == OP_FILE_COPY ? FC_DATA_END : BM_DATA_END); }

bool record_opens_block(int opcode, uint8_t flags)
{
    return (opcode == OP_MESSAGE && (flags & MESSAGE_OPENS_BLOCK)) ||
           (opcode == OP_CALL_DLL && flags == CALL_SKIP_IF_ZERO);
}

static std::string at(size_t offset)
{
    char text[48];
    std::snprintf(text, sizeof text, "at script offset %zu", offset);
    return text;
}

/* Reads a zero-terminated string from pos; false when no zero byte is left. */
static bool read_string(const uint8_t *data, size_t length, size_t &pos, std::string &out)
{
    size_t start = pos;
    while (pos < length && data[pos] != 0)
        pos++;
    if (pos >= length)
        return false;
    out.assign((const char *)data + start, pos - start);
    pos++;
    return true;
}

bool parse_script(const uint8_t *data, size_t length, ParsedScript &script, std::string &error)
{
    script = ParsedScript();
    ScriptHeader &h = script.header;
    if (length < HDR_FIXED_LENGTH) {
        error = "the script header is cut short (" + std::to_string(length) + " of " +
                std::to_string(HDR_FIXED_LENGTH) + " fixed bytes)";
        return false;
    }
    h.flags = data[HDR_FLAGS];
    h.space_required = get_u32(data + HDR_SPACE_REQUIRED);
    h.progress_total = get_u32(data + HDR_PROGRESS_TOTAL);
    h.volume_size = get_u32(data + HDR_VOLUME_SIZE);
    size_t pos = HDR_FIXED_LENGTH;
    if (!read_string(data, length, pos, h.title)) {
        error = "the window title runs past the end of the script";
        return false;
    }
    if (!read_string(data, length, pos, h.status)) {
        error = "the status text runs past the end of the script";
        return false;
    }
    h.length = pos;

    int depth = 0;
    while (pos < length) {
        int opcode = data[pos];
        if (opcode == OP_END_SCRIPT) {
            script.explicit_end = true;
            script.trailing_bytes = length - pos - 1;
            break;
        }
        if (opcode >= OPCODE_TABLE_SIZE || opcode_fixed_length[opcode] == 0) {
            error = "invalid opcode " + std::to_string(opcode) + " " + at(pos);
            return false;
        }
        ScriptRecord r;
        r.offset = pos;
        r.opcode = opcode;
        size_t fixed = opcode_fixed_length[opcode];
        if (length - pos < fixed) {
            error = std::string("a ") + record_keyword(opcode) + " record " + at(pos) + " runs past the end of the script";
            return false;
        }
        r.fixed.assign(data + pos, data + pos + fixed);
        size_t p = pos + fixed;
        for (int i = 0; i < opcode_string_count[opcode]; i++) {
            std::string s;
            if (!read_string(data, length, p, s)) {
                error = std::string("a ") + record_keyword(opcode) + " record " + at(pos) +
                        " runs past the end of the script (string " + std::to_string(i + 1) + ")";
                return false;
            }
            r.strings.push_back(s);
        }
        r.length = p - pos;
        if (r.length > SCRIPT_MAX_RECORD) {
            error = std::string("a ") + record_keyword(opcode) + " record " + at(pos) + " is " + std::to_string(r.length) +
                    " bytes long, more than the " + std::to_string(SCRIPT_MAX_RECORD) + " a record may have";
            return false;
        }
        if (opcode == OP_END_BLOCK) {
            if (depth > 0)
                depth--;
            else
                script.unmatched_ends++;
        }
        r.depth = depth;
        r.opens_block = record_opens_block(opcode, r.flags());
        if (r.opens_block)
            depth++;
        script.records.push_back(std::move(r));
        pos = p;
    }
    script.open_blocks = depth;
    return true;
}
