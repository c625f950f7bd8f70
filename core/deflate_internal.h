/*
 * deflate_internal.h: what the parts of the Deflate decoder share, and
 * nothing the rest of the program needs.
 *
 * The decoder is five parts, one file each:
 *   deflate_decoder.cpp        the member driver: decode_member, block by
 *                              block, with the pump before each;
 *   deflate_format_reader.cpp  the format's reader: bit input, block
 *                              headers, code lengths, one symbol at a time,
 *                              and the loop over a block's codes;
 *   deflate_fast_loop.cpp      the fast loop (and its BMI2 build), which
 *                              that loop hands the bulk of a block to;
 *   deflate_code_tables.cpp    the standard tables of the format and the
 *                              code tables built from code lengths;
 *   deflate_output_window.cpp  the window buffer: decoded bytes, copies,
 *                              writes of the output half.
 *
 * State, and who writes it: the bit state (bit_buffer, bit_count,
 * prefetched) belongs to the format's reader; the fast loop takes it over
 * while it runs and hands it back. The window (window, window_fill,
 * output_handle) belongs to the output window; the reader and the fast
 * loop put bytes into it. The member driver resets both at the start of
 * every member. The input chunk is the archive stream's (archive_stream.h).
 */
#ifndef I16_DEFLATE_INTERNAL_H
#define I16_DEFLATE_INTERNAL_H

#include "deflate_decoder.h"

#include <cstdint>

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

/* Index bits of the fast loop's primary tables, whatever the code's
 * lengths: shorter codes fill several entries. With at least 8 bits, a code
 * of 15 bits is always reached through one subtable. */
#define TABLE_LITERAL_BITS 11
#define TABLE_DISTANCE_BITS 8

/* What a code's symbols stand for */
#define CODE_LITERALS 0           /* literals, end of block, lengths */
#define CODE_DISTANCES 1
#define CODE_LENGTHS 2            /* the code-length code of a dynamic block */

/*
 * A table entry of the fast loop. Entries of the literal/length code (and
 * of the code-length code) are 32 bits:
 *   bits 0-7    the input bits it consumes: its code's bits and the extra
 *               bits after them (for a link: the primary table's width);
 *   bits 8-15   the index bits of the lookup that follows it: for a
 *               literal, the primary literal/length table's; for a length,
 *               the primary distance table's; for a link, its subtable's.
 *               With bits 0-7 this is the operand of one bit-field
 *               extraction (BEXTR) that takes the next lookup's index from
 *               the bits before this entry is consumed, so that the next
 *               lookup need not wait for the shift that consumes it;
 *   bits 16-28  the value: a literal, a base length in bits 16-24 with its
 *               code's bits alone in bits 25-28 (the extra bits are the
 *               ones above them), a symbol of the code-length code, or
 *               where a link's subtable begins in the allocation;
 *   bits 29-31  flags, below. A literal's flag is the sign bit.
 * Entries of the distance code are 64 bits, for the room a base distance
 * takes beside the same operand:
 *   bits 0-7    the input bits it consumes, as above;
 *   bits 8-15   the index bits of the lookup that follows it: the primary
 *               literal/length table's (for a link, its subtable's);
 *   bits 16-23  its code's bits alone;
 *   bits 29-31  flags, as above;
 *   bits 32-47  the value: a base distance, or where a link's subtable begins.
 * A link consumes the primary table's bits; the entries of its subtable
 * count only the bits after them. An exceptional entry that is not a link is
 * an end of block or an invalid code: the fast loop leaves both to the
 * format's reader.
 */
#define ENTRY_BITS_MASK 0x3F
#define ENTRY_VALUE_SHIFT 16
#define ENTRY_VALUE_MASK 0x1FFF       /* bits 16-28, shifted down */
#define ENTRY_LENGTH_MASK 0x1FF       /* a base length, bits 16-24, shifted down */
#define ENTRY_LENGTH_CODE_SHIFT 25    /* a length's code bits */
#define DISTANCE_ENTRY_CODE_SHIFT 16  /* a distance's code bits */
#define DISTANCE_ENTRY_VALUE_SHIFT 32
#define ENTRY_LITERAL 0x80000000u
#define ENTRY_EXCEPTIONAL 0x40000000u
#define ENTRY_LINK 0x20000000u
#define ENTRY_INVALID ENTRY_EXCEPTIONAL

/*
 * A code's table: what the format's reader decodes with (the codes of each
 * length, the symbols in canonical order, the reach of each), and the fast
 * loop's entries behind it in the same allocation, the primary table first
 * and the subtables after it.
 */
struct code_table {
    const void *entries;                       /* 2^width primary entries, then the subtables */
    unsigned width;                            /* index bits of the primary table */
    unsigned reader_width;                     /* the format reader's lookup width for this code */
    unsigned longest;                          /* longest code length; 0 for an empty code */
    uint16_t count[MAX_CODE_BITS + 1];         /* codes of each length */
    uint16_t symbols[MAX_LITERAL_CODES];       /* the symbols in canonical order */
    uint8_t reach[MAX_LITERAL_CODES];          /* bits the format's reader needs for each of them */
};

/* A code's fast-loop entries: 32-bit ones for literals and lengths and for
 * the code-length code, 64-bit ones for distances. */
inline const uint32_t *literal_entries(const code_table *t) { return static_cast<const uint32_t *>(t->entries); }
inline const uint64_t *distance_entries(const code_table *t) { return static_cast<const uint64_t *>(t->entries); }

/* ---- Code tables (deflate_code_tables.cpp) ------------------------------------ */

/* The standard tables of the format, RFC 1951, 3.2.5: literal/length
 * symbols 257-287 (286 and 287 decode as invalid) and distance symbols 0-29. */
extern const uint16_t length_base[MAX_LITERAL_CODES - FIRST_LENGTH_SYMBOL];
extern const uint8_t length_extra[MAX_LITERAL_CODES - FIRST_LENGTH_SYMBOL];
extern const uint16_t distance_base[MAX_DISTANCE_CODES];
extern const uint8_t distance_extra[MAX_DISTANCE_CODES];

/* An empty code: every code read from it is invalid, found without a fetch. */
extern const code_table empty_code;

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
 */
int16_t build_code_table(const uint8_t *lengths, unsigned n, int kind, unsigned reader_request,
                         unsigned table_request, code_table **table);
/* Releases a code's table (null: nothing). */
void free_code_table(code_table *table);

/* ---- Bit state (deflate_format_reader.cpp) ------------------------------------ */

extern uint64_t bit_buffer;      /* input bits not yet used, next bit lowest; bits above bit_count are 0 */
extern unsigned bit_count;       /* valid bits in bit_buffer */
extern unsigned prefetched;      /* whole bytes at the top of bit_buffer taken ahead of the format's reader */

/* One block: the last-block flag into *last, then the block's codes or
 * bytes into the window. Returns a DECODE_ result (DECODE_BAD_DATA also for
 * a cancel found at a byte fetch and for the end of the input). */
int16_t decode_block(int *last);

/* ---- The fast loop (deflate_fast_loop.cpp) --------------------------------------- */

/* Input bytes the fast loop needs left in the chunk for one turn: two
 * refills of its bit buffer. */
#define FAST_INPUT_MARGIN 16

/* Decodes literals and copies while FAST_INPUT_MARGIN bytes are left in
 * the input chunk and the output half is not full; leaves, always before a
 * literal/length code, at an end of block or an invalid code, with the bit
 * state and window_fill updated (window_fill may then lie beyond a full
 * output half: see flush_full_window). */
typedef void fast_loop(const code_table *literals, const code_table *distances);

/* The fast loop decode_loop_choice asks for, or null for the format's
 * reader alone. */
fast_loop *chosen_fast_loop(void);

/* ---- The output window (deflate_output_window.cpp) -------------------------------- */

/* The output half of the window buffer. */
inline uint8_t *output_half(void) { return window + DECODE_WINDOW_SIZE; }

/* The bytes of the output half become the newest of the ring: they replace
 * the history half's bytes at the same indexes. */
void carry_window(void);

/* The fast loop has run past a full output half into the slack: writes the
 * full half and moves what lies beyond it to the half's start. */
void flush_full_window(void);

/* Puts one decoded byte into the window. */
inline void put_byte(uint8_t byte)
{
    output_half()[window_fill++] = byte;
    if (window_fill == DECODE_WINDOW_SIZE)
        flush_window();
}

/* Copies `length` bytes from `distance` bytes back into the window, writing
 * out each output half as it fills (the format reader's copy). */
void copy_match(unsigned length, unsigned distance);

#endif
