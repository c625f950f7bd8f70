/*
 * script_parse.h: an installation script's bytes read back into header and
 * records.
 *
 * Used by install16-list to print a script and by the tests to check what
 * install16-pack wrote. The walk follows the stub's own framing (the fixed
 * length and string count of each opcode) and reports, instead of guessing,
 * every place where the stub would stop: a header or record that runs past the
 * end of the data, an invalid opcode, a record longer than the stub reads.
 * Conditional blocks are followed as the stub nests them, so each record
 * knows its depth.
 */
#ifndef I16_TOOLS_SCRIPT_PARSE_H
#define I16_TOOLS_SCRIPT_PARSE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScriptHeader {
    uint8_t flags = 0;
    uint32_t space_required = 0;
    uint32_t progress_total = 0;
    uint32_t volume_size = 0;
    std::string title;
    std::string status;
    size_t length = 0;          /* bytes of the header, strings included */
};

struct ScriptRecord {
    size_t offset = 0;          /* of the opcode byte in the script */
    size_t length = 0;          /* whole record, strings included */
    int opcode = 0;
    std::vector<uint8_t> fixed; /* the fixed part, opcode byte included */
    std::vector<std::string> strings;
    int depth = 0;              /* open blocks around it (an end-block: around its opener) */
    bool opens_block = false;

    uint8_t flags() const { return fixed.size() > 1 ? fixed[1] : 0; }
    uint16_t u16(size_t at) const;
    uint32_t u32(size_t at) const;
    bool has_member() const;    /* a file copy or bitmap with data_start, data_end */
    uint32_t data_start() const;
    uint32_t data_end() const;
};

struct ParsedScript {
    ScriptHeader header;
    std::vector<ScriptRecord> records;
    bool explicit_end = false;  /* ended by OP_END_SCRIPT rather than the data's end */
    size_t trailing_bytes = 0;  /* bytes behind OP_END_SCRIPT, never read */
    int open_blocks = 0;        /* blocks still open at the end */
    int unmatched_ends = 0;     /* OP_END_BLOCK records with no block open */
};

/* Walks the script. Returns true when the script is readable to its end;
 * false with a message in error naming the offset where it goes wrong, and
 * with the records read before that point in script. */
bool parse_script(const uint8_t *data, size_t length, ParsedScript &script, std::string &error);

/* True when the opcode's record opens a conditional block. */
bool record_opens_block(int opcode, uint8_t flags);

#endif
