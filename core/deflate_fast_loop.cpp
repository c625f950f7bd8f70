/*
 * deflate_fast_loop.cpp: the fast loop, which decodes the bulk of a
 * block's literals and copies through the wide tables of packed entries
 * while enough bytes are left in the input chunk, taking up to eight bytes
 * at a time straight from it into a 64-bit bit buffer. It is built twice,
 * once for processors with BMI2, and picked when a block begins.
 *
 * Running it changes nothing the rest of the program can observe, because:
 *   - it never reads past the chunk and never calls the chunk reader, so
 *     every refill happens where the format's reader makes it;
 *   - cancel_requested can only change inside a call that dispatches
 *     messages: the pump before each block, or a refill that brings up the
 *     disk prompt. A block that starts with the flag already set is decoded
 *     by the format's reader alone, so it ends at its first fetch;
 *   - bytes taken ahead of the format's reader are counted (prefetched), so
 *     that after the fast loop that reader knows which fetches it would
 *     still make; the fast loop leaves every end of block and every code it
 *     cannot decode (an invalid one) to it;
 *   - it writes whole words, and so beyond the bytes it decodes, but only
 *     into the output half and the slack behind it, where nothing is
 *     decoded yet; when it has filled the output half, the half is written
 *     before anything further is fetched.
 */
#include "deflate_internal.h"

#include <cstring>

#include "archive_stream.h"

int decode_loop_choice = DECODE_LOOP_AUTO;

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
 *
 * Each lookup waits for the one before it: the time of a copy is mostly the
 * chain of a literal/length lookup, its distance lookup and the next
 * literal/length lookup. With BMI2 (and BMI1, which processors with BMI2
 * have) the index of the lookup after an entry is extracted from the bits
 * before that entry is consumed, with the entry itself as the extraction's
 * operand (see the entries' bits 8-15), one instruction where a shift and a
 * mask would be two.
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

/* The index of the lookup that follows an entry: as many bits as the
 * entry's bits 8-15 say, of `before` (the bits before the entry was
 * consumed) from bit `entry & 0xFF` up. `after` is `before` once consumed
 * and `mask` the next table's index mask, which the generic loop uses. */
template <bool bmi2>
static ALWAYS_INLINE uint64_t next_index(uint64_t before, uint64_t after, uint64_t entry, uint64_t mask)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if constexpr (bmi2) {
        uint64_t result;
        __asm__("bextr %2, %1, %0" : "=r"(result) : "r"(before), "r"(entry));
        return result;
    }
#endif
    (void)before;
    (void)entry;
    return after & mask;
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
    const uint32_t *const lit = literal_entries(literals);
    const uint64_t *const dist = distance_entries(distances);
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
        have -= (uint32_t)(e);                                                                                        \
    } while (0)
/* A length or a distance: its base and the extra bits above its code,
 * from the bits before its entry was consumed. */
#define FAST_LENGTH(saved, e)                                                                                         \
    ((((e) >> ENTRY_VALUE_SHIFT) & ENTRY_LENGTH_MASK) +                                                               \
     (unsigned)(low_bits<bmi2>((saved), (uint8_t)(e)) >> (((e) >> ENTRY_LENGTH_CODE_SHIFT) & 63)))
#define FAST_DISTANCE(saved, e)                                                                                       \
    ((unsigned)((e) >> DISTANCE_ENTRY_VALUE_SHIFT) +                                                                  \
     (unsigned)(low_bits<bmi2>((saved), (uint8_t)(e)) >> (((e) >> DISTANCE_ENTRY_CODE_SHIFT) & 63)))
/* The subtable entry a link leads to, once the link is consumed. */
#define FAST_SUBTABLE(table, start, e) (table)[(start) + (unsigned)low_bits<bmi2>(bits, ((e) >> 8) & 15)]
/* A literal entry: its byte out, and the lookup after it. */
#define FAST_LITERAL_STEP()                                                                                           \
    do {                                                                                                              \
        const uint64_t before = bits;                                                                                 \
        FAST_CONSUME(entry);                                                                                          \
        *out++ = (uint8_t)(entry >> ENTRY_VALUE_SHIFT);                                                               \
        entry = lit[next_index<bmi2>(before, bits, entry, lit_mask)];                                                 \
    } while (0)

    FAST_REFILL();
    uint32_t entry = lit[bits & lit_mask];
    while (in <= in_limit && out < out_limit) {
        /* Here `entry` is the lookup of the next code, made with at least
         * the primary width at hand, and 56 bits or more are at hand. */
        const uint64_t bits_at_code = bits;
        const uint32_t have_at_code = have;
        if (entry & ENTRY_LITERAL) {
            FAST_LITERAL_STEP();
            if (entry & ENTRY_LITERAL) {
                FAST_LITERAL_STEP();
                if (entry & ENTRY_LITERAL) {
                    FAST_LITERAL_STEP();
                    if (entry & ENTRY_LITERAL)
                        FAST_LITERAL_STEP();
                }
            }
            FAST_REFILL();
            continue;
        }

        uint64_t saved = bits;
        FAST_CONSUME(entry);
        uint64_t d;
        if (LIKELY(!(entry & ENTRY_EXCEPTIONAL))) {
            d = dist[next_index<bmi2>(saved, bits, entry, dist_mask)];
        } else {
            if (!(entry & ENTRY_LINK)) {
                bits = bits_at_code; /* end of block or an invalid code: the format's reader takes it */
                have = have_at_code;
                break;
            }
            entry = FAST_SUBTABLE(lit, (entry >> ENTRY_VALUE_SHIFT) & ENTRY_VALUE_MASK, entry);
            if (UNLIKELY(entry & ENTRY_EXCEPTIONAL)) {
                bits = bits_at_code;
                have = have_at_code;
                break;
            }
            saved = bits;
            FAST_CONSUME(entry);
            if (entry & ENTRY_LITERAL) {
                *out++ = (uint8_t)(entry >> ENTRY_VALUE_SHIFT);
                entry = lit[bits & lit_mask];
                FAST_REFILL();
                continue;
            }
            d = dist[bits & dist_mask];
        }

        /* A length, then its distance. An invalid distance code puts the
         * length code back for the format's reader. */
        const unsigned length = FAST_LENGTH(saved, entry);
        if (UNLIKELY(d & ENTRY_EXCEPTIONAL)) {
            if (d & ENTRY_LINK) {
                FAST_CONSUME(d);
                d = FAST_SUBTABLE(dist, (unsigned)(d >> DISTANCE_ENTRY_VALUE_SHIFT), d);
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
        const unsigned distance = FAST_DISTANCE(saved, d);
        entry = lit[next_index<bmi2>(saved, bits, d, lit_mask)];
        FAST_REFILL();
        copy_match_fast(out, length, distance);
        out += length;
    }
#undef FAST_LITERAL_STEP
#undef FAST_SUBTABLE
#undef FAST_DISTANCE
#undef FAST_LENGTH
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

static void decode_fast_generic(const code_table *literals, const code_table *distances)
{
    decode_fast_body<false>(literals, distances);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define HAVE_BMI2_LOOP 1
/* The same loop for processors with BMI2 (and BMI1), whose shifts by a
 * register and bit extractions take one instruction each. */
__attribute__((target("bmi,bmi2"))) static void decode_fast_bmi2(const code_table *literals,
                                                             const code_table *distances)
{
    decode_fast_body<true>(literals, distances);
}
#endif

fast_loop *chosen_fast_loop(void)
{
    switch (decode_loop_choice) {
    case DECODE_LOOP_READER_ONLY:
        return nullptr;
    case DECODE_LOOP_GENERIC:
        return decode_fast_generic;
    default:
#ifdef HAVE_BMI2_LOOP
        if (w16_processor_has_bmi2())
            return decode_fast_bmi2;
#endif
        return decode_fast_generic;
    }
}
