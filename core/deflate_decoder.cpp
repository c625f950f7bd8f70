/*
 * deflate_decoder.cpp: the raw Deflate decoder (RFC 1951).
 *
 * One member is decoded per decode_member call, block by block, from the
 * archive stream into the window buffer: a history half that holds the
 * 32,768 bytes decoded before, and an output half that is written out whole
 * each time it fills (the rest is written when the member ends). After each
 * write the output half is copied over the history half, so every distance
 * reads straight backwards, never around a wrap. Byte i of the history half
 * is what byte i of a 32,768-byte ring window would hold: the content
 * carries over from call to call, and distances are not checked against the
 * output produced so far, so a distance that reaches before the member's
 * start reads what earlier work left in that ring.
 *
 * Two readers decode the same format:
 *   - the format's reader, byte at a time: to need n bits it fetches whole
 *     bytes until it holds n, and after each fetched byte it tests
 *     cancel_requested. Its lookups are n bits wide, n being the lookup
 *     width of its code (9 bits for a dynamic block's literal/length code, 6
 *     for its distances, and so on), and a code longer than that needs the
 *     bits of the subtables it lies in. Which bytes it fetches, and when,
 *     is what the rest of the system can observe: where the input chunk is
 *     refilled (with it a volume switch and the disk prompt), where a cancel
 *     is seen, whether a code ending in the member's last bits is complete.
 *     This reader decodes each code bit by bit, as its canonical form
 *     (RFC 1951, 3.2.2) defines it, and fetches exactly the bytes that a
 *     lookup of that width would: for each code the build works out how
 *     many bits that lookup needs (its reach);
 *   - the fast loop, which decodes through wide tables of packed entries
 *     while enough bytes are left in the input chunk, taking up to eight
 *     bytes at a time straight from it into a 64-bit bit buffer. It is
 *     built twice, once for processors with BMI2, and picked when a block
 *     begins. That changes nothing that can be observed, because:
 *       - it never reads past the chunk and never calls the chunk reader, so
 *         every refill happens where the format's reader makes it;
 *       - cancel_requested can only change inside a call that dispatches
 *         messages: the pump before each block, or a refill that brings up
 *         the disk prompt. A block that starts with the flag already set is
 *         decoded by the format's reader alone, so it ends at its first fetch;
 *       - bytes taken ahead of the format's reader are counted (prefetched),
 *         so that after the fast loop that reader knows which fetches it
 *         would still make; the fast loop leaves every end of block and
 *         every code it cannot decode (an invalid one) to it;
 *       - it writes whole words, and so beyond the bytes it decodes, but only
 *         into the output half and the slack behind it, where nothing is
 *         decoded yet; when it has filled the output half, the half is
 *         written before anything further is fetched.
 *
 * End of input: when next_byte() returns -1 inside a block (the member's
 * bytes are used up, or no further volume can be read), decoding of the
 * member stops at once with DECODE_BAD_DATA, the window's unwritten bytes
 * dropped, as for any damaged data.
 */
#include "deflate_decoder.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "archive_stream.h"
#include "installer_hooks.h"
#include "installer_state.h"

#if defined(__GNUC__)
#define ALWAYS_INLINE inline __attribute__((always_inline))
#define NEVER_INLINE __attribute__((noinline))
#define LIKELY(x) __builtin_expect(!!(x), 1)
#define UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define ALWAYS_INLINE inline
#define NEVER_INLINE
#define LIKELY(x) (x)
#define UNLIKELY(x) (x)
#endif

/* ---- Limits of the format ------------------------------------------------ */

#define MAX_CODE_BITS 15          /* longest code length Deflate can send */
#define MAX_LITERAL_CODES 288     /* literal/length symbols of the fixed code */
#define MAX_DYNAMIC_LITERALS 286  /* HLIT may name at most this many */
#define MAX_DISTANCE_CODES 30     /* distance symbols with a meaning */
#define CODE_LENGTH_CODES 19      /* symbols of the code-length code */
#define FIRST_LENGTH_SYMBOL 257   /* literal/length symbols below this are literals or end of block */
#define END_OF_BLOCK_SYMBOL 256
#define MAX_MATCH 258             /* longest copy */
#define EXTRA_INVALID 0xFF        /* in length_extra: a symbol with no meaning (286, 287) */

/* Lookup widths of the format's reader */
#define READER_LITERAL_DYNAMIC 9
#define READER_DISTANCE_DYNAMIC 6
#define READER_LITERAL_FIXED 7
#define READER_DISTANCE_FIXED 5
#define READER_CODE_LENGTH 7

/* Index bits of the fast loop's primary tables, whatever the code's
 * lengths: shorter codes fill several entries. With at least 8 bits, a code
 * of 15 bits is always reached through one subtable. */
#define TABLE_LITERAL_BITS 11
#define TABLE_DISTANCE_BITS 8

/* Block types (the two bits after the last-block flag) */
#define BLOCK_STORED 0
#define BLOCK_FIXED 1
#define BLOCK_DYNAMIC 2

/* What a code's symbols stand for */
#define CODE_LITERALS 0           /* literals, end of block, lengths */
#define CODE_DISTANCES 1
#define CODE_LENGTHS 2            /* the code-length code of a dynamic block */

/*
 * A table entry of the fast loop is 32 bits:
 *   bits 0-7    the input bits it consumes: its code's bits and the extra
 *               bits after them (for a link: the primary table's width);
 *   bits 8-11   for a length or distance, its code's bits alone (the extra
 *               bits are the ones above them); for a link, the index bits of
 *               its subtable;
 *   bits 12-15  flags, below;
 *   bits 16-31  the value: a literal, a base length or distance, a symbol of
 *               the code-length code, or where a link's subtable begins in
 *               the allocation.
 * A link consumes the primary table's bits; the entries of its subtable
 * count only the bits after them. An exceptional entry that is not a link is
 * an end of block or an invalid code: the fast loop leaves both to the
 * format's reader.
 */
#define ENTRY_BITS_MASK 0x3F
#define ENTRY_LITERAL 0x8000
#define ENTRY_EXCEPTIONAL 0x4000
#define ENTRY_LINK 0x2000
#define ENTRY_INVALID ENTRY_EXCEPTIONAL

/*
 * A code's table: what the format's reader decodes with (the codes of each
 * length, the symbols in canonical order, the reach of each), and the fast
 * loop's entries behind it in the same allocation, the primary table first
 * and the subtables after it.
 */
struct code_table {
    const uint32_t *entries;                   /* 2^width primary entries, then the subtables */
    unsigned width;                            /* index bits of the primary table */
    unsigned reader_width;                     /* the format reader's lookup width for this code */
    unsigned longest;                          /* longest code length; 0 for an empty code */
    uint16_t count[MAX_CODE_BITS + 1];         /* codes of each length */
    uint16_t symbols[MAX_LITERAL_CODES];       /* the symbols in canonical order */
    uint8_t reach[MAX_LITERAL_CODES];          /* bits the format's reader needs for each of them */
};

/* ---- Decoder state --------------------------------------------------------- */

uint8_t *window = nullptr;
uint16_t window_fill = 0;
HFILE output_handle = HFILE_ERROR;
int decode_loop_choice = DECODE_LOOP_AUTO;

static uint64_t bit_buffer;      /* input bits not yet used, next bit lowest; bits above bit_count are 0 */
static unsigned bit_count;       /* valid bits in bit_buffer */
static unsigned prefetched;      /* whole bytes at the top of bit_buffer taken ahead of the format's reader */

/* An empty code: every code read from it is invalid, found without a fetch. */
static const uint32_t invalid_entry = ENTRY_INVALID;
static const code_table empty_code = {&invalid_entry, 0, 0, 0, {}, {}, {}};

/* ---- Standard tables (RFC 1951, 3.2.5 and 3.2.7) ---------------------------- */

/* Literal/length symbols 257-287; 286 and 287 decode as invalid. */
static const uint16_t length_base[MAX_LITERAL_CODES - FIRST_LENGTH_SYMBOL] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,   0};
static const uint8_t length_extra[MAX_LITERAL_CODES - FIRST_LENGTH_SYMBOL] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, EXTRA_INVALID, EXTRA_INVALID};

static const uint16_t distance_base[MAX_DISTANCE_CODES] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const uint8_t distance_extra[MAX_DISTANCE_CODES] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

/* The order in which a dynamic block sends the code-length code's lengths. */
static const uint8_t code_length_order[CODE_LENGTH_CODES] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

/* ---- Buffers ------------------------------------------------------------------ */

/* The allocations behind window and input_buffer, which begin at the first
 * multiple of BUFFER_ALIGNMENT in them: block copies and the host's reads and
 * writes run at the same speed whatever the heap looked like before. */
#define BUFFER_ALIGNMENT 64
static uint8_t *window_block = nullptr;
static uint8_t *input_block = nullptr;

/* Allocates `size` cleared bytes at an aligned address; *block receives the
 * allocation. Returns the aligned start, or nullptr. */
static uint8_t *allocate_aligned(size_t size, uint8_t **block)
{
    *block = new (std::nothrow) uint8_t[size + BUFFER_ALIGNMENT - 1]();
    if (!*block)
        return nullptr;
    size_t misalignment = (size_t)((uintptr_t)*block % BUFFER_ALIGNMENT);
    return *block + (misalignment ? BUFFER_ALIGNMENT - misalignment : 0);
}

void allocate_decoder_buffers(void)
{
    window = allocate_aligned(DECODE_BUFFER_SIZE, &window_block);
    input_buffer = allocate_aligned(STREAM_BUFFER_SIZE, &input_block);
}

void free_decoder_buffers(void)
{
    delete[] window_block;
    delete[] input_block;
    window_block = nullptr;
    input_block = nullptr;
    window = nullptr;
    input_buffer = nullptr;
}

/* ---- Output ------------------------------------------------------------------- */

/* The output half of the window buffer. */
static inline uint8_t *output_half(void) { return window + DECODE_WINDOW_SIZE; }

/* The bytes of the output half become the newest of the ring: they replace
 * the history half's bytes at the same indexes. */
static void carry_window(void)
{
    memcpy(window, output_half(), window_fill);
    window_fill = 0;
}

void flush_window(void)
{
    if (window_fill == 0)
        return;
    if (_lwrite(output_handle, output_half(), window_fill) != window_fill)
        disk_full = 1; /* the bytes count as written; decoding goes on to the block's end */
    carry_window();
}

/* The fast loop has run past a full output half into the slack: writes the
 * full half and moves what lies beyond it to the half's start. */
static void flush_full_window(void)
{
    unsigned beyond = window_fill - DECODE_WINDOW_SIZE;
    window_fill = DECODE_WINDOW_SIZE;
    flush_window();
    memcpy(output_half(), output_half() + DECODE_WINDOW_SIZE, beyond);
    window_fill = (uint16_t)beyond;
}

/* Puts one decoded byte into the window. */
static inline void put_byte(uint8_t byte)
{
    output_half()[window_fill++] = byte;
    if (window_fill == DECODE_WINDOW_SIZE)
        flush_window();
}

/* Copies n bytes forward, byte after byte in effect: when the source lies
 * less than n bytes behind the destination, the copy repeats the bytes it
 * has just written, as a Deflate copy requires. */
static inline void copy_forward(uint8_t *dest, const uint8_t *src, unsigned n)
{
    if ((size_t)(dest - src) >= n) {
        memcpy(dest, src, n);
    } else if (dest - src == 1) {
        memset(dest, src[0], n);
    } else {
        for (unsigned i = 0; i < n; i++)
            dest[i] = src[i];
    }
}

/* Copies `length` bytes from `distance` bytes back into the window, writing
 * out each output half as it fills (the format reader's copy). */
static void copy_match(unsigned length, unsigned distance)
{
    while (length > 0) {
        uint8_t *dest = output_half() + window_fill;
        unsigned run = DECODE_WINDOW_SIZE - window_fill;
        if (run > length)
            run = length;
        copy_forward(dest, dest - distance, run);
        window_fill = (uint16_t)(window_fill + run);
        length -= run;
        if (window_fill == DECODE_WINDOW_SIZE)
            flush_window();
    }
}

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

/* ---- Code tables ---------------------------------------------------------------- */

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

/* The fast-loop entry of a symbol whose code is len bits long. */
static uint32_t symbol_entry(int kind, unsigned symbol, unsigned len)
{
    unsigned extra;
    uint32_t base;
    switch (kind) {
    case CODE_LITERALS:
        if (symbol < END_OF_BLOCK_SYMBOL)
            return ENTRY_LITERAL | (uint32_t)symbol << 16 | len;
        if (symbol == END_OF_BLOCK_SYMBOL)
            return ENTRY_EXCEPTIONAL | len;
        extra = length_extra[symbol - FIRST_LENGTH_SYMBOL];
        if (extra == EXTRA_INVALID)
            return ENTRY_INVALID;
        base = length_base[symbol - FIRST_LENGTH_SYMBOL];
        break;
    case CODE_DISTANCES:
        extra = distance_extra[symbol];
        base = distance_base[symbol];
        break;
    default:
        return (uint32_t)symbol << 16 | len;
    }
    return base << 16 | len << 8 | (len + extra);
}

/*
 * Builds the table of a code of n symbols from their code lengths (0 =
 * unused); `kind` says what the symbols stand for. The format reader's width
 * is reader_request raised to the shortest length or lowered to the longest;
 * the primary table has table_request index bits whatever the lengths.
 *
 * Results: DECODE_OK (complete, or longest length 1, or an empty code, for
 * which *table is null), 1 for an incomplete code (the table is built and
 * must be released), DECODE_BAD_CODE for over-subscribed lengths and
 * DECODE_NO_MEMORY (nothing allocated).
 *
 * Format notes: input bits arrive least significant first, so a code is
 * entered bit-reversed, in every 2^(L - p)th entry of its level, p being the
 * bit at which the level's index begins. A code longer than a level's width
 * goes through a subtable linked from the entry of its first bits, sized by
 * subtable_bits; the format's reader, with its narrower tables, may need a
 * subtable of a subtable, the fast loop's tables never do.
 */
static int16_t build_code_table(const uint8_t *lengths, unsigned n, int kind, unsigned reader_request,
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
    unsigned char *block = new (std::nothrow) unsigned char[sizeof(code_table) + entry_count * sizeof(uint32_t)];
    if (!block)
        return DECODE_NO_MEMORY;
    code_table *t = new (block) code_table;
    uint32_t *entries = reinterpret_cast<uint32_t *>(block + sizeof(code_table));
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
    if (!doubling)
        for (unsigned i = 0; i < (1u << width); i++)
            entries[i] = ENTRY_INVALID;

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
            uint32_t entry = symbol_entry(kind, symbol, len);
            if (doubling)
                entries[code] = entry;
            else
                for (unsigned index = code; index < (1u << width); index += 1u << len)
                    entries[index] = entry;
        } else {
            uint32_t entry = symbol_entry(kind, symbol, len - width);
            unsigned prefix = code & ((1u << width) - 1);
            if (prefix != subtable_prefix) {
                subtable_prefix = prefix;
                subtable_index_bits = subtable_bits(len, width, cap, remaining);
                subtable_start = next_subtable;
                next_subtable += 1u << subtable_index_bits;
                for (unsigned index = 0; index < (1u << subtable_index_bits); index++)
                    entries[subtable_start + index] = ENTRY_INVALID;
                entries[prefix] = ENTRY_EXCEPTIONAL | ENTRY_LINK | subtable_start << 16 | subtable_index_bits << 8 | width;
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

/* Releases a code's table. */
static void free_code_table(code_table *table)
{
    if (table)
        delete[] reinterpret_cast<unsigned char *>(table);
}

/* ---- The format's reader -------------------------------------------------------- */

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
    uint32_t entry = table->entries[peek_bits(table->width)];
    unsigned bits = entry & ENTRY_BITS_MASK;
    if ((entry & ENTRY_EXCEPTIONAL) || bits > available)
        return -1;
    drop_bits(bits);
    return (int)(entry >> 16);
}

/* ---- The fast loop -------------------------------------------------------------- */

static inline uint64_t load_le64(const uint8_t *p)
{
    uint64_t v;
    memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

static inline void copy8(uint8_t *dest, const uint8_t *src) { memcpy(dest, src, 8); }

/* Bytes a copy of the fast loop may write beyond its end: it writes whole
 * words, five of them at least for a run of one byte. */
#define FAST_COPY_OVERRUN 40
static_assert(DECODE_WINDOW_SLACK >= MAX_MATCH + FAST_COPY_OVERRUN, "the slack holds the fast loop's last copy");

static inline void copy16(uint8_t *dest, const uint8_t *src) { memcpy(dest, src, 16); }

/*
 * The copies of the fast loop: `length` bytes from `distance` back, in
 * whole words, writing up to FAST_COPY_OVERRUN bytes beyond the copy. What
 * lies there is not yet decoded, so nothing reads it before it is written
 * again. Each word's source is complete before it is read.
 *
 * The long ones, and those that overlap what they write, are out of line,
 * so that the loop keeps its registers for the short ones.
 */
static NEVER_INLINE void copy_match_long(uint8_t *dest, unsigned length, unsigned distance)
{
    const uint8_t *src = dest - distance;
    uint8_t *const end = dest + length;
    if (distance >= 16) {
        do {
            copy16(dest, src);
            dest += 16;
            src += 16;
        } while (dest < end);
    } else if (distance >= 8) {
        do {
            copy8(dest, src);
            dest += 8;
            src += 8;
        } while (dest < end);
    } else if (distance == 1) {
        uint64_t v = 0x0101010101010101ull * src[0];
        for (int i = 0; i < 5; i++)
            memcpy(dest + 8 * i, &v, 8);
        for (dest += 40; dest < end; dest += 8)
            memcpy(dest, &v, 8);
    } else {
        /* A pattern of 2-7 bytes: each word copied from the start of the
         * copy doubles the part that repeats the pattern, up to `stride`, a
         * multiple of the distance of at least a word; then words from
         * stride back. */
        static const uint8_t strides[8] = {0, 0, 8, 9, 8, 10, 12, 14};
        unsigned stride = strides[distance];
        copy8(dest, src);
        copy8(dest + distance, dest);
        if (2 * distance < 8)
            copy8(dest + 2 * distance, dest);
        for (uint8_t *p = dest + stride; p < end; p += 8)
            copy8(p, p - stride);
    }
}

static ALWAYS_INLINE void copy_match_fast(uint8_t *dest, unsigned length, unsigned distance)
{
    if (LIKELY(length <= distance && length <= 32)) {
        /* Most copies: short, from wholly before the copy. Both halves are
         * read before either is written, so no read waits for a write. */
        const uint8_t *src = dest - distance;
        uint8_t low[16], high[16];
        memcpy(low, src, 16);
        memcpy(high, src + 16, 16);
        memcpy(dest, low, 16);
        memcpy(dest + 16, high, 16);
    } else {
        copy_match_long(dest, length, distance);
    }
}

/* Input bytes the fast loop needs left in the chunk for one turn: two
 * refills of the bit buffer. */
#define FAST_INPUT_MARGIN 16

/*
 * The fast loop: decodes literals and copies while FAST_INPUT_MARGIN bytes
 * are left in the input chunk and the output half is not full, and leaves,
 * always before a literal/length code, at an end of block or an invalid
 * code.
 *
 * Bits: each turn begins with 56 bits or more at hand, whole bytes having
 * been taken from the chunk: enough for four literal entries of the primary
 * table (11 bits each at most), or a length code with its extra bits (20)
 * and the primary lookup of its distance code (8). The distance code with
 * its extra bits takes up to 28 bits more, and the next literal/length
 * lookup, made before the bit buffer is topped up again so that it need not
 * wait for it, 11: the buffer is topped up in between when fewer than 39
 * are left. The bits held are the low six bits of `have`; consuming
 * subtracts a whole entry, whose low byte is the bit count, and leaves the
 * higher bits of `have` meaningless.
 */
template <bool bmi2> static ALWAYS_INLINE uint64_t low_bits(uint64_t value, uint32_t count)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (bmi2) {
        /* One instruction where the compiler would not always pick it. */
        uint64_t result;
        __asm__("bzhi %2, %1, %0" : "=r"(result) : "r"(value), "r"((uint64_t)count));
        return result;
    }
#endif
    return value & (((uint64_t)1 << count) - 1);
}

template <bool bmi2>
static ALWAYS_INLINE void decode_fast_body(const code_table *literals, const code_table *distances)
{
    const uint8_t *in = input_buffer + input_index;
    const uint8_t *const in_limit = input_buffer + input_count - FAST_INPUT_MARGIN;
    uint64_t bits = bit_buffer;
    uint32_t have = bit_count;
    uint8_t *out = output_half() + window_fill;
    uint8_t *const out_limit = output_half() + DECODE_WINDOW_SIZE;
    const uint32_t *const lit = literals->entries;
    const uint32_t *const dist = distances->entries;
    const uint64_t lit_mask = ((uint64_t)1 << TABLE_LITERAL_BITS) - 1;
    const uint64_t dist_mask = ((uint64_t)1 << TABLE_DISTANCE_BITS) - 1;

#define FAST_REFILL()                                                                                                 \
    do {                                                                                                              \
        bits |= load_le64(in) << (have & 63);                                                                         \
        in += (63 - (have & 63)) >> 3;                                                                                \
        have |= 56;                                                                                                   \
    } while (0)
#define FAST_CONSUME(e)                                                                                               \
    do {                                                                                                              \
        bits >>= (e) & 63;                                                                                            \
        have -= (e);                                                                                                  \
    } while (0)
/* The extra bits above an entry's code, from the bits before it was consumed. */
#define FAST_EXTRA(saved, e) ((unsigned)(low_bits<bmi2>((saved), (uint8_t)(e)) >> (((e) >> 8) & 63)))
/* The subtable entry a link leads to, once the link is consumed. */
#define FAST_SUBTABLE(table, e) (table)[((e) >> 16) + (unsigned)low_bits<bmi2>(bits, ((e) >> 8) & 15)]
#define FAST_LITERAL(e) (*out++ = (uint8_t)((e) >> 16))

    FAST_REFILL();
    uint32_t entry = lit[bits & lit_mask];
    while (in <= in_limit && out < out_limit) {
        /* Here `entry` is the lookup of the next code, made with at least
         * the primary width at hand, and 56 bits or more are at hand. */
        const uint64_t bits_at_code = bits;
        const uint32_t have_at_code = have;
        uint64_t saved = bits;
        FAST_CONSUME(entry);
        if (entry & ENTRY_LITERAL) {
            FAST_LITERAL(entry);
            entry = lit[bits & lit_mask];
            if (entry & ENTRY_LITERAL) {
                FAST_CONSUME(entry);
                FAST_LITERAL(entry);
                entry = lit[bits & lit_mask];
                if (entry & ENTRY_LITERAL) {
                    FAST_CONSUME(entry);
                    FAST_LITERAL(entry);
                    entry = lit[bits & lit_mask];
                    if (entry & ENTRY_LITERAL) {
                        FAST_CONSUME(entry);
                        FAST_LITERAL(entry);
                        entry = lit[bits & lit_mask];
                    }
                }
            }
            FAST_REFILL();
            continue;
        }

        if (UNLIKELY(entry & ENTRY_EXCEPTIONAL)) {
            if (!(entry & ENTRY_LINK)) {
                bits = bits_at_code; /* end of block or an invalid code: the format's reader takes it */
                have = have_at_code;
                break;
            }
            entry = FAST_SUBTABLE(lit, entry);
            if (UNLIKELY(entry & ENTRY_EXCEPTIONAL)) {
                bits = bits_at_code;
                have = have_at_code;
                break;
            }
            saved = bits;
            FAST_CONSUME(entry);
            if (entry & ENTRY_LITERAL) {
                *out++ = (uint8_t)(entry >> 16);
                entry = lit[bits & lit_mask];
                FAST_REFILL();
                continue;
            }
        }

        /* A length, then its distance. An invalid distance code puts the
         * length code back for the format's reader. */
        const unsigned length = (entry >> 16) + FAST_EXTRA(saved, entry);
        uint32_t d = dist[bits & dist_mask];
        if (UNLIKELY(d & ENTRY_EXCEPTIONAL)) {
            if (d & ENTRY_LINK) {
                FAST_CONSUME(d);
                d = FAST_SUBTABLE(dist, d);
            }
            if (UNLIKELY(d & ENTRY_EXCEPTIONAL)) {
                bits = bits_at_code;
                have = have_at_code;
                break;
            }
        }
        if (UNLIKELY((have & 63) < 28 + TABLE_LITERAL_BITS))
            FAST_REFILL();
        saved = bits;
        FAST_CONSUME(d);
        const unsigned distance = (d >> 16) + FAST_EXTRA(saved, d);
        entry = lit[bits & lit_mask];
        FAST_REFILL();
        copy_match_fast(out, length, distance);
        out += length;
    }
#undef FAST_LITERAL
#undef FAST_SUBTABLE
#undef FAST_EXTRA
#undef FAST_CONSUME
#undef FAST_REFILL

    /* The bytes taken ahead of the format's reader are at most those taken
     * before and in this loop, and at most what the buffer holds; its next
     * literal/length need settles the count. */
    unsigned held = have & 63;
    unsigned ahead = prefetched + (unsigned)(in - (input_buffer + input_index));
    if (ahead > held / 8)
        ahead = held / 8;
    prefetched = ahead;
    bit_buffer = bits & (((uint64_t)1 << held) - 1);
    bit_count = held;
    input_index = (uint16_t)(in - input_buffer);
    window_fill = (uint16_t)(out - output_half());
}

typedef void fast_loop(const code_table *literals, const code_table *distances);

static void decode_fast_generic(const code_table *literals, const code_table *distances)
{
    decode_fast_body<false>(literals, distances);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define HAVE_BMI2_LOOP 1
/* The same loop for processors with BMI2, whose shifts by a register and
 * bit extraction take one instruction each. */
__attribute__((target("bmi2"))) static void decode_fast_bmi2(const code_table *literals,
                                                             const code_table *distances)
{
    decode_fast_body<true>(literals, distances);
}
#endif

/* The fast loop decode_loop_choice asks for, or null for the format's
 * reader alone. */
static fast_loop *chosen_fast_loop(void)
{
    switch (decode_loop_choice) {
    case DECODE_LOOP_READER_ONLY:
        return nullptr;
    case DECODE_LOOP_GENERIC:
        return decode_fast_generic;
    default:
#ifdef HAVE_BMI2_LOOP
        if (__builtin_cpu_supports("bmi2"))
            return decode_fast_bmi2;
#endif
        return decode_fast_generic;
    }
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
static int16_t decode_block(int *last)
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

/* ---- Members ---------------------------------------------------------------------------- */

int16_t decode_member(HFILE input, HFILE output, uint32_t compressed_length)
{
    input_handle = input;
    output_handle = output;
    member_remaining = compressed_length;
    bit_buffer = 0;
    bit_count = 0;
    prefetched = 0;
    input_index = 0;
    input_count = 0;
    window_fill = 0;

    int last;
    do {
        pump_through_hook(1);
        int16_t result = decode_block(&last);
        if (result) {
            carry_window(); /* the unwritten bytes are dropped, but stay in the ring */
            return result;
        }
    } while (!last && !cancel_requested && !disk_full);
    flush_window();
    return DECODE_OK;
}
