/*
 * decoding_loop_test.cpp: what the decoding loops must keep the same.
 *
 * A block's codes are decoded by a fast loop (built generic and for BMI2)
 * while input and room allow, and by the format's byte-at-a-time reader
 * otherwise. Each test here runs through every loop: the output, the whole
 * 32,768-byte writes, the window carried to the next member (also after an
 * error) and the chunks read by each block must not depend on which loop
 * decoded the codes.
 */
#include "decoder_fixture.h"

#include <string>

namespace {

/* Logical stream positions seen at each pump: which chunks had been read
 * when each block began. */
std::vector<uint32_t> positions_at_pumps;

void record_positions(int) { positions_at_pumps.push_back(archive_position()); }

/* The expected output of copies made byte by byte, as the format defines them. */
void append_copy(Bytes &out, unsigned length, unsigned distance)
{
    for (unsigned i = 0; i < length; i++)
        out.push_back(out[out.size() - distance]);
}

/* raw Deflate of `first`, flushed to a byte boundary (its blocks end with an
 * empty stored block, not the final one), to which further blocks can be
 * appended. */
Bytes deflate_flushed(const Bytes &first)
{
    z_stream s{};
    deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&s, first.size()) + 64);
    s.next_in = const_cast<Bytef *>(first.data());
    s.avail_in = (uInt)first.size();
    s.next_out = out.data();
    s.avail_out = (uInt)out.size();
    deflate(&s, Z_SYNC_FLUSH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

} // namespace

TEST_F(DecoderTest, EveryLoopDecodesZlibMembersAlikeAndReadsTheSameChunks)
{
    Bytes text = sample_text(120000, 61);
    Bytes binary = sample_binary(90000, 62);
    Bytes noise = random_bytes(70000, 63); /* stored blocks over three chunks */
    Bytes mixed = sample_text(20000, 64);
    Bytes rnd = random_bytes(20000, 65);
    mixed.insert(mixed.end(), rnd.begin(), rnd.end());
    const struct {
        const char *name;
        const Bytes *data;
    } inputs[] = {{"text", &text}, {"binary", &binary}, {"random", &noise}, {"text then random", &mixed}};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};

    for (const auto &input : inputs) {
        for (int level : {1, 6, 9}) {
            for (int strategy : strategies) {
                Bytes packed = zlib_raw(*input.data, level, strategy, 15);
                std::vector<uint32_t> reader_positions;
                for (const DecodingLoop &loop : decoding_loops()) {
                    std::string what = std::string(input.name) + " level " + std::to_string(level) + " strategy " +
                                       std::to_string(strategy) + ", " + loop.name;
                    decode_loop_choice = loop.choice;
                    positions_at_pumps.clear();
                    pump_hook = record_positions;
                    DecodeRun run = decode(packed, 11);
                    ASSERT_EQ(run.result, DECODE_OK) << what;
                    ASSERT_TRUE(run.output == *input.data) << what;
                    EXPECT_EQ(member_remaining, 0u) << what;
                    if (loop.choice == DECODE_LOOP_READER_ONLY) {
                        reader_positions = positions_at_pumps;
                    } else if (!reader_positions.empty()) {
                        EXPECT_EQ(positions_at_pumps, reader_positions) << what;
                    }
                }
            }
        }
    }
}

/*
 * Copies at every distance up to 40 and many lengths, each right after the
 * bytes it reads: patterns shorter than a word, copies that overlap what
 * they write, and copies just longer than the fast loop's unconditional
 * words.
 */
TEST_F(DecoderTest, CopiesAtShortDistancesRepeatWhatTheyRead)
{
    BitWriter w;
    Bytes expected;
    w.header(true, 1);
    for (int i = 0; i < 64; i++) {
        w.fixed_symbol((unsigned)('A' + i % 58));
        expected.push_back((uint8_t)('A' + i % 58));
    }
    static const unsigned lengths[] = {3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 39, 40, 41, 64, 100, 258};
    for (unsigned distance = 1; distance <= 40 * 2; distance = distance == 40 ? 1 : distance + 1) {
        if (expected.size() > DECODE_WINDOW_SIZE + 20000)
            break;
        for (unsigned length : lengths) {
            w.fixed_copy(length, distance);
            append_copy(expected, length, distance);
            w.fixed_symbol('#'); /* a literal between copies */
            expected.push_back('#');
        }
    }
    w.fixed_symbol(256);
    ASSERT_GT(expected.size(), (size_t)DECODE_WINDOW_SIZE); /* a window written in the middle of the copies */

    for (const DecodingLoop &loop : decoding_loops()) {
        decode_loop_choice = loop.choice;
        DecodeRun run = decode(w.bytes);
        EXPECT_EQ(run.result, DECODE_OK) << loop.name;
        EXPECT_TRUE(run.output == expected) << loop.name;
    }
}

/*
 * A block whose output runs 100 bytes past a full window, then a final
 * block. With room for exactly one window, the window's write during the
 * first block must fit: only the final write comes up short, so decoding
 * reaches the last block. A write of more than a window would come up short
 * in the first block and stop decoding after it.
 */
TEST_F(DecoderTest, EveryLoopWritesWholeWindowsOfExactly32768Bytes)
{
    Bytes first = sample_text(DECODE_WINDOW_SIZE + 100, 66);
    Bytes member = deflate_flushed(first);
    BitWriter last;
    last.header(true, 1);
    last.fixed_symbol('!');
    last.fixed_symbol(256);
    member.insert(member.end(), last.bytes.begin(), last.bytes.end());
    Bytes whole = first;
    whole.push_back('!');

    for (const DecodingLoop &loop : decoding_loops()) {
        decode_loop_choice = loop.choice;
        set_faults("");
        disk_full = 0;
        pump_calls = 0;
        DecodeRun run = decode(member);
        ASSERT_EQ(run.result, DECODE_OK) << loop.name;
        ASSERT_TRUE(run.output == whole) << loop.name;
        int blocks = pump_calls;

        set_faults("write_limit=32768:*OUT.BIN");
        disk_full = 0;
        pump_calls = 0;
        run = decode(member);
        EXPECT_EQ(run.result, DECODE_OK) << loop.name;
        EXPECT_EQ(disk_full, 1) << loop.name;
        EXPECT_EQ(pump_calls, blocks) << loop.name << ": the window's write came up short";
        EXPECT_TRUE(run.output == Bytes(first.begin(), first.begin() + DECODE_WINDOW_SIZE)) << loop.name;
    }
}

/*
 * A member that fails leaves the bytes it decoded but did not write in the
 * window, as after a member that ends well: the next member starts again at
 * the window's first byte, and a distance of nearly the window's size reaches
 * the ones it has not yet written over.
 */
TEST_F(DecoderTest, BytesDroppedByAFailedMemberStayInTheWindow)
{
    Bytes unwritten = sample_text(300, 67);
    BitWriter failing;
    failing.header(true, 1);
    for (uint8_t b : unwritten)
        failing.fixed_symbol(b);
    failing.fixed_symbol(257);
    failing.code(30, 5); /* distance code 30: invalid */
    failing.bytes.insert(failing.bytes.end(), 40, 0);

    BitWriter next;
    next.header(true, 1);
    next.fixed_symbol('>');
    next.fixed_copy(50, DECODE_WINDOW_SIZE + 1 - 100); /* the failed member's bytes 100-149 */
    next.fixed_copy(10, 1);
    next.fixed_symbol(256);
    Bytes expected = text_bytes(">");
    expected.insert(expected.end(), unwritten.begin() + 100, unwritten.begin() + 150);
    append_copy(expected, 10, 1);

    for (const DecodingLoop &loop : decoding_loops()) {
        decode_loop_choice = loop.choice;
        DecodeRun run = decode(failing.bytes);
        EXPECT_EQ(run.result, DECODE_BAD_DATA) << loop.name;
        EXPECT_TRUE(run.output.empty()) << loop.name;
        run = decode(next.bytes);
        EXPECT_EQ(run.result, DECODE_OK) << loop.name;
        EXPECT_EQ(run.output, expected) << loop.name;
    }
}
