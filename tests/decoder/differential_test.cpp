/*
 * differential_test.cpp: decode_member against zlib's encoder.
 *
 * Every input is compressed by zlib as raw Deflate and must come back byte
 * for byte through real files. The full matrix (every level, every strategy,
 * window bits 9 to 15) runs over small inputs, including the sizes around
 * one window; the large inputs, whose compressed form spans several input
 * chunks, run with a few settings.
 */
#include "decoder_fixture.h"

struct SampleInput {
    const char *name;
    Bytes data;
};

static std::vector<SampleInput> small_inputs()
{
    Bytes runs;
    for (int i = 0; i < 6; i++)
        runs.insert(runs.end(), 700 + 300 * i, (uint8_t)('a' + i));
    Bytes mixed = sample_text(3000, 7);
    Bytes rnd = random_bytes(1500, 8);
    mixed.insert(mixed.end(), rnd.begin(), rnd.end());
    return {
        {"empty", {}},
        {"one byte", {0x42}},
        {"text", sample_text(6000, 1)},
        {"binary", sample_binary(6000, 2)},
        {"random", random_bytes(3000, 3)},
        {"runs", runs},
        {"text then random", mixed},
    };
}

static const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};

TEST_F(DecoderTest, EveryLevelStrategyAndWindowSizeRoundTrips)
{
    for (const SampleInput &input : small_inputs()) {
        for (int level = 0; level <= 9; level++) {
            for (int strategy : strategies) {
                for (int bits = 9; bits <= 15; bits++) {
                    Bytes packed = zlib_raw(input.data, level, strategy, bits);
                    DecodeRun run = decode(packed, 37);
                    ASSERT_EQ(run.result, DECODE_OK)
                        << input.name << " level " << level << " strategy " << strategy << " bits " << bits;
                    ASSERT_EQ(run.output, input.data)
                        << input.name << " level " << level << " strategy " << strategy << " bits " << bits;
                    ASSERT_EQ(member_remaining, 0u) << input.name;
                }
            }
        }
    }
}

/* One byte short of a window, a whole window and one byte more, through the
 * full matrix: the window's flush and its wrap at the member's end. */
TEST_F(DecoderTest, SizesAroundOneWindowRoundTrip)
{
    for (size_t size : {32767u, 32768u, 32769u}) {
        Bytes data = sample_text(size, size);
        for (int level = 0; level <= 9; level++) {
            for (int strategy : strategies) {
                for (int bits = 9; bits <= 15; bits++) {
                    Bytes packed = zlib_raw(data, level, strategy, bits);
                    DecodeRun run = decode(packed);
                    ASSERT_EQ(run.result, DECODE_OK)
                        << size << " level " << level << " strategy " << strategy << " bits " << bits;
                    ASSERT_TRUE(run.output == data)
                        << size << " level " << level << " strategy " << strategy << " bits " << bits;
                }
            }
        }
    }
    Bytes two_windows = sample_text(65536, 65536);
    for (int level : {0, 1, 6, 9}) {
        for (int strategy : strategies) {
            DecodeRun run = decode(zlib_raw(two_windows, level, strategy, 15));
            ASSERT_EQ(run.result, DECODE_OK) << "65536 level " << level << " strategy " << strategy;
            ASSERT_TRUE(run.output == two_windows) << "65536 level " << level << " strategy " << strategy;
        }
    }
}

TEST_F(DecoderTest, LargeInputsSpanningSeveralChunksRoundTrip)
{
    Bytes text = sample_text(900000, 11);
    Bytes binary = sample_binary(400000, 12);
    Bytes noise = random_bytes(150000, 13); /* compresses to more than three chunks */
    Bytes run(300000, 0);
    const SampleInput inputs[] = {{"text", text}, {"binary", binary}, {"random", noise}, {"zeros", run}};
    for (const SampleInput &input : inputs) {
        for (int level : {1, 6, 9}) {
            for (int bits : {9, 15}) {
                Bytes packed = zlib_raw(input.data, level, Z_DEFAULT_STRATEGY, bits);
                DecodeRun r = decode(packed, 5);
                ASSERT_EQ(r.result, DECODE_OK) << input.name << " level " << level << " bits " << bits;
                ASSERT_TRUE(r.output == input.data) << input.name << " level " << level << " bits " << bits;
            }
        }
    }
    ASSERT_GT(zlib_raw(noise, 9, Z_DEFAULT_STRATEGY, 15).size(), 3u * STREAM_CHUNK_SIZE);
}

/* Input whose compressed form is also a run of identical chunks: long copies
 * at the largest distance, across window boundaries. */
TEST_F(DecoderTest, RepeatedBlocksAtTheLargestDistanceRoundTrip)
{
    Bytes unit = random_bytes(32768, 21);
    Bytes data;
    for (int i = 0; i < 4; i++)
        data.insert(data.end(), unit.begin(), unit.end());
    data.resize(data.size() - 123);
    for (int level : {1, 9}) {
        Bytes packed = zlib_raw(data, level, Z_DEFAULT_STRATEGY, 15);
        DecodeRun r = decode(packed);
        ASSERT_EQ(r.result, DECODE_OK);
        ASSERT_TRUE(r.output == data) << "level " << level;
    }
}
