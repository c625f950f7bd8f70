/*
 * deflate_format_reader.cpp: the format's reader, byte at a time: block
 * headers, stored blocks, code lengths, and the symbols of a block's codes,
 * with the loop over them that hands the bulk of a block to the fast loop.
 *
 * To need n bits the reader fetches whole bytes until it holds n, and after
 * each fetched byte it tests cancel_requested. Its lookups are n bits wide,
 * n being the lookup width of its code (9 bits for a dynamic block's
 * literal/length code, 6 for its distances, and so on), and a code longer
 * than that needs the bits of the subtables it lies in. Which bytes it
 * fetches, and when, is what the rest of the system can observe: where the
 * input chunk is refilled (with it a volume switch and the disk prompt),
 * where a cancel is seen, whether a code ending in the member's last bits
 * is complete. The reader decodes each code bit by bit, as its canonical
 * form (RFC 1951, 3.2.2) defines it, and fetches exactly the bytes that a
 * lookup of that width would: for each code the table's build works out
 * how many bits that lookup needs (its reach).
 *
 * End of input: when next_byte() returns -1 inside a block (the member's
 * bytes are used up, or no further volume can be read), the block ends
 * with DECODE_BAD_DATA, as for any damaged data.
 */
#include "deflate_internal.h"

#include <cstring>

#include "archive_stream.h"
#include "installer_state.h"

/* Lookup widths of the format's reader */
#define READER_LITERAL_DYNAMIC 9
#define READER_DISTANCE_DYNAMIC 6
#define READER_LITERAL_FIXED 7
#define READER_DISTANCE_FIXED 5
#define READER_CODE_LENGTH 7

/* Block types (the two bits after the last-block flag) */
#define BLOCK_STORED 0
#define BLOCK_FIXED 1
#define BLOCK_DYNAMIC 2

/* The order in which a dynamic block sends the code-length code's lengths. */
static const uint8_t code_length_order[CODE_LENGTH_CODES] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

/* ---- Bit state ---------------------------------------------------------------- */

uint64_t bit_buffer;
unsigned bit_count;
unsigned prefetched;

/* Whole bytes in the bit buffer (those taken ahead included) are input
 * taken and not yet used. */
unsigned decode_unused_input(void) { return bit_count / 8; }

/* ---- Bit input ---------------------------------------------------------------- */

/*
 * Makes sure n bits (n <= 16) are at hand, fetching whole bytes as the
 * format's reader does. A byte already taken ahead counts as fetched when the
 * reader gets to it. After every fetch cancel_requested is tested. Returns
 * DECODE_OK, or DECODE_BAD_DATA for a cancel or the end of the input.
 */
static int16_t need_bits(unsigned n)
{
    while (bit_count - 8 * prefetched < n) {
        if (prefetched > 0) {
            prefetched--;
        } else {
            int16_t byte = next_byte();
            if (byte < 0)
                return DECODE_BAD_DATA; /* end of input inside a block */
            bit_buffer |= (uint64_t)byte << bit_count;
            bit_count += 8;
        }
        if (cancel_requested)
            return DECODE_BAD_DATA;
    }
    return DECODE_OK;
}

/*
 * need_bits for a code lookup. A code can be shorter than the lookup width,
 * and the last code of a member may end in its very last bits, so running
 * out of input is no error yet: *available says how many bits are real (the
 * rest read as zeros), and the caller refuses a code only when it uses more
 * bits than that. A cancel (also one that ended the input, from the disk
 * prompt) still ends the block.
 */
static int16_t need_lookup_bits(unsigned n, unsigned *available)
{
    while (bit_count - 8 * prefetched < n) {
        if (prefetched > 0) {
            prefetched--;
        } else {
            int16_t byte = next_byte();
            if (byte < 0) {
                if (cancel_requested)
                    return DECODE_BAD_DATA;
                *available = bit_count; /* nothing is taken ahead here */
                return DECODE_OK;
            }
            bit_buffer |= (uint64_t)byte << bit_count;
            bit_count += 8;
        }
        if (cancel_requested)
            return DECODE_BAD_DATA;
    }
    *available = n;
    return DECODE_OK;
}

static inline unsigned peek_bits(unsigned n)
{
    return (unsigned)(bit_buffer & ((1u << n) - 1));
}

static inline void drop_bits(unsigned n)
{
    bit_buffer >>= n;
    bit_count -= n;
}

/* ---- Symbols ------------------------------------------------------------------- */

/*
 * Decodes one symbol of a literal/length or distance code the format
 * reader's way: needs its lookup width, reads the code bit by bit, fetching
 * further only while the code goes on beyond the bits at hand, then needs
 * the code's reach. Returns the symbol with its code's bits dropped, or -1
 * for an invalid code, a cancel or the end of the input.
 *
 * Format notes: only a code with one level can leave codes free (an
 * incomplete code is refused unless its longest code is one bit, and the
 * fixed distance code is five bits throughout), so a free code is found
 * within the lookup width, as the reader finds it.
 */
static int decode_symbol(const code_table *table)
{
    unsigned available; /* real input bits among the ones needed */
    if (need_lookup_bits(table->reader_width, &available))
        return -1;
    bool ended = available < table->reader_width; /* the input ended: no further fetch */
    unsigned code = 0, first = 0, index = 0;        /* as in RFC 1951, 3.2.2 */
    for (unsigned len = 1; len <= table->longest; len++) {
        if (len > bit_count) {
            if (ended || need_lookup_bits(len, &available) || available < len)
                return -1; /* the code runs past the end of the input */
        }
        code |= (unsigned)(bit_buffer >> (len - 1)) & 1;
        unsigned n = table->count[len];
        if (code < first + n) {
            unsigned position = index + (code - first);
            if (!ended && need_lookup_bits(table->reach[position], &available))
                return -1;
            drop_bits(len);
            return table->symbols[position];
        }
        index += n;
        first = (first + n) << 1;
        code <<= 1;
    }
    return -1; /* a free code, or any code of an empty code */
}

/* Decodes one symbol of the code-length code, whose codes of at most seven
 * bits lie in its primary table alone: one lookup, after the reader's need. */
static int decode_code_length_symbol(const code_table *table)
{
    unsigned available;
    if (need_lookup_bits(table->reader_width, &available))
        return -1;
    uint32_t entry = literal_entries(table)[peek_bits(table->width)];
    unsigned bits = entry & ENTRY_BITS_MASK;
    if ((entry & ENTRY_EXCEPTIONAL) || bits > available)
        return -1;
    drop_bits(bits);
    return (int)((entry >> ENTRY_VALUE_SHIFT) & ENTRY_VALUE_MASK);
}

/* ---- Codes -------------------------------------------------------------------------- */

/*
 * Decodes literals and copies until the end of the block. Returns 0 at the
 * end of block, 1 for an invalid code, a cancel or the end of the input.
 *
 * The fast loop runs only when the distance code's reader width is at most
 * one more than the literal/length code's: then no need of the format's
 * reader reaches further than the next literal/length lookup's, so where the
 * fast loop leaves, that reader holds fewer than its width plus eight bits,
 * and its next need alone settles how many of the bytes taken ahead it has
 * fetched. It also needs both codes to have codes at all: a block of
 * literals with no distance code is decoded by the reader alone.
 */
static int16_t decode_codes(const code_table *literals, const code_table *distances)
{
    if (!literals)
        literals = &empty_code;
    if (!distances)
        distances = &empty_code;
    fast_loop *fast = literals != &empty_code && distances != &empty_code &&
                              distances->reader_width <= literals->reader_width + 1
                          ? chosen_fast_loop()
                          : nullptr;

    for (;;) {
        if (fast && !cancel_requested && input_index + FAST_INPUT_MARGIN <= input_count) {
            fast(literals, distances);
            if (window_fill >= DECODE_WINDOW_SIZE)
                flush_full_window();
        }

        /* One symbol the format reader's way. */
        int symbol = decode_symbol(literals);
        if (symbol < 0)
            return DECODE_BAD_DATA;
        if (symbol < END_OF_BLOCK_SYMBOL) {
            put_byte((uint8_t)symbol);
            continue;
        }
        if (symbol == END_OF_BLOCK_SYMBOL)
            return DECODE_OK;

        unsigned extra = length_extra[symbol - FIRST_LENGTH_SYMBOL];
        if (extra == EXTRA_INVALID)
            return DECODE_BAD_DATA;
        if (need_bits(extra))
            return DECODE_BAD_DATA;
        unsigned length = length_base[symbol - FIRST_LENGTH_SYMBOL] + peek_bits(extra);
        drop_bits(extra);

        symbol = decode_symbol(distances);
        if (symbol < 0)
            return DECODE_BAD_DATA;
        extra = distance_extra[symbol];
        if (need_bits(extra))
            return DECODE_BAD_DATA;
        unsigned distance = distance_base[symbol] + peek_bits(extra);
        drop_bits(extra);
        copy_match(length, distance);
    }
}

/* ---- Blocks --------------------------------------------------------------------------- */

/* A stored block: LEN bytes as they are, after the byte boundary. */
static int16_t decode_stored_block(void)
{
    drop_bits(bit_count % 8);
    if (need_bits(16))
        return DECODE_BAD_DATA;
    unsigned length = peek_bits(16);
    drop_bits(16);
    if (need_bits(16))
        return DECODE_BAD_DATA;
    if (peek_bits(16) != (~length & 0xFFFF))
        return DECODE_BAD_DATA;
    drop_bits(16);

    /* Bytes already in the bit buffer first, ... */
    while (length > 0 && bit_count >= 8) {
        if (need_bits(8))
            return DECODE_BAD_DATA;
        put_byte((uint8_t)peek_bits(8));
        drop_bits(8);
        length--;
    }
    /* ... then straight from the input chunk. */
    while (length > 0) {
        if (input_index >= input_count) {
            int16_t byte = refill_input();
            if (byte < 0 || cancel_requested)
                return DECODE_BAD_DATA;
            put_byte((uint8_t)byte);
            length--;
            continue;
        }
        if (cancel_requested) {
            input_index++; /* the fetch that finds the cancel */
            return DECODE_BAD_DATA;
        }
        unsigned run = input_count - input_index;
        if (run > length)
            run = length;
        if (run > (unsigned)(DECODE_WINDOW_SIZE - window_fill))
            run = DECODE_WINDOW_SIZE - window_fill;
        memcpy(output_half() + window_fill, input_buffer + input_index, run);
        input_index = (uint16_t)(input_index + run);
        window_fill = (uint16_t)(window_fill + run);
        length -= run;
        if (window_fill == DECODE_WINDOW_SIZE)
            flush_window();
    }
    return DECODE_OK;
}

/* Decodes a block's codes with its two tables, then releases both tables
 * whatever the result: 0, or 1 for damaged data, a cancel or the end of input. */
static int16_t decode_and_release(code_table *literals, code_table *distances)
{
    int16_t result = decode_codes(literals, distances) ? DECODE_BAD_DATA : DECODE_OK;
    free_code_table(literals);
    free_code_table(distances);
    return result;
}

/* A block with the fixed codes of RFC 1951, 3.2.6, built afresh each time. */
static int16_t decode_fixed_block(void)
{
    uint8_t lengths[MAX_LITERAL_CODES];
    code_table *literals, *distances;

    memset(lengths, 8, 144);
    memset(lengths + 144, 9, 256 - 144);
    memset(lengths + 256, 7, 280 - 256);
    memset(lengths + 280, 8, MAX_LITERAL_CODES - 280);
    int16_t result = build_code_table(lengths, MAX_LITERAL_CODES, CODE_LITERALS, READER_LITERAL_FIXED,
                                      TABLE_LITERAL_BITS, &literals);
    if (result) {
        free_code_table(literals);
        return result;
    }

    /* Format notes: the fixed distance code has 30 codes of five bits and
     * leaves codes 30 and 31 free; it is incomplete, accepted, and those two
     * codes decode as invalid. */
    memset(lengths, 5, MAX_DISTANCE_CODES);
    result = build_code_table(lengths, MAX_DISTANCE_CODES, CODE_DISTANCES, READER_DISTANCE_FIXED,
                              TABLE_DISTANCE_BITS, &distances);
    if (result > 1) {
        free_code_table(literals);
        free_code_table(distances);
        return result;
    }

    return decode_and_release(literals, distances);
}

/* Reads the literal/length and distance code lengths of a dynamic block
 * through the code-length code into `lengths`. */
static int16_t read_code_lengths(const code_table *table, uint8_t *lengths, unsigned total)
{
    unsigned index = 0;
    unsigned previous = 0; /* the length symbol 16 repeats; 0 before the first */

    while (index < total) {
        int symbol = decode_code_length_symbol(table);
        if (symbol < 0)
            return DECODE_BAD_DATA;
        if (symbol < 16) {
            lengths[index++] = (uint8_t)symbol;
            previous = (unsigned)symbol;
            continue;
        }
        unsigned repeat, value;
        if (symbol == 16) {
            if (need_bits(2))
                return DECODE_BAD_DATA;
            repeat = 3 + peek_bits(2);
            drop_bits(2);
            value = previous;
        } else if (symbol == 17) {
            if (need_bits(3))
                return DECODE_BAD_DATA;
            repeat = 3 + peek_bits(3);
            drop_bits(3);
            value = 0;
            previous = 0;
        } else {
            if (need_bits(7))
                return DECODE_BAD_DATA;
            repeat = 11 + peek_bits(7);
            drop_bits(7);
            value = 0;
            previous = 0;
        }
        if (index + repeat > total)
            return DECODE_BAD_DATA; /* a repeat past the end of the lengths */
        memset(lengths + index, (int)value, repeat);
        index += repeat;
    }
    return DECODE_OK;
}

/* A block with its own codes, sent as code lengths (RFC 1951, 3.2.7). */
static int16_t decode_dynamic_block(void)
{
    uint8_t lengths[MAX_DYNAMIC_LITERALS + MAX_DISTANCE_CODES];
    uint8_t code_lengths[CODE_LENGTH_CODES];
    code_table *table, *literals, *distances;

    if (need_bits(5))
        return DECODE_BAD_DATA;
    unsigned literal_count = peek_bits(5) + 257;
    drop_bits(5);
    if (need_bits(5))
        return DECODE_BAD_DATA;
    unsigned distance_count = peek_bits(5) + 1;
    drop_bits(5);
    if (need_bits(4))
        return DECODE_BAD_DATA;
    unsigned code_length_count = peek_bits(4) + 4;
    drop_bits(4);
    if (literal_count > MAX_DYNAMIC_LITERALS || distance_count > MAX_DISTANCE_CODES)
        return DECODE_BAD_DATA;

    memset(code_lengths, 0, sizeof code_lengths);
    for (unsigned i = 0; i < code_length_count; i++) {
        if (need_bits(3))
            return DECODE_BAD_DATA;
        code_lengths[code_length_order[i]] = (uint8_t)peek_bits(3);
        drop_bits(3);
    }
    /* The code-length code's codes have at most seven bits: its table is
     * one level of the reader's width. */
    int16_t result = build_code_table(code_lengths, CODE_LENGTH_CODES, CODE_LENGTHS, READER_CODE_LENGTH,
                                      READER_CODE_LENGTH, &table);
    if (result) {
        free_code_table(table); /* an incomplete code-length code is refused */
        return result;
    }
    result = read_code_lengths(table ? table : &empty_code, lengths, literal_count + distance_count);
    free_code_table(table);
    if (result)
        return result;

    result = build_code_table(lengths, literal_count, CODE_LITERALS, READER_LITERAL_DYNAMIC, TABLE_LITERAL_BITS,
                              &literals);
    if (result) {
        free_code_table(literals);
        return result;
    }
    result = build_code_table(lengths + literal_count, distance_count, CODE_DISTANCES, READER_DISTANCE_DYNAMIC,
                              TABLE_DISTANCE_BITS, &distances);
    if (result) {
        free_code_table(literals);
        free_code_table(distances);
        return result;
    }

    return decode_and_release(literals, distances);
}

/* One block: the last-block flag, the type, then the type's routine. */
int16_t decode_block(int *last)
{
    if (need_bits(1))
        return DECODE_BAD_DATA;
    *last = (int)peek_bits(1);
    drop_bits(1);
    if (need_bits(2))
        return DECODE_BAD_DATA;
    unsigned type = peek_bits(2);
    drop_bits(2);
    switch (type) {
    case BLOCK_STORED:
        return decode_stored_block();
    case BLOCK_FIXED:
        return decode_fixed_block();
    case BLOCK_DYNAMIC:
        return decode_dynamic_block();
    default:
        return DECODE_BAD_CODE; /* block type 3 */
    }
}
