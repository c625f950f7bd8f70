/*
 * deflate_decoder.cpp: the raw Deflate decoder (RFC 1951).
 *
 * One member is decoded per decode_member call, block by block, from the
 * archive stream into a 32,768-byte window that doubles as the output
 * buffer: each time it fills it is written out whole, and the rest is
 * written when the member ends. The window keeps its content from call to
 * call, and distances are not checked against the output produced so far,
 * so a distance that reaches before the member's start reads what earlier
 * work left there.
 *
 * Prefix codes are decoded through code tables: a primary table indexed by
 * the next `width` input bits and, for longer codes, subtables linked from
 * it, each a separate allocation chained to the primary one so that
 * free_code_table releases them together. An entry is four bytes, so that
 * the lookup of the decoding loops is one scaled load; a table keeps the
 * subtable pointers of its links in an array of its own behind its entries,
 * at the same index. The tables of a block are built when the block begins
 * and released when it ends.
 *
 * Bit input follows the format's reader: to need n bits it fetches whole
 * bytes until it holds n, and after each fetched byte it tests
 * cancel_requested. For speed, decode_codes has a fast loop that takes up to
 * eight bytes at a time straight from the input chunk into a 64-bit bit
 * buffer. That changes nothing that can be observed, because:
 *   - the fast loop runs only while at least eight bytes are left in the
 *     chunk, so it never reads past the chunk and never calls the chunk
 *     reader; every refill (and with it every volume switch) happens at the
 *     same point as in the byte-at-a-time reader;
 *   - cancel_requested can only change inside a call that dispatches
 *     messages: the pump before each block, or a refill that brings up the
 *     disk prompt. The byte-at-a-time path tests the flag after every fetch;
 *     a block that starts with the flag already set is decoded on that path
 *     alone, so it ends at its first fetch;
 *   - bytes taken ahead of the format's reader are counted (prefetched), so
 *     that after the fast loop the byte-at-a-time path knows which fetches the
 *     format's reader would still make.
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

#include "../screen/message_pump.h"
#include "archive_stream.h"
#include "installer_state.h"

/* ---- Limits of the format ------------------------------------------------ */

#define MAX_CODE_BITS 15          /* longest code length Deflate can send */
#define MAX_LITERAL_CODES 288     /* literal/length symbols of the fixed code */
#define MAX_DYNAMIC_LITERALS 286  /* HLIT may name at most this many */
#define MAX_DISTANCE_CODES 30     /* distance symbols with a meaning */
#define CODE_LENGTH_CODES 19      /* symbols of the code-length code */
#define FIRST_LENGTH_SYMBOL 257   /* literal/length symbols below this are literals or end of block */
#define END_OF_BLOCK_SYMBOL 256
#define MAX_MATCH 258             /* longest copy */

/* Lookup widths (index bits of a primary table) */
#define LITERAL_WIDTH_DYNAMIC 9
#define DISTANCE_WIDTH_DYNAMIC 6
#define LITERAL_WIDTH_FIXED 7
#define DISTANCE_WIDTH_FIXED 5
#define CODE_LENGTH_WIDTH 7

/* Code table operations */
#define OP_EXTRA_MAX 13           /* 0-13: a base whose extra bits follow, this many */
#define OP_END_OF_BLOCK 15
#define OP_LITERAL 16             /* a literal byte, or a code-length symbol */
#define OP_LINK 16                /* 16 + k: link to a subtable indexed by k further bits */
#define OP_INVALID 99             /* no code reaches this entry */

/* Block types (the two bits after the last-block flag) */
#define BLOCK_STORED 0
#define BLOCK_FIXED 1
#define BLOCK_DYNAMIC 2

/* One code table entry. A link's subtable is a separate allocation, found
 * through its table's link array (link_of). */
struct code_entry {
    uint8_t op;              /* OP_ value, or 16 + k for a link */
    uint8_t bits;            /* input bits this entry's level consumes */
    uint16_t value;          /* literal, symbol, base length or base distance */
};

/* What a table's allocation begins with: the next table of the same code. */
struct table_header {
    table_header *next;
};

/* ---- Decoder state --------------------------------------------------------- */

uint8_t *window = nullptr;
uint16_t window_fill = 0;
HFILE output_handle = HFILE_ERROR;

static uint64_t bit_buffer;      /* input bits not yet used, next bit lowest; bits above bit_count are 0 */
static unsigned bit_count;       /* valid bits in bit_buffer */
static unsigned prefetched;      /* whole bytes at the top of bit_buffer taken ahead of the format's reader */

/* Read by decoding a code whose table is empty: every code is invalid. */
static code_entry empty_code_table[1] = {{OP_INVALID, 0, 0}};

/* ---- Standard tables (RFC 1951, 3.2.5 and 3.2.7) ---------------------------- */

/* Literal/length symbols 257-287; 286 and 287 decode as invalid. */
static const uint16_t length_base[MAX_LITERAL_CODES - FIRST_LENGTH_SYMBOL] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23,  27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,   0};
static const uint8_t length_extra[MAX_LITERAL_CODES - FIRST_LENGTH_SYMBOL] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, OP_INVALID, OP_INVALID};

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
    window = allocate_aligned(DECODE_WINDOW_SIZE, &window_block);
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

void flush_window(void)
{
    if (window_fill == 0)
        return;
    if (_lwrite(output_handle, window, window_fill) != window_fill)
        disk_full = 1; /* the bytes count as written; decoding goes on to the block's end */
    window_fill = 0;
}

/* Puts one decoded byte into the window. */
static inline void put_byte(uint8_t byte)
{
    window[window_fill++] = byte;
    if (window_fill == DECODE_WINDOW_SIZE)
        flush_window();
}

/* Copies n bytes forward, byte after byte in effect: when the source lies
 * less than n bytes behind the destination, the copy repeats the bytes it
 * has just written, as a Deflate copy requires. */
static inline void copy_forward(uint8_t *dest, const uint8_t *src, unsigned n)
{
    if (src >= dest || (size_t)(dest - src) >= n) {
        memmove(dest, src, n);
    } else if (dest - src == 1) {
        memset(dest, src[0], n);
    } else {
        for (unsigned i = 0; i < n; i++)
            dest[i] = src[i];
    }
}

/* Copies `length` bytes from `distance` bytes back into the window. The
 * source wraps around the window's end: at the start of the window it reads
 * the end of the previous window's content. */
static void copy_match(unsigned length, unsigned distance)
{
    unsigned source = (window_fill - distance) & (DECODE_WINDOW_SIZE - 1);

    while (length > 0) {
        unsigned furthest = source > window_fill ? source : window_fill;
        unsigned run = DECODE_WINDOW_SIZE - furthest;
        if (run > length)
            run = length;
        copy_forward(window + window_fill, window + source, run);
        window_fill = (uint16_t)(window_fill + run);
        source = (source + run) & (DECODE_WINDOW_SIZE - 1);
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
 * out of input is no error yet: the missing bits read as zeros, *available
 * says how many bits are real, and the caller refuses a code only when it
 * uses more bits than that. A cancel (also one that ended the input, from
 * the disk prompt) still ends the block.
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

/* The header of the table whose entries begin at `table`. */
static inline table_header *header_of(code_entry *table)
{
    return reinterpret_cast<table_header *>(reinterpret_cast<unsigned char *>(table) - sizeof(table_header));
}

/* The link array of a table of 2^bits entries: one subtable pointer per
 * entry, behind the entries (2^bits is at least 2, so the array is aligned). */
static inline code_entry **links_of(code_entry *table, unsigned bits)
{
    return reinterpret_cast<code_entry **>(table + ((size_t)1 << bits));
}

/* The subtable a link entry of `table` (2^bits entries) leads to. */
static inline const code_entry *link_of(const code_entry *table, unsigned bits, const code_entry *entry)
{
    return reinterpret_cast<const code_entry *const *>(table + ((size_t)1 << bits))[entry - table];
}

/* Allocates a table of 2^bits entries (bits >= 1), all invalid, behind its
 * header and followed by its link array. */
static code_entry *allocate_table(unsigned bits)
{
    size_t size = (size_t)1 << bits;
    unsigned char *block =
        new (std::nothrow) unsigned char[sizeof(table_header) + size * (sizeof(code_entry) + sizeof(code_entry *))];
    if (!block)
        return nullptr;
    new (block) table_header{nullptr};
    code_entry *table = reinterpret_cast<code_entry *>(block + sizeof(table_header));
    for (size_t i = 0; i < size; i++)
        new (table + i) code_entry{OP_INVALID, 0, 0};
    code_entry **links = links_of(table, bits);
    for (size_t i = 0; i < size; i++)
        new (links + i) code_entry *(nullptr);
    return table;
}

/* Releases a code's primary table and every subtable chained to it. */
static void free_code_table(code_entry *table)
{
    if (!table)
        return;
    table_header *block = header_of(table);
    while (block) {
        table_header *next = block->next;
        delete[] reinterpret_cast<unsigned char *>(block);
        block = next;
    }
}

/*
 * Builds the code table of n symbols from their code lengths (0 = unused).
 * Symbols below `simple` stand for themselves (below 256 a literal, 256 the
 * end of block); the others take base and extra-bit count from bases and
 * extras at index symbol - simple.
 *
 * The width used is the requested one, raised to the shortest length or
 * lowered to the longest. Results: DECODE_OK (complete, or longest length 1,
 * or an empty code with no table), 1 for an incomplete code (the table is
 * still built and must be released), DECODE_BAD_CODE for over-subscribed
 * lengths (nothing allocated), DECODE_NO_MEMORY (nothing left allocated).
 *
 * Format notes: canonical codes (RFC 1951, 3.2.2) are assigned in order of
 * length, then symbol. Input bits arrive least significant first, so a code
 * is entered bit-reversed, in every 2^(L - p)th entry of its level. A
 * subtable takes the fewest further bits that the codes sharing its prefix
 * fill up completely, and never more than `width` or than the longest
 * length requires; longer codes link on to a further subtable.
 */
static int16_t build_code_table(const uint8_t *lengths, unsigned n, unsigned simple, const uint16_t *bases,
                                const uint8_t *extras, unsigned requested, code_entry **table, unsigned *width_used)
{
    unsigned count[MAX_CODE_BITS + 1] = {0};
    unsigned offset[MAX_CODE_BITS + 2];
    uint16_t sorted[MAX_LITERAL_CODES];
    unsigned shortest = 0, longest = 0;

    *table = nullptr;
    *width_used = 0;
    if (n > MAX_LITERAL_CODES)
        return DECODE_BAD_CODE;
    for (unsigned i = 0; i < n; i++) {
        if (lengths[i] > MAX_CODE_BITS)
            return DECODE_BAD_CODE;
        count[lengths[i]]++;
    }
    for (unsigned len = 1; len <= MAX_CODE_BITS; len++) {
        if (count[len]) {
            if (!shortest)
                shortest = len;
            longest = len;
        }
    }
    if (longest == 0)
        return DECODE_OK; /* an empty code: every code read from it is invalid */

    unsigned width = requested;
    if (width < shortest)
        width = shortest;
    if (width > longest)
        width = longest;

    /* Over-subscription: the codes of each length take their share of what
     * the shorter lengths left free. */
    int32_t left = 1;
    for (unsigned len = 1; len <= longest; len++) {
        left <<= 1;
        left -= (int32_t)count[len];
        if (left < 0)
            return DECODE_BAD_CODE;
    }

    offset[1] = 0;
    for (unsigned len = 1; len <= MAX_CODE_BITS; len++)
        offset[len + 1] = offset[len] + count[len];
    for (unsigned i = 0; i < n; i++)
        if (lengths[i])
            sorted[offset[lengths[i]]++] = (uint16_t)i;
    unsigned total = offset[MAX_CODE_BITS + 1];

    code_entry *primary = allocate_table(width);
    if (!primary)
        return DECODE_NO_MEMORY;

    unsigned remaining[MAX_CODE_BITS + 1];
    memcpy(remaining, count, sizeof remaining);
    unsigned code = 0; /* the current canonical code, bit-reversed */

    for (unsigned i = 0; i < total; i++) {
        unsigned symbol = sorted[i];
        unsigned len = lengths[symbol];
        code_entry *level = primary;
        unsigned start = 0;         /* bit position at which this level's index begins */
        unsigned level_bits = width;

        /* Descend through the subtables this code's prefix leads to, making
         * each one when its first code arrives. */
        while (len > start + level_bits) {
            unsigned slot = (code >> start) & ((1u << level_bits) - 1);
            code_entry *entry = &level[slot];
            code_entry **link = &links_of(level, level_bits)[slot];
            if (entry->op == OP_INVALID) {
                unsigned next = start + level_bits;
                unsigned cap = longest - next < width ? longest - next : width;
                unsigned bits = len - next;
                if (bits >= cap) {
                    bits = cap;
                } else {
                    int32_t free_entries = (int32_t)(1u << bits) - (int32_t)remaining[len];
                    unsigned l = len;
                    while (free_entries > 0 && bits < cap) {
                        bits++;
                        l++;
                        free_entries = 2 * free_entries - (int32_t)remaining[l];
                    }
                }
                code_entry *sub = allocate_table(bits);
                if (!sub) {
                    free_code_table(primary);
                    return DECODE_NO_MEMORY;
                }
                header_of(sub)->next = header_of(primary)->next; /* chain behind the primary table */
                header_of(primary)->next = header_of(sub);
                entry->op = (uint8_t)(OP_LINK + bits);
                entry->bits = (uint8_t)level_bits;
                *link = sub;
            }
            start += level_bits;
            level_bits = entry->op - OP_LINK;
            level = *link;
        }

        code_entry fill;
        if (symbol < simple) {
            fill.op = symbol < END_OF_BLOCK_SYMBOL ? OP_LITERAL : OP_END_OF_BLOCK;
            fill.value = (uint16_t)symbol;
        } else {
            fill.op = extras[symbol - simple];
            fill.value = bases[symbol - simple];
        }
        fill.bits = (uint8_t)(len - start);
        unsigned step = 1u << (len - start);
        for (unsigned index = (code >> start) & (step - 1); index < (1u << level_bits); index += step)
            level[index] = fill;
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

    *table = primary;
    *width_used = width;
    if (left == 0 || longest == 1)
        return DECODE_OK;
    return 1; /* incomplete */
}

/* ---- Codes -------------------------------------------------------------------------- */

/*
 * Decodes one symbol byte-at-a-time: needs `width` bits, looks them up and
 * follows links into subtables. Returns the final entry with its bits
 * dropped, or nullptr with *result set (invalid code, cancel, end of input).
 */
static const code_entry *decode_symbol(const code_entry *table, unsigned width, int16_t *result)
{
    unsigned available; /* real input bits among the ones looked at */
    *result = need_lookup_bits(width, &available);
    if (*result)
        return nullptr;
    const code_entry *level = table;
    unsigned level_bits = width;
    const code_entry *entry = &level[peek_bits(width)];
    while (entry->op > OP_LITERAL) {
        if (entry->op == OP_INVALID || entry->bits > available) {
            *result = DECODE_BAD_DATA;
            return nullptr;
        }
        unsigned bits = entry->op - OP_LINK;
        drop_bits(entry->bits);
        *result = need_lookup_bits(bits, &available);
        if (*result)
            return nullptr;
        level = link_of(level, level_bits, entry);
        level_bits = bits;
        entry = &level[peek_bits(bits)];
    }
    if (entry->bits > available) {
        *result = DECODE_BAD_DATA; /* the code runs past the end of the input */
        return nullptr;
    }
    drop_bits(entry->bits);
    return entry;
}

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

/* Copies a match inside the window when its source does not wrap, without
 * writing a byte beyond the copy's end: what lies there is older output that
 * a distance of nearly the window's size may still read. Short copies use
 * two overlapping words, loaded before they are stored. */
static inline void copy_near(uint8_t *dest, unsigned length, unsigned distance)
{
    const uint8_t *src = dest - distance;
    if (distance >= length) {
        /* Source and destination do not overlap. */
        if (length >= 8) {
            if (length <= 16) {
                uint64_t a, b;
                memcpy(&a, src, 8);
                memcpy(&b, src + length - 8, 8);
                memcpy(dest, &a, 8);
                memcpy(dest + length - 8, &b, 8);
                return;
            }
            memcpy(dest, src, length);
            return;
        }
        if (length >= 4) {
            uint32_t a, b;
            memcpy(&a, src, 4);
            memcpy(&b, src + length - 4, 4);
            memcpy(dest, &a, 4);
            memcpy(dest + length - 4, &b, 4);
            return;
        }
        uint16_t a, b; /* length 3 */
        memcpy(&a, src, 2);
        memcpy(&b, src + length - 2, 2);
        memcpy(dest, &a, 2);
        memcpy(dest + length - 2, &b, 2);
        return;
    }
    if (distance >= 8) {
        /* Eight bytes at a time: each piece's source is at least eight
         * bytes back, so it is already written. The last piece overlaps
         * the one before and rewrites the same bytes. */
        unsigned i = 0;
        for (; i + 8 < length; i += 8)
            copy8(dest + i, src + i);
        copy8(dest + length - 8, src + length - 8);
    } else if (distance == 1) {
        memset(dest, src[0], length);
    } else {
        for (unsigned i = 0; i < length; i++)
            dest[i] = src[i];
    }
}

/* How decode_codes_fast stopped */
#define FAST_END_OF_BLOCK 0
#define FAST_BAD_DATA 1
#define FAST_SLOW_PATH 2

/* Room the fast loop keeps in the window: more than the five literals or
 * the longest copy of one turn. */
#define FAST_OUTPUT_ROOM (MAX_MATCH + 2)

/*
 * The fast loop of decode_codes: runs while at least eight bytes are left in
 * the input chunk and FAST_OUTPUT_ROOM bytes in the window. The bit buffer is
 * topped up to 56 bits or more from the chunk, a whole byte at a time, which
 * holds three literal codes (15 bits each at most), or the longest
 * literal/length code with its extra bits and the longest distance code with
 * its extra bits (15 + 5 + 15 + 13 bits). A lookup is only a peek: a symbol
 * whose bits are not all at hand leaves the loop before anything of it is
 * used.
 *
 * Used only when the distance width is at most one more than the literal
 * width: then each need of the format's reader within the block reaches no
 * further than the next literal/length lookup's, and the reach of the
 * end-of-block lookup alone fixes how many bytes that reader holds when the
 * block ends.
 */
static int decode_codes_fast(const code_entry *literals, const code_entry *distances, unsigned literal_width,
                             unsigned distance_width)
{
    const uint8_t *in = input_buffer;
    unsigned index = input_index;
    const unsigned entry_index = index;
    const unsigned count = input_count;
    uint64_t bits = bit_buffer;
    unsigned have = bit_count;
    unsigned fill = window_fill;
    uint8_t *out = window;
    const uint64_t literal_mask = ((uint64_t)1 << literal_width) - 1;
    const uint64_t distance_mask = ((uint64_t)1 << distance_width) - 1;
    const bool narrow_literals = literal_width <= 9; /* five literals fit into one refill */
    int how = FAST_SLOW_PATH;

#define FAST_REFILL()                                                                                                 \
    do {                                                                                                              \
        bits |= load_le64(in + index) << have;                                                                        \
        index += (63 - have) >> 3;                                                                                    \
        have |= 56;                                                                                                   \
    } while (0)
#define FAST_DROP(n)                                                                                                  \
    do {                                                                                                              \
        bits >>= (n);                                                                                                 \
        have -= (n);                                                                                                  \
    } while (0)

#define FAST_ROOM_LEFT() (index + 8 <= count && fill <= DECODE_WINDOW_SIZE - FAST_OUTPUT_ROOM)

    if (!FAST_ROOM_LEFT())
        goto done;
    FAST_REFILL();
    const code_entry *entry;
    entry = &literals[bits & literal_mask];
    for (;;) {
        /* Here `entry` is the peeked lookup of the next symbol, with at
         * least 56 bits at hand. */
        if (entry->op == OP_LITERAL) {
            /* Several literals on one refill. A literal found in the primary
             * table uses at most literal_width bits, and each lookup is made
             * with at least that many at hand: three for any width up to 15
             * (56 - 15 - 15 >= 15), five for a width up to 9 (56 - 4 * 9 >= 9
             * before the fifth lookup). */
            FAST_DROP(entry->bits);
            out[fill++] = (uint8_t)entry->value;
            entry = &literals[bits & literal_mask];
            if (entry->op == OP_LITERAL) {
                FAST_DROP(entry->bits);
                out[fill++] = (uint8_t)entry->value;
                entry = &literals[bits & literal_mask];
                if (entry->op == OP_LITERAL) {
                    FAST_DROP(entry->bits);
                    out[fill++] = (uint8_t)entry->value;
                    if (narrow_literals) {
                        entry = &literals[bits & literal_mask];
                        if (entry->op != OP_LITERAL)
                            goto literal_run_ended;
                        FAST_DROP(entry->bits);
                        out[fill++] = (uint8_t)entry->value;
                        entry = &literals[bits & literal_mask];
                        if (entry->op != OP_LITERAL)
                            goto literal_run_ended;
                        FAST_DROP(entry->bits);
                        out[fill++] = (uint8_t)entry->value;
                    }
                    if (!FAST_ROOM_LEFT())
                        goto done;
                    FAST_REFILL();
                    entry = &literals[bits & literal_mask];
                    continue;
                }
            }
        literal_run_ended:
            /* Something else follows: top the buffer up for it (the peeked
             * low bits stay as they are). */
            if (!FAST_ROOM_LEFT())
                goto done;
            FAST_REFILL();
        }

        const unsigned have_at_lookup = have;
        unsigned reach = literal_width; /* bits the format's reader needs for this lookup */
        const code_entry *level = literals;
        unsigned level_bits = literal_width;
        while (entry->op > OP_LITERAL) {
            if (entry->op == OP_INVALID) {
                how = FAST_BAD_DATA;
                goto done;
            }
            unsigned k = entry->op - OP_LINK;
            FAST_DROP(entry->bits);
            reach += k;
            level = link_of(level, level_bits, entry);
            level_bits = k;
            entry = &level[bits & ((1u << k) - 1)];
        }
        if (entry->op == OP_LITERAL) {
            FAST_DROP(entry->bits);
            out[fill++] = (uint8_t)entry->value;
            if (!FAST_ROOM_LEFT())
                goto done;
            FAST_REFILL();
            entry = &literals[bits & literal_mask];
            continue;
        }
        if (entry->op == OP_END_OF_BLOCK) {
            /* The format's reader needed `reach` bits from the lookup's start;
             * whole bytes beyond them are held ahead of it, though never more
             * than were taken ahead before this loop and in it. */
            unsigned beyond = (have_at_lookup - reach) / 8;
            unsigned ahead = prefetched + (index - entry_index);
            prefetched = ahead < beyond ? ahead : beyond;
            FAST_DROP(entry->bits);
            how = FAST_END_OF_BLOCK;
            goto sync;
        }

        /* Length, then distance. */
        FAST_DROP(entry->bits);
        unsigned length = entry->value + (unsigned)(bits & ((1u << entry->op) - 1));
        FAST_DROP(entry->op);

        entry = &distances[bits & distance_mask];
        level = distances;
        level_bits = distance_width;
        while (entry->op > OP_LITERAL) {
            if (entry->op == OP_INVALID) {
                how = FAST_BAD_DATA;
                goto done;
            }
            unsigned k = entry->op - OP_LINK;
            FAST_DROP(entry->bits);
            level = link_of(level, level_bits, entry);
            level_bits = k;
            entry = &level[bits & ((1u << k) - 1)];
        }
        if (entry->op > OP_EXTRA_MAX) {
            how = FAST_BAD_DATA; /* cannot come from a distance table; refused all the same */
            goto done;
        }
        FAST_DROP(entry->bits);
        unsigned distance = entry->value + (unsigned)(bits & ((1u << entry->op) - 1));
        FAST_DROP(entry->op);

        /* Look the next symbol up while the copy is made. */
        const code_entry *next = nullptr;
        if (index + 8 <= count) {
            FAST_REFILL();
            next = &literals[bits & literal_mask];
        }
        if (distance <= fill) {
            copy_near(out + fill, length, distance);
            fill += length;
        } else {
            window_fill = (uint16_t)fill;
            copy_match(length, distance); /* no flush: the copy fits into the window */
            fill = window_fill;
        }
        if (!next || fill > DECODE_WINDOW_SIZE - FAST_OUTPUT_ROOM)
            goto done;
        entry = next;
    }
#undef FAST_ROOM_LEFT
#undef FAST_REFILL
#undef FAST_DROP
done:
    /* Mid-block (or on an error): the bytes taken ahead are at most those
     * taken before and in this loop, and at most what the buffer holds; the
     * next literal/length need of the byte-at-a-time path settles the count. */
    {
        unsigned ahead = prefetched + (index - entry_index);
        if (ahead > have / 8)
            ahead = have / 8;
        prefetched = ahead;
    }
sync:
    if (have < 64)
        bits &= ((uint64_t)1 << have) - 1;
    bit_buffer = bits;
    bit_count = have;
    input_index = (uint16_t)index;
    window_fill = (uint16_t)fill;
    return how;
}

/*
 * Decodes literals and copies until the end of the block. Returns 0 at the
 * end of block, 1 for an invalid code, a cancel or the end of the input.
 */
static int16_t decode_codes(const code_entry *literals, const code_entry *distances, unsigned literal_width,
                            unsigned distance_width)
{
    if (!literals)
        literals = empty_code_table;
    if (!distances)
        distances = empty_code_table;
    const bool fast = distance_width <= literal_width + 1;

    for (;;) {
        if (fast && !cancel_requested && input_index + 8u <= input_count &&
            window_fill <= DECODE_WINDOW_SIZE - FAST_OUTPUT_ROOM) {
            int how = decode_codes_fast(literals, distances, literal_width, distance_width);
            if (how == FAST_END_OF_BLOCK)
                return DECODE_OK;
            if (how == FAST_BAD_DATA)
                return DECODE_BAD_DATA;
        }

        /* One symbol the byte-at-a-time way. */
        int16_t result;
        const code_entry *entry = decode_symbol(literals, literal_width, &result);
        if (!entry)
            return DECODE_BAD_DATA;
        if (entry->op == OP_LITERAL) {
            put_byte((uint8_t)entry->value);
            continue;
        }
        if (entry->op == OP_END_OF_BLOCK)
            return DECODE_OK;

        if (need_bits(entry->op))
            return DECODE_BAD_DATA;
        unsigned length = entry->value + peek_bits(entry->op);
        drop_bits(entry->op);

        entry = decode_symbol(distances, distance_width, &result);
        if (!entry)
            return DECODE_BAD_DATA;
        if (entry->op > OP_EXTRA_MAX)
            return DECODE_BAD_DATA; /* cannot come from a distance table */
        if (need_bits(entry->op))
            return DECODE_BAD_DATA;
        unsigned distance = entry->value + peek_bits(entry->op);
        drop_bits(entry->op);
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
        memcpy(window + window_fill, input_buffer + input_index, run);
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
static int16_t decode_and_release(code_entry *literals, code_entry *distances, unsigned literal_width,
                                  unsigned distance_width)
{
    int16_t result = decode_codes(literals, distances, literal_width, distance_width) ? DECODE_BAD_DATA : DECODE_OK;
    free_code_table(literals);
    free_code_table(distances);
    return result;
}

/* A block with the fixed codes of RFC 1951, 3.2.6, built afresh each time. */
static int16_t decode_fixed_block(void)
{
    uint8_t lengths[MAX_LITERAL_CODES];
    code_entry *literals, *distances;
    unsigned literal_width, distance_width;

    memset(lengths, 8, 144);
    memset(lengths + 144, 9, 256 - 144);
    memset(lengths + 256, 7, 280 - 256);
    memset(lengths + 280, 8, MAX_LITERAL_CODES - 280);
    int16_t result = build_code_table(lengths, MAX_LITERAL_CODES, FIRST_LENGTH_SYMBOL, length_base, length_extra,
                                      LITERAL_WIDTH_FIXED, &literals, &literal_width);
    if (result) {
        free_code_table(literals);
        return result;
    }

    /* Format notes: the fixed distance code has 30 codes of five bits and
     * leaves codes 30 and 31 free; it is incomplete, accepted, and those two
     * codes decode as invalid. */
    memset(lengths, 5, MAX_DISTANCE_CODES);
    result = build_code_table(lengths, MAX_DISTANCE_CODES, 0, distance_base, distance_extra, DISTANCE_WIDTH_FIXED,
                              &distances, &distance_width);
    if (result > 1) {
        free_code_table(literals);
        free_code_table(distances);
        return result;
    }

    return decode_and_release(literals, distances, literal_width, distance_width);
}

/* Reads the literal/length and distance code lengths of a dynamic block
 * through the code-length code into `lengths`. */
static int16_t read_code_lengths(const code_entry *table, unsigned width, uint8_t *lengths, unsigned total)
{
    unsigned index = 0;
    unsigned previous = 0; /* the length symbol 16 repeats; 0 before the first */

    while (index < total) {
        int16_t result;
        const code_entry *entry = decode_symbol(table, width, &result);
        if (!entry)
            return DECODE_BAD_DATA;
        unsigned symbol = entry->value;
        if (symbol < 16) {
            lengths[index++] = (uint8_t)symbol;
            previous = symbol;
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
    code_entry *table, *literals, *distances;
    unsigned width, literal_width, distance_width;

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
    int16_t result = build_code_table(code_lengths, CODE_LENGTH_CODES, CODE_LENGTH_CODES, nullptr, nullptr,
                                      CODE_LENGTH_WIDTH, &table, &width);
    if (result) {
        free_code_table(table); /* an incomplete code-length code is refused */
        return result;
    }
    result = read_code_lengths(table ? table : empty_code_table, width, lengths, literal_count + distance_count);
    free_code_table(table);
    if (result)
        return result;

    result = build_code_table(lengths, literal_count, FIRST_LENGTH_SYMBOL, length_base, length_extra,
                              LITERAL_WIDTH_DYNAMIC, &literals, &literal_width);
    if (result) {
        free_code_table(literals);
        return result;
    }
    result = build_code_table(lengths + literal_count, distance_count, 0, distance_base, distance_extra,
                              DISTANCE_WIDTH_DYNAMIC, &distances, &distance_width);
    if (result) {
        free_code_table(literals);
        free_code_table(distances);
        return result;
    }

    return decode_and_release(literals, distances, literal_width, distance_width);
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
        pump_messages(1);
        int16_t result = decode_block(&last);
        if (result)
            return result; /* the window's unwritten bytes are dropped */
    } while (!last && !cancel_requested && !disk_full);
    flush_window();
    return DECODE_OK;
}
