/*
 * deflate_code_tables.cpp: the format's standard tables and the code tables
 * built from a block's code lengths.
 *
 * One allocation per code holds both decoders' views of it: for the
 * format's reader, the number of codes of each length, the symbols in
 * canonical order and the reach of each (how many bits a lookup of the
 * reader's width, and of the subtables the code lies in, needs); for the
 * fast loop, packed entries (32 bits, 64 for distances), a primary table
 * of TABLE_LITERAL_BITS or TABLE_DISTANCE_BITS index bits and the
 * subtables behind it. A table lives while its block is decoded and is
 * released before the block's routine returns, whatever its result.
 */
#include "deflate_internal.h"

#include <cstring>
#include <new>

/* ---- Standard tables (RFC 1951, 3.2.5) ------------------------------------------ */

/* Literal/length symbols 257-287; 286 and 287 decode as invalid. */
const uint16_t length_base[MAX_LITERAL_CODES - FIRST_LENGTH_SYMBOL] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,   0};
const uint8_t length_extra[MAX_LITERAL_CODES - FIRST_LENGTH_SYMBOL] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, EXTRA_INVALID, EXTRA_INVALID};

const uint16_t distance_base[MAX_DISTANCE_CODES] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t distance_extra[MAX_DISTANCE_CODES] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

/* The empty code: its one primary entry, found with no bits at all, is
 * invalid, read as a 32-bit entry or as a 64-bit one. */
alignas(8) static const uint32_t invalid_entry[2] = {ENTRY_INVALID, ENTRY_INVALID};
const code_table empty_code = {invalid_entry, 0, 0, 0, {}, {}, {}};

/* ---- Code tables ------------------------------------------------------------------ */

/*
 * Index bits of a subtable that begins `start` bits into the codes sharing
 * its prefix, made when the first of them, of length len, is entered:
 * the fewest further bits that those codes, this length and the following
 * ones, fill up completely, and never more than cap. remaining[l] counts the
 * codes of length l not yet entered, this one included.
 *
 * Format notes: canonical codes are assigned in order of length, then
 * symbol, so the codes sharing a prefix follow one another, and a code of
 * length l that follows this prefix's codes leaves no room under it for codes
 * longer than l. Counting all remaining codes of each length is therefore
 * counting this prefix's own.
 */
static unsigned subtable_bits(unsigned len, unsigned start, unsigned cap, const unsigned *remaining)
{
    unsigned bits = len - start;
    if (bits >= cap)
        return cap;
    int32_t free_entries = (int32_t)(1u << bits) - (int32_t)remaining[len];
    while (free_entries > 0 && bits < cap) {
        bits++;
        free_entries = 2 * free_entries - (int32_t)remaining[start + bits];
    }
    return bits;
}

/* The fast-loop entry of a symbol whose code is len bits long (for a
 * distance, a 64-bit one). */
static uint64_t symbol_entry(int kind, unsigned symbol, unsigned len)
{
    unsigned extra;
    switch (kind) {
    case CODE_LITERALS:
        if (symbol < END_OF_BLOCK_SYMBOL)
            return ENTRY_LITERAL | (uint32_t)symbol << ENTRY_VALUE_SHIFT | TABLE_LITERAL_BITS << 8 | len;
        if (symbol == END_OF_BLOCK_SYMBOL)
            return ENTRY_EXCEPTIONAL | len;
        extra = length_extra[symbol - FIRST_LENGTH_SYMBOL];
        if (extra == EXTRA_INVALID)
            return ENTRY_INVALID;
        return (uint32_t)len << ENTRY_LENGTH_CODE_SHIFT |
               (uint32_t)length_base[symbol - FIRST_LENGTH_SYMBOL] << ENTRY_VALUE_SHIFT | TABLE_DISTANCE_BITS << 8 |
               (len + extra);
    case CODE_DISTANCES:
        extra = distance_extra[symbol];
        return (uint64_t)distance_base[symbol] << DISTANCE_ENTRY_VALUE_SHIFT | len << DISTANCE_ENTRY_CODE_SHIFT |
               TABLE_LITERAL_BITS << 8 | (len + extra);
    default:
        return (uint32_t)symbol << ENTRY_VALUE_SHIFT | len;
    }
}

/* Where a subtable begins must fit a literal/length entry's value. */
static_assert((1 << TABLE_LITERAL_BITS) + (MAX_LITERAL_CODES << (MAX_CODE_BITS - TABLE_LITERAL_BITS)) <=
                  ENTRY_VALUE_MASK + 1,
              "a subtable's start fits its link");

/* The primary entry that leads to a subtable of index_bits bits at `start`
 * in the allocation, behind a primary table of `width` bits. */
static uint64_t link_entry(int kind, unsigned start, unsigned index_bits, unsigned width)
{
    uint64_t value = kind == CODE_DISTANCES ? (uint64_t)start << DISTANCE_ENTRY_VALUE_SHIFT
                                            : (uint64_t)start << ENTRY_VALUE_SHIFT;
    return ENTRY_EXCEPTIONAL | ENTRY_LINK | value | index_bits << 8 | width;
}

/*
 * build_code_table's work for fast-loop entries of type Entry (32 bits, or
 * 64 for distances); deflate_internal.h says what it takes and returns.
 *
 * Format notes: input bits arrive least significant first, so a code is
 * entered bit-reversed, in every 2^(L - p)th entry of its level, p being the
 * bit at which the level's index begins. A code longer than a level's width
 * goes through a subtable linked from the entry of its first bits, sized by
 * subtable_bits; the format's reader, with its narrower tables, may need a
 * subtable of a subtable, the fast loop's tables never do.
 */
template <typename Entry>
static int16_t build_table(const uint8_t *lengths, unsigned n, int kind, unsigned reader_request,
                           unsigned table_request, code_table **table)
{
    unsigned count[MAX_CODE_BITS + 1] = {0};
    unsigned offset[MAX_CODE_BITS + 2];
    unsigned shortest = 0, longest = 0;

    *table = nullptr;
    if (n > MAX_LITERAL_CODES)
        return DECODE_BAD_CODE;
    for (unsigned i = 0; i < n; i++) {
        if (lengths[i] > MAX_CODE_BITS)
            return DECODE_BAD_CODE;
        count[lengths[i]]++;
    }
    count[0] = 0;
    for (unsigned len = 1; len <= MAX_CODE_BITS; len++) {
        if (count[len]) {
            if (!shortest)
                shortest = len;
            longest = len;
        }
    }
    if (longest == 0)
        return DECODE_OK; /* an empty code: every code read from it is invalid */

    /* Over-subscription: the codes of each length take their share of what
     * the shorter lengths left free. */
    int32_t left = 1;
    for (unsigned len = 1; len <= longest; len++) {
        left <<= 1;
        left -= (int32_t)count[len];
        if (left < 0)
            return DECODE_BAD_CODE;
    }

    unsigned reader_width = reader_request;
    if (reader_width < shortest)
        reader_width = shortest;
    if (reader_width > longest)
        reader_width = longest;
    unsigned width = table_request;

    /* Room for the fast loop's entries: the primary table, and at most one
     * subtable of `cap` bits for every code longer than its width. */
    unsigned cap = longest <= width ? 0 : longest - width < width ? longest - width : width;
    size_t entry_count = (size_t)1 << width;
    for (unsigned len = width + 1; len <= longest; len++)
        entry_count += (size_t)count[len] << cap;
    static_assert(sizeof(code_table) % sizeof(uint64_t) == 0, "the entries behind a table are aligned");
    unsigned char *block = new (std::nothrow) unsigned char[sizeof(code_table) + entry_count * sizeof(Entry)];
    if (!block)
        return DECODE_NO_MEMORY;
    code_table *t = new (block) code_table;
    Entry *entries = reinterpret_cast<Entry *>(block + sizeof(code_table));
    t->entries = entries;
    t->width = width;
    t->reader_width = reader_width;
    t->longest = longest;
    for (unsigned len = 0; len <= MAX_CODE_BITS; len++)
        t->count[len] = (uint16_t)count[len];

    offset[1] = 0;
    for (unsigned len = 1; len <= MAX_CODE_BITS; len++)
        offset[len + 1] = offset[len] + count[len];
    for (unsigned i = 0; i < n; i++)
        if (lengths[i])
            t->symbols[offset[lengths[i]]++] = (uint16_t)i;
    unsigned total = offset[MAX_CODE_BITS + 1];

    /* A complete code fills the primary table by doubling: the codes of each
     * length go into a table of as many entries as that length indexes, and
     * copying the table onto itself repeats them for the next length. An
     * incomplete one is entered code by code into a table of invalid entries. */
    bool doubling = left == 0;
    unsigned filled = 1u << shortest; /* while doubling: entries of the table so far */
    const Entry invalid = ENTRY_INVALID;
    if (!doubling)
        for (unsigned i = 0; i < (1u << width); i++)
            entries[i] = invalid;

    unsigned remaining[MAX_CODE_BITS + 1];
    memcpy(remaining, count, sizeof remaining);
    unsigned code = 0;             /* the current canonical code, bit-reversed */
    unsigned next_subtable = 1u << width;
    unsigned subtable_prefix = ~0u, subtable_start = 0, subtable_index_bits = 0;
    unsigned reader_prefix[MAX_CODE_BITS], reader_bits[MAX_CODE_BITS];
    unsigned reader_levels = 0;    /* levels of the reader's current subtables */

    for (unsigned i = 0; i < total; i++) {
        unsigned symbol = t->symbols[i];
        unsigned len = lengths[symbol];

        /* The format reader's reach: its width, or the bits of the
         * subtables the code lies in, made as its first code arrives. */
        unsigned reach = reader_width;
        for (unsigned level = 0; len > reach; level++) {
            unsigned prefix = code & ((1u << reach) - 1);
            if (level >= reader_levels || reader_prefix[level] != prefix) {
                unsigned level_cap = longest - reach < reader_width ? longest - reach : reader_width;
                reader_prefix[level] = prefix;
                reader_bits[level] = subtable_bits(len, reach, level_cap, remaining);
                reader_levels = level + 1;
            }
            reach += reader_bits[level];
        }
        t->reach[i] = (uint8_t)reach;

        /* The fast loop's entries. */
        if (doubling && filled < (1u << (len < width ? len : width))) {
            unsigned size = 1u << (len < width ? len : width);
            for (; filled < size; filled *= 2)
                memcpy(entries + filled, entries, filled * sizeof *entries);
        }
        if (len <= width) {
            Entry entry = (Entry)symbol_entry(kind, symbol, len);
            if (doubling)
                entries[code] = entry;
            else
                for (unsigned index = code; index < (1u << width); index += 1u << len)
                    entries[index] = entry;
        } else {
            Entry entry = (Entry)symbol_entry(kind, symbol, len - width);
            unsigned prefix = code & ((1u << width) - 1);
            if (prefix != subtable_prefix) {
                subtable_prefix = prefix;
                subtable_index_bits = subtable_bits(len, width, cap, remaining);
                subtable_start = next_subtable;
                next_subtable += 1u << subtable_index_bits;
                for (unsigned index = 0; index < (1u << subtable_index_bits); index++)
                    entries[subtable_start + index] = invalid;
                entries[prefix] = (Entry)link_entry(kind, subtable_start, subtable_index_bits, width);
            }
            for (unsigned index = code >> width; index < (1u << subtable_index_bits); index += 1u << (len - width))
                entries[subtable_start + index] = entry;
        }
        remaining[len]--;

        /* Next canonical code of this length, in reversed bit order. */
        unsigned increment = 1u << (len - 1);
        while (code & increment)
            increment >>= 1;
        if (increment) {
            code &= increment - 1;
            code += increment;
        } else {
            code = 0;
        }
    }
    for (; doubling && filled < (1u << width); filled *= 2)
        memcpy(entries + filled, entries, filled * sizeof *entries);

    *table = t;
    if (left == 0 || longest == 1)
        return DECODE_OK;
    return 1; /* incomplete */
}

/* build_code_table (deflate_internal.h): the entry width by the kind of code. */
int16_t build_code_table(const uint8_t *lengths, unsigned n, int kind, unsigned reader_request,
                         unsigned table_request, code_table **table)
{
    if (kind == CODE_DISTANCES)
        return build_table<uint64_t>(lengths, n, kind, reader_request, table_request, table);
    return build_table<uint32_t>(lengths, n, kind, reader_request, table_request, table);
}

void free_code_table(code_table *table)
{
    if (table)
        delete[] reinterpret_cast<unsigned char *>(table);
}
