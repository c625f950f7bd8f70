/*
 * script_builder.h: installation scripts byte by byte, for tests.
 *
 * A script is the header (flags, space required, progress total, volume
 * size, window title, status text) and records appended one by one. Tests
 * use it where they need exact bytes: records at chosen buffer offsets,
 * invalid opcodes, truncated records.
 */
#ifndef I16_TESTS_SCRIPT_BUILDER_H
#define I16_TESTS_SCRIPT_BUILDER_H

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/script_format.h"

struct ScriptBuilder {
    std::string bytes;

    explicit ScriptBuilder(const std::string &title = "Test Setup", const std::string &status = "",
                           uint8_t flags = HDR_PACING, uint32_t space_required = 0, uint32_t progress_total = 0,
                           uint32_t volume_size = 0)
    {
        bytes += (char)flags;
        u32(space_required);
        u32(progress_total);
        u32(volume_size);
        str(title);
        str(status);
    }

    ScriptBuilder &u8(uint8_t v)
    {
        bytes += (char)v;
        return *this;
    }
    ScriptBuilder &u16(uint16_t v)
    {
        bytes += (char)(v & 0xFF);
        bytes += (char)(v >> 8);
        return *this;
    }
    ScriptBuilder &u32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes += (char)((v >> (8 * i)) & 0xFF);
        return *this;
    }
    ScriptBuilder &str(const std::string &s)
    {
        bytes += s;
        bytes += '\0';
        return *this;
    }
    ScriptBuilder &raw(const std::string &s)
    {
        bytes += s;
        return *this;
    }

    /* A record: the opcode, the rest of its fixed part, its strings. */
    ScriptBuilder &record(uint8_t opcode, const std::string &fixed_rest, const std::vector<std::string> &strings)
    {
        u8(opcode);
        raw(fixed_rest);
        for (const std::string &s : strings)
            str(s);
        return *this;
    }

    ScriptBuilder &message(int type, const std::string &caption, const std::string &text)
    {
        return record(OP_MESSAGE, std::string(1, (char)type), {caption, text});
    }
    ScriptBuilder &end_block() { return record(OP_END_BLOCK, "", {}); }
    ScriptBuilder &end_script() { return u8(OP_END_SCRIPT); }
    ScriptBuilder &progman_open() { return record(OP_PROGMAN_OPEN, "", {}); }
    ScriptBuilder &progman_close() { return record(OP_PROGMAN_CLOSE, "", {}); }
    ScriptBuilder &call_dll(uint8_t flags, const std::string &dll, const std::string &function,
                            const std::string &argument)
    {
        return record(OP_CALL_DLL, std::string(1, (char)flags), {dll, function, argument});
    }

    /* The record kind of fillers: OP_PROGMAN_COMMAND (a command string), or
     * OP_DELETE_FILE (a path that names no file), which has no effect when
     * a real stub runs it outside a Program Manager conversation. */
    uint8_t filler_kind = OP_PROGMAN_COMMAND;

    /* A record of `length` bytes (at least 2, or 3 for OP_DELETE_FILE) that
     * does nothing visible: it moves the next record to a chosen offset. */
    ScriptBuilder &filler(size_t length)
    {
        if (filler_kind == OP_DELETE_FILE) {
            if (length < 3)
                abort();
            std::string path = "C:\\~NOFILE\\" + std::string(length > 14 ? length - 14 : 0, 'X');
            path = path.substr(0, length - 3);
            return record(OP_DELETE_FILE, std::string(1, '\0'), {path});
        }
        if (length < 2)
            abort();
        return record(OP_PROGMAN_COMMAND, "", {std::string(length - 2, 'x')});
    }
    /* Fillers up to `offset` bytes from the script's start (at most 1024
     * bytes each); the next record begins there. */
    ScriptBuilder &pad_to(size_t offset)
    {
        while (bytes.size() < offset) {
            size_t left = offset - bytes.size();
            size_t length = left > SCRIPT_MAX_RECORD ? SCRIPT_MAX_RECORD : left;
            if (left > SCRIPT_MAX_RECORD && left - length < 3)
                length -= 3;   /* leave room for a last filler */
            filler(length);
        }
        return *this;
    }

    size_t size() const { return bytes.size(); }
};

#endif
