/*
 * output_test.cpp: what the decoder writes, and when it stops: whole
 * windows, a full disk (W16_FAULTS write_limit), a cancel at the pump or
 * before the call, how far the format's reader has fetched when a block
 * begins, and the window's content carried from member to member.
 */
#include "decoder_fixture.h"

/* A stored block of exactly one window, then a final empty block. */
static Bytes one_window_then_empty(const Bytes &data)
{
    BitWriter w;
    w.stored(false, data);
    w.stored(true, {});
    return w.bytes;
}

TEST_F(DecoderTest, AFullWindowIsWrittenDuringItsBlockAndTheFinalFlushWritesNothing)
{
    Bytes data = random_bytes(DECODE_WINDOW_SIZE, 31);

    /* Exactly as much room as the window: no write comes up short, so the
     * final flush wrote nothing. */
    set_faults("write_limit=32768:*OUT.BIN");
    DecodeRun run = decode(one_window_then_empty(data));
    EXPECT_EQ(run.result, DECODE_OK);
    EXPECT_EQ(disk_full, 0);
    EXPECT_EQ(run.output, data);
    EXPECT_EQ(pump_calls, 2);

    /* No room: the window's write during the first block comes up short,
     * so the decoder stops at that block's end without starting the next. */
    disk_full = 0;
    pump_calls = 0;
    set_faults("write_limit=0:*OUT.BIN");
    run = decode(one_window_then_empty(data));
    EXPECT_EQ(run.result, DECODE_OK);
    EXPECT_EQ(disk_full, 1);
    EXPECT_TRUE(run.output.empty());
    EXPECT_EQ(pump_calls, 1);
}

TEST_F(DecoderTest, AShortWriteStopsAtTheEndOfTheBlockWithResultZero)
{
    /* Two stored blocks of 65,535 bytes: the first window's write comes up
     * short while the first block is read from its second chunk; decoding
     * goes on to that block's end, in the third chunk, and stops there. */
    Bytes first = random_bytes(65535, 32), second = random_bytes(65535, 33);
    BitWriter w;
    w.stored(false, first);
    w.stored(true, second);
    set_faults("write_limit=100:*OUT.BIN");
    DecodeRun run = decode(w.bytes);
    EXPECT_EQ(run.result, DECODE_OK);
    EXPECT_EQ(disk_full, 1);
    EXPECT_EQ(pump_calls, 1);
    EXPECT_EQ(run.output, Bytes(first.begin(), first.begin() + 100));
    EXPECT_EQ(stream_pos, 3u * STREAM_CHUNK_SIZE);
    EXPECT_EQ(member_remaining, w.bytes.size() - 3u * STREAM_CHUNK_SIZE);
}

TEST_F(DecoderTest, AShortWriteInAMemberFromZlibKeepsWhatWasWritten)
{
    Bytes data = sample_text(300000, 34);
    set_faults("write_limit=50000:*OUT.BIN");
    DecodeRun run = decode(zlib_raw(data, 6, Z_DEFAULT_STRATEGY, 15));
    EXPECT_EQ(run.result, DECODE_OK);
    EXPECT_EQ(disk_full, 1);
    EXPECT_EQ(run.output, Bytes(data.begin(), data.begin() + 50000));
}

TEST_F(DecoderTest, ACancelBeforeTheCallEndsItAtTheFirstFetch)
{
    Bytes packed = zlib_raw(sample_text(200000, 35), 6, Z_DEFAULT_STRATEGY, 15);
    cancel_requested = 1;
    DecodeRun run = decode(packed, 10);
    EXPECT_EQ(run.result, DECODE_BAD_DATA);
    EXPECT_TRUE(run.output.empty());
    EXPECT_EQ(pump_calls, 1);
    EXPECT_EQ(stream_pos, 10u + STREAM_CHUNK_SIZE); /* one chunk read for the one fetch */
    EXPECT_EQ(input_index, 1);
}

TEST_F(DecoderTest, ACancelAtTheSecondPumpKeepsTheWindowsWrittenBefore)
{
    /* Block one: 40,000 bytes, one window written while it is decoded. */
    Bytes first = sample_text(40000, 36);
    BitWriter w;
    w.stored(false, first);
    w.header(true, 1);
    w.fixed_symbol('x');
    w.fixed_symbol(256);
    pump_hook = [](int call) {
        if (call == 2)
            cancel_requested = 1;
    };
    DecodeRun run = decode(w.bytes);
    EXPECT_EQ(run.result, DECODE_BAD_DATA);
    EXPECT_EQ(run.output, Bytes(first.begin(), first.begin() + DECODE_WINDOW_SIZE));
    EXPECT_EQ(pump_calls, 2);
}

/* Where the end of block of the first block lies in prefetch_probe. */
enum EndOfBlock {
    EOB_SHORT,          /* one bit, looked up through nine */
    EOB_IN_SUBTABLE     /* ten bits, in a two-bit subtable of the nine-bit table */
};

/*
 * A cancel seen at the pump ends the next block at its first byte fetch, not
 * before: a block that fits into the bits the reader already holds still
 * decodes. The first block is a dynamic one whose end-of-block code is one
 * bit long while its lookup needs nine, so the reader holds 15 bits when it
 * ends; a fixed block of header and end-of-block (10 bits) then needs no
 * fetch, one with two literals more (26 bits) does. With trailing bytes in
 * the member, the first block runs through the fast loop that takes bytes
 * ahead; without them, byte by byte.
 *
 * With EOB_IN_SUBTABLE the end of block is instead 10 bits long and ends on
 * a byte boundary, sharing its first nine bits with two codes of 11 bits:
 * the reader's lookup of it reaches one bit further, into the next byte.
 * *eob_start receives the bit at which the end of block begins.
 */
static Bytes prefetch_probe(bool short_second_block, Bytes *expected, EndOfBlock eob = EOB_SHORT,
                            uint64_t *eob_start = nullptr)
{
    std::vector<uint8_t> lit(257, 0);
    unsigned eob_length;
    if (eob == EOB_SHORT) {
        eob_length = 1;
        for (int i = 0; i < 8; i++)
            lit['A' + i] = (uint8_t)(2 + i); /* A 2 bits, B 3, ... H 9 */
        lit['I'] = 9;
    } else {
        eob_length = 10;
        for (int i = 0; i < 9; i++)
            lit['A' + i] = (uint8_t)(1 + i); /* A 1 bit, B 2, ... I 9 */
        lit['J'] = 11;
        lit['K'] = 11;
    }
    lit[256] = (uint8_t)eob_length;
    std::vector<uint8_t> all = lit;
    all.push_back(0); /* no distance code */

    /* Code lengths of the literal code, each sent as itself. */
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<uint8_t> cl(19, 4);
    for (int s = 13; s < 19; s++)
        cl[s] = 5;
    auto codes_of = [](const std::vector<uint8_t> &lengths) {
        unsigned count[17] = {0};
        for (uint8_t l : lengths)
            count[l]++;
        count[0] = 0;
        uint32_t next[17] = {0}, code = 0;
        for (int b = 1; b <= 16; b++) {
            code = (code + count[b - 1]) << 1;
            next[b] = code;
        }
        std::vector<uint32_t> codes(lengths.size(), 0);
        for (size_t i = 0; i < lengths.size(); i++)
            if (lengths[i])
                codes[i] = next[lengths[i]]++;
        return codes;
    };
    std::vector<uint32_t> cl_codes = codes_of(cl), lit_codes = codes_of(lit);

    BitWriter w;
    w.header(false, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(15, 4);
    for (unsigned s : order)
        w.bits(cl[s], 3);
    for (uint8_t l : all)
        w.code(cl_codes[l], cl[l]);
    expected->clear();
    /* Literals, then two-bit codes (and one three-bit code) until the end
     * of block begins (EOB_SHORT) or ends (EOB_IN_SUBTABLE) on a byte
     * boundary. */
    const uint8_t two = eob == EOB_SHORT ? 'A' : 'B', three = eob == EOB_SHORT ? 'B' : 'C';
    for (int i = 0; i < 200; i++) {
        w.code(lit_codes[two], 2);
        expected->push_back(two);
    }
    unsigned end = eob == EOB_SHORT ? 0 : eob_length;
    if ((w.position + end) % 2 == 1) {
        w.code(lit_codes[three], 3);
        expected->push_back(three);
    }
    while ((w.position + end) % 8 != 0) {
        w.code(lit_codes[two], 2);
        expected->push_back(two);
    }
    if (eob_start)
        *eob_start = w.position;
    w.code(lit_codes[256], eob_length);

    w.header(true, 1);
    if (!short_second_block) {
        w.fixed_symbol('x');
        w.fixed_symbol('y');
    }
    w.fixed_symbol(256);
    return w.bytes;
}

TEST_F(DecoderTest, ACancelAtThePumpEndsTheNextBlockAtItsFirstFetchOnly)
{
    struct Case {
        bool short_second_block;
        size_t trailing;
        int16_t result;
    } cases[] = {
        {true, 0, DECODE_OK}, {true, 64, DECODE_OK}, {false, 0, DECODE_BAD_DATA}, {false, 64, DECODE_BAD_DATA}};
    for (const DecodingLoop &loop : decoding_loops()) {
        decode_loop_choice = loop.choice;
        for (const Case &c : cases) {
            Bytes expected;
            Bytes member = prefetch_probe(c.short_second_block, &expected);
            cancel_requested = 0;
            pump_calls = 0;
            pump_hook = [](int call) {
                if (call == 2)
                    cancel_requested = 1;
            };
            DecodeRun run = decode_padded(member, Bytes(c.trailing, 0));
            SCOPED_TRACE(std::string(c.short_second_block ? "short" : "long") + " second block, trailing " +
                         std::to_string(c.trailing) + ", " + loop.name);
            EXPECT_EQ(run.result, c.result);
            EXPECT_EQ(pump_calls, 2);
            if (c.result == DECODE_OK) {
                EXPECT_EQ(run.output, expected);
            } else {
                EXPECT_TRUE(run.output.empty());
            }
        }
    }
    decode_loop_choice = DECODE_LOOP_AUTO;
    /* Without a cancel both decode whole. */
    pump_hook = nullptr;
    cancel_requested = 0;
    Bytes expected;
    DecodeRun run = decode_padded(prefetch_probe(false, &expected), Bytes(64, 0));
    expected.push_back('x');
    expected.push_back('y');
    EXPECT_EQ(run.result, DECODE_OK);
    EXPECT_EQ(run.output, expected);
}

TEST_F(DecoderTest, ADistanceBeforeTheMemberStartReadsTheEarlierWindow)
{
    /* The first member fills the window and 100 bytes more, so the window
     * holds its bytes 32,768-32,867 at 0-99 and its bytes 100-32,767 above. */
    Bytes earlier = random_bytes(DECODE_WINDOW_SIZE + 100, 37);
    BitWriter first;
    first.stored(true, earlier);
    ASSERT_EQ(decode(first.bytes).output, earlier);

    BitWriter w;
    w.header(true, 1);
    for (int i = 0; i < 10; i++)
        w.fixed_symbol('0' + i);
    w.fixed_copy(15, 20);     /* from window index 32,758: the end, then our own start */
    w.fixed_copy(4, 32768);   /* from index 25: the first member's bytes, from its second window */
    w.fixed_symbol(256);
    Bytes expected = text_bytes("0123456789");
    for (size_t i = 32758; i < 32768; i++)
        expected.push_back(earlier[i]);
    for (size_t i = 0; i < 5; i++)
        expected.push_back(expected[i]);
    for (size_t i = 32768 + 25; i < 32768 + 29; i++)
        expected.push_back(earlier[i]);
    DecodeRun run = decode(w.bytes);
    EXPECT_EQ(run.result, DECODE_OK);
    EXPECT_EQ(run.output, expected);
}

/*
 * How far the format's reader has fetched when the second block begins: its
 * last lookup, the end of block's, reaches nine bits from the code's start,
 * or for a code in a subtable of the reader's table the bits of that
 * subtable too, and the reader fetches whole bytes. Both probes reach one
 * byte beyond the end of block's own bits.
 */
TEST_F(DecoderTest, TheReaderFetchesAsFarAsItsLookupsReach)
{
    struct Case {
        const char *name;
        EndOfBlock eob;
        unsigned reach; /* bits the reader's lookup of the end of block needs */
    } cases[] = {{"end of block in the primary table", EOB_SHORT, 9}, {"end of block in a subtable", EOB_IN_SUBTABLE, 11}};
    for (const Case &c : cases) {
        Bytes expected;
        uint64_t eob_start = 0;
        Bytes member = prefetch_probe(true, &expected, c.eob, &eob_start);
        decode_loop_choice = DECODE_LOOP_READER_ONLY;
        std::vector<uint32_t> fetched;
        pump_hook = [&](int) { fetched.push_back(stream_pos - (input_count - input_index)); };
        DecodeRun run = decode(member);
        EXPECT_EQ(run.result, DECODE_OK) << c.name;
        EXPECT_EQ(run.output, expected) << c.name;
        EXPECT_EQ(fetched, (std::vector<uint32_t>{0, (uint32_t)((eob_start + c.reach + 7) / 8)})) << c.name;
    }
}
